// A format edited in the settings editor, end to end: the shipped catalogue's H.264 format set to
// 640*360 at 800 kbit/s converts a clip to that size and about that bit rate (conversion built as
// the window builds it, run by the encoder, output probed), and after a restart (settings written,
// read back and put into the catalogue at start-up) the editor shows the edited values again.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <mutex>

#include "../Src/FFmpegEngineTestSupport.h"
#include "../diagnostics/WidgetTestApplication.h"
#include "ActionHistory.h"
#include "ConversionBuilder.h"
#include "ConversionTestSupport.h"
#include "EncoderAdapter.h"
#include "JobProbe.h"
#include "RecordingReporter.h"
#include "Settings.h"
#include "SettingsForm.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// The catalogue as the main window reads it at start-up, with the settings from AStore.
std::unique_ptr<TCatalogue> StartUp(TErrorReporter& AReporter, QSettings& AStore, const std::string& ADocuments,
                                    TUserFolders& AFolders) {
    auto catalogue = std::make_unique<TCatalogue>(CatalogueFolder(test::BinDir()), AReporter);
    catalogue->LoadProfileIcons();
    catalogue->ReadProfiles();
    catalogue->ReadFormats();
    LoadSettings(AFolders, *catalogue, AStore, ADocuments);
    catalogue->DistributeFormats();
    return catalogue;
}

// Shows the editor for the current format and runs AAction while it is up.
void WhileEditing(Tsettingsform& AForm, TJobList& AJobs, const std::function<void()>& AAction) {
    QTimer::singleShot(0, &AForm, [&AForm, AAction] {
        AAction();
        if (AForm.isVisible()) AForm.reject();
    });
    AForm.ShowModal(AJobs);
}

void Choose(QComboBox* ABox, const QString& ALabel) {
    const int index = ABox->findText(ALabel);
    ASSERT_GE(index, 0) << ALabel.toStdString();
    ABox->setCurrentIndex(index);
}

TEST(EditedFormatTest, ConvertsToTheEditedSizeAndBitRateAndComesBackAfterARestart) {
    test::WidgetTestApplication();
    test::LoadEngineLibraries();
    test::TWatchdog watchdog(120s, "the edited format's conversion hangs");
    test::TTempDir home;
    test::TTempDir output;
    QSettings store(QString::fromStdString(home.File("Vidorra.conf")), QSettings::IniFormat);
    test::TRecordingReporter reporter;
    test::TRecordingMessages messages;
    TActionHistory history;

    TUserFolders folders;
    std::unique_ptr<TCatalogue> catalogue = StartUp(reporter, store, home.Path(), folders);
    ASSERT_TRUE(reporter.Reports.empty()) << reporter.Reports[0].first;
    const TFormat* format = catalogue->Format(0, 0);
    ASSERT_NE(format, nullptr);
    ASSERT_EQ(format->Title, "MP4 H.264 Video");
    ASSERT_EQ(format->VideoCodecName, "libx264");
    const TFormat shipped = *format;

    TFFEncoder encoder;
    encoder.SetVerbose(-1);
    TFFEncoderConversion adapter(encoder);
    TJobList jobs;
    ASSERT_TRUE(AddMediaFile(test::TestMedia("busy.mp4"), encoder.Decoder(), *catalogue, jobs, history, messages));
    ASSERT_EQ(jobs[0].ProfileInd, 0);
    ASSERT_EQ(jobs[0].FormatInd, 0);
    const double shippedEstimate = jobs[0].EstimatedSize;

    // The user opens the editor, picks 640*360 from the list and 800 kbps, and presses "OK".
    {
        Tsettingsform editor(*catalogue, reporter);
        WhileEditing(editor, jobs, [&] {
            Choose(editor.cmbVideoResolution, "640*360");
            Choose(editor.cmbVideoBitRate, "800 kbps");
            editor.btnOK->click();
        });
    }
    ASSERT_TRUE(reporter.Reports.empty()) << reporter.Reports[0].first;
    EXPECT_EQ(format->Width, "640");
    EXPECT_EQ(format->Height, "360");
    EXPECT_EQ(format->VideoBitRate, "800000");
    EXPECT_LT(jobs[0].EstimatedSize, shippedEstimate);

    // Start Conversion, as the window runs it.
    std::mutex lock;
    std::vector<TTerminateInfo> notices;
    adapter.OnTerminate = [&](TConversionEncoder&, const TTerminateInfo& AInfo) {
        std::lock_guard guard(lock);
        notices.push_back(AInfo);
    };
    TConversionState state;
    TConversionBuilder builder(state, adapter, reporter, history, messages);
    TConversionChoices choices;
    choices.OutputFolder = output.Path();
    ASSERT_TRUE(builder.BuildConversion(jobs, *catalogue, choices));
    ASSERT_TRUE(test::PumpUntil(
        [&] {
            std::lock_guard guard(lock);
            return !notices.empty() && notices.back().TaskIndex < 0;
        },
        90s));
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_TRUE(notices[0].Finished);
        EXPECT_FALSE(notices[0].Exception) << notices[0].ExceptionMsg;
    }
    adapter.ClearTasks();

    const test::TProbe probe = test::Probe(output.File("busy.mp4"));
    ASSERT_TRUE(probe.Opened);
    const auto video = std::find_if(probe.Streams.begin(), probe.Streams.end(),
                                    [](const test::TProbedStream& s) { return s.Type == AVMEDIA_TYPE_VIDEO; });
    ASSERT_NE(video, probe.Streams.end());
    EXPECT_EQ(video->Codec, AV_CODEC_ID_H264);
    EXPECT_EQ(video->Width, 640);
    EXPECT_EQ(video->Height, 360);
    const double seconds = video->End - video->FirstPts;
    ASSERT_GT(seconds, 2.5);
    const double bitRate = static_cast<double>(video->Bytes) * 8 / seconds;
    std::printf("video: %d x %d, %.0f bit/s over %.2f s (asked 800000)\n", video->Width, video->Height, bitRate, seconds);
    EXPECT_NEAR(bitRate, 800000, 800000 * 0.25);

    // Closing the window writes the settings; the next start reads them into the catalogue.
    SaveSettings(folders, *catalogue, store, reporter);
    ASSERT_TRUE(reporter.Reports.empty()) << reporter.Reports[0].first;
    catalogue.reset();
    TUserFolders restartedFolders;
    std::unique_ptr<TCatalogue> restarted = StartUp(reporter, store, home.Path(), restartedFolders);
    const TFormat* again = restarted->Format(0, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Width, "640");
    EXPECT_EQ(again->Height, "360");
    EXPECT_EQ(again->VideoBitRate, "800000");
    EXPECT_EQ(again->FrameRate, shipped.FrameRate);
    EXPECT_EQ(again->AudioBitRate, shipped.AudioBitRate);
    EXPECT_EQ(again->VideoCodecName, shipped.VideoCodecName);
    // The copy of the same format in "All Profiles" was not edited.
    const int allProfiles = static_cast<int>(restarted->ProfileList.size()) - 1;
    ASSERT_EQ(restarted->Format(allProfiles, 0)->Title, shipped.Title);
    EXPECT_EQ(restarted->Format(allProfiles, 0)->Width, shipped.Width);

    Tsettingsform editor(*restarted, reporter);
    TJobList noJobs;
    WhileEditing(editor, noJobs, [&] {
        EXPECT_EQ(editor.cmbVideoResolution->currentText(), "640*360");
        EXPECT_EQ(editor.cmbVideoBitRate->currentText(), "800 kbps");
        EXPECT_EQ(editor.edProfile->text(), "MP4 H.264 Video");
    });
    EXPECT_TRUE(reporter.Reports.empty());
}

}  // namespace
}  // namespace vidorra
