/*
 * Holds the parsing and arithmetic helpers used by the mail components, plus TMailSocket, a
 * wrapper over platform::Connection that the POP3 code calls for all network I/O. Open connects
 * within kConnectLimitMs and then fires OnConnectNotify, StartTls drops clear bytes before the
 * handshake, and SendText, ReadReply and ReadData each take their own wait. Close fires
 * OnDisconnectNotify. Platform NetErrors become EMailSocketError for connect, send and
 * unrecognised read failures, and become ReplyEnd values when they only end a read. Calling Open
 * on an open socket closes it first, so the old connection's disconnect notice comes before the
 * new connect.
 */
#include "mail/mail_transport.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/event_pump.h"

namespace mail {

namespace {

// Reads an unsigned decimal number 0..255 that fills the whole piece.
bool IsOctet(const std::string& piece) {
    if (piece.empty() || piece.size() > 3) return false;
    int value = 0;
    for (char c : piece) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value <= 255;
}

}  // namespace

bool IsDottedAddress(const std::string& text) {
    std::string rest = text;
    for (int i = 0; i < 3; ++i) {
        const auto dot = rest.find('.');
        if (dot == std::string::npos || !IsOctet(rest.substr(0, dot))) return false;
        rest.erase(0, dot + 1);
    }
    return IsOctet(rest);
}

// Blanks and tabs at both ends are ignored, and one leading '+' is allowed. So "+25" gives 25 and
// " 587 " gives 587, while "", "0", "-1" and "70000" give `fallback`. Checking the limit after
// each digit stops the long from growing without bound.
int PortNumber(const std::string& text, int fallback) {
    std::size_t start = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (start == std::string::npos) return fallback;
    long value = 0;
    std::size_t i = start;
    if (text[i] == '+') ++i;
    if (i > end) return fallback;
    for (; i <= end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return fallback;
        value = value * 10 + (c - '0');
        if (value > 65535) return fallback;
    }
    return value == 0 ? fallback : static_cast<int>(value);
}

void RequireSingleLine(const std::string& text, const char* what) {
    if (HasLineBreakOrNul(text)) {
        throw EMailArgumentError(std::string("Line break or NUL in ") + what + ".");
    }
}

std::string TrimBlanks(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

// Halves go to even. With n=8, i=1: num=100, q=12, r2=8 equals n and q is even, so 12.5 gives 12.
// With i=3: q=37 is odd, so 37.5 gives 38. The result is clamped to 65535 so that i far above n
// cannot wrap the uint16.
std::uint16_t RoundedPercent(std::uint64_t i, std::uint64_t n) {
    const std::uint64_t num = i * 100;
    std::uint64_t q = num / n;
    const std::uint64_t r2 = (num % n) * 2;
    if (r2 > n || (r2 == n && (q & 1))) ++q;
    return static_cast<std::uint16_t>(q > 65535 ? 65535 : q);
}

void RunPendingEvents() { platform::EventPump::Instance().RunOnePass(); }

platform::Wait ReplyWait(int limit_ms) {
    return platform::Wait::For(std::chrono::milliseconds(limit_ms));
}

// Abort rather than Close, so destroying the socket sends no disconnect notification.
TMailSocket::~TMailSocket() { conn_.Abort(); }

void TMailSocket::Open(const std::string& host, int port) {
    // Reopening closes first, so the old connection's OnDisconnectNotify runs before the new
    // connect.
    if (conn_.IsOpen()) Close();
    try {
        // Resolves and connects while the event pump runs; a server that never answers the
        // connection request ends the wait.
        conn_.Connect(host, port, ReplyWait(kConnectLimitMs));
    } catch (const platform::NetError& e) {
        throw EMailSocketError(e.what(), e.SystemError());
    }
    // Fires only after Connect returned without throwing; TOrbPOP's handler sets its Connected
    // flag here.
    if (OnConnectNotify) OnConnectNotify(this);
}

void TMailSocket::StartTls(const platform::TlsOptions& options) {
    if (!conn_.IsOpen()) throw EMailSocketError("Socket not open", 0);
    // Bytes already received in clear are dropped before the handshake begins.
    conn_.DiscardInput();
    try {
        conn_.StartTls(options, ReplyWait(kConnectLimitMs));
    } catch (const platform::NetError&) {
        // Nothing may follow in clear once TLS was asked for.
        conn_.Abort();
        // This NetError is rethrown as it is, not wrapped as in Open and SendText, so callers that
        // catch platform::NetError see TLS failures.
        if (OnDisconnectNotify) OnDisconnectNotify(this);
        throw;
    }
}

void TMailSocket::SendText(const std::string& text, int limit_ms) {
    if (!conn_.IsOpen()) throw EMailSocketError("Socket not open", 0);
    try {
        // A server that stops taking data must not hold the program inside a send.
        conn_.Send(text, ReplyWait(limit_ms));
    } catch (const platform::NetError& e) {
        throw EMailSocketError(e.what(), e.SystemError());
    }
}

namespace {

// Only these four codes become a ReplyEnd. Any other code throws EMailSocketError from here, which
// is how ReadReply and ReadData come to throw for a failed receive.
ReplyEnd EndOf(const platform::NetError& e) {
    switch (e.Code()) {
        case platform::NetErrc::Closed:
        case platform::NetErrc::NotConnected:
            return ReplyEnd::Closed;
        case platform::NetErrc::ReplyTimedOut:
            return ReplyEnd::TimedOut;
        case platform::NetErrc::LineTooLong:
            return ReplyEnd::LineTooLong;
        case platform::NetErrc::ReplyTooLong:
            return ReplyEnd::TooManyLines;
        default:
            throw EMailSocketError(e.what(), e.SystemError());
    }
}

}  // namespace

MailReply TMailSocket::ReadReply(platform::ReplyStyle style, const platform::Wait& wait,
                                 std::size_t lineCap, std::size_t maxLines,
                                 const std::function<void(const std::string&)>& onLine) {
    MailReply result;
    // A socket that is not open counts as Closed, and nothing is read.
    if (!conn_.IsOpen()) {
        result.end = ReplyEnd::Closed;
        return result;
    }
    try {
        result.reply = platform::ReadReply(conn_, style, wait, onLine, lineCap, maxLines);
    } catch (const platform::NetError& e) {
        result.end = EndOf(e);
    }
    return result;
}

ReplyEnd TMailSocket::ReadData(std::string& chunk, const platform::Wait& wait) {
    chunk.clear();
    if (!conn_.IsOpen()) return ReplyEnd::Closed;
    char buffer[kReadSize];
    std::size_t n = 0;
    try {
        n = conn_.Read(buffer, sizeof buffer, wait);
    } catch (const platform::NetError& e) {
        return EndOf(e);
    }
    // A read of zero bytes means the peer closed the connection.
    if (n == 0) return ReplyEnd::Closed;
    chunk.assign(buffer, n);
    return ReplyEnd::Whole;
}

std::string TMailSocket::LocalHostName() const {
    if (!conn_.IsOpen()) return {};
    // The buffer is zero-filled and one byte larger than the 256 given to gethostname, so it stays
    // terminated even when the name is cut short. strnlen also caps the length at 256.
    char name[257] = {};
    if (::gethostname(name, 256) != 0) return {};
    return std::string(name, ::strnlen(name, 256));
}

void TMailSocket::Close() {
    // Closing a closed socket does nothing and sends no notification.
    if (!conn_.IsOpen()) return;
    conn_.Close();
    if (OnDisconnectNotify) OnDisconnectNotify(this);
}

}  // namespace mail
