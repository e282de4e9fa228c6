/*
 * Turns progress reports into the figures and text of the progress display. TRunClock keeps one
 * clock per running task, keyed by task index; Report updates those clocks and the run's done
 * share, and Speed, TaskSecondsLeft and RunSecondsLeft read them back. The text helpers build
 * gauges, times and speeds, which PlainProgressLine and TerminalProgressLines put together into
 * one line or a three-line block. The terminal view redraws its block over the lines it drew last
 * and keeps it below each printed line; the plain view holds lines back by time unless the running
 * tasks change. Start resets everything, so it comes before the run's first Report.
 */
#include "CliProgress.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "ConversionProgress.h"
#include "FFUtils.h"
#include "VideoFile.h"

namespace vidorra::cli {

namespace {

// Zero and NoPositionYet and anything above it mean no usable position, so such a report leaves
// the task's speed unmeasured.
bool HasPosition(const TProgressInfo& AInfo) {
    return AInfo.CurrentDuration > 0 && AInfo.CurrentDuration < NoPositionYet;
}

double Seconds(TClock::duration ADuration) { return std::chrono::duration<double>(ADuration).count(); }

// ANSI: cursor up N lines, and clear the whole line.
std::string CursorUp(int ALines) { return "\x1b[" + std::to_string(ALines) + "A"; }
constexpr const char* ClearLine = "\r\x1b[2K";

}  // namespace

// Resetting the whole object drops the task clocks of an earlier run; an ASimultaneous of 0 or
// less acts as one at a time.
void TRunClock::Start(int ATaskCount, TClock::time_point ANow, int ASimultaneous) {
    *this = TRunClock{};
    FTaskCount = ATaskCount;
    FSimultaneous = std::max(1, ASimultaneous);
    FRunStart = ANow;
    FLatest = ANow;
}

void TRunClock::Report(const TProgressInfo& AInfo, TClock::time_point ANow, std::optional<double> ARunFraction) {
    FLatest = ANow;
    // One task at a time: a report of another task means the earlier one has ended.
    if (FSimultaneous <= 1)
        for (auto it = FRunning.begin(); it != FRunning.end();)
            it = it->first != AInfo.TaskIndex ? FRunning.erase(it) : std::next(it);
    // A task seen for the first time gets a clock whose positions and length are all -1.
    TTaskClock& task = FRunning[AInfo.TaskIndex];
    task.Latest = ANow;
    // A task measuring its loudness has converted nothing yet: its speed starts with the conversion.
    if (!AInfo.Measuring) task.Length = AInfo.TotalDuration;
    if (HasPosition(AInfo) && !AInfo.Measuring) {
        // The first position and its time are taken once per task, so the speed is measured from
        // the first report with a position.
        if (task.FirstPosition < 0) {
            task.FirstPosition = AInfo.CurrentDuration;
            task.FirstTime = ANow;
        }
        task.Position = AInfo.CurrentDuration;
    }
    if (ARunFraction) {
        FRunFraction = std::clamp(*ARunFraction, 0.0, 1.0);
    } else if (FTaskCount > 0) {
        double share = 0;
        if (task.Position > 0 && task.Length > 0)
            share = std::min(1.0, static_cast<double>(task.Position) / static_cast<double>(task.Length));
        // Example: task index 1 of 4 at half its length gives (1 + 0.5) / 4 = 0.375; a negative
        // index counts as 0. With no tasks and no ARunFraction the share stays as it was.
        FRunFraction = std::clamp((std::max(0, AInfo.TaskIndex) + share) / FTaskCount, 0.0, 1.0);
    }
}

void TRunClock::TaskEnded(int ATaskIndex) { FRunning.erase(ATaskIndex); }

std::optional<double> TRunClock::TTaskClock::Speed() const {
    if (FirstPosition < 0 || Position <= FirstPosition) return std::nullopt;
    const double wall = Seconds(Latest - FirstTime);
    if (wall <= 0) return std::nullopt;
    // Positions are microseconds, so this is media seconds per wall second: 30,000,000 µs gained
    // in 10 s gives 3.0.
    return static_cast<double>(Position - FirstPosition) / 1e6 / wall;
}

// Tasks without a speed yet are skipped; the result is empty only when none of the running tasks
// has one.
std::optional<double> TRunClock::Speed() const {
    std::optional<double> total;
    for (const auto& [index, task] : FRunning)
        if (const std::optional<double> speed = task.Speed()) total = total.value_or(0) + *speed;
    return total;
}

std::optional<std::int64_t> TRunClock::TaskSecondsLeft() const {
    std::optional<std::int64_t> longest;
    for (const auto& [index, task] : FRunning) {
        const std::optional<double> speed = task.Speed();
        // One task without a speed or length makes the whole answer unknown rather than too short.
        if (!speed || *speed <= 0 || task.Length <= 0) return std::nullopt;
        const double left = static_cast<double>(std::max<std::int64_t>(0, task.Length - task.Position)) / 1e6 / *speed;
        // The longest of the tasks decides, rounded: 60 media seconds left at 2.0x gives 30; with
        // no running tasks the result stays empty.
        longest = std::max(longest.value_or(0), static_cast<std::int64_t>(std::llround(left)));
    }
    return longest;
}

std::optional<std::int64_t> TRunClock::RunSecondsLeft() const {
    // A share of 0 would divide by zero; it also means nothing is known yet.
    if (FRunFraction <= 0) return std::nullopt;
    const double spent = Seconds(FLatest - FRunStart);
    // Example: 100 s spent at a share of 0.25 gives 100 × 0.75 / 0.25 = 300 s left.
    return static_cast<std::int64_t>(std::llround(spent * (1 - FRunFraction) / FRunFraction));
}

std::string GaugeText(int APercent, int AWidth) {
    // Integer division rounds the filled cells down: 45% of 20 cells gives 9.
    const int filled = std::clamp(APercent, 0, 100) * AWidth / 100;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') + std::string(static_cast<std::size_t>(AWidth - filled), '-') + "]";
}

std::string SecondsLeftText(std::optional<std::int64_t> ASeconds) {
    if (!ASeconds || *ASeconds < 0) return "--:--:--";
    // LengthText takes microseconds, hence the scaling.
    return LengthText(*ASeconds * 1'000'000);  // the job list's "hh:mm:ss"
}

std::string SpeedText(std::optional<double> ASpeed) {
    if (!ASpeed) return "-";
    return FormatText("%.2fx", *ASpeed);
}

std::string CutToColumns(const std::string& AText, int AColumns) {
    // A character is counted by its lead byte: every byte that is not a UTF-8 continuation byte
    // (10xxxxxx).
    auto isLead = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
    const auto columns = std::count_if(AText.begin(), AText.end(), isLead);
    if (columns <= AColumns) return AText;
    // Room is kept for "...": a text of 10 characters cut to 8 keeps 5; keep never goes below 0.
    const int keep = std::max(0, AColumns - 3);
    int seen = 0;
    std::size_t end = 0;
    for (; end < AText.size(); ++end)
        if (isLead(AText[end]) && seen++ == keep) break;
    return AText.substr(0, end) + "...";
}

namespace {

// "1" for the task at TaskIndex, or "1,2,3" for the tasks running at once.
std::string TaskNumbers(const TProgressFigures& AFigures) {
    if (AFigures.RunningTasks.empty()) return std::to_string(AFigures.TaskIndex + 1);
    std::string numbers;
    for (int task : AFigures.RunningTasks) numbers += (numbers.empty() ? "" : ",") + std::to_string(task + 1);
    return numbers;
}

}  // namespace

std::string PlainProgressLine(const TProgressFigures& AFigures) {
    return "progress task " + TaskNumbers(AFigures) + "/" + std::to_string(AFigures.TaskCount) + " " +
           std::to_string(AFigures.Current) + "% run " + std::to_string(AFigures.Total) + "% speed " +
           SpeedText(AFigures.Speed) + " left " + SecondsLeftText(AFigures.RunLeft) + " " + AFigures.Title;
}

std::vector<std::string> TerminalProgressLines(const TProgressFigures& AFigures, int AColumns) {
    // Example: 80 columns give a gauge of 80 - 46 = 34 cells; the fixed text of each gauge line
    // takes about 46 columns.
    const int columns = std::max(20, AColumns);
    const int gauge = std::clamp(columns - 46, 10, 40);
    auto percent = [](int AValue) { return FormatText("%3d%%", AValue); };
    const std::string task = "task " + GaugeText(AFigures.Current, gauge) + " " + percent(AFigures.Current) +
                             "  speed " + SpeedText(AFigures.Speed) + "  left " + SecondsLeftText(AFigures.TaskLeft);
    const std::string tasks = AFigures.RunningTasks.size() > 1 ? "  tasks " : "  task ";
    const std::string run = "run  " + GaugeText(AFigures.Total, gauge) + " " + percent(AFigures.Total) + tasks +
                            TaskNumbers(AFigures) + " of " + std::to_string(AFigures.TaskCount) +
                            "  left " + SecondsLeftText(AFigures.RunLeft);
    // One column less than the terminal has, so that no line wraps and the redraw stays in place.
    return {CutToColumns(AFigures.Title, columns - 1), CutToColumns(task, columns - 1), CutToColumns(run, columns - 1)};
}

// Moves up over the block, clears each line on the way down, then moves up again so that the next
// output starts where the block began.
void TTerminalProgressView::Erase() {
    if (FDrawnLines == 0) return;
    // The cursor sits at the start of the line below the block.
    FOut << CursorUp(FDrawnLines);
    for (int i = 0; i < FDrawnLines; ++i) FOut << ClearLine << "\n";
    FOut << CursorUp(FDrawnLines);
    FDrawnLines = 0;
}

void TTerminalProgressView::Show(const TProgressFigures& AFigures, TClock::time_point) {
    const std::vector<std::string> lines = TerminalProgressLines(AFigures, FColumns);
    // The new block is written over the old one line by line, each line cleared first so no longer
    // old text stays behind it.
    if (FDrawnLines > 0) FOut << CursorUp(FDrawnLines);
    for (const std::string& line : lines) FOut << ClearLine << line << "\n";
    FDrawnLines = static_cast<int>(lines.size());
    // The figures are kept so that Print can draw the block again under a printed line.
    FLast = AFigures;
    FOut << std::flush;
}

void TTerminalProgressView::Print(const std::string& ALine) {
    Erase();
    FOut << ALine << "\n";
    // The block is drawn again below the new line, so it stays at the bottom; before the first
    // Show nothing is drawn.
    if (FLast) Show(*FLast, TClock::now());
    FOut << std::flush;
}

void TTerminalProgressView::Close() {
    Erase();
    // With the figures dropped, later Print calls write their lines alone.
    FLast.reset();
    FOut << std::flush;
}

void TPlainProgressView::Show(const TProgressFigures& AFigures, TClock::time_point ANow) {
    // A single task is compared as a set of one, TaskIndex, so both cases use the same test.
    const std::vector<int> tasks = AFigures.RunningTasks.empty() ? std::vector<int>{AFigures.TaskIndex} : AFigures.RunningTasks;
    const bool newTasks = tasks != FLastTasks;
    // A report is skipped only when the tasks are unchanged and less than FInterval has passed;
    // the first report always prints.
    if (!newTasks && FLastPrinted && ANow - *FLastPrinted < FInterval) return;
    FLastTasks = tasks;
    FLastPrinted = ANow;
    FOut << PlainProgressLine(AFigures) << "\n" << std::flush;
}

void TPlainProgressView::Print(const std::string& ALine) { FOut << ALine << "\n" << std::flush; }

}  // namespace vidorra::cli
