#include "ProgramMain.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

#include "ApplicationWindows.h"
#include "CloseSignals.h"
#include "CommandLine.h"
#include "FFLoadSDL.h"
#include "IncomingFiles.h"
#include "SingleInstance.h"

namespace vidorra {

namespace {

// The single-instance claim, the windows and the main loop; ARunning points to the windows while
// the loop runs.
int RunWindows(const bool& ACloseRequested, TApplicationWindows*& ARunning,
               const std::function<void(TApplicationWindows&)>& AAfterStart) {
    std::vector<std::string> arguments;
    for (const QString& argument : QApplication::arguments().mid(1)) arguments.push_back(argument.toStdString());
    const TCommandLine line = ParseCommandLine(arguments, QDir::currentPath().toStdString());

    TSingleInstance instance(TSingleInstance::RuntimeFolder());
    switch (instance.Claim(line.Files)) {
        case TSingleInstance::TRole::roHandedOver:
            return 0;
        case TSingleInstance::TRole::roAlone:
            std::fprintf(stderr, "vidorra: %s; this window runs on its own\n", instance.LastError().c_str());
            break;
        case TSingleInstance::TRole::roFirst:
            break;
    }

    TApplicationWindows windows(TMainFormEnvironment::ForThisProgram(line.Parameter));
    windows.Start();
    TIncomingFiles& incoming = windows.Incoming();
    instance.OnFilesReceived = [&incoming](const std::vector<std::string>& AFiles) {
        incoming.BringForward();
        incoming.Add(AFiles);
    };
    // After the saved job list, which the start-up brought back.
    incoming.Add(line.Files);
    if (AAfterStart) AAfterStart(windows);
    // A request to close that came while the windows started.
    if (ACloseRequested) {
        windows.CloseFromOutside();
        return 0;
    }
    ARunning = &windows;
    const int status = QApplication::exec();
    ARunning = nullptr;
    return status;
}

}  // namespace

int RunProgram(int AArgc, char** AArgv, const std::function<void(TApplicationWindows&)>& AAfterStart) {
    QApplication app(AArgc, AArgv);
    QApplication::setApplicationName(QStringLiteral("Vidorra"));
    QApplication::setApplicationDisplayName(QString());  // empty: X11 would append it to every window title
    QGuiApplication::setDesktopFileName(QStringLiteral("vidorra"));
    // From here on SIGTERM and SIGHUP close the program as File > Exit does; one that comes before
    // the windows are up closes them once they are.
    TCloseSignals closeSignals;
    bool closeRequested = false;
    TApplicationWindows* running = nullptr;
    closeSignals.OnSignal = [&closeRequested, &running](int) {
        if (closeRequested) return;  // closing already
        closeRequested = true;
        if (running) running->CloseFromOutside();
    };

    const int status = RunWindows(closeRequested, running, AAfterStart);
    // Every player has let go of its SDL copy with the windows.
    RemoveSDLCopyFolder();
    return status;
}

}  // namespace vidorra
