// The main window's side of bench/main-window: creates the program's windows as the program does,
// prints the wall-clock time (nanoseconds since the epoch) at which the main window is on the
// screen, then drops the files named on the command line on the window and prints how long adding
// them took. Runs on a real X server (the script starts Xvfb).
#include <QApplication>
#include <QWidget>
#include <QDropEvent>
#include <QMimeData>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <chrono>
#include <cstdio>

#include "ApplicationWindows.h"
#include "DriverEnvironment.h"
#include "MainForm.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir home;  // settings and default folders of this run only
    vidorra::TApplicationWindows windows(vidorra::bench::DriverEnvironment(home));
    vidorra::TMainForm& form = windows.MainForm();
    windows.Start();
    while (!(form.windowHandle() && form.windowHandle()->isExposed())) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto shown = std::chrono::system_clock::now();
    std::printf("shown_at_ns %lld\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(shown.time_since_epoch()).count()));
    std::fflush(stdout);

    QMimeData data;
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i) urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    data.setUrls(urls);
    const auto start = std::chrono::steady_clock::now();
    // As the window system delivers a drop: the drag enters, then the files are dropped.
    QDragEnterEvent enter(QPoint(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &enter);
    QDropEvent drop(QPointF(300, 200), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&form, &drop);
    while (static_cast<int>(form.Jobs().size()) < urls.size()) {
        QCoreApplication::processEvents();
        // A file that cannot be added (or a failure report) waits for the user: not a measurement.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            std::fprintf(stderr, "stopped by the window \"%s\" after %zu files\n", qPrintable(modal->windowTitle()),
                         form.Jobs().size());
            return 1;
        }
    }
    QCoreApplication::processEvents();  // the grid repaints with its rows
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("added %zu files in %.1f ms\n", form.Jobs().size(), ms);
    form.close();
    return 0;
}
