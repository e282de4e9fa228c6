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

namespace vidorra {
namespace {

constexpr std::int64_t Second = 1000000;

struct TGaugeCase {
    const char* Name;
    int Tasks;
    int TaskIndex;
    std::int64_t Current;
    std::int64_t Total;
    int ExpectedCurrent;
    int ExpectedTotal;
};

void PrintTo(const TGaugeCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class GaugeTest : public ::testing::TestWithParam<TGaugeCase> {};

TEST_P(GaugeTest, ShowsTheTaskAndTheRunShares) {
    const TGaugeCase& c = GetParam();
    TProgressInfo info;
    info.TaskIndex = c.TaskIndex;
    info.CurrentDuration = c.Current;
    info.TotalDuration = c.Total;
    EXPECT_EQ(ProgressCurrent(info), c.ExpectedCurrent);
    EXPECT_EQ(ProgressTotal(info, c.Tasks), c.ExpectedTotal);
}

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
    jobs[1].FormatInd = 1;

    TConversionState state;
    state.TaskOutputFiles = {{"/out/first.mp4"}, {"/out/renamed.mkv"}};
    TProgressDisplay display;
    EXPECT_EQ(display.Title, "Converting...");
    TProgressInfo info;
    info.TaskIndex = 1;
    info.CurrentDuration = 1 * Second;
    info.TotalDuration = 4 * Second;
    display.Update(info, 2, jobs, catalogue, state);
    EXPECT_EQ(display.Title, "Converting \"second.avi\" to \"renamed.mkv\"");
    EXPECT_EQ(display.Current, 25);
    EXPECT_EQ(display.Total, 62);  // 50 x 0.25 + 50 = 62.5, to the even neighbour

    // A task index beyond the list (the list was edited after an error): the title stays.
    jobs.resize(1);
    display.Update(info, 2, jobs, catalogue, state);
    EXPECT_EQ(display.Title, "Converting \"second.avi\" to \"renamed.mkv\"");
    display.Reset();
    EXPECT_EQ(display.Title, "Converting...");
    EXPECT_EQ(display.Total, 0);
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
    display.Update(info, 1, jobs, catalogue, state);
    EXPECT_EQ(display.Title, "Converting \"a.mkv\" to \"Joined.mp4\"");
    info.FileIndex = 1;
    display.Update(info, 1, jobs, catalogue, state);
    EXPECT_EQ(display.Title, "Converting \"b.avi\" to \"Joined.mp4\"");
    info.FileIndex = -1;
    display.Update(info, 1, jobs, catalogue, state);
    EXPECT_EQ(display.Title, "Converting \"b.avi\" to \"Joined.mp4\"");
}

class ConversionEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        State.ConversionFolder = "/videos/out";
        State.JobInputOptions.resize(3);
        State.JobOutputOptions.resize(3);
    }
    std::vector<std::string> HistoryTexts() const {
        std::vector<std::string> texts;
        for (const std::string& line : History.Lines()) texts.push_back(line.substr(line.find("-> ") + 3));
        return texts;
    }
    static TTerminateInfo TaskEnd(int AIndex) { return {AIndex, true, false, ""}; }
    static TTerminateInfo TaskError(int AIndex, const std::string& AText) { return {AIndex, false, true, AText}; }
    static TTerminateInfo RunEnd() { return {-1, true, false, ""}; }

    TConversionState State;
    test::TRecordingEncoder Encoder;
    test::TRecordingReporter Reporter;
    TActionHistory History;
    test::TRecordingEndActions Actions;
    TConversionEnd End{State, Encoder, Reporter, History, Actions, Actions};
};

TEST_F(ConversionEndTest, ARunThatEndsWritesTheHistoryClosesAndOpensTheFolder) {
    End.Terminate(TaskEnd(0));
    EXPECT_TRUE(Actions.Actions.empty());
    End.Terminate(RunEnd());

    EXPECT_EQ(HistoryTexts(), std::vector<std::string>{"Conversion successfully done."});
    EXPECT_EQ(Actions.Actions, (std::vector<std::string>{"CloseProgress", "OpenFolder /videos/out"}));
    EXPECT_TRUE(State.JobInputOptions.empty());
    EXPECT_TRUE(State.JobOutputOptions.empty());
    EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(ConversionEndTest, WithShutDownSetTheSettingsAreSavedAndTheComputerGoesOffWithoutOpeningTheFolder) {
    End.ShutDownWhenCompleted = true;
    End.Terminate(RunEnd());
    EXPECT_EQ(Actions.Actions, (std::vector<std::string>{"SaveSettings", "PowerOff", "CloseProgress"}));
    EXPECT_TRUE(History.Lines().empty());
}

TEST_F(ConversionEndTest, WithoutTheOpenFolderBoxTheFolderStaysClosed) {
    End.OpenOutputFolder = false;
    End.Terminate(RunEnd());
    EXPECT_EQ(Actions.Actions, std::vector<std::string>{"CloseProgress"});
}

TEST_F(ConversionEndTest, APowerOffFailureIsReported) {
    End.ShutDownWhenCompleted = true;
    Actions.PowerOffFails = true;
    End.Terminate(RunEnd());
    ASSERT_EQ(Reporter.Reports.size(), 1u);
    EXPECT_EQ(Reporter.Reports[0],
              std::make_pair(std::string("Error trying shut down the Windows"), std::string(CLM_Shut)));
}

TEST_F(ConversionEndTest, CancelStopsTheEncoderAndTheFinalNoticeOnlyEmptiesTheRecords) {
    End.ShutDownWhenCompleted = true;
    End.CancelButtonClick();
    EXPECT_EQ(Encoder.CallNames(), std::vector<std::string>{"Stop"});
    EXPECT_EQ(Encoder.Calls[0].Index, 1);  // waits for the tasks
    EXPECT_EQ(Actions.Actions, std::vector<std::string>{"CloseProgress"});

    End.Terminate({0, false, false, ""});
    End.Terminate(RunEnd());
    EXPECT_EQ(HistoryTexts(), std::vector<std::string>{"Conversion cancelled by user."});
    EXPECT_EQ(Actions.Actions, std::vector<std::string>{"CloseProgress"});  // no power-off, no folder
    EXPECT_TRUE(State.JobOutputOptions.empty());
}

TEST_F(ConversionEndTest, AFailedTaskIsReportedAndTheRemainingTasksStillEndTheRun) {
    End.Terminate(TaskEnd(0));
    End.Terminate(TaskError(1, "Invalid data found when processing input"));
    ASSERT_EQ(Reporter.Reports.size(), 1u);
    EXPECT_EQ(Reporter.Reports[0],
              std::make_pair(std::string("Conversion terminated with error: Invalid data found when processing input"),
                             std::string(CLM_Terminate)));
    EXPECT_EQ(Actions.Actions, std::vector<std::string>{"CloseProgress"});

    End.Terminate(TaskEnd(2));
    End.Terminate(RunEnd());
    EXPECT_EQ(HistoryTexts(), (std::vector<std::string>{"Invalid data found when processing input",
                                                        "Conversion successfully done."}));
    EXPECT_EQ(Actions.Actions,
              (std::vector<std::string>{"CloseProgress", "CloseProgress", "OpenFolder /videos/out"}));
}

TEST_F(ConversionEndTest, PauseAndResumeAlternateWithTheCaption) {
    EXPECT_STREQ(End.PauseButtonCaption(), "Pause");
    End.PauseButtonClick();
    EXPECT_STREQ(End.PauseButtonCaption(), "Resume");
    End.PauseButtonClick();
    EXPECT_STREQ(End.PauseButtonCaption(), "Pause");
    End.PauseButtonClick();
    EXPECT_STREQ(End.PauseButtonCaption(), "Resume");
    EXPECT_EQ(Encoder.CallNames(), (std::vector<std::string>{"Pause", "Resume", "Pause"}));
}

}  // namespace
}  // namespace vidorra
