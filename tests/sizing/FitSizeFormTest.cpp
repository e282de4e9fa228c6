// "Fit into size...": when the command is offered and its hint, the window's choice read from and
// written to a job, the line under the size; then the window itself on the offscreen platform,
// shown modally as the main window shows it: a usual limit with one click, a typed size, "Off",
// a size too small for the sound that "OK" cannot store, and "Cancel".
#include <gtest/gtest.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>

#include "../diagnostics/WidgetTestApplication.h"
#include "ConversionTestSupport.h"
#include "FitSizeEditing.h"
#include "FitSizeForm.h"
#include "RecordingReporter.h"
#include "TargetSize.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// A minute of a picture with sound, converted with the test catalogue's MP4 H.264 format.
TVideoFile MinuteJob() {
    TVideoFile job;
    job.SourceTitleExt = "talk.mp4";
    job.TimeEnd = job.TrimmedLength = 60000000;
    return job;
}

TEST(FitSizeEditing, TheCommandIsOfferedWhereAFormatCanTakeASizeOrOneIsSet) {
    test::TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    TFormat lossless = test::VideoFormat();
    lossless.Title = "FFV1";
    lossless.VideoCodecName = "ffv1";
    test::FillCatalogue(catalogue, {test::VideoFormat(), lossless});
    TVideoFile job = MinuteJob();
    TVideoFile losslessJob = job;
    losslessJob.FormatInd = 1;
    TVideoFile sizedLosslessJob = losslessJob;
    sizedLosslessJob.TargetSize = 25000000;
    const std::string hint =
        "Cannot fit into a size: the video encoder of \"FFV1\" (ffv1) keeps no bit rate that a size could set.";
    const struct {
        const TVideoFile* Job;
        bool JobItems;
        bool Enabled;
        std::string Hint;
    } cases[] = {
        {&job, true, true, ""},
        {&job, false, false, ""},  // before files are added, or the grid's menu after Clear All
        {nullptr, true, false, ""},
        {&losslessJob, true, false, hint},
        {&sizedLosslessJob, true, true, ""},  // so that its size can be set off
    };
    for (const auto& c : cases) {
        const TFitSizeCommand command = FitSizeCommandState(c.Job, catalogue, c.JobItems);
        EXPECT_EQ(command.Enabled, c.Enabled);
        EXPECT_EQ(command.Hint, c.Hint);
    }
}

TEST(FitSizeEditing, TheChoiceComesFromTheJobAndGoesBackInBytes) {
    TVideoFile job = MinuteJob();
    EXPECT_EQ(FitSizeChoiceOf(job), (TFitSizeChoice{false, DefaultTargetMegabytes}));
    job.TargetSize = 8388608;
    EXPECT_EQ(FitSizeChoiceOf(job), (TFitSizeChoice{true, 8.388608}));
    EXPECT_EQ(TargetSizeOf({true, 8.388608}), 8388608);
    EXPECT_EQ(TargetSizeOf({true, 9.5}), 9500000);
    EXPECT_EQ(TargetSizeOf({false, 9.5}), TargetSizeOff);
}

TEST(FitSizeEditing, TheLineUnderTheSizeSaysHowItDividesOrWhyItCannot) {
    const TFormat format = test::VideoFormat();
    TFormat lossless = format;
    lossless.Title = "FFV1";
    lossless.VideoCodecName = "ffv1";
    TVideoFile job = MinuteJob();
    TVideoFile silent = job;
    silent.SourceHasAudio = false;
    const struct {
        const TVideoFile* Job;
        const TFormat* Format;
        TFitSizeChoice Choice;
        bool Acceptable;
        const char* Text;
    } cases[] = {
        {&job, &format, {false, 25}, true, "The format's own bit rates apply."},
        {&job, &format, {true, 25}, true,
         "Picture 3130 kbit/s and sound 128 kbit/s over 00:01:00, in two passes; the file comes out between 24.00 MB "
         "and 25.00 MB."},
        {&silent, &format, {true, 25}, true,
         "Picture 3263 kbit/s, no sound over 00:01:00, in two passes; the file comes out between 24.00 MB and 25.00 "
         "MB."},
        {&job, &format, {true, 200}, true,
         "Picture 25997 kbit/s and sound 128 kbit/s over 00:01:00, in two passes; the file comes out between 192.00 "
         "MB and 200.00 MB. That is far more than the format's own 2500 kbit/s: the picture may need less, and the "
         "file come out smaller."},
        {&job, &format, {true, 0.5}, false, "Too small: its sound alone takes 0.96 MB over 00:01:00."},
        {&job, &lossless, {true, 25}, false,
         "Not for this format: the video encoder of \"FFV1\" (ffv1) keeps no bit rate that a size could set."},
        {&job, &lossless, {false, 25}, true, "The format's own bit rates apply."},
    };
    for (const auto& c : cases) {
        const TFitSizePreview preview = PreviewFitSize(*c.Job, c.Format, c.Choice);
        EXPECT_EQ(preview.Acceptable, c.Acceptable) << c.Text;
        EXPECT_EQ(preview.Text, c.Text);
    }
    EXPECT_EQ(FitSizeJobText(job, &format), "talk.mp4 to MP4 H.264 Video, 00:01:00");
}

// Two sound tracks in the source.
std::vector<TSourceTrack> TwoSoundTracks() {
    std::vector<TSourceTrack> tracks;
    for (int number : {1, 2}) {
        TSourceTrack audio;
        audio.StreamIndex = number;
        audio.Type = AVMEDIA_TYPE_AUDIO;
        audio.Number = number;
        audio.CodecName = "aac";
        tracks.push_back(audio);
    }
    return tracks;
}

// With the source's tracks the line counts every sound track the output keeps, and the picture
// gets what the conversion will give it.
TEST(FitSizeEditing, TheLineCountsEverySoundTrackTheOutputKeeps) {
    test::LoadEngineLibraries();
    const TFormat format = test::VideoFormat();
    const std::vector<TSourceTrack> tracks = TwoSoundTracks();
    const struct {
        TTrackSet Audio;
        const char* Sound;
    } cases[] = {
        {TTrackSet{}, " and sound 256 kbit/s (2 tracks) over"},
        {TTrackSet{false, {2}}, " and sound 128 kbit/s over"},
        {TTrackSet{false, {}}, ", no sound over"},
    };
    for (const auto& c : cases) {
        TVideoFile job = MinuteJob();
        job.Tracks.Audio = c.Audio;
        const TFitSizePreview preview = PreviewFitSize(job, &format, {true, 25}, &tracks);
        job.TargetSize = 25000000;
        const int planned = PlanTargetSize(SizeRequestFor(job, format, tracks)).VideoBitRate;
        EXPECT_TRUE(preview.Acceptable);
        EXPECT_EQ(preview.Text.rfind("Picture " + KbitRateText(planned) + c.Sound, 0), 0u) << preview.Text;
    }
    // Without the tracks, the format's one.
    EXPECT_EQ(PreviewFitSize(MinuteJob(), &format, {true, 25}).Text.rfind("Picture 3130 kbit/s and sound 128 kbit/s over", 0),
              0u);
}

class FitSizeFormTest : public ::testing::Test {
protected:
    // Shows the window modally for the job and runs AAction once it is up; the window is closed
    // afterwards if the action left it open. Answers ShowModal's result.
    bool WhileShown(const std::function<void()>& AAction) {
        QTimer::singleShot(0, &form, [this, AAction] {
            EXPECT_TRUE(form.isVisible());
            EXPECT_TRUE(form.isModal());
            AAction();
            if (form.isVisible()) form.reject();
        });
        return form.ShowModal(job, &format, tracks);
    }

    QApplication& application = test::WidgetTestApplication();
    TFormat format = test::VideoFormat();
    TVideoFile job = MinuteJob();
    std::optional<std::vector<TSourceTrack>> tracks;
    TFitSizeForm form;
    test::TWatchdog watchdog{60s, "a fit into size window test hangs"};
};

TEST_F(FitSizeFormTest, AUsualLimitWithOneClickIsStoredOnOk) {
    EXPECT_EQ(form.windowTitle(), "Fit into size");
    const bool stored = WhileShown([this] {
        EXPECT_EQ(form.lblJob->text(), "talk.mp4 to MP4 H.264 Video, 00:01:00");
        EXPECT_TRUE(form.rbOff->isChecked());
        EXPECT_EQ(form.lblPreview->text(), "The format's own bit rates apply.");
        ASSERT_EQ(form.btnLimits.size(), 4u);
        EXPECT_EQ(form.btnLimits[2]->text(), "25");
        form.btnLimits[2]->click();
        EXPECT_TRUE(form.rbFit->isChecked());
        EXPECT_EQ(form.seMegabytes->value(), 25);
        EXPECT_TRUE(form.lblPreview->text().startsWith("Picture 3130 kbit/s and sound 128 kbit/s"));
        form.btnOK->click();
    });
    EXPECT_TRUE(stored);
    EXPECT_EQ(job.TargetSize, 25000000);
}

// The window given the source's tracks counts both sound tracks the output keeps.
TEST_F(FitSizeFormTest, TheLineCountsTheSourcesSoundTracks) {
    test::LoadEngineLibraries();
    tracks = TwoSoundTracks();
    WhileShown([this] {
        form.btnLimits[2]->click();
        EXPECT_TRUE(form.lblPreview->text().contains("and sound 256 kbit/s (2 tracks) over 00:01:00"))
            << form.lblPreview->text().toStdString();
    });
}

TEST_F(FitSizeFormTest, ATypedSizeTooSmallForTheSoundCannotBeStoredAndOffCan) {
    job.TargetSize = 10000000;
    const bool stored = WhileShown([this] {
        EXPECT_TRUE(form.rbFit->isChecked());
        EXPECT_EQ(form.seMegabytes->value(), 10);
        form.seMegabytes->selectAll();
        QTest::keyClicks(form.seMegabytes, "0.5");
        EXPECT_EQ(form.lblPreview->text(), "Too small: its sound alone takes 0.96 MB over 00:01:00.");
        EXPECT_FALSE(form.btnOK->isEnabled());
        form.rbOff->click();
        EXPECT_TRUE(form.btnOK->isEnabled());
        QTest::keyClick(&form, Qt::Key_Return);  // "OK" is the default button
    });
    EXPECT_TRUE(stored);
    EXPECT_EQ(job.TargetSize, TargetSizeOff);
}

TEST_F(FitSizeFormTest, CancelLeavesTheJobAsItWas) {
    job.TargetSize = 10000000;
    EXPECT_FALSE(WhileShown([this] {
        form.btnLimits[0]->click();
        form.btnCancel->click();
    }));
    EXPECT_EQ(job.TargetSize, 10000000);
}

}  // namespace
}  // namespace vidorra
