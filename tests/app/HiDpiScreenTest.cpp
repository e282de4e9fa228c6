// Every window of the program at the scale factors of HiDPI screens (QT_SCALE_FACTOR 2 and 1.5)
// on an X server of the test's own, as a new user sees them: the main window before and after
// files are added, the skin's buttons in both states, the profile chooser, the format settings
// editor, the trim and crop windows playing, the progress window, the events log, the about, file
// information and error windows. Each is kept as build/screenshots/hidpi-<factor>x-<window>.png.
// The players draw their pictures over their whole panels with black bands beside them, and the
// skin's pictures are shown from their drawings at the screen's resolution. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "AboutForm.h"
#include "ApplicationWindows.h"
#include "ClipForm.h"
#include "ConvForm.h"
#include "ConversionRun.h"
#include "CropForm.h"
#include "ErrorReporter.h"
#include "JobCommands.h"
#include "JobGrid.h"
#include "MainForm.h"
#include "PlayerHost.h"
#include "Preview.h"
#include "PreviewPanel.h"
#include "ProForm.h"
#include "ScreenProgram.h"
#include "Skin.h"
#include "SkinButton.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using namespace vidorra::test;

// The seven upper bars of SMPTE bars.
const QRgb BarColours[7] = {qRgb(191, 191, 191), qRgb(191, 191, 0), qRgb(0, 191, 191), qRgb(0, 191, 0),
                            qRgb(191, 0, 191),   qRgb(191, 0, 0),   qRgb(0, 0, 191)};

bool Near(QRgb A, QRgb B, int ATolerance) {
    return std::abs(qRed(A) - qRed(B)) <= ATolerance && std::abs(qGreen(A) - qGreen(B)) <= ATolerance &&
           std::abs(qBlue(A) - qBlue(B)) <= ATolerance;
}

void Wait(std::chrono::milliseconds ATime) { PumpUntil([] { return false; }, ATime); }

// Whether APicture is on AScreen inside AArea pixel for pixel (its opaque pixels): shown from a
// picture made for the screen's resolution, not scaled up from a smaller one.
bool ShowsUnscaled(const QImage& AScreen, const QRect& AArea, const QImage& APicture) {
    const QImage screen = AScreen.convertToFormat(QImage::Format_RGB32);
    const QImage picture = APicture.convertToFormat(QImage::Format_ARGB32);
    const QRect area = AArea.intersected(screen.rect());
    for (int y = area.top(); y + picture.height() <= area.bottom() + 1; ++y)
        for (int x = area.left(); x + picture.width() <= area.right() + 1; ++x) {
            bool same = true;
            for (int py = 0; same && py < picture.height(); ++py)
                for (int px = 0; same && px < picture.width(); ++px) {
                    const QRgb wanted = picture.pixel(px, py);
                    same = qAlpha(wanted) < 255 || Near(screen.pixel(x + px, y + py), wanted, 2);
                }
            if (same) return true;
        }
    return false;
}

class HiDpiScreenTest : public ::testing::TestWithParam<double> {
protected:
    double Scale() const { return GetParam(); }
    std::string Name(const std::string& AWindow) const {
        return "hidpi-" + QString::number(Scale()).toStdString() + "x-" + AWindow + ".png";
    }
    // AArea (logical screen coordinates) in the grabbed screen's pixels.
    QRect Device(const QRect& AArea) const {
        return QRect(std::lround(AArea.x() * Scale()), std::lround(AArea.y() * Scale()),
                     std::lround(AArea.width() * Scale()), std::lround(AArea.height() * Scale()));
    }
    QRect OnScreen(const QWidget* AWidget) const {
        return Device(QRect(AWidget->mapToGlobal(QPoint(0, 0)), AWidget->size()));
    }
    // The window as the screen shows it, kept as a screenshot.
    QImage Shot(const QWidget& AWindow, const std::string& AName) {
        Wait(400ms);
        const QImage window = GrabScreen().copy(Device(AWindow.frameGeometry()));
        std::printf("%s\n", SaveScreenshot(window, Name(AName)).c_str());
        return window;
    }
    // Runs AOpen, which shows a modal window; once it is up and AReady holds, AWhileOpen runs, the
    // window is kept as a screenshot and closed. AReady is only asked, never waited for: the
    // window may be inside a wait of its own (a player opening) when it is asked.
    void ShotOfModal(const std::function<void()>& AOpen, const std::string& AName,
                     const std::function<bool()>& AReady = {}, const std::function<void()>& AWhileOpen = {}) {
        bool shot = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (shot || !modal || !modal->windowHandle() || !modal->windowHandle()->isExposed()) return;
            if (AReady && !AReady()) return;
            shot = true;
            look.stop();
            if (AWhileOpen) AWhileOpen();
            Shot(*modal, AName);
            modal->close();
        });
        look.start(50);
        AOpen();
        EXPECT_TRUE(shot) << AName << " did not show";
    }
    // The bars picture fills the player's panel at the screen's resolution: the seven bars across
    // the picture's full width (a 4:3 picture as high as the panel, centred).
    void ExpectBarsFill(const QImage& AScreen, const QWidget& APanel, const std::string& AWhat) {
        const QRect panel = OnScreen(&APanel);
        const int pictureWidth = std::min(panel.width(), panel.height() * 4 / 3);
        const int left = panel.left() + (panel.width() - pictureWidth) / 2;
        for (int i = 0; i < 7; ++i) {
            const QPoint at(left + pictureWidth * (2 * i + 1) / 14, panel.top() + panel.height() / 4);
            EXPECT_TRUE(Near(AScreen.pixel(at), BarColours[i], 40)) << AWhat << ": bar " << i;
        }
        // The bands beside the picture are black, not what lay under the window.
        if (left - panel.left() >= 4) {
            const QPoint band(panel.left() + (left - panel.left()) / 2, panel.center().y());
            EXPECT_TRUE(Near(AScreen.pixel(band), qRgb(0, 0, 0), 4)) << AWhat << ": the band beside the picture";
        }
    }
};

TEST_P(HiDpiScreenTest, EveryWindowAtTheScaleFactor) {
    if (!TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << XvfbPath << ")";
    ::setenv("QT_SCALE_FACTOR", QString::number(Scale()).toUtf8().constData(), 1);
    TScreenProgram program(static_cast<int>(1024 * Scale()), static_cast<int>(768 * Scale()));
    ::unsetenv("QT_SCALE_FACTOR");
    ASSERT_TRUE(program.Running()) << "Xvfb did not start or the window did not show";
    TWatchdog watchdog(240s, "the windows hang on the X server");
    ASSERT_DOUBLE_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), Scale());
    TApplicationWindows& windows = program.Windows();
    TMainFormServices& services = windows.Services();
    TMainForm& form = program.Form();
    Shot(form, "main-start");

    // Three jobs, the mouse over the add button (its "over" picture).
    form.JobCommands().DropFiles({TestMedia("bars_long.mp4"), TestMedia("h264_aac.mp4"), TestMedia("one_second.mp4")});
    ASSERT_EQ(form.Jobs().size(), 3u);
    form.sgList->SetCurrentRow(2);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(form.btnAdd, &enter);
    Shot(form, "main");
    // The skin's pictures in both states and the grid's icon, each from its drawing for the screen:
    // at 2 pixel for pixel (at 1.5 a picture at an odd position falls between pixels).
    TSkin skin(SkinFolder(BinDir()));
    ASSERT_TRUE(skin.LoadDescription());
    EXPECT_EQ(skin.PixelRatio(), Scale());
    if (Scale() == 2) {
        const std::pair<QWidget*, const char*> pictures[] = {
            {form.btnAdd, "open_over.png"},   {form.btnTrim, "trim.png"},   {form.btnCrop, "edit.png"},
            {form.btnConvert, "convert.png"}, {form.btnLike, "like.png"},   {form.PreviewPanel->btnPlay, "play.png"},
            {form.PreviewPanel->btnStop, "stop.png"}, {form.sgList->viewport(), "filmicon.bmp"}};
        const QImage screen = GrabScreen();
        for (const auto& [widget, file] : pictures)
            EXPECT_TRUE(ShowsUnscaled(screen, OnScreen(widget), skin.Picture(file))) << file << " is not shown crisply";
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(form.btnAdd, &leave);
    Wait(200ms);
    if (Scale() == 2) {
        EXPECT_TRUE(ShowsUnscaled(GrabScreen(), OnScreen(form.btnAdd), skin.Picture("open.png")));
    }

    // The preview plays the bars over its whole panel.
    form.sgList->SetCurrentRow(1);
    form.PreviewPanel->btnPlay->click();
    ASSERT_TRUE(PumpUntil([&] { return form.FFPlayer().CurrentPTS() > 300000; }, 20s));
    form.PreviewPanel->btnPause->click();
    ASSERT_TRUE(PumpUntil([&] { return form.Preview().LastState() == TPlayState::psPause; }, 10s));
    Wait(300ms);
    ExpectBarsFill(GrabScreen(), *form.PreviewPanel->panPreview, "the preview");
    Shot(form, "main-preview");
    form.PreviewPanel->btnStop->click();

    // The profile chooser drops up from the profile field.
    form.ProfileFieldPress();
    ASSERT_TRUE(PumpUntil([&] { return services.ProfileChooser->isVisible(); }, 10s));
    Shot(*services.ProfileChooser, "chooser");
    services.ProfileChooser->close();

    ShotOfModal([&] { form.AdvancedClick(); }, "settings-editor");
    TClipForm& clip = *services.ClipForm;
    ShotOfModal([&] { form.TrimCommand(); }, "trim", [&] { return clip.CurrentPosition() > 300000; }, [&] {
        clip.btnPause->click();
        Wait(500ms);
        ExpectBarsFill(GrabScreen(), *clip.panPreview, "the trim window");
    });
    // Both players of the crop window start together once each has its first picture.
    TCropForm& crop = *services.CropForm;
    ShotOfModal([&] { form.CropCommand(); }, "crop",
                [&] { return crop.FFPlayer1().PlayState() == TPlayState::psResume &&
                             crop.FFPlayer2().PlayState() == TPlayState::psResume; },
                [&] {
                    Wait(1000ms);
                    const QImage screen = GrabScreen();
                    ExpectBarsFill(screen, *crop.panPreview1, "the crop window's source");
                    ExpectBarsFill(screen, *crop.panPreview2, "the crop window's output preview");
                });
    ShotOfModal([&] { form.ThirdMenuItemClick(); }, "events-log");
    ShotOfModal([&] { services.AboutForm->ShowModal(); }, "about");
    ShotOfModal([&] { form.JobCommands().FileInformation1Click(); }, "file-information");
    ShotOfModal([&] { services.Reporter->ReportError("Error loading SDL library", "CLM_SDlLibLoad"); }, "error");

    // The progress window during a conversion.
    form.JobCommands().DropFiles({TestMedia("twenty_seconds.mp4")});
    form.sgList->SetCurrentRow(4);
    TConvForm& progress = *services.ConvForm;
    bool shot = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (shot || !progress.isVisible() || progress.ProgressCurrent->value() < 3) return;
        shot = true;
        Shot(progress, "progress");
        progress.CancelButton->click();
    });
    look.start(50);
    form.btnConvert->click();
    EXPECT_TRUE(shot);
    ASSERT_TRUE(PumpUntil([&] { return !form.Conversion().Running(); }, 60s));
}

INSTANTIATE_TEST_SUITE_P(ScaleFactors, HiDpiScreenTest, ::testing::Values(2.0, 1.5),
                         [](const ::testing::TestParamInfo<double>& AInfo) {
                             return AInfo.param == 2.0 ? std::string("Two") : std::string("OneAndAHalf");
                         });

}  // namespace
}  // namespace vidorra
