// End to end through the main window: two copies of a clip dropped on it, each trimmed in the trim
// window that the main window's "Trim" button opens, then converted with its convert button (the
// real encoder); each output holds the pictures shown during its trimmed range. One job's range
// is typed (whole seconds: exactly its length), the other's set with "Set start" and "Set end" at
// positions the player reached.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>

#include "BottomPanel.h"
#include "ClipFormTestSupport.h"
#include "ConversionRun.h"
#include "JobGrid.h"
#include "MainFormHarness.h"
#include "SkinButton.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// The video stream's length as the probe reads it from the output, in seconds.
double VideoSeconds(const std::string& AFileName) {
    TFFDecoder probe;
    if (!probe.LoadFile(AFileName)) return -1;
    return probe.FirstVideoStreamInfo().DurationScaled / 1e6;
}

TEST(TrimConversion, JobsTrimmedThroughTheMainWindowConvertToTheirTrimmedLength) {
    test::TMainFormHarness harness;
    test::TWatchdog watchdog(180s, "trimming and converting through the main window hangs");
    TMainForm& main = harness.Form();
    TClipForm& clip = *harness.ClipForm;
    // A quick format at the source's 25 pictures a second.
    const TFormat& format = harness.UseFormat("MP4 MPEG-4 Video");
    ASSERT_EQ(format.FrameRate, "25000");
    const std::string output = harness.Temp.File("out");
    std::filesystem::create_directory(output);
    main.BottomPanel->edOutput->setText(QString::fromStdString(output));
    const std::string copy = harness.Temp.File("gop10 positions.mp4");
    std::filesystem::copy_file(test::TestMedia("gop10.mp4"), copy);
    harness.Drop({test::TestMedia("gop10.mp4"), copy});
    ASSERT_EQ(main.Jobs().size(), 2u);

    auto type = [](QLineEdit* ABox, const char* ADigits) {
        ABox->setFocus();
        ABox->selectAll();
        QTest::keyClicks(ABox, QString::fromLatin1(ADigits));
    };
    // The first job: 00:00:01 to 00:00:03, typed.
    main.sgList->SetCurrentRow(1);
    test::WhenReady(clip, [&] { return clip.CurrentPosition() > 0; }, [&] {
        type(clip.TimeStart, "000001");
        clip.btnTimeStartOK->click();
        type(clip.TimeEnd, "000003");
        clip.btnTimeEndOK->click();
        clip.btnOK->click();
    });
    main.btnTrim->click();  // returns when the window closes
    ASSERT_FALSE(clip.isVisible());
    ASSERT_EQ(main.Jobs()[0].TrimmedLength, 2000000);

    // The second: "Set start" past 0.5 s, "Set end" 1.7 s later.
    main.sgList->SetCurrentRow(2);
    test::WhenReady(clip, [&] { return clip.CurrentPosition() > 500000; }, [&] {
        clip.btnSetStart->click();
        test::WhenReady(clip, [&] { return clip.CurrentPosition() > clip.TrimStart() + 1700000; }, [&] {
            clip.btnSetEnd->click();
            clip.btnOK->click();
        });
    });
    main.btnTrim->click();
    ASSERT_FALSE(clip.isVisible());
    ASSERT_GT(main.Jobs()[1].TrimmedLength, 1700000);
    ASSERT_NE(main.Jobs()[1].TimeStart % 1000000, 0) << "a position between whole seconds";

    main.btnConvert->click();  // returns when the progress window closes
    ASSERT_TRUE(test::PumpUntil([&] { return !main.Conversion().Running(); }, 120s));
    ASSERT_TRUE(harness.Reporter.Reports.empty()) << harness.Reporter.Reports[0].first;
    EXPECT_EQ(harness.LastHistoryText(), "Conversion successfully done.");

    // The output holds the pictures shown during the trimmed range: from the one on screen at the
    // start to the one on screen just before the end (source and format: 25 pictures a second).
    // On picture boundaries that is the trimmed length; elsewhere a picture at each end is only
    // partly inside the range, so the output is longer by less than two pictures.
    const std::int64_t picture = 40000;
    for (const TVideoFile& job : main.Jobs()) {
        SCOPED_TRACE(job.DestinationTitle + ": trimmed " + std::to_string(job.TimeStart) + " to " +
                     std::to_string(job.TimeEnd));
        const double seconds = VideoSeconds(output + "/" + job.DestinationTitle + ".mp4");
        const std::int64_t shown = (job.TimeEnd - 1) / picture - job.TimeStart / picture + 1;
        EXPECT_NEAR(seconds, static_cast<double>(shown * picture) / 1e6, 0.001);
        EXPECT_GE(seconds, job.TrimmedLength / 1e6 - 0.001);
        EXPECT_LT(seconds, static_cast<double>(job.TrimmedLength + 2 * picture) / 1e6);
    }
    EXPECT_NEAR(VideoSeconds(output + "/gop10.mp4"), 2.0, 0.001) << "01 s to 03 s";
}

}  // namespace
}  // namespace vidorra
