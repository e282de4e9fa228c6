// "Fit into size..." on a real X server (Xvfb, Qt's xcb platform), in the program's own windows:
// the window opens from the grid's menu over the main window, centred on it and inside the
// screen, with a size set; the screen is kept as build/screenshots/fit-into-size.png, and the
// grid's Size cell shows the size once it is stored. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <chrono>

#include "FitSizeForm.h"
#include "JobCommands.h"
#include "JobGrid.h"
#include "JobListModel.h"
#include "MainMenus.h"
#include "ScreenProgram.h"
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

}  // namespace
}  // namespace vidorra
