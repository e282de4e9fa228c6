#include "ProgramMain.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

#include "ApplicationWindows.h"
#include "CommandLine.h"
#include "IncomingFiles.h"
#include "SingleInstance.h"

namespace vidorra {

int RunProgram(int AArgc, char** AArgv, const std::function<void(TApplicationWindows&)>& AAfterStart) {
    QApplication app(AArgc, AArgv);
    QApplication::setApplicationName(QStringLiteral("Vidorra"));
    QApplication::setApplicationDisplayName(QString());  // empty: X11 would append it to every window title
    QGuiApplication::setDesktopFileName(QStringLiteral("vidorra"));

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
    return QApplication::exec();
}

}  // namespace vidorra
