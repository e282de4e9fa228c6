// The crop command of the main window: the "Crop" button, "Edit Video..." in both menus and the
// "Edit " menu's title open the crop window modally for the job of the current row, after the
// preview was stopped; "OK" writes the job and its grid row is repainted. With a format that keeps
// the streams as they are the commands are off and say why.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>
#include <QTimer>

#include <chrono>

#include "JobListModel.h"
#include "JobGrid.h"
#include "MainFormHarness.h"
#include "MainMenus.h"
#include "PreviewPanel.h"
#include "SkinButton.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

class CropCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        Harness = std::make_unique<test::TMainFormHarness>();
        Harness->Drop({test::TestMedia("h264_aac.mp4"), test::TestMedia("bars_long.mp4")});
        ASSERT_EQ(Harness->Form().Jobs().size(), 2u);
    }
    void TearDown() override { Harness.reset(); }

    // Runs ACommand, which shows the crop window modally; once both of its previews play, AInside
    // runs in the window's own loop (the test's watchdog ends a window that never gets there).
    void RunModal(const std::function<void()>& ACommand, const std::function<void(TCropForm&)>& AInside) {
        TCropForm& crop = *Harness->CropForm;
        bool ran = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ran || !crop.isVisible() || crop.LastPlayState() != TPlayState::psResume) return;
            ran = true;
            poll.stop();
            AInside(crop);
            if (crop.isVisible()) crop.reject();
        });
        poll.start();
        ACommand();
        EXPECT_TRUE(ran);
        EXPECT_FALSE(crop.isVisible());
    }

    std::unique_ptr<test::TMainFormHarness> Harness;
};

TEST_F(CropCommandTest, OpensTheWindowForTheCurrentJobAfterStoppingThePreview) {
    test::TWatchdog watchdog(90s, "the crop command hangs");
    TMainForm& form = Harness->Form();
    form.sgList->SetCurrentRow(2);
    form.PreviewPanel->sbVolume->setValue(50);
    // The preview plays the job.
    form.PreviewPanel->btnPlay->click();
    ASSERT_TRUE(test::PumpUntil([&] { return form.FFPlayer().PlayState() == TPlayState::psPlay; }, 10s))
        << (Harness->Reporter.Reports.empty() ? "" : Harness->Reporter.Reports[0].first);
    QSignalSpy repainted(form.JobModel, &QAbstractItemModel::dataChanged);

    TPlayState previewWhileEditing = TPlayState::psPlay;
    RunModal([&] { form.btnCrop->click(); },
             [&](TCropForm& ACrop) {
                 previewWhileEditing = form.FFPlayer().PlayState();
                 EXPECT_EQ(ACrop.FFPlayer1().FileName(), form.Jobs()[1].Source);
                 EXPECT_EQ(ACrop.FFPlayer1().AudioVolume(), 50);
                 ACrop.chkSaturation->setChecked(true);
                 ACrop.tbSaturation->setValue(30);
                 ACrop.btnOK->click();
             });
    EXPECT_EQ(previewWhileEditing, TPlayState::psStop);
    EXPECT_EQ(form.Jobs()[1].Saturation, 30);
    EXPECT_EQ(form.Jobs()[0].Saturation, 0);
    ASSERT_FALSE(repainted.isEmpty());
    EXPECT_EQ(repainted.last().at(0).value<QModelIndex>().row(), 1);
    EXPECT_TRUE(Harness->Reporter.Reports.empty()) << Harness->Reporter.Reports[0].first;
}

TEST_F(CropCommandTest, TheMenusOpenItToo) {
    test::TWatchdog watchdog(120s, "the crop command hangs");
    TMainForm& form = Harness->Form();
    form.sgList->SetCurrentRow(1);
    TMainMenus& menus = *form.Menus;
    const std::pair<const char*, std::function<void()>> commands[] = {
        {"Edit Video... of the Edit menu", [&] { menus.EditVideo1->trigger(); }},
        {"Edit Video... of the grid's menu", [&] { menus.EditVideo2->trigger(); }},
        {"the Edit menu's title", [&] { emit menus.mnuEdit->aboutToShow(); }},
    };
    for (const auto& [name, command] : commands) {
        std::string source;
        RunModal(command, [&](TCropForm& ACrop) { source = ACrop.FFPlayer1().FileName(); });
        EXPECT_EQ(source, form.Jobs()[0].Source) << name;
    }
    EXPECT_TRUE(Harness->Reporter.Reports.empty()) << Harness->Reporter.Reports[0].first;
}

TEST_F(CropCommandTest, IsOffWithAHintForAFormatThatKeepsThePicture) {
    TMainForm& form = Harness->Form();
    const std::vector<TProfile>& profiles = form.Catalogue().ProfileList;
    const auto keep = std::find_if(profiles.begin(), profiles.end(),
                                   [](const TProfile& AProfile) { return AProfile.Title == "Keep as is"; });
    ASSERT_NE(keep, profiles.end());
    TVideoFile& job = form.Jobs()[0];
    job.ProfileInd = static_cast<int>(keep - profiles.begin());
    job.FormatInd = 0;
    // Choosing the row shows its format, and the commands follow it.
    form.sgList->SetCurrentRow(2);
    form.sgList->SetCurrentRow(1);
    const QString hint = QStringLiteral(
        "Cropping and picture adjustment need encoding: \"Same as source (MKV)\" keeps the picture and the sound as "
        "they are. Choose another format to crop or adjust the picture.");
    EXPECT_FALSE(form.btnCrop->isEnabled());
    EXPECT_EQ(form.btnCrop->toolTip(), hint);
    EXPECT_FALSE(form.Menus->EditVideo1->isEnabled());
    EXPECT_FALSE(form.Menus->EditVideo2->isEnabled());
    EXPECT_EQ(form.Menus->EditVideo1->toolTip(), hint);
    // The window's own guard says the same if the command comes anyway.
    form.Menus->EditVideo1->setEnabled(true);
    form.Menus->EditVideo1->trigger();
    ASSERT_FALSE(Harness->Messages.Shown.empty());
    EXPECT_EQ(QString::fromStdString(Harness->Messages.Shown.back().second), hint);
    EXPECT_FALSE(Harness->CropForm->isVisible());

    form.sgList->SetCurrentRow(2);
    EXPECT_TRUE(form.btnCrop->isEnabled());
    EXPECT_TRUE(form.Menus->EditVideo1->isEnabled());
    EXPECT_EQ(form.btnCrop->toolTip(), QString());
}

}  // namespace
}  // namespace vidorra
