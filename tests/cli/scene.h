#pragma once
// One command-line run's world: a data directory with the profile "demo" and the recipient
// 田中, a work directory with the file to send, and local FTP and SMTP servers whose ports the
// profile names.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/demo_data.h"
#include "app/send_e2e_servers.h"
#include "app/send_log.h"
#include "app/temp_dir.h"
#include "command_runner.h"
#include "peers/require_server.h"

namespace clitest {

namespace fs = std::filesystem;

inline std::string S(const std::string& utf8) { return platform::Utf8ToSjis(utf8); }

struct Scene {
    apptest::TempDir data, work;
    std::unique_ptr<apptest::LocalServers> servers;
    // The file to send (UTF-8 name) and the bytes the server stores it under.
    const std::string fileName = "報告 書.txt";

    explicit Scene(const apptest::ProfileOptions& profile = {.popAuth = "0"}) {
        apptest::WriteDemoData(data.path(), profile);
    }

    // False when the servers cannot run here. readLimit: bytes per second the FTP server takes.
    bool StartServers(int readLimit = 0) {
        servers = std::make_unique<apptest::LocalServers>(work.path() / "srv", false, readLimit);
        if (servers->Ready()) servers->WritePorts(data.path(), "demo");
        return servers->Ready();
    }

    // The profile "demo" with changes, written over User.Inf.
    void ChangeProfile(const std::function<void(settings::TSenderProfile&)>& change) const {
        settings::TSenderProfile p = apptest::DemoProfile({.popAuth = "0"});
        change(p);
        platform::WriteLines(data.path() / "User.Inf", {settings::FormatProfileLine(p)});
    }

    fs::path File() const { return work.path() / fileName; }
    void WriteFile(std::size_t size) const {
        std::ofstream(File(), std::ios::binary) << std::string(size, 'x');
    }

    // The command with this scene's data folder.
    Result Run(std::vector<std::string> args, const Options& options = {}) const {
        args.insert(args.begin() + (args.empty() ? 0 : 1), {"--data-dir", data.path().string()});
        return RunCommand(args, options);
    }

    std::vector<std::string> LogLines() const {
        const fs::path log = data.path() / "Log.dat";
        return fs::exists(log) ? platform::ReadLines(log) : std::vector<std::string>{};
    }

    // A file on the FTP server: dir below the log-in folder, name as stored (Shift_JIS).
    fs::path Stored(const std::string& dir, const std::string& utf8Name) const {
        return servers->FtpHome() / dir / fs::path(S(utf8Name));
    }
    std::vector<std::string> Mails() const { return apptest::ReadMailJson(servers->Maildir()); }

    // An earlier send of utf8Name into dir (below the start folder /www) to 田中, logged as
    // Log.dat holds it; returns its record.
    std::string LogSend(const std::string& utf8Name, const std::string& dir, std::int64_t size,
                        const std::string& ftpPassword = "ftppass") const {
        app::LogRecordSource src;
        src.FileName = S(utf8Name);
        src.RecipientName = S("田中");
        src.DirectoryText = dir;
        src.FtpHost = "127.0.0.1";
        src.FtpPort = servers ? servers->FtpPort() : 21;
        src.FtpUserId = "fern";
        src.FtpPassword = ftpPassword;
        src.StartFolder = "/www";
        src.FileSize = size;
        std::tm day{};
        day.tm_year = 126, day.tm_mon = 2, day.tm_mday = 14;
        const std::string record = app::MakeLogRecord(day, src);
        std::vector<std::string> lines = LogLines();
        lines.push_back(record);
        platform::WriteLines(data.path() / "Log.dat", lines, platform::FileMode::OwnerOnly);
        return record;
    }
};

#define START_SERVERS_OR_SKIP(scene)                                   \
    do {                                                               \
        if (!(scene).StartServers())                                   \
            FERNLAY_SERVER_UNAVAILABLE("FTP and SMTP on 127.0.0.1: " + \
                                       (scene).servers->Problem());    \
    } while (0)

}  // namespace clitest
