// Log records, the log grid, the resend selection, the notification text and the send job's
// own texts.
#include "app/send_log.h"

#include <gtest/gtest.h>

#include "app/main_screen.h"
#include "app/notification.h"
#include "app/send_job.h"
#include "platform/data_dir.h"
#include "platform/error.h"
#include "platform/screen_text.h"
#include "platform/texts.h"
#include "recording_view.h"
#include "settings/profile_store.h"
#include "temp_dir.h"

namespace apptest {
namespace {

using platform::texts;
// Test text is UTF-8 source; the app compares Shift_JIS bytes.
std::string S(const char* utf8) { return platform::Utf8ToSjis(utf8); }

// Builds a std::tm for a calendar date: Day(2002, 11, 5) gives tm_year 102 and tm_mon 10.
std::tm Day(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day;
    return t;
}

TEST(SendLog, RecordOfAnUpload) {
    app::LogRecordSource s;
    s.FileName = "report.xls";
    s.RecipientName = "Sales";
    s.DirectoryText = "\\";
    s.FtpHost = "H";
    s.FtpUserId = "u";
    s.FtpPassword = "P";
    s.StartFolder = "/www";
    s.FileSize = 4096;
    // Field order: date, name, recipient, directory, proxy host (empty), proxy port 0, FTP host,
    // FTP port (21 when unset), user, encoded password, start folder, size.
    EXPECT_EQ(
        app::MakeLogRecord(Day(2002, 11, 5), s),
        "02/11/05,report.xls,Sales,\\,,0,H,21,u," + settings::EncodePassword("P") + ",/www,4096");
    // Two-digit year: 1999 gives "99" and 2000 gives "00".
    EXPECT_EQ(app::SendDateText(Day(1999, 1, 9)), "99/01/09");
    EXPECT_EQ(app::SendDateText(Day(2000, 12, 31)), "00/12/31");

    // The same upload twice on one day is one record; the list is in date-text order.
    platform::SortedLineList log;
    app::AppendLogRecord(log, Day(2002, 11, 5), s);
    // The same date and source make an identical line, which the list keeps only once.
    app::AppendLogRecord(log, Day(2002, 11, 5), s);
    app::AppendLogRecord(log, Day(1999, 3, 1), s);
    app::AppendLogRecord(log, Day(2000, 3, 1), s);
    ASSERT_EQ(log.size(), 3u);
    // Sorted as text, so "99/03/01" comes last though 1999 is the earliest year.
    EXPECT_EQ(log.at(0).substr(0, 8), "00/03/01");
    EXPECT_EQ(log.at(1).substr(0, 8), "02/11/05");
    EXPECT_EQ(log.at(2).substr(0, 8), "99/03/01");

    // A line break in any text would end the record early and start a bogus one.
    std::string app::LogRecordSource::*texts[] = {
        &app::LogRecordSource::FileName,      &app::LogRecordSource::RecipientName,
        &app::LogRecordSource::DirectoryText, &app::LogRecordSource::ProxyHost,
        &app::LogRecordSource::FtpHost,       &app::LogRecordSource::FtpUserId,
        &app::LogRecordSource::StartFolder};
    // CR, LF and NUL, each tried in every text field.
    const std::string breaks[] = {"\r", "\n", std::string(1, '\0')};
    for (auto member : texts) {
        for (const std::string& bad : breaks) {
            app::LogRecordSource hostile = s;
            // The added text looks like the start of a new record.
            hostile.*member += bad + "03/01/01,x";
            // Each bad field makes the append throw.
            EXPECT_THROW(app::AppendLogRecord(log, Day(2003, 1, 1), hostile), platform::Error);
        }
    }
    // No failed append added a line.
    EXPECT_EQ(log.size(), 3u);
}

TEST(SendLog, ParseRoundTripsAndShiftsOnCommas) {
    app::TLogRecord r;
    r.SendDate = "02/11/05";
    r.LoggedFileName = S("報告書.doc");
    r.LoggedRecipient = S("営業");
    r.LoggedDirectory = S("\\写真");
    r.LoggedProxyHost = "proxy";
    r.LoggedProxyPort = "8021";
    r.LoggedFtpHost = "h";
    r.LoggedFtpPort = "21";
    r.LoggedFtpUserId = "u";
    r.LoggedFtpPassword = "0420";
    r.LoggedStartFolder = "/www";
    r.LoggedFileSize = "1";
    // Formatting and then parsing gives back an equal record.
    EXPECT_EQ(app::ParseLogRecord(app::FormatLogRecord(r)), r);

    struct Case {
        std::string line;
        std::string name, recipient, directory, size;
    } cases[] = {
        // A "," in the file name moves every later field by one.
        {"02/11/05,a,b.txt,Sales,\\,,0,h,21,u,0420,/www,10", "a", "b.txt", "Sales", "/www"},
        // Too few fields: the last one repeats.
        {"02/11/05,x.txt,Sales", "x.txt", "Sales", "Sales", "Sales"},
        {"", "", "", "", ""},
    };
    // Fields are taken by position: in the first line "b.txt" becomes the recipient, "Sales" the
    // directory, and field 11, "/www", the size. In the second, the directory and the size repeat
    // the last field, "Sales".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto p = app::ParseLogRecord(c.line);
        EXPECT_EQ(p.LoggedFileName, c.name);
        EXPECT_EQ(p.LoggedRecipient, c.recipient);
        EXPECT_EQ(p.LoggedDirectory, c.directory);
        EXPECT_EQ(p.LoggedFileSize, c.size);
    }
}

TEST(SendLog, GridRows) {
    platform::SortedLineList log;
    // An empty log still gives one blank row, while ShownCount counts 0.
    auto empty = app::FillLogGrid(log);
    EXPECT_EQ(empty.ShownCount, 0u);
    EXPECT_EQ(empty.Rows, std::vector<app::LogGridRow>{app::LogGridRow{}});

    log.Add("02/11/05,a,b.txt,Sales,\\,,0,h,21,u,0420,/www,10");
    log.Add("01/01/01,z.txt,Bob,\\,,0,h,21,u,0420,/www,10");
    // Rows follow the sorted order, and the record with a comma in its name shows "a" and "b.txt".
    auto grid = app::FillLogGrid(log);
    EXPECT_EQ(grid.ShownCount, 2u);
    EXPECT_EQ(grid.Rows, (std::vector<app::LogGridRow>{{"01/01/01", "z.txt", "Bob"},
                                                       {"02/11/05", "a", "b.txt"}}));

    // A row shows what the whole record's parse gives, short and Japanese records included.
    platform::SortedLineList odd(false);
    for (const std::string& line :
         {std::string("02/11/05,x.txt,Sales"), std::string("02/11/05"), std::string(),
          std::string("02/11/05,,"), S("02/11/05,報告書.xls,営業部,\\,,0,h,21,u,0420,/www,1")})
        odd.Add(line);
    const auto rows = app::FillLogGrid(odd);
    // One row for each record, the empty line included.
    ASSERT_EQ(rows.Rows.size(), odd.size());
    for (std::size_t i = 0; i < odd.size(); ++i) {
        const app::TLogRecord r = app::ParseLogRecord(odd.at(i));
        EXPECT_EQ(rows.Rows[i], (app::LogGridRow{r.SendDate, r.LoggedFileName, r.LoggedRecipient}))
            << odd.at(i);
    }
    // The Shift_JIS recipient comes through whole.
    EXPECT_EQ(rows.Rows[4].Recipient, S("営業部"));
}

class ResendTest : public ::testing::Test {
protected:
    TempDir data;
    RecordingView view;
    std::unique_ptr<app::MainScreen> screen;

    // The log is written before StartUp, so the screen loads it.
    void Start(const std::vector<std::string>& log) {
        platform::WriteLines(data.path() / "Log.dat", log);
        screen = std::make_unique<app::MainScreen>(view, data.path());
        screen->StartUp();
    }
};

TEST_F(ResendTest, ChoosingAnEntryPreparesAMailOnlySend) {
    Start({S("02/11/05,報告.xls,Sales,\\photos,,0,h,21,u,0420,/www,4096")});
    ASSERT_FALSE(screen->State().TransferOk);
    screen->State().LocalPath = "/home/u/other.bin";  // chosen before through "参照"
    // true means the window may close.
    EXPECT_TRUE(app::SelectResend(*screen, 1, 1));
    EXPECT_EQ(screen->State().FileName, S("報告.xls"));
    // The earlier file must never go out under the logged name if resend mode ends by an edit.
    EXPECT_EQ(screen->State().LocalPath, "");
    EXPECT_EQ(view.fileText, S("報告.xls"));
    EXPECT_EQ(view.directoryText, "\\photos");
    // The size is taken from the record's last field.
    EXPECT_EQ(screen->State().FileSize, 4096);
    EXPECT_TRUE(screen->State().ResendMode);
    EXPECT_TRUE(screen->State().TransferOk) << "a resend right after start must open the mail gate";

    // Changing the sender profile ends resend mode again.
    screen->SenderTextChanged();
    // Resend mode ended by an edit of the sender profile.
    EXPECT_FALSE(screen->State().ResendMode);
}

TEST_F(ResendTest, HeaderRowEmptyLogAndBadSize) {
    // The size field "12x" is not a number.
    Start({"02/11/05,a.txt,Sales,\\,,0,h,21,u,0420,/www,12x"});
    screen->State().ResendMode = true;
    // Header row or nothing shown: the window just closes, resend mode off.
    EXPECT_TRUE(app::SelectResend(*screen, 0, 1));
    EXPECT_FALSE(screen->State().ResendMode);
    screen->State().ResendMode = true;
    // A shown count of 0 means there is no record to pick.
    EXPECT_TRUE(app::SelectResend(*screen, 1, 0));
    EXPECT_FALSE(screen->State().ResendMode);
    // A size that is not a number: message, window stays open, resend mode stays off.
    EXPECT_FALSE(app::SelectResend(*screen, 1, 1));
    ASSERT_EQ(view.messages.size(), 1u);
    // The message names the value that could not be read.
    EXPECT_NE(view.messages[0].find("12x"), std::string::npos);
    EXPECT_FALSE(screen->State().ResendMode);
}

// Scripts keep a key from one run to the next, and from one version to the next: the key of a
// record is fixed by its bytes (64-bit FNV-1a folded to 32 bits, as an independent
// implementation computes it) and finds it wherever other records put it.
TEST(SendLog, EntryKeysStayWithTheirRecords) {
    const std::string record = "02/11/05,a.txt,Sales,\\,,0,h,21,u,0420,/www,12";
    EXPECT_EQ(app::LogEntryKey(record), "633603f4");
    EXPECT_EQ(app::LogEntryKey(""), "4fd0bfc1");
    // Adding one byte changes the key.
    EXPECT_NE(app::LogEntryKey(record), app::LogEntryKey(record + "3"));

    platform::SortedLineList log(true);
    log.Add(record);
    const std::string key = app::LogEntryKey(record);
    // Returns the indices of records whose key matches.
    EXPECT_EQ(app::FindLogEntries(log, key), std::vector<std::size_t>{0});
    log.Add("01/01/01,first.txt,A,\\,,0,h,21,u,,/,1");
    log.Add("99/12/31,last.txt,Z,\\,,0,h,21,u,,/,1");
    // "01/01/01" sorts before the record and moves it to index 1; "99/12/31" sorts after it.
    EXPECT_EQ(app::FindLogEntries(log, key), std::vector<std::size_t>{1}) << "moved, still found";
    // The key matches without regard to letter case.
    EXPECT_EQ(app::FindLogEntries(log, "633603F4"), std::vector<std::size_t>{1});
    log.Delete(0);
    EXPECT_EQ(app::FindLogEntries(log, key), std::vector<std::size_t>{0});
    // An empty key, keys one digit short or long, and a key of another value find nothing.
    for (const char* other : {"", "633603f", "633603f40", "00000000"})
        EXPECT_TRUE(app::FindLogEntries(log, other).empty()) << other;
}

TEST(Notification, BodyAndPreview) {
    const std::string base = "http://h/~u/";
    // Arguments: header lines, base URL, Shift_JIS name, size, footer lines.
    const auto body =
        app::ComposeNotification({"Hello", "there"}, base, S("報告 書.doc"), 4096, {"Bye"}, false);
    const std::vector<std::string> expected{"Hello",
                                            "there",
                                            "",
                                            base + "%95%F1%8D%90%20%8F%91.doc",
                                            "",
                                            texts().DetailRule,
                                            texts().DetailFileName + S("報告 書.doc"),
                                            S("【ファイル量】：4096ﾊﾞｲﾄ"),
                                            "",
                                            "Bye"};
    EXPECT_EQ(body, expected);
    // Empty header and footer: the body starts and ends with its empty lines.
    const auto bare = app::ComposeNotification({}, base, "a.zip", 1, {}, false);
    EXPECT_EQ(bare.front(), "");
    EXPECT_EQ(bare.back(), "");
    EXPECT_EQ(bare.size(), 7u);

    // The preview puts placeholders where the name and size would go.
    const auto preview = app::PreviewLines({"Hello"}, base, {"Bye"});
    const std::vector<std::string> placeholder{"Hello",
                                               "",
                                               base + "****.***",
                                               "",
                                               texts().DetailRule,
                                               texts().DetailFileName + "****.***",
                                               S("【ファイル量】：******ﾊﾞｲﾄ"),
                                               "",
                                               "Bye"};
    EXPECT_EQ(preview, placeholder);
}

TEST(SendTexts, ProgressAndConfirmation) {
    EXPECT_EQ(app::ProgressText("a.txt", 2048, 3000), S("a.txtを転送中（2048ﾊﾞｲﾄ／3000ﾊﾞｲﾄ）"));
    // A total beyond 32 bits is shown in full.
    EXPECT_EQ(app::ProgressText("b", 0, 5000000000LL), S("bを転送中（0ﾊﾞｲﾄ／5000000000ﾊﾞｲﾄ）"));
    // The name goes in brackets, with CR line breaks before each part.
    EXPECT_EQ(app::SendConfirmation("r.xls", S("営業")),
              S("\r【r.xls】を\r営業様宛に送信します。\rよろしいですか？"));
}

TEST(SendTexts, FtpReportsOnTheStatusLineAndInTheErrorLog) {
    struct Case {
        ftp::TCmdType code;
        std::string onSuccess;  // status after a success report ("" = unchanged)
        std::string onFailure;  // status and error-log line after a failure ("" = nothing)
    } cases[] = {
        {ftp::TransChangeDir, "ChangeDir success", ""},
        {ftp::TransMakeDir, "MakeDir success", "MakeDir failure"},
        {ftp::TransDelete, "Delete success", "Delete failure"},
        {ftp::TransRemoveDir, "RemoveDir success", "RemoveDir failure"},
        {ftp::TransUploadRestore, "UPloadRestore success", "UPloadRestore failure"},
        {ftp::TransUpload, texts().StatusSendDone, "Upload failure"},
        {ftp::TransUploadAppend, "UploadAppend success", "UploadAppend failure"},
        {ftp::TransDoCommand, "DoCommand success", "DoCommand failure"},
        {ftp::TransPrintDir, "", ""},
    };
    for (const auto& c : cases) {
        // Traces each case by the number of its command code.
        SCOPED_TRACE(static_cast<int>(c.code));
        TempDir data;
        RecordingView view;
        // A screen without StartUp is enough for the FTP reports.
        app::MainScreen screen(view, data.path());
        app::SendJob job(screen);
        view.status = "before";
        screen.State().TransferOk = false;
        // The report is called directly, with the job's FTP client as sender.
        job.Ftp().OnSuccess(&job.Ftp(), c.code);
        EXPECT_EQ(view.status, c.onSuccess.empty() ? "before" : c.onSuccess);
        // The reports decide nothing: the upload's outcome alone opens the mail phase.
        EXPECT_FALSE(screen.State().TransferOk);

        view.status = "before";
        screen.State().TransferOk = true;
        bool handled = false;
        // handled stays false: the failure is left to the caller.
        job.Ftp().OnFailure(&job.Ftp(), handled, c.code);
        EXPECT_FALSE(handled);
        // A failure report leaves TransferOk as it was.
        EXPECT_TRUE(screen.State().TransferOk);
        EXPECT_EQ(view.status, c.onFailure.empty() ? "before" : c.onFailure);
        // The error log holds ":" + text + CRLF exactly when there is a failure text.
        EXPECT_EQ(data.Read("ErrorLog.txt").find(":" + c.onFailure + "\r\n") != std::string::npos,
                  !c.onFailure.empty())
            << data.Read("ErrorLog.txt");
    }
}

TEST(SendChecks, FileAndRecipientAreCheckedBeforeAnyQuestion) {
    struct Case {
        const char* name;
        bool withAddress;
        bool withFile;
        std::string message;
        app::SendOutcome outcome;
    } cases[] = {
        {"no file first", true, false, texts().CheckSendFile, app::SendOutcome::NoFile},
        {"no file and no address: the file message", false, false, texts().CheckSendFile,
         app::SendOutcome::NoFile},
        {"file but no address", false, true,
         texts().RegisterAddressFirst + "\r\n" + texts().RegisterAddressThenSend,
         app::SendOutcome::NoRecipient},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir data;
        // Without this file there is no recipient to send to.
        if (c.withAddress) platform::WriteLines(data.path() / "Adress.dat", {"A,a@example.test"});
        data.Write("f.txt", "x");
        RecordingView view;
        app::MainScreen screen(view, data.path());
        screen.StartUp();
        if (c.withFile) {
            view.openAnswers.push_back((data.path() / "f.txt").string());
            screen.BrowseFile();
        }
        app::SendJob job(screen);
        // Each check stops before the question and leaves the screen enabled with no job running.
        EXPECT_EQ(job.StartSend(), c.outcome);
        EXPECT_EQ(view.messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(view.enabled);
        EXPECT_FALSE(job.Running());
    }

    // Answering No leaves everything as it was.
    TempDir data;
    platform::WriteLines(data.path() / "Adress.dat", {"A,a@example.test"});
    data.Write("f.txt", "x");
    RecordingView view;
    app::MainScreen screen(view, data.path());
    screen.StartUp();
    view.openAnswers.push_back((data.path() / "f.txt").string());
    screen.BrowseFile();
    // The confirmation is answered No.
    view.yesNoAnswers = {false};
    app::SendJob job(screen);
    EXPECT_EQ(job.StartSend(), app::SendOutcome::Declined);
    // Only the question was shown.
    EXPECT_EQ(view.messages.size(), 1u);
    // The status line was never touched.
    EXPECT_EQ(view.status, "");
    EXPECT_FALSE(screen.State().ResendMode);
    EXPECT_TRUE(view.enabled);
    // Nothing was logged.
    EXPECT_TRUE(screen.LogList().empty());
}

}  // namespace
}  // namespace apptest
