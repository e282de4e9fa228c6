// From the crop window to a converted file: a crop, "16:9" and brightness set in the window (with
// its real players on SDL's dummy drivers) and applied to the job, then converted by the
// conversion building with the real encoder beside the same job without adjustments. The outputs
// have the format's size, the bars the conversion computes, and the adjusted one is brighter.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <atomic>
#include <chrono>
#include <mutex>

#include "../Src/FFmpegEngineTestSupport.h"
#include "../diagnostics/WidgetTestApplication.h"
#include "ActionHistory.h"
#include "ConversionBuilder.h"
#include "ConversionTestSupport.h"
#include "CropForm.h"
#include "EncoderAdapter.h"
#include "FFEncoder.h"
#include "JobProbe.h"
#include "PictureGeometry.h"
#include "RecordingReporter.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

constexpr int FormatWidth = 320;
constexpr int FormatHeight = 240;

// The mean grey of the rows [AFirst, ALast] of a picture.
double RowsLuma(const QImage& AImage, int AFirst, int ALast) {
    double sum = 0;
    for (int y = AFirst; y <= ALast; ++y)
        for (int x = 0; x < AImage.width(); ++x) sum += qGray(AImage.pixel(x, y));
    return sum / (double(AImage.width()) * (ALast - AFirst + 1));
}

// The 10th picture of a file.
QImage PictureOf(const std::string& AFileName) {
    TFFDecoder decoder;
    QImage picture;
    if (!decoder.LoadFile(AFileName)) return picture;
    for (int i = 0; i < 10; ++i)
        if (!decoder.Decode()) break;
    decoder.CopyToBitmap(picture);
    return picture.convertToFormat(QImage::Format_RGB32);
}

TEST(CropConversion, CropAspectAndBrightnessFromTheWindowReachTheOutput) {
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    test::WidgetTestApplication();
    test::LoadEngineLibraries();
    test::TWatchdog watchdog(120s, "the crop conversion hangs");
    test::TTempDir output;
    test::TRecordingReporter reporter;
    test::TRecordingMessages messages;
    TActionHistory history;
    TCatalogue catalogue("", reporter);
    TFormat format = test::VideoFormat();
    format.Width = std::to_string(FormatWidth);
    format.Height = std::to_string(FormatHeight);
    format.VideoBitRate = "800000";
    test::FillCatalogue(catalogue, {format});

    TFFEncoder encoder;
    encoder.SetVerbose(-1);
    TFFEncoderConversion adapter(encoder);
    TJobList jobs;
    ASSERT_TRUE(AddMediaFile(test::TestMedia("one_second.mp4"), encoder.Decoder(), catalogue, jobs, history, messages));
    ASSERT_EQ(jobs[0].SourceWidth, 320);

    // In the window: a square of 240 x 240 from column 40, "16:9", brightness 25; "OK".
    {
        TCropForm form(reporter, history);
        form.SetJob(jobs[0]);
        form.show();
        ASSERT_TRUE(test::PumpUntil([&] { return form.FrameWidth() == 320; }, 20s));
        form.edWidth->setValue(240);
        form.edLeft->setValue(40);
        form.cmbAspectRatio->setCurrentIndex(acAspect16x9);
        form.chkBrightness->setChecked(true);
        form.tbBrightness->setValue(25);
        form.btnOK->click();
        ASSERT_FALSE(form.isVisible());
    }
    ASSERT_TRUE(reporter.Reports.empty()) << reporter.Reports[0].second << ": " << reporter.Reports[0].first;
    const TVideoFile& adjusted = jobs[0];
    EXPECT_EQ(adjusted.CropLeft, 40);
    EXPECT_EQ(adjusted.CropRight, 40);
    EXPECT_EQ(adjusted.CropTop, 0);
    EXPECT_EQ(adjusted.CropBottom, 0);
    EXPECT_EQ(adjusted.AspectRatio, acAspect16x9);
    EXPECT_EQ(adjusted.Brightness, 25);

    // Beside it the same crop and aspect without the adjustment.
    TVideoFile plain = adjusted;
    plain.Brightness = 0;
    plain.DestinationTitle = "plain";
    jobs.push_back(plain);
    jobs[0].DestinationTitle = "adjusted";

    std::mutex lock;
    std::vector<TTerminateInfo> notices;
    adapter.OnTerminate = [&](TConversionEncoder&, const TTerminateInfo& AInfo) {
        std::lock_guard guard(lock);
        notices.push_back(AInfo);
    };
    TConversionState state;
    TConversionBuilder builder(state, adapter, reporter, history, messages);
    TConversionChoices choices;
    choices.OutputFolder = output.Path();
    ASSERT_TRUE(builder.BuildConversion(jobs, catalogue, choices)) << reporter.Reports[0].first;
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            std::lock_guard guard(lock);
            return !notices.empty() && notices.back().TaskIndex < 0;
        },
        60s));
    for (const TTerminateInfo& notice : notices)
        EXPECT_FALSE(notice.Exception) << notice.ExceptionMsg;

    // The bars the conversion computes for 240 x 240 at 16:9 in a 4:3 frame: padded above and
    // below, then scaled to the format's height.
    const int displayHeight = DisplayHeight(acAspect16x9, 240, 240, FormatWidth, FormatHeight);
    const TPictureBars bars = PictureBars(240, displayHeight, FormatWidth, FormatHeight);
    ASSERT_GT(bars.Top, 0);
    ASSERT_EQ(bars.Left, 0);
    const double barRows = double(bars.Top) * FormatHeight / (240 + bars.Top + bars.Bottom);

    double contentLuma[2] = {0, 0};
    const char* titles[2] = {"adjusted", "plain"};
    for (int i = 0; i < 2; ++i) {
        const std::string file = output.File(std::string(titles[i]) + ".mp4");
        const test::TProbe probe = test::Probe(file);
        ASSERT_TRUE(probe.Opened) << file;
        const test::TProbedStream* video = nullptr;
        for (const test::TProbedStream& s : probe.Streams)
            if (s.Type == AVMEDIA_TYPE_VIDEO) video = &s;
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->Width, FormatWidth);
        EXPECT_EQ(video->Height, FormatHeight);

        const QImage picture = PictureOf(file);
        ASSERT_EQ(picture.size(), QSize(FormatWidth, FormatHeight)) << file;
        test::SaveScreenshot(picture, std::string("crop_conversion_") + titles[i] + ".png");
        const int barEnd = static_cast<int>(barRows);  // the last row may blend into the picture
        EXPECT_LT(RowsLuma(picture, 0, barEnd - 2), 8) << titles[i] << ": the top bar";
        EXPECT_LT(RowsLuma(picture, FormatHeight - barEnd + 1, FormatHeight - 1), 8) << titles[i] << ": the bottom bar";
        // Just inside the bars the picture begins.
        EXPECT_GT(RowsLuma(picture, barEnd + 2, barEnd + 4), 30) << titles[i] << ": the picture's first rows";
        contentLuma[i] = RowsLuma(picture, barEnd + 2, FormatHeight - barEnd - 3);
    }
    EXPECT_GT(contentLuma[0], contentLuma[1] + 25) << "adjusted " << contentLuma[0] << ", plain " << contentLuma[1];
    std::printf("bars of %.1f rows; mean grey of the picture: adjusted %.1f, plain %.1f\n", barRows, contentLuma[0],
                contentLuma[1]);
    adapter.ClearTasks();
}

}  // namespace
}  // namespace vidorra
