/*
 * Runs the main screen through start-up, user changes and exit. StartUp removes stale temporaries,
 * then loads the ini, connections, profiles, addresses and log in that order, each through
 * LoadStep. While startNotes_ points at a local list, LoadStep and Note gather failures there and
 * show them as one message at the end. SaveOnExit writes back only the files that were read; an
 * unread file that has changed becomes a note instead. In between, the change handlers keep
 * TSendState in step with the view, and DrawDetailTemplate rebuilds the download base from the
 * profile address, the typed directory and the profile's name rule.
 */
#include "app/main_screen.h"

#include "app/download.h"
#include "app/error_log.h"
#include "app/refusal.h"
#include "app/send_log.h"
#include "platform/data_dir.h"
#include "platform/error.h"
#include "platform/ini_file.h"
#include "platform/one_line.h"
#include "platform/screen_text.h"
#include "platform/sjis.h"
#include "platform/texts.h"
#include "settings/header_footer.h"

namespace app {

namespace {

// The strict ">" means a name that is only the suffix, such as ".hed", does not count, while
// "a.hed" (5 > 4) does; the tail is compared case-insensitively by the Shift_JIS-aware comparison.
bool EndsWithNoCase(std::string_view name, std::string_view end) {
    return name.size() > end.size() &&
           platform::sjis::EqualNoCase(name.substr(name.size() - end.size()), end);
}

// The files this program writes through a temporary, whose leftovers are ours to remove.
bool IsOwnDataFile(std::string_view name) {
    // The fixed names match case-insensitively, and any header or footer text (.hed or .fot) also
    // counts as this program's own file.
    for (const std::string_view own :
         {settings::kIniFileName, settings::kProfileFileName, settings::kAddressFileName,
          kLogFileName, settings::kConnectionFileName}) {
        if (platform::sjis::EqualNoCase(name, own)) return true;
    }
    return EndsWithNoCase(name, ".hed") || EndsWithNoCase(name, ".fot");
}

// Connections breaks out to the final return, which also answers for any value outside the enum,
// so every path returns a name.
std::string_view FileNameOf(MainScreen::DataFile file) {
    switch (file) {
        case MainScreen::DataFile::Ini:
            return settings::kIniFileName;
        case MainScreen::DataFile::Profiles:
            return settings::kProfileFileName;
        case MainScreen::DataFile::Addresses:
            return settings::kAddressFileName;
        case MainScreen::DataFile::Log:
            return kLogFileName;
        case MainScreen::DataFile::Connections:
            break;
    }
    return settings::kConnectionFileName;
}

// "「" name "」"
std::string Quoted(std::string_view name) {
    const auto& t = platform::texts();
    return t.FieldOpen + std::string(name) + t.FieldClose;
}

// Separates parts with a blank line, so {"a","b"} gives "a\r\n\r\nb"; an empty vector gives an
// empty string.
std::string JoinParagraphs(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty()) text += "\r\n\r\n";
        text += part;
    }
    return text;
}

}  // namespace

// Each store gets the data directory it reads from; StartUp builds log_ again before loading it.
MainScreen::MainScreen(MainView& view, std::filesystem::path dataDir)
    : view_(view),
      dataDir_(std::move(dataDir)),
      profiles_(dataDir_),
      addresses_(dataDir_),
      connections_(dataDir_),
      log_(true) {}

std::string MainScreen::ErrorText(const std::exception& e) {
    // Our errors carry English text and UTF-8 paths; anything already Shift_JIS passes as is.
    const std::string text = e.what();
    // Falls back to the raw text when it cannot be converted.
    if (auto sjis = platform::TryUtf8ToSjis(text)) return *sjis;
    return text;
}

void MainScreen::Note(std::string text) {
    // Outside StartUp a note shows at once; during it, notes are gathered and exact repeats are
    // dropped.
    if (!startNotes_) {
        view_.ShowMessage(text);
        return;
    }
    // The start loads the profile texts twice; one mention is enough.
    for (const std::string& seen : *startNotes_) {
        if (seen == text) return;
    }
    startNotes_->push_back(std::move(text));
}

template <class Load>
void MainScreen::LoadStep(DataFile file, Load&& load) {
    try {
        load();
    } catch (const platform::Error& e) {
        // The enum's position indexes unread_'s five slots; a set flag makes SaveOnExit leave that
        // file alone.
        unread_[static_cast<std::size_t>(file)] = true;
        Note(Quoted(FileNameOf(file)) + platform::texts().ReadFailedKept + "\r\n" + ErrorText(e));
    }
}

std::string MainScreen::IniState() const {
    try {
        // An IniFile with an empty path is used only for Text(), so nothing is saved to disk.
        platform::IniFile scratch{std::filesystem::path()};
        profiles_.WriteStandardName(scratch);
        environment_.Save(scratch);
        return scratch.Text();
    } catch (const platform::Error&) {
        // If this fails both at start and at exit, both results are "?", and the ini counts as
        // unchanged.
        return "?";
    }
}

void MainScreen::StartUp() {
    const auto& t = platform::texts();
    std::vector<std::string> notes;
    // Note collects into this local vector until the pointer is cleared before StartUp returns.
    startNotes_ = &notes;
    // Clears the flags, so each StartUp judges every file afresh.
    unread_ = {};
    // A write cut short by a kill leaves its temporary (a whole copy, passwords included).
    platform::RemoveStaleTemporaries(dataDir_, IsOwnDataFile);

    LoadStep(DataFile::Ini, [&] {
        const platform::IniFile ini(platform::ResolveInDir(dataDir_, settings::kIniFileName));
        profiles_.SetStandardName(
            ini.ReadString(settings::kStandardSection, settings::kStandardKey));
        environment_.Load(ini);
    });
    // The snapshot is taken only for an unread ini; SaveOnExit compares against it to tell whether
    // the settings were changed since.
    if (!WasRead(DataFile::Ini)) iniAtStart_ = IniState();

    view_.SetSubject(t.DefaultSubject);
    state_.ResendMode = false;
    // With no profile at all the directory is free to type; a profile overrides this.
    view_.SetDirectoryFixed(false);
    view_.SetDirectoryText("\\");
    DirectoryFieldChanged();

    // The profiles' name rules decide how the detail area encodes the directory.
    LoadStep(DataFile::Connections, [&] { connections_.Load(); });
    LoadStep(DataFile::Profiles, [&] { profiles_.LoadProfileList(); });
    // RefreshProfiles loads the profile texts twice, so a read failure would be noted twice
    // without Note's repeat check.
    RefreshProfiles();

    LoadStep(DataFile::Addresses, [&] { addresses_.Load(); });
    FillRecipientSelector();

    view_.SetFileText(t.SelectFilePrompt);
    FileFieldChanged();

    // The list is reset before loading, so a failed load leaves it empty rather than partly
    // filled.
    log_ = platform::SortedLineList(true);
    LoadStep(DataFile::Log, [&] { LoadSendLog(log_, dataDir_); });

    startNotes_ = nullptr;
    if (!notes.empty()) view_.ShowMessage(JoinParagraphs(notes));
}

bool MainScreen::SaveOnExit() {
    const auto& t = platform::texts();
    std::vector<std::string> notes;
    bool allWritten = true;
    bool anyWritten = false;
    // For an unread file nothing is written; changed only decides whether a note tells the user
    // their changes were not saved.
    const auto save = [&](DataFile file, bool changed, const auto& write) {
        if (!WasRead(file)) {
            if (changed) notes.push_back(Quoted(FileNameOf(file)) + t.UnreadNotSaved);
            return;
        }
        try {
            // The writer reports whether it wrote anything; only the Connections writer can return
            // false.
            if (write()) anyWritten = true;
        } catch (const platform::Error& e) {
            allWritten = false;
            notes.push_back(Quoted(FileNameOf(file)) + t.SaveFailed + "\r\n" + ErrorText(e));
            try {
                AppendErrorLog(dataDir_, "Save failure: " + ErrorText(e));
            } catch (const platform::Error&) {
                // A full disk takes the error log too; the message still tells.
            }
        }
    };
    // Profiles, addresses, log and connections count as changed when they hold anything, while the
    // ini counts as changed when its state differs from the start snapshot.
    save(DataFile::Ini, !WasRead(DataFile::Ini) && IniState() != iniAtStart_, [&] {
        platform::IniFile ini(platform::ResolveInDir(dataDir_, settings::kIniFileName));
        profiles_.WriteStandardName(ini);
        environment_.Save(ini);
        ini.Save();
        return true;
    });
    save(DataFile::Profiles, !profiles_.empty(), [&] {
        profiles_.SaveProfileList();
        return true;
    });
    save(DataFile::Addresses, !addresses_.empty(), [&] {
        addresses_.Save();
        return true;
    });
    save(DataFile::Log, !log_.empty(), [&] {
        SaveSendLog(log_, dataDir_);
        return true;
    });
    save(DataFile::Connections, !connections_.Lines().empty(), [&] { return connections_.Save(); });
    // The reassurance is added only for a mixed result, where some files failed and at least one
    // was written.
    if (!allWritten && anyWritten) notes.push_back(t.OthersSaved);
    if (!notes.empty()) view_.ShowMessage(JoinParagraphs(notes));
    return allWritten;
}

void MainScreen::FillProfileSelector() {
    view_.SetSenderItems(profiles_.SelectorItems());
    // With no profiles, index 0 is selected; otherwise the standard profile's position is.
    view_.SetSenderIndex(profiles_.empty() ? 0 : static_cast<int>(profiles_.StandardPosition()));
    LoadProfileTexts();
}

void MainScreen::RefreshProfiles() {
    FillProfileSelector();
    if (!profiles_.empty()) {
        // The texts are loaded again after the settings so that the detail area uses the newly
        // loaded profile's address and name rule.
        LoadProfileSettings(view_.SenderText());
        LoadProfileTexts();
    }
}

void MainScreen::LoadProfileSettings(const std::string& name) {
    // An unknown name leaves the state and the directory field unchanged.
    const auto profile = profiles_.FindProfile(name);
    if (!profile) return;
    state_.CurrentProfile = *profile;
    // Names are sent as UTF-8 only when the profile's connection rule is Automatic.
    state_.Utf8Names =
        connections_.ForProfile(profile->Name).FtpNames == settings::TNameRule::Automatic;
    if (!profile->IsDirectoryFixed()) {
        view_.SetDirectoryFixed(false);
        view_.SetDirectoryText("\\");
    } else {
        view_.SetDirectoryFixed(true);
        state_.DirectoryText = profile->SendDirectory;
        view_.SetDirectoryText(profile->SendDirectory);
    }
    DirectoryFieldChanged();
}

void MainScreen::LoadProfileTexts() {
    if (profiles_.empty()) {
        view_.SetHeaderLines({});
        view_.SetFooterLines({});
        view_.SetDetailLines({});
        return;
    }
    const std::string name = view_.SenderText();
    // Typed text such as "../x" must not reach outside the data directory.
    const bool usable = settings::IsValidProfileName(name);
    // An unreadable text leaves its area empty; the other one and the detail still load.
    const auto load = [&](settings::TemplateKind kind, const char* extension) {
        // An invalid name reads nothing and yields an empty area.
        if (!usable) return std::vector<std::string>();
        try {
            return settings::ReadProfileText(dataDir_, kind, name);
        } catch (const platform::Error& e) {
            Note(Quoted(name + extension) + platform::texts().ReadFailed + "\r\n" + ErrorText(e));
            return std::vector<std::string>();
        }
    };
    view_.SetHeaderLines({});
    view_.SetHeaderLines(load(settings::TemplateKind::Header, ".hed"));
    view_.SetFooterLines({});
    view_.SetFooterLines(load(settings::TemplateKind::Footer, ".fot"));
    DrawDetailTemplate();
}

void MainScreen::DrawDetailTemplate() {
    // The base is kept in the state as well as drawn.
    state_.DownloadBase = BuildDownloadBase(state_.CurrentProfile.WwwAddress, view_.DirectoryText(),
                                            state_.Utf8Names);
    view_.SetDetailLines(DetailTemplateLines(state_.DownloadBase));
}

void MainScreen::FillRecipientSelector() {
    // Refilling drops any one-off recipient and selects the first entry.
    recipientOnce_.reset();
    view_.SetRecipientItems(addresses_.SelectorItems());
    view_.SetRecipientIndex(0);
}

bool MainScreen::BrowseFile() {
    const auto chosen = view_.AskOpenFileName();
    if (!chosen) return false;
    // Every text is held in Shift_JIS and the send opens the file again from that form,
    // so the path must survive the round trip unchanged.
    const auto sjisPath = platform::TryUtf8ToSjis(*chosen);
    // Rejects a path that has no Shift_JIS form, or that comes back different from the original
    // after the round trip.
    if (!sjisPath || platform::SjisToUtf8(*sjisPath) != *chosen) {
        view_.ShowMessage(platform::texts().FileNameNotSjis);
        return false;
    }
    // A line break in a file name would split its log record and the STOR command.
    if (platform::HasLineBreakOrNul(*sjisPath)) {
        view_.ShowMessage(
            RefusalMessage(platform::texts().FileLabel, RefusalReason::ControlCharacter));
        return false;
    }
    view_.SetFileText(*sjisPath);
    FileFieldChanged();
    // The Shift_JIS-aware search finds the last '/' without mistaking trail bytes for it:
    // "dir/a.txt" gives "a.txt", and a path with no slash is used whole.
    const std::size_t slash = platform::sjis::RFind(*sjisPath, '/');
    state_.FileName = slash == platform::sjis::npos ? *sjisPath : sjisPath->substr(slash + 1);
    state_.LocalPath = *sjisPath;
    state_.ResendMode = false;
    return true;
}

bool MainScreen::ChooseProfile(const std::string& name) {
    const auto pos = profiles_.FindProfileIndex(name);
    if (!pos) return false;
    view_.SetSenderIndex(static_cast<int>(*pos));
    SenderTextChanged();
    return true;
}

bool MainScreen::ChooseRecipient(const std::string& text) {
    // An address-book match is selected like a user pick.
    if (const auto pos = addresses_.Find(text)) {
        view_.SetRecipientIndex(static_cast<int>(*pos));
        RecipientChanged();
        return true;
    }
    if (platform::sjis::Find(text, '@') == platform::sjis::npos) return false;
    // RecipientChanged clears recipientOnce_, so it must run before the one-off entry is set.
    RecipientChanged();
    recipientOnce_ = settings::TAddressEntry{text, text};
    return true;
}

std::optional<std::string> MainScreen::RecipientLine() const {
    // A one-off recipient takes precedence; an index outside the book, such as -1, yields nothing.
    if (recipientOnce_) return settings::FormatAddressLine(*recipientOnce_);
    const int index = view_.RecipientIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= addresses_.size()) return std::nullopt;
    return addresses_.Lines().at(static_cast<std::size_t>(index));
}

void MainScreen::SenderTextChanged() {
    LoadProfileSettings(view_.SenderText());
    LoadProfileTexts();
    state_.ResendMode = false;
}

void MainScreen::RecipientChanged() {
    recipientOnce_.reset();
    state_.TransferOk = true;
}

void MainScreen::FileFieldChanged() {
    view_.SetStatus("");
    // Resend mode survives only while the field text equals the remembered file name.
    if (view_.FileText() != state_.FileName) state_.ResendMode = false;
}

void MainScreen::DirectoryFieldChanged() {
    state_.ResendMode = false;
    // The detail area follows the download address of the directory as typed.
    if (!profiles_.empty()) DrawDetailTemplate();
}

}  // namespace app
