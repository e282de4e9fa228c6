// "Fit into size..." on a real X server (Xvfb, Qt's xcb platform), in the program's own windows:
// the window opens from the grid's menu over the main window, centred on it and inside the
// screen, with a size set; the screen is kept as build/screenshots/fit-into-size.png, and the
// grid's Size cell shows the size once it is stored. A conversion that needs a further attempt
// names it in the progress window's title line ("Fitting ... (attempt 2 of 3)"), kept as
// progress-window-fitting.png. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <chrono>

#include "BottomPanel.h"
#include "ConvForm.h"
#include "ConversionRun.h"
#include "ElidedLabel.h"
#include "FitSizeForm.h"
#include "JobCommands.h"
#include "JobGrid.h"
#include "JobListModel.h"
#include "MainMenus.h"
#include "ScreenProgram.h"
#include "SkinButton.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using namespace vidorra::test;

TEST(FitSizeScreenTest, TheWindowOpensOverTheMainWindowWithTheSizeAndItsDivision) {
    if (!TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << XvfbPath << "): no screen to grab";
    TScreenProgram program;
    ASSERT_TRUE(program.Running()) << "Xvfb did not start or the window did not show";
    TWatchdog watchdog(90s, "the fit into size window hangs on the X server");
    TMainForm& form = program.Form();
    form.JobCommands().DropFiles({TestMedia("bars.mp4"), TestMedia("two_audio_subs.mkv")});
    ASSERT_EQ(form.Jobs().size(), 2u);
    form.sgList->SetCurrentRow(2);
    form.activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return form.isActiveWindow(); }, 10s));

    TMainMenus& menus = *form.Menus;
    emit menus.mnuGrid->aboutToShow();
    ASSERT_TRUE(menus.FitIntoSize2->isEnabled());
    TFitSizeForm& window = *form.FitSizeForm;
    bool shown = false;
    QTimer::singleShot(0, &window, [&] {
        PumpUntil([&] { return window.isActiveWindow(); }, 10s);
        window.btnLimits[0]->click();  // 8 MB
        PumpUntil([] { return false; }, 300ms);
        EXPECT_TRUE(form.screen()->geometry().contains(window.frameGeometry()));
        EXPECT_LE((window.frameGeometry().center() - form.frameGeometry().center()).manhattanLength(), 4);
        EXPECT_TRUE(window.btnOK->isEnabled());
        EXPECT_TRUE(window.lblPreview->text().startsWith("Picture "));
        // Both sound tracks of the source are kept, and both are counted.
        EXPECT_TRUE(window.lblPreview->text().contains(" (2 tracks) over ")) << window.lblPreview->text().toStdString();
        std::printf("screenshot: %s\n", SaveScreenshot(GrabScreen(), "fit-into-size.png").c_str());
        shown = true;
        window.btnOK->click();
    });
    menus.FitIntoSize2->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(form.Jobs()[1].TargetSize, 8000000);
    PumpUntil([] { return false; }, 300ms);
    const QModelIndex cell = form.JobModel->index(1, TJobListModel::colSize);
    EXPECT_EQ(form.JobModel->data(cell).toString().toStdString(), "\u2264 8.00 MB");
    std::printf("screenshot: %s\n",
                SaveScreenshot(GrabScreen().copy(form.frameGeometry()), "fit-into-size-grid.png").c_str());
    form.close();
}

TEST(FitSizeScreenTest, AFurtherAttemptIsNamedInTheProgressWindow) {
    if (!TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << XvfbPath << "): no screen to grab";
    TScreenProgram program;
    ASSERT_TRUE(program.Running()) << "Xvfb did not start or the window did not show";
    TWatchdog watchdog(180s, "the sized conversion hangs on the X server");
    TMainForm& form = program.Form();
    form.BottomPanel->edOutput->setText(QString::fromStdString(program.Temp().Path()));
    form.JobCommands().DropFiles({TestMedia("h264_aac.mp4")});
    ASSERT_EQ(form.Jobs().size(), 1u);
    form.Catalogue().CurrentFormatIndex = 0;
    form.Jobs()[0].ProfileInd = 0;
    form.Jobs()[0].FormatInd = 0;
    ASSERT_EQ(form.Catalogue().Format(0, 0)->Title, "MP4 H.264 Video");
    form.Jobs()[0].TargetSize = 150000;  // this clip's first attempt comes out under the band

    // The window is caught in the further attempt, paused, grabbed and resumed.
    TConvForm* progress = program.Windows().Services().ConvForm;
    std::string title;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!title.empty() || !progress->isVisible() || !progress->lblConvertingTitle->FullText().startsWith("Fitting"))
            return;
        title = progress->lblConvertingTitle->FullText().toStdString();
        progress->PauseButton->click();
        PumpUntil([] { return false; }, 300ms);
        std::printf("screenshot: %s\n",
                    SaveScreenshot(GrabScreen().copy(form.frameGeometry().united(progress->frameGeometry())),
                                   "progress-window-fitting.png")
                        .c_str());
        progress->PauseButton->click();
    });
    look.start(10);
    form.btnConvert->click();
    EXPECT_TRUE(PumpUntil([&] { return !form.Conversion().Running(); }, 120s));
    EXPECT_EQ(title, "Fitting \"h264_aac.mp4\" into 0.15 MB (attempt 2 of 3)");
    EXPECT_EQ(form.Jobs()[0].State, TJobState::jsConverted);
}

}  // namespace
}  // namespace vidorra
