// The chooser window on the offscreen platform: mouse moves and clicks through QTest, the real
// 500 ms delay timer, focus loss, placement and the drawn rows.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <chrono>

#include "../diagnostics/WidgetTestApplication.h"
#include "ProForm.h"
#include "ProfilesTestSupport.h"
#include "RecordingReporter.h"
#include "Skin.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// The fixture fills the test catalogue, records the title that the catalogue announces, makes the
// chooser a child of a plain active window, and counts job changes through the hooks.
class ProFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::FillTestCatalogue(catalogue);
        catalogue.OnShowCurrentFormat = [this](const std::string& ATitle, const TProfileIcon*) { shownTitle = ATitle; };
        // A stand-in for the main window, active as when its profile field is pressed.
        mainWindow.resize(400, 200);
        mainWindow.show();
        mainWindow.activateWindow();
        // Several tests later close the chooser by activating this window, so it has to be able to
        // become the active window.
        ASSERT_TRUE(test::PumpUntil([&] { return mainWindow.isActiveWindow(); }, 5s));
        form = std::make_unique<Tproform>(catalogue, skin, reporter, &mainWindow);
        form->IsApplyToAll = [this] { return applyToAll; };
        form->OnJobsChanged = [this] { ++jobsChanged; };
    }
    void TearDown() override { form.reset(); }

    // A profile field near the bottom of the screen, as the main window's is.
    QRect Field() const {
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The field is 330 by 38, with its top 80 pixels above the bottom of the available area,
        // so a chooser opened above it fits on screen.
        return QRect(screen.left() + 40, screen.bottom() - 80, 330, 38);
    }
    void Open() {
        // Open takes the job list, the current job's index and the field's global rectangle; the
        // wait that follows ensures the chooser is both shown and active before the test moves the
        // mouse.
        ASSERT_TRUE(form->Open(jobs, 0, Field()));
        ASSERT_TRUE(test::PumpUntil([&] { return form->isVisible() && form->isActiveWindow(); }, 5s));
    }
    // The point is 60 pixels in and halfway down the row: with row height h, row 2 is at 2h + h/2.
    static QPoint RowCentre(int ARow, int ARowHeight) { return QPoint(60, ARow * ARowHeight + ARowHeight / 2); }
    void OverProfile(int ARow) { QTest::mouseMove(form->sgProfiles->viewport(), RowCentre(ARow, ProfileRowHeight)); }
    void OverFormat(int ARow) { QTest::mouseMove(form->sgFormats->viewport(), RowCentre(ARow, FormatRowHeight)); }
    void ClickFormats(QPoint AAt) {
        QTest::mouseMove(form->sgFormats->viewport(), AAt);
        QTest::mouseClick(form->sgFormats->viewport(), Qt::LeftButton, {}, AAt);
    }
    int FormatRowCount() const { return form->sgFormats->model()->rowCount(); }
    // The condition never holds, so this pumps events for the full time.
    static void Wait(std::chrono::milliseconds ATime) { test::PumpUntil([] { return false; }, ATime); }

    // This member is declared first so that the application exists before any widget member is
    // constructed, which Qt requires.
    QApplication& application = test::WidgetTestApplication();
    QWidget mainWindow;
    test::TRecordingReporter reporter;
    TCatalogue catalogue{"", reporter};
    TSkin skin{SkinFolder(test::BinDir())};
    TJobList jobs = test::TenSecondJobs(3);
    std::unique_ptr<Tproform> form;
    bool applyToAll = false;
    int jobsChanged = 0;
    std::string shownTitle;
    // The watchdog turns a hung test into a failure after 60 seconds.
    test::TWatchdog watchdog{60s, "a chooser test hangs"};
};

TEST_F(ProFormTest, OpeningWithAnEmptyJobListDoesNothing) {
    TJobList none;
    // An empty job list makes Open return false, and the chooser stays hidden even after events
    // are pumped.
    EXPECT_FALSE(form->Open(none, -1, Field()));
    Wait(50ms);
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ProFormTest, OpensAboveTheProfileFieldWithTheCurrentProfileListed) {
    catalogue.CurrentProfileIndex = 3;
    catalogue.CurrentFormatIndex = 2;
    Open();
    const QRect field = Field();
    // The frame is 500 by 470, and its left edge lines up with the field's; bottom() is inclusive,
    // so bottom() + 1 equal to field.top() means the chooser ends exactly at the field.
    EXPECT_EQ(form->frameGeometry().size(), QSize(500, 470));
    EXPECT_EQ(form->frameGeometry().left(), field.left());
    EXPECT_EQ(form->frameGeometry().bottom() + 1, field.top());
    EXPECT_EQ(form->sgProfiles->model()->rowCount(), 4);
    // Current profile 3 lists four formats, and current format 2 starts out hovered.
    EXPECT_EQ(FormatRowCount(), 4);  // "All Profiles"
    EXPECT_EQ(form->State().HoveredFormat(), 2);
    EXPECT_FALSE(form->ProfileChangeDelayTimer->isActive());
    EXPECT_EQ(form->sgProfiles->geometry(), QRect(0, 0, 146, 470));
    // The profile list is 146 wide and the format list starts at 150, leaving a 4-pixel gap
    // between them.
    EXPECT_EQ(form->sgFormats->geometry(), QRect(150, 0, 350, 470));

    // The height is the catalogue's on every opening.
    mainWindow.activateWindow();
    // Activating the main window takes the focus from the chooser, which hides it, as the focus
    // test below also shows.
    ASSERT_TRUE(test::PumpUntil([&] { return !form->isVisible(); }, 5s));
    // The new height takes effect at the next Open, and the bottom stays on the field, so the
    // chooser grows or shrinks upward.
    catalogue.ChooserHeight = 320;
    Open();
    EXPECT_EQ(form->frameGeometry().size(), QSize(500, 320));
    EXPECT_EQ(form->frameGeometry().bottom() + 1, field.top());
}

TEST_F(ProFormTest, RestingOnAProfileListsItsFormatsAfterTheDelay) {
    Open();
    ASSERT_EQ(FormatRowCount(), 3);
    QElapsedTimer clock;
    clock.start();
    // Hovering highlights the profile at once and starts the delay timer, while the format list
    // still shows the old profile until the timer fires.
    OverProfile(2);
    EXPECT_EQ(form->State().HighlightedProfile(), 2);
    EXPECT_TRUE(form->ProfileChangeDelayTimer->isActive());
    EXPECT_EQ(FormatRowCount(), 3);
    ASSERT_TRUE(test::PumpUntil([&] { return form->State().ListedProfile() == 2; }, 5s));
    EXPECT_GE(clock.elapsed(), 450);  // a coarse timer may fire up to 5 % early
    // Profile 2 has a single format, and none is hovered after the switch.
    EXPECT_EQ(FormatRowCount(), 1);
    EXPECT_EQ(form->State().HoveredFormat(), -1);
}

TEST_F(ProFormTest, PassingQuicklyOverProfilesKeepsTheListedOneAndAClickChoosesFromIt) {
    Open();
    OverProfile(1);
    OverProfile(2);
    OverFormat(1);
    // Moving onto the formats before the delay runs out stops the timer, so waiting 700 ms, longer
    // than the delay, lists nothing new and the highlight returns to the listed profile 0.
    EXPECT_FALSE(form->ProfileChangeDelayTimer->isActive());
    Wait(700ms);
    EXPECT_EQ(form->State().ListedProfile(), 0);
    EXPECT_EQ(form->State().HighlightedProfile(), 0);
    EXPECT_EQ(FormatRowCount(), 3);

    // The click chooses format 1 of the listed profile 0, hides the chooser and hands activation
    // back to the main window.
    ClickFormats(RowCentre(1, FormatRowHeight));
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(test::PumpUntil([&] { return mainWindow.isActiveWindow(); }, 5s));
    EXPECT_EQ(jobs[0].ProfileInd, 0);
    EXPECT_EQ(jobs[0].FormatInd, 1);
    EXPECT_EQ(jobs[0].Status, "-");
    // With "Apply to all" clear, only job 0, the current job opened with, gets the format and the
    // status "-"; job 1 keeps its status and format.
    EXPECT_EQ(jobs[1].FormatInd, 0);  // "Apply to all" is clear
    EXPECT_EQ(jobs[1].Status, "done");
    EXPECT_EQ(shownTitle, "MP4 MPEG-4");
    EXPECT_EQ(jobsChanged, 1);
    EXPECT_TRUE(reporter.Reports.empty());
}

TEST_F(ProFormTest, AProfileWithoutFormatsListsNothingAndAClickThereDoesNothing) {
    Open();
    OverProfile(1);
    ASSERT_TRUE(test::PumpUntil([&] { return form->State().ListedProfile() == 1; }, 5s));
    EXPECT_EQ(FormatRowCount(), 0);
    // Profile 1 has no formats, so a click in the empty list chooses nothing and the chooser stays
    // open.
    ClickFormats(QPoint(100, 20));
    Wait(50ms);
    EXPECT_TRUE(form->isVisible());
    // The jobs compare equal to a fresh list, so no field was touched and no change was announced.
    EXPECT_EQ(jobs, test::TenSecondJobs(3));
    EXPECT_EQ(jobsChanged, 0);
}

TEST_F(ProFormTest, ApplyToAllGivesEveryJobTheFormatAndOnlyTheCurrentJobANewStatus) {
    applyToAll = true;
    // The chooser opens with job 1 as the current job and "Apply to all" set.
    ASSERT_TRUE(form->Open(jobs, 1, Field()));
    ASSERT_TRUE(test::PumpUntil([&] { return form->isActiveWindow(); }, 5s));
    OverProfile(2);
    ASSERT_TRUE(test::PumpUntil([&] { return form->State().ListedProfile() == 2; }, 5s));
    ClickFormats(RowCentre(0, FormatRowHeight));
    EXPECT_FALSE(form->isVisible());
    for (const TVideoFile& job : jobs) {
        EXPECT_EQ(job.ProfileInd, 2);
        EXPECT_EQ(job.FormatInd, 0);
        // Every job is re-estimated with the chosen format's rates, 0 for video and 192000 for
        // audio.
        EXPECT_DOUBLE_EQ(job.EstimatedSize, test::TenSecondEstimate(0, 192000));
    }
    // Only the current job gets the new status "-"; the other jobs keep "done".
    EXPECT_EQ(jobs[0].Status, "done");
    EXPECT_EQ(jobs[1].Status, "-");
    EXPECT_EQ(jobs[2].Status, "done");
    EXPECT_EQ(catalogue.RecentProfileIndex, 2);
    EXPECT_EQ(catalogue.CurrentFormatIndex, 0);
    EXPECT_EQ(shownTitle, "MP3 Audio");
    EXPECT_EQ(jobsChanged, 1);
}

TEST_F(ProFormTest, AClickBelowTheLastFormatDoesNothing) {
    Open();
    ASSERT_EQ(FormatRowCount(), 3);
    // The click lands 40 pixels below the third and last row, so it is over no row.
    ClickFormats(QPoint(100, 3 * FormatRowHeight + 40));
    Wait(50ms);
    EXPECT_TRUE(form->isVisible());
    // With the pointer over no row, nothing is hovered, nothing is chosen and the chooser stays
    // open.
    EXPECT_EQ(form->State().HoveredFormat(), -1);
    EXPECT_EQ(jobs, test::TenSecondJobs(3));
}

TEST_F(ProFormTest, LosingTheFocusHidesTheChooserAndStopsTheDelay) {
    // The other window is shown before Open, so activating it later is a real change of focus away
    // from the chooser.
    QWidget other;  // another window takes the focus
    other.resize(200, 100);
    other.show();
    Open();
    OverProfile(2);
    ASSERT_TRUE(form->ProfileChangeDelayTimer->isActive());
    other.activateWindow();
    ASSERT_TRUE(test::PumpUntil([&] { return !form->isVisible(); }, 5s));
    // Hiding also stops the delay timer, so a pending profile switch cannot fire after the chooser
    // has closed.
    EXPECT_FALSE(form->ProfileChangeDelayTimer->isActive());
    EXPECT_EQ(jobs, test::TenSecondJobs(3));
}

// The area is inclusive on all sides; the scan returns at the first pixel whose colour differs
// from the background.
bool HasPixelUnlike(const QImage& AImage, const QRect& AArea, const QColor& ABackground) {
    for (int y = AArea.top(); y <= AArea.bottom(); ++y)
        for (int x = AArea.left(); x <= AArea.right(); ++x)
            if (QColor(AImage.pixel(x, y)) != ABackground) return true;
    return false;
}

// The drawn rows: the highlight fill inset 5 pixels with its black frame, the arrows, the icons.
TEST_F(ProFormTest, RowsAreDrawnWithTheHighlightTheIconsAndTheArrows) {
    catalogue.CurrentProfileIndex = 0;
    catalogue.CurrentFormatIndex = 1;
    Open();
    // This is the fill colour that the pixel checks below expect for a highlighted row.
    const QColor highlight(0xFD, 0xD5, 0x97);
    const QImage profiles = form->sgProfiles->viewport()->grab().toImage();
    const int y0 = 24;                     // inside row 0 (highlighted), below its icon
    const int y1 = ProfileRowHeight + 24;  // inside row 1, below its icon
    // Pixel x 2 lies outside the 5-pixel inset and stays white; x 5 and x 140, which is 146 - 6,
    // lie on the black frame.
    EXPECT_EQ(QColor(profiles.pixel(2, y0)), QColor(Qt::white));
    EXPECT_EQ(QColor(profiles.pixel(5, y0)), QColor(Qt::black));   // the frame's left side
    EXPECT_EQ(QColor(profiles.pixel(140, y0)), QColor(Qt::black)); // its right side
    EXPECT_EQ(QColor(profiles.pixel(8, y1 - ProfileRowHeight)), highlight);
    EXPECT_EQ(QColor(profiles.pixel(8, y1)), QColor(Qt::white));
    EXPECT_EQ(QColor(profiles.pixel(15, 12)), QColor(0, 160, 0));  // the "video" icon, centred there
    // The arrows, 17 pixels left of the right edge and 5 below the top: the highlighted row's
    // picture differs from the others'.
    const QRect arrowArea(146 - 17, 5, 9, 16);
    // The arrow area contains something other than the row background, both in the highlighted row
    // 0 and in the plain row 1.
    EXPECT_TRUE(HasPixelUnlike(profiles, arrowArea, highlight));
    EXPECT_TRUE(HasPixelUnlike(profiles, arrowArea.translated(0, ProfileRowHeight), Qt::white));
    // The two rows' arrow images differ, so the highlighted row draws a different arrow picture.
    EXPECT_NE(profiles.copy(arrowArea), profiles.copy(arrowArea.translated(0, ProfileRowHeight)));

    // Format row 1 is hovered: filled from 5 pixels in to 5 pixels before the right edge.
    const QImage formats = form->sgFormats->viewport()->grab().toImage();
    // Without a scroll bar, the hovered fill reaches to 5 pixels before the right edge, with the
    // frame at 350 - 6.
    ASSERT_FALSE(form->sgFormats->verticalScrollBar()->isVisible());
    const int fy = FormatRowHeight + 50;
    EXPECT_EQ(QColor(formats.pixel(2, fy)), QColor(Qt::white));
    EXPECT_EQ(QColor(formats.pixel(5, fy)), QColor(Qt::black));
    EXPECT_EQ(QColor(formats.pixel(8, fy)), highlight);
    // Pixel 350 - 3 lies outside the frame and stays white.
    EXPECT_EQ(QColor(formats.pixel(350 - 6, fy)), QColor(Qt::black));
    EXPECT_EQ(QColor(formats.pixel(350 - 3, fy)), QColor(Qt::white));
    EXPECT_EQ(QColor(formats.pixel(8, 50)), QColor(Qt::white));        // row 0 is not hovered
    EXPECT_EQ(QColor(formats.pixel(28, 20)), QColor(0, 160, 0));       // its icon

    // With the scroll bar showing, the hovered row's fill ends 20 pixels before the right edge.
    mainWindow.activateWindow();
    ASSERT_TRUE(test::PumpUntil([&] { return !form->isVisible(); }, 5s));
    // A 150-pixel height is too short for profile 3's four formats, so the format list shows a
    // vertical scroll bar.
    catalogue.ChooserHeight = 150;
    catalogue.CurrentProfileIndex = 3;
    catalogue.CurrentFormatIndex = 0;
    Open();
    // The checks that follow depend on the scroll bar being visible, so its presence is asserted
    // first.
    ASSERT_TRUE(form->sgFormats->verticalScrollBar()->isVisible());
    const QImage scrolled = form->sgFormats->viewport()->grab().toImage();
    EXPECT_EQ(QColor(scrolled.pixel(8, 50)), highlight);
    // With the scroll bar, the frame moves to 350 - 21 and the fill ends just inside it, at 350 -
    // 24 and before.
    EXPECT_EQ(QColor(scrolled.pixel(350 - 21, 50)), QColor(Qt::black));
    EXPECT_EQ(QColor(scrolled.pixel(350 - 21 - 3, 50)), highlight);
}

}  // namespace
}  // namespace vidorra
