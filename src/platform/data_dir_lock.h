#pragma once
// One writer per data folder: the screens and every command hold an exclusive lock on the file
// "fernlay.lock" in the data folder for their whole run, so the lists one of them read at start
// are never overwritten by another one's save. The lock is an flock(2) on a descriptor that is
// closed on exec (a help browser or any other child does not keep it) and that the kernel drops
// when the process ends, however it ends.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view kLockFileName = "fernlay.lock";
// How long a second program waits for the folder before it gives up.
inline constexpr std::chrono::milliseconds kDataDirLockWait{5000};

class DataDirLock {
public:
    enum class State {
        Held,         // this object holds the folder until it is destroyed
        Busy,         // another holder kept it for the whole wait
        Unavailable,  // no lock file can be opened here (a read-only folder): nobody can write
    };

    // Tries to lock dir, retrying until wait has passed.
    DataDirLock(const std::filesystem::path& dir, std::chrono::milliseconds wait);
    ~DataDirLock();
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;

    State state() const { return state_; }
    // The system's reason when Unavailable.
    const std::string& Reason() const { return reason_; }

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string reason_;
};

}  // namespace platform
