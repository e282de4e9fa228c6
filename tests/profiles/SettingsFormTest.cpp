// The settings editor on the offscreen platform, shown modally as the main window shows it: the
// boxes it fills, typing and choosing, "OK", "Default" and "Cancel".
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>

#include "../diagnostics/WidgetTestApplication.h"
#include "ProfilesTestSupport.h"
#include "RecordingReporter.h"
#include "SettingsForm.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh catalogue filled as at start-up, two ten-second jobs and a new editor
// whose warnings and job-change notices are counted instead of shown; the current format is
// profile 0's format 1, and only job 1 is on it.
class SettingsFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::FillTestCatalogue(catalogue);
        // Replacing profile 0's second format with the editable one gives the editor every choice
        // list, and its title "MP4 H.264" is what edProfile shows.
        Format() = test::EditableFormat();
        catalogue.CurrentProfileIndex = 0;
        catalogue.CurrentFormatIndex = 1;
        // Job 0 stays on format 0 (2000000 and 128000 bit/s), so edits to format 1 change only job
        // 1's estimate, and the tests can tell the two apart.
        jobs[1].FormatInd = 1;
        form = std::make_unique<Tsettingsform>(catalogue, reporter);
        form->ShowWarning = [this](const std::string& AText) { warnings.push_back(AText); };
        form->OnJobsChanged = [this] { ++jobsChanged; };
    }

    // A reference into the catalogue itself, so tests read back exactly what the editor stored or
    // left alone.
    TFormat& Format() { return catalogue.ProfileList[0].Formats[1]; }

    // Shows the window modally and runs AAction once it is up; the window is closed afterwards
    // if the action left it open. Answers ShowModal's result.
    int WhileShown(const std::function<void()>& AAction) {
        // The action is queued before ShowModal because ShowModal does not return until the window
        // closes; the zero-delay shot fires inside its modal loop, once the window is up.
        QTimer::singleShot(0, form.get(), [this, AAction] {
            EXPECT_TRUE(form->isVisible());
            EXPECT_TRUE(form->isModal());
            AAction();
            if (form->isVisible()) form->reject();
        });
        return form->ShowModal(jobs);
    }
    void TypeResolution(const QString& AText) {
        // keyClicks adds to the text already there, so without the clear the typed text would
        // follow "1280*720".
        form->cmbVideoResolution->lineEdit()->clear();
        QTest::keyClicks(form->cmbVideoResolution->lineEdit(), AText);
    }
    static void Choose(QComboBox* ABox, const QString& ALabel) {
        // findText matches the shown label, not the stored value before the '$'; a failing
        // ASSERT_GE leaves only this helper, not the test that called it.
        const int index = ABox->findText(ALabel);
        ASSERT_GE(index, 0) << ALabel.toStdString();
        ABox->setCurrentIndex(index);
    }

    // Members are built in declaration order: the application exists before any widget, and the
    // reporter before the catalogue that is given it.
    QApplication& application = test::WidgetTestApplication();
    test::TRecordingReporter reporter;
    TCatalogue catalogue{"", reporter};
    TJobList jobs = test::TenSecondJobs(2);
    std::unique_ptr<Tsettingsform> form;
    std::vector<std::string> warnings;
    int jobsChanged = 0;
    test::TWatchdog watchdog{60s, "a settings editor test hangs"};
};

TEST_F(SettingsFormTest, ShowsTheCurrentFormatInBoxesCaptionedAsDesigned) {
    EXPECT_EQ(form->windowTitle(), "Profile Settings");
    QStringList labels;
    for (const QLabel* label : form->findChildren<QLabel*>()) labels << label->text();
    labels.sort();
    // Sorted so that only the captions count; "Bit Rate:" and "Encoder:" appear twice, once for
    // video and once for audio.
    EXPECT_EQ(labels, (QStringList{"Bit Rate:", "Bit Rate:", "Channels:", "Encoder:", "Encoder:", "Frame Rate:",
                                   "LUFS", "Loudness:", "Profile:", "Resolution:", "Sample Rate:"}));
    QStringList groups;
    for (const QGroupBox* group : form->findChildren<QGroupBox*>()) groups << group->title();
    EXPECT_EQ(groups, (QStringList{"Video", "Audio"}));
    EXPECT_EQ(form->btnOK->text(), "OK");
    EXPECT_EQ(form->btnCancel->text(), "Cancel");
    EXPECT_EQ(form->btnDefault->text(), "Default");

    WhileShown([this] {
        EXPECT_EQ(form->edProfile->text(), "MP4 H.264");
        EXPECT_TRUE(form->edProfile->isReadOnly());
        EXPECT_TRUE(form->cmbVideoResolution->isEditable());
        // Width 1280 and Height 720 match the list entry "1280x720$1280*720", which is shown by
        // its label; the box holds all three listed entries.
        EXPECT_EQ(form->cmbVideoResolution->currentText(), "1280*720");
        EXPECT_EQ(form->cmbVideoResolution->count(), 3);
        EXPECT_EQ(form->cmbVideoEncoder->currentText(), "H.264");
        EXPECT_EQ(form->cmbVideoFrameRate->currentText(), "29.97 fps");
        EXPECT_EQ(form->cmbVideoBitRate->currentText(), "2500 kbps");
        EXPECT_EQ(form->cmbAudioEncoder->currentText(), "AAC");
        EXPECT_EQ(form->cmbSampleRate->currentText(), "44100 Hz");
        EXPECT_EQ(form->cmbChannel->currentText(), "Stereo");
        EXPECT_EQ(form->cmbAudioBitRate->currentText(), "128 kbps");
        // Every stored value of the editable format is among its box's entries, so each box except
        // the loudness one is enabled.
        for (const QComboBox* box : form->findChildren<QComboBox*>())
            if (box != form->cmbLoudness) {
                EXPECT_TRUE(box->isEnabled());
            }
        EXPECT_FALSE(form->cmbLoudness->isEnabled());  // no current job to give a loudness to
    });
}

TEST_F(SettingsFormTest, OkStoresATypedResolutionAndTheChoicesAndEstimatesEveryJob) {
    const int result = WhileShown([this] {
        // Worked estimate for job 1 after OK: (800000 + 128000) / 8000 x 10 / 1024 = 1160 / 1024,
        // about 1.13 megabytes.
        TypeResolution("720*576");
        Choose(form->cmbVideoBitRate, "800 kbps");
        Choose(form->cmbChannel, "Mono");
        form->btnOK->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(Format().Width, "720");
    EXPECT_EQ(Format().Height, "576");
    EXPECT_EQ(Format().VideoBitRate, "800000");
    EXPECT_EQ(Format().Channel, "1");
    EXPECT_EQ(Format().VideoCodecName, "libx264");
    EXPECT_TRUE(Format().AreSettingsChanged);
    EXPECT_EQ(catalogue.LastEditedProfileIndex, 0);
    EXPECT_EQ(catalogue.LastEditedFormatIndex, 1);
    EXPECT_EQ(catalogue.SavedFormatValues.Width, "720");
    EXPECT_DOUBLE_EQ(jobs[1].EstimatedSize, test::TenSecondEstimate(800000, 128000));
    EXPECT_DOUBLE_EQ(jobs[0].EstimatedSize, test::TenSecondEstimate(2000000, 128000));
    EXPECT_EQ(jobsChanged, 1);
}

// Each text fails one rule: 721 is odd, 62*48 is below 64*64 and 1440 is above 1280; the "0x0"
// entry added to the list is the fourth warning.
TEST_F(SettingsFormTest, AnInvalidResolutionShowsTheWarningAndTheWindowStaysOpen) {
    Format().Resolutions += ",0x0$Original size";
    // A full copy, so the final comparison shows that the bit rate chosen before the failed OKs
    // was not stored either.
    const TFormat before = Format();
    WhileShown([this] {
        Choose(form->cmbVideoBitRate, "800 kbps");
        for (const char* text : {"721*576", "62*48", "1920*1440"}) {
            TypeResolution(text);
            EXPECT_EQ(form->cmbVideoResolution->currentText(), text);
            form->btnOK->click();
            EXPECT_TRUE(form->isVisible()) << text;
        }
        // An item of the list that is not a width and a height.
        Choose(form->cmbVideoResolution, "Original size");
        form->btnOK->click();
        EXPECT_TRUE(form->isVisible());
        form->btnCancel->click();
    });
    ASSERT_EQ(warnings.size(), 4u);
    for (const std::string& warning : warnings)
        EXPECT_EQ(warning, "Please input valid resolution. Both width and height must be multiples of 2, and range "
                           "from 64*64 to 1920*1280.");
    EXPECT_EQ(Format(), before);
    // Nothing was ever stored, so the last-edited index keeps its value of -1.
    EXPECT_EQ(catalogue.LastEditedFormatIndex, -1);
    EXPECT_EQ(jobsChanged, 0);
}

// With no width and height the box stays empty and disabled, and OK gives no resolution warning
// for it.
TEST_F(SettingsFormTest, AnAudioOnlyFormatHasAnEmptyDisabledResolutionAndStores) {
    Format().Width.clear();
    Format().Height.clear();
    const int result = WhileShown([this] {
        EXPECT_EQ(form->cmbVideoResolution->currentText(), "");
        EXPECT_FALSE(form->cmbVideoResolution->isEnabled());
        Choose(form->cmbAudioBitRate, "192 kbps");
        form->btnOK->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(Format().AudioBitRate, "192000");
    EXPECT_EQ(Format().Width, "");
    EXPECT_EQ(catalogue.SavedFormatValues.Width, "");
}

TEST_F(SettingsFormTest, AStoredValueThatIsNotOfferedLeavesItsBoxEmptyDisabledAndTheFieldAlone) {
    // 22050 is not among the two offered rates, so the box shows no entry while still holding
    // both.
    Format().SampleRate = "22050";
    WhileShown([this] {
        EXPECT_EQ(form->cmbSampleRate->currentText(), "");
        EXPECT_EQ(form->cmbSampleRate->count(), 2);
        EXPECT_FALSE(form->cmbSampleRate->isEnabled());
        EXPECT_TRUE(form->cmbChannel->isEnabled());
        form->btnOK->click();
    });
    // OK keeps the unoffered value rather than clearing it, and does not count it as a change.
    EXPECT_EQ(Format().SampleRate, "22050");
    EXPECT_FALSE(Format().AreSettingsChanged);
}

TEST_F(SettingsFormTest, OkWithoutChangesKeepsTheChangedFlagButMakesTheFormatTheLastEdited) {
    // Even an OK without edits makes this format the last edited and notifies the jobs once.
    WhileShown([this] { form->btnOK->click(); });
    EXPECT_FALSE(Format().AreSettingsChanged);
    EXPECT_EQ(catalogue.LastEditedProfileIndex, 0);
    EXPECT_EQ(catalogue.LastEditedFormatIndex, 1);
    EXPECT_EQ(jobsChanged, 1);
}

TEST_F(SettingsFormTest, DefaultShowsTheStoredValuesAgainAndCancelStoresNothing) {
    const TFormat before = Format();
    const int result = WhileShown([this] {
        TypeResolution("640*360");
        Choose(form->cmbVideoEncoder, "MPEG-4 Visual");
        Choose(form->cmbVideoFrameRate, "25 fps");
        Choose(form->cmbAudioEncoder, "MP3");
        // Default brings back the format's stored values, dropping the four choices just made; the
        // bit rate chosen afterwards is then thrown away by Cancel.
        form->btnDefault->click();
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->cmbVideoResolution->currentText(), "1280*720");
        EXPECT_EQ(form->cmbVideoEncoder->currentText(), "H.264");
        EXPECT_EQ(form->cmbVideoFrameRate->currentText(), "29.97 fps");
        EXPECT_EQ(form->cmbAudioEncoder->currentText(), "AAC");
        Choose(form->cmbVideoBitRate, "800 kbps");
        form->btnCancel->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(Format(), before);
    EXPECT_EQ(catalogue.LastEditedFormatIndex, -1);
    EXPECT_EQ(jobsChanged, 0);
}

TEST_F(SettingsFormTest, LoudnessIsTheCurrentJobsOwnAndApplyToAllGivesItToEveryJob) {
    // Jobs start at -23 and 0 in each case: only the current job gets the choice unless Apply to
    // all; choosing Off stores 0; with no current job the box is disabled and both values stay.
    const struct {
        const char* Case;
        int Job;            // the current job; -1 none
        bool ApplyToAll;
        const char* Chosen; // nullptr: the box is disabled
        std::vector<double> After;
    } cases[] = {
        {"the current job only", 1, false, "-16 LUFS (podcasts, mobile)", {-23, -16}},
        {"every job with Apply to all", 1, true, "-14 LUFS (streaming)", {-14, -14}},
        {"off again", 0, false, "Off", {0, 0}},
        {"no current job: disabled and nothing stored", -1, true, nullptr, {-23, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        jobs[0].Loudness = -23;
        jobs[1].Loudness = 0;
        // The lambdas hold c by reference, which is sound because WhileShown returns before the
        // loop moves on to the next case.
        form->CurrentJobIndex = [&c] { return c.Job; };
        form->ApplyToAll = [&c] { return c.ApplyToAll; };
        WhileShown([&] {
            EXPECT_EQ(form->cmbLoudness->count(), 5);
            EXPECT_EQ(form->cmbLoudness->currentText().toStdString(), c.Job == 0 ? "-23 LUFS (EBU R128 broadcast)" : "Off");
            EXPECT_EQ(form->cmbLoudness->isEnabled(), c.Chosen != nullptr);
            if (c.Chosen) {
                Choose(form->cmbLoudness, c.Chosen);
                // Default shows the job's own loudness again, so the choice is made once more for
                // OK to store it.
                form->btnDefault->click();  // shows the job's value again
                EXPECT_EQ(form->cmbLoudness->currentText().toStdString(), c.Job == 0 ? "-23 LUFS (EBU R128 broadcast)" : "Off");
                Choose(form->cmbLoudness, c.Chosen);
            }
            form->btnOK->click();
        });
        EXPECT_EQ((std::vector<double>{jobs[0].Loudness, jobs[1].Loudness}), c.After);
    }
    // Cancel stores nothing.
    form->CurrentJobIndex = [] { return 0; };
    WhileShown([this] {
        Choose(form->cmbLoudness, "-14 LUFS (streaming)");
        form->btnCancel->click();
    });
    EXPECT_EQ(jobs[0].Loudness, -23);
}

// "Other...": a target typed beside the box, in tenths; a job's target that is not named shows as
// "Other..." with its number; a typed text that is no target warns, keeps the window open and
// stores nothing.
TEST_F(SettingsFormTest, OtherTakesATypedLoudnessTarget) {
    form->CurrentJobIndex = [] { return 0; };
    form->ApplyToAll = [] { return false; };
    const struct {
        const char* Typed;
        double Stored;  // jobs[0].Loudness after "OK"
        bool Warned;
    } cases[] = {{"-24", -24, false}, {" -18.5 ", -18.5, false}, {"-41", 0, true}, {"-24.25", 0, true}, {"", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        // Reset to 0, which shows as Off, so each case starts with the typed-target box disabled.
        jobs[0].Loudness = 0;
        warnings.clear();
        WhileShown([&] {
            EXPECT_FALSE(form->edLoudness->isEnabled());  // Off is chosen
            Choose(form->cmbLoudness, "Other...");
            EXPECT_TRUE(form->edLoudness->isEnabled());
            form->edLoudness->clear();
            QTest::keyClicks(form->edLoudness, c.Typed);
            form->btnOK->click();
            // The window stays open only when the typed text warned; WhileShown then closes it
            // without storing, so the loudness stays 0.
            EXPECT_EQ(form->isVisible(), c.Warned);
        });
        EXPECT_EQ(jobs[0].Loudness, c.Stored);
        EXPECT_EQ(warnings, c.Warned ? std::vector<std::string>{InvalidLoudnessWarning} : std::vector<std::string>{});
    }
    // A target that is not named comes back as "Other..." with its number, and stays on "OK".
    jobs[0].Loudness = -24.5;
    WhileShown([this] {
        EXPECT_EQ(form->cmbLoudness->currentText().toStdString(), "Other...");
        EXPECT_EQ(form->edLoudness->text().toStdString(), "-24.5");
        EXPECT_TRUE(form->edLoudness->isEnabled());
        form->btnOK->click();
    });
    EXPECT_EQ(jobs[0].Loudness, -24.5);
}

}  // namespace
}  // namespace vidorra
