/*
 * Turns a finished black-bar search into crop-box values or an error report, and runs that search
 * on a worker thread whose result is queued back to the thread that started it. Start hands the
 * worker a run number and the shared cancel flag. The queued Finish call delivers a result only
 * while that number is still current. Cancel and the destructor raise the number, so a result
 * already queued for an earlier run is dropped. Cancel keeps this thread's pending messages
 * running while it waits, because the worker may be waiting on this thread.
 */
#include "CropDetection.h"

#include <QObject>

#include <chrono>

#include "FFUtilsThread.h"

namespace vidorra {

namespace {

std::string SizeText(int AWidth, int AHeight) { return std::to_string(AWidth) + "x" + std::to_string(AHeight); }

}  // namespace

TDetectedCrop DetectedCrop(const TBarDetection& ADetection, int AFrameWidth, int AFrameHeight) {
    TDetectedCrop crop;
    const std::string failed = "Error detecting black bars: ";
    if (!ADetection.Found) {
        crop.ErrorText = failed + ADetection.Error;
    } else if (AFrameWidth <= 0 || AFrameHeight <= 0) {
        crop.ErrorText = failed + "the original preview shows no picture to select from";
    } else if (ADetection.Width != AFrameWidth || ADetection.Height != AFrameHeight) {
        crop.ErrorText = failed + "the bars were found in a " + SizeText(ADetection.Width, ADetection.Height) +
                         " picture, the original preview shows " + SizeText(AFrameWidth, AFrameHeight);
    } else {
        crop.Usable = true;
        crop.Edits = EditsFromMargins(ADetection.Margins, AFrameWidth, AFrameHeight);
        crop.Summary = "Black bars " + MarginsText(ADetection.Margins) + ": " + AgreementText(ADetection);
    }
    return crop;
}

TBarSearch::TBarSearch() : FReceiver(std::make_unique<QObject>()) {}

TBarSearch::~TBarSearch() { Cancel(); }

bool TBarSearch::Start(const std::string& AFileName, TDone ADone) {
    if (FRunning) return false;
    if (FWorker.joinable()) FWorker.join();  // the previous search has handed over its result
    FRunning = true;
    FDone = std::move(ADone);
    FCancel = false;
    FWorkerDone = false;
    // Finish compares this number against FRun, so a result from a run that was cancelled, or
    // replaced by a later one, is ignored.
    const unsigned run = ++FRun;
    QObject* receiver = FReceiver.get();
    FWorker = std::thread([this, run, receiver, AFileName] {
        const TBarDetection found = DetectBars(AFileName, &FCancel);
        // Queued to the starting thread; dropped by Qt if the receiver is gone by then.
        PostToThreadOf(receiver, [this, run, found] { Finish(run, found); });
        // This is set only after the result is posted, so Cancel's wait loop also covers the
        // posting.
        FWorkerDone = true;
    });
    return true;
}

void TBarSearch::Finish(unsigned ARun, const TBarDetection& ADetection) {
    if (ARun != FRun || !FRunning) return;  // cancelled meanwhile
    FRunning = false;
    if (FWorker.joinable()) FWorker.join();
    // The callback is moved out and FRunning is already cleared, so the callback itself may call
    // Start again without being refused.
    const TDone done = std::move(FDone);
    FDone = nullptr;
    if (done) done(ADetection);
}

void TBarSearch::Cancel() {
    ++FRun;  // a result already queued is dropped
    FRunning = false;
    FDone = nullptr;
    // There is no worker to wait for: either none was started or Finish has already joined it.
    if (!FWorker.joinable()) return;
    FCancel = true;
    // The worker may wait for this thread (the engine's log lines are delivered here).
    while (!FWorkerDone) {
        // A result posted meanwhile runs Finish here, which returns at once because FRun has
        // changed.
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FWorker.join();
}

}  // namespace vidorra
