// While and after the encoder converts: the two gauges and the title line, the Pause and Cancel
// buttons, and the handling of each termination notice.
#include <gtest/gtest.h>

#include "ActionHistory.h"
#include "CodeLineMarks.h"
#include "ConversionBuilder.h"
#include "ConversionEnd.h"
#include "ConversionProgress.h"
#include "ConversionTestSupport.h"
#include "RecordingReporter.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

// Checks the conversion's progress and end handling through their outputs. The gauge cases and the
// title tests feed TProgressInfo reports into ProgressCurrent, ProgressTotal and
// TProgressDisplay::Update, and compare the percentages and title text. The first gauge drops the
// fraction and the second rounds to the nearest value. The fixture tests send TTerminateInfo
// notices and button clicks to TConversionEnd and read what the recording encoder, reporter,
// history and end actions captured. For a run, each task's notice comes first and the run-wide
// notice last. Durations here are in microseconds, so Second is one second.
constexpr std::int64_t Second = 1000000;

// One parameter row: a run of Tasks tasks, a report from task TaskIndex at Current of Total, and
// the two gauge percentages expected from it.
struct TGaugeCase {
    const char* Name;
    int Tasks;
    int TaskIndex;
    std::int64_t Current;
    std::int64_t Total;
    int ExpectedCurrent;
    int ExpectedTotal;
};

// Lets googletest print a failing case by its name rather than as raw bytes.
void PrintTo(const TGaugeCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class GaugeTest : public ::testing::TestWithParam<TGaugeCase> {};

// The first gauge is the task's own share: 5 s of 10 s gives 50. The second adds the ended tasks
// to that share and divides by the task count: (1 + 0.5) / 2 gives 75.
TEST_P(GaugeTest, ShowsTheTaskAndTheRunShares) {
    const TGaugeCase& c = GetParam();
    TProgressInfo info;
    info.TaskIndex = c.TaskIndex;
    info.CurrentDuration = c.Current;
    info.TotalDuration = c.Total;
    EXPECT_EQ(ProgressCurrent(info), c.ExpectedCurrent);
    EXPECT_EQ(ProgressTotal(info, c.Tasks), c.ExpectedTotal);
}

// The cases trace the arithmetic. 2 of 3 tasks gives 66.7, shown as 67. 999999 of 3 s gives 33.3,
// which the first gauge truncates to 33, and 33.3 / 3 gives 11. 10 / 8 gives 1.25, shown as 1. An
// unknown total (-1) shows 0 for the task and counts only the ended task. An absurdly large
// position counts as no position. 12 s of 10 s is capped at 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, GaugeTest,
    ::testing::Values(TGaugeCase{"SecondOfTwoAtHalf", 2, 1, 5 * Second, 10 * Second, 50, 75},
                      TGaugeCase{"StartOfTheThirdOfThree", 3, 2, 0, 10 * Second, 0, 67},
                      TGaugeCase{"TruncatedTaskShare", 3, 0, 999999, 3 * Second, 33, 11},
                      TGaugeCase{"TieGoesToEven", 8, 0, 1 * Second, 10 * Second, 10, 1},
                      TGaugeCase{"UnknownTotal", 2, 1, 5 * Second, -1, 0, 50},
                      TGaugeCase{"NoPositionYet", 2, 0, 10'000'000'000'000'000, 10 * Second, 0, 0},
                      TGaugeCase{"PastTheTotal", 1, 0, 12 * Second, 10 * Second, 100, 100}),
    [](const ::testing::TestParamInfo<TGaugeCase>& AInfo) { return AInfo.param.Name; });

TEST(ConvertingTitle, NamesTheSourceAndTheDestinationOfTheReportedTask) {
    test::TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    TFormat mkv = test::VideoFormat();
    mkv.FormatExt = ".mkv";
    test::FillCatalogue(catalogue, {test::VideoFormat(), mkv});
    TJobList jobs(2);
    jobs[0].SourceTitleExt = "first.avi";
    jobs[0].DestinationTitle = "first";
    jobs[1].SourceTitleExt = "second.avi";
    jobs[1].DestinationTitle = "renamed";
    // With FormatInd 1 the second job uses the catalogue's .mkv format.
    jobs[1].FormatInd = 1;

    TConversionState state;
    // One output file per task, matching the destination names the title shows.
    state.TaskOutputFiles = {{"/out/first.mp4"}, {"/out/renamed.mkv"}};
    TProgressDisplay display;
    EXPECT_EQ(display.Title, "Converting...");
    TProgressInfo info;
    info.TaskIndex = 1;
    info.CurrentDuration = 1 * Second;
    info.TotalDuration = 4 * Second;
    // The title names the reported task's source and its output file's name. The gauges are 1 s of
    // 4 s, and one ended task plus a quarter over two tasks.
    display.Update(info, 2, jobs, catalogue, state);
    EXPECT_EQ(display.Title, "Converting \"second.avi\" to \"renamed.mkv\"");
    EXPECT_EQ(display.Current, 25);
    EXPECT_EQ(display.Total, 62);  // 50 x 0.25 + 50 = 62.5, to the even neighbour

    // A task index beyond the list (the list was edited after an error): the title stays.
    jobs.resize(1);
    display.Update(info, 2, jobs, catalogue, state);
    EXPECT_EQ(display.Title, "Converting \"second.avi\" to \"renamed.mkv\"");
    // Reset brings back the initial title and clears the run gauge, ready for another run.
    display.Reset();
    EXPECT_EQ(display.Title, "Converting...");
    EXPECT_EQ(display.Total, 0);
}

// While a task measures its sound the title says so, the first gauge shows the measure and the
// run counts nothing of that task converted; its conversion then goes on as usual.
TEST(ConvertingTitle, MeasuringLoudnessBeforeTheConversion) {
    test::TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    test::FillCatalogue(catalogue, {test::VideoFormat()});
    TJobList jobs(2);
    jobs[0].SourceTitleExt = "first.avi";
    jobs[0].DestinationTitle = "first";
    jobs[1].SourceTitleExt = "second.avi";
    jobs[1].DestinationTitle = "second";
    TConversionState state;
    state.TaskOutputFiles = {{"/out/first.mp4"}, {"/out/second.mp4"}};
    TProgressDisplay display;
    TProgressInfo info;
    info.TaskIndex = 1;
    info.Measuring = true;
    info.CurrentDuration = 3 * Second;
    info.TotalDuration = 4 * Second;
    // The first gauge shows the measure's 3 s of 4 s. The run gauge counts only the ended task 0,
    // 1 of 2 tasks, so 50.
    display.Update(info, 2, jobs, catalogue, state);
    EXPECT_EQ(display.Title, "Measuring loudness of \"second.avi\"");
    EXPECT_EQ(display.Current, 75);
    EXPECT_EQ(display.Total, 50);
    info.Measuring = false;
    info.CurrentDuration = 1 * Second;
    // Once measuring stops, task 1's 1 s of 4 s counts toward the run: (1 + 0.25) / 2 gives 62.5,
    // shown as 62.
    display.Update(info, 2, jobs, catalogue, state);
    EXPECT_EQ(display.Title, "Converting \"second.avi\" to \"second.mp4\"");
    EXPECT_EQ(display.Total, 62);

    // In a merge, the segment being measured.
    state.Merged = true;
    state.TaskOutputFiles = {{"/out/Joined.mp4"}};
    info = TProgressInfo{};
    info.Measuring = true;
    // In a merge the source comes from FileIndex, not TaskIndex, so index 1 names jobs[1].
    info.FileIndex = 1;
    display.Update(info, 1, jobs, catalogue, state);
    EXPECT_EQ(display.Title, "Measuring loudness of \"second.avi\"");
}

// A merge names the source being read and the one file written; its final report (no source
// read) leaves the title as it was.
TEST(ConvertingTitle, AMergeNamesTheSegmentsSourceAndTheMergedFile) {
    test::TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    test::FillCatalogue(catalogue, {test::VideoFormat()});
    TJobList jobs(2);
    jobs[0].SourceTitleExt = "a.mkv";
    jobs[0].DestinationTitle = "a";
    jobs[1].SourceTitleExt = "b.avi";
    jobs[1].DestinationTitle = "b";
    TConversionState state;
    state.Merged = true;
    state.TaskOutputFiles = {{"/out/Joined.mp4"}};

    TProgressDisplay display;
    TProgressInfo info;
    info.TaskIndex = 0;
    info.FileIndex = 0;
    // FileIndex selects which job's source is named. The destination is the single merged output,
    // not a job's DestinationTitle.
    display.Update(info, 1, jobs, catalogue, state);
    EXPECT_EQ(display.Title, "Converting \"a.mkv\" to \"Joined.mp4\"");
    info.FileIndex = 1;
    display.Update(info, 1, jobs, catalogue, state);
    EXPECT_EQ(display.Title, "Converting \"b.avi\" to \"Joined.mp4\"");
    // FileIndex -1 is the merge's final report, which reads no source, so Update keeps the last
    // title.
    info.FileIndex = -1;
    display.Update(info, 1, jobs, catalogue, state);
    EXPECT_EQ(display.Title, "Converting \"b.avi\" to \"Joined.mp4\"");
}

// Three tasks at once: the title names the running files, the first gauge shows them together,
// the second the whole run by duration; ended tasks count in full, and a lone running task is
// named as one task is.
TEST(ProgressDisplay, SeveralTasksAtOnceNameTheRunningFilesAndShareTheRunByDuration) {
    test::TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    TFormat mp3 = test::VideoFormat();
    mp3.FormatExt = ".mp3";
    test::FillCatalogue(catalogue, {mp3});
    TJobList jobs;
    // The four jobs last 10, 20, 10 and 40 s, 80 s in all. TimeEnd and TrimmedLength carry each
    // job's length, which weighs it in the run gauge.
    for (const auto& [name, seconds] : std::vector<std::pair<std::string, int>>{{"a", 10}, {"b", 20}, {"c", 10}, {"d", 40}}) {
        TVideoFile job;
        job.SourceTitleExt = name + ".wav";
        job.DestinationTitle = name;
        job.TimeEnd = seconds * Second;
        job.TrimmedLength = job.TimeEnd;
        jobs.push_back(job);
    }
    TConversionState state;
    // Allows three tasks to convert at the same time.
    state.SimultaneousTasks = 3;
    TProgressDisplay display;
    // Sends one report for a run of four tasks: task, file index, position and length, all in
    // seconds.
    auto report = [&](int ATask, int AFileIndex, int AAt, int ALength) {
        TProgressInfo info;
        info.TaskIndex = ATask;
        info.FileIndex = AFileIndex;
        info.CurrentDuration = AAt * Second;
        info.TotalDuration = ALength * Second;
        display.Update(info, 4, jobs, catalogue, state);
    };
    struct TExpected {
        std::string Title;
        int Current;
        int Total;
        std::vector<int> Running;
    };
    // Checks the title, both gauges and the running tasks, which RunningTasks returns in ascending
    // order.
    auto expect = [&](const TExpected& AExpected) {
        EXPECT_EQ(display.Title, AExpected.Title);
        EXPECT_EQ(display.Current, AExpected.Current);
        EXPECT_EQ(display.Total, AExpected.Total);
        EXPECT_EQ(display.RunningTasks(), AExpected.Running);
    };

    report(0, 0, 5, 10);
    expect({"Converting \"a.wav\" to \"a.mp3\"", 50, 6, {0}});  // 5 s of the run's 80 s
    report(1, 0, 5, 20);
    report(2, 0, 0, 10);
    // 10 s converted of the running tasks' 40 s; 10 s of the run's 80 s.
    expect({"Converting 3 files: a.wav, b.wav, c.wav", 25, 12, {0, 1, 2}});
    report(0, -1, 10, 10);  // task 0's final report: it has ended
    // The ended task counts in full: 10 + 5 + 0 of 80 gives 18.75, shown as 19. The first gauge
    // covers only tasks 1 and 2, 5 of 30 s, truncated to 16.
    expect({"Converting 2 files: b.wav, c.wav", 16, 19, {1, 2}});
    // The display is told separately that the task has ended, freeing its place for task 3.
    display.TaskEnded(0);
    report(3, 0, 4, 40);
    // Running tasks: 5 + 0 + 4 of 70 s truncates to 12. Run: 10 + 5 + 0 + 4 of 80 gives 23.75,
    // shown as 24.
    expect({"Converting 3 files: b.wav, c.wav, d.wav", 12, 24, {1, 2, 3}});
    // Tasks 1 and 2 end by their notices (a failure sends no final report).
    display.TaskEnded(1);
    display.TaskEnded(2);
    report(3, 0, 20, 40);
    expect({"Converting \"d.wav\" to \"d.mp3\"", 50, 75, {3}});
    // Ended tasks 0 to 2 (40 s) plus 20 s of d give 60 of 80, exactly 0.75.
    EXPECT_DOUBLE_EQ(display.RunFraction(), 0.75);

    // Tasks outside the list (it changed after an error closed the window) are not named.
    EXPECT_EQ(ConvertingFilesTitle({1, 7, 3}, jobs), "Converting 2 files: b.wav, d.wav");
}

// The chunks of one long job converting at once are that job: one title, the first gauge over the
// job (finished chunks in full, the running ones at their positions), and the join weighing little.
TEST(ProgressDisplay, AJobsChunksAtOnceShowAsThatJob) {
    test::TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    TFormat mp4 = test::VideoFormat();
    mp4.FormatExt = ".mp4";
    test::FillCatalogue(catalogue, {mp4});
    TJobList jobs(1);
    jobs[0].SourceTitleExt = "film.mkv";
    jobs[0].DestinationTitle = "film";
    jobs[0].TimeEnd = jobs[0].TrimmedLength = 30 * Second;
    test::TTempDir folder;
    TChunkPlan plan;
    plan.Chunked = true;
    plan.Length = 30 * Second;
    plan.ChunkLength = 10 * Second;
    // Three 10 s chunks. The last has no set end, so it runs to the source's end.
    plan.Chunks = {{0, 10 * Second}, {10 * Second, 20 * Second}, {20 * Second, AV_NOPTS_VALUE}};
    plan.PieceMuxer = "matroska";
    plan.PieceExtension = ".mkv";
    TActionHistory history;
    TConversionState state;
    // ASSERT stops the test here, because every later step needs the prepared chunk records.
    ASSERT_TRUE(state.Chunks.Prepare(0, "film.mkv", plan, folder.Path() + "/film.mp4", {}, {}, false, history));
    // Task 0 has the tkConvert role for job 0. Tasks 1 to 3 are tkChunk tasks for chunks 0 to 2 of
    // that job, which is why the reports below use task indexes 1 to 3.
    state.TaskRoles = {{0, TTaskKind::tkConvert}, {0, TTaskKind::tkChunk, 0}, {0, TTaskKind::tkChunk, 1},
                       {0, TTaskKind::tkChunk, 2}};
    state.SimultaneousTasks = 2;
    TProgressDisplay display;
    // Every chunk is reported against a 10 s length.
    auto report = [&](int ATask, int AFileIndex, int AAt) {
        TProgressInfo info;
        info.TaskIndex = ATask;
        info.FileIndex = AFileIndex;
        info.CurrentDuration = AAt * Second;
        info.TotalDuration = 10 * Second;
        display.Update(info, 4, jobs, catalogue, state);
    };
    report(1, 0, 5);
    report(2, 0, 2);
    // Two chunks of the same job running at once still give the single-task title.
    EXPECT_EQ(display.Title, "Converting \"film.mkv\" to \"film.mp4\"");
    EXPECT_EQ(display.RunningTasks(), (std::vector<int>{1, 2}));
    EXPECT_EQ(display.Current, 23);  // 7 s of the job's 30 s
    EXPECT_EQ(display.Total, 23);    // 7 s of 30 s and the join's 0.6 s

    // The first chunk ends; the third starts beside the second.
    state.Chunks.Seam(0, 0)->Ended({{}, {300, 300}, {1, 30}, 0});
    state.Chunks.ChunkEnded(0, 0, true, history);
    // The chunk's final report, followed by its termination, so that chunk counts in full from
    // here on.
    report(1, -1, 10);
    display.TaskEnded(1);
    report(2, 0, 6);
    report(3, 0, 3);
    EXPECT_EQ(display.Title, "Converting \"film.mkv\" to \"film.mp4\"");
    EXPECT_EQ(display.Current, 63);  // 10 + 6 + 3 s of 30 s
    EXPECT_EQ(display.Total, 62);    // 19 s of 30.6 s
}

// A task of unknown length, before its first report, weighs the mean of the known ones.
TEST(ProgressDisplay, ATaskOfUnknownLengthWeighsTheMeanOfTheOthers) {
    test::TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    test::FillCatalogue(catalogue, {test::VideoFormat()});
    TJobList jobs(3);
    // Two known lengths: their mean, 20 s, stands in for the third job.
    jobs[0].TimeEnd = 10 * Second;
    jobs[1].TimeEnd = 30 * Second;
    jobs[2].TimeEnd = -1;  // undetermined
    TConversionState state;
    state.SimultaneousTasks = 2;
    TProgressDisplay display;
    TProgressInfo info;
    info.TaskIndex = 0;
    info.FileIndex = 0;
    info.CurrentDuration = 10 * Second;
    info.TotalDuration = 10 * Second;
    // Task 0 has ended its 10 s, giving 10 of 10 + 30 + 20 = 60 s, or 16.7, shown as 17.
    display.Update(info, 3, jobs, catalogue, state);
    EXPECT_EQ(display.Total, 17);  // 10 s of 10 + 30 + 20
}

// Each test builds a fresh TConversionEnd on recording doubles. It then reads back the encoder
// calls, the reported errors, the history lines and the end actions in the order they happened.
class ConversionEndTest : public ::testing::Test {
protected:
    // Three jobs' option lists are filled so the tests can see the run's end empty them.
    void SetUp() override {
        State.ConversionFolder = "/videos/out";
        State.JobInputOptions.resize(3);
        State.JobOutputOptions.resize(3);
    }
    // Keeps the text after the first "-> " of each history line, dropping the prefix every line
    // carries.
    std::vector<std::string> HistoryTexts() const {
        std::vector<std::string> texts;
        for (const std::string& line : History.Lines()) texts.push_back(line.substr(line.find("-> ") + 3));
        return texts;
    }
    // Builds a task's success notice.
    static TTerminateInfo TaskEnd(int AIndex) { return {AIndex, true, false, ""}; }
    // Builds a task's error notice carrying the error text.
    static TTerminateInfo TaskError(int AIndex, const std::string& AText) { return {AIndex, false, true, AText}; }
    // Index -1 is the notice that the whole run has finished, as these tests use it.
    static TTerminateInfo RunEnd() { return {-1, true, false, ""}; }

    TConversionState State;
    test::TRecordingEncoder Encoder;
    test::TRecordingReporter Reporter;
    TActionHistory History;
    test::TRecordingEndActions Actions;
    // Declared last, because members are built in declaration order and End holds references to
    // all of the above. One recording object plays both end-action roles, so its Actions list
    // shows them in one order.
    TConversionEnd End{State, Encoder, Reporter, History, Actions, Actions};
};

TEST_F(ConversionEndTest, ARunThatEndsWritesTheHistoryClosesAndOpensTheFolder) {
    // A task's success notice on its own closes nothing and opens nothing.
    End.Terminate(TaskEnd(0));
    EXPECT_TRUE(Actions.Actions.empty());
    // Only the run-wide notice writes the success line, closes the progress window, opens the
    // conversion folder and clears the per-job options.
    End.Terminate(RunEnd());

    EXPECT_EQ(HistoryTexts(), std::vector<std::string>{"Conversion successfully done."});
    EXPECT_EQ(Actions.Actions, (std::vector<std::string>{"CloseProgress", "OpenFolder /videos/out"}));
    EXPECT_TRUE(State.JobInputOptions.empty());
    EXPECT_TRUE(State.JobOutputOptions.empty());
    EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(ConversionEndTest, EachTasksLoudnessLinesGoToTheHistoryAtItsNotice) {
    // Encoder notes are kept per task index. A task's notes are taken when that task's notice
    // arrives.
    Encoder.Notes[0] = {"Loudness: \"a.mp4\" sound track 1: measured -30.0 LUFS", "Loudness: \"a.mp4\" sound track 2: silent"};
    Encoder.Notes[1] = {"Loudness: \"b.mp4\" sound track 1: measured -12.0 LUFS"};
    std::vector<std::string> printed;
    End.OnNote = [&printed](const std::string& ANote) { printed.push_back(ANote); };
    End.Terminate(TaskEnd(0));
    End.Terminate(TaskError(1, "broken"));  // a failed task's measure is told too
    End.Terminate(RunEnd());
    const std::vector<std::string> lines = HistoryTexts();
    ASSERT_GE(lines.size(), 3u);
    // The notes reach the history in notice order and come before the run's final line.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{Encoder.Notes[0][0], Encoder.Notes[0][1], Encoder.Notes[1][0]}));
    // Each note also goes to the OnNote callback, in the same order.
    EXPECT_EQ(printed, (std::vector<std::string>{Encoder.Notes[0][0], Encoder.Notes[0][1], Encoder.Notes[1][0]}));
}

TEST_F(ConversionEndTest, WithShutDownSetTheSettingsAreSavedAndTheComputerGoesOffWithoutOpeningTheFolder) {
    End.ShutDownWhenCompleted = true;
    End.Terminate(RunEnd());
    // With shutdown set, the settings are saved and the power-off is asked for before the window
    // closes. The folder is not opened and no history line is written.
    EXPECT_EQ(Actions.Actions, (std::vector<std::string>{"SaveSettings", "PowerOff", "CloseProgress"}));
    EXPECT_TRUE(History.Lines().empty());
}

TEST_F(ConversionEndTest, WithoutTheOpenFolderBoxTheFolderStaysClosed) {
    End.OpenOutputFolder = false;
    End.Terminate(RunEnd());
    // Only the window closes when OpenOutputFolder is off.
    EXPECT_EQ(Actions.Actions, std::vector<std::string>{"CloseProgress"});
}

TEST_F(ConversionEndTest, APowerOffFailureIsReported) {
    End.ShutDownWhenCompleted = true;
    Actions.PowerOffFails = true;
    End.Terminate(RunEnd());
    ASSERT_EQ(Reporter.Reports.size(), 1u);
    // A failed power-off produces exactly one report, tagged with the CLM_Shut code line mark.
    EXPECT_EQ(Reporter.Reports[0],
              std::make_pair(std::string("Error trying shut down the Windows"), std::string(CLM_Shut)));
}

TEST_F(ConversionEndTest, CancelStopsTheEncoderAndTheFinalNoticeOnlyEmptiesTheRecords) {
    End.ShutDownWhenCompleted = true;
    // Cancel stops the encoder and closes the window at once. A shutdown that was set is not
    // carried out.
    End.CancelButtonClick();
    EXPECT_EQ(Encoder.CallNames(), std::vector<std::string>{"Stop"});
    EXPECT_EQ(Encoder.Calls[0].Index, 1);  // waits for the tasks
    EXPECT_EQ(Actions.Actions, std::vector<std::string>{"CloseProgress"});

    // The later task notice carries neither success nor error. With the run-end notice it only
    // adds the cancelled line and empties the records.
    End.Terminate({0, false, false, ""});
    End.Terminate(RunEnd());
    EXPECT_EQ(HistoryTexts(), std::vector<std::string>{"Conversion cancelled by user."});
    EXPECT_EQ(Actions.Actions, std::vector<std::string>{"CloseProgress"});  // no power-off, no folder
    EXPECT_TRUE(State.JobOutputOptions.empty());
}

TEST_F(ConversionEndTest, AFailedTaskIsReportedAndTheRemainingTasksStillEndTheRun) {
    End.Terminate(TaskEnd(0));
    // An error notice is reported at once, with the CLM_Terminate mark, and closes the progress
    // window. The run goes on for the remaining tasks.
    End.Terminate(TaskError(1, "Invalid data found when processing input"));
    ASSERT_EQ(Reporter.Reports.size(), 1u);
    EXPECT_EQ(Reporter.Reports[0],
              std::make_pair(std::string("Conversion terminated with error: Invalid data found when processing input"),
                             std::string(CLM_Terminate)));
    EXPECT_EQ(Actions.Actions, std::vector<std::string>{"CloseProgress"});

    End.Terminate(TaskEnd(2));
    End.Terminate(RunEnd());
    // The error text is written to the history ahead of the success line. The success line is
    // still written, because the run itself finished.
    EXPECT_EQ(HistoryTexts(), (std::vector<std::string>{"Invalid data found when processing input",
                                                        "Conversion successfully done."}));
    // The window is closed a second time at run end, then the folder opens.
    EXPECT_EQ(Actions.Actions,
              (std::vector<std::string>{"CloseProgress", "CloseProgress", "OpenFolder /videos/out"}));
}

TEST_F(ConversionEndTest, PauseAndResumeAlternateWithTheCaption) {
    // The caption names the action the next click will take, starting with Pause.
    EXPECT_STREQ(End.PauseButtonCaption(), "Pause");
    End.PauseButtonClick();
    EXPECT_STREQ(End.PauseButtonCaption(), "Resume");
    End.PauseButtonClick();
    EXPECT_STREQ(End.PauseButtonCaption(), "Pause");
    End.PauseButtonClick();
    EXPECT_STREQ(End.PauseButtonCaption(), "Resume");
    // Each click sends the encoder the call its caption named before the click.
    EXPECT_EQ(Encoder.CallNames(), (std::vector<std::string>{"Pause", "Resume", "Pause"}));
}

}  // namespace
}  // namespace vidorra
