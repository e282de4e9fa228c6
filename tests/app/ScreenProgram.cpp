/*
 * Starts a private X server, points Qt and SDL at it, and builds the program's windows with the
 * config, runtime, documents, job list and settings files all under the test's temporary folder.
 * The windows are kept only if the main window is exposed within ten seconds, so Running() is
 * false otherwise.
 */
#include "ScreenProgram.h"

#include <QSettings>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace vidorra::test {

TScreenProgram::TScreenProgram(int AWidth, int AHeight) : FXvfb(AWidth, AHeight) {
    // Without Xvfb no QApplication is created and FWindows stays empty.
    if (!FXvfb.Running()) return;
    FXvfb.UseForQtAndSDL();
    ::setenv("XDG_CONFIG_HOME", FTemp.File("config").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", FTemp.Path().c_str(), 1);
    // Static because QApplication keeps references to argc and argv for its whole lifetime.
    static int argc = 1;
    static char name[] = "vidorra";
    static char* argv[] = {name, nullptr};
    FApplication = std::make_unique<QApplication>(argc, argv);

    TMainFormEnvironment environment = TMainFormEnvironment::ForThisProgram(std::nullopt);
    environment.ApplicationFolder = BinDir() + "/";
    environment.SkinFolder = SkinFolder(environment.ApplicationFolder);
    environment.DataFolder = CatalogueFolder(environment.ApplicationFolder);
    environment.DocumentsFolder = FTemp.File("Documents");
    std::filesystem::create_directories(environment.DocumentsFolder);
    environment.JobListFile = FTemp.File("data/joblist.json");
    const std::string settings = FTemp.File("Vidorra.conf");
    environment.OpenSettingsStore = [settings] {
        return std::make_unique<QSettings>(QString::fromStdString(settings), QSettings::IniFormat);
    };
    auto windows = std::make_unique<TApplicationWindows>(std::move(environment));
    windows->Start();
    TMainForm& form = windows->MainForm();
    // If the window never gets exposed, the windows are destroyed when this scope ends.
    if (PumpUntil([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }, std::chrono::seconds(10)))
        FWindows = std::move(windows);
}

TScreenProgram::~TScreenProgram() {
    if (FWindows) FWindows->MainForm().close();
    // The windows go before the QApplication, since Qt widgets must not outlive it.
    FWindows.reset();
    FApplication.reset();
}

}  // namespace vidorra::test
