// The crop window's "Detect" button without its widgets: the search for the source's black bars
// on a thread of its own (the window stays responsive), what a finished search puts into the four
// crop boxes, and the texts it reports. The bars themselves are picture/BarDetection.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "BarDetection.h"
#include "CropGeometry.h"

class QObject;

namespace vidorra {

inline constexpr const char* DetectCaption = "Detect";
inline constexpr const char* DetectHint = "Find the black bars around the picture and select the picture inside them";

// What Detect puts into the crop boxes for a search's result, in the window's frame of AFrameWidth
// x AFrameHeight (the upright picture the left preview shows): the picture inside the bars. The
// aspect and the adjustments stay; nothing reaches the job before "Apply" or "OK".
struct TDetectedCrop {
    bool Usable = false;
    TCropEdits Edits;
    std::string ErrorText;  // when not usable: the report
    std::string Summary;    // when usable: the bars and how many pictures agreed
};
TDetectedCrop DetectedCrop(const TBarDetection& ADetection, int AFrameWidth, int AFrameHeight);

// One search at a time on a worker thread; the result comes back on the thread that started it
// (which must run an event loop), unless the search was cancelled meanwhile.
class TBarSearch {
public:
    using TDone = std::function<void(const TBarDetection&)>;

    TBarSearch();
    ~TBarSearch();  // cancels and waits
    TBarSearch(const TBarSearch&) = delete;
    TBarSearch& operator=(const TBarSearch&) = delete;

    // False while a search runs (nothing starts then).
    bool Start(const std::string& AFileName, TDone ADone);
    bool Running() const { return FRunning; }
    // Ends a running search without its result; waits for the worker while the user-interface
    // thread's pending work keeps running.
    void Cancel();

private:
    void Finish(unsigned ARun, const TBarDetection& ADetection);

    std::unique_ptr<QObject> FReceiver;  // the starting thread's object the result is queued to
    std::thread FWorker;
    std::atomic<bool> FCancel{false};
    std::atomic<bool> FWorkerDone{true};
    bool FRunning = false;
    unsigned FRun = 0;  // results of an earlier (cancelled) run are dropped
    TDone FDone;
};

}  // namespace vidorra
