/*
 * Helpers for the benchmarks: find a free loopback port, wait for a server to accept connections,
 * start a child in its own process group with its output redirected, and measure what it cost.
 * Measure starts the child with Spawn, waits for it with wait4, and turns that report into wall
 * seconds, CPU seconds and peak memory.
 */
#include "bench_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace bench {

// The port is left zero, so the kernel picks a free port and getsockname reads it back; the socket
// is closed before returning.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool Answers(int port) {
    // 200 tries, 50 ms apart, is about 10 s.
    for (int i = 0; i < 200; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& out,
            const std::filesystem::path& err) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        const auto redirect = [](const std::filesystem::path& to, int fd) {
            if (to.empty()) return -1;
            const int opened = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(opened, fd);
            return opened;
        };
        const int o = redirect(out, 1);
        // Sharing one descriptor keeps a single file offset, so the two streams do not overwrite
        // each other.
        if (err == out && o >= 0)
            ::dup2(o, 2);
        else
            redirect(err, 2);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    return pid;
}

// Seconds and microseconds are added separately: 1 s 600000 µs plus 0 s 500000 µs gives 1 + 1.1 =
// 2.1.
double CpuSeconds(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double OwnCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return CpuSeconds(usage);
}

bool Usage::Ok() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

Usage Measure(const std::vector<std::string>& argv, const std::filesystem::path& out,
              const std::filesystem::path& err) {
    Usage u;
    // The clock starts before the fork, so wall time includes starting the process.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(argv, out, err);
    rusage usage{};
    ::wait4(pid, &u.status, 0, &usage);
    u.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    u.cpu = CpuSeconds(usage);
    // ru_maxrss is in KiB on Linux.
    u.maxRssKiB = usage.ru_maxrss;
    return u;
}

}  // namespace bench
