// The crop window's playback rules without the window: which player opens after which result,
// when the two start together, an opening overtaken while it waited, and the three buttons.
#include <gtest/gtest.h>

#include "CropPlayback.h"

namespace vidorra {
namespace {

using S = TPlayState;
using O = TPreviewOpen;

TEST(CropPlayback, TheRightPlayerOpensUnlessTheLeftCouldNotLoadOrWasOvertaken) {
    EXPECT_TRUE(TCropPlayback::OpensRightAfter(O::Opened));
    EXPECT_TRUE(TCropPlayback::OpensRightAfter(O::OpenFailed));  // a failed open still opens the right one
    EXPECT_FALSE(TCropPlayback::OpensRightAfter(O::LoadFailed));
    EXPECT_FALSE(TCropPlayback::OpensRightAfter(O::Superseded));
}

TEST(CropPlayback, BothStartTogetherOnlyOnceBothReportPaused) {
    struct TCase {
        const char* Name;
        O Left, Right;
        bool Paused;     // the opening asked for a pause
        bool Waits;      // both wait to start together
    };
    const TCase cases[] = {
        {"both open", O::Opened, O::Opened, false, true},
        {"asked to stay paused", O::Opened, O::Opened, true, false},
        {"the left failed", O::OpenFailed, O::Opened, false, false},
        {"the right failed", O::Opened, O::OpenFailed, false, false},
    };
    for (const TCase& c : cases) {
        TCropPlayback playback;
        playback.Show();
        ASSERT_TRUE(playback.BeginOpening()) << c.Name;
        EXPECT_EQ(playback.BothOpened(c.Left, c.Right, c.Paused), c.Waits) << c.Name;
        playback.EndOpening();
        // The states arrive one by one: the start comes with the second pause, once.
        playback.StateReported(1, S::psPlay);
        playback.StateReported(2, S::psPlay);
        EXPECT_FALSE(playback.StartNow()) << c.Name;
        playback.StateReported(1, S::psPause);
        EXPECT_FALSE(playback.StartNow()) << c.Name;
        playback.StateReported(2, S::psPause);
        EXPECT_EQ(playback.StartNow(), c.Waits) << c.Name;
        EXPECT_FALSE(playback.StartNow()) << c.Name;
        EXPECT_FALSE(playback.WaitingToStart()) << c.Name;
    }
}

TEST(CropPlayback, AnOpeningIsOvertakenByStopOrAnotherOpeningAndNoneStartsInsideAnother) {
    TCropPlayback playback;
    const std::optional<unsigned> first = playback.BeginOpening();
    ASSERT_TRUE(first);
    EXPECT_FALSE(playback.BeginOpening()) << "a click while the players open";
    EXPECT_FALSE(playback.Overtaken(*first));
    playback.Stop();  // "Stop" or closing while it waited
    EXPECT_TRUE(playback.Overtaken(*first));
    playback.EndOpening();

    const std::optional<unsigned> second = playback.BeginOpening();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_TRUE(playback.BothOpened(O::Opened, O::Opened, false));
    playback.EndOpening();
    // A stop before the pictures arrive: they never start.
    playback.Stop();
    playback.StateReported(1, S::psPause);
    playback.StateReported(2, S::psPause);
    EXPECT_FALSE(playback.StartNow());
}

TEST(CropPlayback, PlayResumesAPausedLeftPreviewOtherwiseOpensAgainAndPauseNeedsAnOpenOne) {
    struct TCase {
        S Left;
        TCropPlay Play;
        bool PausePressed;
    };
    const TCase cases[] = {
        {S::psPause, TCropPlay::ResumeBoth, true}, {S::psResume, TCropPlay::OpenAgain, true},
        {S::psPlay, TCropPlay::OpenAgain, true},   {S::psStop, TCropPlay::OpenAgain, false},
        {S::psEnd, TCropPlay::OpenAgain, true},
    };
    for (const TCase& c : cases) {
        TCropPlayback playback;
        playback.StateReported(1, c.Left);
        EXPECT_EQ(playback.Play(), c.Play) << PlayStateName(c.Left);
        EXPECT_EQ(playback.Pause(), c.PausePressed) << PlayStateName(c.Left);
        EXPECT_EQ(playback.LeftStopped(), c.Left == S::psStop) << PlayStateName(c.Left);
    }
    // A click on either while both wait to start ends the wait: the click decides.
    for (const bool play : {true, false}) {
        TCropPlayback playback;
        playback.BeginOpening();
        playback.BothOpened(O::Opened, O::Opened, false);
        playback.StateReported(1, S::psPause);
        if (play)
            EXPECT_EQ(playback.Play(), TCropPlay::ResumeBoth);
        else
            EXPECT_TRUE(playback.Pause());
        playback.StateReported(2, S::psPause);
        EXPECT_FALSE(playback.StartNow()) << (play ? "play" : "pause");
    }
    // A new showing forgets the states of the last one.
    TCropPlayback playback;
    playback.StateReported(1, S::psPause);
    playback.StateReported(2, S::psPause);
    playback.Show();
    EXPECT_EQ(playback.LeftState(), S::psStop);
    EXPECT_EQ(playback.RightState(), S::psStop);
}

}  // namespace
}  // namespace vidorra
