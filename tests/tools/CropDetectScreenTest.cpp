// The crop window's "Detect" on a real X server (Xvfb) with the skin's style sheet: on a letter-boxed
// clip the selection's lines land on the edges of the picture inside the bars, and the output
// preview shows that picture without a trace of them. Keeps a screenshot; skipped without Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QPushButton>
#include <QSpinBox>

#include <chrono>
#include <cstdlib>

#include "ActionHistory.h"
#include "CropForm.h"
#include "CropSelectionWidgets.h"
#include "FFPlay.h"
#include "FFUtils.h"
#include "PlayerHost.h"
#include "RecordingReporter.h"
#include "Skin.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using namespace vidorra::test;

bool Dark(QRgb AColour) { return std::max({qRed(AColour), qGreen(AColour), qBlue(AColour)}) < 40; }

std::string RgbText(QRgb AColour) {
    return std::to_string(qRed(AColour)) + "," + std::to_string(qGreen(AColour)) + "," + std::to_string(qBlue(AColour));
}

TEST(CropDetectScreenTest, DetectFramesThePictureInsideTheBars) {
    if (!TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << XvfbPath << "): no screen to grab";
    TXvfbDisplay xvfb(1024, 768);
    ASSERT_TRUE(xvfb.Running()) << "Xvfb did not start";
    xvfb.UseForQtAndSDL();
    int argc = 1;
    char name[] = "crop-detect-screen-test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TSkin skin(SkinFolder(ApplicationFolder()));
    ASSERT_TRUE(skin.LoadDescription()) << "no skin beside the test program";
    app.setStyleSheet(QString::fromStdString(skin.StyleSheet()));
    TWatchdog watchdog(90s, "Detect in the crop window on Xvfb hangs");

    TRecordingReporter reporter;
    TActionHistory history;
    TVideoFile job;
    job.Source = TestMedia("bars/scope_in_16x9_long.mp4");  // 640x360: 640x268 between bars of 46 rows
    job.SourceWidth = 640;
    job.SourceHeight = 360;
    TCropForm form(reporter, history, TPlayerFolders::BesideProgram());
    form.SetJob(job);
    form.show();
    ASSERT_TRUE(PumpUntil([&] { return form.LastPlayState() == TPlayState::psResume; }, 20s))
        << (reporter.Reports.empty() ? "" : reporter.Reports[0].first);
    form.btnDetect->click();
    ASSERT_TRUE(PumpUntil([&] { return form.btnDetect->isEnabled(); }, 20s)) << "the search did not end";
    PumpUntil([] { return false; }, 1000ms);  // the right preview draws at its new size

    const QImage screen = GrabScreen();
    const std::string file = SaveScreenshot(screen, "crop_form_detect.png");
    std::printf("screenshot: %s\n", file.c_str());
    ASSERT_TRUE(reporter.Reports.empty()) << reporter.Reports[0].second << ": " << reporter.Reports[0].first;
    ASSERT_EQ(form.edTop->value(), 46);
    ASSERT_EQ(form.edHeight->value(), 268);

    // Left: the top line lies on the picture's top edge: the bar above it, the picture below it.
    const QPoint left = form.panPreview1->mapToGlobal(QPoint(0, 0));
    const int lineY = form.Lines[lntop]->y();
    int barAbove = 0, pictureBelow = 0, columns = 0;
    for (int x = form.Lines[lntop]->x() + 20; x < form.Lines[lntop]->x() + form.Lines[lntop]->width() - 20; x += 10) {
        if (form.Handles[szTopMiddle]->geometry().adjusted(-1, -1, 1, 1).contains(x, lineY)) continue;
        ++columns;
        barAbove += Dark(screen.pixel(left + QPoint(x, lineY - 3)));
        pictureBelow += !Dark(screen.pixel(left + QPoint(x, lineY + 3)));
    }
    EXPECT_EQ(barAbove, columns) << "the bar above the selection's top line";
    EXPECT_GT(pictureBelow, columns * 3 / 4) << "the picture below it";

    // Right: the clipping panel holds the picture alone, its top and bottom rows picture; the frame
    // around it black.
    const QRect panel2(form.Panel2->mapToGlobal(QPoint(0, 0)), form.Panel2->size());
    EXPECT_LT(panel2.height(), form.Panel1->height());
    for (const int y : {panel2.top() + 2, panel2.bottom() - 2}) {
        int picture = 0, samples = 0;
        for (int x = panel2.left() + panel2.width() / 5; x < panel2.right(); x += 12, ++samples)
            picture += !Dark(screen.pixel(x, y));
        EXPECT_GT(picture, samples * 3 / 4) << "row " << y - panel2.top() << " of the output preview";
    }
    const QPoint frame = form.Panel1->mapToGlobal(QPoint(form.Panel1->width() / 2, 0));
    for (const int y : {2, form.Panel1->height() - 3})
        EXPECT_TRUE(Dark(screen.pixel(frame + QPoint(0, y)))) << RgbText(screen.pixel(frame + QPoint(0, y)));

    form.reject();
}

}  // namespace
}  // namespace vidorra
