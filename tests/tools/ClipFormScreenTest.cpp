// The trim window on an X server of the test's own, with the skin's style sheet as the program
// applies it: the picture plays inside the preview panel, the markers and the line are drawn in
// the skin's colours, a stop leaves the panel black. The screen is kept as
// build/screenshots/trim-window.png. With a format that keeps the streams as they are, the window
// says where the cut really falls (build/screenshots/trim-window-keyframe-cut.png). Skipped without
// Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ClipFormTestSupport.h"
#include "FFUtils.h"
#include "KeepAsIs.h"
#include "Skin.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// The seven bars of the upper part of SMPTE bars (bars.mp4).
const QRgb BarColours[7] = {qRgb(191, 191, 191), qRgb(191, 191, 0), qRgb(0, 191, 191), qRgb(0, 191, 0),
                            qRgb(191, 0, 191),   qRgb(191, 0, 0),   qRgb(0, 0, 191)};

bool Near(QRgb A, QRgb B, int ATolerance) {
    return std::abs(qRed(A) - qRed(B)) <= ATolerance && std::abs(qGreen(A) - qGreen(B)) <= ATolerance &&
           std::abs(qBlue(A) - qBlue(B)) <= ATolerance;
}

std::string Rgb(QRgb A) {
    return std::to_string(qRed(A)) + "," + std::to_string(qGreen(A)) + "," + std::to_string(qBlue(A));
}

TEST(ClipFormScreenTest, ThePicturePlaysInThePanelWithTheMarkersSet) {
    if (!test::TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << test::XvfbPath << ")";
    test::TXvfbDisplay xvfb(1024, 768);
    ASSERT_TRUE(xvfb.Running()) << "Xvfb did not start";
    xvfb.UseForQtAndSDL();
    int argc = 1;
    char name[] = "clip-form-screen-test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TSkin skin(SkinFolder(ApplicationFolder()));
    ASSERT_TRUE(skin.LoadDescription()) << skin.Folder();
    app.setStyleSheet(QString::fromStdString(skin.StyleSheet()));
    test::TWatchdog watchdog(90s, "the trim window hangs on the X server");

    test::TClipFormFixture fixture;
    TClipForm& form = *fixture.Form;
    TVideoFile job = fixture.ProbedJob("bars.mp4");
    job.TimeStart = 500000;
    job.TimeEnd = 1500000;
    ASSERT_TRUE(fixture.ShowAndPlay(job, 800000)) << "nothing played";
    form.btnPause->click();
    test::PumpUntil([] { return false; }, 500ms);

    const QImage screen = test::GrabScreen();
    const std::string file = test::SaveScreenshot(screen, "trim-window.png");
    std::printf("screenshot: %s\n", file.c_str());

    // The 4:3 picture fills the panel's height, centred between black bars.
    const QPoint panel = form.panPreview->mapToGlobal(QPoint(0, 0));
    const int pictureWidth = form.panPreview->height() * 4 / 3;
    const int pictureLeft = (form.panPreview->width() - pictureWidth) / 2;
    for (int i = 0; i < 7; ++i) {
        const QPoint at = panel + QPoint(pictureLeft + pictureWidth * (2 * i + 1) / 14, form.panPreview->height() / 4);
        EXPECT_TRUE(Near(screen.pixel(at), BarColours[i], 40)) << "bar " << i << ": " << Rgb(screen.pixel(at));
    }
    // The markers (their fill) and the line between them in the skin's accent colour.
    const QRgb accent = skin.Colour("Accent", Qt::red).rgb();
    const TTrimMarkers markers = form.Markers();
    EXPECT_EQ(markers, MarkersForRange(500000, 1500000, form.Duration(), TrimBarWidth));
    for (QLabel* marker : {form.imgTrimLeft, form.imgTrimRight}) {
        const QRgb fill = screen.pixel(marker->mapToGlobal(QPoint(5, 2)));
        EXPECT_TRUE(Near(fill, accent, 8)) << marker->objectName().toStdString() << ": " << Rgb(fill);
    }
    const QRgb bar = screen.pixel(panel + QPoint(pictureLeft / 2, form.panPreview->height() / 2));
    EXPECT_TRUE(Near(bar, qRgb(0, 0, 0), 4)) << "beside the picture: " << Rgb(bar);
    const QRgb line = screen.pixel(form.TrimmedTimeLine->mapToGlobal(QPoint(form.TrimmedTimeLine->width() / 2, 0)));
    EXPECT_TRUE(Near(line, accent, 8)) << "line: " << Rgb(line);
    const QRgb belowLine =
        screen.pixel(form.TrimmedTimeLine->mapToGlobal(QPoint(form.TrimmedTimeLine->width() / 2, 3)));
    EXPECT_FALSE(Near(belowLine, accent, 40)) << "the line is one pixel high";

    // Stopped, the panel is black again.
    form.btnStop->click();
    test::PumpUntil([] { return false; }, 300ms);
    const QImage stopped = test::GrabScreen();
    test::SaveScreenshot(stopped, "trim-window-stopped.png");
    const QRgb centre = stopped.pixel(panel + QPoint(form.panPreview->width() / 2, form.panPreview->height() / 2));
    EXPECT_TRUE(Near(centre, qRgb(0, 0, 0), 4)) << Rgb(centre);
    form.close();
}

TEST(ClipFormScreenTest, ACutWithoutEncodingShowsTheKeyFrameItStartsAt) {
    if (!test::TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << test::XvfbPath << ")";
    test::TXvfbDisplay xvfb(1024, 768);
    ASSERT_TRUE(xvfb.Running()) << "Xvfb did not start";
    xvfb.UseForQtAndSDL();
    int argc = 1;
    char name[] = "clip-form-screen-test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TSkin skin(SkinFolder(ApplicationFolder()));
    ASSERT_TRUE(skin.LoadDescription()) << skin.Folder();
    app.setStyleSheet(QString::fromStdString(skin.StyleSheet()));
    test::TWatchdog watchdog(90s, "the trim window hangs on the X server");

    test::TClipFormFixture fixture;
    TFormat keep = test::SmallVideoFormat();
    keep.Title = "Same as source (MKV)";
    keep.FormatExt = ".mkv";
    keep.VideoCodecName = keep.AudioCodecName = CopyCodecName;
    test::FillCatalogue(fixture.Catalogue, {test::SmallVideoFormat(), keep});
    TClipForm& form = *fixture.Form;
    // Key pictures every second: a start at 2.5 s is cut at 2 s.
    TVideoFile job = fixture.ProbedJob("keep/bframes_pcm.mkv");
    job.FormatInd = 1;
    job.TimeStart = 2500000;
    job.TimeEnd = 5500000;
    ASSERT_TRUE(fixture.ShowAndPlay(job, 2600000)) << "nothing played";
    form.btnPause->click();
    const QString expected = QStringLiteral("Cut without encoding: starts at the key frame 00:00:02.00");
    EXPECT_TRUE(test::PumpUntil([&] { return form.lblCutNote->text() == expected; }, 5s))
        << form.lblCutNote->text().toStdString();
    test::PumpUntil([] { return false; }, 500ms);
    EXPECT_TRUE(form.lblCutNote->isVisible());
    const QImage screen = test::GrabScreen();
    std::printf("screenshot: %s\n", test::SaveScreenshot(screen, "trim-window-keyframe-cut.png").c_str());
    // The note is drawn inside the window, under the times.
    const QRect note(form.lblCutNote->mapToGlobal(QPoint(0, 0)), form.lblCutNote->size());
    EXPECT_TRUE(form.frameGeometry().contains(note));
    EXPECT_GT(note.top(), form.TimeStart->mapToGlobal(QPoint(0, 0)).y());

    // A start typed on a key picture is cut there; a format that encodes has no note.
    form.TimeStart->setText(QStringLiteral("00:00:04"));
    form.btnTimeStartOK->click();
    EXPECT_TRUE(test::PumpUntil(
        [&] { return form.lblCutNote->text() == QStringLiteral("Cut without encoding: starts at the key frame 00:00:04.00"); },
        5s))
        << form.lblCutNote->text().toStdString();
    form.close();
    job.FormatInd = 0;
    fixture.Form->SetJob(job);
    fixture.Form->show();
    EXPECT_TRUE(test::PumpUntil([&] { return form.isVisible() && !form.lblCutNote->isVisible(); }, 5s));
    form.close();
}

}  // namespace
}  // namespace vidorra
