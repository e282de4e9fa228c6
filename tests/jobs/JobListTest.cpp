// The job record: its size estimate, its length text and how a probed file becomes a job.
#include <gtest/gtest.h>

#include <QFile>

#include "ActionHistory.h"
#include "ConversionTestSupport.h"
#include "FFDecode.h"
#include "JobProbe.h"
#include "RecordingReporter.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

// Lengths and times are in microseconds: 3600 * Second is shown as one hour.
constexpr std::int64_t Second = 1000000;

struct TEstimateCase {
    const char* Name;
    std::int64_t Length;
    const char* VideoBitRate;
    const char* AudioBitRate;
    double Expected;  // megabytes; the previous value 7.5 where the estimate fails
};

void PrintTo(const TEstimateCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class EstimateSizeTest : public ::testing::TestWithParam<TEstimateCase> {};

TEST_P(EstimateSizeTest, ComputesMegabytesFromTheBitRatesAndWholeSeconds) {
    const TEstimateCase& c = GetParam();
    test::TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    TFormat format = test::VideoFormat();
    format.VideoBitRate = c.VideoBitRate;
    format.AudioBitRate = c.AudioBitRate;
    test::FillCatalogue(catalogue, {format});
    TVideoFile job;
    job.TrimmedLength = c.Length;
    job.EstimatedSize = 7.5;

    EstimateSize(job, catalogue);
    EXPECT_DOUBLE_EQ(job.EstimatedSize, c.Expected);
}

// Kilobytes per second are bits / 8000, so 2500000 gives 312.5 and 128000 gives 16. Their sum
// times whole seconds, divided by 1024, gives megabytes. 59.999999 s counts as 59, an empty rate
// adds nothing, and 25 hours is 90000 s. An undetermined length gives 0, while a rate that is not
// a number keeps the previous 7.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, EstimateSizeTest,
    ::testing::Values(
        TEstimateCase{"VideoAndAudio", 60 * Second, "2500000", "128000", (312.5 + 16.0) * 60 / 1024},
        TEstimateCase{"PartSecondsAreDropped", 59 * Second + 999999, "1024000", "", 128.0 * 59 / 1024},
        TEstimateCase{"AudioOnly", 3600 * Second, "", "192000", 24.0 * 3600 / 1024},
        TEstimateCase{"TwentyFiveHours", 25 * 3600 * Second, "2500000", "128000", 328.5 * 90000 / 1024},
        TEstimateCase{"UndeterminedLength", -1, "2500000", "128000", 0.0},
        TEstimateCase{"BitRateNotANumber", 60 * Second, "fast", "128000", 7.5}),
    [](const ::testing::TestParamInfo<TEstimateCase>& AInfo) { return AInfo.param.Name; });

TEST(EstimateSize, AJobWhoseFormatDoesNotExistKeepsItsEstimate) {
    test::TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    test::FillCatalogue(catalogue, {test::VideoFormat()});
    TVideoFile job;
    job.TrimmedLength = 60 * Second;
    job.EstimatedSize = 7.5;
    // Format index 4 is beyond the one format filled in, so the estimate is left at its previous
    // value.
    job.FormatInd = 4;
    EstimateSize(job, catalogue);
    EXPECT_EQ(job.EstimatedSize, 7.5);
}

TEST(LengthText, ShowsHoursBeyondADay) {
    EXPECT_EQ(LengthText(3600 * Second), "01:00:00");
    // Hours are not wrapped at 24 and part seconds are dropped, so 25 h 1 min 1.999999 s reads
    // 25:01:01; a negative length shows as zero.
    EXPECT_EQ(LengthText(25 * 3600 * Second + 61 * Second + 999999), "25:01:01");
    EXPECT_EQ(LengthText(-1), "00:00:00");
}

class AddMediaFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::LoadEngineLibraries();
        // Two formats with index 1 current, so a new job's FormatInd of 1 shows it took the
        // current format and not the first.
        test::FillCatalogue(catalogue, {test::VideoFormat(), test::VideoFormat()});
        catalogue.CurrentFormatIndex = 1;
    }
    void TearDown() override { decoder.CloseFile(); }
    bool Add(const std::string& APath) { return AddMediaFile(APath, decoder, catalogue, jobs, history, messages); }
    std::vector<std::string> HistoryTexts() const {
        std::vector<std::string> texts;
        for (const std::string& line : history.Lines()) {
            // Keeps only the text after the first "-> " in each line, dropping whatever the
            // history puts in front; a line without it is kept whole.
            const std::size_t arrow = line.find("-> ");
            texts.push_back(arrow == std::string::npos ? line : line.substr(arrow + 3));
        }
        return texts;
    }

    test::TRecordingReporter reporter;
    TCatalogue catalogue{"", reporter};
    TFFDecoder decoder;
    TJobList jobs;
    TActionHistory history;
    test::TRecordingMessages messages;
};

TEST_F(AddMediaFileTest, AVideoFileBecomesAJobWithTheCurrentFormat) {
    const std::string path = test::TestMedia("h264_aac.mp4");
    ASSERT_TRUE(Add(path));

    ASSERT_EQ(jobs.size(), 1u);
    const TVideoFile& job = jobs[0];
    EXPECT_EQ(job.Source, path);
    EXPECT_EQ(job.SourceTitleExt, "h264_aac.mp4");
    // The title is the file name without its extension, and a new job's status is "-".
    EXPECT_EQ(job.DestinationTitle, "h264_aac");
    EXPECT_EQ(job.Status, "-");
    EXPECT_FALSE(job.isSourceAudioFormat);
    EXPECT_EQ(job.SourceWidth, 320);
    EXPECT_EQ(job.SourceHeight, 240);
    EXPECT_NEAR(static_cast<double>(job.TrimmedLength), 2.0 * Second, 0.1 * Second);
    EXPECT_EQ(job.TimeStart, 0);
    EXPECT_EQ(job.TimeEnd, job.TrimmedLength);
    EXPECT_EQ(job.ProfileInd, 0);
    EXPECT_EQ(job.FormatInd, 1);
    // The estimate uses 328.5 KB/s for the current format, times the whole seconds of the probed
    // length, over 1024.
    EXPECT_DOUBLE_EQ(job.EstimatedSize, 328.5 * static_cast<double>(job.TrimmedLength / Second) / 1024);
    EXPECT_EQ(HistoryTexts(), std::vector<std::string>{"File added: " + path});
    EXPECT_TRUE(messages.Shown.empty());
    EXPECT_EQ(decoder.FileHandle(), nullptr);  // the probe's file is closed again
}

TEST_F(AddMediaFileTest, AFileWhoseFirstStreamIsAudioIsMarkedSo) {
    ASSERT_TRUE(Add(test::TestMedia("audio.mp3")));
    EXPECT_TRUE(jobs[0].isSourceAudioFormat);
    // A file whose first stream is audio gets -1 for both picture sizes.
    EXPECT_EQ(jobs[0].SourceWidth, -1);
    EXPECT_EQ(jobs[0].SourceHeight, -1);
}

TEST_F(AddMediaFileTest, ASourceWithSeveralDotsKeepsAllButTheLastPartAsTitle) {
    test::TTempDir dir;
    // Only the part after the last dot is dropped from the title.
    const std::string copy = dir.File("my.holiday.v2.mp4");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(test::TestMedia("h264_aac.mp4")), QString::fromStdString(copy)));
    ASSERT_TRUE(Add(copy));
    EXPECT_EQ(jobs[0].DestinationTitle, "my.holiday.v2");
}

TEST_F(AddMediaFileTest, AFileThatDoesNotOpenIsNotAddedAndIsExplained) {
    const std::string path = test::TestMedia("garbage.mp4");
    EXPECT_FALSE(Add(path));

    EXPECT_TRUE(jobs.empty());
    ASSERT_EQ(messages.Shown.size(), 1u);
    // A single information message names the file by its name only, not its full path.
    EXPECT_EQ(messages.Shown[0],
              std::make_pair(std::string("information"),
                             std::string("File garbage.mp4 is not a valid media file or its format is not supported.")));
    const std::vector<std::string> lines = HistoryTexts();
    // A failed add leaves three history lines: an empty one, the decoder's own error text and
    // another empty one.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "File load error: " + decoder.LastErrMsg());
    EXPECT_FALSE(decoder.LastErrMsg().empty());
    EXPECT_EQ(lines[2], "");
}

}  // namespace
}  // namespace vidorra
