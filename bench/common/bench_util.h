#pragma once
// What the benchmarks share: a free port, waiting for a server, child processes in their own
// process group and what they cost.
#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// A free TCP port on 127.0.0.1.
int FreePort();
// True once something accepts connections on the port (gives up after 10 s).
bool Answers(int port);
// Starts argv[0] (searched in PATH) with stdout to `out` and stderr to `err` (the same file
// when they are equal; an empty path leaves that stream as it is); the child leads its own
// process group.
pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& out,
            const std::filesystem::path& err);

// User + system seconds of a usage report.
double CpuSeconds(const rusage& usage);
// This process's user + system seconds so far (all its threads).
double OwnCpuSeconds();

// What one child process cost, from its start to its end.
struct Usage {
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds
    long maxRssKiB = 0;
    int status = 0;  // as wait() reports it
    bool Ok() const;
};
// Runs argv to its end as Spawn starts it and measures it.
Usage Measure(const std::vector<std::string>& argv, const std::filesystem::path& out = {},
              const std::filesystem::path& err = {});

}  // namespace bench
