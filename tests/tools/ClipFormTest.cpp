// The trim window with a real player on the test clips (offscreen, SDL's dummy drivers): the
// markers as a job is shown and reset, "Set start" / "Set end" across the other end, dragging a
// marker, the typed times, the loop of "Play trimmed part", and what "OK", "Cancel" and closing
// leave in the job.
#include <gtest/gtest.h>

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>

#include "../player/PlayerFailures.h"
#include "ClipFormTestSupport.h"
#include "CodeLineMarks.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

class ClipFormTest : public ::testing::Test, public test::TClipFormFixture {
protected:
    void TearDown() override {
        if (HasFailure())
            for (const auto& [message, mark] : Reporter.Reports)
                std::fprintf(stderr, "report: %s (%s)\n", message.c_str(), mark.c_str());
    }

    // The line's place and width, as on the screen (zero wide when hidden).
    TLineSpan Line() const {
        return {Form->TrimmedTimeLine->x(), Form->TrimmedTimeLine->isVisible() ? Form->TrimmedTimeLine->width() : 0};
    }
    std::string Text(QLineEdit* ABox) const { return ABox->text().toStdString(); }
    void Type(QLineEdit* ABox, const char* ADigits) {
        ABox->setFocus();
        ABox->selectAll();
        QTest::keyClicks(ABox, QString::fromLatin1(ADigits));
    }

    test::TWatchdog watchdog{120s, "the trim window hangs"};
};

TEST_F(ClipFormTest, ShowingPlacesTheMarkersForTheJobsRangeAndResetTakesTheWholeFile) {
    struct TCase {
        const char* Name;
        std::int64_t Start, End;  // -1: the job as added (0 and the file's length)
        TTrimMarkers Markers;
    };
    // gop10.mp4 lasts 4 s.
    const TCase cases[] = {
        {"new job", -1, -1, {10, 474}},
        {"a part", 1000000, 3000000, {126, 358}},
        {"start equals end", 2000000, 2000000, {242, 253}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TVideoFile job = ProbedJob("gop10.mp4");
        ASSERT_EQ(job.TimeEnd, 4000000);
        if (c.Start >= 0) {
            job.TimeStart = c.Start;
            job.TimeEnd = c.End;
        }
        ASSERT_TRUE(ShowAndPlay(job));
        EXPECT_EQ(Form->Duration(), 4000000);
        EXPECT_EQ(Form->Markers(), c.Markers);
        EXPECT_EQ(Line(), TrimmedLineSpan(c.Markers));
        EXPECT_EQ(Form->TrimStart(), job.TimeStart);
        EXPECT_EQ(Text(Form->TimeStart), FormatPlayTime(job.TimeStart));
        EXPECT_EQ(Text(Form->TimeEnd), FormatPlayTime(job.TimeEnd));
        // The picture is drawn at the panel's size; the position moves the bar and the label.
        EXPECT_EQ(Form->Player().ScreenWidth(), 464);
        EXPECT_EQ(Form->Player().ScreenHeight(), 271);
        ASSERT_TRUE(test::PumpUntil([&] { return Form->videotrackbar2->value() > 50; }, 10s));
        EXPECT_TRUE(Form->lblPlayTime->text().endsWith(" / 00:00:04")) << Form->lblPlayTime->text().toStdString();
        EXPECT_FALSE(Form->Player().Paused());

        Form->btnReset->click();
        EXPECT_EQ(Form->Markers(), (TTrimMarkers{10, 474}));
        EXPECT_EQ(Line(), (TLineSpan{22, 452}));
        EXPECT_EQ(Form->TrimStart(), 0);
        EXPECT_EQ(Form->TrimEnd(), 4000000);
        EXPECT_EQ(Text(Form->TimeStart), "00:00:00");
        EXPECT_EQ(Text(Form->TimeEnd), "00:00:04");
        Form->close();
        EXPECT_TRUE(Form->Player().Paused()) << "closing stops the player";
    }
    EXPECT_EQ(JobChanges, 0);
    EXPECT_TRUE(Reporter.Reports.empty());
}

TEST_F(ClipFormTest, TheJobsSoundDelayPlaysAsTheConversionWillApplyIt) {
    TVideoFile job = ProbedJob("sync/flash_click.mp4");
    job.Tracks.AudioDelays = {{1, -400}};
    ASSERT_TRUE(ShowAndPlay(job));
    EXPECT_EQ(Form->Player().AudioTrackDelays, (TTrackDelays{{1, -400}}));
    Form->close();
    // A job without one plays its sound as it is.
    TVideoFile plain = ProbedJob("gop10.mp4");
    ASSERT_TRUE(ShowAndPlay(plain));
    EXPECT_TRUE(Form->Player().AudioTrackDelays.empty());
    Form->close();
}

TEST_F(ClipFormTest, TheWindowsControlsAndCaptions) {
    EXPECT_EQ(Form->windowTitle(), "Trim");
    EXPECT_EQ(Form->panPreview->size(), QSize(464, 271));
    EXPECT_EQ(Form->videotrackbar2->minimum(), 0);
    EXPECT_EQ(Form->videotrackbar2->maximum(), 1000);
    EXPECT_EQ(Form->imgTrimLeft->size(), QSize(12, 12));
    EXPECT_FALSE(Form->imgTrimLeft->pixmap().isNull()) << "trim_left.bmp from the skin";
    EXPECT_FALSE(Form->imgTrimRight->pixmap().isNull()) << "trim_right.bmp from the skin";
    EXPECT_EQ(Form->TrimmedTimeLine->height(), 1);
    const std::pair<QPushButton*, const char*> buttons[] = {
        {Form->btnPlay, "Play full video"}, {Form->btnPause, "Pause"},     {Form->btnStop, "Stop"},
        {Form->btnSetStart, "Set start"},   {Form->btnSetEnd, "Set end"}, {Form->btnPlayPart, "Play trimmed part"},
        {Form->btnTimeStartOK, "OK"},       {Form->btnTimeEndOK, "OK"},   {Form->btnReset, "Reset"},
        {Form->btnOK, "OK"},                {Form->btnCancel, "Cancel"}};
    for (const auto& [button, caption] : buttons) EXPECT_EQ(button->text(), caption);
    EXPECT_EQ(Form->lblPlayTime->text(), "00:00:00 / 00:00:00");
    QStringList labels;
    for (QLabel* label : Form->findChildren<QLabel*>()) labels << label->text();
    for (const char* caption : {"Play time:", "Set start time:", "Set end time:"})
        EXPECT_TRUE(labels.contains(caption)) << caption;
    // The markers stand over the bar's travel: the handle's centre at 0 and at 1000 is over the
    // start marker's centre at x = 10 and the end marker's centre at x = 474.
    QSlider* bar = Form->videotrackbar2;
    Form->show();
    for (int value : {0, 1000}) {
        bar->setValue(value);
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Horizontal;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = option.sliderValue = value;
        const QRect handle = bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar);
        EXPECT_EQ(bar->x() + handle.left() + handle.width() / 2, BarValueToMarkerX(value, TrimBarWidth) + TrimMarkerSize / 2)
            << value;
    }
    EXPECT_EQ(Form->imgTrimLeft->y(), bar->geometry().bottom() + 1) << "the markers hang from the bar";
    Form->close();
}

TEST_F(ClipFormTest, SetStartAfterTheEndAndSetEndBeforeTheStartMakeThemEqual) {
    TVideoFile job = ProbedJob("gop10.mp4");
    job.TimeEnd = 1000000;
    ASSERT_TRUE(ShowAndPlay(job, 1500000));
    Form->btnPause->click();
    ASSERT_TRUE(test::PumpUntil([&] { return Form->Player().Paused(); }, 5s));
    test::PumpUntil([] { return false; }, 200ms);  // positions still on their way
    const std::int64_t position = Form->CurrentPosition();
    ASSERT_GT(position, 1000000);
    EXPECT_TRUE(WasReported(position));

    Form->btnSetStart->click();
    EXPECT_EQ(Form->TrimStart(), position);
    EXPECT_EQ(Form->TrimEnd(), position);
    const int barX = BarValueToMarkerX(Form->videotrackbar2->value(), TrimBarWidth);
    EXPECT_EQ(Form->Markers(), (TTrimMarkers{barX - 11, barX}));
    EXPECT_EQ(Line().Width, 0);
    EXPECT_EQ(Text(Form->TimeStart), Text(Form->TimeEnd));

    // Mirrored: an end before the start.
    Type(Form->TimeStart, "000003");
    Form->btnTimeStartOK->click();
    Type(Form->TimeEnd, "000004");
    Form->btnTimeEndOK->click();
    ASSERT_EQ(Form->TrimStart(), 3000000);
    Form->btnSetEnd->click();
    EXPECT_EQ(Form->TrimStart(), position);
    EXPECT_EQ(Form->TrimEnd(), position);
    EXPECT_EQ(Form->Markers(), (TTrimMarkers{barX, barX + 11}));
    EXPECT_EQ(Line().Width, 0);

    // A part set while playing: start then end at two positions reached.
    Form->btnReset->click();
    Form->btnPlay->click();  // resumes where it paused
    ASSERT_TRUE(test::PumpUntil([&] { return Form->CurrentPosition() > position; }, 5s));
    Form->btnSetStart->click();
    const std::int64_t start = Form->TrimStart();
    ASSERT_TRUE(test::PumpUntil([&] { return Form->CurrentPosition() > start + 300000; }, 5s));
    Form->btnSetEnd->click();
    EXPECT_TRUE(WasReported(start));
    EXPECT_TRUE(WasReported(Form->TrimEnd()));
    EXPECT_GT(Form->TrimEnd(), start);
    EXPECT_LT(Form->Markers().StartX, Form->Markers().EndX);
    EXPECT_GT(Line().Width, 0);
    Form->close();
}

TEST_F(ClipFormTest, DraggingTheStartMarkerStopsShortOfTheEndAndTakesAPositionThePlayerReported) {
    TVideoFile job = ProbedJob("gop10.mp4");
    job.TimeEnd = 3000000;
    ASSERT_TRUE(ShowAndPlay(job));
    QLabel* marker = Form->imgTrimLeft;
    const int endX = Form->Markers().EndX;
    ASSERT_EQ(endX, 358);
    const QPoint press(6, 6);
    QTest::mousePress(marker, Qt::LeftButton, {}, press);
    EXPECT_TRUE(Form->Player().Paused()) << "a held marker pauses the picture";
    // Two pixels at a time towards the end marker and past it: it stops one pixel short.
    for (int i = 0; i < 200 && marker->x() < endX - 1; ++i) QTest::mouseMove(marker, press + QPoint(2, 0));
    EXPECT_EQ(marker->x(), endX - 1);
    QTest::mouseMove(marker, press + QPoint(50, 0));
    EXPECT_EQ(marker->x(), endX - 1);
    EXPECT_EQ(Line().Width, 0);
    // Far left: not beyond the bar's first pixel after 10.
    QTest::mouseMove(marker, press + QPoint(-1000, 0));
    EXPECT_EQ(marker->x(), 11);
    // Back to the middle of the bar, in steps the player follows.
    for (int x = 20; x <= 242; x += 20) {
        QTest::mouseMove(marker, press + QPoint(x - marker->x(), 0));
        ASSERT_TRUE(test::PumpUntil([&] { return !Form->Player().Seeking(); }, 3s)) << "the seek to x " << x;
    }
    const int releasedAt = marker->x();
    ASSERT_EQ(releasedAt, 240);
    EXPECT_TRUE(Form->Player().Paused());
    test::PumpUntil([] { return false; }, 300ms);  // the last picture's position has come
    const size_t beforeRelease = Reported.size();
    QTest::mouseRelease(marker, Qt::LeftButton, {}, press);
    EXPECT_FALSE(Form->Player().Paused()) << "released, it plays on";
    ASSERT_TRUE(test::PumpUntil([&] { return Reported.size() > beforeRelease; }, 5s));
    test::PumpUntil([] { return false; }, 300ms);
    // The start is the first position reported after the release, near the marker's time (the
    // pictures of a seek start at a key frame, one every 0.4 s) and no longer follows.
    EXPECT_EQ(Form->TrimStart(), Reported[beforeRelease]);
    EXPECT_NEAR(static_cast<double>(Form->TrimStart()), static_cast<double>(MarkerXToTime(releasedAt, 4000000, TrimBarWidth)),
                450000.0);
    EXPECT_LT(Form->TrimStart(), Form->CurrentPosition());
    EXPECT_EQ(Text(Form->TimeStart), FormatPlayTime(Form->TrimStart()));
    EXPECT_EQ(Form->Markers().StartX, releasedAt);
    EXPECT_EQ(Form->TrimEnd(), 3000000);
    Form->close();
}

TEST_F(ClipFormTest, DraggingTheEndMarkerOfAStoppedPlayerShowsThePicturesAndTakesTheirPosition) {
    TVideoFile job = ProbedJob("gop10.mp4");
    ASSERT_TRUE(ShowAndPlay(job));
    Form->btnStop->click();
    ASSERT_EQ(Form->Player().State(), nullptr);
    EXPECT_EQ(Form->videotrackbar2->value(), 1000);
    EXPECT_EQ(Form->lblPlayTime->text(), "00:00:04 / 00:00:04");
    QLabel* marker = Form->imgTrimRight;
    const QPoint press(6, 6);
    QTest::mousePress(marker, Qt::LeftButton, {}, press);
    EXPECT_NE(Form->Player().State(), nullptr) << "the file is opened again, paused";
    EXPECT_TRUE(Form->Player().Paused());
    for (int x = 460; x >= 358; x -= 17) {
        QTest::mouseMove(marker, press + QPoint(x - marker->x(), 0));
        ASSERT_TRUE(test::PumpUntil([&] { return !Form->Player().Seeking(); }, 3s)) << "the seek to x " << x;
    }
    ASSERT_TRUE(test::PumpUntil([&] { return Form->TrimEnd() < 3500000; }, 5s)) << "the end follows the pictures";
    test::PumpUntil([] { return false; }, 300ms);
    const size_t beforeRelease = Reported.size();
    QTest::mouseRelease(marker, Qt::LeftButton, {}, press);
    ASSERT_TRUE(test::PumpUntil([&] { return Reported.size() > beforeRelease; }, 5s));
    EXPECT_EQ(Form->TrimEnd(), Reported[beforeRelease]);
    EXPECT_NEAR(static_cast<double>(Form->TrimEnd()), static_cast<double>(MarkerXToTime(marker->x(), 4000000, TrimBarWidth)),
                450000.0);
    Form->close();
}

TEST_F(ClipFormTest, PlayTrimmedPartJumpsBackAtTheEndTimeUntilPauseOrStop) {
    TVideoFile job = ProbedJob("gop10.mp4");
    job.TimeStart = 1000000;
    job.TimeEnd = 2000000;
    ASSERT_TRUE(ShowAndPlay(job));
    Reported.clear();
    Form->btnPlayPart->click();
    EXPECT_TRUE(Form->Looping());
    EXPECT_TRUE(Form->btnPlayPart->isChecked());
    // Counts the jumps back: a position at or past the end followed by one near the start.
    auto jumpsBack = [&] {
        int jumps = 0;
        for (size_t i = 1; i < Reported.size(); ++i)
            if (Reported[i - 1] >= 2000000 && Reported[i] < 1500000) ++jumps;
        return jumps;
    };
    ASSERT_TRUE(test::PumpUntil([&] { return jumpsBack() >= 2; }, 20s)) << "the trimmed part does not repeat";
    for (size_t i = 1; i < Reported.size(); ++i) {
        EXPECT_LT(Reported[i], 2400000) << "played on past the end time";
        if (Reported[i - 1] >= 2000000) {
            EXPECT_GE(Reported[i], 700000) << "the seek lands near the start";
        }
    }
    // "Pause" ends the loop; playing on from there runs past the end time.
    Form->btnPause->click();
    EXPECT_FALSE(Form->Looping());
    Form->btnPlay->click();
    ASSERT_TRUE(test::PumpUntil([&] { return Form->CurrentPosition() > 2500000; }, 10s));

    // Again, then "Stop".
    Form->btnPlayPart->click();
    ASSERT_TRUE(Form->Looping());
    Reported.clear();
    ASSERT_TRUE(test::PumpUntil([&] { return jumpsBack() >= 1; }, 10s));
    Form->btnStop->click();
    EXPECT_FALSE(Form->Looping());
    EXPECT_FALSE(Form->btnPlayPart->isChecked());
    EXPECT_EQ(Form->Player().State(), nullptr);
    Form->close();
}

TEST_F(ClipFormTest, ATrimmedPartThatEndsWithTheFileRepeatsAsWell) {
    TVideoFile job = ProbedJob("gop10.mp4");
    job.TimeStart = 3000000;  // to the file's end (4 s)
    ASSERT_TRUE(ShowAndPlay(job));
    Form->btnPlayPart->click();
    Reported.clear();
    // Twice: the end of the file is reported right after the last position. On a busy machine
    // the reports come further apart, so the last one before the jump may be well short of 4 s.
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            int jumps = 0;
            for (size_t i = 1; i < Reported.size(); ++i)
                if (Reported[i - 1] >= 3600000 && Reported[i] < 3400000) ++jumps;
            return jumps >= 2;
        },
        15s))
        << "the end of the file stopped the loop";
    EXPECT_TRUE(Form->Looping());
    EXPECT_NE(Form->Player().State(), nullptr);
    Form->close();
}

TEST_F(ClipFormTest, TypedTimesWithOKStoreTheTrimmedLengthAndTheSizeEstimate) {
    TVideoFile job = ProbedJob("gop10.mp4");
    const double addedEstimate = job.EstimatedSize;
    bool typed = false;
    test::WhenReady(*Form, [&] { return Form->CurrentPosition() > 0; }, [&] {
        Type(Form->TimeStart, "000010");
        Form->btnTimeStartOK->click();
        Type(Form->TimeEnd, "000040");
        QTest::keyClick(Form->TimeEnd, Qt::Key_Return);  // the box's time, the window stays
        typed = Form->isVisible();
        EXPECT_EQ(Form->TrimStart(), 10000000);
        EXPECT_EQ(Form->TrimEnd(), 40000000);
        // Beyond the file's 4 s: not checked, the markers go past the bar. The start, typed
        // first, passed the job's end of 4 s and took the end along, 11 pixels apart.
        EXPECT_EQ(Form->Markers(), (TTrimMarkers{TimeToMarkerX(10000000, 4000000, 464) - 11,
                                                 TimeToMarkerX(40000000, 4000000, 464)}));
        Form->btnOK->click();
    });
    EXPECT_EQ(Form->ShowModal(job), QDialog::Accepted);
    EXPECT_TRUE(typed);
    EXPECT_EQ(job.TimeStart, 10000000);
    EXPECT_EQ(job.TimeEnd, 40000000);
    EXPECT_EQ(job.TrimmedLength, 30000000);
    // (800 000 + 96 000) / 8000 x 30 s / 1024 MB.
    EXPECT_DOUBLE_EQ(job.EstimatedSize, 896000.0 / 8000.0 * 30.0 / 1024.0);
    EXPECT_NE(job.EstimatedSize, addedEstimate);
    EXPECT_EQ(JobChanges, 1);
    EXPECT_EQ(Form->Player().State(), nullptr) << "closing stops the player";
}

TEST_F(ClipFormTest, CancelAndClosingLeaveTheJobUnchanged) {
    TVideoFile job = ProbedJob("gop10.mp4");
    const TVideoFile before = job;
    for (bool viaCancel : {true, false}) {
        SCOPED_TRACE(viaCancel ? "Cancel" : "closed");
        test::WhenReady(*Form, [&] { return Form->CurrentPosition() > 500000; }, [&] {
            Type(Form->TimeStart, "000001");
            Form->btnTimeStartOK->click();
            Form->btnSetEnd->click();
            Form->btnPlayPart->click();
            ASSERT_TRUE(Form->Looping());
            if (viaCancel)
                Form->btnCancel->click();
            else
                Form->close();
        });
        EXPECT_EQ(Form->ShowModal(job), QDialog::Rejected);
        EXPECT_EQ(job, before);
        EXPECT_FALSE(Form->Looping());
        EXPECT_EQ(Form->Player().State(), nullptr);
    }
    EXPECT_EQ(JobChanges, 0);
}

TEST_F(ClipFormTest, AnImpossibleTimeIsRefusedWithAMessageQuotingTheBox) {
    TVideoFile job = ProbedJob("gop10.mp4");
    job.TimeStart = 1000000;
    job.TimeEnd = 3000000;
    ASSERT_TRUE(ShowAndPlay(job));
    const TTrimMarkers markers = Form->Markers();
    Form->TimeStart->setText("25:00:00");
    Form->btnTimeStartOK->click();
    Form->TimeEnd->setText("00:61:00");
    Form->btnTimeEndOK->click();
    ASSERT_EQ(Messages.Shown.size(), 2u);
    EXPECT_EQ(Messages.Shown[0], (std::pair<std::string, std::string>{"error", "'25:00:00' is not a valid time"}));
    EXPECT_EQ(Messages.Shown[1], (std::pair<std::string, std::string>{"error", "'00:61:00' is not a valid time"}));
    EXPECT_EQ(Form->TrimStart(), 1000000);
    EXPECT_EQ(Form->TrimEnd(), 3000000);
    EXPECT_EQ(Form->Markers(), markers);
    // 01:20:00 is 4 800 000 000 microseconds; a start after the end takes the end along.
    Type(Form->TimeStart, "012000");
    Form->btnTimeStartOK->click();
    EXPECT_EQ(Form->TrimStart(), 4800000000);
    EXPECT_EQ(Form->TrimEnd(), 4800000000);
    EXPECT_EQ(Form->Markers().EndX - Form->Markers().StartX, 11);
    Form->close();
}

TEST_F(ClipFormTest, AFileThatDoesNotOpenIsReportedAndTheWindowStaysWithoutAPicture) {
    TVideoFile job = ProbedJob("gop10.mp4");
    job.Source = test::TestMedia("no such clip.mp4");
    Form->SetJob(job);
    Form->show();
    ASSERT_TRUE(test::PumpUntil([&] { return !Reporter.Reports.empty(); }, 10s));
    ASSERT_EQ(Reporter.Reports.size(), 1u);
    const std::string error = Form->Player().LastErrMsg();
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(Reporter.Reports[0].first, "Error open file: " + error);
    EXPECT_EQ(Reporter.Reports[0].second, CLM_FFPlayer2Open);
    ASSERT_FALSE(History.Lines().empty());
    EXPECT_TRUE(History.Lines().back().ends_with("-> " + error)) << History.Lines().back();
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Form->Duration(), 0);
    EXPECT_EQ(Form->Markers(), (TTrimMarkers{10, 10}));  // no duration: both at the bar's start
    Form->close();
}

// Missing media libraries and an SDL copy that may not be loaded: each reported with its text and
// mark, written to the history, and the window stays open without a picture; playing again once
// the libraries are back opens the file.
TEST_F(ClipFormTest, LibraryAndSDLFailuresAreReportedAndLeaveTheWindowWithoutAPicture) {
    TVideoFile job = ProbedJob("gop10.mp4");
    {
        test::TMissingMediaLibrary missing;
        Form->SetJob(job);
        Form->show();
        ASSERT_TRUE(test::PumpUntil([&] { return !Reporter.Reports.empty(); }, 10s));
        ASSERT_EQ(Reporter.Reports.size(), 1u);
        const std::string error = Form->Player().LastErrMsg();
        EXPECT_NE(error.find(test::TMissingMediaLibrary::MissingFile), std::string::npos) << error;
        EXPECT_EQ(Reporter.Reports[0].first, "Error Loading AV Lib: " + error);
        EXPECT_EQ(Reporter.Reports[0].second, CLM_FFPlayer2LoadAVLib);
        ASSERT_FALSE(History.Lines().empty());
        EXPECT_TRUE(History.Lines().back().ends_with("-> " + error)) << History.Lines().back();
        EXPECT_TRUE(Form->isVisible());
        EXPECT_EQ(Form->Player().State(), nullptr);
        EXPECT_FALSE(Form->Player().SDLLibLoaded());
        Form->close();
    }
    Reporter.Reports.clear();
    {
        test::TUnsafeSDLFolder unsafe;
        test::LoadEngineLibraries();
        Form->show();
        ASSERT_TRUE(test::PumpUntil([&] { return !Reporter.Reports.empty(); }, 10s));
        ASSERT_EQ(Reporter.Reports.size(), 1u);
        EXPECT_EQ(Reporter.Reports[0], (std::pair<std::string, std::string>("Error loading SDL library", CLM_SDlLibLoad)));
        EXPECT_NE(History.Lines().back().find(test::TUnsafeSDLFolder::Reason), std::string::npos);
        EXPECT_EQ(History.Lines().back().find("-> "), std::string::npos) << "a bare line: " << History.Lines().back();
        EXPECT_EQ(Form->Player().State(), nullptr);
        // "Play full video" tries again, and fails the same way while the folder stays unsafe.
        Form->btnPlay->click();
        EXPECT_EQ(Reporter.Reports.size(), 2u);
    }
    Form->btnPlay->click();
    EXPECT_TRUE(test::PumpUntil([&] { return Form->CurrentPosition() > 0; }, 20s));
    EXPECT_EQ(Reporter.Reports.size(), 2u);
    Form->close();
}

TEST_F(ClipFormTest, AnAudioJobPlaysAndTakesItsRangeFromThePositions) {
    TVideoFile job = ProbedJob("audio.mp3");
    ASSERT_TRUE(job.isSourceAudioFormat);
    ASSERT_TRUE(ShowAndPlay(job, 500000));
    Form->btnSetStart->click();
    EXPECT_GT(Form->TrimStart(), 500000);
    EXPECT_TRUE(WasReported(Form->TrimStart()));
    EXPECT_GT(Form->Markers().StartX, 10);
    Form->close();
}

}  // namespace
}  // namespace vidorra
