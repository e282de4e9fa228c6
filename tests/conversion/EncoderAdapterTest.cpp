// A real conversion built by the conversion building through the encoder component: a probed
// fixture becomes a job, its task is queued and started through the adapter, and the adapter's
// events carry the run to its final notice.
#include <gtest/gtest.h>

#include <QDir>

#include <atomic>
#include <mutex>

#include "ActionHistory.h"
#include "ConversionBuilder.h"
#include "ConversionTestSupport.h"
#include "EncoderAdapter.h"
#include "FFUtilsThread.h"
#include "JobProbe.h"
#include "RecordingReporter.h"
#include "TestSupport.h"
#include "../Src/FFmpegEngineTestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// An audio-only format that copies the audio stream into Matroska.
TFormat AudioCopyFormat() {
    TFormat f;
    f.FormatExt = ".mka";
    f.IsAudioFormat = "1";
    f.Category = "general";
    f.Title = "Matroska audio (copy)";
    f.AudioCodecName = "copy";
    f.SampleRate = "44100";
    f.AudioBitRate = "128000";
    f.Channel = "1";
    return f;
}

TEST(EncoderAdapter, ConvertsABuiltJobThroughTheEncoder) {
    test::TestApplication();
    test::LoadEngineLibraries();
    test::TWatchdog watchdog(60s, "the adapter's conversion hung");
    test::TTempDir output;
    test::TRecordingReporter reporter;
    test::TRecordingMessages messages;
    TActionHistory history;
    TCatalogue catalogue("", reporter);
    test::FillCatalogue(catalogue, {AudioCopyFormat()});

    TFFEncoder encoder;
    encoder.SetVerbose(-1);
    TFFEncoderConversion adapter(encoder);
    std::mutex lock;
    std::vector<TTerminateInfo> notices;
    std::atomic<int> progressOnMainThread{0};
    std::atomic<int> progressElsewhere{0};
    adapter.OnProgress = [&](TConversionEncoder& ASender, const TProgressInfo&) {
        EXPECT_EQ(&ASender, &adapter);
        (IsMainThread() ? progressOnMainThread : progressElsewhere)++;
    };
    adapter.OnTerminate = [&](TConversionEncoder& ASender, const TTerminateInfo& AInfo) {
        EXPECT_EQ(&ASender, &adapter);
        std::lock_guard guard(lock);
        notices.push_back(AInfo);
    };

    // The encoder's own decoder probes the added file, as the main window does.
    TJobList jobs;
    ASSERT_TRUE(AddMediaFile(test::TestMedia("audio.mp3"), encoder.Decoder(), catalogue, jobs, history, messages));
    TConversionState state;
    TConversionBuilder builder(state, adapter, reporter, history, messages);
    TConversionChoices choices;
    choices.OutputFolder = output.Path();
    ASSERT_TRUE(builder.BuildConversion(jobs, catalogue, choices)) << (reporter.Reports.empty() ? "" : reporter.Reports[0].first);
    EXPECT_TRUE(adapter.Working());

    ASSERT_TRUE(test::PumpUntil(
        [&] {
            std::lock_guard guard(lock);
            return !notices.empty() && notices.back().TaskIndex < 0;
        },
        30s));
    std::lock_guard guard(lock);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].TaskIndex, 0);
    EXPECT_TRUE(notices[0].Finished);
    EXPECT_FALSE(notices[0].Exception) << notices[0].ExceptionMsg;
    EXPECT_GT(progressOnMainThread.load(), 0);
    EXPECT_EQ(progressElsewhere.load(), 0);
    EXPECT_TRUE(adapter.Terminated());
    EXPECT_TRUE(reporter.Reports.empty());

    const test::TProbe probe = test::Probe(output.Path() + "/audio.mka");
    ASSERT_TRUE(probe.Opened);
    ASSERT_EQ(probe.Streams.size(), 1u);
    EXPECT_EQ(probe.Streams[0].Codec, AV_CODEC_ID_MP3);
    EXPECT_NEAR(probe.Duration, 2.0, 0.2);

    adapter.ClearTasks();
    EXPECT_FALSE(adapter.Working());
}

}  // namespace
}  // namespace vidorra
