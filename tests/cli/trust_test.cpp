// A server certificate that does not verify: a command cannot ask, so it trusts one only when
// the user named its fingerprint beforehand, and remembers it for the profile as the screens do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "peers/ftp_servers.h"
#include "scene.h"
#include "settings/connection_settings.h"

namespace clitest {
namespace {

bool Contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

TEST(Trust, ACertificateIsTrustedOnlyByTheFingerprintGivenOnTheCommandLine) {
    const auto& certs = ftptest::Certificates();
    if (certs.dir.empty()) FERNLAY_SERVER_UNAVAILABLE(certs.error);
    auto ftp = ftptest::StartFtpServer(ftptest::Kind::VsftpdExplicitTls, 0, "selfsigned");
    if (!ftp->error.empty()) FERNLAY_SERVER_UNAVAILABLE("TLS vsftpd: " + ftp->error);
    Scene scene;
    START_SERVERS_OR_SKIP(scene);  // the mail side
    scene.ChangeProfile([&](settings::TSenderProfile& p) {
        p.FtpUserId = ftp->user;
        p.FtpPassword = ftp->password;
    });
    settings::ConnectionStore store(scene.data.path());
    store.Load();
    settings::TConnectionSettings c = store.ForProfile("demo");
    c.FtpPort = ftp->port;
    c.FtpSecurity = settings::TSecurity::Explicit;
    store.SetProfile("demo", c);
    store.SetPassive(true);
    store.Save();
    scene.WriteFile(3000);

    const std::string shown = certs.Fingerprint("selfsigned");  // "AB:CD:..."
    ASSERT_FALSE(shown.empty());
    std::string typed;  // as a user may copy it: lower case, no colons
    for (const char ch : shown)
        if (ch != ':') typed += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::string hint = typed;
    std::transform(hint.begin(), hint.end(), hint.begin(), ::toupper);

    struct Case {
        std::string name;
        std::vector<std::string> option;
        int status;
        bool trusted;
    } cases[] = {
        {"without the option", {}, 7, false},
        {"another fingerprint", {"--trust-fingerprint", std::string(64, '0')}, 7, false},
        {"its fingerprint", {"--trust-fingerprint", typed}, 0, true},
    };
    const fs::path stored = ftp->root / "www" / fs::path(S(scene.fileName));
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::string> args{"send", scene.File().string(), "--to", "田中"};
        args.insert(args.end(), k.option.begin(), k.option.end());
        const Result r = scene.Run(args);
        EXPECT_EQ(r.status, k.status) << r.err;
        // The question is shown either way: host, reason, fingerprint.
        EXPECT_TRUE(Contains(r.err, shown)) << r.err;
        EXPECT_TRUE(Contains(r.err, "127.0.0.1")) << r.err;
        EXPECT_EQ(Contains(r.err, "--trust-fingerprint " + hint), !k.trusted) << r.err;
        EXPECT_EQ(fs::exists(stored), k.trusted);
        EXPECT_EQ(Contains(scene.data.Read("Connect.dat"), "ftp.fingerprint=" + shown), k.trusted)
            << scene.data.Read("Connect.dat");
        EXPECT_EQ(scene.LogLines().size(), k.trusted ? 1u : 0u);
    }

    // Remembered for the profile: the next send needs no option.
    fs::remove(stored);
    const Result again = scene.Run({"send", scene.File().string(), "--to", "田中"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_FALSE(Contains(again.err, "--trust-fingerprint")) << again.err;
    EXPECT_TRUE(fs::exists(stored));
    // The same file on the same day makes the same record: one entry, whose key is printed.
    ASSERT_EQ(scene.LogLines().size(), 1u);
    EXPECT_EQ(again.out, app::LogEntryKey(scene.LogLines()[0]) + "\n");
}

}  // namespace
}  // namespace clitest
