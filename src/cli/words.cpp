/*
 * Builds each command-line text in the user's language. Japanese texts come from the platform text
 * table and are converted from Shift_JIS to UTF-8; English texts are the literals here.
 * JapaneseLocale reads the environment in setlocale's order of priority, and Words is built once
 * with its answer. Fill then puts values into the "{}" slots of a chosen text. The help text is
 * one raw literal.
 */
#include "cli/words.h"

#include <cstdlib>

#include "platform/screen_text.h"
#include "platform/texts.h"

namespace cli {

// The first variable that is set and not empty decides alone: LC_ALL="C" with LANG="ja_JP.UTF-8"
// gives false, because the loop returns at LC_ALL. Null and empty values are skipped, and if all
// three are unset the result is false.
bool JapaneseLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        // starts_with is case-sensitive: "ja_JP.UTF-8" matches, "JA" does not.
        if (value && *value) return std::string_view(value).starts_with("ja");
    }
    return false;
}

// getenv gives null for an unset variable, which the overload above treats as not set.
bool JapaneseLocale() {
    return JapaneseLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

namespace {

// A raw literal, so the backslash in "(default: \)" and the inner quotes need no escaping; it
// holds no "{}" slot.
constexpr const char* kEnglishHelp =
    R"(Usage:
  fernlay                                   open the screens
  fernlay send FILE --to RECIPIENT [--profile NAME] [--dir DIR] [--subject TEXT]
  fernlay resend ENTRY [--to RECIPIENT] [--profile NAME] [--subject TEXT]
  fernlay delete ENTRY
  fernlay log

Commands need no display. They work on the same data folder, send log (Log.dat) and error
log (ErrorLog.txt) as the screens, and save the data files at their end as the screens do
when they close.

  send     uploads FILE into the send directory and mails the notification to RECIPIENT;
           prints the new log entry's key on standard output.
  resend   mails the notification of a logged send again, without uploading; to the logged
           recipient unless --to names another.
  delete   deletes the file of a logged send from the server, then the entry from the log.
  log      prints the send log, one entry a line: key, date, file name and recipient,
           separated by tabs.

ENTRY is the key that "fernlay log" shows: eight hex digits computed from the entry's
record, so it names the same entry until that entry is deleted.
RECIPIENT is a name in the address book or a mail address; an address that is not in the
address book is used for this send only and is not added to it.

Options:
  --to RECIPIENT           the recipient
  --profile NAME           the sender profile (default: the standard profile)
  --dir DIR                the send directory (default: \). A profile with a fixed send
                           directory sends into that one, and says that --dir is not used.
  --subject TEXT           the mail's subject (default: "データ送信の件")
  --trust-fingerprint FP   trust a server certificate that does not verify when its SHA-256
                           fingerprint is FP (as the refusal shows it; colons and letter case
                           do not matter); it is remembered for the profile as on the screens.
                           Without it such a certificate is refused.
  --data-dir DIR           use the data folder DIR (an existing folder). Default: the
                           environment variable FERNLAY_DATA_DIR, else the screens' folder.
  -h, --help               show this help (in Japanese when LC_ALL, LC_MESSAGES or LANG
                           starts with "ja", in English otherwise)

One Fernlay at a time works on a data folder: the screens and every command but "log" lock
it for their whole run; one that comes later waits up to 5 seconds, then ends with status 3.
Progress goes to standard error: a bar on a terminal, one line per step otherwise.

Exit status:
  0  done
  1  unexpected error
  2  bad arguments
  3  the data folder is in use by another Fernlay
  4  the data folder or a data file cannot be used (unreadable at the start, unwritable at
     the end)
  5  not found: FILE (or not readable), the sender profile, the recipient or the log entry
  6  refused before anything was sent: a value that cannot go out (a line break, a bad
     address, a name without a Shift_JIS form)
  7  FTP failure: connection, log-in, upload or deletion (the log keeps the entry)
  8  mail failure: the file is uploaded and logged; "fernlay resend ENTRY" mails it again
  130  interrupted by Ctrl+C, SIGTERM or SIGHUP: an upload under way is stopped and not
       logged, what was done before is saved (a second signal ends it at once)
)";

}  // namespace

// The English literals carry the same "{}" slots that the header lists for each field, in the same
// order, such as profile then directory for FixedDirectory.
Words::Words(bool japanese) {
    const auto& t = platform::texts();
    // Only the Japanese path converts; the English literals are already UTF-8 and are copied as
    // they are.
    const auto pick = [japanese](const std::string& sjis, const char* english) {
        return japanese ? platform::SjisToUtf8(sjis) : std::string(english);
    };
    Help = pick(t.CliHelp, kEnglishHelp);
    UnknownCommand = pick(t.CliUnknownCommand, "unknown command: {}");
    UnknownOption = pick(t.CliUnknownOption, "{} is no option of this command");
    MissingValue = pick(t.CliMissingValue, "option {} needs a value");
    MissingFile = pick(t.CliMissingFile, "name the file to send");
    MissingTo = pick(t.CliMissingTo, "name the recipient with --to");
    MissingEntry =
        pick(t.CliMissingEntry, "name the log entry by its key (\"fernlay log\" shows it)");
    ExtraArgument = pick(t.CliExtraArgument, "one argument too many: {}");
    SeeHelp = pick(t.CliSeeHelp, "\"fernlay --help\" shows how to use it.");
    DataFolderInUse = pick(t.CliDataFolderInUse,
                           "the data folder \"{}\" is in use by another Fernlay (the screens or a "
                           "command); try again when it has finished.");
    DataFolderUnusable = pick(t.CliDataFolderUnusable, "cannot use the data folder: {}");
    UnreadStopped = pick(t.CliUnreadStopped,
                         "stopped because a data file could not be read; nothing was changed.");
    NoProfiles = pick(t.CliNoProfiles, "no sender profile is registered; add one on the screens.");
    UnknownProfile = pick(t.CliUnknownProfile, "there is no sender profile \"{}\".");
    UnknownRecipient = pick(t.CliUnknownRecipient,
                            "\"{}\" is neither a name in the address book nor a mail address.");
    LoggedRecipientGone = pick(t.CliLoggedRecipientGone,
                               "the logged recipient \"{}\" is no longer in the address book; name "
                               "the recipient with --to.");
    UnknownEntry =
        pick(t.CliUnknownEntry, "there is no log entry with the key \"{}\" (see \"fernlay log\").");
    AmbiguousEntry = pick(t.CliAmbiguousEntry,
                          "more than one log entry has the key \"{}\"; use the screens for it.");
    NotSjis = pick(t.CliNotSjis, "{} holds a character that Shift_JIS cannot write.");
    FixedDirectory = pick(t.CliFixedDirectory,
                          "the sender profile \"{}\" has a fixed send directory: sending into "
                          "\"{}\", not into --dir.");
    TrustedByOption =
        pick(t.CliTrustedByOption,
             "the fingerprint matches --trust-fingerprint: trusting this certificate.");
    NotTrusted = pick(t.CliNotTrusted,
                      "this certificate is not trusted. To trust it, run the command again with "
                      "--trust-fingerprint {}");
    ResendHint = pick(t.CliResendHint,
                      "the file stays logged; \"fernlay resend {}\" mails the notification again.");
}

// Walks the text byte by byte. At each "{}", while values remain, it appends the next value and
// skips both braces. Extra values are dropped, and once the values run out the remaining "{}" stay
// literal: Fill("{} and {}", {"a"}) gives "a and {}". Values go in as they are, so a "{}" inside a
// value is never replaced again.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    auto next = values.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // At the last byte, compare clamps the length to one character, which differs from "{}",
        // so nothing past the end is read.
        if (next != values.end() && text.compare(i, 2, "{}") == 0) {
            out += *next++;
            // Together with the loop's increment, this steps over the closing brace.
            ++i;
            continue;
        }
        // Any other byte is copied, including a lone '{' or a "{}" left after the values ran out.
        out += text[i];
    }
    return out;
}

}  // namespace cli
