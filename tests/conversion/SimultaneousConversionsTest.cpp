// How many conversions go at once: the setting's choices and texts, Auto's rule over the cores and
// the queued jobs' formats, and the number the conversion building starts the encoder with.
#include <gtest/gtest.h>

#include "ActionHistory.h"
#include "ConversionBuilder.h"
#include "ConversionTestSupport.h"
#include "RecordingReporter.h"
#include "SimultaneousConversions.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

TFormat Audio(const std::string& ACodec) {
    TFormat f = test::VideoFormat();
    f.IsAudioFormat = "1";
    f.VideoCodecName.clear();
    f.Width.clear();
    f.Height.clear();
    f.ExtraParam.clear();
    f.AudioCodecName = ACodec;
    return f;
}

TFormat Video(const std::string& ACodec, int AWidth, int AHeight, const std::string& AExtra = "") {
    TFormat f = test::VideoFormat();
    f.VideoCodecName = ACodec;
    f.Width = std::to_string(AWidth);
    f.Height = std::to_string(AHeight);
    f.ExtraParam = AExtra;
    return f;
}

TEST(SimultaneousSetting, ChoicesCaptionsAndTypedValues) {
    const std::vector<int> choices = SimultaneousChoices();
    ASSERT_EQ(choices.size(), 17u);
    EXPECT_EQ(choices.front(), AutoSimultaneous);
    EXPECT_EQ(choices.back(), 16);
    EXPECT_EQ(SimultaneousCaption(AutoSimultaneous), "Auto");
    EXPECT_EQ(SimultaneousCaption(1), "1");
    EXPECT_EQ(SimultaneousCaption(16), "16");
    // A stored value out of range (an edited settings file) is Auto.
    for (int stored : {-1, 17, 1000}) EXPECT_EQ(ValidSimultaneous(stored), AutoSimultaneous) << stored;
    EXPECT_EQ(ValidSimultaneous(4), 4);

    EXPECT_EQ(ParseSimultaneous("auto"), AutoSimultaneous);
    EXPECT_EQ(ParseSimultaneous("AUTO"), AutoSimultaneous);
    EXPECT_EQ(ParseSimultaneous("1"), 1);
    EXPECT_EQ(ParseSimultaneous("16"), 16);
    for (const char* refused : {"0", "17", "-2", "2.5", "", "two", "4 "})
        EXPECT_FALSE(ParseSimultaneous(refused)) << '"' << refused << '"';
    EXPECT_GE(AvailableCores(), 1);
}

struct TAutoCase {
    const char* Name;
    std::vector<TFormat> Formats;  // one per task
    int Cores;
    int Expected;
};

void PrintTo(const TAutoCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class AutoRuleTest : public ::testing::TestWithParam<TAutoCase> {};

TEST_P(AutoRuleTest, SharesTheCoresAmongWhatTheEncodersUse) {
    const TAutoCase& c = GetParam();
    std::vector<const TFormat*> formats;
    for (const TFormat& format : c.Formats) formats.push_back(&format);
    EXPECT_EQ(AutoSimultaneousTasks(formats, c.Cores), c.Expected);
}

std::vector<TFormat> Times(int ACount, const TFormat& AFormat) { return std::vector<TFormat>(static_cast<std::size_t>(ACount), AFormat); }

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoRuleTest,
    ::testing::Values(
        // Audio encoders work on one core and leave part of it idle: a task more than the cores
        // every four.
        TAutoCase{"Mp3OnTwoCores", Times(24, Audio("libmp3lame")), 2, 3},
        TAutoCase{"AacOnEightCores", Times(24, Audio("aac")), 8, 10},
        TAutoCase{"NeverMoreThanSixteen", Times(40, Audio("flac")), 32, 16},
        TAutoCase{"NeverMoreThanTheTasks", Times(3, Audio("libopus")), 8, 3},
        TAutoCase{"OneCore", Times(5, Audio("libvorbis")), 1, 1},
        // Encoders that thread poorly get a core each.
        TAutoCase{"Mpeg4", Times(6, Video("mpeg4", 640, 480)), 4, 4},
        TAutoCase{"H263", Times(6, Video("h263", 176, 144)), 2, 2},
        TAutoCase{"Vp8", Times(6, Video("libvpx", 1280, 720)), 4, 4},
        // VP9 with row threads: one core per 1280x720.
        TAutoCase{"Vp9Small", Times(12, Video("libvpx-vp9", 640, 360)), 2, 2},
        TAutoCase{"Vp9At720p", Times(12, Video("libvpx-vp9", 1280, 720)), 2, 2},
        TAutoCase{"Vp9At1080pOnEightCores", Times(12, Video("libvpx-vp9", 1920, 1080)), 8, 4},
        // x264 uses about one core per 640x360, yet one task keeps at most four fifths of the
        // machine busy: a large picture takes a second task beside it to fill the rest.
        TAutoCase{"Vp9At1080p", Times(12, Video("libvpx-vp9", 1920, 1080)), 2, 2},
        TAutoCase{"X264At720p", Times(6, Video("libx264", 1280, 720)), 2, 2},
        TAutoCase{"X264At1080pOnEightCores", Times(6, Video("libx264", 1920, 1080)), 8, 2},
        TAutoCase{"X264At720pOnSixteenCores", Times(6, Video("libx264", 1280, 720)), 16, 4},
        TAutoCase{"X264Small", Times(6, Video("libx264", 480, 272)), 2, 2},
        TAutoCase{"X265At720p", Times(6, Video("libx265", 1280, 720)), 4, 2},
        TAutoCase{"X265At1080pOnSixteenCores", Times(6, Video("libx265", 1920, 1080)), 16, 2},
        // A format that tells its encoder how many threads to use.
        TAutoCase{"ThreadsOption", Times(6, Video("libx264", 1920, 1080, "threads=2<CRLF>pix_fmt=yuv420p")), 8, 4},
        // A mixed queue: the cores over the tasks' mean demand (x264 720p 4, MP3 1: 2.5 each).
        TAutoCase{"Mixed", {Video("libx264", 1280, 720), Audio("libmp3lame")}, 8, 2},
        TAutoCase{"NoTasks", {}, 4, 1}),
    [](const ::testing::TestParamInfo<TAutoCase>& AInfo) { return AInfo.param.Name; });

// What the building starts the encoder with: the setting's number (at most one per job), Auto's
// choice, and one task for a merge.
TEST(SimultaneousBuilding, StartsTheEncoderWithTheRunsNumberOfTasks) {
    struct TCase {
        const char* Name;
        int Setting;
        int Jobs;
        bool Merge;
        int Cores;
        int Expected;
    };
    const TCase cases[] = {
        {"TheDefaultOfThePartsIsOne", 1, 3, false, 8, 1},
        {"AFixedNumber", 4, 6, false, 2, 4},
        {"AFixedNumberAboveTheJobs", 8, 3, false, 8, 3},
        {"AutoOverMp3Jobs", AutoSimultaneous, 6, false, 4, 5},
        {"AMergeIsOneTask", AutoSimultaneous, 6, true, 4, 1},
        {"AMergeWithAFixedNumber", 4, 3, true, 4, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        test::TTempDir output;
        test::TRecordingReporter reporter;
        test::TRecordingEncoder encoder;
        test::TRecordingMessages messages;
        TActionHistory history;
        TConversionState state;
        TCatalogue catalogue("", reporter);
        test::FillCatalogue(catalogue, {Audio("libmp3lame")});
        TConversionBuilder builder(state, encoder, reporter, history, messages);
        builder.Cores = c.Cores;
        TJobList jobs;
        for (int i = 0; i < c.Jobs; ++i) {
            TVideoFile job;
            job.Source = "/media/" + std::to_string(i) + ".wav";
            job.SourceTitleExt = std::to_string(i) + ".wav";
            job.DestinationTitle = std::to_string(i);
            jobs.push_back(job);
        }
        TConversionChoices choices;
        choices.OutputFolder = output.Path();
        choices.Merge = c.Merge;
        choices.Simultaneous = c.Setting;
        ASSERT_TRUE(builder.BuildConversion(jobs, catalogue, choices));
        ASSERT_EQ(encoder.Calls.back().Name, "Start");
        EXPECT_EQ(encoder.Calls.back().Index, c.Expected);
        EXPECT_EQ(state.SimultaneousTasks, c.Expected);
    }
}

// A job fitted into a size converts in two passes one after the other: its run is one task at a
// time whatever the setting; the same jobs without a size go several at once.
TEST(SimultaneousBuilding, ARunWithASizedJobIsOneTaskAtATime) {
    test::TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    test::FillCatalogue(catalogue, {Video("mpeg4", 640, 480)});
    TJobList jobs(4);
    EXPECT_EQ(SimultaneousTasks(AutoSimultaneous, jobs, catalogue, false, 4), 4);
    EXPECT_EQ(SimultaneousTasks(3, jobs, catalogue, false, 4), 3);
    jobs[2].TargetSize = 25'000'000;
    EXPECT_EQ(SimultaneousTasks(AutoSimultaneous, jobs, catalogue, false, 4), 1);
    EXPECT_EQ(SimultaneousTasks(3, jobs, catalogue, false, 4), 1);
}

// A long job in chunks is as many tasks as its chunks to convert: Auto and a fixed number share
// the cores among them as among separate jobs, and never start more encoders than three
// quarters of the free memory holds.
TEST(SimultaneousBuilding, AJobsChunksCountAsTasksWithinTheMemory) {
    test::TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    test::FillCatalogue(catalogue, {Video("mpeg4", 640, 480), Video("libsvtav1", 1920, 1080)});
    TJobList jobs(1);
    constexpr std::int64_t MB = 1024 * 1024;
    struct TCase {
        const char* Name;
        int Setting;
        std::vector<int> Tasks;
        int Cores;
        std::int64_t Memory;
        int Expected;
    };
    const TCase cases[] = {
        {"whole job: one task", AutoSimultaneous, {}, 4, 0, 1},
        {"six chunks on four cores", AutoSimultaneous, {6}, 4, 0, 4},
        {"three chunks on sixteen cores", AutoSimultaneous, {3}, 16, 0, 3},
        {"a fixed number over the chunks", 3, {6}, 4, 0, 3},
        {"a fixed number over a whole job", 3, {}, 4, 0, 1},
        // An MPEG-4 encoder at 640x480 takes 72 MB: 400 MB hold four of them.
        {"memory for four", AutoSimultaneous, {12}, 16, 400 * MB, 4},
        {"memory for less than one", AutoSimultaneous, {12}, 16, 10 * MB, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SimultaneousTasks(c.Setting, jobs, catalogue, false, c.Cores, c.Tasks, c.Memory), c.Expected);
    }
    // SVT-AV1 at 1080p takes about 730 MB: 2 GB of free memory hold two.
    jobs[0].FormatInd = 1;
    EXPECT_EQ(SimultaneousTasks(AutoSimultaneous, jobs, catalogue, false, 16, {8}, 2048 * MB), 2);
    EXPECT_EQ(SimultaneousTasks(AutoSimultaneous, jobs, catalogue, false, 16, {8}, 0), 8);
    EXPECT_GT(AvailableMemory(), 0);
}

}  // namespace
}  // namespace vidorra
