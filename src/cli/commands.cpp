#include "cli/commands.h"

#include <functional>
#include <string>

#include "app/deletion.h"
#include "app/main_screen.h"
#include "app/send_job.h"
#include "app/send_log.h"
#include "cli/terminal_views.h"
#include "platform/error.h"
#include "platform/screen_text.h"

namespace cli {

namespace {

using DataFile = app::MainScreen::DataFile;

ExitStatus StatusOf(app::SendOutcome outcome) {
    switch (outcome) {
        case app::SendOutcome::Sent:
            return ExitStatus::Done;
        case app::SendOutcome::NoFile:
        case app::SendOutcome::NoRecipient:
            return ExitStatus::NotFound;
        case app::SendOutcome::Refused:
            return ExitStatus::Refused;
        case app::SendOutcome::UploadFailed:
            return ExitStatus::FtpFailed;
        case app::SendOutcome::MailFailed:
            return ExitStatus::MailFailed;
        case app::SendOutcome::Busy:
        case app::SendOutcome::Declined:
            break;
    }
    return ExitStatus::Unexpected;
}

ExitStatus StatusOf(app::DeletionOutcome outcome) {
    switch (outcome) {
        case app::DeletionOutcome::Deleted:
        case app::DeletionOutcome::FileMissing:  // gone from the server either way
            return ExitStatus::Done;
        case app::DeletionOutcome::ConnectFailed:
        case app::DeletionOutcome::DirectoryMissing:
        case app::DeletionOutcome::Failed:
            return ExitStatus::FtpFailed;
        case app::DeletionOutcome::NotStarted:
            break;
    }
    return ExitStatus::Unexpected;
}

// The data files as the main window reads them at start. The screens go on with an empty list
// for a file they cannot read; a command stops instead, before it changes anything.
bool StartUp(app::MainScreen& screen, Session& s) {
    screen.StartUp();
    for (const DataFile file : {DataFile::Ini, DataFile::Profiles, DataFile::Addresses,
                                DataFile::Log, DataFile::Connections}) {
        if (!screen.WasRead(file)) {
            s.terminal.Say(s.words.UnreadStopped);
            return false;
        }
    }
    return true;
}

// An argument in the program's own Shift_JIS form; nothing (after saying so) when it has none.
std::optional<std::string> ToSjis(Session& s, const std::string& utf8, std::string_view what) {
    auto sjis = platform::TryUtf8ToSjis(utf8);
    if (!sjis) s.terminal.Say(Fill(s.words.NotSjis, {what}));
    return sjis;
}

// The profile named by --profile, else the standard one the start chose.
ExitStatus ChooseProfile(app::MainScreen& screen, Session& s) {
    if (screen.Profiles().empty()) {
        s.terminal.Say(s.words.NoProfiles);
        return ExitStatus::NotFound;
    }
    if (!s.args.profile) return ExitStatus::Done;
    const auto name = ToSjis(s, *s.args.profile, "--profile");
    if (!name) return ExitStatus::Refused;
    if (!screen.ChooseProfile(*name)) {
        s.terminal.Say(Fill(s.words.UnknownProfile, {*s.args.profile}));
        return ExitStatus::NotFound;
    }
    return ExitStatus::Done;
}

ExitStatus ChooseRecipient(app::MainScreen& screen, Session& s, const std::string& utf8) {
    const auto text = ToSjis(s, utf8, "--to");
    if (!text) return ExitStatus::Refused;
    if (screen.ChooseRecipient(*text)) return ExitStatus::Done;
    s.terminal.Say(Fill(s.words.UnknownRecipient, {utf8}));
    return ExitStatus::NotFound;
}

ExitStatus ApplySubject(TerminalMainView& view, Session& s) {
    if (!s.args.subject) return ExitStatus::Done;
    const auto subject = ToSjis(s, *s.args.subject, "--subject");
    if (!subject) return ExitStatus::Refused;
    view.SetSubject(*subject);
    return ExitStatus::Done;
}

// The log entry named by its key: its position, or nothing after saying why.
std::optional<std::size_t> FindEntry(const platform::SortedLineList& log, Session& s) {
    const auto found = app::FindLogEntries(log, s.args.operand);
    if (found.size() == 1) return found.front();
    s.terminal.Say(
        Fill(found.empty() ? s.words.UnknownEntry : s.words.AmbiguousEntry, {s.args.operand}));
    return std::nullopt;
}

// A signal's stop: the job's waits end with a failure of its own.
void StopQuietly(const std::function<void()>& stop) {
    try {
        stop();
    } catch (const platform::Error&) {
        // Nothing left to stop.
    }
}

// Runs the send job, writes the data files back, and reports the outcome.
ExitStatus RunSend(app::MainScreen& screen, Session& s) {
    if (s.interruption.Signal() != 0) return ExitStatus::Interrupted;
    app::SendJob job(screen);
    s.interruption.SetStop([&job] {
        job.Mail().Smtp().AbortRequested = true;
        job.Mail().Pop().AbortRequested = true;
        StopQuietly([&job] { job.Ftp().Abort(); });
    });
    const app::SendOutcome outcome = job.StartSend();
    s.interruption.SetStop({});
    // Also when an equal record was logged before (the same file on the same day): its key.
    const std::string key =
        job.LoggedRecord().empty() ? std::string() : app::LogEntryKey(job.LoggedRecord());
    if (!screen.SaveOnExit()) return ExitStatus::DataProblem;
    if (!key.empty()) {
        s.terminal.EndLine();
        std::fprintf(s.out, "%s\n", key.c_str());
        std::fflush(s.out);
        if (outcome == app::SendOutcome::MailFailed)
            s.terminal.Say(Fill(s.words.ResendHint, {key}));
    }
    if (s.interruption.Signal() != 0 && outcome != app::SendOutcome::Sent)
        return ExitStatus::Interrupted;
    return StatusOf(outcome);
}

}  // namespace

ExitStatus SendCommand(Session& s) {
    TerminalMainView view(s.terminal);
    app::MainScreen screen(view, s.dataDir);
    if (!StartUp(screen, s)) return ExitStatus::DataProblem;
    if (const auto status = ChooseProfile(screen, s); status != ExitStatus::Done) return status;
    if (const auto status = ChooseRecipient(screen, s, *s.args.to); status != ExitStatus::Done)
        return status;

    // As the file chooser gives it: a whole path, whose last part is the name sent.
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::absolute(s.args.operand, ec);
    view.OfferFile(ec ? s.args.operand : file.string());
    if (!screen.BrowseFile()) return ExitStatus::Refused;

    if (s.args.dir) {
        if (view.DirectoryFixed()) {
            s.terminal.Say(Fill(s.words.FixedDirectory,
                                {platform::SjisToUtf8(screen.State().CurrentProfile.Name),
                                 platform::SjisToUtf8(view.DirectoryText())}));
        } else {
            const auto dir = ToSjis(s, *s.args.dir, "--dir");
            if (!dir) return ExitStatus::Refused;
            view.SetDirectoryText(*dir);
            screen.DirectoryFieldChanged();
        }
    }
    if (const auto status = ApplySubject(view, s); status != ExitStatus::Done) return status;
    return RunSend(screen, s);
}

ExitStatus ResendCommand(Session& s) {
    TerminalMainView view(s.terminal);
    app::MainScreen screen(view, s.dataDir);
    if (!StartUp(screen, s)) return ExitStatus::DataProblem;
    // The profile first: choosing one ends resend mode, as on the screen.
    if (const auto status = ChooseProfile(screen, s); status != ExitStatus::Done) return status;
    const auto pos = FindEntry(screen.LogList(), s);
    if (!pos) return ExitStatus::NotFound;
    const app::TLogRecord record = app::ParseLogRecord(screen.LogList().at(*pos));
    // A record whose size is not a number cannot be announced (the message says which).
    if (!app::SelectResend(screen, static_cast<int>(*pos) + 1, screen.LogList().size()) ||
        !screen.State().ResendMode)
        return ExitStatus::DataProblem;

    if (s.args.to) {
        if (const auto status = ChooseRecipient(screen, s, *s.args.to); status != ExitStatus::Done)
            return status;
    } else if (!screen.ChooseRecipient(record.LoggedRecipient)) {
        s.terminal.Say(
            Fill(s.words.LoggedRecipientGone, {platform::SjisToUtf8(record.LoggedRecipient)}));
        return ExitStatus::NotFound;
    }
    if (const auto status = ApplySubject(view, s); status != ExitStatus::Done) return status;
    return RunSend(screen, s);
}

ExitStatus DeleteCommand(Session& s) {
    TerminalMainView view(s.terminal);
    app::MainScreen screen(view, s.dataDir);
    if (!StartUp(screen, s)) return ExitStatus::DataProblem;
    const auto pos = FindEntry(screen.LogList(), s);
    if (!pos) return ExitStatus::NotFound;

    TerminalDeletionView deletionView(s.terminal, static_cast<int>(*pos) + 1);
    app::Deletion deletion(deletionView, screen.LogList(), screen.Environment(),
                           screen.Connections(), s.dataDir);
    deletion.FillGrid();
    if (s.interruption.Signal() != 0) return ExitStatus::Interrupted;
    s.interruption.SetStop([&deletion] { StopQuietly([&deletion] { deletion.Ftp().Abort(); }); });
    const app::DeletionOutcome outcome = deletion.DeleteRemoteData();
    s.interruption.SetStop({});
    if (!screen.SaveOnExit()) return ExitStatus::DataProblem;
    if (s.interruption.Signal() != 0 && outcome != app::DeletionOutcome::Deleted &&
        outcome != app::DeletionOutcome::FileMissing)
        return ExitStatus::Interrupted;
    return StatusOf(outcome);
}

ExitStatus LogCommand(Session& s) {
    platform::SortedLineList log(true);
    try {
        app::LoadSendLog(log, s.dataDir);
    } catch (const platform::Error& e) {
        s.terminal.Say(e.what());
        return ExitStatus::DataProblem;
    }
    // A TAB inside a hand-edited field would add a column.
    const auto field = [](const std::string& sjis) {
        std::string text = platform::SjisToUtf8(sjis);
        for (char& c : text)
            if (c == '\t') c = ' ';
        return text;
    };
    for (const std::string& line : log.lines()) {
        const app::TLogRecord r = app::ParseLogRecord(line);
        std::fprintf(s.out, "%s\t%s\t%s\t%s\n", app::LogEntryKey(line).c_str(),
                     field(r.SendDate).c_str(), field(r.LoggedFileName).c_str(),
                     field(r.LoggedRecipient).c_str());
    }
    std::fflush(s.out);
    return ExitStatus::Done;
}

}  // namespace cli
