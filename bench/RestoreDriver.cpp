// The main window's side of bench/restore-list: creates the program's windows as the program
// does, with the saved job list named on the command line, and prints the wall-clock times
// (nanoseconds since the epoch) at which the main window is on the screen and at which every
// restored job has been checked (its source opened again), then the number of jobs shown. Runs on
// a real X server (the script starts Xvfb).
#include <QApplication>
#include <QTemporaryDir>
#include <QWindow>

#include <chrono>
#include <cstdio>

#include "ApplicationWindows.h"
#include "DriverEnvironment.h"
#include "JobListKeeper.h"
#include "MainForm.h"

namespace {

long long NowNs() {
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s JOBLIST\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QTemporaryDir home;  // settings and default folders of this run only
    vidorra::TMainFormEnvironment environment = vidorra::bench::DriverEnvironment(home);
    environment.JobListFile = argv[1];
    vidorra::TApplicationWindows windows(environment);
    vidorra::TMainForm& form = windows.MainForm();
    windows.Start();
    while (!(form.windowHandle() && form.windowHandle()->isExposed())) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    std::printf("shown_at_ns %lld\n", NowNs());
    vidorra::TJobListKeeper* keeper = form.JobListKeeper();
    while (keeper && keeper->Restoring()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();  // the grid repaints with its rows
    std::printf("checked_at_ns %lld\n", NowNs());
    std::printf("jobs %zu\n", form.Jobs().size());
    std::fflush(stdout);
    form.close();
    return 0;
}
