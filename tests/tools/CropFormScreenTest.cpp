// The crop window on a real X server (Xvfb) with the skin's style sheet: both players draw into
// their panels, the selection's handles and lines stay above the left picture and the right
// preview shows exactly the selected part, enlarged. Keeps a screenshot; skipped without Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QSpinBox>
#include <QPushButton>

#include <chrono>
#include <cmath>

#include "ActionHistory.h"
#include "CropForm.h"
#include "CropFormTestSupport.h"
#include "CropSelectionWidgets.h"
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

// The seven upper bars of SMPTE bars: 75 % white, yellow, cyan, green, magenta, red, blue.
const QRgb BarColours[7] = {qRgb(191, 191, 191), qRgb(191, 191, 0), qRgb(0, 191, 191), qRgb(0, 191, 0),
                            qRgb(191, 0, 191),   qRgb(191, 0, 0),   qRgb(0, 0, 191)};

bool Near(QRgb A, QRgb B, int ATolerance) {
    return std::abs(qRed(A) - qRed(B)) <= ATolerance && std::abs(qGreen(A) - qGreen(B)) <= ATolerance &&
           std::abs(qBlue(A) - qBlue(B)) <= ATolerance;
}

std::string RgbText(QRgb AColour) {
    return std::to_string(qRed(AColour)) + "," + std::to_string(qGreen(AColour)) + "," + std::to_string(qBlue(AColour));
}

// The bar a column of the 320 pixels wide source falls in.
int BarAt(double ASourceX) { return static_cast<int>(ASourceX * 7 / 320); }

TEST(CropFormScreenTest, BothPreviewsShowWithASelection) {
    if (!TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << XvfbPath << "): no screen to grab";
    TXvfbDisplay xvfb(1024, 768);
    ASSERT_TRUE(xvfb.Running()) << "Xvfb did not start";
    xvfb.UseForQtAndSDL();
    int argc = 1;
    char name[] = "crop-form-screen-test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TSkin skin(SkinFolder(ApplicationFolder()));
    ASSERT_TRUE(skin.LoadDescription()) << "no skin beside the test program";
    app.setStyleSheet(QString::fromStdString(skin.StyleSheet()));
    TWatchdog watchdog(90s, "the crop window on Xvfb hangs");

    TRecordingReporter reporter;
    TActionHistory history;
    TVideoFile job;
    job.Source = TestMedia("bars_long.mp4");
    // The selection: source columns 100..220 (cyan, green and magenta), rows 40..140.
    job.CropLeft = 100;
    job.CropTop = 40;
    job.CropRight = 100;
    job.CropBottom = 100;
    job.Brightness = 12;
    TCropForm form(reporter, history, TPlayerFolders::BesideProgram());
    form.SetJob(job);
    form.show();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return form.FFPlayer1().PlayState() == TPlayState::psResume &&
                   form.FFPlayer2().PlayState() == TPlayState::psResume;
        },
        20s))
        << (reporter.Reports.empty() ? "" : reporter.Reports[0].first);
    PumpUntil([] { return false; }, 1000ms);
    // While playing, the left edge is dragged into the pillarbox band (it snaps to the picture's
    // edge, the handle half in the band) and back: no trace of the handle may stay in the band.
    DragHandle(form.Handles[szLeftMiddle], QPoint(-200, 0));
    PumpUntil([] { return false; }, 300ms);
    DragHandle(form.Handles[szLeftMiddle], QPoint(50, 0));
    PumpUntil([] { return false; }, 1000ms);

    const QImage screen = GrabScreen();
    const std::string file = SaveScreenshot(screen, "crop_form.png");
    std::printf("screenshot: %s\n", file.c_str());
    EXPECT_TRUE(reporter.Reports.empty()) << reporter.Reports[0].second << ": " << reporter.Reports[0].first;

    // Left: the whole picture, pillarboxed (11.5 pixels each side, 296 wide).
    const QPoint left = form.panPreview1->mapToGlobal(QPoint(0, 0));
    for (int bar = 0; bar < 7; ++bar) {
        const double sourceX = (bar + 0.5) * 320 / 7;
        const QPoint at = left + QPoint(static_cast<int>(11.5 + sourceX * 296 / 320), 20);
        EXPECT_TRUE(Near(screen.pixel(at), BarColours[bar], 40)) << "left bar " << bar << ": " << RgbText(screen.pixel(at));
    }
    // The pillarbox band is black but where a handle or line is now.
    int stale = 0;
    for (int y = 0; y < form.panPreview1->height(); ++y)
        for (int x = 0; x < 11; ++x) {
            const QPoint at(x, y);
            bool covered = false;
            for (const QWidget* w : form.Handles) covered = covered || w->geometry().contains(at);
            for (const QWidget* w : form.Lines) covered = covered || w->geometry().contains(at);
            if (!covered && !Near(screen.pixel(left + at), qRgb(0, 0, 0), 8)) ++stale;
        }
    EXPECT_EQ(stale, 0) << "pixels of the band that are not black";
    // The handles and the dotted lines lie above the picture.
    const QWidget* handle = form.Handles[szLeftTop];
    const QRgb handleCentre = screen.pixel(handle->mapToGlobal(QPoint(4, 4)));
    EXPECT_TRUE(Near(handleCentre, qRgb(255, 255, 255), 10)) << RgbText(handleCentre);
    const QWidget* top = form.Lines[lntop];
    int white = 0, black = 0;
    for (int x = 0; x < top->width(); ++x) {
        const QRgb pixel = screen.pixel(top->mapToGlobal(QPoint(x, 0)));
        white += Near(pixel, qRgb(255, 255, 255), 10);
        black += Near(pixel, qRgb(0, 0, 0), 10);
    }
    EXPECT_GT(white, top->width() / 3);
    EXPECT_GT(black, top->width() / 3);

    // Right: exactly the selection, enlarged into the clipping panel, slightly brighter.
    const QRect panel2(form.Panel2->mapToGlobal(QPoint(0, 0)), form.Panel2->size());
    ASSERT_EQ(form.edWidth->value(), 220 - form.edLeft->value());
    for (const double fraction : {0.04, 0.2, 0.5, 0.8, 0.96}) {
        const double sourceX = form.edLeft->value() + fraction * form.edWidth->value();
        const int bar = BarAt(sourceX);
        if (std::abs(sourceX * 7 / 320 - std::round(sourceX * 7 / 320)) < 0.08) continue;  // at a bar's edge
        const QPoint at(panel2.left() + static_cast<int>(fraction * panel2.width()), panel2.center().y());
        EXPECT_TRUE(Near(screen.pixel(at), BarColours[bar], 60))
            << "right preview at " << fraction << " (bar " << bar << "): " << RgbText(screen.pixel(at));
    }
    // Around the clipping panel the frame stays black.
    const QPoint frame = form.Panel1->mapToGlobal(QPoint(0, 0));
    const QPoint beside = form.Panel2->x() > 6 ? QPoint(3, form.Panel1->height() / 2)
                                               : QPoint(form.Panel1->width() / 2, 3);
    ASSERT_GT(std::max(form.Panel2->x(), form.Panel2->y()), 6);
    const QRgb outside = screen.pixel(frame + beside);
    EXPECT_TRUE(Near(outside, qRgb(0, 0, 0), 8)) << RgbText(outside);

    form.reject();
}

}  // namespace
}  // namespace vidorra
