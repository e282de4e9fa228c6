// The encoder's hooks and preview bitmaps on re-encoded tasks: a video hook that asks to stop is
// not called again, one that leaves Update false leaves the frame as it was; preview bitmaps come
// on the user-interface thread, hooks on the worker; the audio hook sees the decoded samples.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <atomic>
#include <cstring>

#include "EncoderTestSupport.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;

namespace {

// Mean grey level (0..255) of the first picture of a file.
double FirstPictureBrightness(const std::string& AFileName) {
    TFFDecoder decoder;
    if (!decoder.LoadFile(AFileName) || !decoder.Decode()) return -1;
    QImage image;
    if (!decoder.CopyToBitmap(image)) return -1;
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += qGray(image.pixel(x, y));
    return sum / (image.width() * image.height());
}

// Video re-encoded (quality kept high), no audio.
TOutputOptions VideoEncodeOptions() {
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.DisableAudio = true;
    options.ExtOptions = "qscale=2";
    return options;
}

struct THookCase {
    const char* Name;
    bool InputHook;      // else the output hook
    bool SetUpdate;      // the handler blackens the bitmap and leaves Update at this value
    int StopAfter;       // the handler sets StopHook on this call (0: never)
    int ExpectedCalls;   // -1: every frame (50 in the 2 s clip)
    bool ExpectBlack;    // the first output picture is black
};

void PrintTo(const THookCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class EncoderHookTest : public EncoderTestBase, public ::testing::WithParamInterface<THookCase> {};

}  // namespace

TEST_P(EncoderHookTest, HandlerDecidesWhatBecomesOfTheFrame) {
    const THookCase& c = GetParam();
    TWatchdog watchdog(120s, std::string("hook case hung: ") + c.Name);
    TEncoderRecorder recorder(Encoder);
    std::atomic<int> calls{0};
    std::atomic<int> onMainThread{0};
    std::atomic<int> wrongTask{0};
    auto handler = [&](TCustomEncoder*, THookInfo* AInfo) {
        const int call = ++calls;
        if (IsMainThread()) ++onMainThread;
        if (AInfo->TaskIndex != 0 || !AInfo->Bitmap || AInfo->Bitmap->isNull()) ++wrongTask;
        AInfo->Bitmap->fill(QColor(0, 0, 0));
        AInfo->Update = c.SetUpdate;
        if (call == c.StopAfter) AInfo->StopHook = true;
    };
    (c.InputHook ? Encoder.OnVideoInputHook : Encoder.OnVideoOutputHook) = handler;
    const std::string output = Temp.File(std::string(c.Name) + ".avi");
    ASSERT_EQ(Encoder.AddTask(TestMedia("h264_aac.mp4")), 0);
    TOutputOptions options = VideoEncodeOptions();
    (c.InputHook ? options.VideoInputHook : options.VideoOutputHook) = true;
    ASSERT_TRUE(Encoder.SetOutputFile(0, output, &options)) << Encoder.LastErrMsg();

    Encoder.Start(1);
    ASSERT_TRUE(recorder.PumpUntilFinal());
    ASSERT_TRUE(recorder.Notices()[0].Info.Finished) << recorder.Notices()[0].Info.ExceptionMsg;

    if (c.ExpectedCalls < 0)
        EXPECT_EQ(calls.load(), 50);
    else
        EXPECT_EQ(calls.load(), c.ExpectedCalls);
    EXPECT_EQ(onMainThread.load(), 0);
    EXPECT_EQ(wrongTask.load(), 0);
    const double brightness = FirstPictureBrightness(output);
    ASSERT_GE(brightness, 0) << output;
    if (c.ExpectBlack)
        EXPECT_LT(brightness, 10);
    else
        EXPECT_GT(brightness, 50);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncoderHookTest,
    ::testing::Values(THookCase{"OutputHookUpdates", false, true, 0, -1, true},
                      THookCase{"OutputHookLeavesTheFrame", false, false, 0, -1, false},
                      THookCase{"OutputHookStopsAfterThree", false, true, 3, 3, true},
                      THookCase{"InputHookUpdates", true, true, 0, -1, true},
                      THookCase{"InputHookLeavesTheFrame", true, false, 0, -1, false},
                      THookCase{"InputHookStopsAfterOne", true, false, 1, 1, false}),
    [](const ::testing::TestParamInfo<THookCase>& AInfo) { return AInfo.param.Name; });

// Preview bitmaps come on the user-interface thread with the task's index and a picture; the
// audio hook is called on the worker with the decoded samples, which it may change.
TEST_F(EncoderHookTest, PreviewBitmapsAndAudioHook) {
    TWatchdog watchdog(120s, "PreviewBitmapsAndAudioHook hung");
    TEncoderRecorder recorder(Encoder);
    int previews = 0;
    int previewsElsewhere = 0;
    int badPreviews = 0;
    Encoder.SetPreviewBitmap(true);
    Encoder.OnPreviewBitmap = [&](TCustomEncoder*, const TPreviewInfo& AInfo) {
        ++previews;
        if (!IsMainThread()) ++previewsElsewhere;
        if (AInfo.TaskIndex != 0 || !AInfo.Bitmap || AInfo.Bitmap->width() != 320) ++badPreviews;
    };
    std::atomic<int> audioBlocks{0};
    std::atomic<int> audioOnMainThread{0};
    std::atomic<int> badAudio{0};
    Encoder.OnAudioHook = [&](TCustomEncoder*, int ATaskIndex, std::int64_t, void* ASample, int ASize, int ASampleRate,
                              int AChannels, AVSampleFormat) {
        ++audioBlocks;
        if (IsMainThread()) ++audioOnMainThread;
        if (ATaskIndex != 0 || ASize <= 0 || ASampleRate <= 0 || AChannels <= 0) ++badAudio;
        std::memset(ASample, 0, static_cast<size_t>(ASize));
    };
    ASSERT_EQ(Encoder.AddTask(TestMedia("h264_aac.mp4")), 0);
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.AudioCodec = "pcm_s16le";
    options.AudioHook = true;
    ASSERT_TRUE(Encoder.SetOutputFile(0, Temp.File("preview.avi"), &options)) << Encoder.LastErrMsg();

    Encoder.Start(1);
    ASSERT_TRUE(recorder.PumpUntilFinal());
    ASSERT_TRUE(recorder.Notices()[0].Info.Finished) << recorder.Notices()[0].Info.ExceptionMsg;
    EXPECT_GT(previews, 0);
    EXPECT_EQ(previewsElsewhere, 0);
    EXPECT_EQ(badPreviews, 0);
    EXPECT_GT(audioBlocks.load(), 0);
    EXPECT_EQ(audioOnMainThread.load(), 0);
    EXPECT_EQ(badAudio.load(), 0);

    // The zeroed samples were encoded: the output's audio is silent.
    TFFDecoder decoder;
    decoder.SetDesireAudioSampleFormat(AV_SAMPLE_FMT_S16);
    ASSERT_TRUE(decoder.LoadFile(Temp.File("preview.avi")));
    int peak = 0;
    for (int block = 0; block < 20 && decoder.DecodeAudio(); ++block) {
        const TWaveInfo& wave = decoder.WaveInfo();
        const auto* samples = reinterpret_cast<const std::int16_t*>(wave.Buffer);
        for (int i = 0; i < wave.Size / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    }
    EXPECT_EQ(peak, 0);
}
