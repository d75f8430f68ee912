#pragma once
// The command line's own texts in the user's language, as UTF-8 for the terminal: Japanese
// when the locale's messages category names Japanese, English otherwise. The Japanese ones
// live in the system's text table (Shift_JIS) and are converted here, at the boundary.
#include <string>
#include <string_view>

namespace cli {

// The locale that decides the messages' language: LC_ALL, else LC_MESSAGES, else LANG (the
// first one set and not empty), as setlocale reads them. True when it starts with "ja".
bool JapaneseLocale(const char* lcAll, const char* lcMessages, const char* lang);
bool JapaneseLocale();  // from the environment

struct Words {
    explicit Words(bool japanese);

    std::string Help;
    std::string UnknownCommand;  // {} the word
    std::string UnknownOption;   // {} the option
    std::string MissingValue;    // {} the option
    std::string MissingFile;
    std::string MissingTo;
    std::string MissingEntry;
    std::string ExtraArgument;  // {} the word
    std::string SeeHelp;
    std::string DataFolderInUse;     // {} the folder
    std::string DataFolderUnusable;  // {} the reason
    std::string UnreadStopped;
    std::string NoProfiles;
    std::string UnknownProfile;       // {} the name
    std::string UnknownRecipient;     // {} the text
    std::string LoggedRecipientGone;  // {} the logged name
    std::string UnknownEntry;         // {} the key
    std::string AmbiguousEntry;       // {} the key
    std::string NotSjis;              // {} the option or argument
    std::string FixedDirectory;       // {} profile, {} directory
    std::string TrustedByOption;
    std::string NotTrusted;  // {} the fingerprint
    std::string ResendHint;  // {} the key
};

// text with each "{}" replaced by the next value, in order.
std::string Fill(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace cli
