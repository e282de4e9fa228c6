// What a user with missing or broken libraries meets first in the main window: adding files when
// the media libraries cannot be loaded, or when no SDL copy may be loaded for the preview, reports
// the failure with its mark and leaves the job commands off until a later attempt succeeds; and
// the snapshot folder commands of the preview.
#include <gtest/gtest.h>

#include <filesystem>

#include "../player/PlayerFailures.h"
#include "ActionHistory.h"
#include "CodeLineMarks.h"
#include "GettingStartedPanel.h"
#include "MainFormHarness.h"
#include "MainMenus.h"
#include "Preview.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using test::TestMedia;

// The commands PrepareAfterAdd enables, and the getting-started panel it hides.
bool Prepared(TMainForm& AForm) {
    return AForm.GettingStarted->isHidden() && AForm.Menus->StartConversion1->isEnabled() &&
           AForm.Menus->Snapshot1->isEnabled();
}

TEST(PrepareAfterAddFailures, MissingMediaLibrariesAreReportedAndTheCommandsStayOff) {
    test::TWatchdog watchdog(120s, "adding without libraries hangs");
    test::TMissingMediaLibrary missing;
    test::TMainFormHarness harness;
    TMainForm& form = harness.Form();
    harness.Reporter.Reports.clear();  // the start-up's own report of the libraries
    const std::size_t historyBefore = harness.History().Lines().size();

    form.PrepareAfterAdd();
    ASSERT_EQ(harness.Reporter.Reports.size(), 1u);
    EXPECT_EQ(harness.Reporter.Reports[0].second, CLM_FFLoadAVLib2);
    EXPECT_NE(harness.Reporter.Reports[0].first.find(test::TMissingMediaLibrary::MissingFile), std::string::npos)
        << harness.Reporter.Reports[0].first;
    ASSERT_EQ(harness.History().Lines().size(), historyBefore + 1);
    EXPECT_EQ(harness.LastHistoryText(), harness.Reporter.Reports[0].first);
    EXPECT_FALSE(Prepared(form));
    EXPECT_FALSE(form.FFPlayer().SDLLibLoaded()) << "nothing after the failed step";
}

TEST(PrepareAfterAddFailures, NoSDLCopyIsReportedAndAddingAgainOnceItCanBeMadeSucceeds) {
    test::TWatchdog watchdog(120s, "adding without SDL hangs");
    test::TMainFormHarness harness;
    TMainForm& form = harness.Form();
    harness.Reporter.Reports.clear();
    {
        test::TUnsafeSDLFolder unsafe;
        form.PrepareAfterAdd();
        ASSERT_EQ(harness.Reporter.Reports.size(), 1u);
        EXPECT_EQ(harness.Reporter.Reports[0],
                  (std::pair<std::string, std::string>("Error loading SDL library", CLM_SDlLibLoad)));
        ASSERT_FALSE(harness.History().Lines().empty());
        const std::string& line = harness.History().Lines().back();
        EXPECT_NE(line.find(test::TUnsafeSDLFolder::Reason), std::string::npos) << line;
        EXPECT_EQ(line.find("-> "), std::string::npos) << "a bare line: " << line;
        EXPECT_FALSE(Prepared(form));
    }
    // The folder of copies is safe again: the next file added goes through.
    harness.Drop({TestMedia("bars.mp4")});
    EXPECT_EQ(harness.Reporter.Reports.size(), 1u);
    EXPECT_TRUE(Prepared(form));
    EXPECT_TRUE(form.FFPlayer().SDLLibLoaded());
}

TEST(SnapshotFolderCommands, OpenAsksTheShellAndChangeTakesTheFolderOnlyWhenConfirmed) {
    test::TWatchdog watchdog(60s, "the snapshot folder commands hang");
    test::TMainFormHarness harness;
    TMainForm& form = harness.Form();
    harness.Drop({TestMedia("bars.mp4")});
    ASSERT_TRUE(Prepared(form));
    TSnapshots& snapshots = form.Preview().Snapshots();
    const std::string first = snapshots.Folder;
    ASSERT_FALSE(first.empty());

    form.Menus->OpenSnapshotFolder1->trigger();
    ASSERT_EQ(harness.Shell.Opened.size(), 1u);
    EXPECT_EQ(harness.Shell.Opened[0], first);

    // Cancelled: the folder stays.
    form.Menus->ChangeSnapshotFolder1->trigger();
    ASSERT_EQ(harness.Dialogs.Asked.size(), 1u);
    EXPECT_EQ(harness.Dialogs.Asked[0].Title, "Select folder");
    EXPECT_EQ(harness.Dialogs.Asked[0].StartFolder, first);
    EXPECT_EQ(snapshots.Folder, first);

    // Confirmed: the new folder is the one opened and asked from next.
    const std::string chosen = harness.Temp.File("shots");
    std::filesystem::create_directory(chosen);
    harness.Dialogs.NextFolder = chosen;
    form.Menus->ChangeSnapshotFolder1->trigger();
    EXPECT_EQ(snapshots.Folder, chosen);
    form.Menus->OpenSnapshotFolder1->trigger();
    EXPECT_EQ(harness.Shell.Opened.back(), chosen);
    form.Menus->ChangeSnapshotFolder1->trigger();
    EXPECT_EQ(harness.Dialogs.Asked.back().StartFolder, chosen);
    EXPECT_TRUE(harness.Reporter.Reports.empty());
}

}  // namespace
}  // namespace vidorra
