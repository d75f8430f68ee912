/*
 * Decides where this run keeps its data and where the help file is. A folder named by the
 * environment is used as given once it is checked to be a folder. Otherwise the executable's own
 * folder is used when the copy is not installed and files can be created there. Failing that, the
 * per-user folder is created readable by the owner only, and it is filled once with data files
 * copied from beside the executable.
 */
#include "platform/program_dirs.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/data_dir.h"
#include "platform/error.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// Settings, lists and header/footer texts; the error log is never read and stays behind.
bool IsDataFileName(const fs::path& name) {
    // The extension is lowercased first, so "SETTINGS.INI" counts as a ".ini" file.
    std::string ext = name.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* known : {".ini", ".inf", ".dat", ".hed", ".fot"})
        if (ext == known) return true;
    return false;
}

std::vector<fs::path> DataFilesIn(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    // The error_code overloads stop the scan quietly: a folder that cannot be listed, such as an
    // empty path, yields no files instead of throwing.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && IsDataFileName(it->path().filename()))
            found.push_back(it->path());
    }
    // Sorted so files are copied and reported in a fixed order.
    std::sort(found.begin(), found.end());
    return found;
}

void CreateOwnerOnlyDir(const fs::path& dir) {
    std::error_code ec;
    // A folder that already exists is kept with whatever mode it has.
    if (fs::is_directory(dir, ec)) return;
    // A failure to create the parents is ignored here; it shows up as the mkdir error below.
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    // EEXIST is tolerated, and the check below then finds out whether the thing in the way is
    // really a folder.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw FileError(
            dir, "Cannot create the data folder \"" + dir.string() + "\": " + std::strerror(errno));
    if (!fs::is_directory(dir, ec))
        throw FileError(dir, "The data folder \"" + dir.string() + "\" is not a folder");
}

}  // namespace

fs::path ExecutablePath() {
    std::error_code ec;
    // Without /proc, the path stays empty and ChooseDataDir goes to the per-user folder.
    auto path = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : path;
}

fs::path InstalledShareDir(const fs::path& executable) {
    const fs::path bin = executable.parent_path();
    // "/usr/bin/fernlay" gives "/usr/share/fernlay" when that folder exists;
    // "/home/u/build/fernlay" gives empty.
    if (bin.filename() != "bin") return {};
    fs::path share = bin.parent_path() / "share" / "fernlay";
    std::error_code ec;
    return fs::is_directory(share, ec) ? share : fs::path();
}

fs::path HelpFilePath(const fs::path& executable) {
    // For "/opt/f/fernlay" this is "/opt/f/fernlay.hlp"; each folder is tried for "fernlay.hlp"
    // and then "fernlay.html".
    const fs::path beside = fs::path(executable).replace_extension(".hlp");
    std::vector<fs::path> folders{executable.parent_path()};
    if (fs::path share = InstalledShareDir(executable); !share.empty()) folders.push_back(share);
    std::error_code ec;
    for (const fs::path& folder : folders) {
        for (const char* ext : {".hlp", ".html"}) {
            fs::path candidate = folder / beside.filename().replace_extension(ext);
            if (fs::is_regular_file(candidate, ec)) return candidate;
        }
    }
    return beside;
}

fs::path UserDataDir(const char* xdgDataHome, const char* home) {
    // Relative values are invalid for the XDG variables and are ignored.
    if (xdgDataHome && xdgDataHome[0] == '/') return fs::path(xdgDataHome) / "fernlay";
    // A null home leaves a path relative to the current directory.
    return fs::path(home ? home : "") / ".local" / "share" / "fernlay";
}

fs::path UserDataDir() {
    const char* home = ::getenv("HOME");
    if (!home || !*home) {
        const passwd* pw = ::getpwuid(::geteuid());
        // With no password entry, "/" is used, so the path always has a base.
        home = pw ? pw->pw_dir : "/";
    }
    return UserDataDir(::getenv("XDG_DATA_HOME"), home);
}

bool CanCreateFilesIn(const fs::path& dir) {
    // mkstemp fills in the XXXXXX part to make a new, unique file, so no existing file is touched;
    // the probe is removed at once.
    std::string probe = (dir / ".fernlay-probe-XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

DataDirChoice ChooseDataDir(const fs::path& executable, const fs::path& userDir) {
    const fs::path exeDir = executable.parent_path();
    // An empty exeDir means the executable could not be found, so the per-user folder is used.
    if (!exeDir.empty() && InstalledShareDir(executable).empty() && CanCreateFilesIn(exeDir))
        return {exeDir, true, {}};

    DataDirChoice choice{userDir, false, {}};
    CreateOwnerOnlyDir(userDir);
    // Once the user folder holds any data file, nothing is copied again, so later runs never
    // overwrite the user's own files.
    if (!DataFilesIn(userDir).empty()) return choice;
    for (const fs::path& old : DataFilesIn(exeDir)) {
        // The new folder is private; every copied file is too.
        WriteBytes(userDir / old.filename(), ReadBytes(old), FileMode::OwnerOnly);
        choice.Copied.push_back(old.filename().string());
    }
    return choice;
}

fs::path DataDirFromEnvironment() {
    const char* named = ::getenv("FERNLAY_DATA_DIR");
    return named ? fs::path(named) : fs::path();
}

DataDirChoice ProgramDataDir(const fs::path& explicitDir) {
    if (explicitDir.empty()) return ChooseDataDir(ExecutablePath(), UserDataDir());
    std::error_code ec;
    // Made absolute against the current directory, so the same folder is still used if the
    // directory changes later.
    const fs::path dir = fs::absolute(explicitDir, ec);
    if (ec || !fs::is_directory(dir, ec))
        throw FileError(explicitDir,
                        "The data folder \"" + explicitDir.string() + "\" is not a folder");
    // BesideExecutable stays false even if the named folder is the executable's own.
    return {dir, false, {}};
}

}  // namespace platform
