// The chooser and the editor on a real X server (Xvfb, Qt's xcb platform), in the program's own
// windows as the program creates them: the chooser drops up from the main window's profile field
// and the screen shows it there, a format is chosen with the mouse, "Advanced..." shows the
// editor; both are kept as screenshots in build/screenshots. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <filesystem>

#include "ApplicationWindows.h"
#include "BottomPanel.h"
#include "JobCommands.h"
#include "JobGrid.h"
#include "ProForm.h"
#include "ProfileField.h"
#include "SettingsForm.h"
#include "TestSupport.h"
#include "ScreenProgram.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using namespace vidorra::test;

void Wait(std::chrono::milliseconds ATime) { PumpUntil([] { return false; }, ATime); }

QColor ScreenPixel(QPoint AAt) { return QColor(GrabScreen().pixel(AAt)); }

TEST(ProfileWindowsScreenTest, TheChooserDropsUpFromTheProfileFieldAndTheEditorShowsTheFormat) {
    if (!TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << XvfbPath << "): no screen to grab";
    TScreenProgram program;
    ASSERT_TRUE(program.Running()) << "Xvfb did not start or the window did not show";
    TWatchdog watchdog(90s, "the profile windows hang on the X server");
    TApplicationWindows& windows = program.Windows();
    TMainForm& form = program.Form();
    form.JobCommands().DropFiles({TestMedia("bars.mp4"), TestMedia("h264_aac.mp4")});
    ASSERT_EQ(form.Jobs().size(), 2u);
    form.sgList->SetCurrentRow(1);
    form.activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return form.isActiveWindow(); }, 10s));

    // A press on the profile field.
    Tproform& chooser = *windows.Services().ProfileChooser;
    TProfileField* field = form.BottomPanel->ProfileField;
    QTest::mouseClick(field->lblProfile, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return chooser.isVisible() && chooser.isActiveWindow(); }, 10s));
    Wait(300ms);

    // Left edges aligned, the chooser's bottom on the field's top, as the screen shows it: white
    // chooser cells just above the field, its divider 147 pixels in, the field right below.
    const QRect fieldArea(field->mapToGlobal(QPoint(0, 0)), field->size());
    EXPECT_EQ(chooser.frameGeometry().left(), fieldArea.left());
    EXPECT_EQ(chooser.frameGeometry().bottom() + 1, fieldArea.top());
    EXPECT_EQ(chooser.height(), form.Catalogue().ChooserHeight);
    EXPECT_EQ(ScreenPixel(QPoint(fieldArea.left() + 2, fieldArea.top() - 2)), QColor(Qt::white));
    EXPECT_NE(ScreenPixel(QPoint(fieldArea.left() + ChooserDividerX, fieldArea.top() - 2)), QColor(Qt::white));
    EXPECT_NE(ScreenPixel(QPoint(fieldArea.left() + 2, fieldArea.top() + 2)), QColor(Qt::white));

    // Rest on "HD Video", then point at its first format.
    QTest::mouseMove(chooser.sgProfiles->viewport(), QPoint(60, ProfileRowHeight + 13));
    ASSERT_TRUE(PumpUntil([&] { return chooser.State().ListedProfile() == 1; }, 5s));
    QTest::mouseMove(chooser.sgFormats->viewport(), QPoint(200, FormatRowHeight / 2));
    ASSERT_TRUE(PumpUntil([&] { return chooser.State().HoveredFormat() == 0; }, 5s));
    Wait(300ms);
    const QImage withChooser = GrabScreen();
    const QPoint hovered = chooser.sgFormats->viewport()->mapToGlobal(QPoint(8, 50));
    EXPECT_EQ(QColor(withChooser.pixel(hovered)), QColor(0xFD, 0xD5, 0x97));
    std::printf("screenshot: %s\n", SaveScreenshot(withChooser, "profile-chooser.png").c_str());

    // A click chooses the format: the field shows it and the chooser is gone.
    QTest::mouseClick(chooser.sgFormats->viewport(), Qt::LeftButton, {}, QPoint(200, FormatRowHeight / 2));
    ASSERT_TRUE(PumpUntil([&] { return !chooser.isVisible(); }, 5s));
    const std::string chosen = form.Catalogue().ProfileList[1].Formats[0].Title;
    EXPECT_EQ(field->lblProfile->text().toStdString(), chosen);
    EXPECT_EQ(form.Jobs()[0].ProfileInd, 1);

    // "Advanced...": the editor for the format just chosen.
    Tsettingsform& editor = *windows.Services().SettingsEditor;
    bool shown = false;
    QTimer::singleShot(0, &editor, [&] {
        PumpUntil([&] { return editor.isActiveWindow(); }, 10s);
        Wait(300ms);
        EXPECT_TRUE(form.screen()->geometry().contains(editor.frameGeometry()));
        EXPECT_EQ(editor.edProfile->text().toStdString(), chosen);
        EXPECT_FALSE(editor.cmbVideoResolution->currentText().isEmpty());
        std::printf("screenshot: %s\n", SaveScreenshot(GrabScreen(), "settings-editor.png").c_str());
        shown = true;
        editor.btnCancel->click();
    });
    QTest::mouseClick(form.BottomPanel->btnAdvanced, Qt::LeftButton);
    EXPECT_TRUE(shown);
    form.close();
}

}  // namespace
}  // namespace vidorra
