// The sound against the picture through the built vidorra-cli, measured in the decoded output: a
// click in the sound and a flash in the picture made together land a track's delay apart (+250 ms
// padded with silence, -250 ms cut at the start, to within one sound frame), and a phone-like
// clip whose picture rate moves between 24 and 60 keeps each flash within 20 ms of its click to
// its end, in MP4 (picture times kept) and in MPEG-1 (a constant rate).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "CliProbe.h"
#include "CliProcess.h"
#include "SyncProbe.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using test::Q;

class CliSyncTest : public ::testing::Test {
protected:
    void SetUp() override { test::LoadEngineLibraries(); }
    test::TCliRun Convert(const char* AProfile, const char* AFormat, QStringList AArguments, const std::string& AClip) {
        AArguments = QStringList{"convert", "-p", AProfile, "-f", AFormat} + AArguments;
        AArguments << "-o" << Q(output.Path()) << Q(test::TestMedia(AClip));
        return test::RunCli(home, AArguments, std::chrono::minutes(10));
    }
    std::string Output(const std::string& ATitle) const { return output.Path() + "/" + ATitle; }
    test::TTempDir home;
    test::TTempDir output;
};

std::string Joined(const std::vector<double>& AValues) {
    std::string text;
    for (const double value : AValues) text += (text.empty() ? "" : " ") + std::to_string(value);
    return text;
}

TEST_F(CliSyncTest, ASoundDelayMovesTheClickAgainstTheFlashByExactlyThatMuch) {
    // Formats at the clip's rate of 30 pictures a second (29.97): a conversion to another rate
    // shows each picture up to a frame late, which is the frame-rate synchronisation's, not the delay's.
    const struct {
        const char* Profile;
        const char* Format;
        const char* Extension;
    } formats[] = {{"Web Video", "HTML5 MP4 480p", ".mp4"}, {"General Video", "MKV H.264 Video", ".mkv"}};
    for (const auto& f : formats) {
        for (const int delay : {0, 250, -250}) {
            SCOPED_TRACE(std::string(f.Extension) + " " + std::to_string(delay) + " ms");
            const std::string title = "delay" + std::to_string(delay);
            const test::TCliRun run = Convert(f.Profile, f.Format, {"--audio-delay", Q("1:" + std::to_string(delay)), "-t", Q(title)},
                                              "sync/flash_click.mp4");
            ASSERT_EQ(run.ExitStatus, 0) << run.Err;
            const std::string file = Output(title + f.Extension);
            const std::vector<double> flashes = test::FlashTimes(file);
            const std::vector<double> clicks = test::ClickTimes(file);
            const std::vector<double> offsets = test::ClickOffsets(flashes, clicks);
            ASSERT_EQ(offsets.size(), 3u) << "flashes " << Joined(flashes) << ", clicks " << Joined(clicks);
            std::printf("%s %+d ms: click - flash = %s s\n", f.Extension, delay, Joined(offsets).c_str());
            // One sound frame: AAC's 1024 samples at the output's rate.
            const test::TProbe probe = test::Probe(file);
            const test::TProbedStream* sound = test::StreamOfType(probe, AVMEDIA_TYPE_AUDIO);
            ASSERT_TRUE(sound && sound->SampleRate > 0);
            const double soundFrame = 1024.0 / sound->SampleRate;
            for (const double offset : offsets) EXPECT_NEAR(offset, delay / 1000.0, soundFrame);
            // The flashes stay where the source has them; the tracks start together at the start
            // (the sound padded with silence or cut, not moved).
            EXPECT_NEAR(flashes[0], 2.0, 0.05);
            for (const test::TProbedStream& stream : probe.Streams) EXPECT_NEAR(stream.FirstPts, 0, soundFrame);
        }
    }
}

TEST_F(CliSyncTest, AVariableRateClipKeepsItsSoundInSyncToTheEnd) {
    const struct {
        const char* Profile;
        const char* Format;
        const char* Extension;
        bool ConstantRate;
    } formats[] = {{"General Video", "MP4 MPEG-4 Video", ".mp4", false}, {"General Video", "MPEG-1 Video", ".mpg", true}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.Extension);
        const test::TCliRun run = Convert(f.Profile, f.Format, {}, "sync/vfr_10min.mp4");
        ASSERT_EQ(run.ExitStatus, 0) << run.Err;
        const std::string file = Output(std::string("vfr_10min") + f.Extension);
        const std::vector<double> flashes = test::FlashTimes(file);
        const std::vector<double> clicks = test::ClickTimes(file);
        const std::vector<double> offsets = test::ClickOffsets(flashes, clicks);
        ASSERT_EQ(offsets.size(), 10u) << "flashes " << Joined(flashes) << ", clicks " << Joined(clicks);
        std::printf("%s: click - flash = %s s\n", f.Extension, Joined(offsets).c_str());
        for (std::size_t i = 0; i < offsets.size(); ++i) {
            // A minute apart, from wherever the container starts its clock (MPEG at 0.5 s).
            EXPECT_NEAR(flashes[i] - flashes[0], 60.0 * static_cast<double>(i), 0.05);
            EXPECT_NEAR(offsets[i], 0, 0.020) << "flash " << i + 1;
        }
        const test::TProbe probe = test::Probe(file);
        const test::TProbedStream* video = test::StreamOfType(probe, AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(video, nullptr);
        // The fixed-rate format keeps its 25 pictures a second.
        if (f.ConstantRate) {
            EXPECT_NEAR(video->Packets, 600 * 25, 30);
        }
    }
}

}  // namespace
}  // namespace vidorra
