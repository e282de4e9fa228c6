// The main window on a real X server (Xvfb, Qt's xcb platform): the program's windows created as
// the program creates them, three files added, the window grabbed into a PNG kept in the build
// folder (screenshots/main-window.png), and the skin's pictures found where they belong.
// Skipped without Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QHeaderView>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QSettings>
#include <QWindow>

#include <filesystem>

#include "ApplicationWindows.h"
#include "BottomPanel.h"
#include "ElidedLabel.h"
#include "JobCommands.h"
#include "JobGrid.h"
#include "ConvForm.h"
#include "ConversionRun.h"
#include "FileInfoForm.h"
#include "MainForm.h"
#include "MainMenus.h"
#include "Preview.h"
#include "PreviewPanel.h"
#include "SkinButton.h"
#include "TestSupport.h"
#include "ScreenProgram.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// Near in every channel.
bool Near(QRgb A, QRgb B, int ATolerance = 24) {
    return std::abs(qRed(A) - qRed(B)) <= ATolerance && std::abs(qGreen(A) - qGreen(B)) <= ATolerance &&
           std::abs(qBlue(A) - qBlue(B)) <= ATolerance;
}

// How many pixels of AArea (screen coordinates) are near AColour.
int CountNear(const QImage& AScreen, const QRect& AArea, QRgb AColour, int ATolerance = 24) {
    int count = 0;
    for (int y = AArea.top(); y <= AArea.bottom(); ++y)
        for (int x = AArea.left(); x <= AArea.right(); ++x)
            if (Near(AScreen.pixel(x, y), AColour, ATolerance)) ++count;
    return count;
}

QRect OnScreen(QWidget* AWidget, const QRect& ALocal) { return QRect(AWidget->mapToGlobal(ALocal.topLeft()), ALocal.size()); }

TEST(MainWindowScreenTest, TheWindowShowsItsSkinAndThreeJobs) {
    if (!test::TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << test::XvfbPath << ")";
    test::TScreenProgram program;
    ASSERT_TRUE(program.Running()) << "Xvfb did not start or the window did not show";
    test::TWatchdog watchdog(120s, "the main window hangs on the X server");
    TMainForm& form = program.Form();
    test::PumpUntil([] { return false; }, 300ms);
    test::SaveScreenshot(test::GrabScreen().copy(form.frameGeometry()), "main-window-start.png");

    form.JobCommands().DropFiles(
        {test::TestMedia("bars.mp4"), test::TestMedia("h264_aac.mp4"), test::TestMedia("one_second.mp4")});
    ASSERT_EQ(form.Jobs().size(), 3u);
    form.sgList->SetCurrentRow(2);
    test::PumpUntil([] { return false; }, 500ms);

    const QImage screen = test::GrabScreen();
    const QRect frame = form.frameGeometry();
    const std::string png = test::SaveScreenshot(screen.copy(frame), "main-window.png");
    std::printf("main window: %s\n", png.c_str());

    // The tool buttons show their pictures: the add button's orange folder.
    const QRgb orange = qRgb(0xF5, 0x7C, 0x00);
    for (TSkinButton* tool : {form.btnAdd, form.btnTrim, form.btnCrop})
        EXPECT_GT(CountNear(screen, OnScreen(tool, tool->rect()), orange, 40), 60) << tool->objectName().toStdString();
    EXPECT_GT(CountNear(screen, OnScreen(form.btnConvert, form.btnConvert->rect()), orange, 40), 1500);
    // The grid's header bar: the caption bar picture's light grey under the captions.
    QHeaderView* header = form.sgList->horizontalHeader();
    const QRect headerArea = OnScreen(header, QRect(2, 2, header->width() - 4, header->height() - 4));
    EXPECT_GT(CountNear(screen, headerArea, qRgb(0xF4, 0xF0, 0xEC), 12), headerArea.width() * headerArea.height() / 2);
    // The current row (2) shows the selected-row picture; the other rows are white.
    const QRect row2 = form.sgList->visualRect(form.sgList->model()->index(1, 2));
    const QRect selected = OnScreen(form.sgList->viewport(), QRect(row2.left() + 2, row2.top() + 3, 6, row2.height() - 6));
    EXPECT_EQ(CountNear(screen, selected, qRgb(0xFF, 0xDC, 0xB5), 20), selected.width() * selected.height());
    const QRect row1 = form.sgList->visualRect(form.sgList->model()->index(0, 2));
    const QRect plain = OnScreen(form.sgList->viewport(), QRect(row1.left() + 2, row1.top() + 3, 6, row1.height() - 6));
    EXPECT_EQ(CountNear(screen, plain, qRgb(255, 255, 255), 2), plain.width() * plain.height());
}

// The preview plays in its panel: the test pattern's bars on the screen inside the panel's
// rectangle, and none of their colours anywhere outside the window.
TEST(MainWindowScreenTest, ThePreviewPlaysInsideItsPanel) {
    if (!test::TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << test::XvfbPath << ")";
    test::TScreenProgram program;
    ASSERT_TRUE(program.Running()) << "Xvfb did not start or the window did not show";
    test::TWatchdog watchdog(120s, "the main window hangs on the X server");
    TMainForm& form = program.Form();
    form.JobCommands().DropFiles({test::TestMedia("bars.mp4")});
    ASSERT_EQ(form.Jobs().size(), 1u);

    form.PreviewPanel->btnPlay->click();
    ASSERT_TRUE(test::PumpUntil([&] { return form.FFPlayer().CurrentPTS() > 300000; }, 20s));
    form.PreviewPanel->btnPause->click();
    ASSERT_TRUE(test::PumpUntil([&] { return form.Preview().LastState() == TPlayState::psPause; }, 10s));
    test::PumpUntil([] { return false; }, 500ms);

    const QImage screen = test::GrabScreen();
    test::SaveScreenshot(screen.copy(form.frameGeometry()), "main-window-preview.png");
    QWidget* panel = form.PreviewPanel->panPreview;
    const QRect inside = OnScreen(panel, panel->rect());
    const QRgb bars[7] = {qRgb(191, 191, 191), qRgb(191, 191, 0), qRgb(0, 191, 191), qRgb(0, 191, 0),
                          qRgb(191, 0, 191),   qRgb(191, 0, 0),   qRgb(0, 0, 191)};
    // The picture keeps its 4:3 proportions inside the 264 x 178 panel: the bars run across the
    // picture's width, centred.
    const int pictureWidth = panel->height() * 4 / 3;
    const int left = inside.left() + (inside.width() - pictureWidth) / 2;
    for (int i = 0; i < 7; ++i) {
        const QPoint at(left + pictureWidth * (2 * i + 1) / 14, inside.top() + inside.height() / 4);
        EXPECT_TRUE(Near(screen.pixel(at), bars[i], 40)) << "bar " << i << " at " << at.x() << "," << at.y();
    }
    // Outside the window no pixel has the colour of a saturated bar.
    const QRect window = form.frameGeometry().adjusted(-1, -1, 1, 1);
    int strays = 0;
    for (int y = 0; y < screen.height(); y += 2)
        for (int x = 0; x < screen.width(); x += 2)
            if (!window.contains(x, y))
                for (int i = 1; i < 7; ++i) strays += Near(screen.pixel(x, y), bars[i], 30) ? 1 : 0;
    EXPECT_EQ(strays, 0);
    form.PreviewPanel->btnStop->click();
}

// The titles the X server holds for the windows (what a window manager shows) are their captions
// as they stand: no application name appended to a dialog's; the main window's is "Vidorra", and
// "NN% - Vidorra" while it converts.
TEST(MainWindowScreenTest, TheWindowsShowTheirOwnCaptions) {
    if (!test::TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << test::XvfbPath << ")";
    test::TScreenProgram program;
    ASSERT_TRUE(program.Running()) << "Xvfb did not start or the window did not show";
    test::TWatchdog watchdog(120s, "the windows hang on the X server");
    TMainForm& form = program.Form();
    auto titleOf = [](QWidget& AWindow) {
        test::PumpUntil([&] { return AWindow.windowHandle() && AWindow.windowHandle()->isExposed(); }, 10s);
        test::PumpUntil([] { return false; }, 100ms);  // the title reaches the server
        return test::PlatformWindowTitle(AWindow.winId());
    };
    EXPECT_EQ(titleOf(form), "Vidorra");

    TMainFormServices& services = program.Windows().Services();
    for (QWidget* window : std::initializer_list<QWidget*>{services.FileInfoForm, services.ConvForm}) {
        window->show();
        EXPECT_EQ(titleOf(*window), window->windowTitle().toStdString());
        window->hide();
    }
    EXPECT_EQ(services.FileInfoForm->windowTitle().toStdString(), "File Information");
    EXPECT_EQ(services.ConvForm->windowTitle().toStdString(), "Conversion");

    // The open dialog of "Add video files", read while it is up, then cancelled.
    std::string openDialog;
    QTimer::singleShot(0, [&] {
        test::PumpUntil([] { return QApplication::activeModalWidget() != nullptr; }, 10s);
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            openDialog = titleOf(*dialog);
            dialog->close();
        }
    });
    form.Menus->AddVideoFiles1->trigger();
    EXPECT_EQ(openDialog, "Open file");

    // While converting, the main window's title carries the run's percentage.
    form.JobCommands().DropFiles({test::TestMedia("twenty_seconds.mp4")});
    std::string converting;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!converting.empty() || !services.ConvForm->isVisible() || form.windowTitle() == "Vidorra") return;
        test::PumpUntil([] { return false; }, 100ms);
        converting = test::PlatformWindowTitle(form.winId());
        services.ConvForm->CancelButton->click();
    });
    look.start(50);
    form.btnConvert->click();
    ASSERT_TRUE(test::PumpUntil([&] { return !form.Conversion().Running(); }, 60s));
    EXPECT_TRUE(QRegularExpression("^[0-9]{1,3}% - Vidorra$").match(QString::fromStdString(converting)).hasMatch())
        << converting;
    EXPECT_EQ(titleOf(form), "Vidorra");
}

// What is written, as the windows name it: a merge's title line names the merged file; the same
// clip added twice shows a numbered destination title in the grid once a run is built.
TEST(MainWindowScreenTest, TheWindowsNameTheFilesReallyWritten) {
    if (!test::TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << test::XvfbPath << ")";
    test::TScreenProgram program;
    ASSERT_TRUE(program.Running()) << "Xvfb did not start or the window did not show";
    test::TWatchdog watchdog(180s, "the main window hangs on the X server");
    TMainForm& form = program.Form();
    TConvForm* progress = program.Windows().Services().ConvForm;
    form.BottomPanel->edOutput->setText(QString::fromStdString(program.Temp().Path()));
    form.JobCommands().DropFiles({test::TestMedia("twenty_seconds.mp4"), test::TestMedia("twenty_seconds.mp4")});
    ASSERT_EQ(form.Jobs().size(), 2u);

    // Grabs the screen once the run has shown some progress, then cancels it.
    auto convertAndCancel = [&](const std::string& AScreenshot) {
        bool grabbed = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (grabbed || !progress->isVisible() || progress->ProgressCurrent->value() < 3) return;
            grabbed = true;
            test::PumpUntil([] { return false; }, 200ms);
            test::SaveScreenshot(test::GrabScreen().copy(form.frameGeometry().united(progress->frameGeometry())),
                                 AScreenshot);
            progress->CancelButton->click();
        });
        look.start(50);
        form.btnConvert->click();
        EXPECT_TRUE(grabbed);
        EXPECT_TRUE(test::PumpUntil([&] { return !form.Conversion().Running(); }, 60s));
    };

    form.BottomPanel->chMerge->setChecked(true);
    convertAndCancel("progress-window-merge.png");
    EXPECT_EQ(progress->lblConvertingTitle->FullText().toStdString(),
              "Converting \"twenty_seconds.mp4\" to \"Joined.mp4\"");
    EXPECT_EQ(form.Jobs()[1].DestinationTitle, "twenty_seconds");  // a merge writes no file of its own

    form.BottomPanel->chMerge->setChecked(false);
    convertAndCancel("progress-window-numbered.png");
    EXPECT_EQ(form.Jobs()[1].DestinationTitle, "twenty_seconds (2)");
    test::PumpUntil([] { return false; }, 300ms);
    test::SaveScreenshot(test::GrabScreen().copy(form.frameGeometry()), "main-window-numbered-title.png");
}

// The progress window in the middle of a conversion, centred on the main window.
TEST(MainWindowScreenTest, TheProgressWindowDuringAConversion) {
    if (!test::TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << test::XvfbPath << ")";
    test::TScreenProgram program;
    ASSERT_TRUE(program.Running()) << "Xvfb did not start or the window did not show";
    test::TWatchdog watchdog(120s, "the main window hangs on the X server");
    TMainForm& form = program.Form();
    form.JobCommands().DropFiles({test::TestMedia("twenty_seconds.mp4"), test::TestMedia("h264_aac.mp4")});
    ASSERT_EQ(form.Jobs().size(), 2u);

    TConvForm* progress = program.Windows().Services().ConvForm;
    bool grabbed = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (grabbed || !progress->isVisible() || progress->ProgressCurrent->value() < 5) return;
        grabbed = true;
        test::PumpUntil([] { return false; }, 200ms);
        const QImage screen = test::GrabScreen();
        test::SaveScreenshot(screen.copy(form.frameGeometry().united(progress->frameGeometry())), "progress-window.png");
        // Centred on the main window, 213 high.
        EXPECT_LE((progress->frameGeometry().center() - form.frameGeometry().center()).manhattanLength(), 2);
        EXPECT_EQ(progress->height(), 213);
        EXPECT_NE(form.windowTitle().toStdString().find("% - Vidorra"), std::string::npos);
        progress->CancelButton->click();
    });
    look.start(50);
    form.btnConvert->click();
    EXPECT_TRUE(grabbed);
    ASSERT_TRUE(test::PumpUntil([&] { return !form.Conversion().Running(); }, 60s));
}

}  // namespace
}  // namespace vidorra
