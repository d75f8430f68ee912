/*
 * Implements the SMTP client session. Connect opens the socket, waits for the connect notification
 * and reads the greeting. It then sends HELO, or EHLO, STARTTLS and AUTH for a submission session.
 * SendMessage checks the message and renders it through a Session. It splits any embedded line
 * breaks, then runs one MAIL/RCPT/DATA transaction per non-empty recipient list. Every reply
 * passes through ReadReply, which fills ReplyCode, ReplyText and ReplyLine or puts made-up values
 * there, and every failure ends in ErrorRoutine, which closes the socket and reports through
 * OnError.
 */
#include "mail/orb_smtp.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "mail/orb_util.h"
#include "platform/clock.h"
#include "platform/goodbye.h"
#include "platform/hmac_md5.h"
#include "platform/reply_reader.h"
#include "platform/reply_text.h"
#include "platform/sjis.h"

namespace mail {

namespace {

// Longest reply line the shared reader accepts; a longer one makes the reply unreadable through
// Unreadable.
constexpr std::size_t kMaxReplyLine = 4096;
// A reply that never ends must not grow without bound.
constexpr std::size_t kMaxReplyLines = 512;

// A rendered line must not carry a line break of its own: it would end the data early or put
// commands into the session. Such a line is sent as several lines, dot-stuffed like the body.
std::vector<std::string> SafeDataLines(const std::vector<std::string>& lines) {
    // Example: "a\r\n.b" becomes "a" and "..b", and "a\n" becomes "a" and an empty line, because a
    // break at the very end still yields a final empty piece. The first piece keeps its start as
    // rendered; only the pieces after a break get a leading dot doubled.
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const std::string& line : lines) {
        if (line.find_first_of("\r\n") == std::string::npos) {
            out.push_back(line);
            continue;
        }
        std::size_t start = 0;
        bool first = true;
        while (start <= line.size()) {
            std::size_t brk = line.find_first_of("\r\n", start);
            if (brk == std::string::npos) brk = line.size();
            std::string piece = line.substr(start, brk - start);
            if (!first && !piece.empty() && piece[0] == '.') piece.insert(0, 1, '.');
            out.push_back(std::move(piece));
            first = false;
            if (brk == line.size()) break;
            // CR LF counts as one break.
            start = brk +
                    ((line[brk] == '\r' && brk + 1 < line.size() && line[brk + 1] == '\n') ? 2 : 1);
        }
    }
    return out;
}

// A reply code is three digits; anything else is a reply the session cannot read.
bool IsReplyCode(const std::string& code) {
    // The empty code left by Unreadable fails this test, but the made-up "421" passes, so callers
    // use server_gone_ to tell a real refusal from a lost server.
    return code.size() == 3 &&
           std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ASCII only: bytes above 0x7F pass through unchanged.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The blank-separated words of an upper-cased extension line.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    // Example: "AUTH  PLAIN\tLOGIN" gives "AUTH", "PLAIN", "LOGIN". The min turns the npos of the
    // last word into the line's length.
    while ((pos = line.find_first_not_of(" \t", pos)) != std::string::npos) {
        const std::size_t end = std::min(line.find_first_of(" \t", pos), line.size());
        words.push_back(line.substr(pos, end - pos));
        pos = end;
    }
    return words;
}

// Only the first word is compared, so "STARTTLS" matches the line "STARTTLS" but not "X-STARTTLS".
bool Offers(const std::vector<std::string>& extensions, const std::string& keyword) {
    return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& e) {
        const auto words = Words(Upper(e));
        return !words.empty() && words.front() == keyword;
    });
}

}  // namespace

// Lines are accepted only when "AUTH" is followed by a blank or "=". For example, "AUTH=LOGIN" has
// its "=" replaced and yields LOGIN, "AUTHX" is skipped, and a bare "AUTH" fails the size test.
// The result follows kAuthMechanisms order, not the server's order.
std::string ChooseAuthMechanism(const std::vector<std::string>& extensions) {
    std::vector<std::string> offered;
    for (const std::string& e : extensions) {
        std::string line = Upper(e);
        if (line.rfind("AUTH", 0) != 0 || line.size() < 5 || (line[4] != ' ' && line[4] != '='))
            continue;
        line[4] = ' ';
        const auto words = Words(line);
        offered.insert(offered.end(), words.begin() + 1, words.end());
    }
    for (const char* mechanism : kAuthMechanisms)
        if (std::find(offered.begin(), offered.end(), mechanism) != offered.end()) return mechanism;
    return {};
}

// Each pass removes the text from the first "(" to the first ")", and the loop stops when ")"
// comes first. Example: "Ann (work) <A@b>" becomes "A@b". A ">" before "<" yields an empty
// address.
std::string ExtractAddress(std::string text) {
    for (;;) {
        const std::size_t open = text.find('(');
        if (open == std::string::npos) break;
        const std::size_t close = text.find(')');
        if (close == std::string::npos || close < open) break;
        text.erase(open, close - open + 1);
    }
    text = TrimBlanks(text);
    const std::size_t lt = text.find('<');
    const std::size_t gt = text.find('>');
    if (lt != std::string::npos && gt != std::string::npos) {
        text = gt > lt ? text.substr(lt + 1, gt - lt - 1) : std::string();
    }
    return text;
}

// Quote pairs are removed before splitting, so a comma inside a display name cannot split it. An
// unmatched quote loses only its own character. Example: "\"Doe, J\" <J@X>, b@y" gives "j@x" and
// "b@y". Empty pieces such as the one in "a@b,," are dropped.
std::vector<std::string> SplitAddressList(const std::string& input) {
    std::vector<std::string> result;
    std::string text = TrimBlanks(input);
    if (text.empty()) return result;
    for (;;) {
        const std::size_t first = text.find('"');
        if (first == std::string::npos) break;
        const std::size_t second = text.find('"', first + 1);
        if (second == std::string::npos) {
            text.erase(first, 1);
            break;
        }
        text.erase(first, second - first + 1);
    }
    text = platform::sjis::FoldCase(text);
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = platform::sjis::Find(text, ',', start);
        const std::string piece = ExtractAddress(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!piece.empty()) result.push_back(piece);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return result;
}

bool IsEnvelopeAddress(const std::string& address) {
    // Bytes are compared unsigned, so bytes from 0x80 upward pass. An empty address also passes.
    return std::none_of(address.begin(), address.end(), [](char ch) {
        const unsigned char c = static_cast<unsigned char>(ch);
        return c <= ' ' || c == 0x7F || c == '<' || c == '>' || c == ',';
    });
}

// The first problem found is returned: header line breaks first, then From, then SendTo, CC and
// BCC in that order.
std::optional<SendProblem> FindSendProblem(const TOrbMsg& message) {
    if (const auto field = FindUnsafeHeader(message))
        return SendProblem{SendProblem::LineBreak, *field};
    if (!IsEnvelopeAddress(ExtractAddress(message.From)))
        return SendProblem{SendProblem::Address, MessageField::From};
    const std::pair<MessageField, const std::string*> lists[] = {
        {MessageField::SendTo, &message.SendTo},
        {MessageField::CC, &message.CC},
        {MessageField::BCC, &message.BCC},
    };
    for (const auto& [field, list] : lists)
        for (const std::string& address : SplitAddressList(*list))
            if (!IsEnvelopeAddress(address)) return SendProblem{SendProblem::Address, field};
    return std::nullopt;
}

std::string SendProblemText(const SendProblem& problem) {
    if (problem.kind == SendProblem::LineBreak)
        return std::string("Line break or NUL in ") + FieldName(problem.field) + ".";
    return std::string("Address in ") + FieldName(problem.field) +
           " holds \"<\", \">\", \",\" or a blank.";
}

// Rendering reaches the component's host name, cancel flag and encode events through this.
class TOrbSMTP::Session : public RenderSession {
public:
    explicit Session(TOrbSMTP& owner) : owner_(owner) {}
    std::string LocalHostName() override { return owner_.socket_.LocalHostName(); }
    bool AbortRequested() override { return owner_.AbortRequested; }
    unsigned EncodeProgressStep() override { return owner_.EncodeProgressStep; }
    // Resetting here makes LastEncodePercent describe the part currently being encoded.
    void EncodeStart(const std::string& name, std::uint64_t bytes) override {
        owner_.last_encode_percent_ = 0;
        if (owner_.OnEncodeStart) {
            owner_.OnEncodeStart(&owner_, name, static_cast<std::int64_t>(bytes));
        }
    }
    void EncodeProgress(unsigned percent) override {
        owner_.last_encode_percent_ = static_cast<std::uint16_t>(percent);
        if (owner_.OnEncodeProgress) {
            owner_.OnEncodeProgress(&owner_, static_cast<std::uint16_t>(percent));
        }
    }
    void EncodeEnd() override {
        if (owner_.OnEncodeEnd) owner_.OnEncodeEnd(&owner_);
    }
    // Lets the caller's events run during rendering, which is how AbortRequested can be set
    // mid-render.
    void PumpEvents() override { RunPendingEvents(); }

private:
    TOrbSMTP& owner_;
};

TOrbSMTP::TOrbSMTP() {
    // Connected follows the socket's notifications only; Connect's wait loop depends on this one.
    socket_.OnConnectNotify = [this](TMailSocket* s) {
        Connected = true;
        if (OnConnect) OnConnect(s);
    };
    socket_.OnDisconnectNotify = [this](TMailSocket* s) {
        Connected = false;
        if (OnQuit) OnQuit(s);
    };
}

TOrbSMTP::~TOrbSMTP() {
    // Cleared so that the socket's own teardown, which runs after this body, cannot call into this
    // object's events.
    socket_.OnConnectNotify = nullptr;
    socket_.OnDisconnectNotify = nullptr;
}

void TOrbSMTP::ServerGone(const char* text) {
    // Answer for the server, so every caller ends through its error path.
    server_gone_ = true;
    ReplyCode = kClosedReplyCode;
    ReplyLine.clear();
    ReplyText = text;
}

void TOrbSMTP::Unreadable(const std::string& note) {
    // An empty code fails IsReplyCode, so ErrorRoutine reports code 0 with the note quoted.
    ReplyCode.clear();
    ReplyText.clear();
    ReplyLine = note;
}

void TOrbSMTP::TakeReplyLine(const std::string& line) {
    ReplyLine = line;
    // Example: "550 5.1.1 No such user" gives code "550" and text "5.1.1 No such user"; the text
    // keeps at most 64 characters after the code.
    ReplyCode = TrimBlanks(line.substr(0, 3));
    ReplyText = line.size() > 3 ? TrimBlanks(line.substr(3, 64)) : std::string();
}

ReplyEnd TOrbSMTP::ReadReply(const platform::Wait& wait, std::vector<std::string>* lines) {
    // Reset on every read so that it describes only this reply.
    server_gone_ = false;
    MailReply read;
    try {
        read = socket_.ReadReply(platform::ReplyStyle::Coded, wait, kMaxReplyLine, kMaxReplyLines);
    } catch (const EMailSocketError&) {
        // A socket error ends the session before the exception reaches the caller.
        CloseSocket();
        throw;
    }
    switch (read.end) {
        case ReplyEnd::Whole:
            TakeReplyLine(read.reply.Last());
            if (lines) *lines = read.reply.lines;
            break;
        case ReplyEnd::Closed:
            ServerGone(kClosedReplyText);
            break;
        case ReplyEnd::TimedOut:
            ServerGone(kSilentReplyText);
            break;
        case ReplyEnd::LineTooLong:
            Unreadable(platform::LongLineNote(kMaxReplyLine));
            break;
        case ReplyEnd::TooManyLines:
            Unreadable("(more than " + std::to_string(kMaxReplyLines) + " lines)");
            break;
    }
    // Events run after every reply, so notifications such as a disconnect update Connected before
    // the caller checks it.
    RunPendingEvents();
    return read.end;
}

void TOrbSMTP::Command(const std::string& command, int limit_ms, std::vector<std::string>* lines) {
    Send(command + "\r\n");
    ReadReply(ReplyWait(limit_ms), lines);
}

void TOrbSMTP::Send(const std::string& text, int limit_ms) {
    try {
        socket_.SendText(text, limit_ms);
    } catch (...) {
        // The failure reaches the caller; the session is over either way.
        CloseSocket();
        throw;
    }
}

void TOrbSMTP::Connect() {
    // State is reset first. Credentials are checked before opening, so a bad one is refused with
    // nothing sent.
    ErrorFlag = false;
    Failure = TSmtpFailure::None;
    Extensions.clear();
    AuthMechanism.clear();
    after_failure_ = false;
    if (Authenticate) {
        RequireSingleLine(UserId, "SMTP user name");
        RequireSingleLine(Password, "SMTP password");
    }
    try {
        socket_.Open(Host, PortNumber(Port, 25));
    } catch (const EMailSocketError&) {
        // A failed open sets ErrorFlag without calling OnError.
        ErrorFlag = true;
        return;
    }
    // Spins on events until the connect notification sets Connected; a socket that closes first
    // ends Connect here.
    while (!Connected) {
        if (!socket_.IsOpen()) return;
        RunPendingEvents();
    }
    try {
        if (Security == TMailSecurity::Implicit) StartTls();
        // Replies before the greeting share its deadline: a server that sends them for ever
        // cannot hold the session.
        const platform::Wait greeting = ReplyWait(IdleLimitMs);
        ReplyEnd end = ReadReply(greeting);
        // Replies other than 220 and 421 are skipped while they arrive whole. A 421, or a made-up
        // or unreadable reply, stops the loop and fails below.
        while (ReplyCode != "220" && ReplyCode != "421" && end == ReplyEnd::Whole) {
            RunPendingEvents();
            if (!Connected) return;
            end = ReadReply(greeting);
        }
        if (ReplyCode != "220") {
            ErrorFlag = true;
            ErrorRoutine();
            return;
        }
        if (!Submission()) {
            Command("HELO " + socket_.LocalHostName());
            if (ReplyCode != "250") {
                ErrorFlag = true;
                ErrorRoutine();
            }
        } else {
            ExtendedSession();
        }
    } catch (const platform::NetError&) {
        ErrorFlag = true;
        throw;
    }
    // Cleared only on this path; early returns leave AbortRequested as it was.
    AbortRequested = false;
}

// Example: Security None with Authenticate false gives the plain HELO session.
bool TOrbSMTP::Submission() const { return Security != TMailSecurity::None || Authenticate; }

void TOrbSMTP::ExtendedSession() {
    if (!Introduce(false)) return;
    // After STARTTLS, EHLO is sent again and refills Extensions, so Login chooses from what the
    // server lists under TLS.
    if (Security == TMailSecurity::StartTls) {
        if (!Offers(Extensions, "STARTTLS")) {
            Fail(TSmtpFailure::NoStartTls, "STARTTLS not offered by server");
            return;
        }
        Command("STARTTLS");
        if (ReplyCode != "220") {
            Fail(TSmtpFailure::StartTlsRefused);
            return;
        }
        StartTls();
        if (!Introduce(true)) return;
    }
    if (Authenticate) Login();
}

bool TOrbSMTP::Introduce(bool afterTls) {
    const std::string host = socket_.LocalHostName();
    std::vector<std::string> lines;
    Command("EHLO " + host, &lines);
    // EHLO lines look like "250-AUTH PLAIN"; dropping four characters gives "AUTH PLAIN". The
    // first line is the greeting text and is skipped. On a refusal, Extensions keeps its old
    // contents.
    if (ReplyCode == "250") {
        // Every line after the first names one extension.
        Extensions.clear();
        for (std::size_t i = 1; i < lines.size(); ++i)
            Extensions.push_back(lines[i].size() > 4 ? lines[i].substr(4) : std::string());
        return true;
    }
    // An unreadable answer is no refusal of EHLO.
    if (afterTls || !IsReplyCode(ReplyCode)) {
        ErrorRoutine();
        return false;
    }
    // An old server: HELO does when TLS is already on (or not wanted) and no log-in is needed.
    if (Security != TMailSecurity::StartTls && !Authenticate && !server_gone_) {
        Command("HELO " + host);
        if (ReplyCode == "250") return true;
        ErrorRoutine();
        return false;
    }
    Fail(Security == TMailSecurity::StartTls ? TSmtpFailure::NoStartTls : TSmtpFailure::NoAuth);
    return false;
}

bool TOrbSMTP::Login() {
    const std::string mechanism = ChooseAuthMechanism(Extensions);
    if (mechanism.empty()) {
        Fail(TSmtpFailure::NoAuth, "No AUTH mechanism offered by server (PLAIN, LOGIN, CRAM-MD5)");
        return false;
    }
    AuthMechanism = mechanism;
    if (mechanism == "PLAIN") {
        // PLAIN sends NUL, user, NUL, password as one Base64 string on the AUTH line.
        Command("AUTH PLAIN " + EncodeBase64(std::string(1, '\0') + UserId + '\0' + Password));
    } else if (mechanism == "LOGIN") {
        Command("AUTH LOGIN");
        // Each step runs only after a 334 prompt; otherwise the last refusal stays in ReplyCode
        // for the check below.
        if (ReplyCode == "334") Command(EncodeBase64(UserId));
        if (ReplyCode == "334") Command(EncodeBase64(Password));
    } else {
        Command("AUTH CRAM-MD5");
        if (ReplyCode == "334") {
            // The challenge is the Base64 after "334 " in the last reply line; the answer is the
            // user name, a blank, and the hex HMAC-MD5 of the challenge keyed by the password.
            const std::string challenge =
                DecodeBase64(ReplyLine.size() > 4 ? ReplyLine.substr(4) : std::string());
            Command(EncodeBase64(UserId + " " + platform::HmacMd5Hex(Password, challenge)));
        }
    }
    // Only 235 counts as a successful log-in.
    if (ReplyCode == "235") return true;
    Fail(TSmtpFailure::AuthRefused);
    return false;
}

// The host name and fingerprint go to the TLS setup for checking the server's certificate.
void TOrbSMTP::StartTls() { socket_.StartTls(platform::TlsOptions{Host, TrustedFingerprint}); }

void TOrbSMTP::Fail(TSmtpFailure failure, const char* text) {
    // A server that went away refused nothing: its closing is the reason.
    if (!server_gone_) Failure = failure;
    ErrorRoutine(server_gone_ ? nullptr : text);
}

bool TOrbSMTP::SendMessage(TOrbMsg& message) {
    platform::FailureMark mark(after_failure_);
    if (!Connected) throw ESmtpError("Not connected.");
    if (message.From.empty()) throw ESmtpError("\"From\" field not specified.");
    if (message.SendTo.empty()) throw ESmtpError("\"SendTo\" field not specified.");
    if (const auto problem = FindSendProblem(message))
        throw EMailArgumentError(SendProblemText(*problem));

    // The message itself is changed: Date is set to the current time before rendering, so the data
    // carries it.
    message.Date = FormatMailDate(platform::LocalNow());
    Session session(*this);
    const auto rendered = RenderMessage(session, message);
    // Rendering that returns nothing, or a cancel, ends here with nothing sent.
    if (!rendered || AbortRequested) return false;
    const std::vector<std::string> lines = SafeDataLines(*rendered);

    if (OnBeforeSend) OnBeforeSend(this);
    last_send_percent_ = 0;
    const std::string sender = ExtractAddress(message.From);
    const std::vector<std::string> lists[] = {SplitAddressList(message.SendTo),
                                              SplitAddressList(message.CC),
                                              SplitAddressList(message.BCC)};
    // The same sender and data go out once per list. Transaction skips an empty list, and the
    // first failure or cancel closes the session through ErrorRoutine and stops. The method still
    // returns true, so ErrorFlag tells the outcome.
    for (const auto& recipients : lists) {
        if (Transaction(sender, recipients, lines) <= 0) {
            ErrorRoutine();
            break;
        }
    }
    // Ensures callers see 100 even when the send stopped early.
    if (last_send_percent_ < 100 && OnSendProgress) OnSendProgress(this, 100);
    if (OnAfterSend) OnAfterSend(this);
    mark.Done();
    return true;
}

// Returns 1 when done or when there is nothing to send, 0 on cancel, and -1, -2, -3 or -4 for a
// refused MAIL, RCPT, DATA or end of data.
int TOrbSMTP::Transaction(const std::string& sender, const std::vector<std::string>& recipients,
                          const std::vector<std::string>& lines) {
    if (recipients.empty()) return 1;
    Command("MAIL FROM:<" + sender + ">");
    ErrorFlag = ReplyCode != "250";
    if (ErrorFlag) return -1;
    for (const std::string& recipient : recipients) {
        Command("RCPT TO:<" + recipient + ">");
        ErrorFlag = ReplyCode != "250";
        if (ErrorFlag) return -2;
    }
    Command("DATA");
    ErrorFlag = ReplyCode != "354";
    if (ErrorFlag) return -3;

    unsigned threshold = SendProgressStep;
    const std::size_t n = lines.size();
    for (std::size_t i = 1; i <= n; ++i) {
        Send(lines[i - 1] + "\r\n");
        const std::uint16_t percent = RoundedPercent(i, n);
        last_send_percent_ = percent;
        if (percent >= threshold) {
            if (OnSendProgress) OnSendProgress(this, percent);
            threshold += SendProgressStep;
        }
        RunPendingEvents();
        if (AbortRequested) return 0;
        // Each line adds at least 5 ms, so 1000 lines take at least five seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Command appends the line end, closing the data with a line holding only a dot; its reply
    // gets DataEndLimitMs.
    Command("\r\n.", DataEndLimitMs);
    ErrorFlag = ReplyCode != "250";
    if (ErrorFlag) return -4;
    if (OnSendProgress) OnSendProgress(this, 100);
    return 1;
}

void TOrbSMTP::CloseSocket() {
    socket_.Close();
    Connected = false;
}

void TOrbSMTP::ErrorRoutine(const char* text) {
    ErrorFlag = true;
    after_failure_ = true;
    CloseSocket();
    if (!OnError) return;
    // Example: a "550" reply reports 550 and its text, a lost server reports 421 with the closing
    // text, and an unreadable reply reports 0 with its line quoted.
    if (text)
        OnError(this, 0, text);
    else if (IsReplyCode(ReplyCode))
        OnError(this, std::stoi(ReplyCode), ReplyText);
    else
        OnError(this, 0, platform::UnreadableReplyText(ReplyLine));
}

void TOrbSMTP::Quit() {
    if (!Connected || !socket_.IsOpen()) return;
    // After a cancel, the socket is closed without QUIT.
    if (!AbortRequested) {
        // The goodbye limit takes after_failure_ into account, so a session that already failed
        // waits briefly for 221.
        const int limit = platform::GoodbyeTimeOutMs(IdleLimitMs, after_failure_);
        Send("QUIT\r\n", limit);
        ReadReply(ReplyWait(limit));
        ErrorFlag = ReplyCode != "221";
        if (ErrorFlag) {
            ErrorRoutine();
            return;
        }
    }
    CloseSocket();
}

}  // namespace mail
