// What standard error shows: the progress bar on a terminal, lines elsewhere, messages in
// UTF-8, and the answer to a certificate question.
#include "cli/terminal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "cli/terminal_views.h"
#include "platform/screen_text.h"

namespace {

using cli::ProgressLine;

// A FILE that writes into memory.
class Capture {
public:
    // The initialisers run in declaration order, so data_ and size_ are already nullptr and 0 when
    // open_memstream stores the buffer address and length in them. If file_ were declared first,
    // those initialisers would run afterwards and overwrite what the stream set.
    Capture() : file_(::open_memstream(&data_, &size_)) {}
    // fclose comes first because closing flushes and can move or grow the buffer. Only after that
    // is data_ final and owned by the caller, so it can be freed.
    ~Capture() {
        std::fclose(file_);
        std::free(data_);
    }
    std::FILE* file() { return file_; }
    // Flushing updates data_ and size_ to everything written so far. The string is built from
    // size_ bytes, so it does not stop at a NUL.
    std::string text() {
        std::fflush(file_);
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

// Terminal calls take Shift_JIS text and write UTF-8, as the expected outputs show. ProgressLine
// in these tests is fed UTF-8 directly.
std::string S(const char* utf8) { return platform::Utf8ToSjis(utf8); }

// The 20-cell bar fills one '#' per 5%, so 50% gives 10. Each draw begins with CR and ends with
// ESC[K, which erases any longer earlier text left to the right. SetStatus alone already draws the
// bar at 0%.
TEST(ProgressLine, OnATerminalOneLineIsRedrawnAndMessagesStartOnTheirOwn) {
    Capture err;
    ProgressLine line(err.file(), true, 60);
    line.SetStatus("接続中");
    line.SetPercent(50);
    line.SetPercent(50);  // nothing new: not drawn again
    line.SetPercent(100);
    line.Break();
    line.Break();  // nothing drawn since: no empty line
    EXPECT_EQ(err.text(),
              "\r[--------------------]   0% 接続中\033[K"
              "\r[##########----------]  50% 接続中\033[K"
              "\r[####################] 100% 接続中\033[K\n");
}

// Width 40 minus 28 for the bar minus 1 free column leaves 11 columns. Five wide characters take
// 10, and a sixth would make 12.
TEST(ProgressLine, ALongStatusIsCutToTheTerminalWidthByColumns) {
    Capture err;
    ProgressLine line(err.file(), true, 40);
    // The bar takes 28 columns and one stays free: 11 for the text, five wide characters.
    line.SetStatus("報告書の送信を転送中（１２３バイト）");
    EXPECT_EQ(err.text(), "\r[--------------------]   0% 報告書の送\033[K");

    EXPECT_EQ(cli::DisplayWidth("abc"), 3u);
    EXPECT_EQ(cli::DisplayWidth("送信"), 4u);
    EXPECT_EQ(cli::DisplayWidth("ﾌｧｲﾙ"), 4u) << "half-width katakana take one column";
    // 'a' takes 1 column and the next character needs 2 more, making 3 against a limit of 2. The
    // cut happens before that character, leaving one column unused.
    EXPECT_EQ(cli::FitWidth("a送信", 2), "a") << "a wide character is never split";
    EXPECT_EQ(cli::FitWidth("ab", 0), "");
}

// Not a terminal: no bar or percent is drawn. A status equal to the previous one and an empty
// status write nothing, and Break adds nothing because every line already ends.
TEST(ProgressLine, ElsewhereEachNewStatusIsALineAndTheBarIsLeftOut) {
    Capture err;
    ProgressLine line(err.file(), false);
    line.SetStatus("接続中");
    line.SetPercent(40);
    line.SetStatus("接続中");
    line.SetStatus("");
    line.SetStatus("送信終了");
    line.Break();
    EXPECT_EQ(err.text(), "fernlay: 接続中\nfernlay: 送信終了\n");
}

// Before a message the bar line is ended with LF. CR, CRLF and blank paragraphs all split lines,
// and empty pieces produce no line. The next status draws the bar anew.
TEST(Terminal, MessagesAreUtf8LinesAfterTheBarsLine) {
    Capture err;
    const cli::Words words(false);
    {
        cli::Terminal terminal(err.file(), ProgressLine(err.file(), true, 80), words, {});
        terminal.SetStatus(S("転送中"));
        EXPECT_EQ(terminal.Status(), S("転送中"));
        // A confirmation's CR breaks, and paragraphs of a start-up message.
        terminal.Message("\r" + S("【a.txt】を") + "\r" + S("よろしいですか？") + "\r\n\r\nx");
        terminal.SetStatus(S("送信終了"));
    }  // the bar drawn last gets its line end
    EXPECT_EQ(err.text(),
              "\r[--------------------]   0% 転送中\033[K\n"
              "fernlay: 【a.txt】を\nfernlay: よろしいですか？\nfernlay: x\n"
              "\r[--------------------]   0% 送信終了\033[K\n");
}

// The comparison ignores colons, letter case and trailing blanks but needs every digit: "ABCDEF"
// is too short. An empty value never matches, not even another empty one.
TEST(Terminal, ACertificateIsTrustedOnlyByTheFingerprintGivenBeforehand) {
    const std::string shown = "AB:CD:EF:01";
    EXPECT_TRUE(cli::SameFingerprint(shown, "AB:CD:EF:01"));
    EXPECT_TRUE(cli::SameFingerprint(shown, "abcdef01"));
    EXPECT_TRUE(cli::SameFingerprint(shown, "ab:cd:ef:01 "));
    EXPECT_FALSE(cli::SameFingerprint(shown, "ABCDEF02"));
    EXPECT_FALSE(cli::SameFingerprint(shown, "ABCDEF"));
    EXPECT_FALSE(cli::SameFingerprint(shown, ""));
    EXPECT_FALSE(cli::SameFingerprint("", ""));

    app::CertificateQuestion question;
    question.Host = "ftp.example.test";
    question.Reason = S("「ftp.example.test」の証明書は信頼された認証局の発行ではありません。");
    question.Fingerprint = shown;
    const cli::Words words(false);
    struct Case {
        std::optional<std::string> given;
        bool trusted;
        std::string says;
    } cases[] = {
        {std::nullopt, false, "--trust-fingerprint ABCDEF01\n"},
        {"ABCDEF02", false, "--trust-fingerprint ABCDEF01\n"},
        {"ab:cd:ef:01", true, "trusting this certificate.\n"},
    };
    // Without a matching given fingerprint the answer is no, and the output ends with the option
    // spelled with the fingerprint in upper case without colons. In each case the host and the
    // colon form of the fingerprint are shown first.
    for (const auto& c : cases) {
        Capture err;
        cli::Terminal terminal(err.file(), ProgressLine(err.file(), false), words, c.given);
        cli::TerminalMainView view(terminal);
        EXPECT_EQ(view.AskTrustCertificate(question), c.trusted) << c.given.value_or("-");
        const std::string text = err.text();
        EXPECT_NE(text.find("AB:CD:EF:01"), std::string::npos) << "the question is shown: " << text;
        EXPECT_NE(text.find("ftp.example.test"), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with(c.says)) << text;
    }
}

// These views answer on their own and write nothing to standard error. A file offered once is
// handed out by exactly one AskOpenFileName call. The deletion view returns the row it was built
// with.
TEST(Terminal, ViewsAnswerYesAndHandTheOfferedFileOnce) {
    Capture err;
    const cli::Words words(false);
    cli::Terminal terminal(err.file(), ProgressLine(err.file(), false), words, {});
    cli::TerminalMainView view(terminal);
    EXPECT_TRUE(view.AskYesNo(S("よろしいですか？")));
    EXPECT_EQ(view.AskOpenFileName(), std::nullopt);
    view.OfferFile("/tmp/a.txt");
    EXPECT_EQ(view.AskOpenFileName(), "/tmp/a.txt");
    EXPECT_EQ(view.AskOpenFileName(), std::nullopt);
    cli::TerminalDeletionView deletion(terminal, 3);
    EXPECT_TRUE(deletion.AskYesNo("x"));
    EXPECT_EQ(deletion.SelectedRow(), 3);
    EXPECT_EQ(err.text(), "") << "questions answered by the command itself are not shown";
}

}  // namespace
