#pragma once
// The four commands, each driving the same workflow logic as the screens (MainScreen, SendJob,
// SelectResend, Deletion) through the terminal views, and writing the data files back at its
// end as the main window does when it closes.
#include <cstdio>
#include <filesystem>

#include "cli/arguments.h"
#include "cli/exit_status.h"
#include "cli/interruption.h"
#include "cli/terminal.h"
#include "cli/words.h"

namespace cli {

struct Session {
    const Arguments& args;
    const Words& words;
    Terminal& terminal;
    std::FILE* out;  // what scripts read: the log, a new entry's key
    std::filesystem::path dataDir;
    Interruption& interruption;
};

ExitStatus SendCommand(Session& s);
ExitStatus ResendCommand(Session& s);
ExitStatus DeleteCommand(Session& s);
// Reads Log.dat as last saved; takes no lock, changes nothing.
ExitStatus LogCommand(Session& s);

}  // namespace cli
