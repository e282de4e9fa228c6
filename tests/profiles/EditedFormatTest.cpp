// A format edited in the settings editor, end to end through the main window: a clip dropped on it,
// the shipped H.264 format set to 640*360 at 800 kbit/s in the editor that "Advanced..." opens,
// converted with the convert button (the real encoder) to that size and about that bit rate
// (probed); the window closed (its settings written) and a second main window started on the same
// settings file has the edited values back in that format, and its editor shows them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <filesystem>

#include "../Src/FFmpegEngineTestSupport.h"
#include "BottomPanel.h"
#include "ConversionRun.h"
#include "MainFormHarness.h"
#include "SkinButton.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// Runs ACommand, which shows the editor modally, and AAction while the editor is up (the editor is
// closed afterwards if AAction left it open); tells whether the editor showed.
bool WhileEditing(test::TMainFormHarness& AHarness, const std::function<void()>& ACommand,
                  const std::function<void(Tsettingsform&)>& AAction) {
    Tsettingsform& editor = *AHarness.SettingsForm;
    bool shown = false;
    QTimer timer;  // gone with this call, should ACommand show nothing
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &editor, [&] {
        shown = editor.isVisible();
        AAction(editor);
        if (editor.isVisible()) editor.reject();
    });
    timer.start(0);
    ACommand();  // returns when the editor closes
    return shown;
}

void Choose(QComboBox* ABox, const QString& ALabel) {
    const int index = ABox->findText(ALabel);
    ASSERT_GE(index, 0) << ALabel.toStdString();
    ABox->setCurrentIndex(index);
}

TEST(EditedFormatTest, EditedThroughTheMainWindowConvertsToItsSizeAndBitRateAndComesBackAfterARestart) {
    test::TWatchdog watchdog(180s, "the edited format's conversion or the restart hangs");
    test::TTempDir home;
    test::THarnessOptions options;
    options.SettingsFile = home.File("Vidorra.conf");
    TFormat shipped;
    {
        test::TMainFormHarness first(options);
        TMainForm& main = first.Form();
        TCatalogue& catalogue = main.Catalogue();
        const TFormat* format = catalogue.Format(0, 0);
        ASSERT_NE(format, nullptr);
        ASSERT_EQ(format->Title, "MP4 H.264 Video");
        ASSERT_EQ(format->VideoCodecName, "libx264");
        shipped = *format;
        const std::string output = first.Temp.File("out");
        std::filesystem::create_directory(output);
        main.BottomPanel->edOutput->setText(QString::fromStdString(output));
        first.Drop({test::TestMedia("busy.mp4")});
        ASSERT_EQ(main.Jobs().size(), 1u);
        ASSERT_EQ(main.Jobs()[0].ProfileInd, 0);
        ASSERT_EQ(main.Jobs()[0].FormatInd, 0);
        const double shippedEstimate = main.Jobs()[0].EstimatedSize;

        // The user opens the editor, picks 640*360 from the list and 800 kbps, and presses "OK".
        bool closedByOK = false;
        QPushButton* advanced = main.BottomPanel->btnAdvanced;
        ASSERT_TRUE(advanced->isEnabled());
        ASSERT_TRUE(WhileEditing(first, [&] { advanced->click(); }, [&](Tsettingsform& AEditor) {
            EXPECT_EQ(AEditor.edProfile->text().toStdString(), "MP4 H.264 Video");
            Choose(AEditor.cmbVideoResolution, "640*360");
            Choose(AEditor.cmbVideoBitRate, "800 kbps");
            AEditor.btnOK->click();
            closedByOK = !AEditor.isVisible();
        }));
        ASSERT_TRUE(closedByOK);
        ASSERT_TRUE(first.Reporter.Reports.empty()) << first.Reporter.Reports[0].first;
        EXPECT_EQ(format->Width, "640");
        EXPECT_EQ(format->Height, "360");
        EXPECT_EQ(format->VideoBitRate, "800000");
        EXPECT_LT(main.Jobs()[0].EstimatedSize, shippedEstimate);

        main.btnConvert->click();  // returns when the progress window closes
        ASSERT_TRUE(test::PumpUntil([&] { return !main.Conversion().Running(); }, 120s));
        ASSERT_TRUE(first.Reporter.Reports.empty()) << first.Reporter.Reports[0].first;
        EXPECT_EQ(first.LastHistoryText(), "Conversion successfully done.");

        const test::TProbe probe = test::Probe(output + "/busy.mp4");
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
        std::printf("video: %d x %d, %.0f bit/s over %.2f s (asked 800000)\n", video->Width, video->Height, bitRate,
                    seconds);
        EXPECT_NEAR(bitRate, 800000, 800000 * 0.25);

        // Closing the window writes its settings.
        main.close();
        ASSERT_TRUE(first.Reporter.Reports.empty()) << first.Reporter.Reports[0].first;
    }

    // The program started again: the second window reads the same settings file at start-up.
    test::TMainFormHarness second(options);
    TCatalogue& catalogue = second.Form().Catalogue();
    EXPECT_EQ(catalogue.LastEditedProfileIndex, 0);
    EXPECT_EQ(catalogue.LastEditedFormatIndex, 0);
    const TFormat* again = catalogue.Format(0, 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Width, "640");
    EXPECT_EQ(again->Height, "360");
    EXPECT_EQ(again->VideoBitRate, "800000");
    EXPECT_EQ(again->FrameRate, shipped.FrameRate);
    EXPECT_EQ(again->AudioBitRate, shipped.AudioBitRate);
    EXPECT_EQ(again->VideoCodecName, shipped.VideoCodecName);
    // The copy of the same format in "All Profiles" was not edited.
    const int allProfiles = static_cast<int>(catalogue.ProfileList.size()) - 1;
    ASSERT_EQ(catalogue.Format(allProfiles, 0)->Title, shipped.Title);
    EXPECT_EQ(catalogue.Format(allProfiles, 0)->Width, shipped.Width);

    // The "Advanced..." command shows the edited values.
    EXPECT_TRUE(WhileEditing(second, [&] { second.Form().AdvancedClick(); }, [&](Tsettingsform& AEditor) {
        EXPECT_EQ(AEditor.cmbVideoResolution->currentText().toStdString(), "640*360");
        EXPECT_EQ(AEditor.cmbVideoBitRate->currentText().toStdString(), "800 kbps");
        EXPECT_EQ(AEditor.edProfile->text().toStdString(), "MP4 H.264 Video");
        AEditor.btnCancel->click();
    }));
    EXPECT_TRUE(second.Reporter.Reports.empty()) << second.Reporter.Reports[0].first;
}

}  // namespace
}  // namespace vidorra
