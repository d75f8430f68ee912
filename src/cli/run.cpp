/*
 * Runs a command line: Run parses the arguments, prints help or a usage error itself, then builds
 * a Terminal on standard error with a bar only when standard error is a terminal, and hands over
 * to RunCommand. RunCommand resolves the data folder, sets up signal handling for the whole
 * command, and runs Log without the data folder lock; the other commands run while holding it. A
 * std::exception that escapes becomes a message and the Unexpected status.
 */
#include "cli/run.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "platform/data_dir_lock.h"
#include "platform/error.h"
#include "platform/program_dirs.h"

namespace cli {

namespace {

std::size_t TerminalColumns(int fd) {
    winsize size{};
    // ioctl fails when the descriptor is not a terminal; a reported width of zero also falls back
    // to 80.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

ExitStatus RunCommand(const Arguments& args, const Words& words, Terminal& terminal) {
    platform::DataDirChoice data;
    try {
        // --data-dir wins over the folder taken from the environment.
        data = platform::ProgramDataDir(args.dataDir ? std::filesystem::path(*args.dataDir)
                                                     : platform::DataDirFromEnvironment());
    } catch (const platform::Error& e) {
        terminal.Say(Fill(words.DataFolderUnusable, {e.what()}));
        return ExitStatus::DataProblem;
    }
    // Signals are caught from here on; the destructor restores default handling when the command
    // returns.
    Interruption interruption;
    Session session{args, words, terminal, stdout, data.Dir, interruption};
    // Log only reads, so it never waits for the lock and cannot end with DataFolderInUse.
    if (args.command == Command::Log) return LogCommand(session);

    // Held until the data files are written back; a folder where no lock file can be made is
    // one nobody can write either.
    const platform::DataDirLock lock(data.Dir, platform::kDataDirLockWait);
    // Only Busy stops here; any other lock state goes on to the command.
    if (lock.state() == platform::DataDirLock::State::Busy) {
        terminal.Say(Fill(words.DataFolderInUse, {data.Dir.string()}));
        return ExitStatus::DataFolderInUse;
    }
    switch (args.command) {
        case Command::Send:
            return SendCommand(session);
        case Command::Resend:
            return ResendCommand(session);
        case Command::Delete:
            return DeleteCommand(session);
        case Command::Log:
        case Command::Help:
            break;
    }
    return ExitStatus::Unexpected;
}

}  // namespace

int Run(int argc, const char* const* argv) {
    const Words words(JapaneseLocale());
    // argv + 1 skips the program name.
    const Parsed parsed = ParseArguments(std::vector<std::string>(argv + 1, argv + argc), words);
    if (!parsed.arguments) {
        std::fprintf(stderr, "fernlay: %s\nfernlay: %s\n", parsed.error.c_str(),
                     words.SeeHelp.c_str());
        return static_cast<int>(ExitStatus::BadArguments);
    }
    const Arguments& args = *parsed.arguments;
    if (args.command == Command::Help) {
        std::fputs(words.Help.c_str(), stdout);
        // A failed flush of the help text is reported as Unexpected rather than 0.
        return std::fflush(stdout) == 0 ? 0 : static_cast<int>(ExitStatus::Unexpected);
    }
    const bool bar = ::isatty(STDERR_FILENO) == 1;
    Terminal terminal(stderr, ProgressLine(stderr, bar, TerminalColumns(STDERR_FILENO)), words,
                      args.trustFingerprint);
    try {
        return static_cast<int>(RunCommand(args, words, terminal));
    } catch (const std::exception& e) {
        terminal.Say(e.what());
        return static_cast<int>(ExitStatus::Unexpected);
    }
}

}  // namespace cli
