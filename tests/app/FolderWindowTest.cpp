// Folders in the window, through its harness (offscreen): a folder dropped or chosen with "Add
// Folder..." adds its media in natural order, each with its folder tree, and one events-log line
// on what it left out (no message for the files that are not media); a folder that cannot be
// read is reported with its mark; the folder settings of the Tools menu (their defaults, kept
// across starts, handed to a run); the Watch Folders window driven by its controls (a problem
// keeps it open, OK keeps the list); and a watch at work in the window (its job in the list,
// converting then converted, the simultaneous setting followed, the title saying that watching is on).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "CodeLineMarks.h"
#include "ConversionRun.h"
#include "FolderTree.h"
#include "FolderWatching.h"
#include "JobCommands.h"
#include "JobGrid.h"
#include "MainFormHarness.h"
#include "MainMenus.h"
#include "TestSupport.h"
#include "WatchFoldersForm.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::vector<std::string> Sources(const TJobList& AJobs, const std::string& ARoot) {
    std::vector<std::string> sources;
    for (const TVideoFile& job : AJobs) sources.push_back(job.Source.substr(ARoot.size() + 1));
    return sources;
}

bool HistoryHas(test::TMainFormHarness& AHarness, const std::string& AText) {
    for (const std::string& line : AHarness.History().Lines())
        if (line.find(AText) != std::string::npos) return true;
    return false;
}

TEST(FolderWindowTest, AFolderDroppedOrChosenAddsItsMediaInOrderWithOneLine) {
    test::TWatchdog watchdog(120s, "adding a folder hung");
    test::TMainFormHarness h;
    test::TTempDir tree;
    test::MakeFolderTree(tree.Path());
    std::vector<std::string> titles;
    // The window's own handler shows the progress in the title; the test looks at each title shown.
    h.Form().JobCommands().OnAddingProgress = [&, shown = h.Form().JobCommands().OnAddingProgress](int ADone, int ATotal) {
        shown(ADone, ATotal);
        titles.push_back(h.Form().windowTitle().toStdString());
    };
    h.Drop({tree.Path()});
    ASSERT_TRUE(test::PumpUntil([&] { return !h.Form().JobCommands().AddingFolders(); }, 60s));
    EXPECT_EQ(Sources(h.Form().Jobs(), tree.Path()), test::FolderTreeMedia());
    EXPECT_EQ(h.Form().Jobs()[3].TreeFolder, "Season 2");
    EXPECT_EQ(h.Form().Jobs()[0].TreeFolder, "");
    EXPECT_TRUE(h.Messages.Shown.empty()) << h.Messages.Shown.front().second;
    EXPECT_TRUE(HistoryHas(h, "Folder added: " + tree.Path() +
                                  ": 6 files added; skipped: 1 not media (notes.txt), 2 hidden (.cache/, .hidden.mp4), 3 "
                                  "partial downloads (film.mkv.crdownload, movie.mp4.part, show.mp4.!qB), 1 link loop "
                                  "(Season 2/up/)"));
    EXPECT_EQ(h.Form().sgList->CurrentRow(), 1);
    EXPECT_EQ(h.Form().windowTitle(), "Vidorra");

    // "Add Folder..." asks for a folder and adds it after the jobs there are.
    test::TTempDir more;
    fs::copy_file(test::TestMedia("audio.mp3"), more.File("song.mp3"));
    h.Dialogs.NextFolder = more.Path();
    h.Form().Menus->AddFolder1->trigger();
    ASSERT_TRUE(test::PumpUntil([&] { return !h.Form().JobCommands().AddingFolders() && h.Form().Jobs().size() == 7; }, 30s));
    EXPECT_EQ(h.Form().Jobs().back().Source, more.File("song.mp3"));
    EXPECT_EQ(h.Dialogs.Asked.back().Title, "Add Folder");
    // The title showed the progress while the files were probed.
    ASSERT_FALSE(titles.empty());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Adding 1 of 1 - Vidorra"), titles.end());

    // A folder that is not there is reported with its mark.
    h.Form().JobCommands().AddFolders({tree.File("gone")});
    ASSERT_EQ(h.Reporter.Reports.size(), 1u);
    EXPECT_EQ(h.Reporter.Reports[0].second, CLM_AddFolder);
}

TEST(FolderWindowTest, TheFolderSettingsDefaultAsTheIssueSaysAreKeptAndReachTheRun) {
    test::TTempDir home;
    test::THarnessOptions options;
    options.SettingsFile = home.File("Vidorra.conf");
    {
        test::TMainFormHarness h(options);
        TMainMenus& menus = *h.Form().Menus;
        EXPECT_FALSE(menus.KeepFolderTree1->isChecked());
        EXPECT_TRUE(menus.KeepDates1->isChecked());
        TConversionChoices choices = h.Form().Conversion().Choices();
        EXPECT_FALSE(choices.KeepTree);
        EXPECT_TRUE(choices.KeepDates);
        menus.KeepFolderTree1->trigger();
        menus.KeepDates1->trigger();
        choices = h.Form().Conversion().Choices();
        EXPECT_TRUE(choices.KeepTree);
        EXPECT_FALSE(choices.KeepDates);
    }
    test::TMainFormHarness again(options);
    EXPECT_TRUE(again.Form().Menus->KeepFolderTree1->isChecked());
    EXPECT_FALSE(again.Form().Menus->KeepDates1->isChecked());
}

TEST(FolderWindowTest, TheWatchFoldersWindowEditsTheListAndKeepsItOnlyWhenEveryWatchIsUsable) {
    test::TWatchdog watchdog(120s, "the Watch Folders window hung");
    test::TMainFormHarness h;
    test::TTempDir in, out;
    TWatchFoldersForm& form = *h.WatchFoldersForm;
    bool problemShown = false;
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(form.sgWatches->rowCount(), 0);
        EXPECT_FALSE(form.edFolder->isEnabled());
        QTest::mouseClick(form.btnAdd, Qt::LeftButton);
        ASSERT_EQ(form.sgWatches->rowCount(), 1);
        // A new watch: the output folder of the main window, the current format, dates kept.
        EXPECT_EQ(form.edOutput->text().toStdString(), h.Form().Folders().OutputPath);
        EXPECT_TRUE(form.chKeepDates->isChecked());
        EXPECT_FALSE(form.chKeepTree->isChecked());
        EXPECT_TRUE(form.chTakeExisting->isChecked());
        QTest::keyClicks(form.edFolder, QString::fromStdString(in.Path()));
        // The output folder typed as the watched folder itself: refused, the window stays.
        form.edOutput->selectAll();
        QTest::keyClicks(form.edOutput, QString::fromStdString(in.Path()));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
        EXPECT_TRUE(form.isVisible());
        problemShown = !form.lblHint->text().isEmpty();
        // The output folder chosen with "Browse...", the format and options set.
        h.Dialogs.NextFolder = out.Path();
        QTest::mouseClick(form.btnBrowseOutput, Qt::LeftButton);
        const int mp3 = form.cbFormat->findText("Audio / MP3 Audio");
        ASSERT_GE(mp3, 0);
        form.cbFormat->setCurrentIndex(mp3);
        form.chKeepTree->click();
        form.chMoveToDone->click();
        EXPECT_EQ(form.sgWatches->item(0, 3)->text(), "tree kept, dates kept, to Done, existing files");
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
    });
    h.Form().WatchFoldersClick();
    EXPECT_TRUE(problemShown);
    ASSERT_EQ(h.Form().WatchFolders().size(), 1u);
    const TWatchFolder& watch = h.Form().WatchFolders()[0];
    EXPECT_EQ(watch.Folder, in.Path());
    EXPECT_EQ(watch.OutputFolder, out.Path());
    EXPECT_EQ(watch.Format.Title, "MP3 Audio");
    EXPECT_TRUE(watch.KeepTree && watch.KeepDates && watch.MoveToDone && watch.TakeExisting);
    // Kept in the settings, and watching started.
    {
        QSettings store(QString::fromStdString(h.SettingsFile()), QSettings::IniFormat);
        EXPECT_EQ(LoadWatchFolders(store), h.Form().WatchFolders());
    }
    EXPECT_EQ(h.Form().FolderWatching()->Watching(), 1);
    EXPECT_EQ(h.Form().windowTitle(), "Vidorra - watching 1 folder");

    // Cancel leaves the list as it was.
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(form.btnRemove, Qt::LeftButton);
        EXPECT_EQ(form.sgWatches->rowCount(), 0);
        QTest::mouseClick(form.btnCancel, Qt::LeftButton);
    });
    h.Form().WatchFoldersClick();
    EXPECT_EQ(h.Form().WatchFolders().size(), 1u);
}

TEST(FolderWindowTest, AWatchedFilesJobAppearsInTheListAndShowsItsEnd) {
    test::TWatchdog watchdog(120s, "watching in the window hung");
    test::TMainFormHarness h;
    test::TTempDir in, out;
    TWatchFolder watch;
    watch.Folder = in.Path();
    watch.OutputFolder = out.Path();
    watch.Format = {"audio", "audio", "MP3 Audio", {}};
    watch.KeepTree = true;
    h.Form().ApplyWatchFolders({watch});
    ASSERT_EQ(h.Form().FolderWatching()->Watching(), 1);
    EXPECT_EQ(h.Form().windowTitle(), "Vidorra - watching 1 folder");
    // The watch converts with the simultaneous conversions setting, and follows a change of it.
    EXPECT_EQ(h.Form().FolderWatching()->SimultaneousOf(0), h.Form().SimultaneousConversions());
    h.Form().SimultaneousConversionsClick(3);
    EXPECT_EQ(h.Form().FolderWatching()->SimultaneousOf(0), 3);
    fs::create_directories(in.File("day 1"));
    fs::copy_file(test::TestMedia("audio.mp3"), in.File("day 1/song.mp3"));
    ASSERT_TRUE(test::PumpUntil([&] { return !h.Form().Jobs().empty(); }, 30s));
    EXPECT_EQ(h.Form().Jobs()[0].Source, in.File("day 1/song.mp3"));
    EXPECT_EQ(h.Form().Jobs()[0].State, TJobState::jsConverting);
    EXPECT_EQ(h.Form().sgList->CurrentRow(), 1);
    ASSERT_TRUE(test::PumpUntil([&] { return h.Form().Jobs()[0].State != TJobState::jsConverting; }, 60s));
    EXPECT_EQ(h.Form().Jobs()[0].State, TJobState::jsConverted);
    EXPECT_TRUE(fs::is_regular_file(out.File("day 1/song.mp3")));
    EXPECT_TRUE(HistoryHas(h, "Watch: converted " + in.File("day 1/song.mp3")));
    EXPECT_TRUE(h.Reporter.Reports.empty());

    // A watch that cannot start is reported with its mark.
    watch.Folder = in.File("gone");
    h.Form().ApplyWatchFolders({watch});
    ASSERT_EQ(h.Reporter.Reports.size(), 1u);
    EXPECT_EQ(h.Reporter.Reports[0].second, CLM_WatchFolder);
    EXPECT_EQ(h.Form().windowTitle(), "Vidorra");
}

}  // namespace
}  // namespace vidorra
