// The four commands against local FTP and SMTP servers, run as a script runs them (see
// command_runner.h), checked on the servers and in the data files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "platform/texts.h"
#include "scene.h"
#include "settings/profile_store.h"

namespace clitest {
namespace {

// Substring test behind every check of standard error and mail text; an empty needle always
// matches, so a case that never calls Says() puts no demand on standard error.
bool Contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

// Converts the program's Shift_JIS texts to UTF-8, the form in which the cases compare them with
// what the command wrote.
std::string Utf8(const std::string& sjis) { return platform::SjisToUtf8(sjis); }

// What a case leaves behind; each setter names one thing to check.
struct Expected {
    // Set only by the constructor; a case whose setters are never called expects nothing stored,
    // no mail, no log change and no output.
    int status = 0;
    std::string storedDir;  // where the file must be on the FTP server; empty: nowhere
    // Either 0 or 1: Mailed() is the only setter and always sets 1.
    std::size_t mails = 0;
    std::string mailHas;              // text the delivered mail holds
    // Compared with the change in the number of log lines; a value of 1 also turns on the key and
    // recipient checks in the test loop.
    int logChange = 0;                // records added (+1) or removed (-1)
    std::string errHas;               // text standard error holds
    // Left empty, ErrorLog.txt is not looked at; set, the file's emptiness must match it.
    std::optional<bool> errorLogged;  // ErrorLog.txt got a line
    std::string gone;                 // a file (UTF-8, below the FTP home) deleted
    std::string loggedRecipient;      // the added record's recipient (UTF-8)

    // Explicit, so a bare int never turns into an Expected; each case starts from its status and
    // chains setters, each of which returns *this.
    explicit Expected(int exitStatus) : status(exitStatus) {}
    Expected& Stored(std::string dir) {
        storedDir = std::move(dir);
        return *this;
    }
    // With no text only the count of one mail is checked, because the loop skips the content check
    // when mailHas is empty.
    Expected& Mailed(std::string has = {}) {
        mails = 1;
        mailHas = std::move(has);
        return *this;
    }
    Expected& Log(int change) {
        logChange = change;
        return *this;
    }
    // One record added, naming this recipient.
    Expected& Logged(std::string recipient) {
        // The same as Log(1) plus a recipient, so the loop also matches the new record's key
        // against standard output.
        logChange = 1;
        loggedRecipient = std::move(recipient);
        return *this;
    }
    Expected& Says(std::string text) {
        errHas = std::move(text);
        return *this;
    }
    Expected& ErrorLogged(bool logged) {
        errorLogged = logged;
        return *this;
    }
    // A path relative to the FTP home that must not exist after the command.
    Expected& Gone(std::string file) {
        gone = std::move(file);
        return *this;
    }
};

// One row of the table: a name for SCOPED_TRACE, a preparation run on a fresh Scene, and what must
// follow.
struct Case {
    std::string name;
    // Prepares the scene; returns the command's arguments.
    std::function<std::vector<std::string>(Scene&)> prepare;
    Expected expected;
};

// Converted once, on the first call, and kept in a function-local static that every case and test
// expecting this message shares.
const std::string& CheckSendFile() {
    static const std::string text = Utf8(platform::texts().CheckSendFile);
    return text;
}

std::vector<Case> Cases() {
    // Makes a prepare function for a send: it writes the 3000-byte file that the stored-size check
    // expects, then gives "send", the file path and the extra arguments, in that order; more is
    // captured by value so the returned lambda outlives this call.
    const auto send = [](std::vector<std::string> more) {
        return [more](Scene& s) {
            s.WriteFile(3000);
            std::vector<std::string> args{"send", s.File().string()};
            args.insert(args.end(), more.begin(), more.end());
            return args;
        };
    };
    // A row's paths pair with its arguments: for example "--dir /reports/2026" is expected on the
    // server as "www/reports/2026", below the "www" where a plain send lands.
    return {
        {"send to a name in the address book", send({"--to", "田中"}),
         Expected(0)
             .Stored("www")
             .Mailed("tanaka@example.test")
             .Logged("田中")
             .Says("fernlay: 送信終了\n")
             .ErrorLogged(false)},
        {"send to a mail address that is not in the book, with subject and directory",
         send({"--to", "someone@example.test", "--subject", "月次報告", "--dir", "/reports/2026"}),
         Expected(0)
             .Stored("www/reports/2026")
             .Mailed("\"to\": \"someone@example.test\"")
             .Logged("someone@example.test")},
        {"the subject reaches the mail", send({"--to", "田中", "--subject", "月次報告"}),
         Expected(0).Stored("www").Mailed("\"subject\": \"月次報告\"").Logged("田中")},
        {"a fixed send directory wins over --dir, with a notice",
         [send](Scene& s) {
             // The profile is changed before the arguments are built, and its backslash form
             // "\fixed" must land as "www/fixed" even though --dir names "/elsewhere".
             s.ChangeProfile([](settings::TSenderProfile& p) {
                 p.DirectoryFixed = "1";
                 p.SendDirectory = "\\fixed";
             });
             return send({"--to", "田中", "--dir", "/elsewhere"})(s);
         },
         Expected(0)
             .Stored("www/fixed")
             .Mailed()
             .Logged("田中")
             .Says("has a fixed send directory: sending into \"\\fixed\", not into --dir.")},
        {"resend mails again without uploading",
         [](Scene& s) {
             // resend takes the key of a record that LogSend wrote directly; no file is written,
             // so nothing is stored and the log count stays the same, while the 4096 given to
             // LogSend reappears in the mail.
             return std::vector<std::string>{
                 "resend", app::LogEntryKey(s.LogSend("過去の資料.zip", "\\old", 4096))};
         },
         Expected(0).Mailed("【ファイル量】：4096バイト")},
        {"resend to another recipient",
         [](Scene& s) {
             return std::vector<std::string>{"resend",
                                             app::LogEntryKey(s.LogSend("a.zip", "\\old", 1)),
                                             "--to", "other@example.test"};
         },
         Expected(0).Mailed("\"to\": \"other@example.test\"")},
        {"delete removes the file from the server, then the entry",
         [](Scene& s) {
             // The file goes where the record's "\old" lands on the server, www/old, so delete has
             // something to remove and Gone can check that it did.
             fs::create_directories(s.Stored("www/old", "old.txt").parent_path());
             std::ofstream(s.Stored("www/old", "old.txt")) << "old";
             return std::vector<std::string>{"delete",
                                             app::LogEntryKey(s.LogSend("old.txt", "\\old", 3))};
         },
         Expected(0).Log(-1).Says("fernlay: 削除終了\n").Gone("www/old/old.txt")},
        {"delete of a file no longer on the server still drops the entry",
         [](Scene& s) {
             // Only the folder exists, not gone.txt, yet the command must still end with status 0
             // and drop the record.
             fs::create_directories(s.servers->FtpHome() / "www/old");
             return std::vector<std::string>{"delete",
                                             app::LogEntryKey(s.LogSend("gone.txt", "\\old", 3))};
         },
         Expected(0).Log(-1).Says("ﾌｧｲﾙが在りません。")},
        {"an unknown recipient stops before anything goes out", send({"--to", "佐藤"}),
         Expected(5)
             .Says("\"佐藤\" is neither a name in the address book nor a mail address.")
             .ErrorLogged(false)},
        {"an unknown profile", send({"--to", "田中", "--profile", "nobody"}),
         Expected(5).Says("there is no sender profile \"nobody\".")},
        {"a missing file",
         [](Scene& s) {
             // missing.txt is never created; it must give the same message and status as the
             // folder case below.
             return std::vector<std::string>{"send", (s.work.path() / "missing.txt").string(),
                                             "--to", "田中"};
         },
         Expected(5).Says(CheckSendFile())},
        {"a folder instead of a file",
         [](Scene& s) {
             // The work folder itself is passed as the file to send.
             return std::vector<std::string>{"send", s.work.path().string(), "--to", "田中"};
         },
         Expected(5).Says(CheckSendFile())},
        {"an unknown log entry",
         [](Scene& s) {
             // The log holds a record, so the refusal comes from the unmatched key and not from an
             // empty log; the delete case below does the same.
             s.LogSend("a.zip", "\\", 1);
             return std::vector<std::string>{"resend", "0badc0de"};
         },
         Expected(5).Says("there is no log entry with the key \"0badc0de\"")},
        {"an unknown log entry to delete",
         [](Scene& s) {
             s.LogSend("a.zip", "\\", 1);
             return std::vector<std::string>{"delete", "0badc0de"};
         },
         Expected(5).Says("there is no log entry with the key \"0badc0de\"")},
        {"a value that cannot go out is refused before anything is sent",
         send({"--to", "田中", "--subject", "line\nbreak"}),
         Expected(6)
             .Says(Utf8(platform::texts().FieldOpen + platform::texts().SubjectField +
                        platform::texts().FieldClose + platform::texts().RefusedControlCharacter))
             .ErrorLogged(false)},
        {"a file name that Shift_JIS cannot write",
         [](Scene& s) {
             // The file exists and can be read, so only its name can cause the refusal.
             const fs::path file = s.work.path() / "\xF0\x9F\x98\x80.txt";
             std::ofstream(file) << "x";
             return std::vector<std::string>{"send", file.string(), "--to", "田中"};
         },
         Expected(6).Says(Utf8(platform::texts().FileNameNotSjis))},
        {"a recipient that Shift_JIS cannot write", send({"--to", "\xF0\x9F\x98\x80@example.test"}),
         Expected(6).Says("--to holds a character that Shift_JIS cannot write.")},
        {"a refused FTP log-in",
         [send](Scene& s) {
             // Only the FTP password is wrong and the recipient is valid, so the refusal happens
             // at log-in and ErrorLog.txt must gain a line.
             s.ChangeProfile([](settings::TSenderProfile& p) { p.FtpPassword = "wrong"; });
             return send({"--to", "田中"})(s);
         },
         Expected(7).Says(Utf8(platform::texts().FtpConnectFailed)).ErrorLogged(true)},
        {"a refused recipient: uploaded and logged, the mail failed",
         send({"--to", "refused@example.test"}),
         Expected(8)
             .Stored("www")
             .Logged("refused@example.test")
             .Says("fernlay resend ")
             .ErrorLogged(true)},
        {"a refused FTP log-in keeps the entry to delete",
         [](Scene& s) {
             // The record is written with "wrong" as LogSend's fourth argument; the delete must
             // meet the FTP log-in refusal and keep the entry, since Log stays 0.
             return std::vector<std::string>{
                 "delete", app::LogEntryKey(s.LogSend("old.txt", "\\old", 3, "wrong"))};
         },
         Expected(7).Says(Utf8(platform::texts().FtpConnectFailed))},
    };
}

// Every case gets its own Scene and servers; the address book and log are read before the run and
// compared with the servers, output and data files after it.
TEST(Commands, AgainstLocalServers) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        Scene scene;
        START_SERVERS_OR_SKIP(scene);
        // Prepare runs before the snapshots, so what it writes counts as the state before the
        // command.
        const std::vector<std::string> args = c.prepare(scene);
        const std::string bookBefore = scene.data.Read("Adress.dat");
        const std::vector<std::string> logBefore = scene.LogLines();

        const Result r = scene.Run(args);
        const Expected& e = c.expected;
        EXPECT_EQ(r.status, e.status) << r.err;
        EXPECT_TRUE(Contains(r.err, e.errHas)) << r.err;

        // On the servers.
        if (e.storedDir.empty()) {
            // With no directory expected, only the FTP home's top level is checked for the file.
            EXPECT_FALSE(fs::exists(scene.servers->FtpHome() / fs::path(S(scene.fileName))));
        } else {
            const fs::path stored = scene.Stored(e.storedDir, scene.fileName);
            // ASSERT returns from the whole test, so a missing stored file also skips every later
            // case.
            ASSERT_TRUE(fs::exists(stored)) << "not on the server: " << stored;
            // Matches the 3000 bytes that send() writes; every case that expects a stored file
            // goes through it.
            EXPECT_EQ(fs::file_size(stored), 3000u);
        }
        const auto mails = scene.Mails();
        EXPECT_EQ(mails.size(), e.mails);
        // Content is checked only in the first mail, and only when a text was given and a mail
        // arrived; a missing mail is already reported by the count check.
        if (!e.mailHas.empty() && !mails.empty()) {
            EXPECT_TRUE(Contains(mails[0], e.mailHas)) << mails[0];
        }

        // In the data files: the log changed by what the command did, the book never.
        const std::vector<std::string> logAfter = scene.LogLines();
        // Both sizes are cast to int before subtracting so that a removed record gives -1 rather
        // than wrapping around as size_t.
        EXPECT_EQ(static_cast<int>(logAfter.size()) - static_cast<int>(logBefore.size()),
                  e.logChange);
        // The address book must be unchanged byte for byte in every case.
        EXPECT_EQ(scene.data.Read("Adress.dat"), bookBefore);
        if (e.logChange == 1) {
            // The new record's key is what the command printed.
            std::string added;
            // The added record is the last line of logAfter that logBefore lacks.
            for (const auto& line : logAfter)
                if (std::find(logBefore.begin(), logBefore.end(), line) == logBefore.end())
                    added = line;
            // The command prints only the new record's key and a newline; a command that adds no
            // record prints nothing at all.
            EXPECT_EQ(r.out, app::LogEntryKey(added) + "\n");
            EXPECT_EQ(Utf8(app::ParseLogRecord(added).LoggedRecipient), e.loggedRecipient);
            // Status 8 is the refused-recipient case, uploaded and logged while the mail failed;
            // standard error must then give "fernlay resend" with exactly the new key.
            if (e.status == 8) {
                EXPECT_TRUE(Contains(r.err, "fernlay resend " + app::LogEntryKey(added))) << r.err;
            }
        } else {
            EXPECT_EQ(r.out, "");
        }
        // With no expected change the lines must also be identical, so a record rewritten in place
        // is caught even though the count stays the same.
        if (e.logChange == 0) {
            EXPECT_EQ(logAfter, logBefore);
        }
        if (e.errorLogged) {
            // True needs a non-empty ErrorLog.txt; false needs an empty read.
            EXPECT_EQ(!scene.data.Read("ErrorLog.txt").empty(), *e.errorLogged)
                << scene.data.Read("ErrorLog.txt");
        }
        if (!e.gone.empty()) {
            EXPECT_FALSE(fs::exists(scene.servers->FtpHome() / S(e.gone)));
        }
    }
}

// A file the user may not read is found before anything connects. Permission bits do not stop
// root, so as root the command runs as the unprivileged user 65534, owning the data folder.
TEST(Commands, AnUnreadableFileStopsBeforeAnythingGoesOut) {
    constexpr uid_t kNobody = 65534;
    Scene scene;
    START_SERVERS_OR_SKIP(scene);
    scene.WriteFile(10);
    ::chmod(scene.File().c_str(), 0);
    ::chmod(scene.work.path().c_str(), 0755);
    // Only as root are the data folder and everything below it handed to the user, so that the
    // command, running as that user, can still use its folder and reach the file check.
    if (::geteuid() == 0) {
        for (const auto& entry : fs::recursive_directory_iterator(scene.data.path()))
            ASSERT_EQ(::chown(entry.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(scene.data.path().c_str(), kNobody, kNobody), 0);
    }
    const Result r = scene.Run({"send", scene.File().string(), "--to", "田中"}, {.user = kNobody});
    // The same status and message as a missing file.
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_TRUE(Contains(r.err, CheckSendFile())) << r.err;
    // Nothing logged, uploaded or mailed shows that the check comes before any connection.
    EXPECT_TRUE(scene.LogLines().empty());
    EXPECT_TRUE(fs::is_empty(scene.servers->FtpHome()));
    EXPECT_TRUE(scene.Mails().empty());
}

}  // namespace
}  // namespace clitest
