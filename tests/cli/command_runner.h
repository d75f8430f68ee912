#pragma once
// Runs one command of the command line in a process of its own, as a script would: with no
// display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset), standard output and standard
// error captured, and its exit status. With the screens built (FERNLAY_PROGRAM names the real
// program) the program itself runs, so a command that needed the screens' toolkit would fail;
// without them (the sanitizer build) a forked child runs the same cli::Run.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/run.h"

namespace clitest {

struct Result {
    int status = -1;  // the exit status; -1 when the process did not end by itself
    std::string out, err;
    double seconds = 0;
};

struct Options {
    // Environment variables to set; every other locale variable is unset, LANG defaults to C,
    // FERNLAY_DATA_DIR to a folder that does not exist.
    std::map<std::string, std::string> env = {};
    // Run as this user (root only; as anyone else the command runs as that user).
    std::optional<uid_t> user = std::nullopt;
};

class RunningCommand {
public:
    RunningCommand(const std::vector<std::string>& args, const Options& options = {})
        : start_(std::chrono::steady_clock::now()) {
        out_ = std::tmpfile();
        err_ = std::tmpfile();
        // Nothing of this process's buffers may be written twice by the child.
        std::fflush(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) Child(args, options);
    }
    ~RunningCommand() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_) std::fclose(out_);
        if (err_) std::fclose(err_);
    }
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;

    void Signal(int signal) const {
        if (pid_ > 0 && !waited_) ::kill(pid_, signal);
    }

    Result Wait(std::chrono::seconds limit = std::chrono::seconds(120)) {
        Result r;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0 && !waited_) {
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                waited_ = true;
                r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                waited_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        r.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        r.out = ReadAll(out_);
        r.err = ReadAll(err_);
        return r;
    }

private:
    [[noreturn]] void Child(const std::vector<std::string>& args, const Options& options) {
        ::dup2(::fileno(out_), STDOUT_FILENO);
        ::dup2(::fileno(err_), STDERR_FILENO);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LC_ALL",
                                 "LC_MESSAGES", "LANG", "LANGUAGE", "FERNLAY_DATA_DIR"})
            ::unsetenv(name);
        ::setenv("LANG", "C", 1);
        // A command that misses its --data-dir must not settle beside the program in the build
        // tree: it finds a folder that does not exist instead.
        ::setenv("FERNLAY_DATA_DIR", "/nonexistent/fernlay-test-data", 1);
        for (const auto& [name, value] : options.env) ::setenv(name.c_str(), value.c_str(), 1);
        if (options.user && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(*options.user) != 0 ||
             ::setuid(*options.user) != 0))
            ::_exit(126);
        std::vector<const char*> argv{"fernlay"};
        for (const auto& a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
#ifdef FERNLAY_PROGRAM
        argv[0] = FERNLAY_PROGRAM;
        ::execv(FERNLAY_PROGRAM, const_cast<char* const*>(argv.data()));
        ::_exit(127);
#else
        // As exec would: what this process opened close-on-exec (a data folder lock the test
        // holds) is not the command's.
        for (int fd = 3; fd < 1024; ++fd) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0 && (flags & FD_CLOEXEC)) ::close(fd);
        }
        const int status = cli::Run(static_cast<int>(argv.size() - 1), argv.data());
        std::fflush(nullptr);
        ::_exit(status);
#endif
    }

    static std::string ReadAll(std::FILE* f) {
        std::string text;
        if (!f) return text;
        std::fflush(f);
        std::rewind(f);
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
        return text;
    }

    std::chrono::steady_clock::time_point start_;
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
    pid_t pid_ = -1;
    bool waited_ = false;
};

inline Result RunCommand(const std::vector<std::string>& args, const Options& options = {}) {
    return RunningCommand(args, options).Wait();
}

}  // namespace clitest
