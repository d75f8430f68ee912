#include "platform/data_dir_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace platform {

namespace {

constexpr std::chrono::milliseconds kRetryEvery{100};

int OpenLockFile(const std::filesystem::path& path) {
    // Never through a link planted in the folder; private like the files beside it.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 || (errno != EACCES && errno != EROFS)) return fd;
    // A lock file we may not write (another user's, a read-only mount) still takes a lock.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

}  // namespace

DataDirLock::DataDirLock(const std::filesystem::path& dir, std::chrono::milliseconds wait) {
    const auto path = dir / std::string(kLockFileName);
    fd_ = OpenLockFile(path);
    if (fd_ < 0) {
        reason_ = path.string() + ": " + std::strerror(errno);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            state_ = State::Held;
            return;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            reason_ = path.string() + ": " + std::strerror(errno);
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            state_ = State::Busy;
            return;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kRetryEvery, deadline - now));
    }
}

DataDirLock::~DataDirLock() {
    // Closing the descriptor drops the lock.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
