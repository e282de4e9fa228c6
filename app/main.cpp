// Vidorra's program entry: the application; the hand-over to a Vidorra that runs already for this
// user, if any; then the windows in their order, the files of the command line, the main loop.
#include <QApplication>
#include <QDir>

#include <cstdio>

#include "ApplicationWindows.h"
#include "CommandLine.h"
#include "IncomingFiles.h"
#include "SingleInstance.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vidorra"));
    QApplication::setApplicationDisplayName(QString());  // empty: X11 would append it to every window title
    QGuiApplication::setDesktopFileName(QStringLiteral("vidorra"));

    std::vector<std::string> arguments;
    for (const QString& argument : QApplication::arguments().mid(1)) arguments.push_back(argument.toStdString());
    const vidorra::TCommandLine line = vidorra::ParseCommandLine(arguments, QDir::currentPath().toStdString());

    vidorra::TSingleInstance instance(vidorra::TSingleInstance::RuntimeFolder());
    switch (instance.Claim(line.Files)) {
        case vidorra::TSingleInstance::TRole::roHandedOver:
            return 0;
        case vidorra::TSingleInstance::TRole::roAlone:
            std::fprintf(stderr, "vidorra: %s; this window runs on its own\n", instance.LastError().c_str());
            break;
        case vidorra::TSingleInstance::TRole::roFirst:
            break;
    }

    vidorra::TApplicationWindows windows(vidorra::TMainFormEnvironment::ForThisProgram(line.Parameter));
    windows.Start();
    vidorra::TIncomingFiles& incoming = windows.Incoming();
    instance.OnFilesReceived = [&incoming](const std::vector<std::string>& AFiles) {
        incoming.BringForward();
        incoming.Add(AFiles);
    };
    incoming.Add(line.Files);
    return QApplication::exec();
}
