// The two windows inside the main window (offscreen): a press on the profile field opens the
// chooser above it once files are added, a chosen format reaches the jobs, the field and the grid,
// and "Advanced..." edits the current format and re-estimates the jobs in the grid.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "BottomPanel.h"
#include "JobGrid.h"
#include "JobListModel.h"
#include "MainFormHarness.h"
#include "ProfileField.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// A mouse move straight to AWidget: the offscreen platform hands a moved cursor to whichever
// window it finds first at that place, which need not be the chooser on top of the main window.
void MoveMouse(QWidget* AWidget, QPoint AAt) {
    QMouseEvent move(QEvent::MouseMove, AAt, AWidget->mapToGlobal(AAt), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(AWidget, &move);
}

TEST(MainWindowProfileTest, TheFieldOpensTheChooserAndAdvancedOpensTheEditor) {
    test::TMainFormHarness harness;
    test::TWatchdog watchdog(60s, "the main window's profile windows hang");
    TMainForm& form = harness.Form();
    Tproform& chooser = *harness.ProForm;
    // At the bottom of the screen, so that the chooser fits above the field.
    const QRect screen = form.screen()->availableGeometry();
    form.show();
    form.move(screen.left() + 10, screen.bottom() + 1 - form.frameGeometry().height());
    form.activateWindow();
    ASSERT_TRUE(test::PumpUntil([&] { return form.isActiveWindow(); }, 5s));
    TProfileField* field = form.BottomPanel->ProfileField;

    // Nothing to choose for: the press does nothing.
    QTest::mouseClick(field->lblProfile, Qt::LeftButton);
    test::PumpUntil([] { return false; }, 50ms);
    EXPECT_FALSE(chooser.isVisible());

    harness.Drop({test::TestMedia("h264_aac.mp4"), test::TestMedia("one_second.mp4")});
    ASSERT_EQ(form.Jobs().size(), 2u);
    ASSERT_TRUE(form.BottomPanel->chApplyToAll->isChecked());
    form.sgList->SetCurrentRow(2);  // the second job

    // The chooser drops up from the field.
    QTest::mouseClick(field->imgProfileIcon, Qt::LeftButton);
    ASSERT_TRUE(test::PumpUntil([&] { return chooser.isVisible() && chooser.isActiveWindow(); }, 5s));
    const QPoint fieldTopLeft = field->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(chooser.frameGeometry().left(), fieldTopLeft.x());
    EXPECT_EQ(chooser.frameGeometry().bottom() + 1, fieldTopLeft.y());
    EXPECT_EQ(chooser.height(), form.Catalogue().ChooserHeight);

    // "HD Video", its second format.
    QSignalSpy repaints(form.JobModel, &QAbstractItemModel::dataChanged);
    MoveMouse(chooser.sgProfiles->viewport(), QPoint(60, ProfileRowHeight + 13));
    ASSERT_TRUE(test::PumpUntil([&] { return chooser.State().ListedProfile() == 1; }, 5s));
    const QPoint secondFormat(150, FormatRowHeight + FormatRowHeight / 2);
    MoveMouse(chooser.sgFormats->viewport(), secondFormat);
    QTest::mouseClick(chooser.sgFormats->viewport(), Qt::LeftButton, {}, secondFormat);
    EXPECT_FALSE(chooser.isVisible());
    const TFormat& chosen = form.Catalogue().ProfileList[1].Formats[1];
    for (const TVideoFile& job : form.Jobs()) {  // "Apply to all" is set
        EXPECT_EQ(job.ProfileInd, 1);
        EXPECT_EQ(job.FormatInd, 1);
    }
    EXPECT_EQ(form.Catalogue().CurrentProfileIndex, 1);
    EXPECT_EQ(form.Catalogue().CurrentFormatIndex, 1);
    EXPECT_EQ(field->lblProfile->text().toStdString(), chosen.Title);
    EXPECT_GE(repaints.count(), 1);
    const double chosenEstimate = form.Jobs()[1].EstimatedSize;

    // "Advanced...": the chosen format at 640*360 and its lowest bit rate.
    repaints.clear();
    bool edited = false;
    QTimer::singleShot(0, harness.SettingsForm.get(), [&] {
        Tsettingsform& editor = *harness.SettingsForm;
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(editor.edProfile->text().toStdString(), chosen.Title);
        editor.cmbVideoResolution->lineEdit()->setText(QStringLiteral("640*360"));
        editor.cmbVideoBitRate->setCurrentIndex(0);
        editor.btnOK->click();
        edited = !editor.isVisible();
        if (editor.isVisible()) editor.reject();
    });
    form.BottomPanel->btnAdvanced->click();
    ASSERT_TRUE(edited);
    EXPECT_EQ(chosen.Width, "640");
    EXPECT_EQ(chosen.Height, "360");
    EXPECT_TRUE(chosen.AreSettingsChanged);
    EXPECT_EQ(form.Catalogue().LastEditedProfileIndex, 1);
    EXPECT_EQ(form.Catalogue().LastEditedFormatIndex, 1);
    EXPECT_LT(form.Jobs()[1].EstimatedSize, chosenEstimate);
    EXPECT_GE(repaints.count(), 1);
    EXPECT_TRUE(harness.Reporter.Reports.empty());
}

}  // namespace
}  // namespace vidorra
