// The send workflow against real servers on free ports of 127.0.0.1 (FTP, SMTP, POP3), which
// the profile's connection settings name.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/send_log.h"
#include "peers/ftp_peer.h"
#include "peers/ftp_servers.h"
#include "send_fixture.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using platform::texts;

// Plain substring test, used on the mail JSON text and on the error log, where the exact position
// of a piece does not matter.
bool Contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

// The stored name as the bytes the client sent: Shift_JIS.
fs::path ServerFile(const LocalServers& s, const std::string& dir, const std::string& sjisName) {
    // fs::path built from a std::string keeps its bytes as they are on POSIX, so the check fails
    // if the server stored a re-encoded name; dir uses "/" separators below FtpHome.
    return s.FtpHome() / dir / fs::path(sjisName);
}

TEST_F(SendWorkflowTest, CompleteSendUploadsLogsAndMails) {
    // Default profile options; unlike the later tests, popAuth is left as it is, and the second
    // send below shows that POP runs before SMTP.
    WriteData({});
    // No arguments: withPop true and no read limit; the test is skipped or failed through
    // FERNLAY_SERVER_UNAVAILABLE when the servers are not ready.
    START_SERVERS_OR_SKIP();
    StartScreen();
    // 3000 'x' bytes saved under localName and picked through the queued file-dialog answer.
    ChooseFile(3000);
    SetDirectory("\\photos\\2026");
    // One Yes, used up by the confirmation question.
    view.yesNoAnswers = {true};
    app::SendJob job(*screen);
    EXPECT_EQ(job.StartSend(), app::SendOutcome::Sent);

    // localName is UTF-8 source text, while the app's names and texts are Shift_JIS, so each
    // expected piece is converted with S.
    const std::string sjisName = S(localName.c_str());
    // Confirmation text with CR line breaks, and nothing else shown.
    ASSERT_EQ(view.messages.size(), 1u) << view.messages.back();
    // Each Japanese literal is converted on its own; the "\r" breaks are ASCII and the same in
    // both encodings.
    EXPECT_EQ(view.messages[0], "\r" + S("【") + sjisName + S("】を") + "\r" + S("田中") +
                                    S("様宛に送信します。") + "\r" + S("よろしいですか？"));

    // Start folder and send directory were created below the log-in directory.
    const fs::path stored = ServerFile(*servers, "www/photos/2026", sjisName);
    ASSERT_TRUE(fs::exists(stored)) << "no file with the Shift_JIS name bytes";
    // The whole file arrived with nothing added or lost.
    EXPECT_EQ(fs::file_size(stored), 3000u);

    EXPECT_TRUE(view.SawStatus(texts().StatusConnecting));
    EXPECT_TRUE(view.SawStatus(texts().StatusTransferring));
    // The report text is shown as it is; a directory had to be made because photos/2026 did not
    // exist before.
    EXPECT_TRUE(view.SawStatus("MakeDir success"));
    EXPECT_TRUE(view.SawStatus(texts().StatusMailSending));
    // After success, the status holds the done text and the progress bar is back at 0.
    EXPECT_EQ(view.status, texts().StatusSendDone);
    EXPECT_EQ(view.progress, 0);
    // Both flags set: the next StartSend skips the upload and goes to the mail phase, as the
    // repeat at the end checks.
    EXPECT_TRUE(screen->State().ResendMode);
    EXPECT_TRUE(screen->State().TransferOk);
    EXPECT_EQ(screen->State().FileSize, 3000);
    // Inactive for the whole job, active again at its end.
    ASSERT_FALSE(view.enabledHistory.empty());
    // The first recorded change turned the screen off.
    EXPECT_FALSE(view.enabledHistory.front());
    EXPECT_TRUE(view.enabled);
    // No error line was written during a clean send.
    EXPECT_EQ(data.Read("ErrorLog.txt"), "");

    // The log record, written to Log.dat at exit.
    ASSERT_TRUE(screen->SaveOnExit());
    // Exactly one line: the new upload's record.
    const auto logLines = platform::ReadLines(data.path() / "Log.dat");
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(job.LoggedRecord(), logLines[0]);
    // Field-by-field check of the parsed record, in record order.
    const app::TLogRecord r = app::ParseLogRecord(logLines[0]);
    EXPECT_EQ(r.LoggedFileName, sjisName);
    EXPECT_EQ(r.LoggedRecipient, S("田中"));
    EXPECT_EQ(r.LoggedDirectory, "\\photos\\2026");
    // No proxy was used: an empty host and port "0".
    EXPECT_EQ(r.LoggedProxyHost, "");
    EXPECT_EQ(r.LoggedProxyPort, "0");
    EXPECT_EQ(r.LoggedFtpHost, "127.0.0.1");
    // The port is the free one the servers took, which WritePorts put into the profile.
    EXPECT_EQ(r.LoggedFtpPort, std::to_string(servers->FtpPort()));
    EXPECT_EQ(r.LoggedFtpUserId, "fern");
    // The password is stored encoded, so it is compared through the same encoder and not as a
    // literal.
    EXPECT_EQ(r.LoggedFtpPassword, settings::EncodePassword("ftppass"));
    EXPECT_EQ(r.LoggedStartFolder, "/www");
    EXPECT_EQ(r.LoggedFileSize, "3000");

    // The mail, as Python's email package reads it.
    const auto mails = ReadMailJson(servers->Maildir());
    // One JSON text per delivered message.
    ASSERT_EQ(mails.size(), 1u);
    const std::string& m = mails[0];
    // Contains compares bytes, so the subject has to be in the JSON as UTF-8 text, not as escapes.
    EXPECT_TRUE(Contains(m, "\"subject\": \"データ送信の件\"")) << m;
    EXPECT_TRUE(Contains(m, "tanaka@example.test")) << m;
    EXPECT_TRUE(Contains(m, "sender@example.test")) << m;
    // Body order: header, blank line, URL, blank line, rule, name line, size line, blank line,
    // footer; "\\n" is the JSON escape for a newline. The URL takes the directory with "/"
    // separators and a percent-encoded name, while the name line shows the name as plain text.
    EXPECT_TRUE(
        Contains(m, "\"body\": \"" + headerText +
                        "\\n\\n"
                        "http://files.example.test/fern/photos/2026/%95%F1%8D%90%20%8F%91.txt"
                        "\\n\\nデータ詳細=================================================\\n"
                        "【ファイル名】：" +
                        localName +
                        "\\n"
                        "【ファイル量】：3000バイト\\n\\n" +
                        footerText))
        << m;

    // Pressing "送信" again repeats only the mail; POP before SMTP retrieves the mailbox,
    // which now holds the first notification, and deletes nothing.
    fs::remove(stored);
    // The confirmation is asked again, so it needs another Yes.
    view.yesNoAnswers = {true};
    EXPECT_EQ(job.StartSend(), app::SendOutcome::Sent);
    // The file was removed before this send, so its absence proves that nothing was uploaded
    // again.
    EXPECT_FALSE(fs::exists(stored)) << "the repeated send uploaded again";
    // Exactly one message retrieved: the notification from the first send.
    EXPECT_EQ(job.Mail().PopRetrieved(), 1);
    // A mail-only send leaves the logged record empty.
    EXPECT_EQ(job.LoggedRecord(), "") << "a repeated mail logs nothing";
    // Both notifications reached the maildir.
    EXPECT_EQ(ReadMailJson(servers->Maildir()).size(), 2u);
    // The log list still holds only the first upload.
    EXPECT_EQ(screen->LogList().size(), 1u);
}

TEST_F(SendWorkflowTest, ProgressShowsEverySecondDuringASlowUpload) {
    // POP before SMTP is off, so the servers run without POP.
    WriteData({.popAuth = "0"});
    // About four seconds for 16 MB; larger than what the socket buffers take in at once.
    START_SERVERS_OR_SKIP(false, 4000000);
    StartScreen();
    ChooseFile(16000000);
    view.yesNoAnswers = {true};
    app::SendJob job(*screen);
    // The outcome is not checked here; the status line below checks that the send finished.
    job.StartSend();
    ASSERT_EQ(view.status, texts().StatusSendDone);

    // Progress lines start with the Shift_JIS name followed by ProgressMiddle, the form
    // ProgressText builds.
    const std::string prefix = S(localName.c_str()) + texts().ProgressMiddle;
    std::vector<std::string> ticks;
    for (const auto& s : view.statuses)
        if (s.rfind(prefix, 0) == 0) ticks.push_back(s);
    ASSERT_GE(ticks.size(), 2u) << "expected a progress text every second";
    // The first tick's sent count must not already be the full 16000000.
    EXPECT_FALSE(Contains(ticks.front(), texts().ProgressMiddle + "16000000"))
        << "the first tick should show a part of the file";
    // The last tick ends with the total after the slash.
    EXPECT_TRUE(Contains(ticks.back(), texts().ProgressSlash + "16000000" + texts().ProgressEnd));
    int between = 0;
    // 0 and 100 are the bar's resting values; only values strictly between them show a partial
    // upload.
    for (int p : view.progressValues)
        if (p > 0 && p < 100) ++between;
    EXPECT_GE(between, 1) << "the progress bar never showed a part of the upload";
}

TEST_F(SendWorkflowTest, SecondSendRepeatsOnlyTheMail) {
    // No POP server is needed, so the servers start without one.
    WriteData({.popAuth = "0"});
    START_SERVERS_OR_SKIP(false);
    StartScreen();
    ChooseFile(100);
    // One Yes for each of the two StartSend calls.
    view.yesNoAnswers = {true, true};
    app::SendJob job(*screen);
    job.StartSend();
    const fs::path stored = ServerFile(*servers, "www", S(localName.c_str()));
    ASSERT_TRUE(fs::exists(stored));
    fs::remove(stored);

    job.StartSend();
    EXPECT_FALSE(fs::exists(stored)) << "the resend uploaded again";
    EXPECT_EQ(screen->LogList().size(), 1u);
    // One mail per send: the first and the repeated one.
    EXPECT_EQ(ReadMailJson(servers->Maildir()).size(), 2u);
    EXPECT_EQ(view.status, texts().StatusSendDone);
}

TEST_F(SendWorkflowTest, ResendChosenRightAfterStartSendsTheMail) {
    WriteData({.popAuth = "0"});
    app::LogRecordSource src;
    src.FileName = S("過去の資料.zip");
    src.RecipientName = S("鈴木");
    src.DirectoryText = "\\old";
    src.FtpHost = "127.0.0.1";
    src.FtpUserId = "fern";
    src.FtpPassword = "ftppass";
    src.StartFolder = "/www";
    src.FileSize = 4096;
    std::tm day{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 2002-11-05 and the record starts
    // "02/11/05".
    day.tm_year = 102, day.tm_mon = 10, day.tm_mday = 5;
    // Log.dat is written before StartUp so that the screen loads this record.
    platform::WriteLines(data.path() / "Log.dat", {app::MakeLogRecord(day, src)});
    START_SERVERS_OR_SKIP(false);
    StartScreen();
    // Freshly started: no upload has happened yet, so the mail gate is shut until SelectResend
    // opens it.
    ASSERT_FALSE(screen->State().TransferOk);

    // Row 1 is the first record below the grid's header; the last argument is how many rows are
    // shown.
    ASSERT_TRUE(app::SelectResend(*screen, 1, 1));
    EXPECT_EQ(view.fileText, S("過去の資料.zip"));
    EXPECT_EQ(view.directoryText, "\\old");
    view.yesNoAnswers = {true};
    app::SendJob job(*screen);
    // It is sent although no local file was chosen: the resend filled the name and size and set
    // TransferOk.
    EXPECT_EQ(job.StartSend(), app::SendOutcome::Sent);

    // Nothing was created or stored under the FTP home.
    EXPECT_TRUE(fs::is_empty(servers->FtpHome())) << "a resend must not touch the FTP server";
    const auto mails = ReadMailJson(servers->Maildir());
    ASSERT_EQ(mails.size(), 1u);
    // The URL is built from the logged directory \old and the logged name.
    EXPECT_TRUE(
        Contains(mails[0], "http://files.example.test/fern/old/%89%DF%8B%8E%82%CC%8E%91%97%BF.zip"))
        << mails[0];
    // The size comes from the log record, not from a local file.
    EXPECT_TRUE(Contains(mails[0], "【ファイル量】：4096バイト")) << mails[0];
    EXPECT_EQ(screen->LogList().size(), 1u);
}

// The SMTP server took the message, then refuses QUIT: the mail is out, so the send ends as done
// and the refusal goes to the error log only, without an alarming message.
TEST_F(SendWorkflowTest, RefusedSmtpQuitAfterDeliveryIsOnlyLogged) {
    using namespace peers;
    // Without POP and with a logged send to resend, only the scripted SMTP peer is needed; no
    // local servers are started.
    WriteData({.popAuth = "0"});
    WriteLoggedSend();
    // Expect() with no text takes the client's greeting line, and ExpectUntil(".") reads the
    // message up to its closing dot line; QUIT is answered with 500.
    auto smtp = SmtpPeer({Send("220 ready\r\n"), Expect(), Send("250 hi\r\n"),
                          Expect("MAIL FROM:<sender@example.test>"), Send("250 ok\r\n"),
                          Expect("RCPT TO:<tanaka@example.test>"), Send("250 ok\r\n"),
                          Expect("DATA"), Send("354 go\r\n"), ExpectUntil("."),
                          Send("250 queued\r\n"), Expect("QUIT"), Send("500 what\r\n")});
    StartScreen();
    ASSERT_TRUE(app::SelectResend(*screen, 1, 1));
    view.yesNoAnswers = {true};
    app::SendJob job(*screen);
    job.StartSend();

    // Waits until the script has run through its last step.
    ASSERT_TRUE(smtp->WaitDone());
    // No step met a line other than the one it expected.
    EXPECT_EQ(smtp->Errors(), std::vector<std::string>{});
    ASSERT_EQ(view.messages.size(), 1u) << "only the confirmation: " << view.messages.back();
    EXPECT_EQ(view.status, texts().StatusSendDone);
    // The server's reply text to QUIT is what lands in the error log.
    EXPECT_TRUE(Contains(ErrorLog(), "what")) << ErrorLog();
}

TEST_F(SendWorkflowTest, DeletionRemovesTheUploadedFile) {
    // No POP: the send goes straight to SMTP, and the servers start without POP.
    WriteData({.popAuth = "0"});
    START_SERVERS_OR_SKIP(false);
    StartScreen();
    ChooseFile(500);
    SetDirectory("\\photos");
    view.yesNoAnswers = {true};
    app::SendJob job(*screen);
    job.StartSend();
    const fs::path stored = ServerFile(*servers, "www/photos", S(localName.c_str()));
    ASSERT_TRUE(fs::exists(stored));
    ASSERT_EQ(screen->LogList().size(), 1u);

    // The view answers Yes and reports row 1 as selected.
    RecordingDeletionView dv;
    // Deletion is handed the screen's own log list, so removing the entry shows in
    // screen->LogList().
    app::Deletion deletion(dv, screen->LogList(), screen->Environment(), screen->Connections(),
                           data.path());
    deletion.FillGrid();
    ASSERT_EQ(dv.rows.size(), 1u);
    EXPECT_EQ(dv.rows[0].FileName, S(localName.c_str()));
    EXPECT_EQ(deletion.DeleteRemoteData(), app::DeletionOutcome::Deleted);
    EXPECT_FALSE(fs::exists(stored));
    // Only the file is removed; its directory stays.
    EXPECT_TRUE(fs::exists(stored.parent_path()));
    EXPECT_TRUE(screen->LogList().empty());
    EXPECT_EQ(dv.status, texts().StatusDeleteDone);
    ASSERT_EQ(dv.messages.size(), 1u);  // the confirmation only

    // Gone from Log.dat at exit as well.
    ASSERT_TRUE(screen->SaveOnExit());
    // After saving, Log.dat is empty.
    EXPECT_EQ(data.Read("Log.dat"), "");
}

TEST_F(SendWorkflowTest, MissingDirectoryWithoutCreateStopsBeforeUpload) {
    WriteData({.startFolder = "/a/b"});
    START_SERVERS_OR_SKIP();
    // Only "a" exists, so /a/b cannot be entered.
    fs::create_directories(servers->FtpHome() / "a");
    StartScreen();
    // Missing directories are not created, so the failed change of directory ends the job.
    screen->Environment().SelectKeepMissingDirectory();
    ChooseFile(10);
    view.yesNoAnswers = {true};
    app::SendJob job(*screen);
    EXPECT_EQ(job.StartSend(), app::SendOutcome::UploadFailed);

    EXPECT_TRUE(view.SawStatus(texts().StatusNoSendDirectory));
    EXPECT_TRUE(view.SawMessage(texts().FtpErrorDisconnect));
    // The error log line names the folder and the failed operation, ending in CRLF.
    EXPECT_TRUE(Contains(ErrorLog(), ":/a/b ChangeDir failure\r\n")) << ErrorLog();
    // b was not created.
    EXPECT_FALSE(fs::exists(servers->FtpHome() / "a" / "b"));
    EXPECT_TRUE(screen->LogList().empty());
    // The upload failed, so no mail went out.
    EXPECT_TRUE(ReadMailJson(servers->Maildir()).empty());
    EXPECT_FALSE(screen->State().TransferOk);
    EXPECT_TRUE(view.enabled);
}

TEST_F(SendWorkflowTest, WrongFtpPasswordSaysSoAndSendsNothing) {
    // A password the FTP server rejects.
    WriteData({.ftpPassword = "wrong"});
    START_SERVERS_OR_SKIP();
    StartScreen();
    ChooseFile(10);
    view.yesNoAnswers = {true};
    app::SendJob job(*screen);
    EXPECT_EQ(job.StartSend(), app::SendOutcome::UploadFailed);

    // A refused login is told as a connection failure, without the disconnect message.
    EXPECT_TRUE(view.SawMessage(texts().FtpConnectFailed));
    EXPECT_FALSE(view.SawMessage(texts().FtpErrorDisconnect));
    EXPECT_TRUE(screen->LogList().empty());
    EXPECT_TRUE(ReadMailJson(servers->Maildir()).empty());
    EXPECT_FALSE(screen->State().TransferOk);
    // Nothing was sent, so resend mode stays off.
    EXPECT_FALSE(screen->State().ResendMode);
    EXPECT_TRUE(view.enabled);
}

// The file is stored (226) before the server refuses QUIT: the upload still counts, is logged
// and announced. The FTP side is a scripted server reached as the proxy.
TEST_F(SendWorkflowTest, RefusedQuitAfterAStoredFileStillCountsTheUpload) {
    using namespace peers;
    WriteData({.popAuth = "0"});
    START_SERVERS_OR_SKIP(false);
    // Shared by the ExpectPort and ReceiveData steps; it collects the uploaded bytes.
    auto ch = std::make_shared<DataChannel>();
    // The profile's FTP port names the server behind the proxy.
    const std::string user = "USER fern@127.0.0.1:" + std::to_string(servers->FtpPort());
    // Login, CWD to the start folder, binary type, data port, STOR of the Shift_JIS name, data,
    // 226, and then 500 for QUIT.
    ScriptedPeer ftp({Send("220 proxy ready\r\n"), Expect(user), Send("331 pass\r\n"),
                      Expect("PASS ftppass"), Send("230 in\r\n"), Expect("CWD www"),
                      Send("250 ok\r\n"), Expect("TYPE I"), Send("200 ok\r\n"), ExpectPort(ch),
                      Expect("STOR " + S(localName.c_str())), Send("150 go\r\n"), ReceiveData(ch),
                      Send("226 stored\r\n"), Expect("QUIT"), Send("500 what\r\n")});
    StartScreen();
    // The proxy is set in the screen's environment after start-up, so the profile on disk is left
    // as it is.
    screen->Environment().SelectUseProxy();
    screen->Environment().ProxyHost = "127.0.0.1";
    screen->Environment().ProxyPort = ftp.Port();
    ChooseFile(10);
    view.yesNoAnswers = {true};
    app::SendJob job(*screen);
    job.StartSend();

    ASSERT_TRUE(ftp.WaitDone());
    EXPECT_EQ(ftp.Errors(), std::vector<std::string>{});
    // The whole 10-byte file reached the data channel.
    EXPECT_EQ(ch->bytes, 10);
    EXPECT_FALSE(view.SawMessage(texts().FtpErrorDisconnect));
    EXPECT_EQ(screen->LogList().size(), 1u);
    // The mail still went out, through the local SMTP server.
    EXPECT_EQ(ReadMailJson(servers->Maildir()).size(), 1u);
    EXPECT_TRUE(screen->State().ResendMode);
}

TEST_F(SendWorkflowTest, RefusedRecipientIsReportedAndTheUploadStays) {
    // A recipient address that the local SMTP server refuses.
    WriteData({.popAuth = "0", .recipient = "refused@example.test"});
    START_SERVERS_OR_SKIP(false);
    StartScreen();
    ChooseFile(10);
    view.yesNoAnswers = {true};
    app::SendJob job(*screen);
    EXPECT_EQ(job.StartSend(), app::SendOutcome::MailFailed);

    // The confirmation and the mail error.
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_TRUE(Contains(view.messages[1], "Error: ")) << view.messages[1];
    EXPECT_TRUE(Contains(view.messages[1], "Recipient refused")) << view.messages[1];
    EXPECT_TRUE(Contains(ErrorLog(), "Recipient refused")) << ErrorLog();
    EXPECT_NE(view.status, texts().StatusSendDone);
    // The upload before the failed mail is still logged.
    EXPECT_EQ(screen->LogList().size(), 1u);
    EXPECT_TRUE(ReadMailJson(servers->Maildir()).empty());
    // The next "送信" tries the mail again without uploading.
    EXPECT_TRUE(screen->State().ResendMode);
    EXPECT_TRUE(screen->State().TransferOk);
}

TEST_F(SendWorkflowTest, PopLoginFailureIsToldAndNoMailGoesOut) {
    // A POP password the POP3 server rejects.
    WriteData({.popPassword = "wrong"});
    START_SERVERS_OR_SKIP();
    StartScreen();
    ChooseFile(10);
    view.yesNoAnswers = {true};
    app::SendJob job(*screen);
    EXPECT_EQ(job.StartSend(), app::SendOutcome::MailFailed);

    EXPECT_TRUE(view.SawMessage(texts().Pop3LoginFailed));
    EXPECT_TRUE(Contains(ErrorLog(), ":" + texts().Pop3LoginError + "\r\n"));
    // The status stays on the mail-connecting text; no later status was set.
    EXPECT_EQ(view.status, texts().StatusMailConnecting);
    EXPECT_EQ(screen->LogList().size(), 1u);
    EXPECT_TRUE(ReadMailJson(servers->Maildir()).empty());
    EXPECT_TRUE(screen->State().ResendMode);
    EXPECT_TRUE(screen->State().TransferOk);
}

TEST_F(SendWorkflowTest, UnreachableMailServersAreTold) {
    // No server runs: nothing answers on the profile's SMTP and POP3 ports.
    struct Case {
        // popAuth value written to the profile for this case.
        std::string popAuth;
        std::string message;
        std::string errorLog;
    } cases[] = {{"1", texts().Pop3ConnectFailed, texts().Pop3ConnectError},
                 {"0", texts().SmtpConnectFailed, "SMTP connection failure"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.popAuth);
        // A fresh view and screen for each case, so earlier messages cannot match.
        HistoryView v;
        WriteData({.popAuth = c.popAuth});
        ChangeConnection([](settings::TConnectionSettings& s) {
            s.SmtpPort = ftptest::FreePort();
            s.PopPort = ftptest::FreePort();
        });
        // Removed so that the second case cannot pass on the first case's error line.
        fs::remove(data.path() / "ErrorLog.txt");
        // A local screen instead of the fixture's, since ports and data change per case.
        app::MainScreen s(v, data.path());
        s.StartUp();
        const auto path = work.path() / "x.txt";
        std::ofstream(path) << "x";
        v.openAnswers.push_back(path.string());
        s.BrowseFile();
        // Upload already done: a resend goes straight to the mail phase.
        s.State().ResendMode = true;
        s.State().TransferOk = true;
        v.yesNoAnswers = {true};
        app::SendJob job(s);
        job.StartSend();
        EXPECT_TRUE(v.SawMessage(c.message));
        EXPECT_TRUE(Contains(ErrorLog(), c.errorLog));
        // No message counts as delivered.
        EXPECT_FALSE(job.Mail().Delivered());
    }
}

}  // namespace
}  // namespace apptest
