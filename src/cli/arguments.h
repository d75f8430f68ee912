#pragma once
// The command line: a command word first, then its operand and options ("--name VALUE" or
// "--name=VALUE"; "--" ends the options, so a file name may start with "-"). Values stay as
// given (the terminal's UTF-8, file names in the file system's bytes).
#include <optional>
#include <string>
#include <vector>

#include "cli/words.h"

namespace cli {

enum class Command { Help, Send, Resend, Delete, Log };

struct Arguments {
    Command command = Command::Help;
    std::string operand;  // send: FILE; resend and delete: ENTRY
    std::optional<std::string> to, profile, dir, subject, trustFingerprint, dataDir;
};

// True when argv names a command (or asks for help): then the command line runs, otherwise
// the screens open. Options of the screens' toolkit start with "-", a command never does.
bool IsCommandLine(int argc, const char* const* argv);

// The parsed arguments after the program name, or the reason (in words) they are wrong.
struct Parsed {
    std::optional<Arguments> arguments;
    std::string error;
};
Parsed ParseArguments(const std::vector<std::string>& args, const Words& words);

}  // namespace cli
