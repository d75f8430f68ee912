#pragma once
// Ctrl+C, SIGTERM and SIGHUP during a command. The first one asks the running job to stop:
// its waits end (an upload is cancelled, so nothing half-sent is logged), what the server
// confirmed stays logged and the data files are written back as at any other end. A second one
// ends the program at once, leaving the data files as they were.
#include <cstdint>
#include <functional>

namespace cli {

class Interruption {
public:
    Interruption();
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    // What stops the running job; called once, from the job's own waits, after the signal.
    void SetStop(std::function<void()> stop);
    // The signal that came, 0 for none.
    int Signal() const;

private:
    std::function<void()> stop_;
    bool stopped_ = false;
    std::uint64_t timer_ = 0;
};

}  // namespace cli
