// The main window's Trim command with the trim window: the "Trim" button and "Trim Video..." in
// both menus stop the preview and show the window modally for the job of the current row (an
// audio job too); "OK" writes the range into that job and its row shows the trimmed length.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "ClipForm.h"
#include "FFPlay.h"
#include "JobGrid.h"
#include "JobListModel.h"
#include "ClipFormTestSupport.h"
#include "MainFormHarness.h"
#include "MainMenus.h"
#include "PreviewPanel.h"
#include "SkinButton.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

TEST(TrimCommand, ShowsTheTrimWindowForTheCurrentJobAndItsRowShowsTheTrimmedLength) {
    test::TMainFormHarness harness;
    test::TWatchdog watchdog(120s, "the Trim command hangs");
    TMainForm& main = harness.Form();
    TClipForm clip(main.Catalogue(), harness.Reporter, harness.History(), harness.Messages, &main);
    harness.Services.ClipForm = &clip;
    harness.Drop({test::TestMedia("gop10.mp4"), test::TestMedia("audio.mp3")});
    ASSERT_EQ(main.Jobs().size(), 2u);
    const TVideoFile video = main.Jobs()[0];

    // The preview plays the first job; Trim on the audio job's row stops it first.
    main.sgList->SetCurrentRow(1);
    main.PreviewPanel->btnPlay->click();
    ASSERT_TRUE(test::PumpUntil([&] { return main.FFPlayer().State() && main.FFPlayer().CurrentPTS() > 0; }, 20s));
    main.sgList->SetCurrentRow(2);
    bool previewStopped = false;
    test::WhenReady(clip, [] { return true; }, [&] { previewStopped = main.FFPlayer().State() == nullptr; });
    std::string shownEnd;
    test::WhenReady(clip, [&] { return clip.CurrentPosition() > 0; }, [&] {
        shownEnd = clip.TimeEnd->text().toStdString();
        clip.TimeStart->setText("00:00:01");
        clip.btnTimeStartOK->click();
        clip.btnOK->click();
    });
    main.btnTrim->click();
    EXPECT_TRUE(previewStopped) << "the preview plays on behind the trim window";
    EXPECT_EQ(shownEnd, "00:00:02");
    const TVideoFile& audio = main.Jobs()[1];
    EXPECT_EQ(audio.TimeStart, 1000000);
    EXPECT_EQ(audio.TrimmedLength, audio.TimeEnd - 1000000);
    EXPECT_EQ(harness.Cell(2, TJobListModel::colLength), LengthText(audio.TrimmedLength));
    EXPECT_EQ(main.Jobs()[0], video);

    // "Trim Video..." in the "Edit " menu and in the grid's menu: the first job this time.
    main.sgList->SetCurrentRow(1);
    for (QAction* item : {main.Menus->TrimVideo1, main.Menus->TrimVideo2}) {
        SCOPED_TRACE(item->objectName().toStdString());
        shownEnd.clear();
        test::WhenReady(clip, [&] { return clip.CurrentPosition() > 0; }, [&] {
            shownEnd = clip.TimeEnd->text().toStdString();
            clip.btnCancel->click();
        });
        item->trigger();
        EXPECT_EQ(shownEnd, "00:00:04");
        EXPECT_EQ(main.Jobs()[0], video);
    }
    EXPECT_TRUE(harness.Reporter.Reports.empty());
}

}  // namespace
}  // namespace vidorra
