// The player, headless (SDL's dummy video and audio drivers): opening and its failures, the order
// of the play states, position reports, pausing, stepping, seeking, repeating, hooks, live filter
// values, stream switching, several players at once, and stopping under load.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "FFLoad.h"
#include "FFLoadSDL.h"
#include "FFLog.h"
#include "FFNativeFilter.h"
#include "FFPlay.h"
#include "FFPlayEngine.h"
#include "FFUtilsThread.h"
#include "TestSupport.h"
#include "vf_eq.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;

namespace {

// Needs a QCoreApplication; compares the calling thread with the application's thread.
bool OnMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// What a player reported, as seen on the user-interface thread.
struct TRecorder {
    std::vector<TPlayState> States;
    std::vector<std::int64_t> Positions;
    // Turned false for good by the first report that arrives on any other thread.
    bool AllOnMainThread = true;

    TRecorder() = default;
    // The handlers capture this, so a copy would leave them pointing at the original.
    TRecorder(const TRecorder&) = delete;
    TRecorder& operator=(const TRecorder&) = delete;
    // Players live in the fixture, longer than a test's recorder; other players may still deliver
    // while one of them stops, so the handlers go with the recorder (deliveries run on this thread).
    ~TRecorder() {
        if (FPlayer) {
            FPlayer->OnState = nullptr;
            FPlayer->OnPosition = nullptr;
        }
    }

    // Replaces the player's OnState and OnPosition; a test that sets its own handlers afterwards
    // overrides these.
    void Attach(TCustomPlayer& APlayer) {
        FPlayer = &APlayer;
        APlayer.OnState = [this](TCustomPlayer*, TPlayState s) {
            AllOnMainThread = AllOnMainThread && OnMainThread();
            States.push_back(s);
        };
        APlayer.OnPosition = [this](TCustomPlayer*, std::int64_t p) {
            AllOnMainThread = AllOnMainThread && OnMainThread();
            Positions.push_back(p);
        };
    }
    bool Has(TPlayState AState) const { return std::find(States.begin(), States.end(), AState) != States.end(); }
    // -1 before any report, which the waits on LastPosition compare against.
    std::int64_t LastPosition() const { return Positions.empty() ? -1 : Positions.back(); }

private:
    TCustomPlayer* FPlayer = nullptr;
};

// The mean of one colour channel over a bitmap (0..255).
double MeanLuma(const QImage& AImage) {
    double sum = 0;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x) sum += qGray(AImage.pixel(x, y));
    return sum / (double(AImage.width()) * AImage.height());
}

// The seven bars of the upper part of SMPTE bars: 75 % white, yellow, cyan, green, magenta, red, blue.
const QRgb BarColours[7] = {qRgb(191, 191, 191), qRgb(191, 191, 0), qRgb(0, 191, 191), qRgb(0, 191, 0),
                            qRgb(191, 0, 191),   qRgb(191, 0, 0),   qRgb(0, 0, 191)};

bool Near(QRgb A, QRgb B, int ATolerance) {
    // Each channel must be within ATolerance on its own. For example, qRgb(191,191,0) and
    // qRgb(220,170,35) are near at 40 (differences 29, 21 and 35) but not at 30.
    return std::abs(qRed(A) - qRed(B)) <= ATolerance && std::abs(qGreen(A) - qGreen(B)) <= ATolerance &&
           std::abs(qBlue(A) - qBlue(B)) <= ATolerance;
}

// Finds the bars in AImage (which shows the whole picture, any size).
void ExpectBars(const QImage& AImage) {
    ASSERT_FALSE(AImage.isNull());
    for (int i = 0; i < 7; ++i) {
        // The seven bars split the width evenly, so bar centres lie at (2i+1)/14 of it. At 320
        // pixels, bar 0 is sampled at x 22 and bar 6 at x 297, a quarter of the way down.
        const int x = AImage.width() * (2 * i + 1) / 14;
        const QRgb pixel = AImage.pixel(x, AImage.height() / 4);
        EXPECT_TRUE(Near(pixel, BarColours[i], 40))
            << "bar " << i << " at x " << x << ": " << qRed(pixel) << "," << qGreen(pixel) << "," << qBlue(pixel);
    }
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Headless: SDL draws and plays nowhere. (Set here as well as by the test runner, whose
        // list of variables does not reach every test.)
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        // Creates the Qt application if needed; PumpUntil and main-thread delivery need it.
        TestApplication();
        Logger = std::make_unique<TFFLogger>();
        // Engine lines are collected and printed in TearDown only when the test failed.
        Logger->OnLog = [this](const void*, TThreadID, TLogLevel, const std::string& AText) {
            std::lock_guard lock(LogLock);
            LogLines.push_back(AText);
        };
    }
    void TearDown() override {
        // Players go first, while the logger collecting their lines still exists.
        Players.clear();
        if (HasFailure()) {
            std::lock_guard lock(LogLock);
            for (const std::string& line : LogLines) std::fprintf(stderr, "log: %s\n", line.c_str());
        }
        Logger.reset();
    }

    // A player with the libraries and its own SDL copy number ANumber.
    TFFPlayer& NewPlayer(int ANumber = 1) {
        // Libraries are loaded and the av_log callback is installed for every player the fixture
        // creates.
        LoadEngineLibraries();
        Logger->InstallAVLogCallback();
        auto player = std::make_unique<TFFPlayer>();
        std::string error;
        // PrepareSDLCopy returns the copy's file name in SDLCopyFolder, or an empty string with
        // error set. A copy number held by another live player would make LoadSDLLib fail, since
        // one SDL file serves one loader at a time.
        const std::string file = PrepareSDLCopy(ANumber, error);
        EXPECT_FALSE(file.empty()) << error;
        EXPECT_TRUE(player->LoadSDLLib(SDLCopyFolder(), file)) << player->LastErrMsg();
        // Kept in unique_ptrs, so the returned reference survives later pushes until TearDown.
        Players.push_back(std::move(player));
        return *Players.back();
    }

    bool Logged(const std::string& AText) {
        std::lock_guard lock(LogLock);
        // Matches whole lines only.
        return std::find(LogLines.begin(), LogLines.end(), AText) != LogLines.end();
    }

    // Waits (running the event loop) until APlayer shows a picture other than the one with APts.
    static std::int64_t WaitForNewPicture(TCustomPlayer& APlayer, std::int64_t APts) {
        std::int64_t pts = APts;
        PumpUntil(
            [&] {
                // Polls the shown picture's time while pumping events for up to 5 s. A negative
                // time means no picture and never counts; on timeout the loop returns APts or the
                // last time read.
                APlayer.CurrentFrame(pts);
                return pts != APts && pts >= 0;
            },
            5s);
        return pts;
    }

    // Waits until the picture on screen has not changed for a while.
    static std::int64_t SettledPicture(TCustomPlayer& APlayer) {
        // -1 and -2 guarantee at least one read. A read equal to the previous one ends the loop;
        // with a 200 ms pump per round and at most 50 rounds, it gives up after about 10 s.
        std::int64_t pts = -1, previous = -2;
        for (int i = 0; i < 50 && pts != previous; ++i) {
            previous = pts;
            PumpUntil([] { return false; }, 200ms);
            APlayer.CurrentFrame(pts);
        }
        return pts;
    }

    std::unique_ptr<TFFLogger> Logger;
    std::vector<std::unique_ptr<TFFPlayer>> Players;
    std::mutex LogLock;
    std::vector<std::string> LogLines;
};

// ---- opening ----

TEST_F(PlayerTest, OpenWithoutMediaLibrariesFails) {
    TFFPlayer player;
    EXPECT_FALSE(player.Open(TestMedia("h264_aac.mp4"), nullptr, false));
    // Without the libraries, Open fails before anything starts and the player stays paused.
    // Version needs no library.
    EXPECT_EQ(player.LastErrMsg(), "libav not loaded.");
    EXPECT_TRUE(player.Paused());
    EXPECT_EQ(player.Version(), "3.0");
}

TEST_F(PlayerTest, OpenWithoutSDLFails) {
    // The libraries are loaded, but this player has no SDL copy.
    LoadEngineLibraries();
    TFFPlayer player;
    EXPECT_FALSE(player.Open(TestMedia("h264_aac.mp4"), nullptr, false));
    EXPECT_EQ(player.LastErrMsg(), "sdl not loaded.");
}

TEST_F(PlayerTest, OpenFailuresNameTheFileAndLeaveNothingOpen) {
    TFFPlayer& player = NewPlayer();
    TWatchdog watchdog(60s, "opening bad files hangs");
    struct TCase {
        std::string File;
        std::string Message;
    };
    // Each message is the file name followed by FFmpeg's error text for the failure.
    const TCase cases[] = {
        {TestMedia("missing.mp4"), TestMedia("missing.mp4") + ": No such file or directory"},
        {TestMedia("garbage.mp4"), TestMedia("garbage.mp4") + ": Invalid data found when processing input"},
    };
    for (const TCase& c : cases) {
        EXPECT_FALSE(player.Open(c.File, nullptr, false)) << c.File;
        EXPECT_EQ(player.LastErrMsg(), c.Message);
        EXPECT_TRUE(player.Paused());
        // A failed open leaves no video stream selected.
        EXPECT_EQ(player.VideoStreamIndex(), -1);
    }
    // The player is still usable afterwards.
    EXPECT_TRUE(player.Open(TestMedia("h264_aac.mp4"), nullptr, true)) << player.LastErrMsg();
    player.Stop(true);
}

TEST_F(PlayerTest, FileOpenEventCarriesDurationFrameAndScreenSize) {
    TFFPlayer& player = NewPlayer();
    std::int64_t duration = 0;
    int frameWidth = 0, frameHeight = 0;
    bool onMain = false;
    // The handler gets the duration in microseconds and the frame size. It may set the screen size
    // through the last two arguments, which arrive as 0.
    player.OnFileOpen = [&](TCustomPlayer*, std::int64_t d, int w, int h, int& sw, int& sh) {
        duration = d;
        frameWidth = w;
        frameHeight = h;
        onMain = OnMainThread();
        EXPECT_EQ(sw, 0);
        sw = 200;
        sh = 100;
    };
    std::atomic<int> streamsBeforeInfo{-1};
    std::atomic<bool> beforeInfoOnMain{true};
    // Runs on the read thread after the header is read and before stream probing; this file shows
    // both of its streams already.
    player.OnBeforeFindStreamInfo = [&](TCustomPlayer*, AVFormatContext* AContext) {
        streamsBeforeInfo = static_cast<int>(AContext->nb_streams);
        beforeInfoOnMain = OnMainThread();
    };
    ASSERT_TRUE(player.Open(TestMedia("h264_aac.mp4"), nullptr, true)) << player.LastErrMsg();
    EXPECT_EQ(streamsBeforeInfo.load(), 2);
    EXPECT_FALSE(beforeInfoOnMain.load());  // on the read thread
    // 2 s in microseconds, within 50 ms.
    EXPECT_NEAR(duration, 2000000, 50000);
    EXPECT_EQ(frameWidth, 320);
    EXPECT_EQ(frameHeight, 240);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(player.ScreenWidth(), 200);
    EXPECT_EQ(player.ScreenHeight(), 100);
    EXPECT_EQ(player.FileName(), TestMedia("h264_aac.mp4"));
    // The player's decoder follows the playing file; Stop(true) detaches it, leaving no file
    // handle.
    EXPECT_EQ(player.Decoder().VideoStreamCount(), 1);  // attached to the playing file
    player.Stop(true);
    EXPECT_EQ(player.Decoder().FileHandle(), nullptr);
}

// ---- playing ----

TEST_F(PlayerTest, PlaysToTheEndWithStatesInOrder) {
    // Run once with reports on the Qt thread and once on the player's event thread. The first
    // round's player stays in the fixture holding SDL copy 1, so the second needs copy 2.
    for (bool synchronized : {true, false}) {
        SCOPED_TRACE(synchronized ? "delivered on the main thread" : "delivered on the event thread");
        TFFPlayer& player = NewPlayer(synchronized ? 1 : 2);
        player.TriggerEventInMainThread = synchronized;
        // When reports run on the event thread they race with the test's reads, hence the lock.
        std::mutex lock;  // deliveries on the event thread meet the test's reads
        TRecorder recorder;
        bool threadsRight = true;
        player.OnState = [&](TCustomPlayer* p, TPlayState s) {
            std::lock_guard guard(lock);
            threadsRight = threadsRight && OnMainThread() == synchronized;
            recorder.States.push_back(s);
            // Stop(false) from the end report produces the final psStop that the wait below looks
            // for.
            if (s == TPlayState::psEnd) p->Stop(false);  // as the preview does
        };
        player.OnPosition = [&](TCustomPlayer*, std::int64_t p) {
            std::lock_guard guard(lock);
            threadsRight = threadsRight && OnMainThread() == synchronized;
            recorder.Positions.push_back(p);
        };
        TWatchdog watchdog(60s, "playing to the end hangs");
        ASSERT_TRUE(player.Open(TestMedia("h264_aac.mp4"), nullptr, false)) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil(
            [&] {
                std::lock_guard guard(lock);
                return recorder.Has(TPlayState::psStop);
            },
            30s));
        player.Stop(true);
        std::lock_guard guard(lock);
        EXPECT_EQ(recorder.States, (std::vector<TPlayState>{TPlayState::psPlay, TPlayState::psEnd, TPlayState::psStop}));
        EXPECT_TRUE(threadsRight);
        ASSERT_GE(recorder.Positions.size(), 5u);
        // More than 10 ms apart, except the end position, which is always reported.
        for (size_t i = 1; i + 1 < recorder.Positions.size(); ++i) {
            EXPECT_GT(recorder.Positions[i] - recorder.Positions[i - 1], 10000)
                << "at " << i << ": " << recorder.Positions[i - 1] << " then " << recorder.Positions[i]
                << (i >= 2 ? " after " + std::to_string(recorder.Positions[i - 2]) : std::string());
        }
        EXPECT_NEAR(recorder.LastPosition(), 2000000, 50000);
    }
    EXPECT_TRUE(Logged("reach end of file: " + TestMedia("h264_aac.mp4")));
}

TEST_F(PlayerTest, PlayTimeWithRepeatStopEndsPlaybackAndResetsTheOptions) {
    TFFPlayer& player = NewPlayer();
    TRecorder recorder;
    recorder.Attach(player);
    // A play time of 1 s with rtStop ends playback there with psStop and no psEnd.
    player.PlayTime = 1000000;
    player.RepeatType = TRepeatType::rtStop;
    player.start_time = 0;
    player.SetVerticalFlip(true);
    TWatchdog watchdog(60s, "play time stop hangs");
    ASSERT_TRUE(player.Open(TestMedia("gop10.mp4"), nullptr, false)) << player.LastErrMsg();
    const bool stopped = PumpUntil([&] { return recorder.Has(TPlayState::psStop); }, 30s);
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(recorder.Has(TPlayState::psEnd));
    EXPECT_NEAR(recorder.LastPosition(), 1000000, 150000);
    player.Stop(true);
    // Stop resets PlayTime, start_time and the vertical flip, but keeps RepeatType.
    EXPECT_EQ(player.RepeatType, TRepeatType::rtStop);
    EXPECT_EQ(player.PlayTime, AV_NOPTS_VALUE);
    EXPECT_EQ(player.start_time, AV_NOPTS_VALUE);
    EXPECT_FALSE(player.VerticalFlip());
}

TEST_F(PlayerTest, RepeatLoopPlaysTheRangeAgain) {
    TFFPlayer& player = NewPlayer();
    TRecorder recorder;
    recorder.Attach(player);
    player.PlayTime = 600000;
    player.RepeatType = TRepeatType::rtLoop;
    TWatchdog watchdog(60s, "looping hangs");
    ASSERT_TRUE(player.Open(TestMedia("gop10.mp4"), nullptr, false)) << player.LastErrMsg();
    // Two passes: up to the play time, back to the start, up to the play time again.
    auto passes = [&] {
        int count = 0;
        bool high = false;
        for (std::int64_t p : recorder.Positions) {
            if (p >= 550000 && !high) {
                high = true;
                ++count;
            } else if (p < 200000) {
                high = false;
            }
        }
        return count;
    };
    ASSERT_TRUE(PumpUntil([&] { return passes() >= 2; }, 20s));
    EXPECT_FALSE(recorder.Has(TPlayState::psEnd));
    // No position reaches 1.2 s, so playback went back at the play time instead of playing on.
    EXPECT_LT(*std::max_element(recorder.Positions.begin(), recorder.Positions.end()), 1200000);
    player.Stop(true);
    // The stop report may already be in, or may still be waiting in the event loop.
    EXPECT_TRUE(recorder.Has(TPlayState::psStop) || PumpUntil([&] { return recorder.Has(TPlayState::psStop); }, 5s));
}

TEST_F(PlayerTest, OpenPausedShowsTheFirstPictureAndReportsPause) {
    TFFPlayer& player = NewPlayer();
    TRecorder recorder;
    recorder.Attach(player);
    TWatchdog watchdog(60s, "open paused hangs");
    // Opening paused still reports psPlay first, then psPause.
    ASSERT_TRUE(player.Open(TestMedia("bars.mp4"), nullptr, true)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return recorder.Has(TPlayState::psPause); }, 10s));
    const std::int64_t pts = SettledPicture(player);
    EXPECT_TRUE(player.Paused());
    EXPECT_GE(pts, 0);
    // The first picture shown lies within 80 ms of the start.
    EXPECT_LE(pts, 80000);
    const QImage frame = player.CurrentFrame();
    // The picture has the file's own size, 320x240.
    EXPECT_EQ(frame.size(), QSize(320, 240));
    ExpectBars(frame);
    EXPECT_EQ(recorder.States.front(), TPlayState::psPlay);
    // Nothing plays on.
    PumpUntil([] { return false; }, 300ms);
    std::int64_t later = -1;
    player.CurrentFrame(later);
    EXPECT_EQ(later, pts);
}

// A phone's portrait video stored sideways with a display rotation is shown upright: the
// file-open event gives the upright size, the picture is portrait and the red patch of the stored
// picture's top left corner is where the turn puts it (bottom left for a counterclockwise turn, top
// right for a clockwise one).
TEST_F(PlayerTest, TurnedVideoIsShownUpright) {
    struct TCase {
        const char* Clip;
        QPoint Red;
    };
    int copy = 0;
    // Each case gives the clip and where the red patch should appear in the upright picture.
    for (const TCase& c : {TCase{"real/rotated_90.mp4", QPoint(15, 300)}, TCase{"real/rotated_270.mp4", QPoint(165, 20)}}) {
        SCOPED_TRACE(c.Clip);
        TFFPlayer& player = NewPlayer(++copy);  // each player its own SDL copy
        TRecorder recorder;
        recorder.Attach(player);
        QSize opened;  // the frame size of the file-open event: the picture as shown
        player.OnFileOpen = [&](TCustomPlayer*, std::int64_t, int AWidth, int AHeight, int&, int&) {
            opened = QSize(AWidth, AHeight);
        };
        TWatchdog watchdog(60s, "opening a turned video hangs");
        ASSERT_TRUE(player.Open(TestMedia(c.Clip), nullptr, true)) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return recorder.Has(TPlayState::psPause); }, 10s));
        // The event reports the upright size for both turns.
        EXPECT_EQ(opened, QSize(180, 320));
        SettledPicture(player);
        const QImage frame = player.CurrentFrame();
        ASSERT_EQ(frame.size(), QSize(180, 320));
        const QRgb red = frame.pixel(c.Red);
        EXPECT_TRUE(Near(red, qRgb(255, 0, 0), 60)) << qRed(red) << "," << qGreen(red) << "," << qBlue(red);
        // The centre of the 180x320 picture should be mid grey.
        const QRgb middle = frame.pixel(90, 160);
        EXPECT_TRUE(Near(middle, qRgb(128, 128, 128), 40)) << qRed(middle) << "," << qGreen(middle) << "," << qBlue(middle);
        player.Stop(true);
    }
}

// A file with two video tracks previews the one a conversion takes (the 4:3 track with the most
// pictures, not stream 0).
TEST_F(PlayerTest, ShowsTheVideoTrackThatIsConverted) {
    TFFPlayer& player = NewPlayer();
    TRecorder recorder;
    recorder.Attach(player);
    TWatchdog watchdog(60s, "opening two video tracks hangs");
    ASSERT_TRUE(player.Open(TestMedia("real/two_video_tracks.mp4"), nullptr, true)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return recorder.Has(TPlayState::psPause); }, 10s));
    SettledPicture(player);
    // Only the chosen track has this size.
    EXPECT_EQ(player.CurrentFrame().size(), QSize(320, 240));
}

TEST_F(PlayerTest, StepToNextFrameShowsExactlyOneNewPicture) {
    TFFPlayer& player = NewPlayer();
    TRecorder recorder;
    recorder.Attach(player);
    TWatchdog watchdog(60s, "stepping hangs");
    ASSERT_TRUE(player.Open(TestMedia("gop10.mp4"), nullptr, true)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return recorder.Has(TPlayState::psPause); }, 10s));
    std::int64_t pts = SettledPicture(player);
    for (int step = 0; step < 3; ++step) {
        player.StepToNextFrame();
        // Waits for a different picture first; otherwise SettledPicture could settle on the old
        // one.
        const std::int64_t next = WaitForNewPicture(player, pts);
        EXPECT_EQ(SettledPicture(player), next);
        // Each step advances exactly one picture, 40000 µs in this clip, and no second picture
        // follows.
        EXPECT_EQ(next - pts, 40000) << "step " << step;
        EXPECT_TRUE(player.Paused());
        pts = next;
    }
    // Only the first step reports psStep; further steps while stepping report nothing new.
    EXPECT_EQ(std::count(recorder.States.begin(), recorder.States.end(), TPlayState::psStep), 1);
    player.Resume();
    EXPECT_FALSE(player.Paused());
    EXPECT_GT(WaitForNewPicture(player, pts), pts);
}

TEST_F(PlayerTest, PauseAndResumeReportTheirStates) {
    TFFPlayer& player = NewPlayer();
    TRecorder recorder;
    recorder.Attach(player);
    TWatchdog watchdog(60s, "pausing hangs");
    ASSERT_TRUE(player.Open(TestMedia("gop10.mp4"), nullptr, false)) << player.LastErrMsg();
    // Plays past 200 ms before pausing.
    PumpUntil([&] { return recorder.LastPosition() > 200000; }, 10s);
    player.Pause();
    EXPECT_TRUE(player.Paused());
    const std::int64_t pts = SettledPicture(player);
    PumpUntil([] { return false; }, 300ms);
    std::int64_t still = -1;
    player.CurrentFrame(still);
    EXPECT_EQ(still, pts);
    // This second Pause adds no state, which is why the list below holds only one psPause.
    player.Pause();  // already paused: nothing
    // TogglePause resumes, reported as psResume.
    player.TogglePause();
    EXPECT_FALSE(player.Paused());
    EXPECT_GT(WaitForNewPicture(player, pts), pts);
    player.Stop(true);
    PumpUntil([&] { return recorder.Has(TPlayState::psStop); }, 5s);
    EXPECT_EQ(recorder.States, (std::vector<TPlayState>{TPlayState::psPlay, TPlayState::psPause,
                                                        TPlayState::psResume, TPlayState::psStop}));
}

// ---- seeking ----

TEST_F(PlayerTest, SeeksToTheMiddleTheStartAndTheEnd) {
    TFFPlayer& player = NewPlayer();
    TRecorder recorder;
    recorder.Attach(player);
    TWatchdog watchdog(90s, "seeking hangs");
    ASSERT_TRUE(player.Open(TestMedia("gop10.mp4"), nullptr, false)) << player.LastErrMsg();
    PumpUntil([&] { return recorder.LastPosition() > 100000; }, 10s);

    struct TCase {
        std::int64_t Target;
        std::int64_t Expected;  // first position after the seek
    };
    // Targets in microseconds; a negative target lands at the start.
    const TCase cases[] = {{2000000, 2000000}, {-5000000, 0}, {1000000, 1000000}};
    for (const TCase& c : cases) {
        player.Seek(c.Target, {}, true);
        EXPECT_TRUE(PumpUntil([&] { return !player.Seeking(); }, 5s));
        // Reports already on their way may still arrive; then the new position follows.
        recorder.Positions.clear();
        EXPECT_TRUE(PumpUntil(
            [&] {
                // 450 ms of tolerance covers landing on a key picture, which this clip has every
                // 10 pictures.
                return std::any_of(recorder.Positions.begin(), recorder.Positions.end(),
                                   [&](std::int64_t p) { return std::llabs(p - c.Expected) < 450000; });
            },
            5s))
            << "seek to " << c.Target;
    }
    // Relative: from the position playing now.
    const std::int64_t before = player.CurrentPTS();
    // A double is taken as seconds relative to the current position: 1.5 means 1500000 µs on from
    // before.
    player.Seek(1.5, {}, true);
    recorder.Positions.clear();
    EXPECT_TRUE(PumpUntil(
        [&] {
            return std::any_of(recorder.Positions.begin(), recorder.Positions.end(),
                               [&](std::int64_t p) { return std::llabs(p - (before + 1500000)) < 450000; });
        },
        5s))
        << "relative seek from " << before;
    // Beyond the duration: to the end, which is announced.
    player.Seek(std::int64_t(60000000), {}, false);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Has(TPlayState::psEnd); }, 10s));
    PumpUntil([] { return false; }, 200ms);
    EXPECT_NEAR(recorder.LastPosition(), 4000000, 50000);
    // Seeking back after the end plays to the end again and announces it again.
    recorder.States.clear();
    // Seeking back to 3 s after the end plays on and reports psEnd a second time.
    player.Seek(std::int64_t(3000000), {}, true);
    ASSERT_TRUE(PumpUntil([&] { return recorder.Has(TPlayState::psEnd); }, 10s));
}

TEST_F(PlayerTest, SeekWhilePausedShowsThePictureThereAndStaysPaused) {
    TFFPlayer& player = NewPlayer();
    TRecorder recorder;
    recorder.Attach(player);
    TWatchdog watchdog(30s, "seeking while paused hangs");
    ASSERT_TRUE(player.Open(TestMedia("gop10.mp4"), nullptr, true)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return recorder.Has(TPlayState::psPause); }, 10s));
    std::int64_t pts = SettledPicture(player);
    for (std::int64_t target : {std::int64_t(2000000), std::int64_t(800000), std::int64_t(3000000)}) {
        // sfBackward makes the seek land at or before the target, on a key picture at most 400 ms
        // earlier.
        player.Seek(target, {TSeekFlag::sfBackward}, true);
        // Waits for a different picture first; otherwise SettledPicture could settle on the old
        // one.
        pts = WaitForNewPicture(player, pts);
        pts = SettledPicture(player);
        // At or before the target, from the key frame the seek landed on (one every 10 pictures).
        EXPECT_LE(pts, target) << "seek to " << target;
        EXPECT_GE(pts, target - 400000) << "seek to " << target;
        EXPECT_TRUE(player.Paused());
    }
}

// A seek to time 0 is as absolute as any other: paused, it shows the first picture at its own
// time, in a file with one key picture (the picture at 0 must not take the time of the pictures
// shown before the seek) and in one with a key picture every 0.4 s (the seek must not look only
// after the start).
TEST_F(PlayerTest, ASeekToTheStartShowsTheFirstPicture) {
    TWatchdog watchdog(90s, "seeking to the start hangs");
    for (const char* clip : {"bars_long.mp4", "gop10.mp4"}) {
        // Each clip gets a fresh player; clearing the fixture's players frees SDL copy 1 for it.
        Players.clear();
        TFFPlayer& player = NewPlayer();
        TRecorder recorder;
        recorder.Attach(player);
        ASSERT_TRUE(player.Open(TestMedia(clip), nullptr, true)) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return recorder.Has(TPlayState::psPause); }, 10s)) << clip;
        // Both 0 and a negative target must show the picture at time 0 and report position 0.
        for (const std::int64_t target : {std::int64_t(0), std::int64_t(-3000000)}) {
            // Played on past the start, then paused there.
            const std::int64_t from = recorder.LastPosition();
            player.Resume();
            // Plays more than 1 s on from the last report, so the paused picture is well past the
            // start.
            ASSERT_TRUE(PumpUntil([&] { return recorder.LastPosition() > from + 1000000; }, 10s)) << clip;
            player.Pause();
            std::int64_t pts = SettledPicture(player);
            ASSERT_GT(pts, 500000) << clip;
            player.Seek(target, {}, true);
            WaitForNewPicture(player, pts);
            pts = SettledPicture(player);
            EXPECT_EQ(pts, 0) << clip << ", seek to " << target;
            EXPECT_EQ(recorder.LastPosition(), 0) << clip << ", seek to " << target;
            EXPECT_TRUE(player.Paused()) << clip;
        }
    }
}

// Seeks one after the other while paused, as a dragged trim marker asks for them: each one ends
// (Seeking clears) with a picture near its target, also when the next request comes while the
// previous seek's picture is still on its way.
TEST_F(PlayerTest, SeeksOneAfterTheOtherWhilePausedEachEndWithTheirPicture) {
    TFFPlayer& player = NewPlayer();
    TRecorder recorder;
    recorder.Attach(player);
    TWatchdog watchdog(60s, "seeking while paused hangs");
    ASSERT_TRUE(player.Open(TestMedia("gop10.mp4"), nullptr, false)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return !recorder.Positions.empty(); }, 10s));
    player.Pause();
    std::int64_t pts = SettledPicture(player);
    // Targets 88 ms, 432 ms and so on up to 2840 ms, 344 ms apart; each must end before the next
    // is asked for.
    for (std::int64_t target = 88000; target < 3000000; target += 344000) {
        player.Seek(target);
        ASSERT_TRUE(PumpUntil([&] { return !player.Seeking(); }, 3s)) << "the seek to " << target << " never ended";
        pts = SettledPicture(player);
        EXPECT_NEAR(static_cast<double>(pts), static_cast<double>(target), 450000.0) << "seek to " << target;
        EXPECT_TRUE(player.Paused());
    }
    // Requests without waiting: the last one taken still ends.
    for (std::int64_t target = 3000000; target > 500000; target -= 150000) {
        player.Seek(target);
        // Requests from 3 s down to 600 ms, 15 ms apart, without waiting for any seek to end.
        PumpUntil([] { return false; }, 15ms);
    }
    ASSERT_TRUE(PumpUntil([&] { return !player.Seeking(); }, 3s)) << "a seek requested while another ended never ended";
    EXPECT_TRUE(player.Paused());
}

TEST(PlayerSeekRequest, ASecondSeekWhileOneIsPendingIsIgnored) {
    // The engine's request without a read thread: the first request stays pending.
    TFFPlayer player;
    TVideoState state;
    state.Owner = &player;
    // A bare TVideoState with only its owner set: the first call records the target and raises
    // seek_req.
    StreamSeek(&state, 1000, 0, 0, false);
    // While seek_req is set, this second request changes nothing: position, relative offset and
    // flags stay as the first call left them.
    StreamSeek(&state, 9000, 5, AVSEEK_FLAG_BYTE, false);
    EXPECT_EQ(state.seek_req.load(), 1);
    EXPECT_EQ(state.seek_pos, 1000);
    EXPECT_EQ(state.seek_rel, 0);
    EXPECT_EQ(state.seek_flags, 0);
    // The player counts as seeking, and its seek-done event stays unset.
    EXPECT_TRUE(player.Seeking());
    EXPECT_FALSE(player.FSeekDoneEvent.IsSet());
}

// ---- stopping ----

TEST_F(PlayerTest, StopDuringTheOpenOfANeverDeliveringPipeCancelsIt) {
    TFFPlayer& player = NewPlayer();
    TTempDir dir;
    const std::string pipe = dir.File("never.ts");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    TWatchdog watchdog(30s, "stopping a pipe open hangs");
    // Opening a FIFO with no writer blocks. A single-shot timer calls Stop(false) on the Qt thread
    // after 300 ms, which must end the open with a cancel message.
    QTimer::singleShot(300, [&] { player.Stop(false); });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(player.Open(pipe, nullptr, false));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);  // well before the read timeout
    EXPECT_TRUE(Logged("connecting/reading canceled"));
    EXPECT_TRUE(player.Paused());
    // A later open works.
    EXPECT_TRUE(player.Open(TestMedia("h264_aac.mp4"), nullptr, true)) << player.LastErrMsg();
}

TEST_F(PlayerTest, ANeverDeliveringPipeTimesOut) {
    TFFPlayer& player = NewPlayer();
    TTempDir dir;
    const std::string pipe = dir.File("never.ts");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A short read timeout ends the open with a timeout message rather than a cancel.
    player.ReadTimeout = 500;
    TWatchdog watchdog(30s, "the read timeout does not end the open");
    EXPECT_FALSE(player.Open(pipe, nullptr, false));
    EXPECT_TRUE(Logged("connecting/reading timeout"));
}

TEST_F(PlayerTest, StoppingAndReopeningFiftyTimes) {
    TFFPlayer& player = NewPlayer();
    TRecorder recorder;
    recorder.Attach(player);
    TWatchdog watchdog(240s, "stop and reopen deadlocks");
    for (int i = 0; i < 50; ++i) {
        // Alternates two files and opens paused on every third round.
        ASSERT_TRUE(player.Open(TestMedia(i % 2 ? "h264_aac.mp4" : "two_audio_subs.mkv"), nullptr, i % 3 == 0))
            << i << ": " << player.LastErrMsg();
        // Pumps events every fifth round, so queued reports get delivered.
        if (i % 5 == 0) PumpUntil([] { return false; }, 100ms);
        // Stop(false) on rounds 1, 5, 9 and so on, Stop(true) on the others, so both stop modes
        // meet every open mode.
        player.Stop(i % 4 != 1);
    }
    player.Stop(true);
    EXPECT_TRUE(player.Paused());
    EXPECT_GE(std::count(recorder.States.begin(), recorder.States.end(), TPlayState::psStop), 1);
}

TEST_F(PlayerTest, StoppingWhileTheEventThreadWaitsOnAHandler) {
    TFFPlayer& player = NewPlayer();
    std::atomic<int> positions{0};
    bool stopped = false;
    player.OnPosition = [&](TCustomPlayer* p, std::int64_t) {
        // Both handlers sleep, so reports pile up behind them.
        std::this_thread::sleep_for(30ms);  // a slow handler: deliveries pile up behind it
        if (++positions == 3) {
            // The third position report stops the player from inside its own delivery.
            p->Stop(true);  // stops from inside a delivery
            stopped = true;
        }
    };
    bool stopDelivered = false;
    player.OnState = [&](TCustomPlayer*, TPlayState s) {
        std::this_thread::sleep_for(20ms);
        stopDelivered = stopDelivered || s == TPlayState::psStop;
    };
    TWatchdog watchdog(60s, "stopping during event delivery deadlocks");
    ASSERT_TRUE(player.Open(TestMedia("h264_aac.mp4"), nullptr, false)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return stopped; }, 20s));
    EXPECT_TRUE(player.Paused());
    // And from the outside while the handler is slow.
    ASSERT_TRUE(player.Open(TestMedia("h264_aac.mp4"), nullptr, false)) << player.LastErrMsg();
    PumpUntil([&] { return positions >= 5; }, 10s);
    stopDelivered = false;
    player.Stop(true);
    EXPECT_TRUE(player.Paused());
    ASSERT_TRUE(PumpUntil([&] { return stopDelivered; }, 5s));
    // Opening again from the handler of the stop (its event thread waits for that handler).
    int reopened = 0;
    player.OnPosition = nullptr;
    // Each psStop reopens and stops with Stop(false), which brings another psStop; this repeats
    // until two reopens have been made.
    player.OnState = [&](TCustomPlayer* p, TPlayState s) {
        if (s == TPlayState::psStop && reopened < 2) {
            ++reopened;
            EXPECT_TRUE(p->Open(TestMedia("h264_aac.mp4"), nullptr, false)) << p->LastErrMsg();
            p->Stop(false);
        }
    };
    ASSERT_TRUE(player.Open(TestMedia("h264_aac.mp4"), nullptr, false)) << player.LastErrMsg();
    player.Stop(false);
    ASSERT_TRUE(PumpUntil([&] { return reopened == 2 && player.Paused(); }, 20s));
}

// ---- pictures ----

TEST_F(PlayerTest, VideoHookChangesThePictureOnlyWhenItAsksTo) {
    for (bool update : {false, true}) {
        SCOPED_TRACE(update ? "update" : "no update");
        // A local player outside the fixture, destroyed at the end of each round.
        TFFPlayer player;
        LoadEngineLibraries();
        std::string error;
        ASSERT_TRUE(player.LoadSDLLib(SDLCopyFolder(), PrepareSDLCopy(update ? 2 : 1, error)));
        TRecorder recorder;
        recorder.Attach(player);
        std::atomic<int> calls{0};
        std::atomic<bool> onMain{false};
        // The hook gets each picture as a QImage off the Qt thread. Filling it red reaches the
        // screen only when AUpdate is set.
        player.SetVideoHook(true);
        player.OnVideoHook = [&](TCustomPlayer*, QImage& bitmap, std::int64_t pts, bool& AUpdate) {
            ++calls;
            onMain = onMain || OnMainThread();
            EXPECT_GE(pts, 0);
            bitmap.fill(Qt::red);
            AUpdate = update;
        };
        TWatchdog watchdog(30s, "video hook hangs");
        ASSERT_TRUE(player.Open(TestMedia("bars.mp4"), nullptr, true)) << player.LastErrMsg();
        ASSERT_TRUE(PumpUntil([&] { return recorder.Has(TPlayState::psPause); }, 10s));
        SettledPicture(player);
        const QImage frame = player.CurrentFrame();
        EXPECT_GE(calls.load(), 1);
        EXPECT_FALSE(onMain.load());
        if (update) {
            // The whole picture is red, sampled at two points far apart.
            EXPECT_TRUE(Near(frame.pixel(160, 60), qRgb(255, 0, 0), 40));
            EXPECT_TRUE(Near(frame.pixel(20, 200), qRgb(255, 0, 0), 40));
        } else {
            ExpectBars(frame);
        }
        player.Stop(true);
    }
}

TEST_F(PlayerTest, LiveFilterValuesChangeThePictureWithoutReopening) {
    TFFPlayer& player = NewPlayer();
    RegisterNativeEq();
    // Live values the filter reads through their keys; SetValue changes the picture without
    // reopening.
    TLiveValue brightness(0), contrast(0);
    // The filter string carries the keys of the two live values.
    player.VideoFilters = "nativeeq=0:0:" + std::to_string(brightness.Key()) + ":" + std::to_string(contrast.Key());
    TRecorder recorder;
    recorder.Attach(player);
    TWatchdog watchdog(30s, "live filter values hang");
    ASSERT_TRUE(player.Open(TestMedia("bars.mp4"), nullptr, true)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return recorder.Has(TPlayState::psPause); }, 10s));
    std::int64_t pts = SettledPicture(player);
    const double before = MeanLuma(player.CurrentFrame());
    brightness.SetValue(60);
    player.StepToNextFrame();
    pts = WaitForNewPicture(player, pts);
    const double brighter = MeanLuma(player.CurrentFrame());
    // Brightness +60 raises the mean grey by more than 30; -60 below must lower it by more than 30
    // under the starting picture.
    EXPECT_GT(brighter, before + 30);
    brightness.SetValue(-60);
    player.StepToNextFrame();
    WaitForNewPicture(player, pts);
    EXPECT_LT(MeanLuma(player.CurrentFrame()), before - 30);
}

TEST_F(PlayerTest, VerticalFlipShowsThePictureUpsideDownThroughTheDeinterlacer) {
    TFFPlayer& player = NewPlayer();
    player.SetVerticalFlip(true);
    player.SetDeinterlace(true);
    TRecorder recorder;
    recorder.Attach(player);
    TWatchdog watchdog(30s, "flipped open hangs");
    ASSERT_TRUE(player.Open(TestMedia("bars.mp4"), nullptr, true)) << player.LastErrMsg();
    ASSERT_TRUE(PumpUntil([&] { return recorder.Has(TPlayState::psPause); }, 10s));
    SettledPicture(player);
    // Mirroring back vertically must give the bars in their usual places.
    const QImage frame = player.CurrentFrame().mirrored(false, true);
    ExpectBars(frame);
    // The deinterlace setting stays on together with the flip.
    EXPECT_TRUE(player.Deinterlace());  // the deinterlacer was taken, not refused
}

// Counts the pixels of the player's surface that AIsWanted accepts, while the play thread
// cannot draw.
int CountSurfacePixels(TCustomPlayer& APlayer, const std::function<bool(Uint8, Uint8, Uint8)>& AIsWanted) {
    std::lock_guard lock(APlayer.DataLock());
    SDL_Surface* screen = APlayer.FScreen;
    if (!screen) return -1;
    int count = 0;
    for (int y = 0; y < screen->h; ++y)
        for (int x = 0; x < screen->w; ++x) {
            // Rows are pitch bytes apart, which can exceed width times bytes per pixel.
            const auto* row = static_cast<const Uint8*>(screen->pixels) + y * screen->pitch;
            Uint32 value = 0;
            // Copies only BytesPerPixel bytes into a zeroed value; on this little-endian platform
            // they fill the low bytes that the masks refer to.
            std::memcpy(&value, row + x * screen->format->BytesPerPixel, screen->format->BytesPerPixel);
            Uint8 r, g, b;
            // Mask then shift gives each channel at its own width. For example, a 5-bit red is at
            // most 31, so callers should only test for zero or nonzero.
            r = static_cast<Uint8>((value & screen->format->Rmask) >> screen->format->Rshift);
            g = static_cast<Uint8>((value & screen->format->Gmask) >> screen->format->Gshift);
            b = static_cast<Uint8>((value & screen->format->Bmask) >> screen->format->Bshift);
            if (AIsWanted(r, g, b)) ++count;
        }
    return count;
}

// A sound track's delay as a conversion applies it: the pictures run that much ahead of the sound
// the player hands out (the audio hook's times), against the same file played without it.
TEST_F(PlayerTest, ASoundDelayPlaysTheSoundThatMuchLaterThanThePictures) {
    // After 1.5 s of play, takes nine samples 100 ms apart of the shown picture's time minus the
    // last audio hook time, in seconds. Returns their median, or -100 when no sample was taken.
    auto lead = [this](int ACopy, int ADelay) {
        TFFPlayer& player = NewPlayer(ACopy);
        // The delay entry for track 1 of the clip.
        player.AudioTrackDelays = {{1, ADelay}};
        std::atomic<std::int64_t> soundPts{-1};
        player.SetAudioHook(true);
        player.OnAudioHook = [&](TCustomPlayer*, std::int64_t APts, std::uint8_t*, int, int, int) { soundPts = APts; };
        TWatchdog watchdog(60s, "playing with a sound delay hangs");
        EXPECT_TRUE(player.Open(TestMedia("sync/flash_click.mp4"), nullptr, false)) << player.LastErrMsg();
        PumpUntil([] { return false; }, 1500ms);
        std::vector<double> leads;
        for (int i = 0; i < 9; ++i) {
            PumpUntil([] { return false; }, 100ms);
            std::int64_t picturePts = -1;
            player.CurrentFrame(picturePts);
            if (picturePts >= 0 && soundPts.load() >= 0) leads.push_back((picturePts - soundPts.load()) / 1e6);
        }
        player.Stop(true);
        std::sort(leads.begin(), leads.end());
        return leads.empty() ? -100.0 : leads[leads.size() / 2];
    };
    const double plain = lead(1, 0);
    const double delayed = lead(2, 1000);
    std::printf("pictures ahead of the sound handed out: %.3f s plain, %.3f s with a 1000 ms delay\n", plain, delayed);
    // With the delay, the pictures must lead the sound by 1 s more than without it, within 0.2 s.
    EXPECT_NEAR(delayed - plain, 1.0, 0.2);
}

TEST_F(PlayerTest, AudioOnlyFilePlaysToTheEndWithItsAudioPicture) {
    struct TCase {
        TShowAudio Show;
        const char* Name;
        int MinDrawn, MaxDrawn;  // pixels that are not black
    };
    // Pixel bounds on the 256x128 surface. The wave must light at least 256 pixels, the surface
    // width; the spectrum at least 10. With no show, nothing is drawn, and -1 for a missing
    // surface also passes.
    const TCase cases[] = {
        {TShowAudio::saWave, "oscilloscope", 256, 256 * 128},
        {TShowAudio::saRDFT, "spectrum", 10, 256 * 128},
        {TShowAudio::saNone, "nothing", 0, 0},
    };
    int copy = 1;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFFPlayer& player = NewPlayer(copy++);
        player.SetScreenWidth(256);
        player.SetScreenHeight(128);
        player.SetShowAudio(c.Show);
        TRecorder recorder;
        recorder.Attach(player);
        std::atomic<int> hookCalls{0};
        std::atomic<bool> hookRight{true};
        player.SetAudioHook(true);
        player.OnAudioHook = [&](TCustomPlayer*, std::int64_t pts, std::uint8_t* samples, int size, int rate,
                                 int channels) {
            ++hookCalls;
            // The hook runs off the Qt thread with data for a 44100 Hz mono clip; times may start
            // up to 100 ms before zero.
            hookRight = hookRight && !OnMainThread() && pts >= -100000 && samples && size > 0 && rate == 44100 &&
                        channels == 1;
        };
        TWatchdog watchdog(60s, "audio-only playing hangs");
        ASSERT_TRUE(player.Open(TestMedia("audio.mp3"), nullptr, false)) << player.LastErrMsg();
        EXPECT_EQ(player.VideoStreamIndex(), -1);
        EXPECT_EQ(player.AudioStreamIndex(), 0);
        ASSERT_TRUE(PumpUntil([&] { return recorder.Has(TPlayState::psEnd); }, 30s));
        const int drawn = CountSurfacePixels(player, [](Uint8 r, Uint8 g, Uint8 b) { return r || g || b; });
        if (c.MaxDrawn == 0) {
            EXPECT_LE(drawn, 0);
        } else {
            EXPECT_GE(drawn, c.MinDrawn);
            EXPECT_LE(drawn, c.MaxDrawn);
        }
        EXPECT_NEAR(recorder.LastPosition(), 2000000, 100000);
        // With no video, CurrentFrame is an empty image.
        EXPECT_EQ(player.CurrentFrame().width(), 0);
        // Positions must rise strictly from report to report.
        for (size_t i = 1; i < recorder.Positions.size(); ++i)
            EXPECT_GT(recorder.Positions[i], recorder.Positions[i - 1]);
        EXPECT_GT(hookCalls.load(), 10);
        EXPECT_TRUE(hookRight.load());
        player.Stop(true);
    }
}

// ---- streams ----

TEST_F(PlayerTest, SwitchesToTheSecondAudioStreamAndRefusesWrongOnes) {
    TFFPlayer& player = NewPlayer();
    TWatchdog watchdog(60s, "stream switching hangs");
    ASSERT_TRUE(player.Open(TestMedia("two_audio_subs.mkv"), nullptr, false)) << player.LastErrMsg();
    EXPECT_EQ(player.VideoStreamIndex(), 0);
    EXPECT_EQ(player.AudioStreamIndex(), 1);
    EXPECT_EQ(player.SubtitleStreamIndex(), 3);

    struct TRefusal {
        const char* What;
        std::function<void()> Set;
        const char* Message;
    };
    // Out-of-range indices and streams of the wrong type for the setter are refused with these
    // texts; the selection stays as it was.
    const TRefusal refusals[] = {
        {"audio index too large", [&] { player.SetAudioStreamIndex(4); }, "the stream index is not valid."},
        {"negative audio index", [&] { player.SetAudioStreamIndex(-1); }, "the stream index is not valid."},
        {"video stream as audio", [&] { player.SetAudioStreamIndex(0); }, "the stream type is not matched."},
        {"audio stream as video", [&] { player.SetVideoStreamIndex(2); }, "the stream type is not matched."},
        {"audio stream as subtitles", [&] { player.SetSubtitleStreamIndex(1); }, "the stream type is not matched."},
    };
    for (const TRefusal& r : refusals) {
        r.Set();
        EXPECT_EQ(player.LastErrMsg(), r.Message) << r.What;
    }
    EXPECT_EQ(player.AudioStreamIndex(), 1);

    TRecorder recorder;
    player.OnPosition = [&](TCustomPlayer*, std::int64_t p) { recorder.Positions.push_back(p); };
    // Switching to the second audio stream, index 2, happens while playing, and playback goes on
    // more than 300 ms past the switch.
    player.SetAudioStreamIndex(2);
    EXPECT_EQ(player.AudioStreamIndex(), 2);
    const std::int64_t at = player.CurrentPTS();
    EXPECT_TRUE(PumpUntil([&] { return recorder.LastPosition() > at + 300000; }, 10s));  // plays on
    player.SetSubtitleStreamIndex(-1);
    EXPECT_EQ(player.SubtitleStreamIndex(), -1);
    // Asking for subtitle stream 3 again after turning subtitles off is refused with this text.
    player.SetSubtitleStreamIndex(3);
    EXPECT_EQ(player.LastErrMsg(), "the current stream is not valid.");
    player.Stop(true);
}

TEST_F(PlayerTest, ThreePlayersPlayAtOnce) {
    // Each player has its own SDL copy, so all three files are held at once.
    TFFPlayer* players[3] = {&NewPlayer(1), &NewPlayer(2), &NewPlayer(3)};
    TRecorder recorders[3];
    TWatchdog watchdog(90s, "three players hang");
    const char* files[3] = {"h264_aac.mp4", "bars.mp4", "two_audio_subs.mkv"};
    for (int i = 0; i < 3; ++i) {
        recorders[i].Attach(*players[i]);
        ASSERT_TRUE(players[i]->Open(TestMedia(files[i]), nullptr, false)) << players[i]->LastErrMsg();
    }
    ASSERT_TRUE(PumpUntil(
        [&] {
            return std::all_of(std::begin(recorders), std::end(recorders),
                               [](const TRecorder& r) { return r.Has(TPlayState::psEnd); });
        },
        60s));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(recorders[i].LastPosition(), 2000000, 100000) << files[i];
    EXPECT_EQ(LoadedSDLFiles().size(), 3u);
}

TEST_F(PlayerTest, PropertyChecks) {
    TFFPlayer& player = NewPlayer();
    // Text that is not a rate is refused; a fraction is kept as given.
    EXPECT_THROW(player.SetForceFrameRate("fast"), std::invalid_argument);
    player.SetForceFrameRate("30000/1001");
    EXPECT_EQ(player.ForceFrameRate(), "30000/1001");
    try {
        player.SetForceFormat("nosuchformat");
        ADD_FAILURE() << "an unknown format was taken";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unknown input format: nosuchformat");
    }
    // Volume is clamped to 0..128, SDL's full mixing volume.
    player.SetAudioVolume(300);
    EXPECT_EQ(player.AudioVolume(), 128);
    player.SetAudioVolume(-3);
    EXPECT_EQ(player.AudioVolume(), 0);
}

TEST(PlayEventRing, CollapsesRunsOfOneKindAndDropsTheOldest) {
    TPlayEvent ring;
    // A push of the same kind as the newest entry replaces that entry; a different kind appends.
    ring.Push(TPlayEvent::ekPosition, 1);
    ring.Push(TPlayEvent::ekPosition, 2);  // replaces 1
    ring.Push(TPlayEvent::ekState, 0);
    ring.Push(TPlayEvent::ekPosition, 3);
    TPlayEvent::TEntry e;
    ASSERT_TRUE(ring.Pop(e));
    EXPECT_EQ(e.Value, 2);
    ASSERT_TRUE(ring.Pop(e));
    EXPECT_EQ(e.Kind, TPlayEvent::ekState);
    ASSERT_TRUE(ring.Pop(e));
    EXPECT_EQ(e.Value, 3);
    EXPECT_FALSE(ring.Pop(e));
    // An empty ring makes a zero-length wait return false.
    EXPECT_FALSE(ring.WaitFor(0));

    // Alternating kinds overflow the ten slots: the oldest go, the newest stay in order.
    for (int i = 0; i < 30; ++i) ring.Push(i % 2 ? TPlayEvent::ekState : TPlayEvent::ekPosition, i);
    // Alternating kinds defeat the collapsing, so 30 pushes overflow; what remains comes out in
    // push order with 29 last.
    std::vector<std::int64_t> values;
    while (ring.Pop(e)) values.push_back(e.Value);
    ASSERT_FALSE(values.empty());
    EXPECT_LE(values.size(), 9u);
    EXPECT_EQ(values.back(), 29);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

TEST(PlayerGeometry, PictureFitsTheSurface) {
    struct TCase {
        int SurfaceW, SurfaceH, W, H;
        AVRational Sar;
        float Aspect;
        int X, Y, OutW, OutH;
    };
    // Row 1 shows 720 pixels with aspect 16/15 at a width of 768 and full height 576, centred at x
    // (800-768)/2 = 16. Row 4 shows 16:9 on 640x480 as 640x360 at y 60. Row 5 shows 4:3 on 400x400
    // as 400x300 at y 50. An aspect of -1 fills the surface.
    const TCase cases[] = {
        {800, 576, 720, 576, {16, 15}, 0, 16, 0, 768, 576},  // the pixel aspect widens the picture
        {800, 576, 720, 576, {16, 15}, -1, 0, 0, 800, 576},  // fills the surface
        {640, 480, 320, 240, {0, 1}, 0, 0, 0, 640, 480},     // unknown pixel aspect counts as square
        {640, 480, 320, 240, {1, 1}, 16.0f / 9, 0, 60, 640, 360},
        {400, 400, 320, 240, {1, 1}, 0, 0, 50, 400, 300},
    };
    for (const TCase& c : cases) {
        const SDL_Rect r = DisplayRect(c.SurfaceW, c.SurfaceH, c.W, c.H, c.Sar, c.Aspect);
        EXPECT_EQ(r.x, c.X);
        EXPECT_EQ(r.y, c.Y);
        EXPECT_EQ(r.w, c.OutW);
        EXPECT_EQ(r.h, c.OutH);
    }
}

}  // namespace
