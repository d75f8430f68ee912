// Ctrl+C or SIGTERM during a command: the running upload stops at once, nothing half-sent is
// logged or announced, and the data files are written back as at any other end.
#include <gtest/gtest.h>
#include <signal.h>

#include <thread>

#include "scene.h"

namespace clitest {
namespace {

using namespace std::chrono_literals;

TEST(Interruption, ASignalStopsTheUploadAndNothingIsLogged) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Scene scene;
        // 64 KiB a second: the 4 MiB file takes a minute, so the signal comes mid-upload.
        if (!scene.StartServers(64 * 1024))
            FERNLAY_SERVER_UNAVAILABLE("FTP and SMTP on 127.0.0.1: " + scene.servers->Problem());
        scene.WriteFile(4 << 20);
        scene.LogSend("earlier.txt", "\\", 1);
        const auto logBefore = scene.LogLines();
        fs::remove(scene.data.path() / "Defult.ini");

        RunningCommand command({"send", scene.File().string(), "--to", "田中", "--data-dir",
                                scene.data.path().string()});
        const fs::path stored = scene.Stored("www", scene.fileName);
        for (int i = 0; i < 200 && !(fs::exists(stored) && fs::file_size(stored) > 0); ++i)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(fs::exists(stored)) << "the upload never started";
        command.Signal(signal);
        const Result r = command.Wait(30s);

        EXPECT_EQ(r.status, 130) << r.err;
        EXPECT_LT(fs::file_size(stored), std::uintmax_t{4 << 20}) << "it ran to its end";
        EXPECT_EQ(r.out, "") << "no entry key: nothing was logged";
        EXPECT_EQ(scene.LogLines(), logBefore);
        EXPECT_TRUE(scene.Mails().empty());
        // Written back as at any end: the settings file removed above is there again.
        EXPECT_TRUE(fs::exists(scene.data.path() / "Defult.ini"));
    }
}

}  // namespace
}  // namespace clitest
