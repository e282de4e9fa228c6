// The progress display of vidorra-cli: speed and time left from the reports, the terminal block
// redrawn in place, and the plain lines for a pipe.
#include <gtest/gtest.h>

#include <sstream>

#include "CliProgress.h"

namespace vidorra::cli {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t Second = 1000000;

TProgressInfo Report(int ATask, std::int64_t AAt, std::int64_t ALength) {
    TProgressInfo info;
    info.TaskIndex = ATask;
    info.CurrentDuration = AAt;
    info.TotalDuration = ALength;
    return info;
}

TEST(RunClock, MeasuresSpeedAndTimeLeftFromTheReports) {
    const TClock::time_point t0{};
    TRunClock clock;
    clock.Start(2, t0);
    EXPECT_FALSE(clock.Speed());
    EXPECT_FALSE(clock.RunSecondsLeft());

    // Before the first picture the engine reports 10^16: no position yet.
    clock.Report(Report(0, 10'000'000'000'000'000, 20 * Second), t0 + 500ms);
    EXPECT_FALSE(clock.Speed());
    clock.Report(Report(0, 1 * Second, 20 * Second), t0 + 1s);
    EXPECT_FALSE(clock.Speed()) << "one position tells no speed";
    clock.Report(Report(0, 5 * Second, 20 * Second), t0 + 3s);
    ASSERT_TRUE(clock.Speed());
    EXPECT_DOUBLE_EQ(*clock.Speed(), 2.0);           // 4 s of media in 2 s
    EXPECT_EQ(clock.TaskSecondsLeft(), 8);            // 15 s of media at 2x
    EXPECT_EQ(clock.RunSecondsLeft(), 21);            // 1/8 of the run in 3 s: 7 x 3 s to go

    // The next task measures afresh.
    clock.Report(Report(1, 2 * Second, 10 * Second), t0 + 12s);
    EXPECT_FALSE(clock.Speed());
    EXPECT_EQ(clock.RunSecondsLeft(), 8);             // 60 % done in 12 s

    // An undetermined length: a speed, but no time left for the task.
    clock.Report(Report(1, 4 * Second, -1), t0 + 13s);
    EXPECT_DOUBLE_EQ(*clock.Speed(), 2.0);
    EXPECT_FALSE(clock.TaskSecondsLeft());
}

// Several tasks at once: each is measured on its own, the speeds add up, the time left is the
// longest task's, and the run's share comes from the caller (by duration).
TEST(RunClock, SeveralTasksAtOnceAddTheirSpeeds) {
    const TClock::time_point t0{};
    TRunClock clock;
    clock.Start(4, t0, 2);
    clock.Report(Report(0, 1 * Second, 20 * Second), t0 + 1s, 0.05);
    clock.Report(Report(1, 1 * Second, 10 * Second), t0 + 1s, 0.05);
    clock.Report(Report(0, 5 * Second, 20 * Second), t0 + 3s, 0.2);  // 2x
    EXPECT_DOUBLE_EQ(*clock.Speed(), 2.0) << "task 1 has one position: no speed of its own yet";
    clock.Report(Report(1, 3 * Second, 10 * Second), t0 + 3s, 0.25);  // 1x
    EXPECT_DOUBLE_EQ(*clock.Speed(), 3.0);
    EXPECT_EQ(clock.TaskSecondsLeft(), 8);  // task 0: 15 s at 2x; task 1: 7 s at 1x
    EXPECT_EQ(clock.RunSecondsLeft(), 9);   // a quarter in 3 s
    clock.TaskEnded(0);
    EXPECT_DOUBLE_EQ(*clock.Speed(), 1.0);
    EXPECT_EQ(clock.TaskSecondsLeft(), 7);
}

TEST(ProgressTexts, GaugesTimesSpeedsAndCutTitles) {
    EXPECT_EQ(GaugeText(0, 4), "[----]");
    EXPECT_EQ(GaugeText(50, 4), "[##--]");
    EXPECT_EQ(GaugeText(100, 4), "[####]");
    EXPECT_EQ(GaugeText(130, 4), "[####]");
    EXPECT_EQ(SecondsLeftText(3725), "01:02:05");
    EXPECT_EQ(SecondsLeftText(100 * 3600), "100:00:00");
    EXPECT_EQ(SecondsLeftText(std::nullopt), "--:--:--");
    EXPECT_EQ(SpeedText(2.456), "2.46x");
    EXPECT_EQ(SpeedText(std::nullopt), "-");
    EXPECT_EQ(CutToColumns("short", 10), "short");
    EXPECT_EQ(CutToColumns("a longer title", 10), "a longe...");
    // Characters, not bytes: a name in Japanese is cut between characters.
    EXPECT_EQ(CutToColumns("日本語のファイル名", 6), "日本語...");
}

TProgressFigures Figures(const std::string& ATitle) {
    TProgressFigures f;
    f.Current = 50;
    f.Total = 25;
    f.Title = ATitle;
    f.TaskIndex = 0;
    f.TaskCount = 2;
    f.Speed = 1.5;
    f.TaskLeft = 10;
    f.RunLeft = 30;
    return f;
}

TEST(TerminalProgress, FitsEveryLineIntoTheTerminal) {
    for (int columns : {40, 80, 200}) {
        SCOPED_TRACE(columns);
        const auto lines = TerminalProgressLines(Figures("Converting \"" + std::string(300, 'a') + "\" to \"b.mp4\""), columns);
        ASSERT_EQ(lines.size(), 3u);
        for (const std::string& line : lines) EXPECT_LT(static_cast<int>(line.size()), columns);
        EXPECT_EQ(lines[1].rfind("task [", 0), 0u);
        EXPECT_NE(lines[1].find(" 50%"), std::string::npos);
        EXPECT_EQ(lines[2].rfind("run  [", 0), 0u);
    }
    const auto wide = TerminalProgressLines(Figures("t"), 120);
    EXPECT_NE(wide[1].find("speed 1.50x  left 00:00:10"), std::string::npos) << wide[1];
    EXPECT_NE(wide[2].find("task 1 of 2  left 00:00:30"), std::string::npos) << wide[2];
}

TEST(TerminalProgress, NamesTheTasksRunningAtOnce) {
    TProgressFigures f = Figures("Converting 3 files: a.wav, b.wav, c.wav");
    f.TaskCount = 24;
    f.RunningTasks = {0, 1, 4};
    EXPECT_NE(TerminalProgressLines(f, 120)[2].find("tasks 1,2,5 of 24  left"), std::string::npos)
        << TerminalProgressLines(f, 120)[2];
    EXPECT_EQ(PlainProgressLine(f),
              "progress task 1,2,5/24 50% run 25% speed 1.50x left 00:00:30 Converting 3 files: a.wav, b.wav, c.wav");
}

TEST(TerminalProgress, RedrawsInPlaceAndMakesWayForLines) {
    std::ostringstream out;
    TTerminalProgressView view(out, 80);
    view.Show(Figures("first"), TClock::now());
    EXPECT_EQ(out.str().find("\x1b[3A"), std::string::npos) << "nothing to move over yet";
    out.str("");
    view.Show(Figures("second"), TClock::now());
    EXPECT_EQ(out.str().rfind("\x1b[3A", 0), 0u) << "back over the three lines";
    out.str("");
    view.Print("converted 1/2 /out/a.mp4");
    // The block is cleared, the line stands where it was, and the block is drawn again below it.
    const std::string printed = out.str();
    const auto line = printed.find("converted 1/2 /out/a.mp4\n");
    ASSERT_NE(line, std::string::npos);
    EXPECT_NE(printed.find("second", line), std::string::npos);
    out.str("");
    view.Close();
    EXPECT_NE(out.str().find("\x1b[2K"), std::string::npos);
    out.str("");
    view.Print("stopped");
    EXPECT_EQ(out.str(), "stopped\n") << "no block after Close";
}

TEST(PlainProgress, OneLineASecondAndOneForEachNewTask) {
    std::ostringstream out;
    TPlainProgressView view(out, 1s);
    const TClock::time_point t0{};
    TProgressFigures f = Figures("Converting \"a.mp4\" to \"a.mkv\"");
    view.Show(f, t0);
    view.Show(f, t0 + 500ms);
    view.Show(f, t0 + 1100ms);
    f.TaskIndex = 1;
    view.Show(f, t0 + 1200ms);
    view.Print("converted 2/2 /out/b.mkv");
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << out.str();
    EXPECT_EQ(lines[0], "progress task 1/2 50% run 25% speed 1.50x left 00:00:30 Converting \"a.mp4\" to \"a.mkv\"");
    EXPECT_EQ(lines[2].rfind("progress task 2/2 ", 0), 0u);
    EXPECT_EQ(lines[3], "converted 2/2 /out/b.mkv");
}

// Several tasks at once: reports of the running tasks come in turns; a line is printed when the
// running tasks change, else once a second.
TEST(PlainProgress, ALineWhenTheRunningTasksChange) {
    std::ostringstream out;
    TPlainProgressView view(out, 1s);
    const TClock::time_point t0{};
    TProgressFigures f = Figures("Converting 2 files: a.wav, b.wav");
    f.RunningTasks = {0, 1};
    for (int i = 0; i < 4; ++i) {
        f.TaskIndex = i % 2;  // the reporting task alternates
        view.Show(f, t0 + i * 100ms);
    }
    f.RunningTasks = {1};
    view.Show(f, t0 + 500ms);
    EXPECT_EQ(out.str(), "progress task 1,2/2 50% run 25% speed 1.50x left 00:00:30 Converting 2 files: a.wav, b.wav\n"
                         "progress task 2/2 50% run 25% speed 1.50x left 00:00:30 Converting 2 files: a.wav, b.wav\n");
}

}  // namespace
}  // namespace vidorra::cli
