// Address and port rules of the mail transport, and its reads against a scripted peer.
#include <gtest/gtest.h>

#include "mail/mail_transport.h"
#include "peers/scripted_peer.h"
#include "platform/event_pump.h"

namespace {

// Each case needs exactly four decimal parts of 0 to 255 with nothing around them, so a trailing
// space, a sign, an empty part or a host name is rejected.
TEST(MailTransport, DottedAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"1.2.3.4", true},          {"127.0.0.1", true},  {"0.0.0.0", true},
        {"255.255.255.255", true},  {"1.2.3", false},     {"1.2.3.4.5", false},
        {"256.1.1.1", false},       {"1.2.3.256", false}, {"a.b.c.d", false},
        {"mail.example.jp", false}, {"", false},          {"1..3.4", false},
        {"1.2.3.4 ", false},        {"-1.2.3.4", false},
    };
    // Streaming the text into the failure message names the input of any case that fails.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(mail::IsDottedAddress(text), expected) << text;
}

// Surrounding spaces are accepted (" 110 " gives 110), but trailing letters, a value above 65535
// such as 70000, a sign or empty text all yield the given default.
TEST(MailTransport, PortTextFallsBackWhenNotANumber) {
    EXPECT_EQ(mail::PortNumber("2525", 25), 2525);
    EXPECT_EQ(mail::PortNumber(" 110 ", 25), 110);
    EXPECT_EQ(mail::PortNumber("smtp", 25), 25);
    EXPECT_EQ(mail::PortNumber("", 110), 110);
    EXPECT_EQ(mail::PortNumber("25x", 110), 110);
    EXPECT_EQ(mail::PortNumber("70000", 110), 110);
    EXPECT_EQ(mail::PortNumber("-5", 25), 25);
}

// The script sends a greeting, waits for "ping", then sends "tail" without a line end and closes
// the connection.
TEST(MailTransport, NotificationsAndEndOfStream) {
    peers::ScriptedPeer peer(
        {peers::Send("+OK hello\r\n"), peers::Expect("ping"), peers::Send("tail"), peers::Close()});
    mail::TMailSocket sock;
    int connects = 0;
    int disconnects = 0;
    sock.OnConnectNotify = [&](mail::TMailSocket* s) {
        EXPECT_EQ(s, &sock);
        ++connects;
    };
    sock.OnDisconnectNotify = [&](mail::TMailSocket*) { ++disconnects; };
    EXPECT_EQ(sock.LocalHostName(), "");  // not open
    sock.Open("127.0.0.1", peer.Port());
    EXPECT_EQ(connects, 1);
    // Once connected, a local host name must be known.
    EXPECT_FALSE(sock.LocalHostName().empty());
    const mail::MailReply hello =
        sock.ReadReply(platform::ReplyStyle::Status, mail::ReplyWait(5000), 4096);
    ASSERT_EQ(hello.end, mail::ReplyEnd::Whole);
    EXPECT_EQ(hello.reply.lines, std::vector<std::string>{"+OK hello"});
    sock.SendText("ping\r\n");
    // The peer sends a line without its end and closes: no reply, the end of the stream.
    EXPECT_EQ(sock.ReadReply(platform::ReplyStyle::Status, mail::ReplyWait(5000), 4096).end,
              mail::ReplyEnd::Closed);
    // The unterminated "tail" must not come back through ReadData either: the read reports Closed
    // with an empty chunk.
    std::string chunk;
    EXPECT_EQ(sock.ReadData(chunk, mail::ReplyWait(5000)), mail::ReplyEnd::Closed);
    EXPECT_EQ(chunk, "");
    // A second Close must be harmless, and the disconnect notification must fire only once.
    sock.Close();
    sock.Close();
    EXPECT_EQ(disconnects, 1);
    // Reading a closed socket reports Closed, while sending on it throws.
    EXPECT_EQ(sock.ReadReply(platform::ReplyStyle::Coded, mail::ReplyWait(5000), 4096).end,
              mail::ReplyEnd::Closed);
    EXPECT_THROW(sock.SendText("x"), mail::EMailSocketError);
    // WaitDone confirms the peer ran its whole script, so "ping" did arrive.
    ASSERT_TRUE(peer.WaitDone());
}

// The reply arrives late, so with a 50 ms timer at least two ticks prove that ReadReply keeps
// pumping events while it waits.
TEST(MailTransport, EventsRunWhileWaiting) {
    peers::ScriptedPeer peer({peers::Send("250 late\r\n", 700)});
    mail::TMailSocket sock;
    sock.Open("127.0.0.1", peer.Port());
    int ticks = 0;
    auto& pump = platform::EventPump::Instance();
    const auto timer = pump.AddTimer(50, [&] { ++ticks; });
    const mail::MailReply r =
        sock.ReadReply(platform::ReplyStyle::Coded, mail::ReplyWait(5000), 4096);
    pump.CancelTimer(timer);
    ASSERT_EQ(r.end, mail::ReplyEnd::Whole);
    EXPECT_EQ(r.reply.code, 250);
    EXPECT_GE(ticks, 2) << "the pump ran while the reply was awaited";
}

TEST(MailTransport, OneDataReadTakesAtMost1024BytesAfterTheReply) {
    // The reply line and 3000 data bytes go out in one send, and the wait keeps the connection
    // open while they are read.
    peers::ScriptedPeer peer({peers::Send("+OK\r\n" + std::string(3000, 'x')), peers::Wait(200)});
    mail::TMailSocket sock;
    sock.Open("127.0.0.1", peer.Port());
    ASSERT_EQ(sock.ReadReply(platform::ReplyStyle::Status, mail::ReplyWait(5000), 4096).end,
              mail::ReplyEnd::Whole);
    std::string all;
    std::string chunk;
    // 3000 bytes at no more than 1024 per read take at least three reads, and data buffered with
    // the reply line must come first.
    while (all.size() < 3000) {
        ASSERT_EQ(sock.ReadData(chunk, mail::ReplyWait(5000)), mail::ReplyEnd::Whole);
        EXPECT_LE(chunk.size(), 1024u);
        all += chunk;
    }
    EXPECT_EQ(all, std::string(3000, 'x')) << "the bytes after the reply line, none lost";
}

TEST(MailTransport, PercentRoundsHalvesToEven) {
    EXPECT_EQ(mail::RoundedPercent(1, 3), 33);
    EXPECT_EQ(mail::RoundedPercent(2, 3), 67);
    // Halves round to even: 12.5 becomes 12 and 37.5 becomes 38, while 300 of 100 stays 300 with
    // no cap.
    EXPECT_EQ(mail::RoundedPercent(1, 8), 12);  // 12.5
    EXPECT_EQ(mail::RoundedPercent(3, 8), 38);  // 37.5
    EXPECT_EQ(mail::RoundedPercent(300, 100), 300);
}

}  // namespace
