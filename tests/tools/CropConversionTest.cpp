// End to end through the main window: two copies of a clip dropped on it, both given the same crop
// and "16:9" in the crop window that the main window's "Crop" button opens (with its real players
// on SDL's dummy drivers), the first also a brightness, then converted with the convert button
// (the real encoder). The outputs have the format's size and the bars the conversion computes,
// and the adjusted one is brighter than the other.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <filesystem>

#include "../Src/FFmpegEngineTestSupport.h"
#include "BottomPanel.h"
#include "ClipFormTestSupport.h"
#include "ConversionRun.h"
#include "JobGrid.h"
#include "MainFormHarness.h"
#include "PictureGeometry.h"
#include "SkinButton.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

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

TEST(CropConversion, CropAspectAndBrightnessSetThroughTheMainWindowReachTheOutput) {
    test::TMainFormHarness harness;
    test::TWatchdog watchdog(180s, "cropping and converting through the main window hangs");
    TMainForm& main = harness.Form();
    TCropForm& crop = *harness.CropForm;
    // A quick 4:3 format.
    const TFormat& format = harness.UseFormat("MP4 MPEG-4 Video");
    const int formatWidth = std::stoi(format.Width);
    const int formatHeight = std::stoi(format.Height);
    ASSERT_EQ(formatWidth * 3, formatHeight * 4);
    const std::string output = harness.Temp.File("out");
    std::filesystem::create_directory(output);
    main.BottomPanel->edOutput->setText(QString::fromStdString(output));
    const char* titles[2] = {"adjusted", "plain"};
    std::vector<std::string> sources;
    for (const char* title : titles) {
        sources.push_back(harness.Temp.File(std::string(title) + ".mp4"));
        std::filesystem::copy_file(test::TestMedia("one_second.mp4"), sources.back());
    }
    harness.Drop(sources);
    ASSERT_EQ(main.Jobs().size(), 2u);
    ASSERT_EQ(main.Jobs()[0].SourceWidth, 320);

    // In the window, for each job: a square of 240 x 240 from column 40, "16:9"; the first job
    // also brightness 25; "OK".
    for (int row : {1, 2}) {
        SCOPED_TRACE(titles[row - 1]);
        main.sgList->SetCurrentRow(row);
        bool edited = false;
        test::WhenReady(crop, [&] { return crop.FrameWidth() == 320 && crop.LastPlayState() == TPlayState::psResume; },
                        [&] {
                            crop.edWidth->setValue(240);
                            crop.edLeft->setValue(40);
                            crop.cmbAspectRatio->setCurrentIndex(acAspect16x9);
                            if (row == 1) {
                                crop.chkBrightness->setChecked(true);
                                crop.tbBrightness->setValue(25);
                            }
                            crop.btnOK->click();
                            edited = !crop.isVisible();
                            if (crop.isVisible()) crop.reject();
                        });
        main.btnCrop->click();  // returns when the window closes
        ASSERT_TRUE(edited);
        ASSERT_TRUE(harness.Reporter.Reports.empty()) << harness.Reporter.Reports[0].first;
    }
    for (int i = 0; i < 2; ++i) {
        const TVideoFile& job = main.Jobs()[i];
        SCOPED_TRACE(titles[i]);
        EXPECT_EQ(job.CropLeft, 40);
        EXPECT_EQ(job.CropRight, 40);
        EXPECT_EQ(job.CropTop, 0);
        EXPECT_EQ(job.CropBottom, 0);
        EXPECT_EQ(job.AspectRatio, acAspect16x9);
        EXPECT_EQ(job.Brightness, i == 0 ? 25 : 0);
    }

    main.btnConvert->click();  // returns when the progress window closes
    ASSERT_TRUE(test::PumpUntil([&] { return !main.Conversion().Running(); }, 120s));
    ASSERT_TRUE(harness.Reporter.Reports.empty()) << harness.Reporter.Reports[0].first;
    EXPECT_EQ(harness.LastHistoryText(), "Conversion successfully done.");

    // The bars the conversion computes for 240 x 240 at 16:9 in a 4:3 frame: padded above and
    // below, then scaled to the format's height.
    const int displayHeight = DisplayHeight(acAspect16x9, 240, 240, formatWidth, formatHeight);
    const TPictureBars bars = PictureBars(240, displayHeight, formatWidth, formatHeight);
    ASSERT_GT(bars.Top, 0);
    ASSERT_EQ(bars.Left, 0);
    const double barRows = double(bars.Top) * formatHeight / (240 + bars.Top + bars.Bottom);

    double contentLuma[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        const std::string file = output + "/" + titles[i] + ".mp4";
        const test::TProbe probe = test::Probe(file);
        ASSERT_TRUE(probe.Opened) << file;
        const test::TProbedStream* video = nullptr;
        for (const test::TProbedStream& s : probe.Streams)
            if (s.Type == AVMEDIA_TYPE_VIDEO) video = &s;
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->Width, formatWidth);
        EXPECT_EQ(video->Height, formatHeight);

        const QImage picture = PictureOf(file);
        ASSERT_EQ(picture.size(), QSize(formatWidth, formatHeight)) << file;
        test::SaveScreenshot(picture, std::string("crop_conversion_") + titles[i] + ".png");
        const int barEnd = static_cast<int>(barRows);  // the last row may blend into the picture
        EXPECT_LT(RowsLuma(picture, 0, barEnd - 2), 8) << titles[i] << ": the top bar";
        EXPECT_LT(RowsLuma(picture, formatHeight - barEnd + 1, formatHeight - 1), 8) << titles[i] << ": the bottom bar";
        // Just inside the bars the picture begins.
        EXPECT_GT(RowsLuma(picture, barEnd + 2, barEnd + 4), 30) << titles[i] << ": the picture's first rows";
        contentLuma[i] = RowsLuma(picture, barEnd + 2, formatHeight - barEnd - 3);
    }
    EXPECT_GT(contentLuma[0], contentLuma[1] + 25) << "adjusted " << contentLuma[0] << ", plain " << contentLuma[1];
    std::printf("bars of %.1f rows; mean grey of the picture: adjusted %.1f, plain %.1f\n", barRows, contentLuma[0],
                contentLuma[1]);
}

}  // namespace
}  // namespace vidorra
