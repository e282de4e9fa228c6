// The crop and picture adjustment window with its two real players (offscreen platform, SDL's
// dummy drivers): loading a job, dragging handles, "Reset All", "Apply"/"OK"/"Cancel", the track
// bars and the live filter values of the right preview, playback, and the reports of failures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <SDL.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "../diagnostics/WidgetTestApplication.h"
#include "../player/PlayerFailures.h"
#include "ActionHistory.h"
#include "CodeLineMarks.h"
#include "CropEditing.h"
#include "CropForm.h"
#include "CropFormTestSupport.h"
#include "CropSelectionWidgets.h"
#include "PlayerHost.h"
#include "RecordingReporter.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using vidorra::test::DragHandle;

// Playing after the window started it: the players open paused (psPlay, then psPause) and the
// window resumes them.
bool Playing(const TCustomPlayer& APlayer) { return APlayer.PlayState() == TPlayState::psResume; }

double MeanLuma(const QImage& AImage) {
    double sum = 0;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x) sum += qGray(AImage.pixel(x, y));
    return sum / (double(AImage.width()) * AImage.height());
}

TCropEdits EditsOf(const TCropForm& AForm) {
    return {AForm.edLeft->value(), AForm.edTop->value(), AForm.edWidth->value(), AForm.edHeight->value()};
}

class CropFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        test::WidgetTestApplication();
        Form = std::make_unique<TCropForm>(Reporter, History, TPlayerFolders::BesideProgram());
        Job.Source = test::TestMedia("bars_long.mp4");
        Job.SourceWidth = 320;
        Job.SourceHeight = 240;
    }
    void TearDown() override {
        if (Form) Form->reject();
        Form.reset();
    }

    // Shows the window for the job and waits until both previews play.
    void ShowAndWaitForPlayback() {
        Form->SetJob(Job);
        Form->show();
        ASSERT_TRUE(test::PumpUntil(
            [&] {
                return Playing(Form->FFPlayer1()) && Playing(Form->FFPlayer2()) &&
                       Form->LastPlayState() == TPlayState::psResume;
            },
            20s))
            << "the previews did not start: " << ReportsText();
    }
    // Pauses both previews and waits until the window knows.
    void Pause() {
        Form->btnPause->click();
        ASSERT_TRUE(test::PumpUntil([&] { return Form->LastPlayState() == TPlayState::psPause; }, 10s));
    }
    std::string ReportsText() const {
        std::string text;
        for (const auto& [message, mark] : Reporter.Reports) text += mark + ": " + message + "\n";
        return text;
    }
    // The right player's surface has the size of its window (the play thread makes the surface
    // while it holds the data lock).
    bool SurfaceFollowsItsWindow() {
        TFFPlayer& player = Form->FFPlayer2();
        std::lock_guard lock(player.DataLock());
        SDL_Surface* screen = player.FScreen;
        return screen && screen->w == Form->panPreview2->width() && screen->h == Form->panPreview2->height();
    }

    test::TRecordingReporter Reporter;
    TActionHistory History;
    TVideoFile Job;
    std::unique_ptr<TCropForm> Form;
};

TEST_F(CropFormTest, AJobWithoutMarginsOpensWithTheWholeFrameAndBothPreviewsStartTogether) {
    test::TWatchdog watchdog(60s, "the crop window hangs while opening");
    Form->OnMainVolume = [] { return 77; };
    ShowAndWaitForPlayback();
    EXPECT_EQ(Form->windowTitle(), "Edit");
    EXPECT_EQ(Form->FrameWidth(), 320);
    EXPECT_EQ(Form->FrameHeight(), 240);
    EXPECT_EQ(EditsOf(*Form), (TCropEdits{0, 0, 320, 240}));
    EXPECT_EQ(Form->edLeft->maximum(), 320);
    EXPECT_EQ(Form->edHeight->maximum(), 240);
    EXPECT_EQ(Form->cmbAspectRatio->currentText(), "Keep Original");
    EXPECT_FALSE(Form->chkBrightness->isChecked());
    EXPECT_EQ(Form->FFPlayer1().AudioVolume(), 77);
    EXPECT_TRUE(Form->FFPlayer2().Mute());
    EXPECT_FALSE(Form->FFPlayer1().Mute());
    EXPECT_EQ(Form->PictureRect(), (TPanelRect{12, 0, 308, 222}));
    // The handles frame the pillarboxed picture.
    EXPECT_EQ(Form->Handles[szLeftTop]->pos(), QPoint(8, -4));
    EXPECT_EQ(Form->Handles[szRightBottom]->pos(), QPoint(304, 218));
    // The right preview shows the same picture; its first picture made the surface one pixel
    // narrower and lower, and the player's surface follows its window.
    EXPECT_EQ(Form->Panel2->geometry(), QRect(12, 0, 296, 222));
    ASSERT_TRUE(test::PumpUntil([&] { return Form->panPreview2->width() == 318; }, 5s));
    EXPECT_EQ(Form->panPreview2->geometry(), QRect(-12, 0, 318, 221));
    EXPECT_TRUE(test::PumpUntil([&] { return SurfaceFollowsItsWindow(); }, 5s));
    EXPECT_TRUE(Reporter.Reports.empty()) << ReportsText();

    // The position bar follows the left preview.
    const int before = Form->videotrackbar->value();
    EXPECT_EQ(Form->videotrackbar->maximum(), Form->videotrackbar->width());
    EXPECT_TRUE(test::PumpUntil([&] { return Form->videotrackbar->value() > before; }, 5s));
}

TEST_F(CropFormTest, AStoredJobOpensWithItsCropAspectAndAdjustments) {
    test::TWatchdog watchdog(60s, "the crop window hangs while opening");
    Job.CropLeft = 40;
    Job.CropTop = 30;
    Job.CropRight = 60;
    Job.CropBottom = 10;
    Job.AspectRatio = acAspect16x9;
    Job.Brightness = 20;
    Job.Saturation = -35;
    ShowAndWaitForPlayback();
    EXPECT_EQ(EditsOf(*Form), (TCropEdits{40, 30, 220, 200}));
    EXPECT_EQ(Form->cmbAspectRatio->currentText(), "16:9");
    EXPECT_FLOAT_EQ(Form->FFPlayer2().AspectRatio(), 1.7777778f);
    EXPECT_FLOAT_EQ(Form->FFPlayer1().AspectRatio(), 0.0f);
    EXPECT_TRUE(Form->chkBrightness->isChecked());
    EXPECT_EQ(Form->tbBrightness->value(), 20);
    EXPECT_FALSE(Form->chkContrast->isChecked());
    EXPECT_EQ(Form->tbContrast->value(), 0);
    EXPECT_TRUE(Form->chkSaturation->isChecked());
    EXPECT_EQ(Form->tbSaturation->value(), -35);
    // The right preview's filters read the window's live values, registered under their keys.
    const std::string filters = Form->FFPlayer2().VideoFilters;
    EXPECT_EQ(filters.rfind("nativeeq=", 0), 0u) << filters;
    EXPECT_NE(filters.find(", nativehue=0:"), std::string::npos) << filters;
    EXPECT_TRUE(Reporter.Reports.empty()) << ReportsText();
}

TEST_F(CropFormTest, HandlesMoveOnlyWhileTheLeftPreviewIsNotStopped) {
    test::TWatchdog watchdog(60s, "dragging in the crop window hangs");
    ShowAndWaitForPlayback();
    Pause();
    const TCropEdits whole = EditsOf(*Form);

    // Paused: the top-left handle follows the mouse, the boxes and the right preview follow it.
    DragHandle(Form->Handles[szLeftTop], QPoint(74, 56));
    EXPECT_EQ(Form->Handles[szLeftTop]->pos(), QPoint(82, 52));
    EXPECT_EQ(Form->Handles[szLeftBottom]->pos(), QPoint(82, 218));
    EXPECT_EQ(Form->Handles[szRightTop]->pos(), QPoint(304, 52));
    const TCropEdits dragged = EditsOf(*Form);
    EXPECT_EQ(dragged, (TCropEdits{81, 61, 240, 179}));
    EXPECT_EQ(Form->Panel2->geometry(), QRect(10, 0, 298, 222));  // the selection's proportions
    EXPECT_GT(Form->panPreview2->width(), 319);                    // enlarged
    EXPECT_TRUE(test::PumpUntil([&] { return SurfaceFollowsItsWindow(); }, 5s));

    // A drag onto the opposite corner stops 8 pixels short of it.
    DragHandle(Form->Handles[szLeftTop], QPoint(400, 400));  // past it: ignored
    EXPECT_EQ(EditsOf(*Form), dragged);
    DragHandle(Form->Handles[szLeftTop], QPoint(221, 165));
    EXPECT_EQ(Form->Handles[szLeftTop]->pos(), QPoint(304 - 8, 218 - 8));

    // Stopped: no drag starts.
    Form->btnStop->click();
    ASSERT_TRUE(test::PumpUntil([&] { return Form->LastPlayState() == TPlayState::psStop; }, 10s));
    const TCropEdits stopped = EditsOf(*Form);
    const QPoint handle = Form->Handles[szRightBottom]->pos();
    DragHandle(Form->Handles[szRightBottom], QPoint(-100, -50));
    EXPECT_EQ(EditsOf(*Form), stopped);
    EXPECT_EQ(Form->Handles[szRightBottom]->pos(), handle);
    EXPECT_NE(stopped, whole);
    EXPECT_TRUE(Reporter.Reports.empty()) << ReportsText();
}

TEST_F(CropFormTest, ResetAllKeepsTheCheckBoxesAndChangesNothingAfterStop) {
    test::TWatchdog watchdog(60s, "Reset All hangs");
    Job.CropLeft = Job.CropTop = Job.CropRight = Job.CropBottom = 20;
    Job.AspectRatio = acAspect4x3;
    Job.Brightness = 30;
    Job.Contrast = -10;
    ShowAndWaitForPlayback();
    Pause();
    ASSERT_EQ(EditsOf(*Form), (TCropEdits{20, 20, 280, 200}));

    Form->btnReset->click();
    EXPECT_EQ(EditsOf(*Form), (TCropEdits{0, 0, 320, 240}));
    EXPECT_EQ(Form->tbBrightness->value(), 0);
    EXPECT_EQ(Form->tbContrast->value(), 0);
    EXPECT_TRUE(Form->chkBrightness->isChecked());
    EXPECT_TRUE(Form->chkContrast->isChecked());
    EXPECT_FALSE(Form->chkSaturation->isChecked());
    EXPECT_EQ(Form->cmbAspectRatio->currentIndex(), acKeepOriginal);
    EXPECT_FLOAT_EQ(Form->FFPlayer2().AspectRatio(), 0.0f);
    EXPECT_EQ(Form->Handles[szLeftTop]->pos(), QPoint(8, -4));
    EXPECT_EQ(Form->Panel2->geometry(), QRect(12, 0, 296, 222));

    // With the left preview stopped there is no picture: nothing changes.
    Form->edLeft->setValue(50);
    Form->tbSaturation->setValue(25);
    Form->cmbAspectRatio->setCurrentIndex(acAspect16x9);
    Form->btnStop->click();
    EXPECT_EQ(Form->FFPlayer1().CurrentFrame().width(), 0);
    Form->btnReset->click();
    EXPECT_EQ(Form->edLeft->value(), 50);
    EXPECT_EQ(Form->tbSaturation->value(), 25);
    EXPECT_EQ(Form->cmbAspectRatio->currentIndex(), acAspect16x9);
    // "Stop" also moved the position bar to its end and blacked out the right preview.
    EXPECT_EQ(Form->videotrackbar->value(), Form->videotrackbar->maximum());
    EXPECT_FALSE(Form->panPreview2->isVisible());
    EXPECT_FALSE(Form->btnPlay->isChecked());
    EXPECT_TRUE(Reporter.Reports.empty()) << ReportsText();
}

TEST_F(CropFormTest, ApplyOkAndCancel) {
    test::TWatchdog watchdog(60s, "Apply, OK or Cancel hangs");
    int applied = 0;
    Form->OnJobApplied = [&] { ++applied; };
    ShowAndWaitForPlayback();

    // Typed values: left 100 and width W - 50 store a right margin of -50.
    Form->edLeft->setValue(100);
    Form->edWidth->setValue(320 - 50);
    Form->edTop->setValue(10);
    Form->edHeight->setValue(200);
    Form->cmbAspectRatio->setCurrentIndex(acAspect16x9);
    Form->chkSaturation->setChecked(true);
    Form->tbSaturation->setValue(40);
    Form->btnApply->click();
    EXPECT_TRUE(Form->isVisible());  // "Apply" keeps the window open
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(Job.CropLeft, 100);
    EXPECT_EQ(Job.CropRight, -50);
    EXPECT_EQ(Job.CropTop, 10);
    EXPECT_EQ(Job.CropBottom, 30);
    EXPECT_EQ(Job.AspectRatio, acAspect16x9);
    EXPECT_EQ(Job.Saturation, 40);
    EXPECT_EQ(Job.Brightness, 0);

    // "Cancel" after "Apply" keeps what was applied and drops the rest.
    Form->edLeft->setValue(5);
    Form->tbBrightness->setValue(60);
    Form->btnCancel->click();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Job.CropLeft, 100);
    EXPECT_EQ(Job.Brightness, 0);
    EXPECT_EQ(applied, 1);
    // Closing stopped both previews and put the right preview's panels back.
    EXPECT_EQ(Form->FFPlayer1().PlayState(), TPlayState::psStop);
    EXPECT_EQ(Form->FFPlayer2().PlayState(), TPlayState::psStop);
    EXPECT_EQ(Form->Panel2->geometry(), QRect(0, 0, 319, 222));
    EXPECT_EQ(Form->panPreview2->geometry(), QRect(0, 0, 319, 222));

    // The next showing starts from the job again; "OK" applies and closes.
    ShowAndWaitForPlayback();
    EXPECT_EQ(EditsOf(*Form), (TCropEdits{100, 10, 270, 200}));
    Form->tbContrast->setValue(-15);
    Form->btnOK->click();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_EQ(Job.Contrast, -15);
    EXPECT_EQ(Job.CropLeft, 100);
    EXPECT_EQ(applied, 2);
    EXPECT_TRUE(Reporter.Reports.empty()) << ReportsText();
}

// Typed crop values reach the selection and the right preview key by key, without Enter or a
// change of focus; a number past the box's maximum is the maximum, not what was typed before it.
TEST_F(CropFormTest, TypedValuesFollowAsTypedAndAreHeldWithinTheMaximum) {
    test::TWatchdog watchdog(60s, "typing in the crop window hangs");
    ShowAndWaitForPlayback();
    Pause();
    Form->activateWindow();
    auto typeInto = [&](QSpinBox* ABox, const char* AText) {
        ABox->setFocus();
        ABox->selectAll();
        QTest::keyClicks(ABox, QString::fromLatin1(AText));
    };

    const QRect surface = Form->panPreview2->geometry();
    typeInto(Form->edLeft, "8");
    EXPECT_EQ(Form->edLeft->value(), 8);
    typeInto(Form->edLeft, "80");  // "8", then "80"
    EXPECT_EQ(Form->edLeft->value(), 80);
    // The left handle stands over source x 80 (panel x 12 + 80 x 296 / 320, less its 4) and the
    // right preview's picture moved left by as much, enlarged: the selection followed without
    // Enter, the box still has the focus.
    EXPECT_EQ(Form->Handles[szLeftTop]->pos(), QPoint(82, -4));
    EXPECT_LT(Form->panPreview2->x(), surface.x() - 70);
    EXPECT_TRUE(Form->edLeft->hasFocus());

    typeInto(Form->edWidth, "999");  // past the maximum of 320
    EXPECT_EQ(Form->edWidth->value(), 320);
    EXPECT_EQ(Form->edWidth->text(), "320");
    typeInto(Form->edHeight, "100");
    EXPECT_EQ(Form->edHeight->value(), 100);
    EXPECT_EQ(Form->Handles[szRightBottom]->pos().y(), 88);  // 100 x 222 / 240 = 92.5, to the even 92, less 4

    // "Apply" stores what the boxes show.
    Form->btnApply->click();
    EXPECT_EQ(Job.CropLeft, 80);
    EXPECT_EQ(Job.CropRight, 320 - 320 - 80);
    EXPECT_EQ(Job.CropBottom, 240 - 100);
    EXPECT_TRUE(Reporter.Reports.empty()) << ReportsText();
}

// The position bar seeks both previews on a click on its groove and on its keys, not only when its
// handle is dragged: the bar keeps its new place and the pictures come from there.
// The position bar seeks both previews on clicks on its groove and on its keys, not only when its
// handle is dragged (paused, so that only a seek moves the pictures).
TEST_F(CropFormTest, ThePositionBarSeeksOnItsGrooveAndItsKeys) {
    test::TWatchdog watchdog(60s, "the crop window's position bar hangs");
    Job.Source = test::TestMedia("bars_keyed.mp4");
    ShowAndWaitForPlayback();
    QSlider* bar = Form->videotrackbar;
    Pause();
    test::PumpUntil([] { return false; }, 200ms);
    const std::int64_t paused = Form->FFPlayer1().CurrentPTS();
    auto bothAtLeast = [&](std::int64_t ATime) {
        return Form->FFPlayer1().CurrentPTS() >= ATime && Form->FFPlayer2().CurrentPTS() >= ATime;
    };
    auto bothBelow = [&](std::int64_t ATime) {
        return Form->FFPlayer1().CurrentPTS() < ATime && Form->FFPlayer2().CurrentPTS() < ATime;
    };

    // Ten clicks on the groove right of the handle page the bar forward (about 0.3 s each); both
    // previews follow (to the key picture at or before the target), and the bar stays with them.
    for (int i = 0; i < 10; ++i) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 3, bar->height() / 2));
        test::PumpUntil([] { return false; }, 150ms);
    }
    EXPECT_TRUE(test::PumpUntil([&] { return bothAtLeast(paused + 1'500'000); }, 5s))
        << "from " << paused << " to " << Form->FFPlayer1().CurrentPTS() << " and " << Form->FFPlayer2().CurrentPTS()
        << ", the bar at " << bar->value();
    const std::int64_t forward = Form->FFPlayer1().CurrentPTS();
    test::PumpUntil([] { return false; }, 300ms);
    EXPECT_GE(bar->value(), PositionBarValue(paused + 1'500'000, 10'000'000, bar->maximum()));

    // Presses of Page Down page it back (not to the start: a seek there is the player's own).
    bar->setFocus();
    const int presses = (bar->value() - 5) / 10;
    ASSERT_GE(presses, 6);
    for (int i = 0; i < presses; ++i) {
        QTest::keyClick(bar, Qt::Key_PageDown);
        test::PumpUntil([] { return false; }, 150ms);
    }
    EXPECT_TRUE(test::PumpUntil([&] { return bothBelow(forward - 1'000'000); }, 5s))
        << "from " << forward << " to " << Form->FFPlayer1().CurrentPTS() << " and " << Form->FFPlayer2().CurrentPTS()
        << ", the bar at " << bar->value();
    EXPECT_TRUE(Reporter.Reports.empty()) << ReportsText();
}

TEST_F(CropFormTest, StartingToDragATrackBarChecksItsBoxAndStartsPlaybackWhenPaused) {
    test::TWatchdog watchdog(60s, "a track bar press hangs");
    ShowAndWaitForPlayback();
    Pause();
    ASSERT_FALSE(Playing(Form->FFPlayer1()));
    ASSERT_FALSE(Form->chkContrast->isChecked());
    const QPoint handle = Form->tbContrast->rect().center();  // value 0 of -100..100
    QTest::mousePress(Form->tbContrast, Qt::LeftButton, {}, handle);
    EXPECT_TRUE(Form->chkContrast->isChecked());
    EXPECT_TRUE(Playing(Form->FFPlayer1()));
    EXPECT_TRUE(Playing(Form->FFPlayer2()));
    QTest::mouseRelease(Form->tbContrast, Qt::LeftButton, {}, handle);

    // Unchecking a box puts its bar back to 0.
    Form->tbContrast->setValue(45);
    Form->chkContrast->setChecked(false);
    EXPECT_EQ(Form->tbContrast->value(), 0);
}

TEST_F(CropFormTest, MovingTheBrightnessBarChangesTheRightPreviewWithoutReopening) {
    test::TWatchdog watchdog(60s, "the live brightness hangs");
    ShowAndWaitForPlayback();
    Pause();
    TFFPlayer& right = Form->FFPlayer2();
    // The picture on screen once it has settled.
    std::int64_t pts = -1, previous = -2;
    for (int i = 0; i < 30 && pts != previous; ++i) {
        previous = pts;
        test::PumpUntil([] { return false; }, 100ms);
        right.CurrentFrame(pts);
    }
    const double before = MeanLuma(right.CurrentFrame());
    const double leftBefore = MeanLuma(Form->FFPlayer1().CurrentFrame());

    Form->tbBrightness->setValue(60);
    right.StepToNextFrame();
    Form->FFPlayer1().StepToNextFrame();
    std::int64_t next = pts;
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            right.CurrentFrame(next);
            return next != pts && next >= 0;
        },
        5s));
    EXPECT_GT(next, pts);  // the next picture of the same playback, not a new start
    EXPECT_GT(MeanLuma(right.CurrentFrame()), before + 30);
    // The left preview shows the original picture.
    test::PumpUntil([] { return false; }, 300ms);
    EXPECT_NEAR(MeanLuma(Form->FFPlayer1().CurrentFrame()), leftBefore, 3);
    EXPECT_TRUE(Reporter.Reports.empty()) << ReportsText();
}

TEST_F(CropFormTest, FullScreenWithTheWholeFrameFillsTheRightPreview) {
    test::TWatchdog watchdog(60s, "the aspect change hangs");
    ShowAndWaitForPlayback();
    Form->cmbAspectRatio->setCurrentIndex(acFullScreen);
    EXPECT_FLOAT_EQ(Form->FFPlayer2().AspectRatio(), -1.0f);
    EXPECT_EQ(Form->Panel2->geometry(), QRect(0, 0, 319, 222));
    EXPECT_EQ(Form->panPreview2->geometry(), QRect(0, 0, 319, 222));
    EXPECT_TRUE(test::PumpUntil([&] { return SurfaceFollowsItsWindow(); }, 5s));
}

TEST_F(CropFormTest, TheEndOfTheFileActsAsStop) {
    test::TWatchdog watchdog(60s, "the end of the file hangs");
    Job.Source = test::TestMedia("bars.mp4");  // 2 s
    ShowAndWaitForPlayback();
    ASSERT_TRUE(test::PumpUntil([&] { return Form->LastPlayState() == TPlayState::psStop; }, 20s));
    EXPECT_FALSE(Form->btnPlay->isChecked());
    EXPECT_FALSE(Form->panPreview2->isVisible());
    EXPECT_EQ(Form->videotrackbar->value(), Form->videotrackbar->maximum());
    EXPECT_EQ(Form->FFPlayer2().PlayState(), TPlayState::psStop);
    // "Play full video" opens the file again.
    Form->btnPlay->click();
    EXPECT_TRUE(test::PumpUntil([&] { return Playing(Form->FFPlayer1()) && Playing(Form->FFPlayer2()); }, 10s));
    EXPECT_TRUE(Form->panPreview2->isVisible());
}

TEST_F(CropFormTest, ClosingWhileThePreviewsOpenLeavesNothingOpen) {
    // The window is closed at once or a moment after it showed, while its players are opening.
    test::TWatchdog watchdog(120s, "closing the crop window while it opens hangs");
    Form->SetJob(Job);
    for (const int delayMs : {0, 1, 3, 6, 10, 15, 25, 40, 60, 100}) {
        Form->show();
        QTimer::singleShot(delayMs, Form.get(), [this] { Form->reject(); });
        ASSERT_TRUE(test::PumpUntil([&] { return !Form->isVisible(); }, 10s)) << delayMs;
        test::PumpUntil([] { return false; }, 50ms);
        EXPECT_EQ(Form->FFPlayer1().State(), nullptr) << delayMs;
        EXPECT_EQ(Form->FFPlayer2().State(), nullptr) << delayMs;
    }
    EXPECT_TRUE(Reporter.Reports.empty()) << ReportsText();
    // The window still opens its previews.
    ShowAndWaitForPlayback();
}

// Missing media libraries, then an SDL copy that may not be loaded: the left player's failure is
// reported with its text and mark and ends the opening, so the right player is not tried; the
// window stays open without pictures and opens both once the libraries and the copies are back.
TEST_F(CropFormTest, LibraryAndSDLFailuresEndTheOpeningAtTheLeftPlayer) {
    test::TWatchdog watchdog(60s, "reporting loading failures hangs");
    Form->SetJob(Job);
    {
        test::TMissingMediaLibrary missing;
        Form->show();
        ASSERT_TRUE(test::PumpUntil([&] { return !Reporter.Reports.empty(); }, 10s));
        test::PumpUntil([] { return false; }, 200ms);
        ASSERT_EQ(Reporter.Reports.size(), 1u) << ReportsText();
        const std::string error = Form->FFPlayer1().LastErrMsg();
        EXPECT_NE(error.find(test::TMissingMediaLibrary::MissingFile), std::string::npos) << error;
        EXPECT_EQ(Reporter.Reports[0], (std::pair<std::string, std::string>(error, CLM_FFPlayer1LoadAVLib)));
        ASSERT_EQ(History.Lines().size(), 1u);
        EXPECT_TRUE(History.Lines()[0].ends_with("-> " + error)) << History.Lines()[0];
        EXPECT_FALSE(Form->FFPlayer1().SDLLibLoaded());
        EXPECT_FALSE(Form->FFPlayer2().SDLLibLoaded());
        Form->reject();
    }
    Reporter.Reports.clear();
    const std::size_t linesBefore = History.Lines().size();
    {
        test::TUnsafeSDLFolder unsafe;
        test::LoadEngineLibraries();
        Form->show();
        ASSERT_TRUE(test::PumpUntil([&] { return !Reporter.Reports.empty(); }, 10s));
        test::PumpUntil([] { return false; }, 200ms);
        ASSERT_EQ(Reporter.Reports.size(), 1u) << ReportsText();
        EXPECT_EQ(Reporter.Reports[0], (std::pair<std::string, std::string>("Error loading SDL library for player1",
                                                                            CLM_SDlLibLoad1)));
        ASSERT_EQ(History.Lines().size(), linesBefore + 1);
        const std::string& line = History.Lines().back();
        EXPECT_NE(line.find(test::TUnsafeSDLFolder::Reason), std::string::npos) << line;
        EXPECT_EQ(line.find("-> "), std::string::npos) << "a bare line: " << line;
        EXPECT_EQ(Form->FFPlayer1().State(), nullptr);
        EXPECT_EQ(Form->FFPlayer2().State(), nullptr);
        EXPECT_TRUE(Form->isVisible());
        Form->reject();
    }
    Reporter.Reports.clear();
    ShowAndWaitForPlayback();
    EXPECT_TRUE(Reporter.Reports.empty()) << ReportsText();
}

TEST_F(CropFormTest, FailuresAreReportedWithTheirMarks) {
    test::TWatchdog watchdog(60s, "reporting hangs");
    Job.Source = test::TestMedia("no such file.mp4");
    Job.CropLeft = 7;
    Form->SetJob(Job);
    Form->show();
    ASSERT_TRUE(test::PumpUntil([&] { return Reporter.Reports.size() >= 2; }, 10s));
    // Both opens fail; each is reported and written to the history.
    EXPECT_EQ(Reporter.Reports[0].second, CLM_FFPlayer1Open);
    EXPECT_EQ(Reporter.Reports[1].second, CLM_FFPlayer2Open);
    EXPECT_EQ(Reporter.Reports[0].first, Form->FFPlayer1().LastErrMsg());
    ASSERT_EQ(History.Lines().size(), 2u);
    EXPECT_NE(History.Lines()[0].find("-> " + Form->FFPlayer1().LastErrMsg()), std::string::npos);

    // A value typed without a picture cannot be placed.
    Reporter.Reports.clear();
    Form->edWidth->setValue(100);
    ASSERT_EQ(Reporter.Reports.size(), 2u);
    EXPECT_EQ(Reporter.Reports[0], (std::pair<std::string, std::string>(
                                       "Error painting Selection Area with edited values. BitmapWidth=0; "
                                       "BitmapHeight=0; AspectRatio=0",
                                       CLM_ValuesToCropArea)));
    EXPECT_EQ(Reporter.Reports[1].second, CLM_ValuesToPreviewArea);
    EXPECT_EQ(Reporter.Reports[1].first.rfind("Error painting Preview Area with edited values. BitmapWidth=0; "
                                              "BitmapHeight=0; AspectRatio=0; panPreview2.Width=",
                                              0),
              0u)
        << Reporter.Reports[1].first;

    // Without the file's frame size "Apply" stores nothing and says so.
    Reporter.Reports.clear();
    const TVideoFile before = Job;
    Form->btnApply->click();
    ASSERT_EQ(Reporter.Reports.size(), 1u);
    EXPECT_EQ(Reporter.Reports[0], (std::pair<std::string, std::string>("Error setting cropped area", CLM_CropSet)));
    EXPECT_EQ(Job, before);
}

}  // namespace
}  // namespace vidorra
