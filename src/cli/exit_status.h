#pragma once
// The command line's exit statuses, as --help and the manual page list them.
namespace cli {

enum class ExitStatus : int {
    Done = 0,
    Unexpected = 1,       // an error no other status names
    BadArguments = 2,     // the command line itself is wrong
    DataFolderInUse = 3,  // another Fernlay kept the data folder for the whole wait
    DataProblem = 4,      // the data folder or a data file cannot be read or written
    NotFound = 5,         // FILE (or not readable), profile, recipient or log entry
    Refused = 6,          // a value that cannot go out; nothing was sent
    FtpFailed = 7,        // connection, log-in, upload or deletion on the FTP server
    MailFailed = 8,       // the notification did not go out (an upload stays logged)
    Interrupted = 130,    // Ctrl+C, SIGTERM or SIGHUP stopped the job; what was stored is logged
};

}  // namespace cli
