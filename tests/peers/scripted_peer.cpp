/*
 * Builds peer script steps and plays them on a background thread against a loopback client. The
 * constructor binds and listens, reads back the port, then starts Run, which accepts a client,
 * walks the steps in order and finally sets done_. PeerConnection reads buffered lines and sends
 * on the accepted socket. Its Record, Fail and ReadLine append to the owner's transcript, errors
 * and raw input under the owner's mutex, and Transcript, RawInput and Errors copy those out from
 * other threads. Line reads and accepts wait at most kReadTimeoutMs before the step fails.
 */
#include "peers/scripted_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace peers {

Step Send(std::string bytes, int delay_ms) {
    Step s;
    s.kind = Step::Kind::Send;
    s.text = std::move(bytes);
    s.delay_ms = delay_ms;
    return s;
}

// delay_ms becomes the gap between pieces. Run sleeps only before the second and later pieces, so
// "220 ok\r\n" with piece 3 leaves as "220", " ok", "\r\n" with two gaps.
Step SendSplit(std::string bytes, std::size_t piece, int gap_ms) {
    Step s = Send(std::move(bytes));
    s.split = piece;
    s.delay_ms = gap_ms;
    return s;
}

Step SendLf(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a CR directly followed by LF is dropped; a lone CR stays, so "a\r\nb\r" becomes
        // "a\nb\r".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return Send(std::move(out));
}

Step Expect(std::string line) {
    Step s;
    s.kind = Step::Kind::Expect;
    s.text = std::move(line);
    return s;
}

Step ExpectUntil(std::string last) {
    Step s;
    s.kind = Step::Kind::ExpectUntil;
    s.text = std::move(last);
    return s;
}

Step Wait(int ms) {
    Step s;
    s.kind = Step::Kind::Wait;
    s.delay_ms = ms;
    return s;
}

Step Close() {
    Step s;
    s.kind = Step::Kind::Close;
    return s;
}

Step Silent(int ms) {
    Step s;
    s.kind = Step::Kind::Silent;
    s.delay_ms = ms;
    return s;
}

Step AcceptNext() {
    Step s;
    s.kind = Step::Kind::Accept;
    return s;
}

Step Custom(std::function<void(PeerConnection&)> action) {
    Step s;
    s.kind = Step::Kind::Custom;
    s.action = std::move(action);
    return s;
}

std::vector<Step> Concat(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

namespace {

using Clock = std::chrono::steady_clock;

// One send that gives up when the client is gone or takes nothing for `limit_ms`.
bool SendPiece(int fd, const char* bytes, std::size_t size, int limit_ms) {
    // limit_ms bounds each wait for room in the socket, not the whole send.
    while (size > 0) {
        pollfd p{fd, POLLOUT, 0};
        // POLLERR or POLLHUP means the client is gone, so the step ends instead of writing into a
        // dead socket.
        if (::poll(&p, 1, limit_ms) <= 0 || (p.revents & (POLLERR | POLLHUP))) return false;
        // MSG_DONTWAIT keeps a send from blocking past the poll limit, and MSG_NOSIGNAL turns a
        // closed client into an error rather than SIGPIPE; EAGAIN goes back to poll.
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

Step Drip(std::string bytes, std::size_t piece, int gap_ms, int max_ms) {
    return Custom([bytes, piece, gap_ms, max_ms](PeerConnection& c) {
        const auto end = Clock::now() + std::chrono::milliseconds(max_ms);
        // The next start is (at + piece) modulo the size, so with 10 bytes and piece 4 the starts
        // are 0, 4, 8 (2 bytes, cut by min), then 2.
        for (std::size_t at = 0; Clock::now() < end; at = (at + piece) % bytes.size()) {
            const std::size_t n = std::min(piece, bytes.size() - at);
            if (!SendPiece(c.fd(), bytes.data() + at, n, max_ms)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms));
        }
    });
}

Step EndlessLine(std::size_t total, std::shared_ptr<std::atomic<std::size_t>> sent) {
    return Custom([total, sent](PeerConnection& c) {
        const std::string block(65536, 'x');
        // The same 64 KiB block is sent from its start each time; total 100000 goes as 65536 then
        // 34464. The count rises only after a whole piece is taken.
        for (std::size_t done = 0; done < total; done += block.size()) {
            const std::size_t n = std::min(block.size(), total - done);
            if (!SendPiece(c.fd(), block.data(), n, ScriptedPeer::kReadTimeoutMs)) return;
            if (sent) *sent += n;
        }
    });
}

Step SilentUntilClosed(int max_ms) {
    return Custom([max_ms](PeerConnection& c) {
        const auto end = Clock::now() + std::chrono::milliseconds(max_ms);
        char sink[4096];
        // Each poll waits only for the time left. The step ends at the deadline, on a poll error,
        // or when recv returns 0 because the client closed.
        for (auto now = Clock::now(); now < end; now = Clock::now()) {
            pollfd p{c.fd(), POLLIN, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) return;
            if (::recv(c.fd(), sink, sizeof sink, 0) <= 0) return;
        }
    });
}

// pending_ is served before the socket is read. Only LF ends a line, and one CR before it is
// removed. raw_ receives every byte received, including bytes past the line that stay in pending_.
bool PeerConnection::ReadLine(std::string& line) {
    for (;;) {
        auto lf = pending_.find('\n');
        if (lf != std::string::npos) {
            line = pending_.substr(0, lf);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pending_.erase(0, lf + 1);
            return true;
        }
        // Once the connection is closed, only lines already buffered can still be returned.
        if (fd_ < 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ScriptedPeer::kReadTimeoutMs) <= 0) return false;
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return false;
        pending_.append(buf, static_cast<std::size_t>(n));
        std::lock_guard<std::mutex> lock(owner_->mutex_);
        owner_->raw_.append(buf, static_cast<std::size_t>(n));
    }
}

// This send has no time limit. If the socket is already closed it returns without sending. A
// failed send records an error, and the script goes on.
void PeerConnection::SendAll(const std::string& bytes) {
    std::size_t off = 0;
    while (off < bytes.size() && fd_ >= 0) {
        ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) {
            Fail("send failed");
            return;
        }
        off += static_cast<std::size_t>(n);
    }
}

void PeerConnection::Record(const std::string& line) {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    owner_->transcript_.push_back(line);
}

void PeerConnection::Fail(const std::string& why) {
    std::lock_guard<std::mutex> lock(owner_->mutex_);
    owner_->errors_.push_back(why);
}

ScriptedPeer::ScriptedPeer(std::vector<Step> steps, std::uint16_t port) : steps_(std::move(steps)) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listen_fd_, 4) != 0) {
        const std::string why = std::strerror(errno);
        ::close(listen_fd_);
        throw std::runtime_error("scripted peer cannot listen on port " + std::to_string(port) +
                                 ": " + why);
    }
    // With port 0 the kernel picks the port, so it is read back for Port().
    socklen_t len = sizeof a;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The thread starts last, so Run sees steps_ and listen_fd_ already set.
    thread_ = std::thread([this] { Run(); });
}

ScriptedPeer::~ScriptedPeer() {
    // This blocks until Run ends, which may take up to the read time-outs the script meets.
    if (thread_.joinable()) thread_.join();
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

bool ScriptedPeer::WaitDone(std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    // Polls every 2 ms; Run sets done_ only as its final act.
    while (!done_) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<std::string> ScriptedPeer::Transcript() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return transcript_;
}

std::string ScriptedPeer::RawInput() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return raw_;
}

std::vector<std::string> ScriptedPeer::Errors() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return errors_;
}

bool ScriptedPeer::AcceptOne(PeerConnection& conn) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (::poll(&p, 1, kReadTimeoutMs) <= 0) {
        conn.Fail("no client connected");
        return false;
    }
    conn.fd_ = ::accept(listen_fd_, nullptr, nullptr);
    // Bytes left over from the previous client must not be read as the new client's lines.
    conn.pending_.clear();
    // A failed accept records no error; only a poll time-out does.
    if (conn.fd_ < 0) return false;
    // Split writes must leave as the pieces they are, not wait to be merged with the next.
    const int one = 1;
    ::setsockopt(conn.fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return true;
}

void ScriptedPeer::Run() {
    PeerConnection conn;
    conn.owner_ = this;
    auto close_conn = [&] {
        if (conn.fd_ >= 0) ::close(conn.fd_);
        conn.fd_ = -1;
    };
    if (AcceptOne(conn)) {
        for (std::size_t i = 0; i < steps_.size(); ++i) {
            const Step& s = steps_[i];
            const std::string where = "step " + std::to_string(i + 1) + ": ";
            switch (s.kind) {
                case Step::Kind::Send:
                    // An unsplit send sleeps once before its single write.
                    if (s.split == 0) {
                        if (s.delay_ms)
                            std::this_thread::sleep_for(std::chrono::milliseconds(s.delay_ms));
                        conn.SendAll(s.text);
                    } else {
                        for (std::size_t off = 0; off < s.text.size(); off += s.split) {
                            if (off)
                                std::this_thread::sleep_for(std::chrono::milliseconds(s.delay_ms));
                            conn.SendAll(s.text.substr(off, s.split));
                        }
                    }
                    break;
                case Step::Kind::Expect: {
                    std::string line;
                    if (!conn.ReadLine(line)) {
                        conn.Fail(where + "expected \"" + s.text + "\", got end of stream");
                        // Only end of stream or a time-out stops the script; a mismatched line is
                        // recorded as an error and the steps go on.
                        goto finished;
                    }
                    conn.Record(line);
                    // An empty expected text accepts any line.
                    if (!s.text.empty() && line != s.text)
                        conn.Fail(where + "expected \"" + s.text + "\", got \"" + line + "\"");
                    break;
                }
                case Step::Kind::ExpectUntil: {
                    std::string line;
                    do {
                        if (!conn.ReadLine(line)) {
                            conn.Fail(where + "end of stream before \"" + s.text + "\"");
                            goto finished;
                        }
                        // The line that ends the loop is recorded too.
                        conn.Record(line);
                    } while (line != s.text);
                    break;
                }
                case Step::Kind::Wait:
                case Step::Kind::Silent:
                    std::this_thread::sleep_for(std::chrono::milliseconds(s.delay_ms));
                    break;
                case Step::Kind::Close:
                    close_conn();
                    break;
                case Step::Kind::Accept:
                    close_conn();
                    // When no second client comes within the time-out, the remaining steps are
                    // skipped.
                    if (!AcceptOne(conn)) goto finished;
                    break;
                case Step::Kind::Custom:
                    s.action(conn);
                    break;
            }
        }
    }
finished:
    // Let the client read what is left (a QUIT after the script, say) before closing.
    if (conn.fd_ >= 0) {
        ::shutdown(conn.fd_, SHUT_WR);
        pollfd p{conn.fd_, POLLIN, 0};
        char buf[1024];
        while (::poll(&p, 1, 200) > 0 && ::recv(conn.fd_, buf, sizeof buf, 0) > 0) {
        }
    }
    close_conn();
    // done_ is set after the socket is closed, so WaitDone returning true means the client has
    // seen the close.
    done_ = true;
}

}  // namespace peers
