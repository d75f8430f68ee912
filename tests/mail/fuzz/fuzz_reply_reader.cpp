// The reply reader on arbitrary server bytes, fed by a peer over a socket pair whole, line by
// line and in small pieces: all three give the same replies and end the same way, every line
// ends with its line end within the cap, no byte is lost or made up, and each reply keeps the
// rules of its style. The first input byte picks the style, the line-count cap and the pieces.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/connection.h"
#include "platform/reply_reader.h"

namespace {

constexpr std::size_t kLineCap = 64;

enum class Feed { Whole, Lines, Pieces };

struct Run {
    std::vector<platform::Reply> replies;
    std::string raw;  // every line handed out, line ends included, in order
    platform::NetErrc end{};
};

[[noreturn]] void Fault() { __builtin_trap(); }

std::vector<std::size_t> PieceSizes(const std::string& stream, Feed feed, unsigned seed) {
    std::vector<std::size_t> sizes;
    if (feed == Feed::Whole) {
        if (!stream.empty()) sizes.push_back(stream.size());
        return sizes;
    }
    for (std::size_t at = 0; at < stream.size();) {
        std::size_t n;
        if (feed == Feed::Lines) {
            const std::size_t lf = stream.find('\n', at);
            n = lf == std::string::npos ? stream.size() - at : lf + 1 - at;
        } else {
            seed = seed * 1103515245u + 12345u;
            n = std::min<std::size_t>(1 + (seed >> 16) % 7, stream.size() - at);
        }
        sizes.push_back(n);
        at += n;
    }
    return sizes;
}

Run Read(const std::string& stream, platform::ReplyStyle style, std::size_t maxLines,
         const std::vector<std::size_t>& sizes) {
    Run run;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) Fault();
    std::thread peer([&] {
        std::size_t at = 0;
        for (std::size_t n : sizes) {
            if (::send(pair[1], stream.data() + at, n, MSG_NOSIGNAL) < 0) break;
            at += n;
        }
        ::shutdown(pair[1], SHUT_WR);
    });
    platform::Connection connection;
    connection.Adopt(pair[0]);
    for (;;) {
        try {
            run.replies.push_back(platform::ReadReply(
                connection, style, platform::Wait::For(std::chrono::seconds(20)),
                [&](const std::string& line) { run.raw += line; }, kLineCap, maxLines));
        } catch (const platform::NetError& e) {
            run.end = e.Code();
            break;
        }
    }
    connection.Abort();
    peer.join();
    ::close(pair[1]);
    return run;
}

bool EndsReply(const std::string& line, const std::string& first) {
    return line.size() >= 3 && line.compare(0, 3, first, 0, 3) == 0 &&
           (line.size() == 3 || line[3] == ' ');
}

void CheckCoded(const platform::Reply& r) {
    const std::string& first = r.First();
    if (r.code == 0) {
        if (r.lines.size() != 1) Fault();
        return;
    }
    if (r.code < 100 || r.code > 999 || first.compare(0, 3, std::to_string(r.code)) != 0) Fault();
    if (r.lines.size() == 1) {
        if (first.size() > 3 && first[3] == '-') Fault();
        return;
    }
    // A multi-line reply: opened by "-", ended by its code and a blank, and only there.
    if (first.size() < 4 || first[3] != '-' || !EndsReply(r.Last(), first)) Fault();
    for (std::size_t i = 1; i + 1 < r.lines.size(); ++i)
        if (EndsReply(r.lines[i], first)) Fault();
}

void Check(const Run& run, const std::string& stream, platform::ReplyStyle style,
           std::size_t maxLines) {
    // What was handed out is the stream's beginning, cut only where an error dropped input.
    if (stream.compare(0, run.raw.size(), run.raw) != 0) Fault();
    if (run.end == platform::NetErrc::Closed) {
        // Everything up to the last line end was read; only a line cut short is left.
        const std::size_t lf = stream.rfind('\n');
        if (run.raw.size() != (lf == std::string::npos ? 0 : lf + 1)) Fault();
    } else if (run.end != platform::NetErrc::LineTooLong &&
               run.end != platform::NetErrc::ReplyTooLong) {
        Fault();
    }
    // The replies' lines are the lines handed out, in order, without their line ends; only
    // the lines of a reply the stream broke off are left over.
    std::vector<std::string> handed;
    for (std::size_t at = 0; at < run.raw.size();) {
        const std::size_t lf = run.raw.find('\n', at);
        if (lf == std::string::npos) Fault();
        std::string line = run.raw.substr(at, lf - at);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        handed.push_back(line);
        at = lf + 1;
    }
    std::size_t next = 0;
    for (const platform::Reply& r : run.replies) {
        if (r.lines.empty()) Fault();
        if (maxLines != 0 && r.lines.size() > maxLines) Fault();
        for (const std::string& line : r.lines) {
            if (line.size() >= kLineCap || next >= handed.size() || line != handed[next++]) Fault();
        }
        if (style == platform::ReplyStyle::Status) {
            if (r.lines.size() != 1 || r.code != (r.First().compare(0, 3, "+OK") == 0 ? 1 : 0))
                Fault();
        } else {
            CheckCoded(r);
        }
    }
    // Left over: nothing of one-line replies; of a coded reply, an opened one never ended (all
    // of the cap's lines when it ended for having too many).
    const std::size_t left = handed.size() - next;
    if (run.end == platform::NetErrc::ReplyTooLong && left != maxLines) Fault();
    if (left == 0) return;
    if (style == platform::ReplyStyle::Status) Fault();
    const std::string& first = handed[next];
    if (first.size() < 4 || first[3] != '-' || first[0] < '1' || first[0] > '9' || first[1] < '0' ||
        first[1] > '9' || first[2] < '0' || first[2] > '9')
        Fault();
    for (std::size_t i = next + 1; i < handed.size(); ++i)
        if (EndsReply(handed[i], first)) Fault();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto style = data[0] & 1 ? platform::ReplyStyle::Status : platform::ReplyStyle::Coded;
    const std::size_t maxLines = (data[0] >> 1) & 7;  // 0: no cap
    const unsigned seed = data[0] >> 4;
    const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    const Run whole = Read(stream, style, maxLines, PieceSizes(stream, Feed::Whole, seed));
    Check(whole, stream, style, maxLines);
    for (Feed feed : {Feed::Lines, Feed::Pieces}) {
        const Run run = Read(stream, style, maxLines, PieceSizes(stream, feed, seed));
        if (run.end != whole.end || run.raw != whole.raw ||
            run.replies.size() != whole.replies.size())
            Fault();
        for (std::size_t i = 0; i < run.replies.size(); ++i)
            if (run.replies[i].code != whole.replies[i].code ||
                run.replies[i].lines != whole.replies[i].lines)
                Fault();
    }
    return 0;
}
