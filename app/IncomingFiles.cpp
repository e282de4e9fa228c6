/*
 * Queues files handed in from outside the window, then gives them to the job commands' drop
 * handling. A single-shot timer polls until the main window is visible and no modal window is
 * active.
 */
#include "IncomingFiles.h"

#include <QApplication>

#include "JobCommands.h"
#include "MainForm.h"

namespace vidorra {

namespace {
constexpr int RetryMs = 250;
}  // namespace

TIncomingFiles::TIncomingFiles(TMainForm& AForm) : FForm(AForm) {
    FRetry.setSingleShot(true);
    FRetry.setInterval(RetryMs);
    connect(&FRetry, &QTimer::timeout, this, [this] { AddWhenFree(); });
}

void TIncomingFiles::Add(const std::vector<std::string>& AFiles) {
    if (AFiles.empty()) return;
    // Files given while others wait go behind them, so the order of arrival is kept.
    FPending.insert(FPending.end(), AFiles.begin(), AFiles.end());
    // Added from the event loop: the caller (start-up, the socket's handler) is done first.
    FRetry.start(0);
}

void TIncomingFiles::AddWhenFree() {
    if (FPending.empty()) return;
    // A modal window or a hidden form restarts the timer at 250 ms, and the files stay queued.
    if (QApplication::activeModalWidget() || !FForm.isVisible()) {
        FRetry.start(RetryMs);
        return;
    }
    // The queue is emptied before DropFiles runs, so files given during the drop form a new batch.
    const std::vector<std::string> files = std::exchange(FPending, {});
    FForm.JobCommands().DropFiles(files);
}

void TIncomingFiles::BringForward() {
    if (FForm.isMinimized()) FForm.showNormal();
    FForm.show();
    FForm.raise();
    FForm.activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

}  // namespace vidorra
