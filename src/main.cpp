// Fernlay: a command (fernlay send|resend|delete|log|--help) runs headless; otherwise the main
// screen opens over the data directory (beside the executable when it may be written there,
// else the per-user data folder, or the folder FERNLAY_DATA_DIR names).
#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <cstdio>

#include "app/main_screen.h"
#include "cli/run.h"
#include "platform/data_dir_lock.h"
#include "platform/error.h"
#include "platform/program_dirs.h"
#include "platform/screen_text.h"
#include "platform/texts.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/termination_signals.h"

int main(int argc, char** argv) {
    // Decided before anything of the screens exists: a command needs no display.
    if (cli::IsCommandLine(argc, argv)) return cli::Run(argc, argv);
    // A termination signal during start-up waits in the pipe until the window can close.
    ui::termination::Install();
    QApplication app(argc, argv);
    // Qt's own dialogs (file chooser, Yes/No buttons) speak Japanese like the rest of the
    // program when the translations are installed; otherwise they stay in English.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTexts);
    platform::DataDirChoice data;
    try {
        data = platform::ProgramDataDir(platform::DataDirFromEnvironment());
    } catch (const platform::Error& e) {
        QMessageBox::critical(nullptr, QStringLiteral("Fernlay"),
                              ui::ToQt(app::MainScreen::ErrorText(e)));
        return 1;
    }
    // Held for the whole run, until the window has written the data files back.
    const platform::DataDirLock lock(data.Dir, platform::kDataDirLockWait);
    if (lock.state() == platform::DataDirLock::State::Busy) {
        const auto& t = platform::texts();
        const std::string text = t.FieldOpen + platform::Utf8ToSjis(data.Dir.string()) +
                                 t.FieldClose + t.DataFolderInUseScreen;
        // Also for whoever started it from a terminal or a script.
        std::fprintf(stderr, "fernlay: %s\n", platform::SjisToUtf8(text).c_str());
        QMessageBox::critical(nullptr, QStringLiteral("Fernlay"), ui::ToQt(text));
        return 3;
    }
    ui::MainWindow window(data.Dir);
    window.InstallTerminationHandlers();
    window.show();
    return app.exec();
}
