// Fitting into a size without running anything: the bit rate a size leaves the picture (length
// and trim, sound tracks, containers), the refusals, judging and correcting an attempt, which
// formats can take a size, and sizes as typed and shown.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ConversionTestSupport.h"
#include "TargetSize.h"
#include "VideoFile.h"

namespace vidorra {
namespace {

TSoundTrack Aac(int ABitRate, int ASampleRate = 44100) { return {"aac", ABitRate, ASampleRate}; }

struct TPlanCase {
    const char* Name;
    TSizeRequest Request;
    int VideoBitRate;  // worked out by hand from the container's measured costs
};

void PrintTo(const TPlanCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class PlanTargetSizeTest : public ::testing::TestWithParam<TPlanCase> {};

// The budget fills the planned share of the target exactly: picture, sound and the container's
// share for that duration add up to it, and the picture's bit rate is the one worked out.
TEST_P(PlanTargetSizeTest, ThePictureGetsWhatTheSoundAndContainerLeave) {
    const TPlanCase& c = GetParam();
    const TSizeBudget budget = PlanTargetSize(c.Request);
    ASSERT_TRUE(budget.Fits()) << budget.Refusal;
    EXPECT_NEAR(budget.VideoBitRate, c.VideoBitRate, 2);
    const double planned = static_cast<double>(c.Request.TargetBytes) * TargetAimShare;
    EXPECT_NEAR(static_cast<double>(budget.VideoBytes + budget.SoundBytes + budget.OverheadBytes), planned, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlanTargetSizeTest,
    ::testing::Values(
        // 24.5 MB planned - 0.96 MB of sound - (1500 + 14 x 4384 packets) of MP4 index over 60 s.
        TPlanCase{"Mp4Minute", {25000000, 60000000, ".mp4", 30, {Aac(128000)}}, 3130283},
        TPlanCase{"Mp4HalfMinute", {25000000, 30000000, ".mp4", 30, {Aac(128000)}}, 6396750},
        TPlanCase{"Mp4WithoutSound", {25000000, 60000000, ".mp4", 30, {}}, 3263107},
        TPlanCase{"MatroskaTwoSoundTracks", {10000000, 120000000, ".mkv", 25, {Aac(160000, 48000), Aac(96000, 48000)}},
                  389680},
        TPlanCase{"TransportStreamAc3", {10000000, 20000000, ".ts", 25, {{"ac3", 384000, 48000}}}, 3403995},
        TPlanCase{"ProgramStreamNamedByMuxer", {50000000, 60000000, "vob", 25, {{"mp2", 224000, 44100}}}, 6224774},
        TPlanCase{"WebmOpus", {8000000, 90000000, ".webm", 30, {{"libopus", 128000, 48000}}}, 563698}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A job's request: the trim range is the duration, the format's container (or the muxer its
// extra parameters name), frame rate and sound; no sound track for a source without one.
TEST(TargetSizeTest, AJobsRequestComesFromItsTrimAndFormat) {
    TFormat format = test::VideoFormat();
    TVideoFile job;
    job.TimeStart = 10000000;
    job.TimeEnd = 40000000;
    job.TargetSize = 25000000;
    TSizeRequest request = SizeRequestFor(job, format);
    EXPECT_EQ(request.Duration, 30000000);
    EXPECT_EQ(request.Container, ".mp4");
    EXPECT_EQ(request.FrameRate, 30);
    ASSERT_EQ(request.SoundTracks.size(), 1u);
    EXPECT_EQ(request.SoundTracks[0].BitRate, 128000);
    EXPECT_NEAR(PlanTargetSize(request).VideoBitRate, 6396750, 2);

    job.SourceHasAudio = false;
    format.ExtraParam = "f=vob";
    request = SizeRequestFor(job, format);
    EXPECT_TRUE(request.SoundTracks.empty());
    EXPECT_EQ(request.Container, "vob");
}

TEST(TargetSizeTest, SizesThatCannotBeMetAreRefusedWithTheReason) {
    const struct {
        TSizeRequest Request;
        const char* Refusal;
    } cases[] = {
        // Three minutes of 128 kbit/s sound are 2.88 MB: a 1 MB target cannot hold them.
        {{1000000, 180000000, ".mp4", 30, {Aac(128000)}}, "its sound alone takes 2.88 MB over 00:03:00"},
        // 3 MB holds the sound but not the container's index beside it.
        {{3000000, 180000000, ".mp4", 30, {Aac(128000)}},
         "its sound (2.88 MB over 00:03:00) and the container leave no room for the picture"},
        // 3.3 MB leaves 168 kB beside sound and index: 7 kbit/s, too little for a picture.
        {{3300000, 180000000, ".mp4", 30, {Aac(128000)}},
         "it would leave 7 kbit/s for the picture over 00:03:00, and a picture needs at least 32 kbit/s"},
        {{25000000, -1, ".mp4", 30, {Aac(128000)}}, "its length is not known, so no bit rate can be planned for it"},
    };
    for (const auto& c : cases) {
        const TSizeBudget budget = PlanTargetSize(c.Request);
        EXPECT_FALSE(budget.Fits());
        EXPECT_EQ(budget.VideoBitRate, 0);
        EXPECT_EQ(budget.Refusal, c.Refusal);
    }
}

TEST(TargetSizeTest, AnAttemptIsJudgedAgainstTheBand) {
    const struct {
        std::int64_t Result;
        TSizeVerdict Verdict;
    } cases[] = {
        {25000000, TSizeVerdict::svFits}, {24000000, TSizeVerdict::svFits}, {25000001, TSizeVerdict::svOver},
        {23999999, TSizeVerdict::svUnder}, {0, TSizeVerdict::svUnder},
    };
    for (const auto& c : cases) EXPECT_EQ(JudgeSize(c.Result, 25000000), c.Verdict) << c.Result;
}

// An encoder that missed by a steady factor lands on the planned share at the corrected rate:
// the measured excess (or shortfall) comes off the picture alone.
TEST(TargetSizeTest, TheCorrectionTakesTheMeasuredExcessOffThePicture) {
    const TSizeRequest request{10000000, 40000000, ".mkv", 25, {Aac(128000)}};
    const TSizeBudget budget = PlanTargetSize(request);
    const double besides = static_cast<double>(budget.SoundBytes + budget.OverheadBytes);
    const double seconds = 40;
    for (const double factor : {1.06, 1.015, 0.9}) {
        SCOPED_TRACE(factor);
        auto result = [&](int ABitRate) {
            return static_cast<std::int64_t>(besides + factor * ABitRate / 8.0 * seconds);
        };
        const std::int64_t first = result(budget.VideoBitRate);
        const int corrected = CorrectedVideoBitRate(request, budget.VideoBitRate, first);
        EXPECT_NEAR(static_cast<double>(result(corrected)), 10000000 * TargetAimShare, 10000);
        EXPECT_EQ(JudgeSize(result(corrected), 10000000), TSizeVerdict::svFits);
    }
    // A result far off changes the rate at most by half or double; one that would need less
    // than a picture's least rate gives up.
    EXPECT_EQ(CorrectedVideoBitRate(request, budget.VideoBitRate, 40000000), budget.VideoBitRate / 2);
    EXPECT_EQ(CorrectedVideoBitRate(request, budget.VideoBitRate, 1000000), budget.VideoBitRate * 2);
    EXPECT_EQ(CorrectedVideoBitRate(request, 40000, 20000000), 0);
}

// After two attempts the next rate lies where the line through them meets the planned share, so
// an encoder whose size is not proportional to its rate (sound that came out larger than its
// nominal rate, say) is met by the third attempt; sizes that did not grow with the rate fall
// back to the correction of the latest attempt.
TEST(TargetSizeTest, FurtherAttemptsAimAlongTheLineThroughTheLatestTwo) {
    const TSizeRequest request{10000000, 40000000, ".mkv", 25, {Aac(128000)}};
    auto encoder = [](int ABitRate) { return static_cast<std::int64_t>(1400000 + 1.1 * ABitRate / 8.0 * 40); };
    std::vector<TSizeAttempt> attempts{{1700000, encoder(1700000)}};
    attempts.push_back({NextVideoBitRate(request, attempts), 0});
    attempts.back().Bytes = encoder(attempts.back().BitRate);
    const int third = NextVideoBitRate(request, attempts);
    EXPECT_NEAR(static_cast<double>(encoder(third)), 10000000 * TargetAimShare, 1000);

    const std::vector<TSizeAttempt> flat{{1000000, 9000000}, {1500000, 8900000}};
    EXPECT_EQ(NextVideoBitRate(request, flat), CorrectedVideoBitRate(request, 1500000, 8900000));
    EXPECT_EQ(NextVideoBitRate(request, {}), 0);
}

// 100 kbit/s more over 40 s is 500 kB more for the picture.
TEST(TargetSizeTest, AnEncoderThatSpendsNoMoreOfAHigherRateIsSeen) {
    const TSizeRequest request{10000000, 40000000, ".mkv", 25, {Aac(128000)}};
    const struct {
        std::vector<TSizeAttempt> Attempts;
        bool NoMore;
    } cases[] = {
        {{{1000000, 6000000}}, false},                         // one attempt says nothing
        {{{1000000, 6000000}, {1100000, 6010000}}, true},
        {{{1000000, 6000000}, {1100000, 6049000}}, true},      // under a tenth of 500 kB
        {{{1000000, 6000000}, {1100000, 6051000}}, false},
        {{{1000000, 6000000}, {1100000, 6110000}}, false},     // a fifth: a further attempt still buys quality
        {{{1100000, 6000000}, {1000000, 5990000}}, false},     // a lower rate: no question of more
    };
    for (const auto& c : cases) EXPECT_EQ(SpendsNoMore(request, c.Attempts), c.NoMore) << c.Attempts.back().Bytes;
}

TEST(TargetSizeTest, SomeEncodersAreHeldCloserToTheirRate) {
    EXPECT_EQ(SizedEncoderOptions("libx264"), "qmin=1");
    EXPECT_EQ(SizedEncoderOptions("libvpx-vp9"), "undershoot-pct=5<CRLF>overshoot-pct=5");
    EXPECT_EQ(SizedEncoderOptions("libaom-av1"), "undershoot-pct=5<CRLF>overshoot-pct=5");
    EXPECT_EQ(SizedEncoderOptions("libx265"), "");
    EXPECT_EQ(SizedEncoderOptions("mpeg4"), "");
}

TEST(TargetSizeTest, FormatsWhoseEncoderKeepsNoBitRateCannotTakeASize) {
    const struct {
        const char* VideoCodec;
        const char* AudioCodec;
        const char* IsAudio;
        const char* Refusal;
    } cases[] = {
        {"libx264", "aac", "0", ""},
        {"libx265", "aac", "0", ""},
        {"libvpx-vp9", "libopus", "0", ""},
        {"libxvid", "libmp3lame", "0", ""},
        {"mpeg2video", "ac3", "0", ""},
        {"ffv1", "flac", "0", "the video encoder of \"F\" (ffv1) keeps no bit rate that a size could set"},
        {"dvvideo", "pcm_s16le", "0", "the video encoder of \"F\" (dvvideo) keeps no bit rate that a size could set"},
        {"huffyuv", "pcm_s16le", "0", "the video encoder of \"F\" (huffyuv) keeps no bit rate that a size could set"},
        {"mpeg4", "flac", "0", "the sound of \"F\" (flac) is lossless and has no bit rate to plan a size with"},
        {"", "libmp3lame", "1", "\"F\" is a sound format: its size follows its bit rate"},
        {"copy", "copy", "0", "\"F\" keeps the picture and the sound as they are, and a size needs encoding"},
    };
    for (const auto& c : cases) {
        TFormat format = test::VideoFormat();
        format.Title = "F";
        format.VideoCodecName = c.VideoCodec;
        format.AudioCodecName = c.AudioCodec;
        format.IsAudioFormat = c.IsAudio;
        EXPECT_EQ(TargetSizeRefusal(format), c.Refusal) << c.VideoCodec;
    }
    // A source without a picture cannot be fitted by a picture's bit rate.
    TVideoFile job;
    job.SourceTitleExt = "song.mp3";
    job.isSourceAudioFormat = true;
    EXPECT_EQ(TargetSizeRefusal(job, test::VideoFormat()), "\"song.mp3\" has no picture whose bit rate a size could set");
}

TEST(TargetSizeTest, SizesAsTypedOnTheCommandLine) {
    const struct {
        const char* Text;
        std::int64_t Bytes;
    } valid[] = {
        {"25M", 25000000},  {"25MB", 25000000}, {"25mb", 25000000},    {"25 MB", 25000000}, {"7.5M", 7500000},
        {"500K", 500000},   {"1G", 1000000000}, {"700KiB", 716800},    {"8MiB", 8388608},   {"2GiB", 2147483648},
        {"1000000", 1000000},
    };
    for (const auto& c : valid) EXPECT_EQ(ParseSizeText(c.Text), c.Bytes) << c.Text;
    for (const char* text : {"", "M", "25X", "-5M", "1.2.3M", "0", "0.1", ".5M", "25MBs", "5.M"})
        EXPECT_THROW(ParseSizeText(text), std::invalid_argument) << text;
    try {
        ParseSizeText("25X");
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()),
                  "invalid size \"25X\": use bytes or a number with K, M, G (1000s) or KiB, MiB, GiB (1024s), for "
                  "example 25M");
    }
}

TEST(TargetSizeTest, SizesAndRatesAsShown) {
    EXPECT_EQ(MegabytesText(25000000), "25.00 MB");
    EXPECT_EQ(MegabytesText(1234567, ','), "1,23 MB");
    EXPECT_EQ(MegabytesText(8388608), "8.39 MB");
    EXPECT_EQ(MegabytesText(10000), "0.01 MB");
    EXPECT_EQ(MegabytesText(24995000), "25.00 MB");
    // Under 0.01 MB the size would read "0.00 MB": kilobytes of 1000 bytes instead.
    EXPECT_EQ(MegabytesText(1000), "1.00 KB");
    EXPECT_EQ(MegabytesText(9990), "9.99 KB");
    EXPECT_EQ(MegabytesText(1536, ','), "1,54 KB");
    EXPECT_EQ(MegabytesText(7), "0.01 KB");
    EXPECT_EQ(MegabytesText(0), "0.00 KB");
    EXPECT_EQ(KbitRateText(1834499), "1834 kbit/s");
    EXPECT_EQ(KbitRateText(31500), "32 kbit/s");
}

}  // namespace
}  // namespace vidorra
