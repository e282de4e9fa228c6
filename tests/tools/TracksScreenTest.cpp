// The Tracks window over the main window on a real X server (Xvfb, Qt's xcb platform, the skin's
// style sheet), opened by the grid's "Tracks..." for the clip with every kind of track, the French
// sound track taken out and the DVD subtitle chosen to be drawn into the picture: grabbed into
// build/screenshots/tracks-window.png. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>

#include "ClipFormTestSupport.h"
#include "FileInfoForm.h"
#include "JobCommands.h"
#include "JobGrid.h"
#include "MainForm.h"
#include "MainMenus.h"
#include "SkinButton.h"
#include "ScreenProgram.h"
#include "TracksForm.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

TEST(TracksScreenTest, TheTracksWindowOverTheMainWindow) {
    if (!test::TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << test::XvfbPath << ")";
    test::TScreenProgram program;
    ASSERT_TRUE(program.Running()) << "Xvfb did not start or the window did not show";
    test::TWatchdog watchdog(120s, "the Tracks window hangs on the X server");
    TMainForm& form = program.Form();
    form.JobCommands().DropFiles({test::TestMedia("tracks.mkv"), test::TestMedia("h264_aac.mp4")});
    ASSERT_EQ(form.Jobs().size(), 2u);
    form.sgList->SetCurrentRow(1);
    // The program's Tracks window, a child of the main window (found by its name: the window
    // classes carry no meta-object of their own).
    auto* tracks = static_cast<TTracksForm*>(form.findChild<QDialog*>(QStringLiteral("TTracksForm")));
    ASSERT_NE(tracks, nullptr);

    QRect dialog;
    QImage screen;
    test::WhenReady(*tracks, [] { return true; }, [&] {
        tracks->lvAudio->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        tracks->cbBurn->setCurrentIndex(3);
        // Grabbed once the window system has drawn it.
        QTimer::singleShot(600ms, tracks, [&] {
            dialog = tracks->frameGeometry();
            screen = test::GrabScreen();
            tracks->btnCancel->click();
        });
    });
    form.Menus->Tracks2->trigger();  // returns when the window closes
    ASSERT_FALSE(screen.isNull());
    const QRect both = form.frameGeometry().united(dialog);
    std::printf("tracks window: %s\n", test::SaveScreenshot(screen.copy(both), "tracks-window.png").c_str());

    // The window lies over the main window, centred on it, whole on the screen.
    const QRect main = form.frameGeometry();
    EXPECT_TRUE(main.contains(dialog.center()));
    EXPECT_LE(std::abs(dialog.center().x() - main.center().x()), 16);
    EXPECT_TRUE(screen.rect().contains(dialog));
    // Its rows and the last column as they were drawn: the list shows the DVD row greyed as the
    // track drawn into the picture.
    const QRect rows = QRect(tracks->lvSubtitles->viewport()->mapToGlobal(QPoint(0, 0)), tracks->lvSubtitles->viewport()->size());
    int dark = 0;
    for (int y = rows.top(); y <= rows.bottom(); ++y)
        for (int x = rows.left(); x <= rows.right(); ++x) dark += qGray(screen.pixel(x, y)) < 100;
    EXPECT_GT(dark, 200) << "no text in the subtitle list";
}

// A film with subtitle files beside it: their tracks as the film's own, "from film.en.srt", with
// a delay on the sound and on a subtitle track; grabbed into build/screenshots/tracks-subtitle-files.png.
TEST(TracksScreenTest, SubtitleFilesAndDelaysInTheTracksWindow) {
    if (!test::TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << test::XvfbPath << ")";
    test::TScreenProgram program;
    ASSERT_TRUE(program.Running()) << "Xvfb did not start or the window did not show";
    test::TWatchdog watchdog(120s, "the Tracks window hangs on the X server");
    TMainForm& form = program.Form();
    form.JobCommands().DropFiles({test::TestMedia("sync/film.mp4")});
    ASSERT_EQ(form.Jobs().size(), 1u);
    ASSERT_EQ(form.Jobs()[0].SubtitleFiles.size(), 4u);
    form.Jobs()[0].Tracks.AudioDelays = {{1, 250}};
    form.sgList->SetCurrentRow(1);
    auto* tracks = static_cast<TTracksForm*>(form.findChild<QDialog*>(QStringLiteral("TTracksForm")));
    ASSERT_NE(tracks, nullptr);
    QRect dialog;
    QImage screen;
    std::vector<std::string> titles;
    test::WhenReady(*tracks, [] { return true; }, [&] {
        if (auto* delay = qobject_cast<QSpinBox*>(tracks->lvSubtitles->itemWidget(tracks->lvSubtitles->topLevelItem(0), 5)))
            delay->setValue(-500);
        for (int i = 0; i < tracks->lvSubtitles->topLevelItemCount(); ++i)
            titles.push_back(tracks->lvSubtitles->topLevelItem(i)->text(4).toStdString());
        QTimer::singleShot(600ms, tracks, [&] {
            dialog = tracks->frameGeometry();
            screen = test::GrabScreen();
            tracks->btnOK->click();
        });
    });
    form.Menus->Tracks2->trigger();  // returns when the window closes
    ASSERT_FALSE(screen.isNull());
    std::printf("tracks window: %s\n", test::SaveScreenshot(screen.copy(dialog), "tracks-subtitle-files.png").c_str());
    EXPECT_EQ(titles, (std::vector<std::string>{"from film.en.srt", "from film.eng.ass", "from film.fr.vtt", "from film.srt"}));
    EXPECT_EQ(form.Jobs()[0].Tracks.SubtitleDelays, (TTrackDelays{{1, -500}}));
    EXPECT_EQ(form.Jobs()[0].Tracks.AudioDelays, (TTrackDelays{{1, 250}}));
    EXPECT_TRUE(screen.rect().contains(dialog));
}

// The file information window beside it lists every track of the file.
TEST(TracksScreenTest, TheFileInformationListsEveryTrack) {
    if (!test::TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << test::XvfbPath << ")";
    test::TScreenProgram program;
    ASSERT_TRUE(program.Running()) << "Xvfb did not start or the window did not show";
    test::TWatchdog watchdog(120s, "the file information window hangs on the X server");
    TMainForm& form = program.Form();
    form.JobCommands().DropFiles({test::TestMedia("tracks.mkv")});
    ASSERT_EQ(form.Jobs().size(), 1u);
    form.sgList->SetCurrentRow(1);
    auto* info = static_cast<TFileInfoForm*>(form.findChild<QDialog*>(QStringLiteral("TFileInfoForm")));
    ASSERT_NE(info, nullptr);
    QImage screen;
    QRect window;
    test::WhenReady(*info, [] { return true; }, [&] {
        QTimer::singleShot(600ms, info, [&] {
            window = info->frameGeometry();
            screen = test::GrabScreen();
            info->btnOK->click();
        });
    });
    form.btnFileInfo->click();
    ASSERT_FALSE(screen.isNull());
    std::printf("file information: %s\n", test::SaveScreenshot(screen.copy(window), "file-information-tracks.png").c_str());
    EXPECT_EQ(info->lbTracks->count(), 5);
    EXPECT_TRUE(screen.rect().contains(window));
}

}  // namespace
}  // namespace vidorra
