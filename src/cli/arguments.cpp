/*
 * Turns the words after the program name into an Arguments value or a worded error. ParseArguments
 * matches the first word against a table of command words, then walks the rest: a help word ends
 * parsing with default Arguments, each option is checked against what the command accepts with
 * Takes and stored through Slot, and at most one bare word becomes the operand. A final switch
 * checks what each command requires. IsCommandLine decides from argv[1] alone whether a command
 * line runs at all.
 */
#include "cli/arguments.h"

#include <array>
#include <string_view>

namespace cli {

namespace {

struct CommandName {
    std::string_view word;
    Command command;
};
// "--help" maps to Help like "help"; "-h" is not listed because IsHelp catches it before this
// table is searched.
constexpr std::array<CommandName, 6> kCommands{{{"send", Command::Send},
                                                {"resend", Command::Resend},
                                                {"delete", Command::Delete},
                                                {"log", Command::Log},
                                                {"help", Command::Help},
                                                {"--help", Command::Help}}};

bool IsHelp(std::string_view word) { return word == "--help" || word == "-h"; }

// Which options a command takes.
bool Takes(Command command, std::string_view option) {
    // --data-dir is accepted by every command, Log and Help included, which take no other option.
    if (option == "--data-dir") return true;
    switch (command) {
        case Command::Send:
            return option == "--to" || option == "--profile" || option == "--dir" ||
                   option == "--subject" || option == "--trust-fingerprint";
        case Command::Resend:
            return option == "--to" || option == "--profile" || option == "--subject" ||
                   option == "--trust-fingerprint";
        case Command::Delete:
            return option == "--trust-fingerprint";
        case Command::Log:
        case Command::Help:
            break;
    }
    return false;
}

// Only reached after Takes accepted the option, so any option not named here is --data-dir; the
// final return relies on that order.
std::optional<std::string>* Slot(Arguments& a, std::string_view option) {
    if (option == "--to") return &a.to;
    if (option == "--profile") return &a.profile;
    if (option == "--dir") return &a.dir;
    if (option == "--subject") return &a.subject;
    if (option == "--trust-fingerprint") return &a.trustFingerprint;
    return &a.dataDir;
}

}  // namespace

bool IsCommandLine(int argc, const char* const* argv) {
    // Example: "fernlay -style x" gives false because "-style" starts with '-' and is no help
    // word; "fernlay send" and "fernlay -h" give true.
    if (argc < 2 || !argv[1]) return false;
    const std::string_view first = argv[1];
    return IsHelp(first) || (!first.empty() && first.front() != '-');
}

Parsed ParseArguments(const std::vector<std::string>& args, const Words& words) {
    const auto fail = [](std::string text) { return Parsed{std::nullopt, std::move(text)}; };
    Arguments a;
    // An empty argument list or a leading help word yields default Arguments, whose command is
    // Help.
    if (args.empty() || IsHelp(args[0])) return {a, {}};
    bool known = false;
    for (const auto& [word, command] : kCommands) {
        if (args[0] == word) {
            a.command = command;
            known = true;
        }
    }
    if (!known) return fail(Fill(words.UnknownCommand, {args[0]}));

    bool haveOperand = false;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& word = args[i];
        // A help word anywhere before "--" discards what was parsed and returns Help; after "--",
        // "-h" is read as an operand.
        if (!optionsEnded && IsHelp(word)) return {Arguments{}, {}};
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" has size 1 and so is taken as an operand, not an option.
        if (!optionsEnded && word.size() > 1 && word.front() == '-') {
            const std::size_t equals = word.find('=');
            // For "--to=a=b" the first '=' splits it into option "--to" and value "a=b"; with no
            // '=', npos makes substr take the whole word.
            const std::string option = word.substr(0, equals);
            if (!Takes(a.command, option)) return fail(Fill(words.UnknownOption, {option}));
            std::string value;
            if (equals != std::string::npos) {
                value = word.substr(equals + 1);
            } else if (i + 1 < args.size() && !args[i + 1].starts_with("--")) {
                value = args[++i];
            } else {
                // "--to --profile x" lacks the recipient rather than naming "--profile" as it;
                // such a value can still be given as "--to=--profile".
                return fail(Fill(words.MissingValue, {option}));
            }
            *Slot(a, option) = std::move(value);
            continue;
        }
        const bool takesOperand = a.command == Command::Send || a.command == Command::Resend ||
                                  a.command == Command::Delete;
        // Log and Help take no operand, and a second bare word for the others fails, naming that
        // word.
        if (!takesOperand || haveOperand) return fail(Fill(words.ExtraArgument, {word}));
        a.operand = word;
        haveOperand = true;
    }
    switch (a.command) {
        case Command::Send:
            // An operand given as an empty argument counts as missing.
            if (!haveOperand || a.operand.empty()) return fail(words.MissingFile);
            // Only Send requires --to.
            if (!a.to) return fail(words.MissingTo);
            break;
        case Command::Resend:
        case Command::Delete:
            if (!haveOperand || a.operand.empty()) return fail(words.MissingEntry);
            break;
        case Command::Log:
        case Command::Help:
            break;
    }
    return {a, {}};
}

}  // namespace cli
