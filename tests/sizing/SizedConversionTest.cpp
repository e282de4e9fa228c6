// A conversion with jobs fitted into a size, without running the encoder: the two passes queued
// at the bit rate the size leaves, the refusals before anything is queued, and the run's further
// stages as each attempt's file (written here at the size the encoder would give) is measured:
// which attempt the output keeps (never padded), the notes in the history, a size that cannot be
// met, the sound's loudness measured once for every attempt, and the title of a further attempt.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ActionHistory.h"
#include "CodeLineMarks.h"
#include "ConversionBuilder.h"
#include "ConversionProgress.h"
#include "ConversionTestSupport.h"
#include "RecordingReporter.h"
#include "TargetSize.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

constexpr std::int64_t MB = 1000000;

class SizedConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::FillCatalogue(Catalogue, {test::VideoFormat()});
        Choices.OutputFolder = Output.Path();
        End.OnNextStage = [this] { return Builder.QueueSizeAttempts(); };
    }

    // A minute of a 1280x720 source fitted into ATarget bytes.
    static TVideoFile SizedJob(std::int64_t ATarget) {
        TVideoFile job;
        job.Source = "/media/talk.mp4";
        job.SourceTitleExt = "talk.mp4";
        job.DestinationTitle = "talk";
        job.SourceWidth = 1280;
        job.SourceHeight = 720;
        job.TimeEnd = job.TrimmedLength = 60000000;
        job.TargetSize = ATarget;
        return job;
    }
    std::string OutputFile() const { return Output.File("talk.mp4"); }
    std::vector<std::string> HistoryTexts() const {
        std::vector<std::string> texts;
        for (const std::string& line : History.Lines()) texts.push_back(line.substr(line.find("-> ") + 3));
        return texts;
    }
    // The latest attempt ends having written ABytes, as the encoder would deliver them.
    void AttemptEnds(int ATaskIndex, std::int64_t ABytes) {
        const std::string file = State.Sizes.Jobs().at(0).AttemptOutput;
        { std::ofstream(file, std::ios::binary); }
        std::filesystem::resize_file(file, static_cast<std::uintmax_t>(ABytes));
        End.Terminate({ATaskIndex, true, false, ""});
    }
    // The stage's final notice; true when the run ended with it, false when a further stage of
    // attempts was queued.
    bool StageEnds() {
        Encoder.SetEnded();
        return End.Terminate({-1, true, false, ""});
    }
    // The output folder holds the output at AKept bytes and nothing beside it (no attempt left);
    // AKept -1: neither the output nor an attempt.
    void ExpectOutputHolds(std::int64_t AKept) const {
        if (AKept < 0) {
            EXPECT_TRUE(std::filesystem::is_empty(Output.Path()));
            return;
        }
        EXPECT_EQ(std::filesystem::file_size(OutputFile()), static_cast<std::uintmax_t>(AKept));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Output.Path()), {}), 1);
    }
    test::TTempDir Output;
    test::TRecordingReporter Reporter;
    test::TRecordingEncoder Encoder;
    test::TRecordingMessages Messages;
    test::TRecordingEndActions Actions;
    TActionHistory History;
    TConversionState State;
    TCatalogue Catalogue{"", Reporter};
    TConversionBuilder Builder{State, Encoder, Reporter, History, Messages};
    TConversionEnd End{State, Encoder, Reporter, History, Actions, Actions};
    TJobList Jobs;
    TConversionChoices Choices;
};

TEST_F(SizedConversionTest, ASizedJobIsQueuedAsTwoPassesAtTheBitRateItsSizeLeaves) {
    Jobs.push_back(SizedJob(25 * MB));
    ASSERT_TRUE(Builder.BuildConversion(Jobs, Catalogue, Choices));

    EXPECT_EQ(Encoder.CallNames(),
              (std::vector<std::string>{"ClearTasks", "AddTask", "SetOutputFile", "AddTask", "SetOutputFile", "Start"}));
    const std::string prefix = State.Sizes.Jobs().at(0).StatsPrefix;
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(prefix).parent_path()));
    // 25 MB over a minute with 128 kbit/s of AAC in MP4 (TargetSizeTest works the figure out), at
    // a constant frame rate in both passes so that they see the same pictures.
    const std::string picture =
        "VideoCodec=libx264\nVideoPreset=libx264-default\nFrameRate=30\nVideoBitrate=3130283\n"
        "VideoSyncMethod=1\nVideoFilters=scale=1280:720\n";
    // The first pass: statistics only, into the null muxer, without sound. x264 may go below the
    // program's usual quantiser floor in both.
    EXPECT_EQ(Encoder.Calls[2].Index, 0);
    EXPECT_EQ(Encoder.Calls[2].FileName, "/dev/null");
    EXPECT_EQ(test::DescribeOutput(*Encoder.Calls[2].Output),
              "FileName=/dev/null\nFileExt=.mp4\nForceFormat=null\nAudioCodec=aac\nDisableAudio=true\n"
              "AudioChannels=2\nAudioSampleRate=44100\nAudioBitrate=128000\n" +
                  picture + "DisableSubtitle=true\nTimeLength=60000000\n"
                  "ExtOptions=pix_fmt=yuv420p<CRLF>qmin=1<CRLF>pass=1<CRLF>passlogfile=" + prefix + "\n");
    // The second pass writes the output with the same picture settings and its sound.
    EXPECT_EQ(Encoder.Calls[4].Index, 1);
    EXPECT_EQ(Encoder.Calls[4].FileName, OutputFile());
    EXPECT_EQ(test::DescribeOutput(*Encoder.Calls[4].Output),
              "FileName=" + OutputFile() + "\nFileExt=.mp4\nAudioCodec=aac\nAudioChannels=2\nAudioSampleRate=44100\n"
              "AudioBitrate=128000\n" + picture +
                  "TimeLength=60000000\nInfo.TimeStamp=0\nExtOptions=pix_fmt=yuv420p<CRLF>qmin=1<CRLF>pass=2<CRLF>passlogfile=" +
                  prefix + "\n");
    ASSERT_EQ(State.TaskRoles.size(), 2u);
    EXPECT_EQ(State.TaskRoles[0].Kind, TTaskKind::tkAnalyse);
    EXPECT_EQ(State.TaskRoles[1].Kind, TTaskKind::tkConvert);
    EXPECT_EQ(State.TaskOutputFiles, (std::vector<std::vector<std::string>>{{}, {OutputFile()}}));
}

TEST_F(SizedConversionTest, EverySoundTrackTheOutputKeepsTakesItsShareOfTheSize) {
    test::LoadEngineLibraries();
    Builder.ProbeTracks = [](const std::string&) {
        std::vector<TSourceTrack> tracks;
        for (int number : {1, 2}) {
            TSourceTrack audio;
            audio.StreamIndex = number;
            audio.Type = AVMEDIA_TYPE_AUDIO;
            audio.Number = number;
            audio.CodecName = "aac";
            tracks.push_back(audio);
        }
        return std::optional<std::vector<TSourceTrack>>(tracks);
    };
    const TSoundTrack aac{"aac", 128000, 44100};
    const struct {
        const char* Name;
        TTrackSet Audio;
        std::size_t PlannedTracks;
    } cases[] = {
        {"both tracks by default", TTrackSet{}, 2},
        {"the second only", TTrackSet{false, {2}}, 1},
        {"no sound", TTrackSet{false, {}}, 0},
    };
    std::vector<int> rates;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Encoder.SetEnded();
        Encoder.Calls.clear();
        Jobs = {SizedJob(25 * MB)};
        Jobs[0].Tracks.Audio = c.Audio;
        ASSERT_TRUE(Builder.BuildConversion(Jobs, Catalogue, Choices));
        TSizeRequest request = SizeRequestFor(Jobs[0], Catalogue.ProfileList[0].Formats[0]);
        request.SoundTracks.assign(c.PlannedTracks, aac);
        const int planned = PlanTargetSize(request).VideoBitRate;
        ASSERT_GE(Encoder.Calls.size(), 5u);
        // Both passes are given the rate left beside every sound track kept.
        EXPECT_EQ(Encoder.Calls[2].Output->VideoBitrate, planned);
        EXPECT_EQ(Encoder.Calls[4].Output->VideoBitrate, planned);
        EXPECT_EQ(State.Sizes.Jobs().at(0).Request.SoundTracks.size(), c.PlannedTracks);
        rates.push_back(Encoder.Calls[4].Output->VideoBitrate);
    }
    // One track kept is the plan of a source with one (the first test's figure); each further
    // track leaves the picture its 128 kbit/s less and its packets' share of the container.
    EXPECT_EQ(rates[1], 3130283);
    EXPECT_NEAR(rates[0], rates[1] - 128000, 8000);
    EXPECT_NEAR(rates[2], rates[1] + 128000, 8000);
}

TEST_F(SizedConversionTest, SizesThatCannotBeMetAreRefusedBeforeAnythingIsQueued) {
    const struct {
        const char* Name;
        std::int64_t Target;
        const char* VideoCodec;
        bool AudioSource;
        bool Merge;
        const char* Warning;
    } cases[] = {
        {"SoundTooLarge", 900000, "libx264", false, false,
         "\"talk.mp4\" cannot be fitted into 0.90 MB: its sound alone takes 0.96 MB over 00:01:00."},
        {"Lossless", 25 * MB, "ffv1", false, false,
         "\"talk.mp4\" cannot be fitted into 25.00 MB: the video encoder of \"MP4 H.264 Video\" (ffv1) keeps no bit "
         "rate that a size could set."},
        {"NoPicture", 25 * MB, "libx264", true, false,
         "\"talk.mp4\" cannot be fitted into 25.00 MB: \"talk.mp4\" has no picture whose bit rate a size could set."},
        {"Merged", 25 * MB, "libx264", false, true,
         "\"talk.mp4\" cannot be fitted into 25.00 MB: a size is kept for a file converted on its own, and \"Merge "
         "into one file\" joins the files. Clear \"Merge into one file\" or set the size off with \"Fit into "
         "size...\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Catalogue.ProfileList[0].Formats[0].VideoCodecName = c.VideoCodec;
        Jobs = {SizedJob(c.Target)};
        Jobs[0].isSourceAudioFormat = c.AudioSource;
        Choices.Merge = c.Merge;
        Encoder.Calls.clear();
        Messages.Shown.clear();
        EXPECT_FALSE(Builder.BuildConversion(Jobs, Catalogue, Choices));
        EXPECT_TRUE(Encoder.Calls.empty());
        EXPECT_EQ(Messages.Shown, (std::vector<std::pair<std::string, std::string>>{{"warning", c.Warning}}));
    }
}

struct TAttemptsCase {
    const char* Name;
    std::vector<std::int64_t> Results;  // bytes of each attempt in turn
    std::int64_t Kept;                  // what the output holds at the end (-1: no output)
    bool Missed;
    const char* LastNote;
};

void PrintTo(const TAttemptsCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class SizedAttemptsTest : public SizedConversionTest, public ::testing::WithParamInterface<TAttemptsCase> {};

// Each attempt but the first writes beside the output and replaces it only when it is better:
// inside the band before under it, under it before over the target.
TEST_P(SizedAttemptsTest, TheOutputKeepsTheBestAttempt) {
    const TAttemptsCase& c = GetParam();
    Jobs.push_back(SizedJob(25 * MB));
    ASSERT_TRUE(Builder.BuildConversion(Jobs, Catalogue, Choices));
    const std::string statsFolder = std::filesystem::path(State.Sizes.Jobs().at(0).StatsPrefix).parent_path();
    End.Terminate({0, true, false, ""});  // the first pass
    std::vector<int> bitRates{State.Sizes.Jobs()[0].BitRate};
    for (std::size_t i = 0; i < c.Results.size(); ++i) {
        const bool first = i == 0;
        if (!first) {
            // The further attempt: the job's input and records again, another bit rate, beside the output.
            ASSERT_EQ(Encoder.CallNames(), (std::vector<std::string>{"ClearTasks", "AddTask", "SetOutputFile", "Start"}));
            EXPECT_EQ(Encoder.Calls[1].FileName, "/media/talk.mp4");
            const TOutputOptions& output = *Encoder.Calls[2].Output;
            EXPECT_EQ(Encoder.Calls[2].FileName, State.Sizes.Jobs()[0].AttemptOutput);
            EXPECT_EQ(std::filesystem::path(Encoder.Calls[2].FileName).parent_path(), Output.Path());
            EXPECT_NE(output.VideoBitrate, bitRates.back());
            EXPECT_NE(output.ExtOptions.find("pass=2"), std::string::npos);
            bitRates.push_back(output.VideoBitrate);
            EXPECT_EQ(State.TaskRoles.at(0).Kind, TTaskKind::tkFitAgain);
        }
        AttemptEnds(first ? 1 : 0, c.Results[i]);
        Encoder.Calls.clear();
        const bool last = i + 1 == c.Results.size();
        ASSERT_EQ(StageEnds(), last) << "attempt " << i + 1;
    }
    ExpectOutputHolds(c.Kept);
    EXPECT_FALSE(std::filesystem::exists(statsFolder));
    EXPECT_EQ(State.Sizes.AnyMissed(), c.Missed);
    const std::vector<std::string> history = HistoryTexts();
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[history.size() - 2], c.LastNote);
    EXPECT_EQ(history.back(), "Conversion successfully done.");
    if (c.Missed) {
        ASSERT_EQ(Reporter.Reports.size(), 1u);
        EXPECT_EQ(Reporter.Reports[0].second, CLM_FitIntoSize);
    } else {
        EXPECT_TRUE(Reporter.Reports.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SizedAttemptsTest,
    ::testing::Values(
        TAttemptsCase{"FitsAtOnce", {24500000}, 24500000, false,
                      "Fit into size: \"talk.mp4\" came out at 24.50 MB (98.0 % of 25.00 MB)"},
        TAttemptsCase{"OverThenFits", {25300000, 24600000}, 24600000, false,
                      "Fit into size: \"talk.mp4\" came out at 24.60 MB (98.4 % of 25.00 MB) at attempt 2 of 3"},
        TAttemptsCase{"UnderThenFits", {20000000, 24700000}, 24700000, false,
                      "Fit into size: \"talk.mp4\" came out at 24.70 MB (98.8 % of 25.00 MB) at attempt 2 of 3"},
        // Under the band with no attempt left that would help: the best attempt is handed over as
        // the encoder made it, never padded (a size is a limit, not a quota).
        TAttemptsCase{"RaisedOnceButTakesNoMoreIsHandedOverAsItCame", {20000000, 20400000}, 20400000, false,
                      "Fit into size: \"talk.mp4\" came out at 20.40 MB of 25.00 MB: its picture needed no more"},
        TAttemptsCase{"AnOvershootKeepsTheFileThatFitsAsItCame", {20000000, 25400000, 25100000}, 20000000, false,
                      "Fit into size: \"talk.mp4\" came out at 20.00 MB (80.0 % of 25.00 MB) after 3 attempts, within "
                      "the size"},
        TAttemptsCase{"BackIntoTheBandAtTheThird", {20000000, 25400000, 24400000}, 24400000, false,
                      "Fit into size: \"talk.mp4\" came out at 24.40 MB (97.6 % of 25.00 MB) at attempt 3 of 3"},
        // Over with every attempt: no file is handed over.
        TAttemptsCase{"NeverFits", {26000000, 25600000, 25200000}, -1, true,
                      "Fit into size: \"talk.mp4\" does not fit into 25.00 MB: the smallest of its 3 attempts came "
                      "out at 25.20 MB and was not kept. A larger size, a shorter trim or a format with a smaller "
                      "picture would fit."},
        // A lower rate that saved nothing is no reason to stop: the third may still save enough.
        TAttemptsCase{"SavesNothingThenFitsAtTheThird", {25300000, 25300000, 24600000}, 24600000, false,
                      "Fit into size: \"talk.mp4\" came out at 24.60 MB (98.4 % of 25.00 MB) at attempt 3 of 3"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Cancel while a further attempt runs: its part goes, the output keeps the first attempt, and the
// run ends without another stage.
TEST_F(SizedConversionTest, CancelDuringAFurtherAttemptKeepsTheFirst) {
    Jobs.push_back(SizedJob(25 * MB));
    ASSERT_TRUE(Builder.BuildConversion(Jobs, Catalogue, Choices));
    End.Terminate({0, true, false, ""});
    AttemptEnds(1, 25300000);
    ASSERT_FALSE(StageEnds());
    const std::string beside = State.Sizes.Jobs()[0].AttemptOutput;

    Encoder.SetRunning();
    End.CancelButtonClick();
    { std::ofstream(beside) << "part of an attempt"; }  // kept as a stopped task's output
    End.Terminate({0, false, false, ""});
    EXPECT_TRUE(StageEnds());
    EXPECT_FALSE(std::filesystem::exists(beside));
    EXPECT_EQ(std::filesystem::file_size(OutputFile()), 25300000u);
    EXPECT_EQ(HistoryTexts().back(), "Conversion cancelled by user.");
    EXPECT_FALSE(State.Sizes.WantsAnotherAttempt());
}

struct TFailedAttemptCase {
    const char* Name;
    std::int64_t First;  // bytes of the first attempt
    std::int64_t Kept;   // what the output holds at the end (-1: no output)
    const char* FailedNote;
    const char* LastNote;
};

void PrintTo(const TFailedAttemptCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class SizedFailedAttemptTest : public SizedConversionTest, public ::testing::WithParamInterface<TFailedAttemptCase> {};

// A further attempt that fails (x264 refuses a rate below what it estimates it can reach, before
// writing anything) ends the job's attempts with the best of the earlier ones: over the target it
// is removed and the job missed; under the band it stays as it came.
TEST_P(SizedFailedAttemptTest, EndsTheJobWithItsBestAttempt) {
    const TFailedAttemptCase& c = GetParam();
    Jobs.push_back(SizedJob(25 * MB));
    ASSERT_TRUE(Builder.BuildConversion(Jobs, Catalogue, Choices));
    End.Terminate({0, true, false, ""});
    AttemptEnds(1, c.First);
    ASSERT_FALSE(StageEnds());
    End.Terminate({0, false, true, "Error while opening encoder for output stream #0.0 (Video)"});
    EXPECT_TRUE(StageEnds());
    EXPECT_FALSE(State.Sizes.WantsAnotherAttempt());
    ExpectOutputHolds(c.Kept);
    EXPECT_EQ(State.Sizes.AnyMissed(), c.Kept < 0);
    const std::vector<std::string> history = HistoryTexts();
    EXPECT_NE(std::find(history.begin(), history.end(), c.FailedNote), history.end());
    EXPECT_NE(std::find(history.begin(), history.end(), c.LastNote), history.end());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SizedFailedAttemptTest,
    ::testing::Values(
        TFailedAttemptCase{"OverIsNotKept", 30 * MB, -1,
                           "Fit into size: attempt 2 of 3 of \"talk.mp4\" failed; its attempts end with 30.00 MB "
                           "(120.0 % of 25.00 MB)",
                           "Fit into size: \"talk.mp4\" does not fit into 25.00 MB: its only attempt came out at "
                           "30.00 MB and was not kept. A larger size, a shorter trim or a format with a smaller "
                           "picture would fit."},
        TFailedAttemptCase{"UnderStaysAsItCame", 20 * MB, 20 * MB,
                           "Fit into size: attempt 2 of 3 of \"talk.mp4\" failed; its attempts end with 20.00 MB "
                           "(80.0 % of 25.00 MB)",
                           "Fit into size: \"talk.mp4\" came out at 20.00 MB (80.0 % of 25.00 MB) after 1 attempt, "
                           "within the size"}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// The sound of a sized job with a loudness target is measured once per run: what the second
// pass's measure decided is handed to every further attempt, which then reads no sound of its
// own; the title line names each further attempt from the moment its stage is queued.
TEST_F(SizedConversionTest, FurtherAttemptsTakeTheFirstMeasureAndTheTitleNamesThem) {
    Jobs.push_back(SizedJob(25 * MB));
    Jobs[0].Loudness = -24;
    ASSERT_TRUE(Builder.BuildConversion(Jobs, Catalogue, Choices));
    EXPECT_EQ(Encoder.Calls[4].Output->Loudness, -24);
    EXPECT_EQ(Encoder.Calls[4].Output->LoudnessMeasures, "");  // the second pass measures
    const std::string measured = "0|1|-|60000000|-24.0|aformat=sample_rates=44100:channel_layouts=stereo|volume=3.10dB";
    Encoder.Measures[1] = measured;
    End.Terminate({0, true, false, ""});
    AttemptEnds(1, 20000000);
    Encoder.Calls.clear();
    ASSERT_FALSE(StageEnds());
    TProgressDisplay display;
    display.StageStarted(Jobs, Catalogue, State);
    EXPECT_EQ(display.Title, "Fitting \"talk.mp4\" into 25.00 MB (attempt 2 of 3)");
    for (const int attempt : {2, 3}) {
        SCOPED_TRACE(attempt);
        ASSERT_EQ(Encoder.CallNames(), (std::vector<std::string>{"ClearTasks", "AddTask", "SetOutputFile", "Start"}));
        EXPECT_EQ(Encoder.Calls[2].Output->Loudness, -24);
        EXPECT_EQ(Encoder.Calls[2].Output->LoudnessMeasures, measured);
        TProgressInfo report;
        report.TaskIndex = 0;
        report.CurrentDuration = 1000000;
        report.TotalDuration = 60000000;
        display.Update(report, 1, Jobs, Catalogue, State);
        EXPECT_EQ(display.Title, "Fitting \"talk.mp4\" into 25.00 MB (attempt " + std::to_string(attempt) + " of 3)");
        // An attempt hands back what it was given; the job keeps the first measure either way.
        Encoder.Measures[0] = "";
        AttemptEnds(0, attempt == 2 ? 25300000 : 24600000);
        Encoder.Calls.clear();
        ASSERT_EQ(StageEnds(), attempt == 3);
    }
    EXPECT_EQ(State.Sizes.Jobs()[0].LoudnessMeasures, measured);
}

}  // namespace
}  // namespace vidorra
