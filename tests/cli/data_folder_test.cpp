// The data folder: one writer at a time, nothing lost when two come together, and a folder or
// data file that cannot be used stops a command before it changes anything.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <thread>

#include "platform/data_dir_lock.h"
#include "scene.h"

namespace clitest {
namespace {

using namespace std::chrono_literals;

// An empty needle always matches.
bool Contains(const std::string& hay, const std::string& needle) {
    return hay.find(needle) != std::string::npos;
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> Snapshot(const apptest::TempDir& dir) {
    // Only the top level is read; a subfolder is recorded as "<dir>", so a folder that appears or
    // takes a file's place shows as a difference.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        files[entry.path().filename().string()] =
            entry.is_regular_file() ? dir.Read(entry.path().filename().string()) : "<dir>";
    return files;
}

TEST(DataFolder, AFolderInUseIsWaitedForThenRefusedAndNothingChanges) {
    Scene scene;
    START_SERVERS_OR_SKIP(scene);
    scene.WriteFile(100);
    scene.LogSend("earlier.txt", "\\", 1);
    // Held here in the test process; the runner closes close-on-exec descriptors in the child, so
    // the command meets the lock as another holder and does not inherit it.
    const platform::DataDirLock screens(scene.data.path(), 0ms);
    ASSERT_EQ(screens.state(), platform::DataDirLock::State::Held);
    const auto before = Snapshot(scene.data);

    // Status 3 with the in-use message, after the command has waited at least 4.5 seconds; the
    // identical snapshot shows that not even the lock file or first-start files appeared.
    const Result r = scene.Run({"send", scene.File().string(), "--to", "田中"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(Contains(r.err, "is in use by another Fernlay")) << r.err;
    EXPECT_GE(r.seconds, 4.5) << "it should wait a few seconds first";
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Snapshot(scene.data), before);
    EXPECT_TRUE(fs::is_empty(scene.servers->FtpHome()));
    EXPECT_TRUE(scene.Mails().empty());

    // Reading the log needs no lock: it shows what was last saved.
    const Result log = scene.Run({"log"});
    EXPECT_EQ(log.status, 0) << log.err;
    EXPECT_LT(log.seconds, 3.0);
    EXPECT_TRUE(Contains(log.out, "\tearlier.txt\t田中\n")) << log.out;
}

// Two sends started together: the second waits for the first, and both records are kept.
TEST(DataFolder, TwoCommandsAtOnceBothLandInTheLog) {
    Scene scene;
    START_SERVERS_OR_SKIP(scene);
    const fs::path a = scene.work.path() / "a.txt", b = scene.work.path() / "b.txt";
    std::ofstream(a) << std::string(200000, 'a');
    std::ofstream(b) << std::string(200000, 'b');
    // Each RunningCommand forks in its constructor, so both commands run before either is waited
    // for; the 200000-byte files keep the uploads long enough to overlap.
    RunningCommand first(
        {"send", a.string(), "--to", "田中", "--data-dir", scene.data.path().string()});
    RunningCommand second(
        {"send", b.string(), "--to", "x@example.test", "--data-dir", scene.data.path().string()});
    const Result r1 = first.Wait(), r2 = second.Wait();
    EXPECT_EQ(r1.status, 0) << r1.err;
    EXPECT_EQ(r2.status, 0) << r2.err;

    const auto log = scene.LogLines();
    // Exactly two records: a write lost between the two commands would leave one.
    ASSERT_EQ(log.size(), 2u);
    std::set<std::string> names;
    for (const auto& line : log) names.insert(app::ParseLogRecord(line).LoggedFileName);
    EXPECT_EQ(names, (std::set<std::string>{"a.txt", "b.txt"}));
    EXPECT_TRUE(fs::exists(scene.servers->FtpHome() / "www/a.txt"));
    EXPECT_TRUE(fs::exists(scene.servers->FtpHome() / "www/b.txt"));
    EXPECT_EQ(scene.Mails().size(), 2u);
}

// No servers are started: the key matches no record, so the delete ends at the log lookup.
TEST(DataFolder, ACommandGoesOnAsSoonAsTheFolderIsFree) {
    Scene scene;
    scene.LogSend("a.zip", "\\", 1);
    auto screens = std::make_unique<platform::DataDirLock>(scene.data.path(), 0ms);
    ASSERT_EQ(screens->state(), platform::DataDirLock::State::Held);
    RunningCommand command({"delete", "0badc0de", "--data-dir", scene.data.path().string()});
    // The lock is held for about a second and then released; the bounds below, 0.9 to 4.5 seconds,
    // show that the command waited and then went on without using the full wait seen in the first
    // test.
    std::this_thread::sleep_for(1s);
    screens.reset();
    const Result r = command.Wait();
    // It got the folder and then looked for the entry.
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_TRUE(Contains(r.err, "no log entry with the key \"0badc0de\"")) << r.err;
    EXPECT_GE(r.seconds, 0.9);
    EXPECT_LT(r.seconds, 4.5);
}

// No servers are started, and RunCommand is called with --data-dir directly; each case compares
// the folder snapshot before and after.
TEST(DataFolder, AFolderOrDataFileThatCannotBeUsedStopsBeforeAnyChange) {
    struct Case {
        std::string name;
        std::function<std::vector<std::string>(Scene&)> prepare;
        int status;
        std::string says;
    } cases[] = {
        {"a data folder that does not exist",
         [](Scene& s) {
             return std::vector<std::string>{"log", "--data-dir",
                                             (s.work.path() / "none").string()};
         },
         4, "cannot use the data folder"},
        {"Log.dat that cannot be read, for log",
         [](Scene& s) {
             // A folder in place of Log.dat cannot be read as a file, and unlike permission bits
             // this also stops root.
             fs::create_directory(s.data.path() / "Log.dat");
             return std::vector<std::string>{"log", "--data-dir", s.data.path().string()};
         },
         4, "Log.dat"},
        {"Log.dat that cannot be read, for send",
         [](Scene& s) {
             fs::create_directory(s.data.path() / "Log.dat");
             s.WriteFile(10);
             return std::vector<std::string>{"send", s.File().string(), "--to",
                                             "田中", "--data-dir",      s.data.path().string()};
         },
         4, "stopped because a data file could not be read; nothing was changed."},
        {"Adress.dat that cannot be read, for delete",
         [](Scene& s) {
             // The file is removed first so that a folder can take its name.
             fs::remove(s.data.path() / "Adress.dat");
             fs::create_directory(s.data.path() / "Adress.dat");
             return std::vector<std::string>{"delete", app::LogEntryKey(s.LogSend("a", "\\", 1)),
                                             "--data-dir", s.data.path().string()};
         },
         4, "nothing was changed."},
        {"no sender profile at all",
         [](Scene& s) {
             // With User.Inf gone the status is 5, not 4; the check below lets the command create
             // the file again.
             fs::remove(s.data.path() / "User.Inf");
             s.WriteFile(10);
             return std::vector<std::string>{"send", s.File().string(), "--to",
                                             "田中", "--data-dir",      s.data.path().string()};
         },
         5, "no sender profile is registered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        const std::vector<std::string> args = c.prepare(scene);
        const auto before = Snapshot(scene.data);
        const Result r = RunCommand(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Contains(r.err, c.says)) << r.err;
        auto after = Snapshot(scene.data);
        // Only what reading leaves: the lock file, and the list files a first start creates.
        after.erase("fernlay.lock");
        // User.Inf may appear only when it was absent before; if it existed, any change to it
        // fails.
        if (!before.count("User.Inf")) after.erase("User.Inf");
        EXPECT_EQ(after, before);
    }
}

TEST(DataFolder, NamedByTheEnvironmentWhenNoOptionNamesOne) {
    Scene scene;
    const std::string record = scene.LogSend("報告.pdf", "\\", 1);
    // options.env is applied after the runner's own default, so this folder replaces the
    // nonexistent one.
    const Result r = RunCommand({"log"}, {.env = {{"FERNLAY_DATA_DIR", scene.data.path()}}});
    EXPECT_EQ(r.status, 0) << r.err;
    // One tab-separated line: the key, the record's date column, the file name and the recipient.
    EXPECT_EQ(r.out, app::LogEntryKey(record) + "\t26/03/14\t報告.pdf\t田中\n");

    // The option wins over the variable.
    apptest::TempDir other;
    // other is an empty folder: status 0 with no output shows that the option's folder was read,
    // not the one the variable names.
    const Result option = RunCommand({"log", "--data-dir", other.path().string()},
                                     {.env = {{"FERNLAY_DATA_DIR", scene.data.path()}}});
    EXPECT_EQ(option.status, 0) << option.err;
    EXPECT_EQ(option.out, "");
}

}  // namespace
}  // namespace clitest
