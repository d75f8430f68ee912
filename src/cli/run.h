#pragma once
// The command-line front end: runs the command argv names and returns the exit status.
// It never touches the screens' toolkit, so it runs without a display.
#include "cli/arguments.h"  // IsCommandLine: whether argv names a command

namespace cli {

int Run(int argc, const char* const* argv);

}  // namespace cli
