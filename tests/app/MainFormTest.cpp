// The main window on the offscreen platform: start-up, layout, menus and enabling rules, the job
// list's commands through the window, file information, the web pages and close.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QHeaderView>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

#include "ActionHistory.h"
#include "BottomPanel.h"
#include "CodeLineMarks.h"
#include "GettingStartedPanel.h"
#include "JobCommands.h"
#include "JobGrid.h"
#include "JobListModel.h"
#include "MainFormHarness.h"
#include "MainLayout.h"
#include "MainMenus.h"
#include "OpenDialogFilter.h"
#include "PreviewPanel.h"
#include "ProfileField.h"
#include "SkinButton.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using test::TMainFormHarness;
using test::TestMedia;

// Builds one string per action of the menu, in menu order, with "-" for each separator, so an
// expected list shows exactly where the separators fall.
std::vector<std::string> Captions(QMenu* AMenu) {
    std::vector<std::string> captions;
    for (QAction* action : AMenu->actions()) captions.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return captions;
}

// Collects the texts of the menu bar's top-level actions as they are set, which is why some
// expected titles end in a space.
std::vector<std::string> MenuTitles(QMenuBar* ABar) {
    std::vector<std::string> titles;
    for (QAction* action : ABar->actions()) titles.push_back(action->text().toStdString());
    return titles;
}

// Closes the next modal window that shows up (with AAccept: accepted) and tells its class.
class TModalCloser : public QObject {
public:
    // A 10 ms timer checks for the active modal widget, records its window title and closes it. A
    // modal window runs its own event loop, so the timer keeps firing while it is open, and the
    // call that opened it returns once it is closed. Polling goes on for the closer's whole life,
    // so every modal window seen in that time is recorded and closed, not only the first one.
    TModalCloser() {
        FTimer.setInterval(10);
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                Seen.push_back(modal->windowTitle().toStdString());
                modal->close();
            }
        });
        FTimer.start();
    }
    // Window titles of the closed modal windows, in the order they were closed.
    std::vector<std::string> Seen;

private:
    // Belongs to the closer and stops with it, so the closer must be created before the call that
    // opens the modal window and must outlive it.
    QTimer FTimer;
};

// Runs with the harness defaults and no start parameter, so the third menu is "Tools" and its
// first item is "Events Log".
TEST(MainFormStartUp, WithoutAParameterTheWindowAndItsMenusAreAsDesigned) {
    TMainFormHarness h;
    TMainForm& form = h.Form();
    EXPECT_EQ(form.windowTitle().toStdString(), "Vidorra");
    EXPECT_EQ(form.centralWidget()->size(), layout::ClientArea);
    // Equal minimum and maximum sizes mean the client area cannot be resized.
    EXPECT_EQ(form.centralWidget()->minimumSize(), form.centralWidget()->maximumSize());

    EXPECT_EQ(MenuTitles(form.menuBar()), (std::vector<std::string>{"File ", "Edit ", "Tools", "Help "}));
    const TMainMenus& m = *form.Menus;
    // "Add Folder..." goes beyond the designed menus: beside the adding command, in the File menu
    // and in the grid's menu.
    EXPECT_EQ(Captions(m.mnuFile), (std::vector<std::string>{"Add video files", "Add Folder...", "-", "File Information",
                                                             "Start Conversion", "-", "Exit"}));
    // "Fit into size..." (and in the grid's menu "Convert from the start") go beyond the designed
    // menus: after their items, behind a separator.
    EXPECT_EQ(Captions(m.mnuEdit), (std::vector<std::string>{"Remove", "Clear All", "Rename", "-", "Move Up",
                                                             "Move Down", "-", "Trim Video...", "Edit Video...",
                                                             "Tracks...", "-", "Fit into size..."}));
    // The folder settings and "Watch Folders..." go beyond them too: after their items, behind a
    // separator.
    EXPECT_EQ(Captions(m.mnuSuite), (std::vector<std::string>{"Events Log", "-", "Simultaneous conversions", "-",
                                                              "Keep Folder Structure", "Keep Original Dates",
                                                              "Watch Folders..."}));
    // The Help menu holds a "Tell a Friend" entry whose submenu is checked on the next line.
    EXPECT_EQ(Captions(m.mnuHelp), (std::vector<std::string>{"Online Guide", "Support", "-", "More Freeware",
                                                             "Tell a Friend", "-", "About"}));
    EXPECT_EQ(Captions(m.mnuTellAFriend), (std::vector<std::string>{"On Facebook", "On Twitter"}));
    // The grid's context menu repeats the Edit commands and adds its own adding and
    // file-information items, so the same command appears as a "1" action in the main menus and a
    // "2" action here.
    EXPECT_EQ(Captions(m.mnuGrid),
              (std::vector<std::string>{"Add Video Files...", "Add Folder...", "-", "Remove", "Clear All", "Rename", "-", "Move Up",
                                        "Move Down", "-", "Trim Video...", "Edit Video...", "Tracks...", "-",
                                        "File Information", "-", "Fit into size...", "Convert from the start"}));
    EXPECT_EQ(Captions(m.mnuSnapshot), (std::vector<std::string>{"Snapshot", "Open Snapshot Folder",
                                                                 "Change Snapshot Folder", "Change Snapshot Format"}));
    // The snapshot format submenu offers two choices, and JPEG starts checked.
    EXPECT_EQ(Captions(m.mnuSnapshotFormat), (std::vector<std::string>{"JPEG", "BMP"}));
    EXPECT_TRUE(m.JPEG1->isChecked());
    EXPECT_FALSE(m.BMP1->isChecked());

    // The controls at their places.
    const std::pair<QWidget*, QRect> places[] = {
        {form.btnAdd, layout::AddButton},         {form.btnTrim, layout::TrimButton},
        {form.btnCrop, layout::CropButton},       {form.GridFrame, layout::GridFrame},
        {form.GettingStarted, layout::GettingStarted}, {form.btnRemove, QRect(91, 336, 83, 25)},
        {form.btnFileInfo, layout::JobButtonAt(4)}, {form.btnLike, QRect(680, 25, 60, 22)},
        {form.btnTweet, QRect(744, 25, 60, 22)}, {form.BottomPanel, QRect(9, 382, 661, 90)},
        {form.btnConvert, QRect(706, 382, 90, 90)},
    };
    // Each geometry is in the form's coordinates, and the object name is streamed with the check
    // so a failure names the misplaced widget. Some places come from the layout constants and
    // others are literal rectangles.
    for (const auto& [widget, place] : places) EXPECT_EQ(widget->geometry(), place) << widget->objectName().toStdString();
    // The preview panel's children report geometry relative to the panel, so adding the panel's
    // position moves them into the form's coordinates before they are compared.
    EXPECT_EQ(form.PreviewPanel->panPreview->geometry().translated(form.PreviewPanel->pos()), QRect(552, 83, 264, 178));
    EXPECT_EQ(form.PreviewPanel->lblPreview->pos() + form.PreviewPanel->pos(), QPoint(552, 62));
    // The position slider runs from 0 to 1000, and the volume slider tops out at 128 and starts at
    // that maximum.
    EXPECT_EQ(form.PreviewPanel->sbPosition->maximum(), 1000);
    EXPECT_EQ(form.PreviewPanel->sbVolume->maximum(), 128);
    EXPECT_EQ(form.PreviewPanel->sbVolume->value(), 128);
    EXPECT_EQ(form.PreviewPanel->lblTime->text().toStdString(), "00:00:00 / 00:00:00");
    const std::pair<QAbstractButton*, const char*> captions[] = {
        {form.btnAdd, "Add MPEG"}, {form.btnTrim, "Trim"}, {form.btnCrop, "Crop"}, {form.btnRemove, "Remove"},
        {form.btnMoveUp, "Move Up"}, {form.btnMoveDown, "Move Down"}, {form.btnRename, "Rename"},
        {form.btnFileInfo, "File Info"}, {form.BottomPanel->btnAdvanced, "Advanced..."},
        {form.BottomPanel->btnFindTarget, "Find target"}, {form.BottomPanel->chApplyToAll, "Apply to all"},
        {form.BottomPanel->chMerge, "Merge into one file"}};
    // Each button's text must match its caption exactly, including the trailing dots of
    // "Advanced...".
    for (const auto& [button, caption] : captions) EXPECT_EQ(button->text().toStdString(), caption);
    // The convert button is checked through its tooltip rather than its text.
    EXPECT_EQ(form.btnConvert->toolTip().toStdString(), "Convert All Files");
    EXPECT_TRUE(form.BottomPanel->chApplyToAll->isChecked());
    EXPECT_FALSE(form.BottomPanel->chMerge->isChecked());
    EXPECT_TRUE(form.BottomPanel->edOutput->isReadOnly());

    // Before any file: the getting-started panel covers the grid; the job commands wait.
    EXPECT_FALSE(form.GettingStarted->isHidden());
    EXPECT_EQ(form.GettingStarted->lblDragDrop->text().toStdString(), "Drag & drop MPEG videos here");
    // Trim and Crop are enabled even before any file is added. Removing the last job later turns
    // them off.
    EXPECT_TRUE(form.btnTrim->isEnabled() && form.btnCrop->isEnabled());
    EXPECT_FALSE(form.BottomPanel->btnAdvanced->isEnabled());
    EXPECT_FALSE(m.Snapshot1->isEnabled());
    // Every command that needs a job starts disabled, and the object name in each message
    // identifies which one is wrong.
    for (QAction* item : {m.FileInformation1, m.StartConversion1, m.Remove1, m.ClearAll1, m.Rename1, m.MoveUp1,
                          m.MoveDown1, m.TrimVideo1, m.EditVideo1, m.Tracks1, m.FitIntoSize1, m.FitIntoSize2})
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
    EXPECT_TRUE(m.AddVideoFiles1->isEnabled());

    // The grid, the catalogue and the settings of a first run.
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(form.sgList->columnWidth(column), layout::GridColumnWidths[column]) << column;
    // The last column fills the rest once the grid is laid out on the screen.
    form.show();
    // Column 4 gets its final width only after the shown grid has been laid out. Events are pumped
    // until it shrinks to 48 or less, for at most 5 s, and the check allows one pixel either way.
    test::PumpUntil([&] { return form.sgList->columnWidth(4) <= 48; }, 5s);
    EXPECT_NEAR(form.sgList->columnWidth(4), 48, 1);
    EXPECT_EQ(form.sgList->horizontalHeader()->height(), 20);
    // Format (0, 0) is the first format of the first profile. Its title is what the profile field
    // shows on a first run.
    const TFormat* first = form.Catalogue().Format(0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(form.BottomPanel->ProfileField->lblProfile->text().toStdString(), first->Title);
    // The default output folder is a fixed subpath under the harness's "Documents" folder.
    EXPECT_EQ(form.BottomPanel->edOutput->text().toStdString(),
              h.Temp.File("Documents") + "/Kestrune/Vidorra/Output");
    // The snapshot folder already exists on disk when start-up finishes.
    EXPECT_TRUE(std::filesystem::is_directory(h.Temp.File("Documents") + "/Kestrune/Vidorra/Snapshots"));
    EXPECT_EQ(form.Folders().OpenDialogFolder, h.Temp.File("Videos"));
    // The temporary folder is the harness's temporary directory with a trailing slash.
    EXPECT_EQ(form.TemporaryFolder(), h.Temp.Path() + "/");
    EXPECT_TRUE(h.Reporter.Reports.empty());
    EXPECT_TRUE(h.History().Lines().empty());
    ASSERT_FALSE(h.LoggerHistory.Lines().empty());
    // The logger's history always starts with its header line, even when the window's own history
    // is empty.
    EXPECT_EQ(h.LoggerHistory.Lines().front(), "FFLOGGER HISTORY:");
    EXPECT_TRUE(form.AcceptsDroppedFiles());

    // "Events Log" shows the events log window modally.
    TModalCloser closer;
    // The same action is "Events Log" without a start parameter and "Switch Converter" with one.
    // Here it opens a modal window, which the closer closes so the trigger call returns.
    m.SwitchConverter1->trigger();
    EXPECT_EQ(closer.Seen, (std::vector<std::string>{"Events Log"}));
}

// With a parameter, the third menu is retitled and its first item launches the named program
// instead of showing the log.
TEST(MainFormStartUp, WithAParameterTheThirdMenuSwitchesToTheNamedProgram) {
    TMainFormHarness h({.Parameter = std::string("vidorra-other")});
    TMainForm& form = h.Form();
    form.show();
    EXPECT_EQ(MenuTitles(form.menuBar())[2], "Suite ");
    EXPECT_EQ(Captions(form.Menus->mnuSuite),
              (std::vector<std::string>{"Switch Converter", "-", "Simultaneous conversions", "-",
                                        "Keep Folder Structure", "Keep Original Dates", "Watch Folders..."}));
    form.Menus->SwitchConverter1->trigger();
    // The program is resolved in the binary folder and opened through the shell, and only that one
    // path is opened.
    EXPECT_EQ(h.Shell.Opened, (std::vector<std::string>{test::BinDir() + "/vidorra-other"}));
    EXPECT_FALSE(form.isVisible());  // the main window closed
}

// "Simultaneous conversions" in the Tools menu: Auto at the first start, a choice written at once
// and shown again after a restart; a stored value out of range starts as Auto.
TEST(MainFormStartUp, TheSimultaneousConversionsSettingSurvivesARestart) {
    // All three harnesses below share one settings file in this directory, so each one sees what
    // the one before it stored.
    test::TTempDir home;
    test::THarnessOptions options;
    options.SettingsFile = home.File("Vidorra.conf");
    // Returns the texts of the checked items. The expectations require exactly one checked item at
    // a time.
    auto checked = [](const TMainMenus& AMenus) {
        std::vector<std::string> items;
        for (QAction* item : AMenus.mnuSimultaneous->actions())
            if (item->isChecked()) items.push_back(item->text().toStdString());
        return items;
    };
    {
        TMainFormHarness first(options);
        const TMainMenus& m = *first.Form().Menus;
        // The expected menu is "Auto", a separator and the numbers 1 to 16, which is 18 entries in
        // all.
        std::vector<std::string> captions{"Auto", "-"};
        for (int n = 1; n <= 16; ++n) captions.push_back(std::to_string(n));
        EXPECT_EQ(Captions(m.mnuSimultaneous), captions);
        EXPECT_EQ(checked(m), std::vector<std::string>{"Auto"});
        EXPECT_EQ(first.Form().SimultaneousConversions(), AutoSimultaneous);
        // The item for 4 is found by its object name, so it does not depend on its position in the
        // menu.
        QAction* four = m.mnuSimultaneous->findChild<QAction*>("Simultaneous4");
        ASSERT_NE(four, nullptr);
        four->trigger();
        EXPECT_EQ(checked(m), std::vector<std::string>{"4"});
        EXPECT_EQ(first.Form().SimultaneousConversions(), 4);
        // Reading the file directly while the first window is still open shows that the choice is
        // written when the item is triggered, not at close.
        QSettings stored(QString::fromStdString(options.SettingsFile), QSettings::IniFormat);
        EXPECT_EQ(stored.value("simultaneousconversions").toInt(), 4);
        // Each harness lives in its own block and is destroyed before the next one reads the
        // settings file.
        first.Form().close();
    }
    {
        TMainFormHarness second(options);
        EXPECT_EQ(checked(*second.Form().Menus), std::vector<std::string>{"4"});
        EXPECT_EQ(second.Form().SimultaneousConversions(), 4);
        second.Form().close();  // writes the other settings; this one stays
    }
    {
        // This QSettings writes its unsaved changes when it is destroyed at the end of the block,
        // so the value 99 is on disk before the third harness starts.
        QSettings stored(QString::fromStdString(options.SettingsFile), QSettings::IniFormat);
        EXPECT_EQ(stored.value("simultaneousconversions").toInt(), 4);
        stored.setValue("simultaneousconversions", 99);
    }
    // The stored 99 lies outside 1 to 16, so the menu falls back to Auto and the window reports
    // AutoSimultaneous.
    TMainFormHarness third(options);
    EXPECT_EQ(checked(*third.Form().Menus), std::vector<std::string>{"Auto"});
    EXPECT_EQ(third.Form().SimultaneousConversions(), AutoSimultaneous);
}

TEST(MainFormStartUp, WithoutTheGettingStartedPictureTheGridShowsFromTheStart) {
    // The skin is copied into a temporary folder so the two pictures can be removed without
    // touching the shared skin.
    test::TTempDir skins;
    const std::string skin = skins.File("skin-orange");
    std::filesystem::copy(test::BinDir() + "/skin-orange", skin);
    std::filesystem::remove(skin + "/gettingstarted.bmp");
    std::filesystem::remove(skin + "/preview.bmp");
    TMainFormHarness h({.SkinFolder = skin});
    // Without the getting-started picture the panel is hidden at once and the grid shows. Without
    // the preview picture the preview image is hidden.
    EXPECT_TRUE(h.Form().GettingStarted->isHidden());
    EXPECT_FALSE(h.Form().sgList->isHidden());
    EXPECT_TRUE(h.Form().PreviewPanel->imgPreview->isHidden());
    // Missing skin pictures produce no report.
    EXPECT_TRUE(h.Reporter.Reports.empty());
}

TEST(MainFormStartUp, WithoutUsableMediaLibrariesTheWindowOpensWithOneReport) {
    // The library folder holds a library file without the entry points the engine needs, so the
    // loader takes it and fails as it does when the libraries are missing.
    test::TTempDir libraries;
    // VIDORRA_STUB_LIBRARY_DIR is defined outside the code as the folder of the stub library,
    // which is copied under the name the loader looks for.
    std::filesystem::copy(std::string(VIDORRA_STUB_LIBRARY_DIR) + "/libswscale.so.6", libraries.File("libswscale.so.6"));
    TMainFormHarness h({.LibraryFolder = libraries.Path()});
    // Exactly one report is made, tagged CLM_FFAVLibLoad, and the same message appears after "-> "
    // in the only history line.
    ASSERT_EQ(h.Reporter.Reports.size(), 1u);
    const auto& [message, mark] = h.Reporter.Reports.front();
    EXPECT_EQ(mark, CLM_FFAVLibLoad);
    EXPECT_FALSE(message.empty());
    ASSERT_EQ(h.History().Lines().size(), 1u);
    EXPECT_NE(h.History().Lines().front().find("-> " + message), std::string::npos) << h.History().Lines().front();
    // The window still opens with its title even though the libraries could not be used.
    EXPECT_EQ(h.Form().windowTitle().toStdString(), "Vidorra");
}

// Each test gets a fresh harness, and its job model is watched by a model tester from set-up on.
class MainFormJobsTest : public ::testing::Test {
protected:
    // The harness is a member and is built before SetUp runs, so the form and its model already
    // exist. In Fatal mode any inconsistent model signal during a test aborts the run at once.
    void SetUp() override {
        FModelTester = std::make_unique<QAbstractItemModelTester>(Form().JobModel,
                                                                 QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    TMainForm& Form() { return FHarness.Form(); }
    // The form's job commands, the same ones the buttons and menus reach.
    TJobCommands& Commands() { return Form().JobCommands(); }
    // A fatal assertion inside this helper only returns from the helper. A test that calls it goes
    // on after a failed drop, with fewer than three jobs.
    void DropThree() {
        FHarness.Drop({TestMedia("h264_aac.mp4"), TestMedia("bars.mp4"), TestMedia("one_second.mp4")});
        ASSERT_EQ(Form().Jobs().size(), 3u);
    }
    // Each destination title is followed by a space, so expected strings end in a space, as in
    // "h264_aac one_second ".
    std::string Titles() {
        std::string titles;
        for (const TVideoFile& job : Form().Jobs()) titles += job.DestinationTitle + " ";
        return titles;
    }

    TMainFormHarness FHarness;
    // Declared after the harness, so it is destroyed first and never outlives the model it
    // watches.
    std::unique_ptr<QAbstractItemModelTester> FModelTester;
};

TEST_F(MainFormJobsTest, DroppedClipsBecomeRowsAndTheCurrentRowStays) {
    DropThree();
    const TFormat* format = Form().Catalogue().Format(0, 0);
    ASSERT_NE(format, nullptr);
    // The destination defaults to the file name without its extension, and the format column shows
    // the extension of the first format.
    const std::vector<std::vector<std::string>> rows = {
        {"h264_aac.mp4", "00:00:02", "h264_aac", format->FormatExt},
        {"bars.mp4", "00:00:02", "bars", format->FormatExt},
        {"one_second.mp4", "00:00:01", "one_second", format->FormatExt},
    };
    // Grid rows are counted from 1 while Jobs() is indexed from 0, so grid row 1 is Jobs()[0].
    for (int row = 1; row <= 3; ++row) {
        const std::vector<std::string>& expected = rows[row - 1];
        EXPECT_EQ(FHarness.Cell(row, TJobListModel::colSource), expected[0]);
        EXPECT_EQ(FHarness.Cell(row, TJobListModel::colLength), expected[1]);
        EXPECT_EQ(FHarness.Cell(row, TJobListModel::colDestination), expected[2]);
        EXPECT_EQ(FHarness.Cell(row, TJobListModel::colFormat), expected[3]);
        // The estimate with two decimals and " MB".
        const TVideoFile& job = Form().Jobs()[row - 1];
        char size[32];
        // Formats the estimate the way the grid should show it, so an estimate of 3.5 becomes
        // "3.50 MB".
        std::snprintf(size, sizeof size, "%.2f MB", job.EstimatedSize);
        EXPECT_EQ(FHarness.Cell(row, TJobListModel::colSize), size);
        EXPECT_GT(job.EstimatedSize, 0.0);
    }
    // The first drop makes the first job current; later drops keep the current row.
    EXPECT_EQ(Form().sgList->CurrentRow(), 1);
    // Row 2 is made current by hand before the fourth drop, to show that a later drop does not
    // move it.
    Form().sgList->SetCurrentRow(2);
    FHarness.Drop({TestMedia("mpeg4_mp3.avi")});
    EXPECT_EQ(Form().Jobs().size(), 4u);
    EXPECT_EQ(Form().sgList->CurrentRow(), 2);
    // PrepareAfterAdd revealed the grid and enabled the commands.
    EXPECT_TRUE(Form().GettingStarted->isHidden());
    EXPECT_TRUE(Form().BottomPanel->btnAdvanced->isEnabled());
    EXPECT_TRUE(Form().Menus->Snapshot1->isEnabled());
    EXPECT_TRUE(Form().Menus->Remove2->isEnabled());
    EXPECT_TRUE(Form().Menus->StartConversion1->isEnabled());
    // One history line is written per added file, and the first one names the full path of the
    // first file.
    EXPECT_EQ(FHarness.History().Lines().size(), 4u);
    EXPECT_NE(FHarness.History().Lines()[0].find("-> File added: " + TestMedia("h264_aac.mp4")), std::string::npos);
}

TEST_F(MainFormJobsTest, TheAddCommandAsksTheOpenDialogAndMakesTheLastJobCurrent) {
    // The dialog fake answers the next request with these two files.
    FHarness.Dialogs.NextFiles = {TestMedia("bars.mp4"), TestMedia("h264_aac.mp4")};
    Form().btnAdd->click();
    // Exactly one request is recorded, with its title, its filter and the starting folder from the
    // first-run settings.
    ASSERT_EQ(FHarness.Dialogs.Asked.size(), 1u);
    EXPECT_EQ(FHarness.Dialogs.Asked[0].Title, "Open file");
    EXPECT_EQ(FHarness.Dialogs.Asked[0].Filter, OpenDialogFilterText());
    EXPECT_EQ(FHarness.Dialogs.Asked[0].StartFolder, FHarness.Temp.File("Videos"));
    ASSERT_EQ(Form().Jobs().size(), 2u);
    // The add command makes the last added job current, here row 2. A first drop makes the first
    // job current instead.
    EXPECT_EQ(Form().sgList->CurrentRow(), 2);
    EXPECT_TRUE(Form().GettingStarted->isHidden());

    // Cancelling the dialog changes nothing; the next one starts in the folder of the files.
    Form().Menus->AddVideoFiles2->trigger();
    EXPECT_EQ(Form().Jobs().size(), 2u);
    EXPECT_EQ(FHarness.Dialogs.Asked[1].StartFolder, std::filesystem::path(TestMedia("bars.mp4")).parent_path().string());

    // Closing writes the folder of the first file chosen in this run.
    Form().close();
    QSettings stored(QString::fromStdString(FHarness.SettingsFile()), QSettings::IniFormat);
    // The stored dialog path is the folder of bars.mp4, the first file chosen in this run.
    EXPECT_EQ(stored.value("OpenVideoDialogPath").toString().toStdString(),
              std::filesystem::path(TestMedia("bars.mp4")).parent_path().string());
    EXPECT_EQ(stored.value("OutputPath").toString().toStdString(), Form().BottomPanel->edOutput->text().toStdString());
    EXPECT_FALSE(Form().AcceptsDroppedFiles());
}

// A file that cannot be read adds no job and shows a single message naming the file.
TEST_F(MainFormJobsTest, AnUnreadableFileIsExplainedAndNotAdded) {
    FHarness.Drop({TestMedia("garbage.mp4")});
    EXPECT_TRUE(Form().Jobs().empty());
    ASSERT_EQ(FHarness.Messages.Shown.size(), 1u);
    EXPECT_EQ(FHarness.Messages.Shown[0].second,
              "File garbage.mp4 is not a valid media file or its format is not supported.");
    const std::vector<std::string>& lines = FHarness.History().Lines();
    // The load error is written between two empty history lines, three lines in all.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "");
    EXPECT_NE(lines[1].find("-> File load error: "), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "");
    EXPECT_FALSE(Form().GettingStarted->isHidden());  // nothing added, nothing revealed
}

// Removing the only job takes the clear-all path: the model goes to zero rows and everything that
// needs a job is switched off.
TEST_F(MainFormJobsTest, RemovingTheOnlyJobIsClearAll) {
    FHarness.Drop({TestMedia("bars.mp4")});
    ASSERT_EQ(Form().Jobs().size(), 1u);
    Form().btnRemove->click();
    EXPECT_TRUE(Form().Jobs().empty());
    EXPECT_EQ(Form().JobModel->rowCount(), 0);
    // Trim and Crop are now disabled, although they were enabled at start-up before any file was
    // added.
    EXPECT_FALSE(Form().btnTrim->isEnabled());
    EXPECT_FALSE(Form().btnCrop->isEnabled());
    EXPECT_FALSE(Form().BottomPanel->btnAdvanced->isEnabled());
    // The grid's menu items, the "2" actions, are all disabled.
    for (QAction* item : {Form().Menus->Remove2, Form().Menus->ClearAll2, Form().Menus->Rename2, Form().Menus->MoveUp2,
                          Form().Menus->MoveDown2, Form().Menus->EditVideo2, Form().Menus->TrimVideo2,
                          Form().Menus->Tracks2, Form().Menus->FileInformation2, Form().Menus->FitIntoSize2})
        EXPECT_FALSE(item->isEnabled()) << item->objectName().toStdString();
    // The main menu keeps its state; its commands do nothing on the empty list.
    EXPECT_TRUE(Form().Menus->Remove1->isEnabled());
    Form().Menus->Remove1->trigger();
    Form().Menus->MoveUp1->trigger();
    Form().Menus->FileInformation1->trigger();
    EXPECT_TRUE(FHarness.Reporter.Reports.empty());
    // Adding again enables everything again.
    FHarness.Drop({TestMedia("bars.mp4")});
    EXPECT_TRUE(Form().btnTrim->isEnabled());
    EXPECT_TRUE(Form().Menus->Remove2->isEnabled());
}

TEST_F(MainFormJobsTest, RemoveAndMoveKeepEveryJobWhole) {
    DropThree();
    // The third job gets non-default trim and crop values, so the whole-object comparisons show
    // that every field moves with the job.
    Form().Jobs()[2].TimeStart = 500000;
    Form().Jobs()[2].CropLeft = 8;
    const TVideoFile third = Form().Jobs()[2];
    // Grid row 2 is bars.mp4. Removing it moves the third job to Jobs()[1], and the current row
    // stays 2, which is now that job.
    Form().sgList->SetCurrentRow(2);
    Form().Menus->Remove1->trigger();
    ASSERT_EQ(Form().Jobs().size(), 2u);
    EXPECT_EQ(Form().Jobs()[1], third);
    EXPECT_EQ(Form().sgList->CurrentRow(), 2);

    // Move Up on row 1 and Move Down on the last row change nothing.
    Form().sgList->SetCurrentRow(1);
    Form().btnMoveUp->click();
    EXPECT_EQ(Titles(), "h264_aac one_second ");
    Form().sgList->SetCurrentRow(2);
    Form().btnMoveDown->click();
    EXPECT_EQ(Titles(), "h264_aac one_second ");
    EXPECT_EQ(Form().sgList->CurrentRow(), 2);
    // Move Up on row 2 exchanges the jobs and follows the moved job.
    Form().Menus->MoveUp2->trigger();
    EXPECT_EQ(Titles(), "one_second h264_aac ");
    EXPECT_EQ(Form().sgList->CurrentRow(), 1);
    EXPECT_EQ(Form().Jobs()[0], third);
    Form().Menus->MoveDown1->trigger();
    EXPECT_EQ(Titles(), "h264_aac one_second ");
    EXPECT_EQ(Form().sgList->CurrentRow(), 2);
    // Checking the grid cell as well as Jobs() shows that the model was refreshed after the move.
    EXPECT_EQ(FHarness.Cell(2, TJobListModel::colSource), "one_second.mp4");
}

TEST_F(MainFormJobsTest, RenameInPlaceOverTheDestinationCell) {
    DropThree();
    // The window is shown and made active so the editor can take and lose keyboard focus.
    Form().show();
    Form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form()));
    Form().sgList->SetCurrentRow(2);
    Form().btnRename->click();
    QLineEdit* editor = Form().sgList->edDestinationTitle;
    ASSERT_TRUE(editor->isVisible());
    // Model row 1 is grid row 2. The editor sits one pixel above the cell's top and is as wide as
    // the destination column.
    const QRect cell = Form().sgList->visualRect(Form().JobModel->index(1, TJobListModel::colDestination));
    EXPECT_EQ(editor->geometry().topLeft(), QPoint(cell.left(), cell.top() - 1));
    EXPECT_EQ(editor->width(), Form().sgList->columnWidth(TJobListModel::colDestination));
    EXPECT_EQ(editor->text().toStdString(), "bars");
    // The whole title is selected when editing starts, so the typed text replaces it and the
    // result is "holiday", not "barsholiday".
    EXPECT_EQ(editor->selectedText().toStdString(), "bars");
    QTest::keyClicks(editor, "holiday");
    // Return stores the text into the job and the grid cell, then hides the editor.
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(Form().Jobs()[1].DestinationTitle, "holiday");
    EXPECT_EQ(FHarness.Cell(2, TJobListModel::colDestination), "holiday");

    // A press in the "Destination" column of another row renames that row's job; losing the
    // focus stores the text.
    const QRect third = Form().sgList->visualRect(Form().JobModel->index(2, TJobListModel::colDestination));
    QTest::mousePress(Form().sgList->viewport(), Qt::LeftButton, {}, third.center());
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(Form().sgList->CurrentRow(), 3);
    EXPECT_EQ(editor->text().toStdString(), "one_second");
    editor->setText("one second, trimmed");
    // Moving the focus away and processing events delivers the focus change. The editor then
    // stores "one second, trimmed" and hides.
    Form().btnFileInfo->setFocus();  // moves the focus away from the editor
    QApplication::processEvents();
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(Form().Jobs()[2].DestinationTitle, "one second, trimmed");
}

TEST_F(MainFormJobsTest, ApplyToAllAndARowClickFollowTheCurrentFormat) {
    DropThree();
    Form().show();
    TCatalogue& catalogue = Form().Catalogue();
    // The test needs a second format in the first profile to switch to.
    ASSERT_GE(catalogue.ProfileList[0].Formats.size(), 2u);
    // Clearing the box changes no job.
    Form().BottomPanel->chApplyToAll->click();
    EXPECT_FALSE(Form().BottomPanel->chApplyToAll->isChecked());
    // The second job's format is changed directly, without the window. The first job keeps format
    // 0.
    Form().Jobs()[1].FormatInd = 1;
    EXPECT_EQ(Form().Jobs()[0].FormatInd, 0);
    // A click on row 2 makes its format current (shown in the profile field).
    const QRect row2 = Form().sgList->visualRect(Form().JobModel->index(1, TJobListModel::colSource));
    // Clicking a cell of grid row 2 makes that job's format, index 1, the catalogue's current
    // format, and the profile field shows its title.
    QTest::mouseClick(Form().sgList->viewport(), Qt::LeftButton, {}, row2.center());
    EXPECT_EQ(catalogue.CurrentFormatIndex, 1);
    EXPECT_EQ(Form().BottomPanel->ProfileField->lblProfile->text().toStdString(), catalogue.ProfileList[0].Formats[1].Title);
    // Setting the box again gives every job the current format and its estimate.
    Form().BottomPanel->chApplyToAll->click();
    for (const TVideoFile& job : Form().Jobs()) {
        EXPECT_EQ(job.ProfileInd, 0);
        EXPECT_EQ(job.FormatInd, 1);
    }
    EXPECT_EQ(FHarness.Cell(1, TJobListModel::colFormat), catalogue.ProfileList[0].Formats[1].FormatExt);
}

TEST_F(MainFormJobsTest, AudioJobsCannotBeCroppedButTheTrimCommandAcceptsThem) {
    // An mp3 job is flagged as an audio source.
    FHarness.Drop({TestMedia("audio.mp3")});
    ASSERT_EQ(Form().Jobs().size(), 1u);
    EXPECT_TRUE(Form().Jobs()[0].isSourceAudioFormat);
    // Crop refuses the audio job with exactly one message that points to Trim.
    Form().btnCrop->click();
    ASSERT_EQ(FHarness.Messages.Shown.size(), 1u);
    EXPECT_EQ(FHarness.Messages.Shown[0].second, "Can't edit audio formats. You can click \"Trim\" button.");
    // The trim window opens for it (once it plays, the test closes it) and nothing is shown.
    test::TWatchdog watchdog(60s, "the trim window of an audio job hangs");
    TClipForm& clip = *FHarness.ClipForm;
    bool played = false;
    QTimer poll;
    poll.setInterval(10);
    // Waits until the clip window is visible and its position has moved past zero, which shows
    // that playback started. It then stops polling and cancels the window.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!clip.isVisible() || clip.CurrentPosition() <= 0) return;
        played = true;
        poll.stop();
        clip.btnCancel->click();
    });
    poll.start();
    // The click returns only after the clip window has been cancelled, which is why the played
    // flag can be checked right after it.
    Form().btnTrim->click();
    EXPECT_TRUE(played);
    // No message is added on top of the one from Crop.
    EXPECT_EQ(FHarness.Messages.Shown.size(), 1u);
}

TEST_F(MainFormJobsTest, FileInformationForATableOfFiles) {
    FHarness.Drop({TestMedia("h264_aac.mp4"), TestMedia("ntsc_video.mp4"), TestMedia("two_video.mkv")});
    ASSERT_EQ(Form().Jobs().size(), 3u);
    // The file-information window object is kept by the harness, so its labels can still be read
    // after the closer has closed it.
    TFileInfoForm& info = *FHarness.FileInfoForm;
    struct TCase {
        int Row;
        const char* Name;
        const char* Resolution;
        const char* VideoBitRate;
        const char* FrameRate;
        const char* SampleRate;  // the previous file's where this one has no audio
        const char* Channels;
        const char* AudioBitRate;
    };
    // The order matters. The first file shown has no audio, so its audio fields are empty. Once a
    // file with audio has been shown, a later file without audio keeps that file's audio values.
    const TCase cases[] = {
        {2, "ntsc_video.mp4", "160x120", nullptr, "30 fps", "", "", ""},  // no audio yet: empty fields
        {1, "h264_aac.mp4", "320x240", nullptr, "25 fps", "44100 Hz", "1 channel", nullptr},
        {2, "ntsc_video.mp4", "160x120", nullptr, "30 fps", "44100 Hz", "1 channel", nullptr},  // audio kept
        {3, "two_video.mkv", "160x120", "is not preseted", "25 fps", "44100 Hz", "1 channel", nullptr},
    };
    for (const TCase& c : cases) {
        Form().sgList->SetCurrentRow(c.Row);
        // A new closer for each case, destroyed at the end of the iteration, so each click must
        // open exactly one window.
        TModalCloser closer;
        Form().btnFileInfo->click();
        ASSERT_EQ(closer.Seen, (std::vector<std::string>{"File Information"})) << c.Name;
        EXPECT_EQ(info.lblFileName->text().toStdString(), c.Name);
        // Only row 1, h264_aac.mp4, is two seconds long. The other two files are one second long.
        EXPECT_EQ(info.lblMediaLength->text().toStdString(), c.Row == 1 ? "00:00:02" : "00:00:01");
        EXPECT_EQ(info.lblResolution->text().toStdString(), c.Resolution) << c.Name;
        // A null expected value checks only the form of the text. The video bit rate must contain
        // " Kb".
        if (c.VideoBitRate) EXPECT_EQ(info.lblVideoBitRate->text().toStdString(), c.VideoBitRate) << c.Name;
        else EXPECT_NE(info.lblVideoBitRate->text().toStdString().find(" Kb"), std::string::npos) << c.Name;
        EXPECT_EQ(info.lblFrameRate->text().toStdString(), c.FrameRate) << c.Name;
        EXPECT_EQ(info.lblSampleRate->text().toStdString(), c.SampleRate) << c.Name;
        EXPECT_EQ(info.lblChannels->text().toStdString(), c.Channels) << c.Name;
        if (c.AudioBitRate) EXPECT_EQ(info.lblAudioBitRate->text().toStdString(), c.AudioBitRate) << c.Name;
        else EXPECT_EQ(info.lblAudioBitRate->text().toStdString().rfind(" Kb"), info.lblAudioBitRate->text().size() - 3);
    }
    EXPECT_TRUE(FHarness.Reporter.Reports.empty());
}

TEST_F(MainFormJobsTest, FileInformationListsEveryTrackOfEachFile) {
    FHarness.Drop({TestMedia("tracks.mkv"), TestMedia("h264_aac.mp4"), TestMedia("raw.h264")});
    ASSERT_EQ(Form().Jobs().size(), 3u);
    TFileInfoForm& info = *FHarness.FileInfoForm;
    // One expected track list per grid row. Each list is compared in full, so every track of the
    // file must be shown.
    const struct {
        int Row;
        std::vector<std::string> Lines;
    } cases[] = {
        {1,
         {"audio 1: eng, aac, 1 channel, default", "audio 2: fra, aac, 1 channel, \"Fran\xC3\xA7" "ais\"",
          "subtitle 1: eng, subrip", "subtitle 2: fra, ass", "subtitle 3: deu, dvd_subtitle (pictures)"}},
        {2, {"audio 1: ?, aac, 1 channel, default"}},  // "und": the file does not say
        {3, {"no audio or subtitle track"}},  // the list is the file's own, never the previous one's
    };
    for (const auto& c : cases) {
        Form().sgList->SetCurrentRow(c.Row);
        TModalCloser closer;
        Form().btnFileInfo->click();
        ASSERT_EQ(closer.Seen, (std::vector<std::string>{"File Information"}));
        std::vector<std::string> lines;
        // The track lines, read from the list box in the order it shows them.
        for (int i = 0; i < info.lbTracks->count(); ++i) lines.push_back(info.lbTracks->item(i)->text().toStdString());
        EXPECT_EQ(lines, c.Lines) << c.Row;
    }
}

TEST_F(MainFormJobsTest, FileInformationOfAFileThatIsGone) {
    test::TTempDir temp;
    // A copy of a clip is used so it can be deleted after the job has been added.
    const std::string copy = temp.File("gone.mp4");
    std::filesystem::copy(TestMedia("bars.mp4"), copy);
    FHarness.Drop({copy});
    ASSERT_EQ(Form().Jobs().size(), 1u);
    std::filesystem::remove(copy);
    // The history length before the request, so only the lines added by this request are counted.
    const std::size_t lines = FHarness.History().Lines().size();
    TModalCloser closer;
    Form().Menus->FileInformation2->trigger();
    // For a file that is gone, the information window never opens, so the closer records nothing.
    EXPECT_TRUE(closer.Seen.empty());  // the window is not shown
    ASSERT_EQ(FHarness.Reporter.Reports.size(), 1u);
    EXPECT_EQ(FHarness.Reporter.Reports[0].second, CLM_ProbeLoadFile);
    // rfind with position 0 checks that the report message starts with this sentence.
    EXPECT_EQ(FHarness.Reporter.Reports[0].first.rfind("The information for this media is unavailable.", 0), 0u);
    // The request adds three history lines, and the middle one carries the load error.
    ASSERT_EQ(FHarness.History().Lines().size(), lines + 3);
    EXPECT_NE(FHarness.History().Lines()[lines + 1].find("File load error: "), std::string::npos);
}

TEST_F(MainFormJobsTest, WebPagesTheOutputFolderAndTheAboutWindow) {
    const TWebPages& web = Form().Environment().WebPages;
    Form().Menus->OnlineGuide1->trigger();
    Form().Menus->Support1->trigger();
    Form().Menus->MoreFreeware1->trigger();
    Form().Menus->OnFacebook1->trigger();
    Form().btnLike->click();
    Form().Menus->OnTwitter1->trigger();
    Form().btnTweet->click();
    // Each page is opened through the shell in the order the items are triggered. The Facebook
    // item and the Like button open the same page, as do the Twitter item and the Tweet button.
    EXPECT_EQ(FHarness.Shell.Opened,
              (std::vector<std::string>{web.Guide(), web.Contact(), web.Home(), web.FacebookShare(), web.FacebookShare(),
                                        web.TwitterShare(), web.TwitterShare()}));
    FHarness.Shell.Opened.clear();
    // Find target opens the output folder exactly as written in the output field.
    Form().BottomPanel->btnFindTarget->click();
    EXPECT_EQ(FHarness.Shell.Opened, (std::vector<std::string>{Form().BottomPanel->edOutput->text().toStdString()}));
    // The dialog fake answers the next folder request with the harness's temporary directory, and
    // that path becomes the output folder.
    FHarness.Dialogs.NextFolder = FHarness.Temp.Path();
    Form().BottomPanel->btnBrowse->click();
    EXPECT_EQ(FHarness.Dialogs.Asked.back().Title, "Select folder");
    EXPECT_EQ(Form().BottomPanel->edOutput->text().toStdString(), FHarness.Temp.Path());
    TModalCloser closer;
    // About opens a modal window titled "About", which the closer closes.
    Form().Menus->About1->trigger();
    EXPECT_EQ(closer.Seen, (std::vector<std::string>{"About"}));
}

TEST_F(MainFormJobsTest, HoverPicturesOfTheSkinButtonsAndTheProfileField) {
    Form().show();
    // Each skin button shows its hover picture between an Enter event and the next Leave event.
    // sendEvent delivers each event before it returns.
    for (TSkinButton* button : {Form().btnAdd, Form().btnTrim, Form().btnCrop, Form().btnConvert, Form().btnLike}) {
        EXPECT_FALSE(button->ShowsOverPicture());
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(button, &enter);
        EXPECT_TRUE(button->ShowsOverPicture()) << button->objectName().toStdString();
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        EXPECT_FALSE(button->ShowsOverPicture());
    }
    TProfileField& field = *Form().BottomPanel->ProfileField;
    QEvent enter(QEvent::Enter), leave(QEvent::Leave);
    // The profile field lights when the pointer enters its icon.
    QApplication::sendEvent(field.imgProfileIcon, &enter);
    EXPECT_TRUE(field.ShowsOverPicture());
    QApplication::sendEvent(field.imgProfileIcon, &leave);
    EXPECT_TRUE(field.ShowsOverPicture());  // leaving the icon alone keeps the field lit
    // Only a Leave on the profile label turns the field's hover picture off.
    QApplication::sendEvent(field.lblProfile, &leave);
    EXPECT_FALSE(field.ShowsOverPicture());
}

}  // namespace
}  // namespace vidorra
