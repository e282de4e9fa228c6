// Even loudness in the program's own windows on a real X server (Xvfb, Qt's xcb platform): the
// format settings editor offers "Loudness:" for the current job, here a target typed after
// "Other...", and, with "Apply to all" set, gives it to every job; a conversion then shows "Measuring loudness of ..." in the progress
// window before it converts. Screens are kept as build/screenshots/settings-editor-loudness.png
// and progress-window-measuring.png. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <string>

#include "BottomPanel.h"
#include "ConvForm.h"
#include "ConversionRun.h"
#include "ElidedLabel.h"
#include "JobCommands.h"
#include "MainForm.h"
#include "ScreenProgram.h"
#include "SettingsForm.h"
#include "SkinButton.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using namespace vidorra::test;

TEST(LoudnessScreenTest, TheEditorSetsTheLoudnessAndTheProgressWindowShowsTheMeasure) {
    if (!TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << XvfbPath << "): no screen to grab";
    TScreenProgram program;
    ASSERT_TRUE(program.Running()) << "Xvfb did not start or the window did not show";
    TWatchdog watchdog(180s, "the loudness windows hang on the X server");
    TMainForm& form = program.Form();
    form.BottomPanel->edOutput->setText(QString::fromStdString(program.Temp().Path()));
    form.JobCommands().DropFiles({TestMedia("loudness/long_sound.m4a"), TestMedia("h264_aac.mp4")});
    ASSERT_EQ(form.Jobs().size(), 2u);
    ASSERT_TRUE(form.BottomPanel->chApplyToAll->isChecked());

    Tsettingsform& editor = *program.Windows().Services().SettingsEditor;
    bool shown = false;
    QTimer::singleShot(0, &editor, [&] {
        PumpUntil([&] { return editor.isVisible(); }, 10s);
        EXPECT_TRUE(editor.cmbLoudness->isEnabled());
        EXPECT_EQ(editor.cmbLoudness->currentText().toStdString(), "Off");
        editor.cmbLoudness->setCurrentIndex(editor.cmbLoudness->findText("Other..."));
        EXPECT_TRUE(editor.edLoudness->isEnabled());
        editor.edLoudness->setText(QStringLiteral("-24"));
        PumpUntil([] { return false; }, 300ms);
        std::printf("screenshot: %s\n", SaveScreenshot(GrabScreen(), "settings-editor-loudness.png").c_str());
        shown = true;
        editor.btnOK->click();
    });
    form.BottomPanel->btnAdvanced->click();
    ASSERT_TRUE(shown);
    EXPECT_EQ(form.Jobs()[0].Loudness, -24);
    EXPECT_EQ(form.Jobs()[1].Loudness, -24);  // "Apply to all" is set

    // The long sound takes a while to measure: the window is caught measuring, paused, grabbed.
    TConvForm* progress = program.Windows().Services().ConvForm;
    bool measuring = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (measuring || !progress->isVisible() || !progress->lblConvertingTitle->FullText().startsWith("Measuring"))
            return;
        measuring = true;
        // The title as it was when the measure showed: both files convert at once, so either may
        // be measuring, and a report of the other task already on its way may change the title
        // while the window pauses.
        const std::string title = progress->lblConvertingTitle->FullText().toStdString();
        EXPECT_TRUE(title == "Measuring loudness of \"long_sound.m4a\"" ||
                    title == "Measuring loudness of \"h264_aac.mp4\"")
            << title;
        progress->PauseButton->click();
        PumpUntil([] { return false; }, 300ms);
        std::printf("screenshot: %s\n",
                    SaveScreenshot(GrabScreen().copy(form.frameGeometry().united(progress->frameGeometry())),
                                   "progress-window-measuring.png")
                        .c_str());
        progress->CancelButton->click();
    });
    look.start(20);
    form.btnConvert->click();
    EXPECT_TRUE(measuring);
    EXPECT_TRUE(PumpUntil([&] { return !form.Conversion().Running(); }, 60s));
}

}  // namespace
}  // namespace vidorra
