// The command line's words: which argv runs a command, how it is read, which locale speaks
// Japanese.
#include "cli/arguments.h"

#include <gtest/gtest.h>

namespace {

using cli::Command;
using Args = std::vector<std::string>;

// This English word set is built once and shared by every test that does not check Japanese.
const cli::Words& English() {
    static const cli::Words words(false);
    return words;
}

// Toolkit options such as -platform, -style or --reverse keep the screens. Any bare word, even an
// unknown one, goes to the command line so that it can be refused with an error, and so do the
// help flags.
TEST(CommandLine, ACommandWordOrHelpRunsTheCommandLineAnythingElseTheScreens) {
    struct Case {
        std::vector<const char*> argv;
        bool command;
    } cases[] = {
        {{"fernlay"}, false},
        {{"fernlay", "-platform", "offscreen"}, false},  // the toolkit's own options
        {{"fernlay", "-style=Fusion"}, false},
        {{"fernlay", "--reverse"}, false},
        {{"fernlay", "send", "a.txt"}, true},
        {{"fernlay", "log"}, true},
        {{"fernlay", "sned"}, true},  // a mistyped command is refused, not a window
        {{"fernlay", "--help"}, true},
        {{"fernlay", "-h"}, true},
    };
    for (const auto& c : cases) {
        // The last argv word names the failing case.
        EXPECT_EQ(cli::IsCommandLine(static_cast<int>(c.argv.size()), c.argv.data()), c.command)
            << c.argv.back();
    }
}

TEST(CommandLine, CommandsTakeTheirOperandAndOptionsInAnyOrder) {
    // Options come both before and after the operand, in the "--option value" and the
    // "--option=value" forms.
    const auto a = cli::ParseArguments(
        {"send", "--to", "田中", "report.pdf", "--subject=月報", "--profile", "demo", "--dir", "/r",
         "--data-dir", "/d", "--trust-fingerprint", "AB:CD"},
        English());
    ASSERT_TRUE(a.arguments) << a.error;
    EXPECT_EQ(a.arguments->command, Command::Send);
    EXPECT_EQ(a.arguments->operand, "report.pdf");
    EXPECT_EQ(a.arguments->to, "田中");
    EXPECT_EQ(a.arguments->subject, "月報");
    EXPECT_EQ(a.arguments->profile, "demo");
    EXPECT_EQ(a.arguments->dir, "/r");
    EXPECT_EQ(a.arguments->dataDir, "/d");
    EXPECT_EQ(a.arguments->trustFingerprint, "AB:CD");

    // After "--" a file name may start with "-"; a value may too.
    const auto dash =
        cli::ParseArguments({"send", "--to", "-x@example.test", "--", "-f.txt"}, English());
    ASSERT_TRUE(dash.arguments) << dash.error;
    EXPECT_EQ(dash.arguments->operand, "-f.txt");
    EXPECT_EQ(dash.arguments->to, "-x@example.test");

    // Empty arguments, the help flags, the word "help" and a help flag after any command all end
    // as Help.
    for (const Args& help : {Args{}, Args{"--help"}, Args{"-h"}, Args{"help"},
                             Args{"send", "--help"}, Args{"log", "-h"}}) {
        const auto h = cli::ParseArguments(help, English());
        ASSERT_TRUE(h.arguments) << h.error;
        EXPECT_EQ(h.arguments->command, Command::Help);
    }
    // A resend takes its log key as the operand.
    const auto resend = cli::ParseArguments({"resend", "0a1b2c3d", "--to", "x@y"}, English());
    ASSERT_TRUE(resend.arguments);
    EXPECT_EQ(resend.arguments->command, Command::Resend);
    EXPECT_EQ(resend.arguments->operand, "0a1b2c3d");
}

TEST(CommandLine, WrongCommandLinesSayWhatIsWrong) {
    // Errors are compared exactly. An option directly after --to counts as a missing value. Each
    // command allows its own options: resend refuses --dir, delete refuses --to, and log refuses
    // --profile.
    struct Case {
        Args args;
        std::string error;
    } cases[] = {
        {{"sned", "a"}, "unknown command: sned"},
        {{"send", "a.txt"}, "name the recipient with --to"},
        {{"send", "--to", "x@y"}, "name the file to send"},
        {{"send", "a", "b", "--to", "x@y"}, "one argument too many: b"},
        {{"send", "a", "--to"}, "option --to needs a value"},
        {{"send", "a", "--to", "--data-dir", "/d"}, "option --to needs a value"},
        {{"send", "a", "--to", "x@y", "--colour", "red"}, "--colour is no option of this command"},
        {{"resend"}, "name the log entry by its key (\"fernlay log\" shows it)"},
        {{"resend", "k", "--dir", "/x"}, "--dir is no option of this command"},
        {{"delete", "k", "--to", "x@y"}, "--to is no option of this command"},
        {{"delete", "--data-dir", "/d"},
         "name the log entry by its key (\"fernlay log\" shows it)"},
        {{"log", "extra"}, "one argument too many: extra"},
        {{"log", "--profile", "p"}, "--profile is no option of this command"},
    };
    for (const auto& c : cases) {
        const auto parsed = cli::ParseArguments(c.args, English());
        EXPECT_FALSE(parsed.arguments) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
    // The same in Japanese.
    const cli::Words japanese(true);
    // The Japanese word set gives the same error, with the offending word appended after the
    // colon.
    EXPECT_EQ(cli::ParseArguments({"sned"}, japanese).error, "不明なコマンドです: sned");
}

// LC_ALL is checked first, then LC_MESSAGES, then LANG. A null or empty value passes the decision
// to the next, so C in LC_MESSAGES overrides ja_JP in LANG. Values starting with "ja" count as
// Japanese.
TEST(CommandLine, JapaneseWhenTheMessagesLocaleIsJapanese) {
    struct Case {
        const char *all, *messages, *lang;
        bool japanese;
    } cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", true},  {nullptr, nullptr, "ja", true},
        {nullptr, nullptr, "en_US.UTF-8", false}, {nullptr, nullptr, nullptr, false},
        {"C", nullptr, "ja_JP.UTF-8", false},  // LC_ALL wins
        {"", nullptr, "ja_JP.UTF-8", true},    // set but empty: the next one decides
        {nullptr, "ja_JP.eucJP", "C", true},      {nullptr, "C.UTF-8", "ja_JP.UTF-8", false},
        {"ja_JP.UTF-8", "C", "C", true},
    };
    for (const auto& c : cases) {
        // A null variable is printed as "-".
        EXPECT_EQ(cli::JapaneseLocale(c.all, c.messages, c.lang), c.japanese)
            << (c.all ? c.all : "-") << " " << (c.messages ? c.messages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

TEST(CommandLine, ValuesFillTheirPlaces) {
    // Each "{}" takes the next value in order. Places without a value stay as written, and extra
    // values are ignored.
    EXPECT_EQ(cli::Fill("a {} b {} c", {"1", "2"}), "a 1 b 2 c");
    EXPECT_EQ(cli::Fill("{}{}", {"x"}), "x{}") << "a place without a value stays";
    EXPECT_EQ(cli::Fill("no places", {"x"}), "no places");
}

}  // namespace
