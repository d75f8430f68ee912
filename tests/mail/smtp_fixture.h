#pragma once
// What the SMTP tests share: a small message, the HELO line this machine sends, and the steps
// of a server that greets and takes HELO.
#include <unistd.h>

#include <string>
#include <vector>

#include "mail/orb_msg.h"
#include "peers/scripted_peer.h"

namespace smtptest {

inline mail::TOrbMsg SmallMessage(int body_lines = 2) {
    mail::TOrbMsg m;
    m.From = "taro@example.jp";
    m.SendTo = "hanako@example.jp";
    m.Subject = "test";
    m.CharSet = "ISO-2022-JP";
    for (int i = 1; i <= body_lines; ++i) m.Text.push_back("line " + std::to_string(i));
    return m;
}

inline std::string HeloLine() {
    char name[257] = {};
    gethostname(name, 256);
    return std::string("HELO ") + name;
}

// Greeting and HELO of a well-behaved server.
inline std::vector<peers::Step> Greeted() {
    return {peers::Send("220 mail.example ESMTP\r\n"), peers::Expect(), peers::Send("250 hi\r\n")};
}

}  // namespace smtptest
