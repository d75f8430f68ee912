/*
 * Tests the helpers that choose the program's folders: the per-user data folder from XDG_DATA_HOME
 * or the home folder, the writability probe, the choice between the executable's folder and the
 * user folder, the help file and installed share folder lookup, a data folder named explicitly,
 * and one taken from the environment. The permission-dependent cases run ChooseDataDir in a forked
 * child that cannot write where it does not own. The child sends its result back as one text line
 * through a pipe, because assertions made in the child would never reach the parent's test run.
 */
#include "platform/program_dirs.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The uid and gid the child switches to when the tests run as root.
constexpr uid_t kNobody = 65534;

// Only the rwx bits are returned; the stat result is not checked, so a missing path reads as 0
// from the zeroed struct.
unsigned Permissions(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

void Put(const fs::path& file, const std::string& bytes) {
    // Parent folders are created first, so a path several levels deep can be written in one call.
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string Get(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs what in a child process that cannot write where it does not own (root ignores
// permission bits, so as root the child becomes nobody); returns what it printed.
std::string RunUnprivileged(const std::function<std::string()>& what) {
    int out[2];
    // The pipe carries the child's printed result back to the parent.
    if (::pipe(out) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        // setgroups and setgid come before setuid, because once the uid is dropped the process may
        // no longer change its groups. On failure the child exits 2, and the parent then sees an
        // empty result.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            _exit(2);
        std::string result;
        // An exception becomes "threw: …" text, so it shows up in the comparison instead of
        // silently ending the child.
        try {
            result = what();
        } catch (const std::exception& e) {
            result = std::string("threw: ") + e.what();
        }
        [[maybe_unused]] auto n = ::write(out[1], result.data(), result.size());
        // _exit skips the exit handlers and static destructors copied from the parent.
        _exit(0);
    }
    ::close(out[1]);
    std::string result;
    char buf[512];
    // Reading stops at EOF, which arrives once the child exits; the parent's own write end was
    // closed above, or EOF would never come.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) result.append(buf, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return result;
}

// A folder the unprivileged child may write.
void MakeWritable(const fs::path& dir) {
    // As root the folder is also chowned to kNobody, so the unprivileged child owns it and can
    // write it.
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0755);
    if (::geteuid() == 0) [[maybe_unused]]
        auto r = ::chown(dir.c_str(), kNobody, kNobody);
}

}  // namespace

// Only an absolute XDG value is used, with the program folder appended. Unset, empty or relative
// values fall back to home/.local/share.
TEST(ProgramDirs, UserDataDirFollowsXdgDataHome) {
    struct Case {
        const char* xdg;
        const char* home;
        fs::path expected;
    } cases[] = {
        {"/data/u", "/home/u", "/data/u/fernlay"},
        {nullptr, "/home/u", "/home/u/.local/share/fernlay"},
        {"", "/home/u", "/home/u/.local/share/fernlay"},
        {"rel/dir", "/home/u", "/home/u/.local/share/fernlay"},  // relative: ignored
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::UserDataDir(c.xdg, c.home), c.expected) << (c.xdg ? c.xdg : "unset");
}

// The probe must leave no file behind. /proc is expected to refuse even root, and a missing folder
// gives false.
TEST(ProgramDirs, WritableMeansAFileCanBeCreated) {
    fernlay_test::TempDir dir;
    EXPECT_TRUE(platform::CanCreateFilesIn(dir.path()));
    EXPECT_EQ(dir.Count(), 0u) << "the probe file must not stay";
    // Read-only for every user, root included.
    EXPECT_FALSE(platform::CanCreateFilesIn("/proc"));
    EXPECT_FALSE(platform::CanCreateFilesIn(dir / "missing"));
}

// Each case sets up the executable's folder and the user folder, runs ChooseDataDir unprivileged,
// and compares the chosen folder, the beside/user choice and the copied files.
TEST(ProgramDirs, DataDirChoice) {
    struct Case {
        const char* name;
        bool exeWritable;
        bool installed;  // <prefix>/bin/fernlay beside <prefix>/share/fernlay
        std::vector<std::string> besideExe;
        std::vector<std::string> inUserDir;
        bool expectBeside;
        std::vector<std::string> expectCopied;
    } cases[] = {
        {"writable, empty", true, false, {}, {}, true, {}},
        {"writable, data in both places", true, false, {"User.Inf"}, {"Log.dat"}, true, {}},
        {"read-only, empty", false, false, {}, {}, false, {}},
        // Only data files move; the error log and the help file stay behind.
        {"read-only with old data",
         false,
         false,
         {"Adress.dat", "ErrorLog.txt", "USER.INF", "fernlay.hlp", "営業.hed"},
         {},
         false,
         {"Adress.dat", "USER.INF", "営業.hed"}},
        {"read-only with old data, user folder in use",
         false,
         false,
         {"User.Inf"},
         {"Adress.dat"},
         false,
         {}},
        {"installed copy, writable", true, true, {}, {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh root with mode 0755, so the unprivileged child can traverse into
        // it.
        fernlay_test::TempDir root;
        ::chmod(root.path().c_str(), 0755);
        // The installed layout puts the executable in usr/bin next to usr/share; in the last case
        // this makes the user folder win even though the executable's folder is writable.
        const fs::path exeDir = c.installed ? root / "usr/bin" : root / "app";
        if (c.installed) fs::create_directories(root / "usr/share/fernlay");
        const fs::path exe = exeDir / "fernlay";
        fs::create_directories(exeDir);
        Put(exe, "program");
        for (const auto& f : c.besideExe) Put(exeDir / fs::u8path(f), "old " + f);
        const fs::path home = root / "home";
        MakeWritable(home);
        const fs::path userDir = home / ".local/share/fernlay";
        // The user folder is created beforehand only when the case puts data there, and every
        // level is made writable for the child.
        if (!c.inUserDir.empty()) {
            for (const fs::path& d : {home / ".local", home / ".local/share", userDir})
                MakeWritable(d);
            for (const auto& f : c.inUserDir) Put(userDir / f, "mine " + f);
        }
        if (c.exeWritable)
            MakeWritable(exeDir);
        else
            ::chmod(exeDir.c_str(), 0555);

        const std::string got = RunUnprivileged([&] {
            const auto choice = platform::ChooseDataDir(exe, userDir);
            // Encodes the choice as dir|beside or dir|user, followed by |name for each copied
            // file, e.g. userDir|user|Adress.dat|USER.INF|営業.hed for the old-data case.
            std::string text =
                choice.Dir.string() + (choice.BesideExecutable ? "|beside" : "|user");
            for (const auto& f : choice.Copied) text += "|" + f;
            return text;
        });
        std::string expected =
            c.expectBeside ? exeDir.string() + "|beside" : userDir.string() + "|user";
        // u8path turns the UTF-8 literal into the native path form, the same form the child's
        // fs::path strings have.
        for (const auto& f : c.expectCopied) expected += "|" + fs::u8path(f).string();
        EXPECT_EQ(got, expected);

        // A user folder the case did not create must still be absent when the executable's folder
        // was chosen, and must have mode 0700 when it was used.
        if (c.inUserDir.empty()) {
            // Created only when used, and then private.
            if (c.expectBeside) {
                EXPECT_FALSE(fs::exists(userDir));
            } else {
                EXPECT_EQ(Permissions(userDir), 0700u);
            }
        }
        // Each copy keeps the old bytes with mode 0600, and the file beside the executable is left
        // in place.
        for (const auto& f : c.expectCopied) {
            EXPECT_EQ(Get(userDir / fs::u8path(f)), "old " + f);
            EXPECT_EQ(Permissions(userDir / fs::u8path(f)), 0600u) << f;
            EXPECT_EQ(Get(exeDir / fs::u8path(f)), "old " + f) << "the original stays";
        }
        for (const auto& f : c.inUserDir) EXPECT_EQ(Get(userDir / f), "mine " + f);
        EXPECT_FALSE(fs::exists(userDir / "ErrorLog.txt"));
        ::chmod(exeDir.c_str(), 0755);
    }
}

// HelpFilePath prefers a .hlp beside the executable, then a .html beside it, and for an installed
// layout the share folder's .html. When none exist it still returns the .hlp path.
// InstalledShareDir is empty when no share folder exists.
TEST(ProgramDirs, HelpFileBesideTheExecutableOrInTheInstalledShareFolder) {
    fernlay_test::TempDir root;
    const fs::path portable = root / "portable/fernlay";
    const fs::path installed = root / "usr/bin/fernlay";
    EXPECT_EQ(platform::HelpFilePath(portable), root / "portable/fernlay.hlp")
        << "named when missing";
    Put(root / "portable/fernlay.html", "shipped");
    EXPECT_EQ(platform::HelpFilePath(portable), root / "portable/fernlay.html");
    Put(root / "portable/fernlay.hlp", "own");
    EXPECT_EQ(platform::HelpFilePath(portable), root / "portable/fernlay.hlp") << ".hlp first";
    EXPECT_TRUE(platform::InstalledShareDir(portable).empty());

    Put(root / "usr/share/fernlay/fernlay.html", "help");
    EXPECT_EQ(platform::InstalledShareDir(installed), root / "usr/share/fernlay");
    EXPECT_EQ(platform::HelpFilePath(installed), root / "usr/share/fernlay/fernlay.html");
    Put(root / "usr/bin/fernlay.hlp", "beside");
    EXPECT_EQ(platform::HelpFilePath(installed), root / "usr/bin/fernlay.hlp") << "beside wins";
}

// A named folder is used as given, with nothing copied. A relative name is resolved against the
// working folder at call time. A missing path or a regular file throws FileError and is never
// created.
TEST(ProgramDirs, NamedDataFolderIsUsedAsItIsAndMustExist) {
    fernlay_test::TempDir root;
    fs::create_directories(root / "data");
    const auto named = platform::ProgramDataDir(root / "data");
    EXPECT_EQ(named.Dir, root / "data");
    EXPECT_FALSE(named.BesideExecutable);
    EXPECT_TRUE(named.Copied.empty());

    // Relative to the working folder, held absolute so the run may change folders.
    const fs::path before = fs::current_path();
    fs::current_path(root.path());
    const auto relative = platform::ProgramDataDir("data");
    fs::current_path(before);
    EXPECT_EQ(relative.Dir, root / "data");

    for (const fs::path& bad : {root / "missing", root / "file"}) {
        Put(root / "file", "x");
        EXPECT_THROW(platform::ProgramDataDir(bad), platform::FileError) << bad;
        EXPECT_FALSE(fs::is_directory(root / "missing")) << "a named folder is never created";
    }
}

TEST(ProgramDirs, DataFolderFromTheEnvironment) {
    // The variable is saved and restored because the environment is shared by the whole test
    // process; if it was unset before, it stays unset.
    const char* old = ::getenv("FERNLAY_DATA_DIR");
    const std::string saved = old ? old : "";
    ::setenv("FERNLAY_DATA_DIR", "/srv/fernlay", 1);
    EXPECT_EQ(platform::DataDirFromEnvironment(), "/srv/fernlay");
    ::setenv("FERNLAY_DATA_DIR", "", 1);
    // An empty value counts as not set.
    EXPECT_TRUE(platform::DataDirFromEnvironment().empty());
    ::unsetenv("FERNLAY_DATA_DIR");
    EXPECT_TRUE(platform::DataDirFromEnvironment().empty());
    if (old) ::setenv("FERNLAY_DATA_DIR", saved.c_str(), 1);
}
