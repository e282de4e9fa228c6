// The main window's side of bench/preview: plays the file named on the command line in the preview
// panel from start to end (on the X server the script started) and prints the pictures shown and
// dropped and the playback's wall time.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <chrono>
#include <cstdio>

#include "ApplicationWindows.h"
#include "DriverEnvironment.h"
#include "JobCommands.h"
#include "MainForm.h"
#include "Preview.h"
#include "PreviewPanel.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QTemporaryDir home;
    vidorra::TApplicationWindows windows(vidorra::bench::DriverEnvironment(home));
    vidorra::TMainForm& form = windows.MainForm();
    windows.Start();
    while (!(form.windowHandle() && form.windowHandle()->isExposed())) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    form.JobCommands().DropFiles({argv[1]});
    if (form.Jobs().size() != 1) {
        std::fprintf(stderr, "cannot add %s\n", argv[1]);
        return 1;
    }
    vidorra::TPreview& preview = form.Preview();
    const auto start = std::chrono::steady_clock::now();
    form.PreviewPanel->btnPlay->click();
    // The event loop runs as in the program; a timer looks at the preview now and then.
    QEventLoop loop;
    QTimer check;
    bool played = false;
    QObject::connect(&check, &QTimer::timeout, [&] {
        played = played || preview.Active();
        if (played && !preview.Active()) loop.quit();
    });
    check.start(100);
    loop.exec();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("shown %d dropped %d wall %.2f\n", form.FFPlayer().ShownPictures(), form.FFPlayer().DroppedPictures(),
                seconds);
    form.close();
    return 0;
}
