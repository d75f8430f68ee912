/*
 * These tests drive TFtpClient against ScriptedPeer, a local server that plays a list of steps
 * (Send, Expect, Silent, Close and data-channel steps) and records the command lines it receives
 * as a transcript. Each test points the client at the peer with Configure and often attaches a
 * Recorder that turns client callbacks into strings. It then runs Connect, commands, Upload or
 * Disconnect, waits for the peer to finish its script, and compares the transcript, the peer's
 * errors and the events. Failures arrive as exceptions whose what() text ErrorOf returns, so cases
 * compare exact messages. Upload scripts share a DataChannel through which the peer's data steps
 * report the bytes received and how the data connection ended.
 */
#include "ftp/ftp_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "peers/ftp_peer.h"
#include "peers/scripted_peer.h"

namespace {

using namespace peers;
using ftp::EAbortError;
using ftp::ESockError;
using ftp::FTPException;
using ftp::TCmdType;
using ftp::TFtpClient;
using ftp::TSockSession;
using Lines = std::vector<std::string>;

// This is the server half of a plain log-in for Configure's user. It sends the greeting, answers
// USER with 331 so a password follows, and answers PASS with 230. Scripts put it first so the
// steps under test start logged in.
std::vector<Step> LogIn() {
    return {Send("220 ready\r\n"), Expect("USER joe"), Send("331 pass please\r\n"),
            Expect("PASS secret"), Send("230 in\r\n")};
}

// The QUIT exchange that Disconnect performs while the server still answers.
std::vector<Step> Quit() { return {Expect("QUIT"), Send("221 bye\r\n")}; }

// Records every event of a client, in order.
struct Recorder {
    // Each callback appends one entry. Command events carry the TCmdType as its integer value, so
    // the comparisons are against plain numbers.
    Lines events;
    // This value is written back through OnFailure's handled flag. In these tests true makes the
    // failing call return without throwing, as the second ChangeDir("missing") shows.
    bool handle_failure = false;
    // Attach replaces the client's callbacks. Attaching after Connect keeps the log-in's "connect"
    // out of the events, which several tests rely on. A test that later assigns OnSuccess or
    // OnTransactionStop itself overrides the recorder's version of that one.
    void Attach(TFtpClient& c) {
        c.OnConnect = [this](TSockSession*) { events.push_back("connect"); };
        c.OnConnectionFailed = [this](TSockSession*) { events.push_back("connection failed"); };
        c.OnSuccess = [this](TSockSession*, TCmdType t) {
            events.push_back("success " + std::to_string(t));
        };
        c.OnFailure = [this](TSockSession*, bool& handled, TCmdType t) {
            events.push_back("failure " + std::to_string(t));
            handled = handle_failure;
        };
        c.OnUnSupportedFunction = [this](TSockSession*, TCmdType t) {
            events.push_back("unsupported " + std::to_string(t));
        };
        c.OnTransactionStart = [this](TSockSession*) { events.push_back("start"); };
        c.OnTransactionStop = [this](TSockSession*) { events.push_back("stop"); };
    }
};

// TimeOut is in milliseconds, as the goodbye test's 20000 for a 20-second step shows. Cases that
// need faster failures lower it after this call.
void Configure(TFtpClient& c, const ScriptedPeer& peer) {
    c.Host = "127.0.0.1";
    c.Port = peer.Port();
    c.UserID = "joe";
    c.Password = "secret";
    c.TimeOut = 5000;
}

// An empty result means f threw nothing. Only exceptions derived from std::exception are caught;
// anything else propagates and fails the test.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

class TempDir {
public:
    // The process id plus a running counter keeps directories apart, both between TempDirs in one
    // test process and between test processes running at once.
    TempDir() {
        path_ = std::filesystem::temp_directory_path() /
                ("fernlay_ftp_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        std::filesystem::create_directories(path_);
    }
    // Removes the directory with every file the test made in it.
    ~TempDir() { std::filesystem::remove_all(path_); }
    // The bytes cycle a..z, so a file of size 30 is "abc…z" followed by "abcd". A name containing
    // a backslash is one plain file name on POSIX, which
    // RemoteNameDefaultsToFileNamePartOfLocalPath relies on.
    std::string File(const std::string& name, std::size_t size) const {
        auto p = path_ / name;
        std::ofstream f(p, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i) f.put(static_cast<char>('a' + i % 26));
        return p.string();
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    static inline int counter_ = 0;
};

// Each case gives the peer's script, an optional setup run after Configure, the expected error
// text, the commands the server must receive, and the recorded events. An empty error means the
// log-in succeeds.
TEST(FtpLogIn, TableOfGreetingsProxiesAndRefusals) {
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::function<void(TFtpClient&, const ScriptedPeer&)> setup;
        std::string error;  // empty: log-in succeeds
        Lines transcript;
        Lines events;
    };
    // The client dials the peer as if it were the proxy, while Host names the real server that
    // never gets dialled. FirewallType decides how that host reaches the proxy: inside the user
    // name, through SITE, or through OPEN after a log-in to the proxy.
    auto via_proxy = [](ftp::TFirewallType type) {
        return [type](TFtpClient& c, const ScriptedPeer& peer) {
            c.Proxy = "127.0.0.1";
            c.ProxyPort = peer.Port();
            c.Port = 21;  // the proxy is dialled; 21 is not named to it
            c.Host = "files.example.test";
            c.FirewallType = type;
        };
    };
    // At 200 ms the client gives up well before a Silent(700) step ends, so the failure comes from
    // the time-out and not from the peer closing.
    auto short_time_out = [](TFtpClient& c, const ScriptedPeer&) { c.TimeOut = 200; };
    std::vector<Case> cases = {
        {"silent server: no greeting ends on the time-out",
         {Silent(700)},
         short_time_out,
         "Socket readln aborted",
         {},
         {}},
        {"silent server: no reply to PASS ends on the time-out",
         {Send("220 ready\r\n"), Expect("USER joe"), Send("331 pass\r\n"), Expect("PASS secret"),
          Silent(700)},
         short_time_out,
         "Socket readln aborted",
         {"USER joe", "PASS secret"},
         {}},
        {"user and password",
         Concat({LogIn(), Quit()}),
         nullptr,
         "",
         {"USER joe", "PASS secret", "QUIT"},
         {"connect"}},
        {"user alone is enough",
         {Send("220 ready\r\n"), Expect("USER joe"), Send("230 welcome\r\n"), Expect("QUIT"),
          Send("221 bye\r\n")},
         nullptr,
         "",
         {"USER joe", "QUIT"},
         {"connect"}},
        {"multi-line greeting",
         Concat(
             {{Send("220-first line\r\n220-second line\r\n220 last line\r\n"), Expect("USER joe"),
               Send("331 pass\r\n"), Expect("PASS secret"), Send("230-hi\r\n230 in\r\n")},
              Quit()}),
         nullptr,
         "",
         {"USER joe", "PASS secret", "QUIT"},
         {"connect"}},
        {"password refused",
         {Send("220 ready\r\n"), Expect("USER joe"), Send("331 pass\r\n"), Expect("PASS secret"),
          Send("530 Login incorrect.\r\n"), Expect("QUIT"), Send("221 bye\r\n")},
         nullptr,
         "530 Login incorrect.\r\n",
         {"USER joe", "PASS secret", "QUIT"},
         {"connection failed"}},
        {"greeting 421",
         {Send("421 Too many users\r\n"), Expect("QUIT"), Send("221 bye\r\n")},
         nullptr,
         "421 Too many users\r\n",
         {"QUIT"},
         {"connection failed"}},
        // Logged in means 230, or any 2xx once the password was sent; nothing else.
        {"password answered 202",
         Concat({{Send("220 ready\r\n"), Expect("USER joe"), Send("331 pass\r\n"),
                  Expect("PASS secret"), Send("202 superfluous\r\n")},
                 Quit()}),
         nullptr,
         "",
         {"USER joe", "PASS secret", "QUIT"},
         {"connect"}},
        {"user answered 400 is no log-in",
         {Send("220 ready\r\n"), Expect("USER joe"), Send("400 odd\r\n"), Expect("QUIT"),
          Send("221 bye\r\n")},
         nullptr,
         "400 odd\r\n",
         {"USER joe", "QUIT"},
         {"connection failed"}},
        {"user answered 200 is no log-in",
         {Send("220 ready\r\n"), Expect("USER joe"), Send("200 ok\r\n"), Expect("QUIT"),
          Send("221 bye\r\n")},
         nullptr,
         "200 ok\r\n",
         {"USER joe", "QUIT"},
         {"connection failed"}},
        {"password answered without a code is told in words",
         {Send("220 ready\r\n"), Expect("USER joe"), Send("331 pass\r\n"), Expect("PASS secret"),
          Send("abc\r\n"), Expect("QUIT"), Send("221 bye\r\n")},
         nullptr,
         "The server's reply could not be understood: \"abc\"",
         {"USER joe", "PASS secret", "QUIT"},
         {"connection failed"}},
        {"a greeting of endless lines ends as too long",
         [] {
             // 5000 continuation lines exceed the 4096-line cap on one reply. The Silent step
             // keeps the connection open, so the stop can only come from that cap.
             std::string flood;
             for (int i = 0; i < 5000; ++i) flood += "220-more\r\n";
             return std::vector<Step>{Send(flood), Silent(700)};
         }(),
         short_time_out,
         "Reply too long (more than 4096 lines)",
         {},
         {}},
        {"server closes before the greeting",
         {Close()},
         nullptr,
         "Connection closed by server",
         {},
         {"connection failed"}},
        {"server closes after USER",
         {Send("220 ready\r\n"), Expect("USER joe"), Close()},
         nullptr,
         "Connection closed by server",
         {"USER joe"},
         {"connection failed"}},
        {"server closes after PASS",
         {Send("220 ready\r\n"), Expect("USER joe"), Send("331 pass\r\n"), Expect("PASS secret"),
          Close()},
         nullptr,
         "Connection closed by server",
         {"USER joe", "PASS secret"},
         {"connection failed"}},
        {"NUL in the password is refused, not cut",
         {Send("220 ready\r\n"), Expect("USER joe"), Send("331 pass\r\n"), Expect("QUIT"),
          Send("221 bye\r\n")},
         [](TFtpClient& c, const ScriptedPeer&) { c.Password = std::string("sec\0ret", 7); },
         "NUL in FTP command refused",
         {"USER joe", "QUIT"},
         {}},
        {"proxy user@host",
         Concat({{Send("220 proxy\r\n"), Expect("USER joe@files.example.test"),
                  Send("331 pass\r\n"), Expect("PASS secret"), Send("230 in\r\n")},
                 Quit()}),
         via_proxy(ftp::FTUser),
         "",
         {"USER joe@files.example.test", "PASS secret", "QUIT"},
         {"connect"}},
        {"proxy user@host:port for a server off port 21",
         Concat({{Send("220 proxy\r\n"), Expect("USER joe@files.example.test:2121"),
                  Send("230 in\r\n")},
                 Quit()}),
         [via_proxy](TFtpClient& c, const ScriptedPeer& peer) {
             // With the real server off port 21, the user name gets ":2121" appended, as the
             // transcript shows.
             via_proxy(ftp::FTUser)(c, peer);
             c.Port = 2121;
         },
         "",
         {"USER joe@files.example.test:2121", "QUIT"},
         {"connect"}},
        {"proxy user@host answered 230 skips PASS",
         Concat({{Send("220 proxy\r\n"), Expect("USER joe@files.example.test"), Send("230 in\r\n")},
                 Quit()}),
         via_proxy(ftp::FTUser),
         "",
         {"USER joe@files.example.test", "QUIT"},
         {"connect"}},
        {"proxy SITE",
         Concat({{Send("220 proxy\r\n"), Expect("SITE files.example.test"), Send("220 there\r\n")},
                 {Expect("USER joe"), Send("331 p\r\n"), Expect("PASS secret"), Send("230 in\r\n")},
                 Quit()}),
         via_proxy(ftp::FtSite),
         "",
         {"SITE files.example.test", "USER joe", "PASS secret", "QUIT"},
         {"connect"}},
        {"proxy OPEN after proxy log-in",
         Concat({{Send("220 proxy\r\n"), Expect("USER fw"), Send("331 p\r\n"), Expect("PASS fwpw"),
                  Send("230 proxy ok\r\n"), Expect("OPEN files.example.test"),
                  Send("220 there\r\n"), Expect("USER joe"), Send("230 in\r\n")},
                 Quit()}),
         [&](TFtpClient& c, const ScriptedPeer& peer) {
             // With FWAuthenticate, the proxy log-in with the FW user and password comes first,
             // then OPEN names the host, then the server user. The script answers that USER with
             // 230, so no PASS for joe follows.
             via_proxy(ftp::FtOpen)(c, peer);
             c.FWAuthenticate = true;
             c.FWUserID = "fw";
             c.FWPassword = "fwpw";
         },
         "",
         {"USER fw", "PASS fwpw", "OPEN files.example.test", "USER joe", "QUIT"},
         {"connect"}},
        {"authentication handler fills the user",
         Concat({LogIn(), Quit()}),
         [](TFtpClient& c, const ScriptedPeer&) {
             // UserID is emptied before Connect, and the handler writes it through the session
             // pointer. USER joe still goes out, so the handler runs before USER is sent.
             c.UserID.clear();
             c.OnAuthenticationNeeded = [](TSockSession* s, bool&) {
                 static_cast<TFtpClient*>(s)->UserID = "joe";
             };
         },
         "",
         {"USER joe", "PASS secret", "QUIT"},
         {"connect"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.steps);
        TFtpClient ftp;
        Recorder rec;
        rec.Attach(ftp);
        Configure(ftp, peer);
        if (c.setup) c.setup(ftp, peer);
        // ReportLevel 1 makes the client report status texts. Both checks below rely on them: the
        // last text after a failure, and that no text holds the password.
        ftp.ReportLevel = 1;
        Lines status;
        ftp.OnStatus = [&](TSockSession*, const std::string& s) { status.push_back(s); };
        // On success the client stays connected and Disconnect sends QUIT. On failure Connect has
        // already disconnected, which is why the refusal scripts expect a QUIT and the last status
        // reads "Disconnected".
        std::string error = ErrorOf([&] { ftp.Connect(); });
        EXPECT_EQ(error, c.error);
        if (error.empty()) {
            EXPECT_TRUE(ftp.Connected());
            ftp.Disconnect();
        } else {
            EXPECT_EQ(status.back(), "Disconnected");
        }
        EXPECT_FALSE(ftp.Connected());
        // The peer must finish its script before its transcript and errors are complete enough to
        // compare.
        ASSERT_TRUE(peer.WaitDone());
        EXPECT_EQ(peer.Transcript(), c.transcript);
        EXPECT_EQ(peer.Errors(), Lines{});
        EXPECT_EQ(rec.events, c.events);
        // The password never shows in a status text.
        for (auto& s : status) EXPECT_EQ(s.find("secret"), std::string::npos) << s;
    }
}

TEST(FtpCommands, CodesSuccessesAndFailures) {
    ScriptedPeer peer(
        Concat({LogIn(),
                {Expect("PWD"),         Send("257 \"/\"\r\n"),
                 Expect("pwd"),         Send("257 x\r\n"),
                 Expect("TYPE I"),      Send("200 ok\r\n"),
                 Expect("TYPE A"),      Send("200 ok\r\n"),
                 Expect("TYPE L 8"),    Send("200 ok\r\n"),
                 Expect("MKD new"),     Send("257 made\r\n"),
                 Expect("DELE f.txt"),  Send("250 gone\r\n"),
                 Expect("CWD missing"), Send("550 No such directory\r\n"),
                 Expect("CWD missing"), Send("550 No such directory\r\n"),
                 Expect("SITE X"),      Send("502 not here\r\n"),
                 Expect("NOOP"),        Send("200-first\r\n200-second\r\n200 last\r\n"),
                 Expect("NOOP"),        Send("200 plain\r\n")},
                Quit()}));
    TFtpClient ftp;
    Recorder rec;
    Configure(ftp, peer);
    ftp.Connect();
    // Attached after Connect, so the list below starts with the first command and holds no
    // "connect".
    rec.Attach(ftp);
    ftp.DoCommand("PWD");
    ftp.DoCommand("pwd");
    ftp.Mode(ftp::TransferImage);
    ftp.Mode(ftp::TransferAscii);
    ftp.Mode(ftp::TransferLocal8);
    ftp.Mode(7);  // sends nothing
    ftp.MakeDir("new");
    ftp.Delete("f.txt");
    EXPECT_EQ(ErrorOf([&] { ftp.ChangeDir("missing"); }), "550 No such directory\r\n");
    // With the failure handled, the same 550 reply no longer throws. The flag is reset so that
    // SITE X throws again.
    rec.handle_failure = true;
    EXPECT_EQ(ErrorOf([&] { ftp.ChangeDir("missing"); }), "");
    rec.handle_failure = false;
    // 502 is reported as an unsupported function and then as a failure, giving the two 14-type
    // entries before the last success.
    EXPECT_EQ(ErrorOf([&] { ftp.DoCommand("SITE X"); }), "502 not here\r\n");
    // Transaction returns only the first line of a multi-line reply. The remaining lines are still
    // read, as the next NOOP getting its own "200 plain" shows.
    EXPECT_EQ(ftp.Transaction("NOOP"), "200-first\r\n");
    ftp.DoCommand("NOOP");  // the rest of the multi-line reply was consumed
    EXPECT_EQ(ftp.TransactionReply(), "200 plain\r\n");
    ftp.Disconnect();
    ASSERT_TRUE(peer.WaitDone());
    EXPECT_EQ(peer.Errors(), Lines{});
    EXPECT_EQ(rec.events, (Lines{"success 15", "success 14", "success 14", "success 14",
                                 "success 14", "success 1", "success 2", "failure 0", "failure 0",
                                 "unsupported 14", "failure 14", "success 14"}));
}

// An argument that would break the command line is refused whole, never cut or sent in part:
// a cut line loses its end and the next command is glued on.
TEST(FtpCommands, ArgumentsThatBreakTheCommandLineAreRefusedBeforeSending) {
    const std::string longest(1024 - 2 - 4, 'd');  // "CWD " + this + CR LF is 1,024 bytes
    ScriptedPeer peer(Concat({LogIn(), {Expect("CWD " + longest), Send("250 ok\r\n")}, Quit()}));
    TFtpClient ftp;
    Configure(ftp, peer);
    ftp.Connect();
    TempDir dir;
    std::string file = dir.File("x.txt", 10);
    const std::string breaks = "Line break in FTP command refused";
    const std::string nul = "NUL in FTP command refused";
    const std::string length = "FTP command line longer than 1024 bytes refused";
    const std::vector<std::pair<std::function<void()>, std::string>> attempts = {
        {[&] { ftp.ChangeDir("a\r\nDELE important"); }, breaks},
        {[&] { ftp.MakeDir("a\nb"); }, breaks},
        {[&] { ftp.Delete("x\r"); }, breaks},
        {[&] { ftp.Upload(file, "evil\r\nDELE important"); }, breaks},
        {[&] { ftp.ChangeDir(std::string("x\0QUIT", 6)); }, nul},
        {[&] { ftp.DoCommand(std::string("NOOP\0", 5)); }, nul},
        {[&] { ftp.Upload(file, std::string("a\0b", 3)); }, nul},
        {[&] { ftp.ChangeDir(longest + "d"); }, length},
        {[&] { ftp.MakeDir(std::string(70000, 'm')); }, length},
        {[&] { ftp.Upload(file, std::string(1100, 'n')); }, length},
    };
    // FTPException is caught before std::exception, so the second handler only sees errors of
    // another kind.
    for (const auto& [attempt, message] : attempts) {
        try {
            attempt();
            ADD_FAILURE() << "not refused: " << message;
        } catch (const FTPException& e) {
            EXPECT_EQ(e.what(), message);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "refused with another error: " << e.what();
        }
    }
    ftp.ChangeDir(longest);  // the longest line the server takes still goes out
    ftp.Disconnect();
    ASSERT_TRUE(peer.WaitDone());
    EXPECT_EQ(peer.Errors(), Lines{});
    // None of the refused calls put a byte on the wire: the refused uploads sent no PORT or PASV,
    // and the refused CWDs did not shift the later CWD.
    EXPECT_EQ(peer.Transcript(), (Lines{"USER joe", "PASS secret", "CWD " + longest, "QUIT"}));
}

TEST(FtpCommands, NotConnectedAndQuitRefusal) {
    ScriptedPeer peer(Concat({LogIn(), {Expect("QUIT"), Send("500 no quitting\r\n")}}));
    TFtpClient ftp;
    Recorder rec;
    rec.Attach(ftp);
    Configure(ftp, peer);
    // Disconnect while not connected is a no-op. The peer has not been dialled yet, so its
    // transcript later starts with USER.
    ftp.Disconnect();  // not connected: sends nothing
    EXPECT_EQ(ErrorOf([&] { ftp.ChangeDir("x"); }), "Not Connected");
    ftp.Connect();
    // A QUIT refused with 500 throws the reply text, but the connection is closed anyway.
    EXPECT_EQ(ErrorOf([&] { ftp.Disconnect(); }), "500 no quitting\r\n");
    EXPECT_FALSE(ftp.Connected());
    ASSERT_TRUE(peer.WaitDone());
    EXPECT_EQ(peer.Transcript(), (Lines{"USER joe", "PASS secret", "QUIT"}));
    EXPECT_EQ(rec.events, Lines{"connect"});  // no OnFailure for "Not Connected"
}

// ---- uploads ----

struct UploadCase {
    std::string name;
    bool passive;
    std::size_t size;
};

// Each case uses a fresh peer and data channel with one file name, f.bin, rewritten at the case's
// size. The empty cases check that a zero-byte upload still makes a full STOR exchange.
TEST(FtpUpload, ActiveAndPassiveCountEveryByteAndFireEventsInOrder) {
    TempDir dir;
    for (auto c : {UploadCase{"active 200000", false, 200000},
                   {"passive 200000", true, 200000},
                   UploadCase{"active empty", false, 0},
                   {"passive empty", true, 0}}) {
        SCOPED_TRACE(c.name);
        // The peer's data steps record into this object the bytes received and whether the data
        // connection closed normally or was reset.
        auto channel = std::make_shared<DataChannel>();
        std::string local = dir.File("f.bin", c.size);
        // In active mode the peer reads PORT and connects back. In passive mode it answers PASV
        // with an address the client connects to.
        ScriptedPeer peer(
            Concat({LogIn(),
                    {c.passive ? OfferPasv(channel) : ExpectPort(channel), Expect("STOR f.bin"),
                     Send("150 go\r\n"), ReceiveData(channel), Send("226 done\r\n")},
                    Quit()}));
        TFtpClient ftp;
        Configure(ftp, peer);
        ftp.Passive = c.passive;
        ftp.Connect();
        Recorder rec;
        rec.Attach(ftp);
        // Starting at -1 shows whether an event never fired, because a fired event stores 0 or
        // more.
        std::int64_t sent_at_stop = -1, sent_at_success = -1;
        int packets = 0;
        bool sender_is_data_session = true;
        // Every packet must be reported by a session other than the control client, meaning the
        // data session carries the bytes.
        ftp.OnPacketSent = [&](TSockSession* s) {
            ++packets;
            sender_is_data_session = sender_is_data_session && s != &ftp;
        };
        ftp.OnTransactionStop = [&](TSockSession*) {
            rec.events.push_back("stop");
            sent_at_stop = ftp.BytesSent();
        };
        ftp.OnSuccess = [&](TSockSession*, TCmdType t) {
            rec.events.push_back("success " + std::to_string(t));
            sent_at_success = ftp.BytesSent();
        };
        // An empty remote name makes the client use the local file's name part, hence "STOR
        // f.bin".
        ftp.Upload(local, "");
        EXPECT_EQ(rec.events, (Lines{"start", "stop", "success 9"}));
        EXPECT_EQ(ftp.BytesTotal, static_cast<std::int64_t>(c.size));
        EXPECT_EQ(sent_at_stop, static_cast<std::int64_t>(c.size));
        EXPECT_EQ(sent_at_success, 0);  // the data session is gone by then
        // A zero-byte file sends no packet, yet the transfer still starts, stops and succeeds.
        EXPECT_EQ(packets > 0, c.size > 0);
        EXPECT_TRUE(sender_is_data_session);
        ftp.Disconnect();
        ASSERT_TRUE(peer.WaitDone());
        EXPECT_EQ(peer.Errors(), Lines{});
        EXPECT_EQ(channel->bytes, static_cast<std::int64_t>(c.size));
        EXPECT_TRUE(channel->closed_normally);
        EXPECT_FALSE(channel->reset);
    }
}

// The same 1000-byte file is used in every case. Each script starts after log-in and ends with
// NOOP before QUIT. An unhandled refusal shows OnFailure twice in most cases, and once when the
// PASV reply cannot be parsed. A handled refusal shows it once and throws nothing.
TEST(FtpUpload, RefusalsAndFailuresReachOnFailure) {
    TempDir dir;
    std::string local = dir.File("f.bin", 1000);
    struct Case {
        std::string name;
        bool passive;
        std::vector<Step> steps;  // after log-in, before QUIT
        bool handle;
        std::string error;
        Lines events;
    };
    auto ch = std::make_shared<DataChannel>();
    std::vector<Case> cases = {
        {"STOR 553",
         false,
         {ExpectPort(ch), Expect("STOR f.bin"), Send("553 Not allowed\r\n")},
         false,
         "553 Not allowed\r\n",
         {"failure 9", "failure 9"}},
        {"STOR 553 handled",
         false,
         {ExpectPort(ch), Expect("STOR f.bin"), Send("553 Not allowed\r\n")},
         true,
         "",
         {"failure 9"}},
        {"STOR 502",
         true,
         {OfferPasv(ch), Expect("STOR f.bin"), Send("502 no\r\n")},
         false,
         "502 no\r\n",
         {"unsupported 9", "failure 9", "failure 9"}},
        {"PORT 500 is no unsupported function",
         false,
         {ExpectPort(ch, "500 PORT what\r\n")},
         false,
         "500 PORT what\r\n",
         {"failure 9", "failure 9"}},
        {"PASV refused",
         true,
         {Expect("PASV"), Send("530 no\r\n")},
         false,
         "530 no\r\n",
         {"failure 9", "failure 9"}},
        {"PASV without six numbers",
         true,
         {Expect("PASV"), Send("227 Entering Passive Mode (127,0,0,1)\r\n")},
         false,
         "The server's reply could not be understood: \"227 Entering Passive Mode (127,0,0,1)\"",
         {"failure 9"}},
        {"451 after the transfer is a failure",
         true,
         {OfferPasv(ch), Expect("STOR f.bin"), Send("150 go\r\n"), ReceiveData(ch),
          Send("451 local error\r\n")},
         false,
         "451 local error\r\n",
         {"start", "stop", "failure 9"}},
        {"multi-line 226 after the transfer",
         true,
         {OfferPasv(ch), Expect("STOR f.bin"), Send("150 go\r\n"), ReceiveData(ch),
          Send("226-stored\r\n226 done\r\n")},
         false,
         "",
         {"start", "stop", "success 9"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The trailing NOOP exchange catches a reply left unread by the failed upload: NOOP would
        // receive that stale reply instead of its 200.
        ScriptedPeer peer(Concat({LogIn(), c.steps, {Expect("NOOP"), Send("200 ok\r\n")}, Quit()}));
        TFtpClient ftp;
        Configure(ftp, peer);
        ftp.Passive = c.passive;
        ftp.Connect();
        Recorder rec;
        rec.Attach(ftp);
        rec.handle_failure = c.handle;
        EXPECT_EQ(ErrorOf([&] { ftp.Upload(local, ""); }), c.error);
        EXPECT_EQ(rec.events, c.events);
        // The control connection stays usable and in step.
        ftp.DoCommand("NOOP");
        EXPECT_EQ(ftp.ReplyNumber(), 200);
        ftp.Disconnect();
        ASSERT_TRUE(peer.WaitDone());
        EXPECT_EQ(peer.Errors(), Lines{});
    }
}

// The file counts as stored only when the server confirms it with a 2xx reply after the data.
// Preliminary 1xx replies are read past, so a refusal behind one is not left for the next
// command (or QUIT) to swallow; a closed connection or a reply after the wait is no success.
TEST(FtpUpload, CompletionReplyDecidesWhetherTheFileIsStored) {
    TempDir dir;
    std::string local = dir.File("f.bin", 1000);
    struct Case {
        std::string name;
        std::vector<Step> completion;  // after the data connection closed
        bool session_goes_on;          // the server answers NOOP and QUIT afterwards
        // The time-out in milliseconds, set only after Connect so that the log-in keeps
        // Configure's 5000.
        int time_out;
        std::string error;
        Lines events;
    };
    const Lines stored{"start", "stop", "success 9"};
    const Lines failed{"start", "stop", "failure 9"};
    // The late cases wait 450 ms against a 300 ms time-out. A late refusal is still reported as
    // the refusal, but a late 226 counts as "Connection Timed out", so a success that misses the
    // wait is never taken as stored.
    const std::vector<Case> cases = {
        {"226", {Send("226 done\r\n")}, true, 5000, "", stored},
        {"250", {Send("250 ok\r\n")}, true, 5000, "", stored},
        {"110 then 226",
         {Send("110 MARK 1000 = 1000\r\n"), Send("226 done\r\n", 100)},
         true,
         5000,
         "",
         stored},
        {"110 then 452",
         {Send("110 MARK 1000 = 1000\r\n"), Send("452 not stored\r\n", 100)},
         true,
         5000,
         "452 not stored\r\n",
         failed},
        {"close after the data", {Close()}, false, 5000, "Connection closed by server", failed},
        {"no code after the data",
         {Send("stored, I think\r\n")},
         true,
         5000,
         "The server's reply could not be understood: \"stored, I think\"",
         failed},
        {"451 late",
         {Silent(450), Send("451 local error\r\n")},
         true,
         300,
         "451 local error\r\n",
         failed},
        {"226 late",
         {Silent(450), Send("226 done\r\n")},
         true,
         300,
         "Connection Timed out",
         failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ch = std::make_shared<DataChannel>();
        std::vector<Step> after = c.completion;
        // Only cases where the server stays up get the NOOP and QUIT steps. After Close there is
        // nothing more to script.
        if (c.session_goes_on)
            after = Concat({after, {Expect("NOOP"), Send("200 ok\r\n")}, Quit()});
        ScriptedPeer peer(
            Concat({LogIn(),
                    {OfferPasv(ch), Expect("STOR f.bin"), Send("150 go\r\n"), ReceiveData(ch)},
                    after}));
        TFtpClient ftp;
        Configure(ftp, peer);
        ftp.Passive = true;
        ftp.Connect();
        ftp.TimeOut = c.time_out;
        Recorder rec;
        rec.Attach(ftp);
        EXPECT_EQ(ErrorOf([&] { ftp.Upload(local, ""); }), c.error);
        EXPECT_EQ(rec.events, c.events);
        // All 1000 bytes reach the server in every case, so stored or not depends only on the
        // completion reply.
        EXPECT_EQ(ch->bytes, 1000);
        if (c.session_goes_on) {
            // In step: the next reply belongs to the next command, and QUIT is answered 221.
            EXPECT_EQ(ErrorOf([&] { ftp.DoCommand("NOOP"); }), "");
            EXPECT_EQ(ftp.TransactionReply(), "200 ok\r\n");
            EXPECT_EQ(ErrorOf([&] { ftp.Disconnect(); }), "");
        } else {
            // The server has closed, so Disconnect may throw. Its error is ignored; the check that
            // follows is only that the client ends disconnected.
            ErrorOf([&] { ftp.Disconnect(); });
        }
        EXPECT_FALSE(ftp.Connected());
        ASSERT_TRUE(peer.WaitDone());
        EXPECT_EQ(peer.Errors(), Lines{});
    }
}

TEST(FtpUpload, RemoteNameDefaultsToFileNamePartOfLocalPath) {
    EXPECT_EQ(ftp::FileNamePart("data\\a.txt"), "a.txt");
    EXPECT_EQ(ftp::FileNamePart("/tmp/x/b.bin"), "b.bin");
    EXPECT_EQ(ftp::FileNamePart("plain"), "plain");
    // 0x95 0x5C is one Shift_JIS character whose trail byte is a backslash.
    EXPECT_EQ(ftp::FileNamePart("d/\x95\x5C.txt"), "\x95\x5C.txt");

    TempDir dir;
    // On POSIX this makes one file literally named "data\a.txt". Its name part is "a.txt", which
    // is what STOR must carry.
    std::string local = dir.File("data\\a.txt", 5);
    auto ch = std::make_shared<DataChannel>();
    ScriptedPeer peer(Concat({LogIn(),
                              {OfferPasv(ch), Expect("STOR a.txt"), Send("150 go\r\n"),
                               ReceiveData(ch), Send("226 ok\r\n")},
                              Quit()}));
    TFtpClient ftp;
    Configure(ftp, peer);
    ftp.Passive = true;
    ftp.ReportLevel = 1;
    Lines status;
    ftp.OnStatus = [&](TSockSession*, const std::string& s) { status.push_back(s); };
    ftp.Connect();
    ftp.Upload(local, "");
    ftp.Disconnect();
    ASSERT_TRUE(peer.WaitDone());
    EXPECT_EQ(peer.Errors(), Lines{});
    // The status text shows STOR with the full local path, while the wire gets only the name part.
    EXPECT_NE(std::find(status.begin(), status.end(), "STOR " + local), status.end());
}

// A local file that cannot be read fails before PORT/PASV and STOR: the server hears nothing
// of it (a FIFO must not block the open), and the next upload goes through.
TEST(FtpUpload, UnreadableLocalFileFailsBeforeSendingAndNextUploadWorks) {
    TempDir dir;
    const std::string good = dir.File("g.bin", 300);
    const std::string locked = dir.File("locked.bin", 10);
    ::chmod(locked.c_str(), 0);
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The list holds a name that does not exist, a directory, and a FIFO that has no writer, so a
    // blocking open would hang here.
    std::vector<std::string> unreadable = {(dir.path() / "none.bin").string(), dir.path().string(),
                                           fifo};
    // Permissions do not stop root.
    if (::geteuid() != 0) unreadable.push_back(locked);
    for (const std::string& local : unreadable) {
        SCOPED_TRACE(local);
        auto ch = std::make_shared<DataChannel>();
        ScriptedPeer peer(Concat({LogIn(),
                                  {ExpectPort(ch), Expect("STOR g.bin"), Send("150 go\r\n"),
                                   ReceiveData(ch), Send("226 ok\r\n")},
                                  Quit()}));
        TFtpClient ftp;
        Configure(ftp, peer);
        ftp.Connect();
        Recorder rec;
        rec.Attach(ftp);
        // Only the fact of failure is checked, since the message depends on why the open failed.
        // The single "failure 9" shows that no transfer start was reached.
        EXPECT_NE(ErrorOf([&] { ftp.Upload(local, ""); }), "");
        EXPECT_EQ(rec.events, Lines{"failure 9"});
        // The peer's script expects this upload next. It goes through only if the failed attempt
        // sent nothing that would put the script out of step.
        ftp.Upload(good, "");
        ftp.Disconnect();
        ASSERT_TRUE(peer.WaitDone());
        EXPECT_EQ(peer.Errors(), Lines{});
        EXPECT_EQ(ch->bytes, 300);
    }
}

TEST(FtpUpload, ActiveModeRefusesDataConnectionFromAnotherAddress) {
    TempDir dir;
    std::string local = dir.File("f.bin", 1000);
    auto ch = std::make_shared<DataChannel>();
    // The peer opens the data connection from another loopback address than the control
    // connection's. The client must refuse it, so no byte arrives.
    ch->connect_from = "127.0.0.2";  // a stranger on the loopback net
    ScriptedPeer peer(
        Concat({LogIn(),
                {ExpectPort(ch), Expect("STOR f.bin"), Send("150 go\r\n"), ReceiveData(ch)},
                Quit()}));
    TFtpClient ftp;
    Configure(ftp, peer);
    ftp.Connect();
    Recorder rec;
    rec.Attach(ftp);
    EXPECT_EQ(ErrorOf([&] { ftp.Upload(local, ""); }), "Error creating Data Connection");
    EXPECT_EQ(rec.events, Lines{"failure 9"});
    ftp.Disconnect();
    ASSERT_TRUE(peer.WaitDone());
    EXPECT_EQ(ch->bytes, 0);
}

TEST(FtpUpload, AbortDuringTransferEndsItWithoutTransactionStop) {
    TempDir dir;
    // At 4 MiB the file needs many packets, so the abort in the first packet callback stops the
    // transfer well before the end.
    std::string local = dir.File("big.bin", 4 << 20);
    auto ch = std::make_shared<DataChannel>();
    ScriptedPeer peer(
        Concat({LogIn(),
                {OfferPasv(ch), Expect("STOR big.bin"), Send("150 go\r\n"), ReceiveData(ch),
                 Send("426 aborted\r\n"), Expect("NOOP"), Send("200 ok\r\n")},
                Quit()}));
    TFtpClient ftp;
    Configure(ftp, peer);
    ftp.Passive = true;
    ftp.Connect();
    Recorder rec;
    rec.Attach(ftp);
    // Abort runs inside the first OnPacketSent. The upload then throws "Socket send aborted" with
    // no "stop" event, and BytesSent reads 0 afterwards.
    ftp.OnPacketSent = [&](TSockSession*) { ftp.Abort(); };
    EXPECT_EQ(ErrorOf([&] { ftp.Upload(local, ""); }), "Socket send aborted");
    EXPECT_EQ(rec.events, (Lines{"start", "failure 9"}));
    EXPECT_EQ(ftp.BytesSent(), 0);
    // Once the server's 426 has come, the next command drops it and stays in step.
    for (int i = 0; i < 200 && !ftp.DataAvailable(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ftp.DoCommand("NOOP");
    EXPECT_EQ(ftp.TransactionReply(), "200 ok\r\n");
    ftp.Disconnect();
    ASSERT_TRUE(peer.WaitDone());
    EXPECT_LT(ch->bytes, 4 << 20);
}

TEST(FtpUpload, DataConnectionThatNeverComesOrStallsEndsOnTheTimeOut) {
    TempDir dir;
    // At 32 MiB, a peer that stops reading fills the socket buffers, so the passive send blocks
    // and hits the 300 ms time-out. In active mode the accept never gets a connection.
    std::string local = dir.File("big.bin", 32 << 20);
    struct Case {
        const char* name;
        bool passive;
        std::vector<Step> data_steps;
        std::string error;
        Lines events;
    };
    auto ch = std::make_shared<DataChannel>();
    const std::vector<Case> cases = {
        {"active: the server never connects back",
         false,
         {ExpectPort(ch), Expect("STOR big.bin"), Send("150 go\r\n")},
         "Accept Timed Out",
         {"failure 9"}},
        {"passive: the server stops reading",
         true,
         {OfferPasv(ch), Expect("STOR big.bin"), Send("150 go\r\n"), HoldData(ch)},
         "Send Timed Out",
         {"start", "failure 9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(Concat({LogIn(), c.data_steps, Quit()}));
        TFtpClient ftp;
        Configure(ftp, peer);
        ftp.Passive = c.passive;
        ftp.Connect();
        ftp.TimeOut = 300;
        Recorder rec;
        rec.Attach(ftp);
        EXPECT_EQ(ErrorOf([&] { ftp.Upload(local, ""); }), c.error);
        EXPECT_EQ(rec.events, c.events);
        ftp.Disconnect();
        ASSERT_TRUE(peer.WaitDone());
        EXPECT_EQ(peer.Errors(), Lines{});
    }
}

TEST(FtpUpload, TimeOutOnControlConnection) {
    TempDir dir;
    std::string local = dir.File("f.bin", 1000);
    struct Case {
        const char* name;
        bool passive;
        std::vector<Step> steps;
        int time_out;
        std::string error;
        Lines events;
        int at_least_ms;
    };
    auto ch = std::make_shared<DataChannel>();
    const std::vector<Case> cases = {
        // The late STOR reply (after one time-out, before a second) cancels the data session;
        // Accept then gives up.
        {"active, late STOR reply",
         false,
         {ExpectPort(ch), Expect("STOR f.bin"), Silent(450), Send("150 go\r\n")},
         300,
         "Accepting Canceled",
         {"failure 9"},
         0},
        // The data connection is open already, but the timed-out flag skips the transfer and
        // the completion reply; nothing reached the server, so it is a failure.
        {"passive, late STOR reply",
         true,
         {OfferPasv(ch), Expect("STOR f.bin"), Silent(450), Send("150 go\r\n"), ReceiveData(ch)},
         300,
         "Connection Timed out",
         {"start", "stop", "failure 9"},
         0},
        // A server that never answers STOR: the second time-out ends the control read, so the
        // upload fails instead of waiting for ever, and QUIT still goes out.
        {"passive, no STOR reply at all",
         true,
         {OfferPasv(ch), Expect("STOR f.bin"), Silent(1000)},
         400,
         "Socket readln aborted",
         {"failure 9"},
         700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The channel is shared across cases, so its count is reset to make the zero check below
        // apply to each case alone.
        ch->bytes = 0;
        ScriptedPeer peer(Concat({LogIn(), c.steps, Quit()}));
        TFtpClient ftp;
        Configure(ftp, peer);
        ftp.Passive = c.passive;
        ftp.Connect();
        ftp.TimeOut = c.time_out;
        Recorder rec;
        rec.Attach(ftp);
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(ErrorOf([&] { ftp.Upload(local, ""); }), c.error);
        // In the last case the comment's two time-outs of 400 ms make about 800 ms, so at least
        // 700 ms must pass. The other cases only need a non-negative duration.
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(c.at_least_ms));
        EXPECT_EQ(rec.events, c.events);
        ftp.Disconnect();
        ASSERT_TRUE(peer.WaitDone());
        EXPECT_EQ(peer.Errors(), Lines{});
        EXPECT_EQ(ch->bytes, 0);
    }
}

// After a failed step the goodbye waits a few seconds at most for a server that no longer
// answers, not the 20-second step time-out; after a session that went well a slow 221 is still
// waited for.
TEST(FtpGoodbye, BriefAfterAFailureWholeTimeOutOtherwise) {
    using namespace std::chrono_literals;
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::function<void(TFtpClient&)> before;  // not timed
        std::function<void(TFtpClient&)> timed;   // ends with the goodbye
        std::string error;
        std::chrono::milliseconds at_least;
    };
    // The peer stays silent until the client closes, for up to 12 s, far longer than the goodbye
    // may wait.
    const auto silent = SilentUntilClosed(12000);
    const std::vector<Case> cases = {
        {"after a refused CWD, a silent server",
         Concat({LogIn(),
                 {Expect("CWD x"), Send("550 no such directory\r\n"), Expect("QUIT"), silent}}),
         [](TFtpClient& c) {
             c.Connect();
             EXPECT_THROW(c.ChangeDir("x"), FTPException);
         },
         [](TFtpClient& c) { c.Disconnect(); }, "Socket readln aborted", 2500ms},
        {"after a refused log-in, a silent server",
         {Send("220 ready\r\n"), Expect("USER joe"), Send("331 pass please\r\n"),
          Expect("PASS secret"), Send("530 Login incorrect.\r\n"), Expect("QUIT"), silent},
         [](TFtpClient&) {},
         [](TFtpClient& c) { c.Connect(); },
         "530 Login incorrect.\r\n",
         2500ms},
        {"after a session that went well, a slow 221",
         Concat({LogIn(),
                 {Expect("CWD x"), Send("250 ok\r\n"), Expect("QUIT"), Send("221 bye\r\n", 4000)}}),
         [](TFtpClient& c) {
             c.Connect();
             c.ChangeDir("x");
         },
         [](TFtpClient& c) { c.Disconnect(); }, "", 3500ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.steps);
        TFtpClient ftp;
        Configure(ftp, peer);
        // A 20-second step time-out means a goodbye waiting the full step time would take 20 s.
        // The 8 s upper bound separates that from the brief wait, and the lower bound shows the
        // client still waits at least 2.5 s.
        ftp.TimeOut = 20000;
        c.before(ftp);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ErrorOf([&] { c.timed(ftp); }), c.error);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, c.at_least);
        EXPECT_LT(took, 8s);
        EXPECT_FALSE(ftp.Connected());
        // The goodbye's shorter wait must not change TimeOut, which still reads 20000 afterwards.
        EXPECT_EQ(ftp.TimeOut, 20000) << "the step time-out holds again afterwards";
        ASSERT_TRUE(peer.WaitDone(20s));
        EXPECT_EQ(peer.Errors(), Lines{});
        // QUIT is the last command in every case, so the goodbye was sent even when no answer
        // came.
        EXPECT_EQ(peer.Transcript().back(), "QUIT");
    }
}

}  // namespace
