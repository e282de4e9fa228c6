// Vidorra's program entry: the application, the windows in their order, the main loop.
#include <QApplication>

#include <optional>

#include "ApplicationWindows.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vidorra"));
    QApplication::setApplicationDisplayName(QString());  // empty until the main window sets it
    const QStringList arguments = QApplication::arguments();
    const std::optional<std::string> parameter =
        arguments.size() > 1 ? std::optional<std::string>(arguments.at(1).toStdString()) : std::nullopt;
    vidorra::TApplicationWindows windows(vidorra::TMainFormEnvironment::ForThisProgram(parameter));
    windows.Start();
    return QApplication::exec();
}
