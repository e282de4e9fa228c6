// The progress display of vidorra-cli: the two gauges of the window (current task and whole run,
// with the window's arithmetic from ConversionProgress.h), the task's title line, the conversion
// speed and the time left. On a terminal the display is redrawn in place; otherwise each report
// becomes one plain line, at most one a second.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FFEncoderTypes.h"

namespace vidorra::cli {

using TClock = std::chrono::steady_clock;

// Speed and time left, measured from the progress reports as they arrive. With one task at a
// time a report of the next task starts its measure afresh; with several at once each running
// task is measured on its own and the speeds add up.
class TRunClock {
public:
    // The run starts at ANow with ATaskCount tasks, at most ASimultaneous of them at once.
    void Start(int ATaskCount, TClock::time_point ANow, int ASimultaneous = 1);
    // One progress report, arrived at ANow. ARunFraction, when given, is the share of the run done
    // (0..1; several tasks at once: by duration); otherwise each task is an equal share.
    void Report(const TProgressInfo& AInfo, TClock::time_point ANow, std::optional<double> ARunFraction = std::nullopt);
    // A task has ended: it no longer counts in the speed.
    void TaskEnded(int ATaskIndex);

    // Seconds of media converted per second by the running tasks, each from its first report to
    // its latest; nothing before two reports with a position of one task.
    std::optional<double> Speed() const;
    // Seconds until the running tasks have all ended, each at its speed; nothing while a speed or
    // a length is unknown.
    std::optional<std::int64_t> TaskSecondsLeft() const;
    // Seconds until the whole run ends: the time spent so far scaled by the share still to do.
    std::optional<std::int64_t> RunSecondsLeft() const;

private:
    struct TTaskClock {
        TClock::time_point FirstTime{};   // the task's first report with a position
        TClock::time_point Latest{};
        std::int64_t FirstPosition = -1;  // microseconds
        std::int64_t Position = -1;       // latest position, microseconds
        std::int64_t Length = -1;         // the task's length, microseconds
        std::optional<double> Speed() const;
    };
    int FTaskCount = 0;
    int FSimultaneous = 1;
    TClock::time_point FRunStart{};
    TClock::time_point FLatest{};
    std::map<int, TTaskClock> FRunning;  // by task index
    double FRunFraction = 0;             // share of the run done, 0..1
};

// What one redraw shows.
struct TProgressFigures {
    int Current = 0;  // gauge of the current task, 0..100
    int Total = 0;    // gauge of the whole run, 0..100
    std::string Title;
    int TaskIndex = 0;
    int TaskCount = 0;
    // The tasks converting at once (several at once only; empty: the one at TaskIndex).
    std::vector<int> RunningTasks;
    std::optional<double> Speed;
    std::optional<std::int64_t> TaskLeft;  // seconds
    std::optional<std::int64_t> RunLeft;   // seconds
};

// "[#####-----]" with AWidth cells between the brackets.
std::string GaugeText(int APercent, int AWidth);
// "hh:mm:ss" (hours not limited to 24), "--:--:--" when unknown.
std::string SecondsLeftText(std::optional<std::int64_t> ASeconds);
// "2.40x", "-" when unknown.
std::string SpeedText(std::optional<double> ASpeed);
// AText cut to at most AColumns characters (UTF-8 aware), with "..." at the end when cut.
std::string CutToColumns(const std::string& AText, int AColumns);

// One plain line per report: "progress task 1/3 45% run 15% speed 2.40x left 00:00:12 <title>";
// with several tasks at once "progress task 1,2,3/24 ..." numbers the running ones.
std::string PlainProgressLine(const TProgressFigures& AFigures);
// The block drawn on a terminal of AColumns columns: the title line, the task gauge with speed
// and time left, the run gauge with the task count and time left.
std::vector<std::string> TerminalProgressLines(const TProgressFigures& AFigures, int AColumns);

// Where the progress and the tasks' end lines go.
class TProgressView {
public:
    virtual ~TProgressView() = default;
    virtual void Show(const TProgressFigures& AFigures, TClock::time_point ANow) = 0;
    // A line of its own above the display (a task's end, a message).
    virtual void Print(const std::string& ALine) = 0;
    // Takes the display away; lines printed afterwards stand alone.
    virtual void Close() = 0;
};

// Redraws the block in place with cursor movements.
class TTerminalProgressView : public TProgressView {
public:
    TTerminalProgressView(std::ostream& AOut, int AColumns) : FOut(AOut), FColumns(AColumns) {}
    void Show(const TProgressFigures& AFigures, TClock::time_point ANow) override;
    void Print(const std::string& ALine) override;
    void Close() override;

private:
    void Erase();
    std::ostream& FOut;
    int FColumns;
    int FDrawnLines = 0;
    std::optional<TProgressFigures> FLast;
};

// Plain lines for a pipe or a file: a report is printed when AInterval has passed since the last
// printed one, or when the running tasks have changed.
class TPlainProgressView : public TProgressView {
public:
    TPlainProgressView(std::ostream& AOut, std::chrono::milliseconds AInterval) : FOut(AOut), FInterval(AInterval) {}
    void Show(const TProgressFigures& AFigures, TClock::time_point ANow) override;
    void Print(const std::string& ALine) override;
    void Close() override {}

private:
    std::ostream& FOut;
    std::chrono::milliseconds FInterval;
    std::optional<TClock::time_point> FLastPrinted;
    std::vector<int> FLastTasks;
};

}  // namespace vidorra::cli
