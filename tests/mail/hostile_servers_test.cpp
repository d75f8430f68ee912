// The SMTP and POP3 components against servers that would hold them: replies dripped line by
// line or byte by byte, silence, a line without an end. Every whole reply ends at its deadline
// with the component's error, and the same component then serves a good server. After a
// failure the goodbye waits briefly; in a session that went well it waits the whole time-out.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "mail/orb_pop.h"
#include "mail/orb_smtp.h"
#include "peers/scripted_peer.h"
#include "platform/reply_text.h"
#include "smtp_fixture.h"

namespace {

using namespace peers;
using namespace std::chrono_literals;
using mail::TOrbMsg;
using mail::TOrbPOP;
using mail::TOrbSMTP;
using Clock = std::chrono::steady_clock;
using Lines = std::vector<std::string>;
using smtptest::Greeted;
using smtptest::SmallMessage;

constexpr int kLimitMs = 2000;  // the components' time-out per reply in these tests
constexpr auto kBound = 8s;     // generous: four times the time-out
constexpr int kHoldMs = 12000;  // how long a hostile peer would go on
constexpr std::size_t kHugeLine = 20 << 20;

long PeakKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// What a run against one server came to.
struct Outcome {
    int code = -1;  // OnError's code; -1 when it did not fire
    std::string text;
    bool error_flag = false;
    bool connected = true;
};

// Runs `session` of the component against the server at `port`, recording its error event.
template <class Component, class Session>
Outcome Run(Component& component, int port, const Session& session) {
    Outcome o;
    component.OnError = [&](void*, int code, const std::string& text) {
        o.code = code;
        o.text = text;
    };
    component.Host = "127.0.0.1";
    component.Port = std::to_string(port);
    session();
    o.error_flag = component.ErrorFlag;
    o.connected = component.Connected;
    component.OnError = nullptr;
    return o;
}

// SMTP: connect and, once greeted and when `send`, send a message.
Outcome RunSmtp(TOrbSMTP& smtp, int port, bool send = true) {
    return Run(smtp, port, [&] {
        smtp.Connect();
        if (smtp.Connected && send) {
            TOrbMsg m = SmallMessage();
            smtp.SendMessage(m);
        }
    });
}

void ExpectSmtpServesAGoodServer(TOrbSMTP& smtp) {
    ScriptedPeer good(Concat({Greeted(), {Expect("QUIT"), Send("221 bye\r\n")}}));
    const Outcome o = RunSmtp(smtp, good.Port(), false);
    EXPECT_TRUE(o.connected);
    EXPECT_EQ(o.code, -1) << o.text;
    smtp.Quit();
    EXPECT_FALSE(smtp.ErrorFlag);
    ASSERT_TRUE(good.WaitDone());
    EXPECT_TRUE(good.Errors().empty());
}

// POP3: connect, log in, count and read every message.
Outcome RunPop(TOrbPOP& pop, int port) {
    pop.UserId = "taro";
    pop.Passwd = "secret";
    return Run(pop, port, [&] {
        pop.Connect();
        if (pop.Connected && pop.Login()) {
            pop.CountNewMessages();
            if (pop.Connected) pop.RetrieveAndDiscardAll();
        }
    });
}

void ExpectPopServesAGoodServer(TOrbPOP& pop) {
    ScriptedPeer good({Send("+OK ready\r\n"), Expect("USER taro"), Send("+OK\r\n"),
                       Expect("PASS secret"), Send("+OK in\r\n"), Expect("STAT"),
                       Send("+OK 0 0\r\n"), Expect("LAST"), Send("+OK 0\r\n"), Expect("QUIT"),
                       Send("+OK bye\r\n")});
    const Outcome o = RunPop(pop, good.Port());
    EXPECT_EQ(o.code, -1) << o.text;
    EXPECT_TRUE(o.connected);
    pop.Quit();
    EXPECT_FALSE(pop.Connected);
    ASSERT_TRUE(good.WaitDone());
    EXPECT_TRUE(good.Errors().empty());
}

// Greeted, and MAIL read: its reply is the server's to give.
std::vector<Step> AwaitingMailReply() { return Concat({Greeted(), {Expect()}}); }

// Greeted, and a transaction taken up to the end of the data: that reply is the server's.
std::vector<Step> AwaitingDataEndReply() {
    return Concat({AwaitingMailReply(),
                   {Send("250 ok\r\n"), Expect(), Send("250 ok\r\n"), Expect("DATA"),
                    Send("354 go\r\n"), ExpectUntil(".")}});
}

std::vector<Step> PopRetrieving() {
    return {Send("+OK ready\r\n"), Expect("USER taro"), Send("+OK\r\n"),      Expect("PASS secret"),
            Send("+OK in\r\n"),    Expect("STAT"),      Send("+OK 1 10\r\n"), Expect("LAST"),
            Send("+OK 0\r\n"),     Expect("LIST 1"),    Send("+OK 1 10\r\n"), Expect("RETR 1"),
            Send("+OK\r\n")};
}

enum class Client { Smtp, Pop };

struct HostileCase {
    const char* name;
    Client client;
    std::vector<Step> steps;
    int code;
    std::string text;
    bool huge_line = false;  // the steps end in kHugeLine bytes without a line end
};

TEST(HostileServers, EveryReplyEndsAtItsDeadlineAndTheComponentServesTheNextServer) {
    const std::string silent = TOrbSMTP::kSilentReplyText;
    const std::string unreadable = "The server's reply could not be understood: \"";
    auto sent = std::make_shared<std::atomic<std::size_t>>(0);
    const std::vector<HostileCase> cases = {
        {"SMTP greeting: 220- every 0.5 s",
         Client::Smtp,
         {Drip("220-still here\r\n", 16, 500, kHoldMs)},
         421,
         silent},
        {"SMTP greeting: one byte a second",
         Client::Smtp,
         {Drip("220 mail.example ready\r\n", 1, 1000, kHoldMs)},
         421,
         silent},
        {"SMTP greeting: replies before it for ever",
         Client::Smtp,
         {Drip("120 wait a little\r\n", 19, 500, kHoldMs)},
         421,
         silent},
        {"SMTP: a silent server", Client::Smtp, {SilentUntilClosed(kHoldMs)}, 421, silent},
        {"SMTP greeting: a 20 MB line",
         Client::Smtp,
         {EndlessLine(kHugeLine, sent)},
         0,
         unreadable + platform::LongLineNote(4096) + "\"",
         true},
        {"SMTP MAIL reply: one byte a second", Client::Smtp,
         Concat({AwaitingMailReply(), {Drip("250 sender ok\r\n", 1, 1000, kHoldMs)}}), 421, silent},
        {"SMTP MAIL reply: more than 512 lines", Client::Smtp,
         Concat({AwaitingMailReply(), {Drip("250-more\r\n", 10, 0, kHoldMs)}}), 0,
         unreadable + "(more than 512 lines)\""},
        {"SMTP end of data: 250- every 0.5 s", Client::Smtp,
         Concat({AwaitingDataEndReply(), {Drip("250-scanning\r\n", 14, 500, kHoldMs)}}), 421,
         silent},
        {"POP3 greeting: one byte a second",
         Client::Pop,
         {Drip("+OK POP3 ready\r\n", 1, 1000, kHoldMs)},
         TOrbPOP::kGreetingRefused,
         silent},
        {"POP3: a silent server",
         Client::Pop,
         {SilentUntilClosed(kHoldMs)},
         TOrbPOP::kGreetingRefused,
         silent},
        {"POP3 greeting: a 20 MB line",
         Client::Pop,
         {EndlessLine(kHugeLine, sent)},
         TOrbPOP::kGreetingRefused,
         unreadable + platform::LongLineNote(TOrbPOP::kMaxStatusLine) + "\"",
         true},
        {"POP3 STAT reply: one byte a second",
         Client::Pop,
         {Send("+OK ready\r\n"), Expect("USER taro"), Send("+OK\r\n"), Expect("PASS secret"),
          Send("+OK in\r\n"), Expect("STAT"), Drip("+OK 1 10\r\n", 1, 1000, kHoldMs)},
         TOrbPOP::kStatRefused,
         silent},
        {"POP3 message data: a line every 0.5 s", Client::Pop,
         Concat({PopRetrieving(), {Drip("Received: again\r\n", 17, 500, kHoldMs)}}),
         TOrbPOP::kRetrieveRefused, silent},
        {"POP3 message data: one byte a second", Client::Pop,
         Concat({PopRetrieving(), {Drip("Subject: x\r\n", 1, 1000, kHoldMs)}}),
         TOrbPOP::kRetrieveRefused, silent},
        {"POP3 message data: silence", Client::Pop,
         Concat({PopRetrieving(), {Send("Subject: x\r\n"), SilentUntilClosed(kHoldMs)}}),
         TOrbPOP::kRetrieveRefused, silent},
        {"POP3 message data: a 20 MB line", Client::Pop,
         Concat({PopRetrieving(), {EndlessLine(kHugeLine, sent)}}), TOrbPOP::kRetrieveRefused,
         unreadable + platform::LongLineNote(TOrbPOP::kMaxDataLine) + "\"", true},
    };
    // One component of each kind goes through every case, as a screen's would.
    TOrbSMTP smtp;
    smtp.IdleLimitMs = kLimitMs;
    smtp.DataEndLimitMs = kLimitMs;
    TOrbPOP pop;
    pop.IdleLimitMs = kLimitMs;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        *sent = 0;
        ScriptedPeer peer(c.steps);
        const long peak_before = PeakKilobytes();
        const auto start = Clock::now();
        const Outcome o =
            c.client == Client::Smtp ? RunSmtp(smtp, peer.Port()) : RunPop(pop, peer.Port());
        EXPECT_LT(Clock::now() - start, kBound);
        EXPECT_EQ(o.code, c.code);
        EXPECT_EQ(o.text, c.text);
        EXPECT_TRUE(o.error_flag);
        EXPECT_FALSE(o.connected);
        if (c.huge_line) {
            // The component stopped reading and closed long before the line could end; a
            // component that held the line would have grown by its 20 MB.
            EXPECT_LT(sent->load(), kHugeLine);
            EXPECT_LT(PeakKilobytes() - peak_before, 16 * 1024);
        }
        ASSERT_TRUE(peer.WaitDone(20s));
        if (c.client == Client::Smtp)
            ExpectSmtpServesAGoodServer(smtp);
        else
            ExpectPopServesAGoodServer(pop);
    }
}

// The goodbye after a failure ends within a few seconds against a server that no longer
// answers; in a session that went well, a slow answer to QUIT is still waited for.
TEST(MailGoodbye, BriefAfterAFailureWholeTimeOutOtherwise) {
    struct Case {
        const char* name;
        Client client;
        std::vector<Step> steps;  // up to and including the QUIT the client sends
        bool fail_first;          // a refused argument before the goodbye
        std::vector<Step> answer;
        bool quit_error;  // the goodbye ends through the error routine
        std::chrono::milliseconds at_least;
    };
    const std::vector<Case> cases = {
        {"SMTP after a refused message, a silent server",
         Client::Smtp,
         Concat({Greeted(), {Expect("QUIT")}}),
         true,
         {SilentUntilClosed(kHoldMs)},
         true,
         2500ms},
        {"SMTP after a message sent, a slow 221",
         Client::Smtp,
         Concat({AwaitingDataEndReply(), {Send("250 queued\r\n"), Expect("QUIT")}}),
         false,
         {Send("221 bye\r\n", 4000)},
         false,
         3500ms},
        {"POP3 after a refused user name, a silent server",
         Client::Pop,
         {Send("+OK ready\r\n"), Expect("QUIT")},
         true,
         {SilentUntilClosed(kHoldMs)},
         true,
         2500ms},
        {"POP3 after a log-in, a slow +OK",
         Client::Pop,
         {Send("+OK ready\r\n"), Expect("USER taro"), Send("+OK\r\n"), Expect("PASS secret"),
          Send("+OK in\r\n"), Expect("QUIT")},
         false,
         {Send("+OK bye\r\n", 4000)},
         false,
         3500ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(Concat({c.steps, c.answer}));
        int errors = 0;
        std::string error_text;
        auto on_error = [&](void*, int, const std::string& text) {
            ++errors;
            error_text = text;
        };
        std::function<void()> quit;
        TOrbSMTP smtp;
        TOrbPOP pop;
        if (c.client == Client::Smtp) {
            smtp.IdleLimitMs = 20000;
            smtp.OnError = on_error;
            smtp.Host = "127.0.0.1";
            smtp.Port = std::to_string(peer.Port());
            smtp.Connect();
            ASSERT_TRUE(smtp.Connected);
            TOrbMsg m = SmallMessage();
            if (c.fail_first) m.SendTo = "hanako@example.jp> NOTIFY=NEVER";
            if (c.fail_first)
                EXPECT_THROW(smtp.SendMessage(m), mail::EMailArgumentError);
            else
                EXPECT_TRUE(smtp.SendMessage(m));
            quit = [&] { smtp.Quit(); };
        } else {
            pop.IdleLimitMs = 20000;
            pop.OnError = on_error;
            pop.Host = "127.0.0.1";
            pop.Port = std::to_string(peer.Port());
            pop.UserId = c.fail_first ? "taro\r\nDELE 1" : "taro";
            pop.Passwd = "secret";
            pop.Connect();
            ASSERT_TRUE(pop.Connected);
            if (c.fail_first)
                EXPECT_THROW(pop.Login(), mail::EMailArgumentError);
            else
                EXPECT_TRUE(pop.Login());
            quit = [&] { pop.Quit(); };
        }
        const auto start = Clock::now();
        quit();
        const auto took = Clock::now() - start;
        EXPECT_GE(took, c.at_least);
        EXPECT_LT(took, kBound);
        EXPECT_EQ(errors, c.quit_error ? 1 : 0) << error_text;
        if (c.quit_error) {
            EXPECT_EQ(error_text, TOrbSMTP::kSilentReplyText);
        }
        ASSERT_TRUE(peer.WaitDone(20s));
        EXPECT_TRUE(peer.Errors().empty()) << peer.Errors().front();
        EXPECT_EQ(peer.Transcript().back(), "QUIT");
    }
}

}  // namespace
