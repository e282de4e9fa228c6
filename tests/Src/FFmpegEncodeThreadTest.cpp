// Re-encoding on the task's worker thread: preview requests changed by another thread in the
// middle of the previews, and a stop request that still leaves a complete, playable file.
#include <gtest/gtest.h>

#include <QImage>

#include <atomic>
#include <chrono>
#include <thread>

#include "FFmpegEngineTestSupport.h"
#include "TestSupport.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;

namespace {

class EncodeThreadTest : public ::testing::Test {
protected:
    void SetUp() override { LoadEngineLibraries(); }
    TTempDir FTemp;
};

TBuiltTask PacedEncode(const std::string& AInput, const std::string& AOutput) {
    TOutputOptions out;
    out.VideoCodec = "mpeg4";
    out.AudioCodec = "aac";
    TBuiltTask built = BuildTask({{TestMedia(AInput), {}}}, AOutput, out);
    if (built.Task) built.Task->Frate_emu = true;  // at the input's own pace
    return built;
}

}  // namespace

// Another thread switches the preview bitmaps on and off while the worker makes them: every
// preview the worker starts is completed, and the conversion is not disturbed.
TEST_F(EncodeThreadTest, PreviewRequestsChangeDuringTheConversion) {
    TWatchdog watchdog(60s, "the conversion with changing preview requests hangs");
    const std::string output = FTemp.File("previews.mkv");
    TBuiltTask built = PacedEncode("h264_aac.mp4", output);
    ASSERT_EQ(built.Error, "");
    TCustomFFmpeg& task = *built.Task;
    std::atomic<int> previews{0};
    task.OnPreviewBitmap = [&](TCustomFFmpeg*, QImage& ABitmap, int, std::int64_t) {
        EXPECT_EQ(ABitmap.width(), 320);
        ++previews;
    };
    task.PreviewInterval = 0;
    task.StartConvert(true);
    bool on = false;
    while (!task.Terminated()) {
        task.SetPostHooks(on ? TPostHooks{} : TPostHooks{TPostHook::phBitmap});
        on = !on;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(task.FatalException()) << task.FatalMessage();
    EXPECT_TRUE(task.Finished());
    EXPECT_GT(previews.load(), 0);
    EXPECT_LT(previews.load(), 50);
    const TProbe probe = Probe(output);
    ASSERT_EQ(probe.Streams.size(), 2u);
    EXPECT_EQ(probe.Streams[0].Packets, 50);
}

// A stop in the middle: the encoders are drained and the trailer written, so what was converted
// so far is a complete file.
TEST_F(EncodeThreadTest, StopLeavesAPlayableFile) {
    TWatchdog watchdog(60s, "stopping an encoding task hangs");
    const std::string output = FTemp.File("stopped.mkv");
    TBuiltTask built = PacedEncode("gop10.mp4", output);
    ASSERT_EQ(built.Error, "");
    TCustomFFmpeg& task = *built.Task;
    task.KeepStoppedOutput = true;
    task.StartConvert(true);
    std::this_thread::sleep_for(1s);
    task.Stop(true);
    EXPECT_FALSE(task.Finished());
    EXPECT_FALSE(task.FatalException()) << task.FatalMessage();
    const TProbe probe = Probe(output);
    ASSERT_TRUE(probe.Opened);
    ASSERT_EQ(probe.Streams.size(), 2u);
    EXPECT_GT(probe.Streams[0].Packets, 10);
    EXPECT_LT(probe.Streams[0].Packets, 100);
    EXPECT_NEAR(probe.Streams[0].End, probe.Streams[1].End, 0.2);
}
