// The crop window's playback rules without widgets: opening both players (the right one only
// after the left one loaded), starting them together once both show their first picture paused,
// an opening overtaken by "Stop", closing or another opening while it waited for a player, and
// what "Play full video", "Pause" and "Stop" do with the two. TCropForm asks these rules and does
// what they answer with its players and buttons.
#pragma once

#include <optional>

#include "FFPlay.h"

namespace vidorra {

// How one player's opening ended. Superseded: overtaken while it waited (no failure).
enum class TPreviewOpen { LoadFailed, OpenFailed, Opened, Superseded };

// What "Play full video" does: open both players again (the left one is not paused), or resume
// both where they are.
enum class TCropPlay { OpenAgain, ResumeBoth };

class TCropPlayback {
public:
    // A showing: neither player has reported a state yet.
    void Show();

    // An opening of both players begins: its run number, or none while another opening still waits
    // for a player (a click from inside that wait would open a player that is still opening).
    std::optional<unsigned> BeginOpening();
    void EndOpening() { FOpening = false; }
    // Whether the opening of ARun was overtaken while it waited: it then stops what it opened.
    bool Overtaken(unsigned ARun) const { return ARun != FRun; }
    // After the left player: whether the right one is opened too (not after a failed load or an
    // overtaken opening; after a failed open it is).
    static bool OpensRightAfter(TPreviewOpen ALeft);
    // After both: answers whether they now wait to start together (no pause asked, both open); the
    // play button then shows pressed, and StartNow tells when both report paused.
    bool BothOpened(TPreviewOpen ALeft, TPreviewOpen ARight, bool AIsPaused);

    // A player's state report (1 left, 2 right).
    void StateReported(int APlayer, TPlayState AState);
    // Whether both players wait to start and both report paused: the window resumes both; the
    // wait is over.
    bool StartNow();

    // The buttons.
    TCropPlay Play();
    // Answers whether the pause button shows pressed (the left preview was open).
    bool Pause();
    // Overtakes a waiting opening; nothing starts together any more.
    void Stop();

    TPlayState LeftState() const { return FLeft; }
    TPlayState RightState() const { return FRight; }
    bool LeftStopped() const { return FLeft == TPlayState::psStop; }
    bool WaitingToStart() const { return FStartTogether; }

private:
    TPlayState FLeft = TPlayState::psStop;
    TPlayState FRight = TPlayState::psStop;
    bool FStartTogether = false;
    bool FOpening = false;
    unsigned FRun = 0;  // counts openings and stops
};

}  // namespace vidorra
