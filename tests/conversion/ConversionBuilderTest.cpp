// Start Conversion without its windows: the option records of each job (codecs, rates, the filter
// chain with its bars), the calls that queue the tasks, and every refusal with its report.
#include <gtest/gtest.h>

#include <QDir>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "ActionHistory.h"
#include "CodeLineMarks.h"
#include "ConversionBuilder.h"
#include "ConversionTestSupport.h"
#include "RecordingReporter.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using test::TEncoderCall;

// Each test fills Jobs, Choices and the catalogue, then calls Build and reads what the recording
// doubles kept: the encoder's calls with their records, the reports with their marks, the shown
// messages and the history lines. Catalogue and Builder are declared after the members they are
// constructed from, so those exist first; moving these fields above them would hand the
// constructors objects not yet built.
class ConversionBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One video format whose frame, as the crop-filter reports below show, is 1280x720, so a
        // 1280x720 job needs only a scale filter.
        test::FillCatalogue(Catalogue, {test::VideoFormat()});
        Choices.OutputFolder = Output.Path();
        // Kept inside Temp so no test creates a folder in the real temporary folder; the test at
        // 777 checks the default the builder has without this.
        Builder.FallbackFolder = Temp.File("Kestrune_temp");
    }

    // A job for "/media/<ASource>" trimmed from 2000000 to 7000000, so TrimmedLength is 5000000;
    // the output record carries that as TimeLength and the input record carries TimeStart.
    // "holiday.avi" gets the title "holiday", hence "holiday.mp4".
    TVideoFile Job(const std::string& ASource, int AWidth, int AHeight) {
        TVideoFile job;
        job.Source = "/media/" + ASource;
        job.SourceTitleExt = ASource;
        job.DestinationTitle = TitleWithoutExtension(ASource);
        job.SourceWidth = AWidth;
        job.SourceHeight = AHeight;
        job.TimeStart = 2000000;
        job.TimeEnd = 7000000;
        job.TrimmedLength = job.TimeEnd - job.TimeStart;
        return job;
    }
    // A reference into the catalogue, so a test changes a field before Build and the builder reads
    // the change; AIndex must be below the number of formats FillCatalogue was given.
    TFormat& Format(int AIndex = 0) { return Catalogue.ProfileList[0].Formats[static_cast<std::size_t>(AIndex)]; }
    // True only when the run was started; every refusal, the empty list and a "no" to the
    // free-space question give false.
    bool Build() { return Builder.BuildConversion(Jobs, Catalogue, Choices); }
    // Keeps the text after the first "-> " of each history line, so tests compare only what was
    // logged and not its prefix.
    std::vector<std::string> HistoryTexts() const {
        std::vector<std::string> texts;
        for (const std::string& line : History.Lines()) texts.push_back(line.substr(line.find("-> ") + 3));
        return texts;
    }

    test::TTempDir Output;
    test::TTempDir Temp;
    // Keeps each report as a (message, code line mark) pair.
    test::TRecordingReporter Reporter;
    test::TRecordingEncoder Encoder;
    // Keeps each shown message as a (kind, text) pair, such as ("warning", ...), and answers
    // questions with ConfirmAnswer.
    test::TRecordingMessages Messages;
    TActionHistory History;
    TConversionState State;
    TCatalogue Catalogue{"", Reporter};
    TConversionBuilder Builder{State, Encoder, Reporter, History, Messages};
    TJobList Jobs;
    TConversionChoices Choices;
};

// Nothing to convert is refused before any encoder call, ClearTasks included.
TEST_F(ConversionBuilderTest, AnEmptyListDoesNothing) {
    EXPECT_FALSE(Build());
    EXPECT_TRUE(Encoder.Calls.empty());
    EXPECT_TRUE(Messages.Shown.empty());
    EXPECT_TRUE(History.Lines().empty());
}

// The plain path: the preview is stopped, the queue cleared, one task added with its input, its
// output set, then started.
TEST_F(ConversionBuilderTest, OneJobGetsItsWholeRecordsQueuedAndStarted) {
    Jobs.push_back(Job("holiday.avi", 1280, 720));
    bool previewStopped = false;
    Builder.OnStopPreview = [&] { previewStopped = true; };

    ASSERT_TRUE(Build());

    const std::string output = Output.Path() + "/holiday.mp4";
    EXPECT_TRUE(previewStopped);
    EXPECT_EQ(State.ConversionFolder, Output.Path());
    EXPECT_EQ(Encoder.CallNames(), (std::vector<std::string>{"ClearTasks", "AddTask", "SetOutputFile", "Start"}));
    EXPECT_EQ(Encoder.Calls[1].FileName, "/media/holiday.avi");
    // The input record holds only the file and TimeStart; where the trim ends travels as the
    // output's TimeLength.
    EXPECT_EQ(test::DescribeInput(*Encoder.Calls[1].Input), "FileName=/media/holiday.avi\nTimeStart=2000000\n");
    EXPECT_EQ(Encoder.Calls[2].Index, 0);
    EXPECT_EQ(Encoder.Calls[2].FileName, output);
    // A 1280x720 source in a 1280x720 frame: no crop, pad or colour filter, only the scale to the
    // frame.
    EXPECT_EQ(test::DescribeOutput(*Encoder.Calls[2].Output),
              "FileName=" + output + "\n"
              "FileExt=.mp4\n"
              "AudioCodec=aac\n"
              "AudioChannels=2\n"
              "AudioSampleRate=44100\n"
              "AudioBitrate=128000\n"
              "VideoCodec=libx264\n"
              "VideoPreset=libx264-default\n"
              "FrameRate=30\n"
              "VideoBitrate=2500000\n"
              "VideoFilters=scale=1280:720\n"
              "TimeLength=5000000\n"
              "Info.TimeStamp=0\n"
              "ExtOptions=pix_fmt=yuv420p\n");
    EXPECT_EQ(Encoder.Calls[3].Index, 1);  // one worker
    EXPECT_EQ(HistoryTexts(), std::vector<std::string>{"Started Conversion"});
    EXPECT_TRUE(Messages.Shown.empty());
    EXPECT_TRUE(Reporter.Reports.empty());
    // The records stay in the working state for the completion handling.
    ASSERT_EQ(State.JobOutputOptions.size(), 1u);
    EXPECT_EQ(State.JobOutputOptions[0].VideoFilters, "scale=1280:720");
}

// One row of the video table: the job's source size and settings, the format's fields as the
// catalogue holds them (text), then what the output record must hold.
struct TVideoCase {
    const char* Name;
    int SourceWidth, SourceHeight;
    // The crop filter keeps the size minus twice this: 720x576 cropped by 8 gives
    // crop=704:560:8:8.
    int Crop;  // pixels from every side
    int Aspect;
    int Brightness, Contrast, Saturation;
    const char* FormatTitle;
    const char* Codec;
    const char* FrameWidth;
    const char* FrameHeight;
    // In thousandths of a picture a second; the record gets it rounded to a whole number, a half
    // going to the even one: "29970" gives "30", "25000" gives "25", "12500" gives "12".
    const char* FrameRate;
    // Expected:
    const char* Filters;
    const char* FrameAspect;
    const char* VideoCodec;
    const char* VideoTag;
    const char* VideoPreset;
    const char* FrameRateText;
};

// Lets gtest print a failing row by its name instead of its bytes.
void PrintTo(const TVideoCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class VideoRecordTest : public ConversionBuilderTest, public ::testing::WithParamInterface<TVideoCase> {};

// Every row changes the one format in place, so each row runs on a fresh fixture and starts from
// the plain format.
TEST_P(VideoRecordTest, FillsTheVideoFieldsAndTheFilterChain) {
    const TVideoCase& c = GetParam();
    TFormat& f = Format();
    f.Title = c.FormatTitle;
    f.VideoCodecName = c.Codec;
    f.Width = c.FrameWidth;
    f.Height = c.FrameHeight;
    f.FrameRate = c.FrameRate;
    TVideoFile job = Job("clip.mpg", c.SourceWidth, c.SourceHeight);
    job.CropLeft = job.CropTop = job.CropRight = job.CropBottom = c.Crop;
    job.AspectRatio = c.Aspect;
    job.Brightness = c.Brightness;
    job.Contrast = c.Contrast;
    job.Saturation = c.Saturation;
    Jobs.push_back(job);

    // A refusal would otherwise fail with nothing said; the first shown message tells why.
    ASSERT_TRUE(Build()) << (Messages.Shown.empty() ? "" : Messages.Shown[0].second);
    const TOutputOptions& out = *Encoder.Calls[2].Output;
    EXPECT_EQ(out.VideoFilters, c.Filters);
    EXPECT_EQ(out.FrameAspectRatio, c.FrameAspect);
    EXPECT_EQ(out.VideoCodec, c.VideoCodec);
    EXPECT_EQ(out.VideoTag, c.VideoTag);
    EXPECT_EQ(out.VideoPreset, c.VideoPreset);
    EXPECT_EQ(out.FrameRate, c.FrameRateText);
    EXPECT_EQ(out.FrameSize, "");  // the frame size travels only in the scale filter
}

// Worked bars: SideBars puts 720x576 into a 4:3 frame, so the padded width is 576*4/3 = 768 and
// each side bar (768-720)/2 = 24; TopAndBottomBars pads 1920x1080 to 1920*3/4 = 1440 rows, bars of
// 180; FourThreeInAWideFrame pads 720 to 960 with bars of 120. In the crop rows the padded width
// is rounded to the nearest even number: 560*4/3 = 746.67 gives 746, 562*4/3 = 749.33 gives 750.
// The DivX rows show a "divx" title, in any case, giving mpeg4 tagged XVID or DIVX.
INSTANTIATE_TEST_SUITE_P(
    Cases, VideoRecordTest,
    ::testing::Values(
        TVideoCase{"ScaleOnly", 640, 480, 0, 0, 0, 0, 0, "MP4", "libx264", "320", "240", "29970",
                   "scale=320:240", "", "libx264", "", "libx264-default", "30"},
        TVideoCase{"SideBars", 720, 576, 0, 0, 0, 0, 0, "MP4", "libx264", "640", "480", "25000",
                   "pad=768:576:24:0:black,scale=640:480", "", "libx264", "", "libx264-default", "25"},
        TVideoCase{"FourThreeInAWideFrame", 720, 576, 0, 2, 0, 0, 0, "MP4", "libx264", "1280", "720", "25000",
                   "pad=960:576:120:0:black,scale=1280:720", "4:3", "libx264", "", "libx264-default", "25"},
        TVideoCase{"TopAndBottomBars", 1920, 1080, 0, 0, 0, 0, 0, "MP4", "libx264", "640", "480", "25000",
                   "pad=1920:1440:0:180:black,scale=640:480", "", "libx264", "", "libx264-default", "25"},
        TVideoCase{"CropOnEverySide", 720, 576, 8, 0, 0, 0, 0, "MP4", "libx264", "640", "480", "25000",
                   "crop=704:560:8:8,pad=746:560:21:0:black,scale=640:480", "", "libx264", "", "libx264-default",
                   "25"},
        TVideoCase{"FullScreenNeedsNoBars", 720, 576, 0, 1, 0, 0, 0, "MP4", "libx264", "640", "480", "25000",
                   "scale=640:480", "-1", "libx264", "", "libx264-default", "25"},
        TVideoCase{"Brightness", 640, 480, 0, 0, 10, 0, 0, "MP4", "libx264", "640", "480", "25000",
                   "nativeeq=10:0,scale=640:480", "", "libx264", "", "libx264-default", "25"},
        TVideoCase{"SaturationAlone", 640, 480, 0, 0, 0, 0, 5, "MP4", "libx264", "640", "480", "25000",
                   "nativehue=0:5,scale=640:480", "", "libx264", "", "libx264-default", "25"},
        TVideoCase{"EveryFilterInOrder", 720, 576, 8, 3, -20, 30, 40, "MP4", "libx264", "640", "480", "25000",
                   "nativeeq=-20:30,nativehue=0:40,crop=704:560:8:8,pad=704:692:0:66:black,scale=640:480", "16:9",
                   "libx264", "", "libx264-default", "25"},
        TVideoCase{"DivxTitleWithXvidCodec", 640, 480, 0, 0, 0, 0, 0, "AVI dIvX Video", "libxvid", "640", "480",
                   "25000", "scale=640:480", "", "mpeg4", "XVID", "", "25"},
        TVideoCase{"DivxTitleTagsTheVideo", 640, 480, 0, 0, 0, 0, 0, "DivX compatible", "mpeg4", "640", "480",
                   "25000", "scale=640:480", "", "mpeg4", "DIVX", "", "25"},
        TVideoCase{"FrameRateTieGoesToEven", 640, 480, 0, 0, 0, 0, 0, "Slow", "mpeg4", "640", "480", "12500",
                   "scale=640:480", "", "mpeg4", "", "", "12"},
        // Odd sizes: the padded frame is rounded up to even sizes (4:2:0 pictures need them), what
        // that adds going to the right and bottom bars.
        TVideoCase{"OddSizeWithSideBars", 161, 121, 0, 0, 0, 0, 0, "MP4", "libx264", "1280", "720", "25000",
                   "pad=216:122:27:0:black,scale=1280:720", "", "libx264", "", "libx264-default", "25"},
        TVideoCase{"OddSizeWithTopAndBottomBars", 175, 143, 0, 0, 0, 0, 0, "MP4", "libx264", "640", "640", "25000",
                   "pad=176:176:0:16:black,scale=640:640", "", "libx264", "", "libx264-default", "25"},
        TVideoCase{"OddCropOfAnEvenPicture", 720, 576, 7, 0, 0, 0, 0, "MP4", "libx264", "640", "480", "25000",
                   "crop=706:562:7:7,pad=750:562:22:0:black,scale=640:480", "", "libx264", "", "libx264-default",
                   "25"}),
    [](const ::testing::TestParamInfo<TVideoCase>& AInfo) { return AInfo.param.Name; });

// Only the audio fields, DisableVideo and the timing reach the record, so the job's brightness and
// crop, meant for a picture, leave no filter behind.
TEST_F(ConversionBuilderTest, AnAudioFormatDisablesVideoAndSkipsEveryVideoSetting) {
    TFormat audio = test::VideoFormat();
    audio.IsAudioFormat = "1";
    audio.FormatExt = ".mp3";
    audio.AudioCodecName = "libmp3lame";
    audio.AudioBitRate = "192000";
    audio.ExtraParam = "compression_level=2";
    test::FillCatalogue(Catalogue, {audio});
    TVideoFile job = Job("concert.mkv", 1920, 1080);
    job.Brightness = 30;
    job.CropLeft = 8;
    Jobs.push_back(job);

    ASSERT_TRUE(Build());
    const std::string output = Output.Path() + "/concert.mp3";
    EXPECT_EQ(test::DescribeOutput(*Encoder.Calls[2].Output),
              "FileName=" + output + "\n"
              "FileExt=.mp3\n"
              "AudioCodec=libmp3lame\n"
              "AudioChannels=2\n"
              "AudioSampleRate=44100\n"
              "AudioBitrate=192000\n"
              "DisableVideo=true\n"
              "TimeLength=5000000\n"
              "Info.TimeStamp=0\n");
}

// Each job adds its own task and output; the task index counts 0, 1 in job order, and job b
// follows format 1 (".mkv", 640x360, the same shape as its 1280x720 source, so no bars).
TEST_F(ConversionBuilderTest, SeparateJobsBecomeOneTaskEachWithTheirOwnFormat) {
    TFormat second = test::VideoFormat();
    second.FormatExt = ".mkv";
    second.Width = "640";
    second.Height = "360";
    test::FillCatalogue(Catalogue, {test::VideoFormat(), second});
    Jobs.push_back(Job("a.avi", 1280, 720));
    Jobs.push_back(Job("b.avi", 1280, 720));
    Jobs[1].FormatInd = 1;

    ASSERT_TRUE(Build());
    EXPECT_EQ(Encoder.CallNames(), (std::vector<std::string>{"ClearTasks", "AddTask", "SetOutputFile", "AddTask",
                                                             "SetOutputFile", "Start"}));
    EXPECT_EQ(Encoder.Calls[2].Index, 0);
    EXPECT_EQ(Encoder.Calls[2].FileName, Output.Path() + "/a.mp4");
    EXPECT_EQ(Encoder.Calls[4].Index, 1);
    EXPECT_EQ(Encoder.Calls[4].FileName, Output.Path() + "/b.mkv");
    EXPECT_EQ(Encoder.Calls[4].Output->VideoFilters, "scale=640:360");
    // What each task writes, for the front end to report.
    EXPECT_EQ(State.TaskOutputFiles, (std::vector<std::vector<std::string>>{{Output.Path() + "/a.mp4"},
                                                                            {Output.Path() + "/b.mkv"}}));
}

// Jobs of one run that would write one file: a later one gets the first numbered title whose file
// no job of the run writes; other extensions, other titles and earlier jobs stay as they are.
TEST_F(ConversionBuilderTest, CollidingOutputsGetNumberedTitles) {
    // A table of runs given to NumberCollidingTitles directly, without building.
    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, int>> Jobs;  // title, format (0 ".mp4", 1 ".mkv")
        std::vector<std::string> Titles;
    };
    TFormat mkv = test::VideoFormat();
    mkv.FormatExt = ".mkv";
    test::FillCatalogue(Catalogue, {test::VideoFormat(), mkv});
    // In ANumberAnotherJobUses the third job already writes "a (2)", so the second gets "a (3)";
    // in OtherExtensions ".mp4" and ".mkv" files never collide.
    const TCase cases[] = {
        {"TheSameClipTwice", {{"Holiday_Clip", 0}, {"Holiday_Clip", 0}}, {"Holiday_Clip", "Holiday_Clip (2)"}},
        {"ThreeTimes", {{"a", 0}, {"a", 0}, {"a", 0}}, {"a", "a (2)", "a (3)"}},
        {"ANumberAnotherJobUses", {{"a", 0}, {"a", 0}, {"a (2)", 0}}, {"a", "a (3)", "a (2)"}},
        {"OtherExtensions", {{"a", 0}, {"a", 1}}, {"a", "a"}},
        {"OtherTitles", {{"a", 0}, {"b", 0}}, {"a", "b"}},
        {"LaterCollisionsOfTheirOwn", {{"a", 1}, {"b", 0}, {"a", 1}, {"b", 0}}, {"a", "b", "a (2)", "b (2)"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TJobList jobs;
        for (const auto& [title, format] : c.Jobs) {
            jobs.push_back(Job(title + ".avi", 640, 480));
            jobs.back().DestinationTitle = title;
            jobs.back().FormatInd = format;
        }
        std::vector<std::string> before;
        for (const TVideoFile& job : jobs) before.push_back(job.DestinationTitle);
        // True exactly when some title changed, which is the case when the expected titles differ
        // from the ones given.
        EXPECT_EQ(NumberCollidingTitles(jobs, Catalogue, Output.Path()), before != c.Titles);
        std::vector<std::string> titles;
        for (const TVideoFile& job : jobs) titles.push_back(job.DestinationTitle);
        EXPECT_EQ(titles, c.Titles);
    }
}

// The building numbers them before it queues the tasks (each task its own file, the front end
// told to show the titles again); merged jobs write no file of their own and keep theirs.
TEST_F(ConversionBuilderTest, TheBuildingNumbersCollidingOutputsButNotMergedOnes) {
    // Two jobs from one source get one title and so one file.
    Jobs.push_back(Job("a360.avi", 640, 360));
    Jobs.push_back(Job("a360.avi", 640, 360));
    int told = 0;
    Builder.OnTitlesNumbered = [&] { ++told; };
    ASSERT_TRUE(Build());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Jobs[1].DestinationTitle, "a360 (2)");
    EXPECT_EQ(State.TaskOutputFiles, (std::vector<std::vector<std::string>>{{Output.Path() + "/a360.mp4"},
                                                                            {Output.Path() + "/a360 (2).mp4"}}));

    // Marks the first run as ended so the next Build is not refused as starting while a run is
    // working (see the test at 821).
    Encoder.SetEnded();
    Jobs[1].DestinationTitle = "a360";
    Choices.Merge = true;
    // With Merge the jobs write the one joined file, so equal titles collide nowhere: no numbering
    // and no call of OnTitlesNumbered.
    ASSERT_TRUE(Build());
    EXPECT_EQ(told, 1);
    EXPECT_EQ(Jobs[1].DestinationTitle, "a360");
}

// A merge is one task: the first job's AddTask, an AddInputFile per further job, all on task 0,
// then one joined output in the current job's format (format 1, ".mkv", 640x360).
TEST_F(ConversionBuilderTest, MergingThreeJobsJoinsThemIntoOneOutputWithTheCurrentJobsSettings) {
    TFormat second = test::VideoFormat();
    second.FormatExt = ".mkv";
    second.Width = "640";
    second.Height = "360";
    test::FillCatalogue(Catalogue, {test::VideoFormat(), second});
    Jobs.push_back(Job("a.avi", 1280, 720));
    Jobs.push_back(Job("b.avi", 1280, 720));
    Jobs.push_back(Job("c.avi", 1280, 720));
    Jobs[1].FormatInd = 1;
    Choices.Merge = true;
    Choices.CurrentJob = 1;

    ASSERT_TRUE(Build());
    EXPECT_EQ(Encoder.CallNames(), (std::vector<std::string>{"ClearTasks", "AddTask", "AddInputFile",
                                                             "AddInputFile", "SetOutputFile", "Start"}));
    EXPECT_EQ(Encoder.Calls[1].FileName, "/media/a.avi");
    EXPECT_EQ(Encoder.Calls[2].FileName, "/media/b.avi");
    EXPECT_EQ(Encoder.Calls[3].FileName, "/media/c.avi");
    EXPECT_EQ(Encoder.Calls[2].Index, 0);
    EXPECT_EQ(Encoder.Calls[3].Index, 0);
    // The trim ranges are not applied to merged inputs.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(Encoder.Calls[static_cast<std::size_t>(i)].Input->TimeStart, AV_NOPTS_VALUE);
    // Call 4, after ClearTasks, AddTask and two AddInputFile calls.
    const TEncoderCall& joined = Encoder.Calls[4];
    EXPECT_EQ(joined.Index, 0);
    EXPECT_EQ(joined.FileName, Output.Path() + "/Joined.mkv");
    EXPECT_TRUE(joined.Output->Join);
    EXPECT_EQ(joined.Output->FileName, "");
    // Every segment is first fitted into the picture size the selected job's chain was computed
    // for (keeping its proportions between black bars), then runs that chain.
    EXPECT_EQ(joined.Output->VideoFilters,
              "scale=1280:720:force_original_aspect_ratio=decrease,pad=1280:720:(ow-iw)/2:(oh-ih)/2:black,scale=640:360");
    // Like the inputs' trims, the length limit is dropped for a merge.
    EXPECT_EQ(joined.Output->TimeLength, AV_NOPTS_VALUE);
}

// Merging one job keeps its trim and its own output and adds the joined output to the same task 0,
// so the task lists two files.
TEST_F(ConversionBuilderTest, MergingASingleJobGivesItsTaskItsOwnAndTheJoinedOutput) {
    Jobs.push_back(Job("only.avi", 1280, 720));
    Choices.Merge = true;

    ASSERT_TRUE(Build());
    EXPECT_EQ(Encoder.CallNames(),
              (std::vector<std::string>{"ClearTasks", "AddTask", "SetOutputFile", "SetOutputFile", "Start"}));
    EXPECT_EQ(Encoder.Calls[1].Input->TimeStart, 2000000);  // a single job keeps its trim range
    EXPECT_EQ(Encoder.Calls[2].FileName, Output.Path() + "/only.mp4");
    EXPECT_FALSE(Encoder.Calls[2].Output->Join);
    EXPECT_EQ(Encoder.Calls[3].FileName, Output.Path() + "/Joined.mp4");
    EXPECT_TRUE(Encoder.Calls[3].Output->Join);
    EXPECT_EQ(Encoder.Calls[3].Index, 0);
    EXPECT_EQ(State.TaskOutputFiles,
              (std::vector<std::vector<std::string>>{{Output.Path() + "/only.mp4", Output.Path() + "/Joined.mp4"}}));
}

// A single job titled "Joined" would write its own output and the merged file to one name: the
// merged one is numbered as colliding titles are, the job keeps its title.
TEST_F(ConversionBuilderTest, MergingASingleJobTitledJoinedNumbersTheMergedFile) {
    // The second title shows that only an exact "Joined.mp4" collides: "Joined (2)" leaves the
    // merged file its plain name.
    for (const char* title : {"Joined", "Joined (2)"}) {
        SCOPED_TRACE(title);
        Encoder.Calls.clear();
        // Lets each iteration start a run after the previous one.
        Encoder.SetEnded();
        Jobs = {Job("only.avi", 1280, 720)};
        Jobs[0].DestinationTitle = title;
        Choices.Merge = true;
        ASSERT_TRUE(Build());
        ASSERT_EQ(Encoder.CallNames(),
                  (std::vector<std::string>{"ClearTasks", "AddTask", "SetOutputFile", "SetOutputFile", "Start"}));
        EXPECT_EQ(Encoder.Calls[2].FileName, Output.Path() + "/" + title + ".mp4");
        const std::string joined = std::string(title) == "Joined" ? "/Joined (2).mp4" : "/Joined.mp4";
        EXPECT_EQ(Encoder.Calls[3].FileName, Output.Path() + joined);
        EXPECT_EQ(Jobs[0].DestinationTitle, title);
    }
    // Numbers past every name already in use: with "Joined" and "Joined (2)" taken the merged file
    // becomes "Joined (3)".
    EXPECT_EQ(JoinedFileName("/out", Catalogue.ProfileList[0].Formats[0], {"/out/Joined.mp4", "/out/Joined (2).mp4"}),
              "/out/Joined (3).mp4");
}

TEST_F(ConversionBuilderTest, TheFallbackFolderLiesInTheTemporaryFolder) {
    // A builder the fixture did not touch, to read the FallbackFolder it starts with.
    TConversionBuilder builder(State, Encoder, Reporter, History, Messages);
    EXPECT_EQ(builder.FallbackFolder, QDir::tempPath().toStdString() + "/Kestrune_temp");
}

// A folder that does not exist warns once and then converts everything into the fallback folder,
// which is created.
TEST_F(ConversionBuilderTest, AMissingOutputFolderWarnsAndConvertsIntoTheFallbackFolder) {
    Jobs.push_back(Job("a.avi", 1280, 720));
    Choices.OutputFolder = Output.File("gone");

    ASSERT_TRUE(Build());
    const std::string fallback = Temp.File("Kestrune_temp");
    ASSERT_EQ(Messages.Shown.size(), 1u);
    EXPECT_EQ(Messages.Shown[0], std::make_pair(std::string("warning"),
                                                "Output folder does not exit. Converting to \"" + fallback + "\"."));
    EXPECT_TRUE(QDir(QString::fromStdString(fallback)).exists());
    EXPECT_EQ(State.ConversionFolder, fallback);
    EXPECT_EQ(Encoder.Calls[2].FileName, fallback + "/a.mp4");
}

// A file sits where the fallback folder's parent should be, so creating it fails; two messages are
// shown, the second being the refusal, and the encoder is never called.
TEST_F(ConversionBuilderTest, AFallbackFolderThatCannotBeCreatedStopsBeforeTheEncoder) {
    Jobs.push_back(Job("a.avi", 1280, 720));
    Choices.OutputFolder = "";
    test::WriteFile(Temp.File("blocker"), "a file where the folder would go");
    Builder.FallbackFolder = Temp.File("blocker") + "/Kestrune_temp";

    EXPECT_FALSE(Build());
    ASSERT_EQ(Messages.Shown.size(), 2u);
    EXPECT_EQ(Messages.Shown[1], std::make_pair(std::string("warning"),
                                                std::string("Could not create temporary directory. Please choose "
                                                            "another output folder.")));
    EXPECT_TRUE(Encoder.Calls.empty());
}

// The format's fields are text converted to integers; an empty one stops the build after
// ClearTasks, with nothing queued or logged.
TEST_F(ConversionBuilderTest, AFormatFieldThatIsNotAnIntegerStopsWithTheConversionError) {
    Format().Channel = "";
    Jobs.push_back(Job("a.avi", 1280, 720));

    EXPECT_FALSE(Build());
    ASSERT_EQ(Messages.Shown.size(), 1u);
    EXPECT_EQ(Messages.Shown[0], std::make_pair(std::string("error"), std::string("'' is not a valid integer value")));
    EXPECT_EQ(Encoder.CallNames(), std::vector<std::string>{"ClearTasks"});
    EXPECT_TRUE(History.Lines().empty());
}

// A working encoder refuses ClearTasks; the build stops before any call and before touching the
// records and folder the running conversion still uses.
TEST_F(ConversionBuilderTest, StartingWhileARunIsWorkingLeavesThatRunAndItsRecordsAlone) {
    State.JobOutputOptions.resize(3);
    State.JobOutputOptions[2].VideoFilters = "scale=1:1";
    State.ConversionFolder = "/earlier";
    Encoder.SetRunning();
    Jobs.push_back(Job("a.avi", 1280, 720));
    Choices.OutputFolder = Output.Path();

    EXPECT_FALSE(Build());
    ASSERT_EQ(Messages.Shown.size(), 1u);
    EXPECT_EQ(Messages.Shown[0], std::make_pair(std::string("error"), std::string("Cannot ClearTasks while working.")));
    EXPECT_TRUE(Encoder.Calls.empty());
    ASSERT_EQ(State.JobOutputOptions.size(), 3u);
    EXPECT_EQ(State.JobOutputOptions[2].VideoFilters, "scale=1:1");
    EXPECT_EQ(State.ConversionFolder, "/earlier");  // the running conversion opens its own folder
}

// One refusal: the encoder call that fails, the run's shape, the report expected and how many
// calls were recorded.
struct TRefusalCase {
    const char* Name;
    const char* RefusedCall;
    bool Merge;
    int JobCount;
    const char* Message;  // with "%" for the encoder's text
    const char* Mark;
    // SeparateOutput: ClearTasks, AddTask, refused SetOutputFile, ClearTasks = 4; MergedOutput
    // with three jobs: ClearTasks, AddTask, two AddInputFile, refused SetOutputFile, ClearTasks =
    // 6; a refused first AddTask queued nothing, so no second ClearTasks (2).
    std::size_t CallsMade;  // including ClearTasks, the refused call and the ClearTasks freeing queued tasks
};

void PrintTo(const TRefusalCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class RefusalTest : public ConversionBuilderTest, public ::testing::WithParamInterface<TRefusalCase> {};

TEST_P(RefusalTest, ReportsTheEncodersTextWithTheStepsMarkAndDoesNotStart) {
    const TRefusalCase& c = GetParam();
    for (int i = 0; i < c.JobCount; ++i) Jobs.push_back(Job("job" + std::to_string(i) + ".avi", 1280, 720));
    Choices.Merge = c.Merge;
    Encoder.Refuse = c.RefusedCall;

    EXPECT_FALSE(Build());
    std::string message = c.Message;
    // Puts the encoder's text in place of the one "%" each message holds.
    message.replace(message.find('%'), 1, Encoder.RefusalText);
    ASSERT_EQ(Reporter.Reports.size(), 1u);
    EXPECT_EQ(Reporter.Reports[0], std::make_pair(message, std::string(c.Mark)));
    EXPECT_EQ(Encoder.Calls.size(), c.CallsMade);
    EXPECT_NE(Encoder.CallNames().back(), "Start");
    // The closing ClearTasks leaves no task queued after a refusal.
    EXPECT_EQ(Encoder.TasksCount(), 0);  // what was queued before the refusal is freed
    EXPECT_TRUE(History.Lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        TRefusalCase{"SeparateTask", "AddTask", false, 2, "%", CLM_FFAddTaskToMeged, 2},
        TRefusalCase{"SeparateOutput", "SetOutputFile", false, 2,
                     "Cannot set output file: %\r\nPlease choose other output folder or rename output file.",
                     CLM_SetOutputFile, 4},
        TRefusalCase{"MergedTask", "AddTask", true, 3, "%", CLM_FFAddTaskToMerged, 2},
        TRefusalCase{"MergedInput", "AddInputFile", true, 3, "%", CLM_FFAddInputFileToMerged, 4},
        TRefusalCase{"MergedOutput", "SetOutputFile", true, 3, "Cannot set output file (merged): %",
                     CLM_SetOutputFileMerge, 6},
        TRefusalCase{"JoinedOutputOfASingleJob", "SecondOutput", true, 1, "Cannot set output file (merged): %",
                     CLM_SetOutputFileMerge, 5}),
    [](const ::testing::TestParamInfo<TRefusalCase>& AInfo) { return AInfo.param.Name; });

// The report says what failed (the encoder, whose text the report used to carry, knows nothing
// of it and has none).
TEST_F(ConversionBuilderTest, BarsThatCannotBeComputedAreReportedWithTheCropFilterMark) {
    // Two sizes the bars cannot be computed for: a format frame with no height and a source
    // picture of 0x0.
    struct TCase {
        const char* Name;
        int Width;
        int Height;
        const char* FrameHeight;
        const char* Says;
    };
    for (const TCase& c :
         {TCase{"FrameWithoutHeight", 1280, 720, "0",
                "The 1280x720 picture of a.avi cannot be fitted into the 1280x0 frame of the format: "},
          TCase{"PictureSizeNotFound", 0, 0, "720",
                "The picture size of a.avi is not known (0x0 after cropping): its picture cannot be fitted into the "
                "1280x720 frame of the format ("}}) {
        SCOPED_TRACE(c.Name);
        Reporter.Reports.clear();
        Encoder.Calls.clear();
        Jobs = {Job("a.avi", c.Width, c.Height)};
        Format().Height = c.FrameHeight;
        // An empty encoder text makes sure the report's words come from the builder.
        Encoder.RefusalText = "";

        EXPECT_FALSE(Build());
        ASSERT_EQ(Reporter.Reports.size(), 1u);
        // rfind at position 0 tests that the report starts with Says; the rest of it is not fixed
        // here.
        EXPECT_EQ(Reporter.Reports[0].first.rfind(c.Says, 0), 0u) << Reporter.Reports[0].first;
        EXPECT_EQ(Reporter.Reports[0].second, CLM_SetCropFilters);
        // The failure comes after the queue is cleared and before any task is added.
        EXPECT_EQ(Encoder.CallNames(), std::vector<std::string>{"ClearTasks"});
    }
}

// This case reaches a division by a zero height and comes out as a shown error, not as a report
// with a mark.
TEST_F(ConversionBuilderTest, AFullScreenAspectOfAFrameWithoutHeightIsShownAsAnError) {
    Format().Height = "0";
    TVideoFile job = Job("a.avi", 1280, 720);
    job.AspectRatio = acFullScreen;
    Jobs.push_back(job);

    EXPECT_FALSE(Build());
    ASSERT_EQ(Messages.Shown.size(), 1u);
    EXPECT_EQ(Messages.Shown[0], std::make_pair(std::string("error"), std::string("Floating point division by zero")));
    EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(ConversionBuilderTest, ADestinationTitleThatLeavesTheOutputFolderIsRefusedBeforeAnyTask) {
    // Each title would put the file outside the output folder; the whole run is refused before
    // ClearTasks, though the first job's title is ordinary.
    for (const char* title : {"../escape", "sub/dir", "/etc/passwd", ".."}) {
        SCOPED_TRACE(title);
        Encoder.Calls.clear();
        Messages.Shown.clear();
        Jobs = {Job("a.avi", 1280, 720), Job("b.avi", 1280, 720)};
        Jobs[1].DestinationTitle = title;

        EXPECT_FALSE(Build());
        EXPECT_TRUE(Encoder.Calls.empty());
        ASSERT_EQ(Messages.Shown.size(), 1u);
        EXPECT_EQ(Messages.Shown[0].second, UnsafeTitleMessage(title));
        // The message quotes the title it refuses.
        EXPECT_NE(Messages.Shown[0].second.find(std::string("\"") + title + "\""), std::string::npos);
    }
}

// Dots, brackets and a leading dot stay inside the folder and are accepted.
TEST_F(ConversionBuilderTest, OrdinaryTitlesAndTitlesUnusedByAMergeAreAccepted) {
    Jobs = {Job("a.avi", 1280, 720), Job("b.avi", 1280, 720)};
    Jobs[0].DestinationTitle = "holiday..2024 (final) ~ copy";
    Jobs[1].DestinationTitle = ".hidden";
    ASSERT_TRUE(Build());
    EXPECT_EQ(Encoder.Calls[2].FileName, Output.Path() + "/holiday..2024 (final) ~ copy.mp4");

    Encoder.SetEnded();
    Encoder.Calls.clear();
    // Under Merge the second job's title names no file, so even a title leaving the folder passes
    // and only "Joined.mp4" is written (call 3, after ClearTasks, AddTask and AddInputFile).
    Jobs[1].DestinationTitle = "../not/used";
    Choices.Merge = true;
    EXPECT_TRUE(Build());
    EXPECT_EQ(Encoder.Calls[3].FileName, Output.Path() + "/Joined.mp4");
}

// A length of -1 means not known, so no length limit is set and the output runs to the end of the
// source.
TEST_F(ConversionBuilderTest, AnUndeterminedSourceLengthSetsNoRecordingLimit) {
    TVideoFile job = Job("stream.h264", 1280, 720);
    job.TimeStart = 0;
    job.TimeEnd = job.TrimmedLength = -1;
    Jobs.push_back(job);

    ASSERT_TRUE(Build());
    EXPECT_EQ(Encoder.Calls[1].Input->TimeStart, 0);
    EXPECT_EQ(Encoder.Calls[2].Output->TimeLength, AV_NOPTS_VALUE);
}

// A process id that no process has any more.
long DeadProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(ConversionBuilderTest, TheTemporaryFilesOfConversionsWhoseProcessDiedGoFirst) {
    const std::string dead = Output.File(".old.mp4.vidorra-" + std::to_string(DeadProcess()) + "-Ab12Cd.part");
    // The test's parent process is alive, so this part file belongs to a conversion that may still
    // run and must stay.
    const std::string running = Output.File(".other.mp4.vidorra-" + std::to_string(::getppid()) + "-Ab12Cd.part");
    test::WriteFile(dead, "part of a conversion that died");
    test::WriteFile(running, "part of a conversion that runs");
    Jobs.push_back(Job("holiday.avi", 1280, 720));

    ASSERT_TRUE(Build());
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_TRUE(std::filesystem::exists(running));
    const std::vector<std::string> history = HistoryTexts();
    ASSERT_FALSE(history.empty());
    // The removal is the first history line, before "Started Conversion".
    EXPECT_EQ(history.front(), "Removed " + dead + ", left by a conversion that did not end");
}

// The estimate is in megabytes and the free space in bytes; free space below the estimate asks,
// equal or more asks nothing, and -1 free (not known) asks nothing.
TEST(FreeSpaceQuestion, AsksOnlyWhenTheEstimatesExceedTheFreeSpace) {
    constexpr std::int64_t MB = 1024 * 1024;
    EXPECT_EQ(FreeSpaceQuestion("/out", 100, 50 * MB),
              "The output folder \"/out\" has 50.0 MB free; the converted files are estimated at 100.0 MB.\n"
              "Convert anyway?");
    // MB / 4 bytes is 0.25 MB, which is written with one decimal as "0.2".
    EXPECT_EQ(FreeSpaceQuestion("/out", 0.5, MB / 4),
              "The output folder \"/out\" has 0.2 MB free; the converted files are estimated at 0.5 MB.\n"
              "Convert anyway?");
    EXPECT_EQ(FreeSpaceQuestion("/out", 100, 100 * MB), "");
    EXPECT_EQ(FreeSpaceQuestion("/out", 0, 0), "");
    EXPECT_EQ(FreeSpaceQuestion("/out", 100, -1), "");  // not known
}

TEST_F(ConversionBuilderTest, AFolderWithoutRoomForTheEstimatesAsksWhetherToGoOn) {
    Jobs.push_back(Job("holiday.avi", 1280, 720));
    Jobs.push_back(Job("party.avi", 1280, 720));
    // One estimate is enough to outgrow any folder's free space.
    Jobs[0].EstimatedSize = 1.0e12;  // megabytes: more than any disk holds
    bool previewStopped = false;
    Builder.OnStopPreview = [&] { previewStopped = true; };

    // "No": nothing is queued, nothing stops.
    Messages.ConfirmAnswer = false;
    // The question comes before the preview is stopped and before ClearTasks, so "no" leaves
    // everything as it was.
    EXPECT_FALSE(Build());
    ASSERT_EQ(Messages.Shown.size(), 1u);
    EXPECT_EQ(Messages.Shown[0].first, "question");
    EXPECT_EQ(Messages.Shown[0].second.rfind("The output folder \"" + Output.Path() + "\" has ", 0), 0u)
        << Messages.Shown[0].second;
    EXPECT_NE(Messages.Shown[0].second.find("estimated at 1000000000000.0 MB"), std::string::npos);
    EXPECT_TRUE(Encoder.Calls.empty());
    EXPECT_FALSE(previewStopped);

    // "Yes": the run starts.
    Messages.Shown.clear();
    Messages.ConfirmAnswer = true;
    EXPECT_TRUE(Build());
    // The question is asked again on the second build; "yes" goes on to Start.
    EXPECT_EQ(Messages.Shown.size(), 1u);
    EXPECT_EQ(Encoder.CallNames().back(), "Start");

    // With room, nobody is asked.
    Messages.Shown.clear();
    // Ends the run the "yes" started, so the third build is not refused as starting while working.
    Encoder.SetEnded();
    Jobs[0].EstimatedSize = 1;
    EXPECT_TRUE(Build());
    EXPECT_TRUE(Messages.Shown.empty());
}

// A separate job's track choice becomes the record's text: no choice gives "all", audio track 2
// alone gives "2", an empty subtitle choice gives "none"; BurnSubtitle is copied.
TEST_F(ConversionBuilderTest, EachSeparateJobAsksForItsOwnTracksAndAMergeForTheFirstAudioTrackAsBefore) {
    Jobs = {Job("a.mkv", 320, 240), Job("b.mkv", 320, 240)};
    Jobs[1].Tracks.Audio = {false, {2}};
    Jobs[1].Tracks.Subtitles = {false, {}};
    Jobs[1].Tracks.BurnSubtitle = 1;
    ASSERT_TRUE(Build());
    std::vector<const TOutputOptions*> outputs;
    for (const TEncoderCall& call : Encoder.Calls)
        if (call.Name == "SetOutputFile") outputs.push_back(&*call.Output);
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0]->AudioTracks, "all");  // by default everything the container carries
    EXPECT_EQ(outputs[0]->SubtitleTracks, "all");
    EXPECT_EQ(outputs[0]->BurnSubtitle, 0);
    EXPECT_EQ(outputs[1]->AudioTracks, "2");
    EXPECT_EQ(outputs[1]->SubtitleTracks, "none");
    EXPECT_EQ(outputs[1]->BurnSubtitle, 1);

    Encoder.SetEnded();
    Encoder.Calls.clear();
    Choices.Merge = true;
    Choices.CurrentJob = 1;
    ASSERT_TRUE(Build());
    // The joined output is the last SetOutputFile, found just before Start.
    const TEncoderCall& joined = Encoder.Calls.back().Name == "Start" ? Encoder.Calls[Encoder.Calls.size() - 2]
                                                                       : Encoder.Calls.back();
    ASSERT_EQ(joined.Name, "SetOutputFile");
    // A merge fills no track fields and burns nothing, whatever the current job chose.
    EXPECT_EQ(joined.Output->AudioTracks, "");
    EXPECT_EQ(joined.Output->SubtitleTracks, "");
    EXPECT_EQ(joined.Output->BurnSubtitle, 0);
}

TEST_F(ConversionBuilderTest, TracksTheFormatsContainerLeavesOutAreNamedInTheEventsLog) {
    test::LoadEngineLibraries();
    Jobs = {Job("a.mkv", 320, 240)};
    Jobs[0].Tracks.BurnSubtitle = 5;
    std::vector<std::string> probed;
    // Replaces probing the source, so the test decides its tracks: one AAC sound track and one
    // German bitmap subtitle track.
    Builder.ProbeTracks = [&probed](const std::string& ASource) {
        probed.push_back(ASource);
        TSourceTrack audio;
        audio.Type = AVMEDIA_TYPE_AUDIO;
        audio.Number = 1;
        audio.CodecName = "aac";
        TSourceTrack pictures;
        pictures.StreamIndex = 2;
        pictures.Type = AVMEDIA_TYPE_SUBTITLE;
        pictures.Number = 1;
        pictures.CodecId = AV_CODEC_ID_DVD_SUBTITLE;
        pictures.CodecName = "dvd_subtitle";
        pictures.Language = "deu";
        pictures.Bitmap = true;
        // Wrapping the list in an optional marks the source as probed; the list is what the
        // builder sees.
        return std::optional<std::vector<TSourceTrack>>(std::vector<TSourceTrack>{audio, pictures});
    };
    std::vector<std::string> notes;
    Builder.OnTrackNote = [&notes](const std::string& ANote) { notes.push_back(ANote); };
    // The ".mp4" format cannot carry the bitmap track and the job asks to burn subtitle track 5 of
    // a source with one, so two notes are expected, both also written to the history.
    ASSERT_TRUE(Build());
    EXPECT_EQ(probed, std::vector<std::string>{"/media/a.mkv"});
    const std::vector<std::string> expected = {
        "a.mkv: Subtitle track 1 (deu, dvd_subtitle) is left out: mp4 files cannot carry bitmap subtitles (Matroska "
        "files can)",
        "a.mkv: no subtitles drawn: the source has no subtitle track 5"};
    EXPECT_EQ(notes, expected);
    const std::vector<std::string> history = HistoryTexts();
    for (const std::string& note : expected)
        EXPECT_NE(std::find(history.begin(), history.end(), note), history.end()) << note;
}

}  // namespace
}  // namespace vidorra
