/*
 * Converts uploads into send-log records and back, keeps those records in a sorted line list read
 * from and written to the data directory, fills the log grid, and turns a record line into a
 * lookup key. Fields gives the one column order that both ParseLogRecord and FormatLogRecord use,
 * so reordering it changes the file format. Parsing splits on a Shift_JIS-aware comma search, and
 * formatting joins with no escaping. SelectResend reads a record from the screen's log list and
 * loads its values into the send state and the file and directory fields.
 */
#include "app/send_log.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "app/main_screen.h"
#include "platform/data_dir.h"
#include "platform/one_line.h"
#include "platform/sjis.h"
#include "settings/profile_store.h"

namespace app {

namespace {

// The returned pointers point into r, so they are valid only while r lives.
std::array<std::string*, kLogFieldCount> Fields(TLogRecord& r) {
    return {&r.SendDate,        &r.LoggedFileName,    &r.LoggedRecipient,   &r.LoggedDirectory,
            &r.LoggedProxyHost, &r.LoggedProxyPort,   &r.LoggedFtpHost,     &r.LoggedFtpPort,
            &r.LoggedFtpUserId, &r.LoggedFtpPassword, &r.LoggedStartFolder, &r.LoggedFileSize};
}

// The first N fields of a record as views into it, by the rule ParseLogRecord describes.
template <std::size_t N>
std::array<std::string_view, N> LogFields(std::string_view line) {
    std::array<std::string_view, N> fields;
    std::string_view rest = line;
    for (std::string_view& field : fields) {
        // When no comma is left, substr takes the whole rest and rest stays the same, so every
        // later field repeats it: "a,b" with N = 3 gives "a", "b", "b".
        const std::size_t comma = platform::sjis::Find(rest, ',');
        field = rest.substr(0, comma);
        if (comma != platform::sjis::npos) rest.remove_prefix(comma + 1);
    }
    return fields;
}

}  // namespace

TLogRecord ParseLogRecord(std::string_view line) {
    TLogRecord record;
    const auto fields = LogFields<kLogFieldCount>(line);
    auto to = Fields(record);
    for (std::size_t i = 0; i < kLogFieldCount; ++i) *to[i] = fields[i];
    return record;
}

std::string FormatLogRecord(const TLogRecord& record) {
    // Fields needs a non-const record, so it reads through a copy.
    TLogRecord copy = record;
    std::string line;
    bool first = true;
    for (const std::string* field : Fields(copy)) {
        if (!first) line += ',';
        first = false;
        line += *field;
    }
    return line;
}

void LoadSendLog(platform::SortedLineList& log, const std::filesystem::path& dataDir) {
    // The list is replaced first, so a missing file leaves it empty instead of keeping earlier
    // lines.
    log = platform::SortedLineList(true);
    const auto path = platform::ResolveInDir(dataDir, kLogFileName);
    if (!platform::Absent(path)) log.Load(platform::ReadLines(path));
}

void SaveSendLog(const platform::SortedLineList& log, const std::filesystem::path& dataDir) {
    platform::WriteLines(platform::ResolveInDir(dataDir, kLogFileName), log.lines(),
                         platform::FileMode::OwnerOnly);
}

std::string SendDateText(const std::tm& local) {
    char text[40];
    // tm_year counts from 1900 and tm_mon from 0, hence % 100 and + 1.
    std::snprintf(text, sizeof text, "%02d/%02d/%02d", local.tm_year % 100, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

std::string MakeLogRecord(const std::tm& local, const LogRecordSource& s) {
    TLogRecord r;
    r.SendDate = SendDateText(local);
    r.LoggedFileName = s.FileName;
    r.LoggedRecipient = s.RecipientName;
    r.LoggedDirectory = s.DirectoryText;
    r.LoggedProxyHost = s.ProxyHost;
    r.LoggedProxyPort = std::to_string(s.ProxyPort);
    r.LoggedFtpHost = s.FtpHost;
    r.LoggedFtpPort = std::to_string(s.FtpPort);
    r.LoggedFtpUserId = s.FtpUserId;
    r.LoggedFtpPassword = settings::EncodePassword(s.FtpPassword);
    r.LoggedStartFolder = s.StartFolder;
    r.LoggedFileSize = std::to_string(s.FileSize);
    return FormatLogRecord(r);
}

std::string AppendLogRecord(platform::SortedLineList& log, const std::tm& local,
                            const LogRecordSource& source) {
    // A line break would end the record early and make its rest a record of its own.
    for (const auto& [text, name] :
         {std::pair{&source.FileName, "file name"}, std::pair{&source.RecipientName, "recipient"},
          std::pair{&source.DirectoryText, "directory"}, std::pair{&source.ProxyHost, "proxy host"},
          std::pair{&source.FtpHost, "FTP host"}, std::pair{&source.FtpUserId, "FTP user"},
          std::pair{&source.StartFolder, "start folder"}})
        platform::RequireOneLine(*text, std::string("the send log's ") + name);
    // RequireOneLine throws before this point, so a refused text adds nothing to the log.
    std::string line = MakeLogRecord(local, source);
    log.Add(line);
    return line;
}

LogGrid FillLogGrid(const platform::SortedLineList& log) {
    LogGrid grid;
    grid.ShownCount = log.size();
    // At least one slot is reserved because an empty log still gets a blank row.
    grid.Rows.reserve(std::max<std::size_t>(log.size(), 1));
    // Only the three shown fields are taken out of each record.
    for (const std::string& line : log.lines()) {
        // With N = 3 the split stops after the third field, so the rest of the record is never
        // split.
        const auto [date, name, recipient] = LogFields<3>(line);
        grid.Rows.push_back({std::string(date), std::string(name), std::string(recipient)});
    }
    if (grid.Rows.empty()) grid.Rows.emplace_back();
    return grid;
}

std::string LogEntryKey(std::string_view record) {
    // 64-bit FNV-1a, folded to 32 bits: short to type, and fixed by the record's bytes alone.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    // Reading unsigned char keeps Shift_JIS bytes above 0x7F from being sign-extended before the
    // XOR.
    for (const unsigned char byte : record) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    char text[9];
    // The high and low halves are XORed into 32 bits, and %08x pads the result to eight lower-case
    // hex digits.
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>((hash >> 32) ^ hash));
    return text;
}

std::vector<std::size_t> FindLogEntries(const platform::SortedLineList& log, std::string_view key) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < log.size(); ++i)
        if (platform::sjis::EqualNoCase(LogEntryKey(log.at(i)), key)) found.push_back(i);
    return found;
}

bool SelectResend(MainScreen& screen, int gridRow, std::size_t shownCount) {
    TSendState& state = screen.State();
    MainView& view = screen.View();
    // Resend mode is cleared first, so each early return leaves it off.
    state.ResendMode = false;
    // gridRow counts from 1 because row 0 is the header: gridRow 1 is log index 0.
    if (gridRow < 1 || shownCount == 0 ||
        static_cast<std::size_t>(gridRow - 1) >= screen.LogList().size()) {
        return true;
    }
    const std::string& line = screen.LogList().at(static_cast<std::size_t>(gridRow - 1));
    const TLogRecord r = ParseLogRecord(line);
    // No local file belongs to a logged send: a file chosen earlier must not be uploaded under
    // the logged name when an edit ends resend mode.
    state.LocalPath.clear();
    state.FileName = r.LoggedFileName;
    view.SetFileText(r.LoggedFileName);
    screen.FileFieldChanged();
    view.SetDirectoryText(r.LoggedDirectory);
    screen.DirectoryFieldChanged();
    std::int64_t size = 0;
    const char* begin = r.LoggedFileSize.data();
    const char* end = begin + r.LoggedFileSize.size();
    const auto [ptr, ec] = std::from_chars(begin, end, size);
    // from_chars rejects an empty text, text that is not digits, overflow and trailing characters
    // ("12x" leaves ptr short of end). The file and directory fields are already filled at this
    // point, but resend mode stays off.
    if (r.LoggedFileSize.empty() || ec != std::errc() || ptr != end) {
        view.ShowMessage("'" + r.LoggedFileSize + "' is not a valid integer value");
        return false;
    }
    state.FileSize = size;
    // The notification names the file as the logged upload stored it.
    state.Utf8Names = screen.Connections().ForLogRecord(line).UsedUtf8;
    state.ResendMode = true;
    state.TransferOk = true;
    return true;
}

}  // namespace app
