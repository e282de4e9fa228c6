// The crop window's "Detect" button: the rule of what a search puts into the crop boxes, the
// search on its own thread (its result on the event loop, a cancelled search dropped), and the
// window with its real players (offscreen platform, SDL's dummy drivers): Detect fills the boxes,
// moves the selection and the output preview, and nothing reaches the job before "Apply"; a
// picture stored turned is selected upright; failures are reported; closing cancels a search.
#include <gtest/gtest.h>

#include <QFrame>
#include <QPushButton>
#include <QSpinBox>

#include <chrono>
#include <memory>

#include "../diagnostics/WidgetTestApplication.h"
#include "ActionHistory.h"
#include "CodeLineMarks.h"
#include "CropDetection.h"
#include "CropForm.h"
#include "CropSelectionWidgets.h"
#include "FFPlay.h"
#include "PlayerHost.h"
#include "RecordingReporter.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

TEST(CropDetectionTest, WhatASearchPutsIntoTheCropBoxes) {
    TBarDetection found;
    found.Found = true;
    found.Margins = {0, 46, 0, 46};
    found.Width = 640;
    found.Height = 360;
    found.Sampled = found.Informative = found.Agreeing = 24;
    const TDetectedCrop crop = DetectedCrop(found, 640, 360);
    ASSERT_TRUE(crop.Usable);
    EXPECT_EQ(crop.Edits, (TCropEdits{0, 46, 640, 268}));
    EXPECT_EQ(crop.Summary, "Black bars 0:46:0:46: 24 of 24 pictures agree");

    struct TCase {
        const char* Name;
        TBarDetection Detection;
        int FrameWidth, FrameHeight;
        const char* Says;
    };
    TBarDetection failed;
    failed.Error = "clip.mp4: the file has no picture";
    const TCase refused[] = {
        {"the search failed", failed, 640, 360, "Error detecting black bars: clip.mp4: the file has no picture"},
        {"no picture shown yet", found, 0, 0,
         "Error detecting black bars: the original preview shows no picture to select from"},
        {"another size", found, 360, 640,
         "Error detecting black bars: the bars were found in a 640x360 picture, the original preview shows 360x640"},
    };
    for (const TCase& c : refused) {
        const TDetectedCrop answer = DetectedCrop(c.Detection, c.FrameWidth, c.FrameHeight);
        EXPECT_FALSE(answer.Usable) << c.Name;
        EXPECT_EQ(answer.ErrorText, c.Says) << c.Name;
    }
}

// The result comes back on the event loop; one search at a time; a cancelled search never answers.
TEST(CropDetectionTest, SearchOnItsOwnThread) {
    test::WidgetTestApplication();  // the window tests of this program share one application
    test::LoadEngineLibraries();
    test::TWatchdog watchdog(60s, "the search for black bars hangs");
    const std::string clip = test::TestMedia("bars/scope_in_16x9.mp4");
    TBarSearch search;
    int answers = 0;
    TBarDetection answer;
    ASSERT_TRUE(search.Start(clip, [&](const TBarDetection& AFound) {
        ++answers;
        answer = AFound;
    }));
    EXPECT_TRUE(search.Running());
    EXPECT_FALSE(search.Start(clip, [&](const TBarDetection&) { ADD_FAILURE() << "a second search ran"; }));
    ASSERT_TRUE(test::PumpUntil([&] { return answers > 0; }, 20s));
    EXPECT_FALSE(search.Running());
    EXPECT_TRUE(answer.Found) << answer.Error;
    EXPECT_EQ(MarginsText(answer.Margins), "0:46:0:46");

    ASSERT_TRUE(search.Start(clip, [&](const TBarDetection&) { ++answers; }));
    search.Cancel();
    EXPECT_FALSE(search.Running());
    test::PumpUntil([] { return false; }, 300ms);
    EXPECT_EQ(answers, 1);
    // Usable again after a cancel.
    ASSERT_TRUE(search.Start(clip, [&](const TBarDetection&) { ++answers; }));
    EXPECT_TRUE(test::PumpUntil([&] { return answers == 2; }, 20s));
}

class CropDetectWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        test::WidgetTestApplication();
        Form = std::make_unique<TCropForm>(Reporter, History, TPlayerFolders::BesideProgram());
        Job.Source = test::TestMedia("bars/scope_in_16x9_long.mp4");
        Job.SourceWidth = 640;
        Job.SourceHeight = 360;
    }
    void TearDown() override {
        if (Form) Form->reject();
        Form.reset();
    }
    void ShowAndWaitForPlayback() {
        Form->SetJob(Job);
        Form->show();
        ASSERT_TRUE(test::PumpUntil([&] { return Form->LastPlayState() == TPlayState::psResume; }, 20s))
            << "the previews did not start: " << ReportsText();
    }
    // Clicks "Detect" and waits until its search has answered.
    void Detect() {
        Form->btnDetect->click();
        EXPECT_FALSE(Form->btnDetect->isEnabled());  // while the search runs
        ASSERT_TRUE(test::PumpUntil([&] { return Form->btnDetect->isEnabled(); }, 20s)) << "the search did not end";
    }
    TCropEdits Edits() const {
        return {Form->edLeft->value(), Form->edTop->value(), Form->edWidth->value(), Form->edHeight->value()};
    }
    std::string ReportsText() const {
        std::string text;
        for (const auto& [message, mark] : Reporter.Reports) text += mark + ": " + message + "\n";
        return text;
    }

    test::TRecordingReporter Reporter;
    TActionHistory History;
    TVideoFile Job;
    std::unique_ptr<TCropForm> Form;
};

TEST_F(CropDetectWindowTest, DetectSelectsThePictureInsideTheBarsUntilApplied) {
    test::TWatchdog watchdog(60s, "Detect hangs");
    ShowAndWaitForPlayback();
    EXPECT_EQ(Form->btnDetect->text(), "Detect");
    ASSERT_EQ(Edits(), (TCropEdits{0, 0, 640, 360}));
    Detect();
    EXPECT_TRUE(Reporter.Reports.empty()) << ReportsText();
    EXPECT_EQ(Edits(), (TCropEdits{0, 46, 640, 268}));
    // The handles and lines frame the picture inside the bars.
    // (Both previews keep the picture's own proportions: one mapping serves both.)
    const TCropMapping mapping(640, 360, Form->panPreview1->width(), Form->panPreview1->height(), 0);
    const TCropSelection selection = TCropSelection::FromEdits(Edits(), mapping);
    for (int i = 0; i < CropHandleCount; ++i) {
        const TPanelPoint at = selection.Handle(static_cast<TCropHandle>(i));
        EXPECT_EQ(Form->Handles[i]->pos(), QPoint(at.X, at.Y)) << "handle " << i;
    }
    // The output preview shows exactly that part, at its own proportions.
    const TPreviewArea area = PreviewArea(Edits(), mapping, Form->Panel1->width(), Form->Panel1->height());
    EXPECT_EQ(Form->Panel2->geometry(),
              QRect(area.Panel2.Left, area.Panel2.Top, area.Panel2.Width, area.Panel2.Height));
    EXPECT_LT(Form->Panel2->height(), Form->Panel1->height());
    EXPECT_EQ(Form->btnDetect->toolTip().toStdString(), "Black bars 0:46:0:46: 24 of 24 pictures agree");
    ASSERT_FALSE(History.Lines().empty());
    EXPECT_NE(History.Lines().back().find("-> Black bars 0:46:0:46: 24 of 24 pictures agree"), std::string::npos);

    // Nothing reaches the job before "Apply"; the aspect and adjustments stay as they were.
    EXPECT_EQ(Job.CropTop, 0);
    Form->btnApply->click();
    EXPECT_EQ(Job.CropLeft, 0);
    EXPECT_EQ(Job.CropTop, 46);
    EXPECT_EQ(Job.CropRight, 0);
    EXPECT_EQ(Job.CropBottom, 46);
    EXPECT_EQ(Job.AspectRatio, acKeepOriginal);
}

// A phone's picture stored turned: the window's frame is the upright picture the preview shows,
// the job's size, and Detect selects in it as the conversion will crop.
TEST_F(CropDetectWindowTest, APictureStoredTurnedIsSelectedUpright) {
    test::TWatchdog watchdog(60s, "Detect on a turned picture hangs");
    Job.Source = test::TestMedia("bars/turned_90.mp4");
    Job.SourceWidth = 360;
    Job.SourceHeight = 640;
    ShowAndWaitForPlayback();
    EXPECT_EQ(Form->FrameWidth(), 360);
    EXPECT_EQ(Form->FrameHeight(), 640);
    Detect();
    EXPECT_TRUE(Reporter.Reports.empty()) << ReportsText();
    EXPECT_EQ(Edits(), (TCropEdits{40, 0, 260, 640}));
    Form->btnOK->click();
    EXPECT_EQ(Job.CropLeft, 40);
    EXPECT_EQ(Job.CropRight, 60);
    EXPECT_EQ(Job.CropTop, 0);
    EXPECT_EQ(Job.CropBottom, 0);
}

TEST_F(CropDetectWindowTest, AFailedSearchIsReportedWithItsMark) {
    test::TWatchdog watchdog(60s, "a failed Detect hangs");
    Job.Source = test::TestMedia("no such file.mp4");
    Form->SetJob(Job);
    Form->show();
    ASSERT_TRUE(test::PumpUntil([&] { return Reporter.Reports.size() >= 2; }, 10s));  // both players
    Reporter.Reports.clear();
    Detect();
    ASSERT_EQ(Reporter.Reports.size(), 1u) << ReportsText();
    EXPECT_EQ(Reporter.Reports[0].second, CLM_DetectBars);
    EXPECT_EQ(Reporter.Reports[0].first.rfind("Error detecting black bars: ", 0), 0u) << Reporter.Reports[0].first;
    EXPECT_EQ(Edits(), (TCropEdits{0, 0, 0, 0}));
}

// Closing the window while a search runs cancels it: nothing arrives afterwards, nothing hangs.
TEST_F(CropDetectWindowTest, ClosingCancelsARunningSearch) {
    test::TWatchdog watchdog(60s, "closing during Detect hangs");
    ShowAndWaitForPlayback();
    Form->btnDetect->click();
    Form->reject();
    EXPECT_FALSE(Form->isVisible());
    EXPECT_TRUE(Form->btnDetect->isEnabled());
    test::PumpUntil([] { return false; }, 1000ms);
    EXPECT_TRUE(Reporter.Reports.empty()) << ReportsText();
    EXPECT_EQ(Edits(), (TCropEdits{0, 0, 640, 360}));
    for (const std::string& line : History.Lines()) EXPECT_EQ(line.find("Black bars"), std::string::npos) << line;
    // The next showing detects as usual.
    ShowAndWaitForPlayback();
    Detect();
    EXPECT_EQ(Edits(), (TCropEdits{0, 46, 640, 268}));
}

}  // namespace
}  // namespace vidorra
