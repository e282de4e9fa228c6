// The preview in the main window with a real player (SDL's dummy drivers, offscreen platform):
// play, pause and resume, stop, the end of the file, seeking with the slider, the volume,
// snapshots of the playing picture, failures, and the preview stopping before other work.
#include <gtest/gtest.h>

#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>

#include "ActionHistory.h"
#include "CodeLineMarks.h"
#include "JobGrid.h"
#include "MainFormHarness.h"
#include "MainMenus.h"
#include "Preview.h"
#include "PreviewPanel.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using test::TestMedia;

constexpr std::int64_t Second = 1000000;

class PreviewTest : public ::testing::Test {
protected:
    explicit PreviewTest(test::THarnessOptions AOptions = {}) : FHarness(AOptions) {}

    TMainForm& Form() { return FHarness.Form(); }
    TPreview& Preview() { return Form().Preview(); }
    TPreviewPanel& Panel() { return *Form().PreviewPanel; }
    std::string TimeText() { return Panel().lblTime->text().toStdString(); }

    void Add(const std::string& AFile) {
        FHarness.Drop({AFile});
        ASSERT_FALSE(Form().Jobs().empty());
        Form().sgList->SetCurrentRow(static_cast<int>(Form().Jobs().size()));
    }
    // Plays the current job until the player reports a position of at least AAt.
    void PlayUntil(std::int64_t AAt) {
        Panel().btnPlay->click();
        ASSERT_TRUE(test::PumpUntil([&] { return Form().FFPlayer().CurrentPTS() >= AAt; }, 20s))
            << "position " << Form().FFPlayer().CurrentPTS();
    }
    bool WaitForState(TPlayState AState) {
        return test::PumpUntil([&] { return Preview().LastState() == AState; }, 20s);
    }

    test::TWatchdog FWatchdog{120s, "the preview hangs"};
    test::TMainFormHarness FHarness;
};

TEST_F(PreviewTest, PauseThenPlayResumesWhereItStoppedWithoutOpeningAgain) {
    Add(TestMedia("twenty_seconds.mp4"));
    PlayUntil(Second);
    EXPECT_EQ(Panel().lblPreview->text().toStdString(), "Preview: twenty_seconds.mp4");
    EXPECT_TRUE(Panel().btnPause->isVisibleTo(&Panel()));
    EXPECT_FALSE(Panel().btnPlay->isVisibleTo(&Panel()));
    EXPECT_FALSE(Panel().imgPreview->isVisibleTo(&Panel()));

    Panel().btnPause->click();
    ASSERT_TRUE(WaitForState(TPlayState::psPause));
    EXPECT_TRUE(Panel().btnPlay->isVisibleTo(&Panel()));
    test::PumpUntil([] { return false; }, 300ms);
    const std::int64_t paused = Form().FFPlayer().CurrentPTS();
    const int slider = Panel().sbPosition->value();
    EXPECT_GT(slider, 0);

    // Play resumes: the positions go on from the paused one (an opening would start at 0).
    // Shared with the handler: reports still arrive while the form shuts down after the test body.
    const auto positions = std::make_shared<std::vector<std::int64_t>>();
    Form().FFPlayer().OnPosition = [positions, handler = Form().FFPlayer().OnPosition](TCustomPlayer* ASender,
                                                                                      std::int64_t APts) {
        positions->push_back(APts);
        handler(ASender, APts);
    };
    Panel().btnPlay->click();
    ASSERT_TRUE(test::PumpUntil([&] { return !positions->empty() && positions->back() > paused + Second / 2; }, 20s));
    for (std::int64_t position : *positions) EXPECT_GE(position, paused - Second / 10);
    EXPECT_GE(Panel().sbPosition->value(), slider);
    EXPECT_EQ(Form().FFPlayer().FileName(), TestMedia("twenty_seconds.mp4"));
}

TEST_F(PreviewTest, PlaysTheJobsSoundDelaySoThatItCanBeCheckedByEye) {
    // The pictures run ahead of the sound the player hands out by the job's delay of its track.
    Add(TestMedia("sync/flash_click.mp4"));
    Form().Jobs()[0].Tracks.AudioDelays = {{1, 1000}};
    // Shared with the hook, which may still run on the player's thread after the test's body.
    const auto soundPts = std::make_shared<std::atomic<std::int64_t>>(-1);
    Form().FFPlayer().SetAudioHook(true);
    Form().FFPlayer().OnAudioHook = [soundPts](TCustomPlayer*, std::int64_t APts, std::uint8_t*, int, int, int) {
        *soundPts = APts;
    };
    PlayUntil(2 * Second);
    EXPECT_EQ(Form().FFPlayer().AudioTrackDelays, (TTrackDelays{{1, 1000}}));
    std::vector<double> leads;
    for (int i = 0; i < 7; ++i) {
        test::PumpUntil([] { return false; }, 100ms);
        std::int64_t picturePts = -1;
        Form().FFPlayer().CurrentFrame(picturePts);
        const std::int64_t sound = soundPts->load();
        if (picturePts >= 0 && sound >= 0) leads.push_back(static_cast<double>(picturePts - sound) / Second);
    }
    Form().FFPlayer().SetAudioHook(false);
    ASSERT_FALSE(leads.empty());
    std::sort(leads.begin(), leads.end());
    EXPECT_NEAR(leads[leads.size() / 2], 1.0, 0.2);
}

TEST_F(PreviewTest, StopResetsTheSliderAndTheTimeLabel) {
    Add(TestMedia("twenty_seconds.mp4"));
    PlayUntil(Second);
    EXPECT_NE(TimeText(), "00:00:00 / 00:00:00");
    Panel().btnStop->click();
    EXPECT_EQ(Panel().sbPosition->value(), 0);
    EXPECT_EQ(TimeText(), "00:00:00 / 00:00:20");
    EXPECT_TRUE(Panel().btnPlay->isVisibleTo(&Panel()));
    EXPECT_FALSE(Panel().btnPause->isVisibleTo(&Panel()));
    EXPECT_TRUE(Panel().imgPreview->isVisibleTo(&Panel()));
    EXPECT_FALSE(Preview().Active());
    // The next Play opens the file again from its start.
    PlayUntil(Second / 2);
    EXPECT_LT(Form().FFPlayer().CurrentPTS(), 5 * Second);
}

TEST_F(PreviewTest, TheEndOfTheFileRunsStop) {
    Add(TestMedia("one_second.mp4"));
    Panel().btnPlay->click();
    ASSERT_TRUE(WaitForState(TPlayState::psEnd));
    ASSERT_TRUE(test::PumpUntil([&] { return Panel().btnPlay->isVisibleTo(&Panel()); }, 10s));
    EXPECT_EQ(Panel().sbPosition->value(), 0);
    EXPECT_EQ(TimeText(), "00:00:00 / 00:00:01");
    EXPECT_FALSE(Preview().Active());
}

TEST_F(PreviewTest, ReleasingTheSliderSeeksAndTheVolumeSliderSetsTheVolume) {
    Add(TestMedia("twenty_seconds.mp4"));
    PlayUntil(Second / 2);
    QSlider& slider = *Panel().sbPosition;
    slider.setSliderDown(true);  // grabbed: the position reports leave it alone
    slider.setValue(500);
    test::PumpUntil([] { return false; }, 400ms);
    EXPECT_EQ(slider.value(), 500);
    slider.setSliderDown(false);  // released: seek to the half
    ASSERT_TRUE(test::PumpUntil([&] { return Form().FFPlayer().CurrentPTS() >= 9 * Second; }, 20s))
        << Form().FFPlayer().CurrentPTS();
    EXPECT_LT(Form().FFPlayer().CurrentPTS(), 13 * Second);
    test::PumpUntil([&] { return slider.value() >= 500; }, 5s);
    EXPECT_NEAR(slider.value(), 520, 60);

    Panel().sbVolume->setValue(40);
    EXPECT_EQ(Form().FFPlayer().AudioVolume(), 40);
    Panel().sbVolume->setValue(128);
    EXPECT_EQ(Form().FFPlayer().AudioVolume(), 128);
}

TEST_F(PreviewTest, SnapshotsOfThePlayingPicture) {
    Add(TestMedia("bars.mp4"));
    std::filesystem::path folder = FHarness.Temp.File("snapshots");
    std::filesystem::create_directory(folder);
    Preview().Snapshots().Folder = folder.string();
    // Nothing on screen yet: nothing is saved and nothing is said.
    Panel().btnSnapshot->click();
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_TRUE(FHarness.Messages.Shown.empty());

    PlayUntil(Second / 4);
    Panel().btnPause->click();
    ASSERT_TRUE(WaitForState(TPlayState::psPause));
    Panel().btnSnapshot->click();
    Form().Menus->Snapshot1->trigger();
    Form().Menus->BMP1->trigger();
    Panel().btnSnapshot->click();
    EXPECT_TRUE(FHarness.Messages.Shown.empty());
    // The test pattern's seven bars, left to right.
    const QRgb bars[7] = {qRgb(191, 191, 191), qRgb(191, 191, 0), qRgb(0, 191, 191), qRgb(0, 191, 0),
                          qRgb(191, 0, 191),   qRgb(191, 0, 0),   qRgb(0, 0, 191)};
    for (const char* name : {"bars_1.jpg", "bars_2.jpg", "bars_1.bmp"}) {
        const QImage picture(QString::fromStdString((folder / name).string()));
        ASSERT_FALSE(picture.isNull()) << name;
        for (int i = 0; i < 7; ++i) {
            const QRgb seen = picture.pixel(picture.width() * (2 * i + 1) / 14, picture.height() / 4);
            EXPECT_NEAR(qRed(seen), qRed(bars[i]), 30) << name << " bar " << i;
            EXPECT_NEAR(qGreen(seen), qGreen(bars[i]), 30) << name << " bar " << i;
            EXPECT_NEAR(qBlue(seen), qBlue(bars[i]), 30) << name << " bar " << i;
        }
    }
    // A snapshot folder that is gone: the message, and the counter stays.
    Preview().Snapshots().Folder = (folder / "gone").string();
    Panel().btnSnapshot->click();
    ASSERT_EQ(FHarness.Messages.Shown.size(), 1u);
    EXPECT_EQ(FHarness.Messages.Shown[0].second, "Cannot take snapshot.\r\nMake sure Snapshot Folder is available.");
    EXPECT_EQ(Preview().Snapshots().Counter(TSnapshotFormat::sfBMP), 2);
}

TEST_F(PreviewTest, AJobWhoseFileIsGoneIsReportedAndTheLabelStays) {
    const std::string copy = FHarness.Temp.File("gone.mp4");
    std::filesystem::copy(TestMedia("bars.mp4"), copy);
    Add(copy);
    std::filesystem::remove(copy);
    Panel().btnPlay->click();
    ASSERT_EQ(FHarness.Reporter.Reports.size(), 1u);
    EXPECT_EQ(FHarness.Reporter.Reports[0].second, CLM_FFPlayerOpen);
    EXPECT_FALSE(FHarness.Reporter.Reports[0].first.empty());
    EXPECT_EQ(Panel().lblPreview->text().toStdString(), "Preview:");
    EXPECT_NE(FHarness.History().Lines().back().find("-> " + FHarness.Reporter.Reports[0].first), std::string::npos);
    EXPECT_TRUE(Panel().btnPlay->isVisibleTo(&Panel()));
}

TEST_F(PreviewTest, TheCropCommandStopsThePreviewFirst) {
    Add(TestMedia("twenty_seconds.mp4"));
    PlayUntil(Second / 2);
    ASSERT_TRUE(Preview().Active());
    // The crop window opens modally once the preview stopped; it is closed as soon as it shows.
    bool activeWhileEditing = true;
    QTimer closer;
    closer.setInterval(20);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!FHarness.CropForm->isVisible()) return;
        activeWhileEditing = Preview().Active();
        FHarness.CropForm->reject();
    });
    closer.start();
    Form().CropCommand();
    EXPECT_FALSE(activeWhileEditing);
    EXPECT_FALSE(Preview().Active());
    EXPECT_EQ(Panel().sbPosition->value(), 0);
}

// Closing while the preview plays: the player is stopped before the settings are written.
class PreviewCloseTest : public PreviewTest {
protected:
    PreviewCloseTest() : PreviewTest(Options()) {}
    // The order is kept outside the fixture: the window opens its settings while the fixture is
    // still being built.
    static std::vector<std::string>& Order() {
        static std::vector<std::string> order;
        return order;
    }
    test::THarnessOptions Options() {
        test::THarnessOptions options;
        options.OnOpenSettings = [this] {
            Order().push_back(FHarness.Form().FFPlayer().PlayState() == TPlayState::psStop ? "settings, player stopped"
                                                                                           : "settings, player running");
        };
        return options;
    }
};

TEST_F(PreviewCloseTest, ClosingStopsThePlayerBeforeTheSettingsAreWritten) {
    Add(TestMedia("twenty_seconds.mp4"));
    PlayUntil(Second / 2);
    Order().clear();
    Form().close();
    EXPECT_EQ(Order(), (std::vector<std::string>{"settings, player stopped"}));
}

}  // namespace
}  // namespace vidorra
