// The main window's side of bench/add-folder: creates the program's windows as the program does,
// adds the folder named on the command line as "Add Folder..." adds it, and prints how long adding
// took, how many jobs it gave, how often the title showed the progress, and the longest time the
// window's event loop went without serving a 5 ms timer (how long the window could not answer):
// over the whole adding, and from the first job on (before it, the window loads the media
// libraries, as it does for the first file added in any way).
#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "ApplicationWindows.h"
#include "DriverEnvironment.h"
#include "JobCommands.h"
#include "MainForm.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QTemporaryDir home;  // settings and default folders of this run only
    vidorra::TApplicationWindows windows(vidorra::bench::DriverEnvironment(home));
    vidorra::TMainForm& form = windows.MainForm();
    windows.Start();
    QCoreApplication::processEvents();

    using clock = std::chrono::steady_clock;
    int titles = 0;
    QObject::connect(&form, &QWidget::windowTitleChanged, [&titles] { ++titles; });
    clock::time_point lastTick = clock::now();
    double longestStall = 0, longestStallWithJobs = 0;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const clock::time_point now = clock::now();
        const double stall = std::chrono::duration<double, std::milli>(now - lastTick).count();
        longestStall = std::max(longestStall, stall);
        if (!form.Jobs().empty()) longestStallWithJobs = std::max(longestStallWithJobs, stall);
        // Long ones are told as they happen, with the list's length then.
        if (stall > 100) std::fprintf(stderr, "stall of %.0f ms at %zu jobs\n", stall, form.Jobs().size());
        lastTick = now;
    });
    ticks.start(5);

    vidorra::TJobCommands& jobs = form.JobCommands();
    const clock::time_point start = clock::now();
    lastTick = start;
    jobs.AddFolders({argv[1]});
    while (jobs.AddingFolders()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = std::chrono::duration<double, std::milli>(clock::now() - start).count();
    std::printf("added %zu files in %.1f ms\n", form.Jobs().size(), ms);
    std::printf("progress shown %d times, longest event-loop stall %.1f ms, from the first job on %.1f ms\n", titles,
                longestStall, longestStallWithJobs);
    form.close();
    return 0;
}
