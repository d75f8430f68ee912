#pragma once
// A data directory with one sender profile "demo" for the local test servers (FTP and SMTP on
// 127.0.0.1, POP before SMTP when asked), one recipient 田中 and the profile's header and
// footer texts. The servers' ports go into Connect.dat afterwards (LocalServers::WritePorts).
#include <filesystem>
#include <string>

#include "platform/data_dir.h"
#include "platform/screen_text.h"
#include "settings/header_footer.h"
#include "settings/profile_store.h"

namespace apptest {

struct ProfileOptions {
    std::string ftpUser = "fern";
    std::string ftpPassword = "ftppass";
    std::string popAuth = "1";
    std::string popPassword = "poppass";
    std::string recipient = "tanaka@example.test";
    std::string startFolder = "/www";
};

// UTF-8 texts of the header and footer files.
inline const std::string kDemoHeaderText = "いつもお世話になっております。";
inline const std::string kDemoFooterText = "山田商店　山田太郎";

// The profile "demo" as WriteDemoData stores it (texts in Shift_JIS).
inline settings::TSenderProfile DemoProfile(const ProfileOptions& o) {
    settings::TSenderProfile p;
    p.Name = "demo";
    p.FtpHost = "127.0.0.1";
    p.HostStartFolder = o.startFolder;
    p.FtpUserId = o.ftpUser;
    p.FtpPassword = o.ftpPassword;
    p.WwwAddress = "files.example.test/fern/";
    p.MailName = platform::Utf8ToSjis("山田");
    p.MailAddress = "sender@example.test";
    p.ReplyAddress = "reply@example.test";
    p.SmtpServer = "127.0.0.1";
    p.PopAuth = o.popAuth;
    p.Pop3Server = "127.0.0.1";
    p.PopAccount = "popuser";
    p.PopPassword = o.popPassword;
    p.DirectoryFixed = "0";
    p.SendDirectory = "";
    return p;
}

inline void WriteDemoData(const std::filesystem::path& dir, const ProfileOptions& o) {
    const auto sjis = [](const std::string& utf8) { return platform::Utf8ToSjis(utf8); };
    platform::WriteLines(dir / "User.Inf", {settings::FormatProfileLine(DemoProfile(o))});
    platform::WriteLines(dir / "Defult.ini",
                         {"[USER]", "DefaultAdress=demo", "[FTP]", "R1=1", "R2=0", "R3=1", "R4=0"});
    platform::WriteLines(dir / "Adress.dat", {sjis("田中") + "," + o.recipient});
    platform::WriteLines(settings::HeaderPath(dir, "demo"), {sjis(kDemoHeaderText)});
    platform::WriteLines(settings::FooterPath(dir, "demo"), {sjis(kDemoFooterText)});
}

}  // namespace apptest
