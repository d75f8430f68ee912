/*
 * Exercises DataDirLock, which is built from a folder and a wait time and reports Held, Busy or
 * Unavailable through state(). A second lock on the same folder is expected to wait out its time
 * and then report Busy. A waiter should become Held as soon as the holder is destroyed. A holder
 * in another process should block until that process is killed. A program exec'd while the lock is
 * held should not keep it. A missing folder or a symlink in the lock file's place should give
 * Unavailable with a Reason.
 */
#include "platform/data_dir_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::DataDirLock;
using State = DataDirLock::State;
using namespace std::chrono_literals;

// Uses the steady clock, which wall-clock changes cannot move, so the elapsed-time bounds below
// stay meaningful.
std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

TEST(DataDirLockTest, SecondHolderWaitsItsTimeThenGivesUpAndGetsItOnceFree) {
    fernlay_test::TempDir dir;
    auto first = std::make_unique<DataDirLock>(dir.path(), 0ms);
    ASSERT_EQ(first->state(), State::Held);
    EXPECT_TRUE(fs::exists(dir / "fernlay.lock"));

    const auto start = std::chrono::steady_clock::now();
    DataDirLock second(dir.path(), 400ms);
    EXPECT_EQ(second.state(), State::Busy);
    // The lower bound shows the full 400ms wait was spent; the upper bound shows the lock then
    // gave up instead of blocking on.
    EXPECT_GE(Since(start), 400ms);
    EXPECT_LT(Since(start), 2000ms);

    // Destroying the first holder frees the folder, so a 0ms attempt then succeeds at once.
    first.reset();
    DataDirLock third(dir.path(), 0ms);
    EXPECT_EQ(third.state(), State::Held);
}

TEST(DataDirLockTest, WaiterTakesTheFolderAsSoonAsTheHolderLetsGo) {
    fernlay_test::TempDir dir;
    auto holder = std::make_unique<DataDirLock>(dir.path(), 0ms);
    ASSERT_EQ(holder->state(), State::Held);
    // The thread captures holder by reference and releases it after 300ms while the waiter's
    // constructor is still blocked; it must be joined before anything is checked. 250ms rather
    // than 300ms leaves room for timer slack.
    std::thread release([&] {
        std::this_thread::sleep_for(300ms);
        holder.reset();
    });
    const auto start = std::chrono::steady_clock::now();
    DataDirLock waiter(dir.path(), 5000ms);
    release.join();
    EXPECT_EQ(waiter.state(), State::Held);
    EXPECT_GE(Since(start), 250ms);
    EXPECT_LT(Since(start), 3000ms) << "it should not wait out the whole time";
}

// Another process holds the folder; a holder that is killed leaves it free.
TEST(DataDirLockTest, HolderInAnotherProcessKeepsItUntilItEnds) {
    fernlay_test::TempDir dir;
    // The pipe lets the child report, as 'y' or 'n', that it holds the lock before the parent
    // probes, so the Busy check cannot run too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DataDirLock held(dir.path(), 0ms);
        const char word = held.state() == State::Held ? 'y' : 'n';
        [[maybe_unused]] auto n = ::write(ready[1], &word, 1);
        ::pause();
        // _exit keeps the forked child from running the parent's exit handlers; the child normally
        // never gets here because pause() lasts until SIGKILL.
        _exit(0);
    }
    ::close(ready[1]);
    char word = 0;
    // The parent's write end is closed first, so read returns 0 instead of hanging if the child
    // dies without writing.
    ASSERT_EQ(::read(ready[0], &word, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(word, 'y');

    EXPECT_EQ(DataDirLock(dir.path(), 200ms).state(), State::Busy);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The killed child never released anything itself, yet right after it is reaped the folder is
    // expected to be free.
    EXPECT_EQ(DataDirLock(dir.path(), 0ms).state(), State::Held);
}

// A program started while the lock is held (a help browser) does not inherit it.
TEST(DataDirLockTest, ProgramsStartedMeanwhileDoNotKeepTheLock) {
    fernlay_test::TempDir dir;
    auto holder = std::make_unique<DataDirLock>(dir.path(), 0ms);
    ASSERT_EQ(holder->state(), State::Held);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        _exit(127);
    }
    // sleep keeps running past this point, so the check below would fail if the exec'd program had
    // inherited the lock.
    std::this_thread::sleep_for(200ms);  // the exec has happened by now
    holder.reset();
    // The result is stored before the child is killed, so the check happens while sleep is still
    // alive.
    const State after = DataDirLock(dir.path(), 0ms).state();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(after, State::Held);
}

TEST(DataDirLockTest, NoLockFileMeansUnavailableWithTheReason) {
    fernlay_test::TempDir dir;
    // The folder does not exist, so the lock file cannot be opened, and Reason must name the lock
    // file's path.
    const DataDirLock missing(dir / "no-such-folder", 0ms);
    EXPECT_EQ(missing.state(), State::Unavailable);
    EXPECT_NE(missing.Reason().find("no-such-folder/fernlay.lock"), std::string::npos)
        << missing.Reason();

    // A link in the lock file's place is not followed: its target is never created.
    fs::create_symlink(dir / "elsewhere", dir / "fernlay.lock");
    // The symlink points at a path that does not exist; the lock must refuse it rather than create
    // the target through it.
    const DataDirLock linked(dir.path(), 0ms);
    EXPECT_EQ(linked.state(), State::Unavailable);
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

}  // namespace
