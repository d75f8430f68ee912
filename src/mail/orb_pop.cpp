/*
 * Implements a POP3 client over TMailSocket. Connect opens the socket, applies implicit TLS or
 * STLS, and reads the greeting. Login sends USER and PASS, and CountNewMessages uses STAT and
 * LAST. ReadMessage sends LIST, then RETR or TOP, and gathers data until CRLF.CRLF under per-read
 * and whole-message deadlines, reporting progress as it goes. Each reply passes through
 * ReadStatus, which sets StatusWord, StatusText and ErrorFlag, and turns a closed, silent or
 * unreadable reply into a synthetic "-ERR" through NoStatus. Refusals go to ErrorRoutine, which
 * closes the socket and raises OnError. The socket's notifications keep Connected in step with the
 * connection.
 */
#include "mail/orb_pop.h"

#include <algorithm>
#include <chrono>

#include "mail/msg_parse.h"
#include "platform/goodbye.h"
#include "platform/reply_text.h"

namespace mail {

namespace {

// A server that never sends the end mark must not take all memory.
constexpr std::size_t kMaxMessageBytes = std::size_t{512} << 20;
// The five bytes CR LF "." CR LF that end multi-line data.
constexpr std::string_view kEndMark = "\r\n.\r\n";
// The slowest a message's data may arrive, on top of the reply time-out.
constexpr std::uint64_t kSlowestBytesPerSecond = 64 * 1024;

// The index-th blank-separated word of the text read as a number; -1 when missing or not one.
long long NumberWord(const std::string& text, int index) {
    // Words are split on blanks and tabs. For a LIST status text "1 120", index 1 gives 120. A
    // word with a non-digit, or a value above 10^12, gives -1.
    std::size_t pos = 0;
    for (int i = 0;; ++i) {
        pos = text.find_first_not_of(" \t", pos);
        if (pos == std::string::npos) return -1;
        // When this is the last word, find_first_of returns npos, and min turns that into the end
        // of the text.
        const std::size_t end = std::min(text.find_first_of(" \t", pos), text.size());
        if (i == index) {
            long long value = 0;
            if (end == pos) return -1;
            for (std::size_t k = pos; k < end; ++k) {
                if (text[k] < '0' || text[k] > '9') return -1;
                value = value * 10 + (text[k] - '0');
                if (value > 1'000'000'000'000LL) return -1;
            }
            return value;
        }
        pos = end;
    }
}

// Lines of the retrieved data, split at CR LF, LF or CR.
Lines LoadLines(const std::string& data) { return SplitTextLines(data); }

}  // namespace

TOrbPOP::TOrbPOP() {
    // The handlers capture this. The destructor clears them so that no later socket notification
    // calls into the object.
    socket_.OnConnectNotify = [this](TMailSocket* s) {
        Connected = true;
        if (OnConnect) OnConnect(s);
    };
    socket_.OnDisconnectNotify = [this](TMailSocket* s) {
        Connected = false;
        if (OnQuit) OnQuit(s);
    };
}

TOrbPOP::~TOrbPOP() {
    socket_.OnConnectNotify = nullptr;
    socket_.OnDisconnectNotify = nullptr;
}

std::string TOrbPOP::ReadStatus() { return ReadStatus(ReplyWait(IdleLimitMs)); }

std::string TOrbPOP::ReadStatus(const platform::Wait& wait) {
    std::string raw;
    MailReply read;
    try {
        // onLine keeps the status line as received, with its line end. ReadMessage uses this raw
        // line as the start of its data.
        read = socket_.ReadReply(platform::ReplyStyle::Status, wait, kMaxStatusLine, 0,
                                 [&](const std::string& line) { raw = line; });
    } catch (const EMailSocketError&) {
        // A failed receive closes the socket before the error goes up.
        CloseSocket();
        throw;
    }
    switch (read.end) {
        case ReplyEnd::Whole:
            break;
        case ReplyEnd::Closed:
            NoStatus(kClosedStatusText);
            return {};
        case ReplyEnd::TimedOut:
            NoStatus(kSilentStatusText);
            return {};
        case ReplyEnd::LineTooLong:
        case ReplyEnd::TooManyLines:
            NoStatus(platform::UnreadableReplyText(platform::LongLineNote(kMaxStatusLine)));
            return {};
    }
    // The first four characters, trimmed, are the word: "+OK 2 320" gives "+OK" and "2 320", and
    // "-ERR no" gives "-ERR" and "no".
    const std::string& line = read.reply.First();
    StatusWord = TrimBlanks(line.substr(0, 4));
    StatusText = line.size() > 4 ? TrimBlanks(line.substr(4)) : std::string();
    // Only "-ERR" marks failure; any other word counts as success.
    ErrorFlag = StatusWord == "-ERR";
    return raw;
}

// The message size buys extra time on top of IdleLimitMs. For example, 655360 bytes add 10000 ms,
// so the default limit becomes 130 s. Negative sizes count as 0 and sizes are capped at
// kMaxMessageBytes. A non-positive IdleLimitMs returns a default-constructed Wait.
platform::Wait TOrbPOP::DataWait(long long size) const {
    platform::Wait whole;
    if (IdleLimitMs <= 0) return whole;
    const auto announced =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(size, 0LL)), kMaxMessageBytes);
    whole = ReplyWait(IdleLimitMs);
    whole.deadline += std::chrono::milliseconds(announced * 1000 / kSlowestBytesPerSecond);
    return whole;
}

ReplyEnd TOrbPOP::ReadData(std::string& chunk, const platform::Wait& wait) {
    try {
        return socket_.ReadData(chunk, wait);
    } catch (const EMailSocketError&) {
        CloseSocket();
        throw;
    }
}

void TOrbPOP::NoStatus(const std::string& text) {
    // Answer for the server, so the caller ends through its error path.
    StatusWord = "-ERR";
    StatusText = text;
    ErrorFlag = true;
}

// Any exception from sending closes the socket first.
void TOrbPOP::Command(const std::string& command, int limit_ms) {
    try {
        socket_.SendText(command + "\r\n", limit_ms);
    } catch (...) {
        CloseSocket();
        throw;
    }
}

void TOrbPOP::Connect() {
    // Session state is reset before each connect attempt.
    DeletedNumbers.clear();
    MessageCount = 0;
    ErrorFlag = false;
    after_failure_ = false;
    try {
        socket_.Open(Host, PortNumber(Port, 110));
    } catch (const EMailSocketError&) {
        ErrorFlag = true;
        return;
    }
    // Connected is set by the OnConnectNotify handler, so this checks that the connect
    // notification arrived.
    if (!Connected) return;
    try {
        // With implicit TLS the handshake comes before the greeting. With StartTls it comes only
        // after STLS was answered with success.
        if (Security == TMailSecurity::Implicit) StartTls();
        ReadStatus();
        LoggedIn = false;
        AbortRequested = false;
        if (StatusWord == "-ERR") {
            ErrorRoutine(kGreetingRefused);
            return;
        }
        if (Security == TMailSecurity::StartTls) {
            Command("STLS");
            ReadStatus();
            if (ErrorFlag) {
                ErrorRoutine(kStlsRefused);
                return;
            }
            StartTls();
        }
    } catch (const platform::NetError&) {
        ErrorFlag = true;
        Connected = false;
        throw;
    }
}

void TOrbPOP::StartTls() { socket_.StartTls(platform::TlsOptions{Host, TrustedFingerprint}); }

bool TOrbPOP::Login() {
    platform::FailureMark failure(after_failure_);
    if (!Connected) throw EPopError("Invalid Op. Not connected.");
    // A CR or LF here would let the value add its own protocol lines, so such values are rejected
    // before anything is sent.
    RequireSingleLine(UserId, "user name");
    RequireSingleLine(Passwd, "password");
    Command("USER " + UserId);
    ReadStatus();
    if (!ErrorFlag) {
        Command("PASS " + Passwd);
        ReadStatus();
        if (!ErrorFlag) {
            LoggedIn = true;
            failure.Done();
            return true;
        }
    }
    // A refusal of either USER or PASS ends here.
    ErrorRoutine(kLoginRefused);
    return false;
}

std::uint16_t TOrbPOP::CountNewMessages() {
    if (!Connected) throw EPopError("Not connected.");
    Command("STAT");
    ReadStatus();
    if (ErrorFlag) {
        ErrorRoutine(kStatRefused);
        return 0;
    }
    // A reply of "+OK 5 4200" gives 5. An unreadable count gives -1, which the clamp turns into 0.
    const long long count = NumberWord(StatusText, 0);
    MessageCount = static_cast<std::uint16_t>(std::clamp<long long>(count, 0, 65535));
    Command("LAST");
    ReadStatus();
    // A refused LAST does not go through ErrorRoutine. The connection stays open, LastSucceeded is
    // false and 0 is returned.
    if (ErrorFlag) {
        LastSucceeded = false;
        return 0;
    }
    LastSucceeded = true;
    const long long seen = std::max<long long>(NumberWord(StatusText, 0), 0);
    // With 5 messages and LAST answering 3, this returns 2.
    return static_cast<std::uint16_t>(std::max<long long>(MessageCount - seen, 0));
}

TOrbMsg* TOrbPOP::RetrieveMessage(int number) { return Retrieve(number, true); }

TOrbMsg* TOrbPOP::RetrieveHeader(int number) { return Retrieve(number, false); }

bool TOrbPOP::ReadMessage(int number, bool with_body, std::string* keep, long long& size) {
    if (!Connected) throw EPopError("Not connected.");
    platform::FailureMark failure(after_failure_);
    if (OnBeforeRetrieve) OnBeforeRetrieve(this, number);
    const std::string n = std::to_string(number);
    Command("LIST " + n);
    ReadStatus();
    const long long listed = NumberWord(StatusText, 1);
    // The second word of LIST's status text is the size. When it is missing, 100 stands in, and a
    // size of 0 uses 100 as the divisor so the percentage never divides by zero.
    size = listed < 0 ? 100 : listed;
    const long long divisor = size > 0 ? size : 100;

    Command(with_body ? "RETR " + n : "TOP " + n + " 0");
    // The data starts with the raw status line, which Retrieve removes later.
    std::string data = ReadStatus();
    if (ErrorFlag) {
        ErrorRoutine(kRetrieveRefused);
        return false;
    }
    const platform::Wait whole = DataWait(size);
    std::size_t line_length = 0;  // bytes since the last line end
    std::string chunk;
    // Adds a piece of the data; false (after the error routine) for a line past its cap.
    auto take = [&](const std::string& piece) {
        // line_length counts bytes since the last LF. For example, 10 carried over plus the piece
        // "abc\nde" becomes 2, and a piece with no LF adds its whole size.
        const std::size_t lf = piece.rfind('\n');
        line_length = lf == std::string::npos ? line_length + piece.size() : piece.size() - lf - 1;
        if (line_length > kMaxDataLine) {
            NoStatus(platform::UnreadableReplyText(platform::LongLineNote(kMaxDataLine)));
            ErrorRoutine(kRetrieveRefused);
            return false;
        }
        data += piece;
        return true;
    };
    // What arrived with the status line counts with it, as one read.
    platform::Wait now;
    // The deadline has already passed, so this read takes only what is there and does not wait.
    now.deadline = std::chrono::steady_clock::now();
    if (ReadData(chunk, now) == ReplyEnd::Whole && !take(chunk)) return false;
    unsigned threshold = RetrieveProgressStep;
    last_retrieve_percent_ = 0;
    std::uint64_t total = data.size();
    std::size_t search_from = 0;
    std::size_t mark;
    while ((mark = data.find(kEndMark, search_from)) == std::string::npos) {
        RunPendingEvents();
        if (AbortRequested) return false;
        // The end mark may straddle two reads: search again from the last 4 bytes kept.
        if (keep) {
            // The end mark is 5 bytes long, so its start can lie at most 4 bytes before the old
            // end. With keep, all data is retained and only the search start moves.
            search_from = data.size() >= 4 ? data.size() - 4 : 0;
        } else {
            // Without keep, only the last 4 bytes are retained, so memory stays small however long
            // the message is.
            data.erase(0, data.size() >= 4 ? data.size() - 4 : 0);
            search_from = 0;
        }
        if (data.size() > kMaxMessageBytes) {
            NoStatus("Message too large");
            ErrorRoutine(kRetrieveRefused);
            return false;
        }
        // No read waits longer in silence than a status reply may take.
        platform::Wait wait = ReplyWait(IdleLimitMs);
        // Each read ends at the idle limit or at the whole-message deadline, whichever comes
        // first.
        wait.deadline = std::min(wait.deadline, whole.deadline);
        const ReplyEnd end = ReadData(chunk, wait);
        if (end != ReplyEnd::Whole) {
            NoStatus(end == ReplyEnd::TimedOut ? kSilentStatusText : kClosedStatusText);
            ErrorRoutine(kRetrieveRefused);
            return false;
        }
        if (!take(chunk)) return false;
        total += chunk.size();
        // The percentage is taken against LIST's size. Because total includes the status line, it
        // can go past 100.
        const std::uint16_t percent = RoundedPercent(total, static_cast<std::uint64_t>(divisor));
        last_retrieve_percent_ = percent;
        // With a step of 10, reports come at the first percentage of at least 10, then at least
        // 20, and so on. A step of 0 starts the threshold at 0 and raises it by 1 each time.
        if (percent >= threshold) {
            if (OnRetrieveProgress) OnRetrieveProgress(this, percent);
            threshold += RetrieveProgressStep == 0 ? 1 : RetrieveProgressStep;
        }
    }
    // A closing 100 is reported unless the last percentage already reached 100.
    if (last_retrieve_percent_ < 100 && OnRetrieveProgress) OnRetrieveProgress(this, 100);
    if (keep) {
        // Bytes that arrived after the end mark are cut off.
        data.resize(mark + kEndMark.size());
        *keep = std::move(data);
    }
    failure.Done();
    return true;
}

TOrbMsg* TOrbPOP::Retrieve(int number, bool with_body) {
    std::string data;
    long long size = 0;
    if (!ReadMessage(number, with_body, &data, size)) return nullptr;
    // A message that cannot be parsed fails the session's operation too.
    platform::FailureMark failure(after_failure_);

    Lines lines = LoadLines(data);
    // The first line is the status line that ReadStatus returned as raw text.
    if (!lines.empty()) lines.erase(lines.begin());  // status line
    if (!lines.empty()) lines.pop_back();            // the terminating "."
    for (std::string& line : lines) {
        // Dot-unstuffing turns ".." into "."; a line that is just "." is left as it is.
        if (line.size() > 1 && line[0] == '.') line.erase(0, 1);
    }

    auto message = std::make_unique<TOrbMsg>();
    message->Size = size;
    ParseOptions options;
    options.FormatErrorText = ErrorInFormatOfMsg;
    options.DecodeProgressStep = DecodeProgressStep;
    options.OnDecodeStart = [this](const std::string& name, std::int64_t count) {
        last_decode_percent_ = 0;
        if (OnDecodeStart) OnDecodeStart(this, name, count);
    };
    options.OnDecodeProgress = [this](std::uint16_t percent) {
        last_decode_percent_ = percent;
        if (OnDecodeProgress) OnDecodeProgress(this, percent);
    };
    options.OnDecodeEnd = [this] {
        if (OnDecodeEnd) OnDecodeEnd(this);
    };
    ParseReceivedMessage(lines, *message, with_body, options);
    TOrbMsg* result = message.get();
    (in_retrieve_all_ ? batch_ : owned_).push_back(std::move(message));
    if (OnAfterRetrieve) OnAfterRetrieve(this);
    failure.Done();
    return result;
}

int TOrbPOP::RetrieveAll(TOrbMsgList& list, bool headers_only) {
    list.Clear();
    // Each POP-before-SMTP run fetches the whole mailbox again: drop the previous run's copy.
    batch_.clear();
    int count = 0;
    in_retrieve_all_ = true;
    try {
        // Message numbers run from 1 to MessageCount. DeletedNumbers holds decimal strings, so
        // each number is turned into a string before the lookup.
        for (int number = 1; number <= MessageCount; ++number) {
            const std::string key = std::to_string(number);
            if (std::find(DeletedNumbers.begin(), DeletedNumbers.end(), key) !=
                DeletedNumbers.end()) {
                continue;
            }
            TOrbMsg* message = headers_only ? RetrieveHeader(number) : RetrieveMessage(number);
            RunPendingEvents();
            if (AbortRequested) break;
            list.Add(message);
            ++count;
        }
    } catch (...) {
        // The flag is reset before rethrowing, so later single retrieves go to owned_ again.
        in_retrieve_all_ = false;
        throw;
    }
    in_retrieve_all_ = false;
    return count;
}

int TOrbPOP::RetrieveAndDiscardAll() {
    int count = 0;
    for (int number = 1; number <= MessageCount; ++number) {
        const std::string key = std::to_string(number);
        if (std::find(DeletedNumbers.begin(), DeletedNumbers.end(), key) != DeletedNumbers.end())
            continue;
        long long size = 0;
        const bool read = ReadMessage(number, true, nullptr, size);
        if (read && OnAfterRetrieve) OnAfterRetrieve(this);
        RunPendingEvents();
        if (AbortRequested) break;
        ++count;
    }
    return count;
}

void TOrbPOP::Quit() {
    if (!Connected) return;
    // The QUIT limit comes from IdleLimitMs and from whether an earlier operation failed.
    const int limit = platform::GoodbyeTimeOutMs(IdleLimitMs, after_failure_);
    Command("QUIT", limit);
    ReadStatus(ReplyWait(limit));
    // A refused QUIT also closes the socket, through ErrorRoutine.
    if (StatusWord == "-ERR") {
        ErrorRoutine(kQuitRefused);
        return;
    }
    DeletedNumbers.clear();
    CloseSocket();
}

void TOrbPOP::CloseSocket() {
    socket_.Close();
    Connected = false;
}

// CloseSocket runs OnDisconnectNotify, so OnQuit comes before OnError. DeletedNumbers is cleared
// because the server discards its deletions on any quit other than a successful QUIT.
void TOrbPOP::ErrorRoutine(int code) {
    ErrorFlag = true;
    after_failure_ = true;
    DeletedNumbers.clear();
    CloseSocket();
    if (OnError) OnError(this, code, StatusText);
}

}  // namespace mail
