// The chooser's rules without its window: rows and icons, the hover and delay rules, choosing a
// format for the jobs, and the placement of the drop-up window.
#include <gtest/gtest.h>

#include <stdexcept>

#include "CodeLineMarks.h"
#include "ProfileChooser.h"
#include "ProfilesTestSupport.h"
#include "RecordingReporter.h"

namespace vidorra {
namespace {

using test::TRecordingReporter;

class ChooserTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::FillTestCatalogue(catalogue);
        catalogue.OnShowCurrentFormat = [this](const std::string& ATitle, const TProfileIcon* AIcon) {
            shownTitle = ATitle;
            shownIcon = AIcon ? AIcon->ID : "";
        };
    }
    TRecordingReporter reporter;
    TCatalogue catalogue{"", reporter};
    std::string shownTitle;
    std::string shownIcon;
};

TEST_F(ChooserTest, RowsMatchProfileIconsExactlyAndFormatIconsIgnoringCase) {
    const std::vector<TProfileRow> profiles = ProfileRows(catalogue);
    ASSERT_EQ(profiles.size(), 4u);
    EXPECT_EQ(profiles[0].Title, "General Video");
    EXPECT_EQ(profiles[0].IconIndex, 1);  // "video"
    EXPECT_EQ(profiles[1].IconIndex, 0);  // "none": no such icon, entry 0
    EXPECT_EQ(profiles[2].IconIndex, 0);  // "AUDIO" is not "audio" when case counts
    EXPECT_EQ(profiles[3].IconIndex, 0);  // "menuall"

    const std::vector<TFormatRow> audio = FormatRows(catalogue, 2);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0].Title, "MP3 Audio");
    EXPECT_EQ(audio[0].Description, catalogue.ProfileList[2].Formats[0].Description);
    EXPECT_EQ(audio[0].IconIndex, 2);  // "Audio" finds "audio" ignoring case
    EXPECT_EQ(FormatRows(catalogue, 3).size(), 4u);
    EXPECT_TRUE(FormatRows(catalogue, 1).empty());
    EXPECT_TRUE(FormatRows(catalogue, 4).empty());
    EXPECT_TRUE(FormatRows(catalogue, -1).empty());

    // Without any icon there is nothing to draw (not a failure).
    catalogue.ProfileIconList.clear();
    EXPECT_EQ(ProfileRows(catalogue)[0].IconIndex, -1);
    EXPECT_EQ(FormatRows(catalogue, 0)[0].IconIndex, -1);
}

TEST_F(ChooserTest, ShowListsAndHighlightsTheCurrentProfileAndHoversTheCurrentFormat) {
    catalogue.CurrentProfileIndex = 3;
    catalogue.CurrentFormatIndex = 2;
    TChooserState state;
    state.Reset(catalogue);
    EXPECT_EQ(state.ListedProfile(), 3);
    EXPECT_EQ(state.HighlightedProfile(), 3);
    EXPECT_EQ(state.HoveredFormat(), 2);
}

TEST_F(ChooserTest, RestingOnAProfileListsItsFormatsAtTheTick) {
    TChooserState state;
    state.Reset(catalogue);

    TChooserChange change = state.MouseOverProfiles(2);
    EXPECT_EQ(change.Timer, TDelayTimer::Restart);
    EXPECT_TRUE(change.ProfilesRepaint);
    EXPECT_EQ(state.HighlightedProfile(), 2);
    EXPECT_EQ(state.ListedProfile(), 0);  // not before the tick

    // Moving within the highlighted row leaves the running delay alone.
    change = state.MouseOverProfiles(2);
    EXPECT_EQ(change.Timer, TDelayTimer::Keep);
    EXPECT_FALSE(change.ProfilesRepaint);

    change = state.DelayTick();
    EXPECT_TRUE(change.FormatsListed);
    EXPECT_EQ(state.ListedProfile(), 2);
    EXPECT_EQ(state.HighlightedProfile(), 2);
    EXPECT_EQ(state.HoveredFormat(), -1);

    // The timer keeps ticking while the mouse rests: the same profile stays listed.
    change = state.DelayTick();
    EXPECT_FALSE(change.FormatsListed);
    EXPECT_EQ(state.ListedProfile(), 2);

    // Below the last profile row the delay stops.
    EXPECT_EQ(state.MouseOverProfiles(-1).Timer, TDelayTimer::Stop);
}

TEST_F(ChooserTest, PassingQuicklyIntoTheFormatsKeepsTheListedProfileAndChoosesFromIt) {
    TChooserState state;
    state.Reset(catalogue);
    state.MouseOverProfiles(1);
    state.MouseOverProfiles(2);
    ASSERT_EQ(state.HighlightedProfile(), 2);

    const TChooserChange change = state.MouseOverFormats(1, /*ADelayRunning=*/true);
    EXPECT_EQ(change.Timer, TDelayTimer::Stop);
    EXPECT_TRUE(change.ProfilesRepaint);
    EXPECT_TRUE(change.FormatsRepaint);
    EXPECT_EQ(state.HighlightedProfile(), 0);
    EXPECT_EQ(state.ListedProfile(), 0);
    EXPECT_EQ(state.HoveredFormat(), 1);
    const auto choice = state.Clicked(catalogue);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->Profile, 0);
    EXPECT_EQ(choice->Format, 1);
}

TEST_F(ChooserTest, LeavingTheProfilesBelowTheirRowsStillChoosesFromTheListedFormats) {
    // Audio is highlighted, then the mouse goes through the empty space below the profile rows
    // (the delay stops before it lists Audio) into General Video's formats.
    TChooserState state;
    state.Reset(catalogue);
    state.MouseOverProfiles(2);
    state.MouseOverProfiles(-1);
    state.MouseOverFormats(0, /*ADelayRunning=*/false);
    EXPECT_EQ(state.HighlightedProfile(), 0);
    const auto choice = state.Clicked(catalogue);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->Profile, 0);  // the formats under the mouse, not Audio's format 0
    EXPECT_EQ(choice->Format, 0);
}

TEST_F(ChooserTest, AClickWithoutAFormatUnderTheMouseChoosesNothing) {
    TChooserState state;
    state.Reset(catalogue);
    state.MouseOverFormats(-1, false);  // below the last row
    EXPECT_EQ(state.HoveredFormat(), -1);
    EXPECT_FALSE(state.Clicked(catalogue));

    // A profile without formats: the list is empty and nothing is ever hovered.
    state.MouseOverProfiles(1);
    state.DelayTick();
    state.MouseOverFormats(-1, false);
    EXPECT_FALSE(state.Clicked(catalogue));

    // A current format that the current profile does not have (opened that way).
    catalogue.CurrentProfileIndex = 2;
    catalogue.CurrentFormatIndex = 3;
    state.Reset(catalogue);
    EXPECT_FALSE(state.Clicked(catalogue));
}

TEST_F(ChooserTest, ChoosingSetsTheCurrentJobTheIndexesAndTheProfileFieldAndEstimatesEveryJob) {
    TJobList jobs = test::TenSecondJobs(3);
    ChooseFormat(catalogue, jobs, 1, 0, 2, /*AApplyToAll=*/false, reporter);
    EXPECT_TRUE(reporter.Reports.empty());
    EXPECT_EQ(jobs[1].Status, "-");
    EXPECT_EQ(jobs[1].ProfileInd, 0);
    EXPECT_EQ(jobs[1].FormatInd, 2);
    EXPECT_EQ(jobs[0].Status, "done");
    EXPECT_EQ(jobs[0].FormatInd, 0);
    EXPECT_EQ(catalogue.CurrentProfileIndex, 0);
    EXPECT_EQ(catalogue.CurrentFormatIndex, 2);
    EXPECT_EQ(catalogue.RecentProfileIndex, 0);
    EXPECT_EQ(catalogue.RecentFormatIndex, 2);
    EXPECT_EQ(shownTitle, "AVI Xvid");
    EXPECT_EQ(shownIcon, "video");
    EXPECT_DOUBLE_EQ(jobs[1].EstimatedSize, test::TenSecondEstimate(3000000, 192000));
    EXPECT_DOUBLE_EQ(jobs[0].EstimatedSize, test::TenSecondEstimate(2000000, 128000));
    EXPECT_DOUBLE_EQ(jobs[2].EstimatedSize, test::TenSecondEstimate(2000000, 128000));
}

TEST_F(ChooserTest, ApplyToAllGivesEveryJobTheFormatButOnlyTheCurrentJobANewStatus) {
    TJobList jobs = test::TenSecondJobs(3);
    ChooseFormat(catalogue, jobs, 2, 2, 0, /*AApplyToAll=*/true, reporter);
    for (const TVideoFile& job : jobs) {
        EXPECT_EQ(job.ProfileInd, 2);
        EXPECT_EQ(job.FormatInd, 0);
        EXPECT_DOUBLE_EQ(job.EstimatedSize, test::TenSecondEstimate(0, 192000));
    }
    EXPECT_EQ(jobs[0].Status, "done");
    EXPECT_EQ(jobs[1].Status, "done");
    EXPECT_EQ(jobs[2].Status, "-");
    EXPECT_EQ(shownTitle, "MP3 Audio");
    EXPECT_EQ(shownIcon, "audio");  // the profile field finds "AUDIO" ignoring case
}

TEST_F(ChooserTest, AFailedChoiceIsReportedKeepsWhatWasSetAndStillEstimates) {
    TJobList jobs = test::TenSecondJobs(2);
    catalogue.OnShowCurrentFormat = [](const std::string&, const TProfileIcon*) {
        throw std::runtime_error("the label cannot be drawn");
    };
    ChooseFormat(catalogue, jobs, 0, 0, 1, /*AApplyToAll=*/true, reporter);
    ASSERT_EQ(reporter.Reports.size(), 1u);
    EXPECT_EQ(reporter.Reports[0].first, "Error on profile 0, format 1 choosing");
    EXPECT_EQ(reporter.Reports[0].second, CLM_ProfileChoosing);
    EXPECT_EQ(jobs[0].FormatInd, 1);        // set before the failure
    EXPECT_EQ(catalogue.RecentFormatIndex, 1);
    EXPECT_EQ(jobs[1].FormatInd, 0);        // "Apply to all" comes after it
    EXPECT_DOUBLE_EQ(jobs[0].EstimatedSize, test::TenSecondEstimate(1000000, 128000));
    EXPECT_DOUBLE_EQ(jobs[1].EstimatedSize, test::TenSecondEstimate(2000000, 128000));

    // A current job that does not exist changes nothing but is reported the same way.
    reporter.Reports.clear();
    catalogue.CurrentProfileIndex = 3;
    ChooseFormat(catalogue, jobs, 5, 0, 2, false, reporter);
    ASSERT_EQ(reporter.Reports.size(), 1u);
    EXPECT_EQ(reporter.Reports[0].first, "Error on profile 3, format 1 choosing");
    EXPECT_EQ(jobs[0].FormatInd, 1);
}

TEST(ChooserPlacementTest, BottomAtTheFieldsTopLeftEdgesAlignedInsideTheScreen) {
    struct TCase {
        const char* Name;
        QRect Field;
        QSize Chooser;
        QRect Screen;
        QPoint Expected;
    };
    const TCase cases[] = {
        {"the rule", QRect(100, 600, 330, 38), QSize(500, 470), QRect(0, 0, 1024, 768), QPoint(100, 130)},
        {"second screen", QRect(1300, 700, 330, 38), QSize(500, 470), QRect(1024, 0, 1280, 1024), QPoint(1300, 230)},
        {"too high", QRect(100, 300, 330, 38), QSize(500, 470), QRect(0, 0, 1024, 768), QPoint(100, 0)},
        {"too far right", QRect(800, 600, 330, 38), QSize(500, 470), QRect(0, 0, 1024, 768), QPoint(524, 130)},
        {"left of the screen", QRect(-50, 600, 330, 38), QSize(500, 470), QRect(0, 0, 1024, 768), QPoint(0, 130)},
        {"below a top panel", QRect(10, 500, 330, 38), QSize(500, 470), QRect(0, 40, 1024, 728), QPoint(10, 40)},
        {"screen too small", QRect(10, 300, 330, 38), QSize(500, 470), QRect(0, 0, 400, 300), QPoint(0, 0)},
        {"no screen known", QRect(100, 300, 330, 38), QSize(500, 470), QRect(), QPoint(100, -170)},
    };
    for (const TCase& c : cases) EXPECT_EQ(ChooserPosition(c.Field, c.Chooser, c.Screen), c.Expected) << c.Name;
}

TEST(ChooserPlacementTest, HeightComesFromTheCatalogueOrTheDesign) {
    TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    EXPECT_EQ(ChooserHeightFor(catalogue), 470);  // Profiles.dat gave none
    catalogue.ChooserHeight = 320;
    EXPECT_EQ(ChooserHeightFor(catalogue), 320);
}

}  // namespace
}  // namespace vidorra
