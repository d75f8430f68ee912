// What the program says about itself: wrong command lines, the help in the user's language,
// and the log as scripts read it.
#include <gtest/gtest.h>

#include "scene.h"

namespace clitest {
namespace {

bool Contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

TEST(Usage, WrongCommandLinesEndWithStatusTwoAndTouchNothing) {
    const std::vector<std::vector<std::string>> wrong = {
        {"sned", "a.txt"},
        {"send", "a.txt"},
        {"send", "--to", "田中"},
        {"resend"},
        {"delete", "k", "--subject", "x"},
        {"log", "--to", "x"},
        {"send", "a.txt", "--to"},
    };
    for (const auto& args : wrong) {
        SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
        Scene scene;
        std::vector<std::string> withData = args;
        withData.push_back("--data-dir=" + scene.data.path().string());
        const auto before = fs::directory_iterator(scene.data.path());
        const std::size_t files = std::distance(fs::begin(before), fs::end(before));
        const Result r = RunCommand(withData);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(Contains(r.err, "\"fernlay --help\" shows how to use it.")) << r.err;
        EXPECT_EQ(r.out, "");
        const auto after = fs::directory_iterator(scene.data.path());
        EXPECT_EQ(std::distance(fs::begin(after), fs::end(after)), files) << "no lock, no file";
    }
}

TEST(Usage, HelpSpeaksTheLocalesLanguageInUtf8) {
    struct Case {
        std::map<std::string, std::string> env;
        std::vector<std::string> args;
        bool japanese;
    } cases[] = {
        {{}, {"--help"}, false},
        {{{"LANG", "ja_JP.UTF-8"}}, {"--help"}, true},
        {{{"LANG", "ja_JP.UTF-8"}, {"LC_ALL", "C"}}, {"-h"}, false},
        {{{"LANG", "C"}, {"LC_MESSAGES", "ja_JP.eucJP"}}, {"help"}, true},
        {{{"LANG", "en_GB.UTF-8"}}, {"send", "--help"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.japanese ? " ja" : " en"));
        const Result r = RunCommand(c.args, {.env = c.env});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(Contains(r.out, c.japanese ? "使い方:" : "Usage:")) << r.out;
        EXPECT_EQ(Contains(r.out, "終了状態:"), c.japanese);
        // Both name every command, option and exit status alike.
        for (const char* word : {"fernlay send FILE --to RECIPIENT", "fernlay resend ENTRY",
                                 "fernlay delete ENTRY", "fernlay log", "--profile NAME",
                                 "--dir DIR", "--subject TEXT", "--trust-fingerprint FP",
                                 "--data-dir DIR", "FERNLAY_DATA_DIR", "-h, --help", "  8  "})
            EXPECT_TRUE(Contains(r.out, word)) << word;
    }
    // The Japanese help converted from the program's own Shift_JIS texts, not passed as is.
    const Result ja = RunCommand({"--help"}, {.env = {{"LANG", "ja_JP.UTF-8"}}});
    EXPECT_TRUE(Contains(ja.out, "データフォルダ")) << ja.out;
    EXPECT_TRUE(Contains(ja.out, "（省略時は \\）")) << "a backslash stays a backslash";
}

TEST(Usage, MessagesFollowTheLocaleToo) {
    const Result r = RunCommand({"sned"}, {.env = {{"LANG", "ja_JP.UTF-8"}}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(
        r.err,
        "fernlay: 不明なコマンドです: sned\nfernlay: 使い方は fernlay --help で表示します。\n");
}

// One entry a line: key, date, file name, recipient, separated by tabs, in the screens' order.
TEST(Usage, TheLogOneEntryALine) {
    Scene scene;
    const std::string first = scene.LogSend("報告 書.xls", "\\", 10);
    const std::string second = scene.LogSend("a\tb.txt", "\\sub", 20);
    const Result r = scene.Run({"log"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Sorted as the grids show them; a tab in a hand-edited field cannot add a column.
    EXPECT_EQ(r.out, app::LogEntryKey(second) + "\t26/03/14\ta b.txt\t田中\n" +
                         app::LogEntryKey(first) + "\t26/03/14\t報告 書.xls\t田中\n");

    apptest::TempDir empty;
    const Result none = RunCommand({"log", "--data-dir", empty.path().string()});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "");
    EXPECT_TRUE(fs::is_empty(empty.path())) << "reading the log creates nothing";
}

}  // namespace
}  // namespace clitest
