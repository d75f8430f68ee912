/*
 * Reads and writes the connection settings file, whose lines are kind, TAB, key, then
 * TAB-separated key=value pairs. P lines hold a profile's settings keyed by its name, L lines hold
 * a send log record's FTP details keyed by the record's line, and an E line holds the passive-mode
 * flag. Load keeps each entry's pair text as read; ForProfile and ForLogRecord parse it on every
 * call, and the setters store it re-joined from parsed values. Lines parses every entry again
 * before writing, so unknown keys and default values drop out, and entries left with no pairs are
 * not written.
 */
#include "settings/connection_settings.h"

#include <vector>

#include "platform/data_dir.h"
#include "platform/error.h"
#include "settings/profile_store.h"

namespace settings {

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // When no TAB follows, tab - start is so large that substr takes the rest of the line; an
        // empty line gives one empty field.
        fields.emplace_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return fields;
}

const char* SecurityText(TSecurity s) {
    switch (s) {
        case TSecurity::Explicit:
            return "explicit";
        case TSecurity::Implicit:
            return "implicit";
        // Any value other than the two TLS kinds is written as "none".
        default:
            return "none";
    }
}

TSecurity ParseSecurity(std::string_view text) {
    if (text == "explicit") return TSecurity::Explicit;
    if (text == "implicit") return TSecurity::Implicit;
    return TSecurity::None;
}

int ParsePort(std::string_view text, int fallback) {
    // At most five digits, so stoi cannot overflow; a value outside 1..65535, such as "0" or
    // "70000", also gives back fallback.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos)
        return fallback;
    const int v = std::stoi(std::string(text));
    return v >= 1 && v <= 65535 ? v : fallback;
}

void RefuseSeparators(std::string_view value) {
    // The view is built with length 4 so the NUL is among the characters searched; a TAB would
    // split a field and a CR or LF a line of the file.
    if (value.find_first_of(std::string_view("\t\r\n\0", 4)) != std::string_view::npos)
        throw platform::Error("Line break, TAB or NUL in a connection setting refused");
}

std::string Line(const char* kind, std::string_view key, const Pairs& pairs) {
    std::string line = kind;
    line += '\t';
    line += key;
    for (const auto& [k, v] : pairs) line += "\t" + k + "=" + v;
    return line;
}

Pairs ProfilePairs(const TConnectionSettings& s) {
    // Only values that differ from a default-constructed TConnectionSettings are written, so an
    // all-default profile yields no pairs.
    const TConnectionSettings d;
    Pairs p;
    if (s.FtpPort != d.FtpPort) p.emplace_back("ftp.port", std::to_string(s.FtpPort));
    if (s.FtpSecurity != d.FtpSecurity) p.emplace_back("ftp.security", SecurityText(s.FtpSecurity));
    // When FtpNames differs from the default it is stored as "auto"; ApplyProfilePair reads any
    // other text as ShiftJis.
    if (s.FtpNames != d.FtpNames) p.emplace_back("ftp.names", "auto");
    if (!s.FtpFingerprint.empty()) p.emplace_back("ftp.fingerprint", s.FtpFingerprint);
    if (s.SmtpPort != d.SmtpPort) p.emplace_back("smtp.port", std::to_string(s.SmtpPort));
    if (s.SmtpSecurity != d.SmtpSecurity)
        p.emplace_back("smtp.security", SecurityText(s.SmtpSecurity));
    if (s.SmtpAuth) p.emplace_back("smtp.auth", "1");
    if (!s.SmtpUser.empty()) p.emplace_back("smtp.user", s.SmtpUser);
    if (!s.SmtpPassword.empty()) p.emplace_back("smtp.password", EncodePassword(s.SmtpPassword));
    if (!s.SmtpFingerprint.empty()) p.emplace_back("smtp.fingerprint", s.SmtpFingerprint);
    if (s.PopPort != d.PopPort) p.emplace_back("pop.port", std::to_string(s.PopPort));
    if (s.PopSecurity != d.PopSecurity) p.emplace_back("pop.security", SecurityText(s.PopSecurity));
    if (!s.PopFingerprint.empty()) p.emplace_back("pop.fingerprint", s.PopFingerprint);
    return p;
}

std::string JoinPairs(const Pairs& pairs) {
    std::string text;
    for (const auto& [k, v] : pairs) {
        if (!text.empty()) text += '\t';
        text += k + "=" + v;
    }
    return text;
}

// Calls apply(key, value) for each key=value field of TAB-separated text.
template <class Apply>
void ForEachPair(std::string_view text, Apply&& apply) {
    for (const std::string_view field : SplitTabs(text)) {
        const std::size_t eq = field.find('=');
        if (eq != std::string_view::npos) apply(field.substr(0, eq), field.substr(eq + 1));
    }
}

void ApplyProfilePair(TConnectionSettings& s, std::string_view k, std::string_view v) {
    // Each key is tested against every name without else, so a key that appears twice ends with
    // its later value; a bad port keeps the port already in s.
    if (k == "ftp.port") s.FtpPort = ParsePort(v, s.FtpPort);
    if (k == "ftp.security") s.FtpSecurity = ParseSecurity(v);
    if (k == "ftp.names") s.FtpNames = v == "auto" ? TNameRule::Automatic : TNameRule::ShiftJis;
    if (k == "ftp.fingerprint") s.FtpFingerprint = v;
    if (k == "smtp.port") s.SmtpPort = ParsePort(v, s.SmtpPort);
    if (k == "smtp.security") s.SmtpSecurity = ParseSecurity(v);
    if (k == "smtp.auth") s.SmtpAuth = v == "1";
    if (k == "smtp.user") s.SmtpUser = v;
    if (k == "smtp.password") s.SmtpPassword = DecodePassword(v);
    if (k == "smtp.fingerprint") s.SmtpFingerprint = v;
    if (k == "pop.port") s.PopPort = ParsePort(v, s.PopPort);
    if (k == "pop.security") s.PopSecurity = ParseSecurity(v);
    if (k == "pop.fingerprint") s.PopFingerprint = v;
}

Pairs LogPairs(const TLoggedConnection& c) {
    Pairs p;
    // These compare against fixed values, None and ShiftJis, rather than a default-constructed
    // record.
    if (c.FtpSecurity != TSecurity::None) p.emplace_back("security", SecurityText(c.FtpSecurity));
    if (c.FtpNames != TNameRule::ShiftJis) p.emplace_back("names", "auto");
    if (c.UsedUtf8) p.emplace_back("utf8", "1");
    if (!c.FtpFingerprint.empty()) p.emplace_back("fingerprint", c.FtpFingerprint);
    return p;
}

void ApplyLogPair(TLoggedConnection& c, std::string_view k, std::string_view v) {
    if (k == "security") c.FtpSecurity = ParseSecurity(v);
    if (k == "names") c.FtpNames = v == "auto" ? TNameRule::Automatic : TNameRule::ShiftJis;
    if (k == "utf8") c.UsedUtf8 = v == "1";
    if (k == "fingerprint") c.FtpFingerprint = v;
}

TConnectionSettings ParseProfile(std::string_view text) {
    TConnectionSettings s;
    ForEachPair(text, [&](std::string_view k, std::string_view v) { ApplyProfilePair(s, k, v); });
    return s;
}

TLoggedConnection ParseLogged(std::string_view text) {
    TLoggedConnection c;
    ForEachPair(text, [&](std::string_view k, std::string_view v) { ApplyLogPair(c, k, v); });
    return c;
}

}  // namespace

int DefaultFtpPort(TSecurity security) { return security == TSecurity::Implicit ? 990 : 21; }
int DefaultSmtpPort(TSecurity security) {
    switch (security) {
        case TSecurity::Implicit:
            return 465;
        case TSecurity::Explicit:
            return 587;
        default:
            return 25;
    }
}
int DefaultPopPort(TSecurity security) { return security == TSecurity::Implicit ? 995 : 110; }

void ConnectionStore::Load() {
    profiles_.Clear();
    logs_.Clear();
    // Reset first, so a missing file leaves both stores empty and passive mode off.
    passive_ = false;
    const auto path = platform::ResolveInDir(dataDir_, kConnectionFileName);
    if (platform::Absent(path)) return;
    // Counted first, so the entries are allocated once; each keeps only its key and its pairs.
    std::size_t profileCount = 0, logCount = 0;
    platform::ForEachLine(path, [&](std::string_view line) {
        profileCount += line.starts_with("P\t");
        logCount += line.starts_with("L\t");
    });
    profiles_.Reserve(profileCount);
    logs_.Reserve(logCount);
    platform::ForEachLine(path, [&](std::string_view line) {
        const std::size_t tab1 = line.find('\t');
        if (tab1 == std::string_view::npos) return;  // not ours: ignored
        const std::string_view kind = line.substr(0, tab1);
        const std::size_t tab2 = line.find('\t', tab1 + 1);
        // With no second TAB the length wraps to a huge value, so the key runs to the end of the
        // line and there are no pairs.
        const std::string_view key = line.substr(tab1 + 1, tab2 - tab1 - 1);
        const std::string_view pairs =
            tab2 == std::string_view::npos ? std::string_view() : line.substr(tab2 + 1);
        // P and L lines with an empty key are skipped; E lines are read with the empty key that
        // Lines writes for them.
        if (kind == "P" && !key.empty()) profiles_.Append(key, pairs);
        if (kind == "L" && !key.empty()) logs_.Append(key, pairs);
        if (kind == "E") {
            ForEachPair(pairs, [&](std::string_view k, std::string_view v) {
                if (k == "passive") passive_ = v == "1";
            });
        }
    });
    // Entries are appended in file order and sorted once after the whole file is read.
    profiles_.Sort();
    logs_.Sort();
}

std::vector<std::string> ConnectionStore::Lines() const {
    std::vector<std::string> lines;
    if (passive_) lines.push_back(Line("E", "", {{"passive", "1"}}));
    for (const auto& [name, text] : profiles_.All()) {
        // Parsing and re-formatting drops keys this code does not know and values equal to their
        // defaults.
        const Pairs pairs = ProfilePairs(ParseProfile(text));
        if (!pairs.empty()) lines.push_back(Line("P", name, pairs));
    }
    for (const auto& [record, text] : logs_.All()) {
        const Pairs pairs = LogPairs(ParseLogged(text));
        if (!pairs.empty()) lines.push_back(Line("L", record, pairs));
    }
    return lines;
}

bool ConnectionStore::Save() const {
    const std::vector<std::string> lines = Lines();
    const auto path = platform::ResolveInDir(dataDir_, kConnectionFileName);
    // With nothing to write and no file yet, no empty file is created and false reports that
    // nothing was saved; an existing file is rewritten even when empty, so removed settings do not
    // come back.
    if (lines.empty() && !platform::FileExists(path)) return false;
    // Owner-only, since the file can hold the SMTP user and encoded password.
    platform::WriteLines(path, lines, platform::FileMode::OwnerOnly);
    return true;
}

TConnectionSettings ConnectionStore::ForProfile(std::string_view name) const {
    const std::string* text = profiles_.Find(name);
    // A profile without an entry has default settings.
    return text ? ParseProfile(*text) : TConnectionSettings{};
}

void ConnectionStore::SetProfile(std::string_view name, const TConnectionSettings& s) {
    // Defaults leave no entry, so they never need storing.
    if (s == TConnectionSettings{}) {
        profiles_.Remove(name);
        return;
    }
    // Only the free-text fields and the name can hold a separator, so only they are checked, and
    // this happens before anything is stored.
    for (const std::string* v :
         {&s.FtpFingerprint, &s.SmtpUser, &s.SmtpPassword, &s.SmtpFingerprint, &s.PopFingerprint})
        RefuseSeparators(*v);
    RefuseSeparators(name);
    profiles_.Set(name, JoinPairs(ProfilePairs(s)));
}

void ConnectionStore::RenameProfile(std::string_view from, std::string_view to) {
    if (from == to) return;
    const std::string* text = profiles_.Find(from);
    // With no entry under from, from had default settings, so any entry left under to is removed
    // and the renamed profile keeps the defaults.
    if (!text) {
        profiles_.Remove(to);
        return;
    }
    // Copied before Remove, since text points at the stored value and may no longer be valid
    // afterwards.
    std::string moved = *text;
    profiles_.Remove(from);
    profiles_.Set(to, std::move(moved));
}

void ConnectionStore::DuplicateProfile(std::string_view from, std::string_view to) {
    if (const std::string* text = profiles_.Find(from)) profiles_.Set(to, std::string(*text));
}

void ConnectionStore::RemoveProfile(std::string_view name) { profiles_.Remove(name); }

TLoggedConnection ConnectionStore::ForLogRecord(std::string_view line) const {
    const std::string* text = logs_.Find(line);
    return text ? ParseLogged(*text) : TLoggedConnection{};
}

void ConnectionStore::SetLogRecord(std::string_view line, const TLoggedConnection& c) {
    // An all-default record is removed rather than stored, as SetProfile does for profiles.
    if (c == TLoggedConnection{}) {
        logs_.Remove(line);
        return;
    }
    // Only the key and the fingerprint are free text; LogPairs writes the other fields as fixed
    // words.
    RefuseSeparators(line);
    RefuseSeparators(c.FtpFingerprint);
    logs_.Set(line, JoinPairs(LogPairs(c)));
}

void ConnectionStore::RemoveLogRecord(std::string_view line) { logs_.Remove(line); }

}  // namespace settings
