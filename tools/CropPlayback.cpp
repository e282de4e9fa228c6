/*
 * Keeps the two players' last states, an opening flag, a start-together flag and a run counter,
 * and answers the crop window's questions from them. Both BeginOpening and Stop raise FRun, so an
 * opening that compares its run number after a wait can tell that it was overtaken. FStartTogether
 * is set only by BothOpened, and cleared by BeginOpening, Pause, Stop, a resuming Play and a
 * firing StartNow.
 */
#include "CropPlayback.h"

namespace vidorra {

void TCropPlayback::Show() { FLeft = FRight = TPlayState::psStop; }

std::optional<unsigned> TCropPlayback::BeginOpening() {
    if (FOpening) return std::nullopt;
    FOpening = true;
    FStartTogether = false;
    return ++FRun;
}

bool TCropPlayback::OpensRightAfter(TPreviewOpen ALeft) {
    return ALeft != TPreviewOpen::LoadFailed && ALeft != TPreviewOpen::Superseded;
}

bool TCropPlayback::BothOpened(TPreviewOpen ALeft, TPreviewOpen ARight, bool AIsPaused) {
    FStartTogether = !AIsPaused && ALeft == TPreviewOpen::Opened && ARight == TPreviewOpen::Opened;
    return FStartTogether;
}

void TCropPlayback::StateReported(int APlayer, TPlayState AState) { (APlayer == 2 ? FRight : FLeft) = AState; }

bool TCropPlayback::StartNow() {
    if (!FStartTogether || FLeft != TPlayState::psPause || FRight != TPlayState::psPause) return false;
    FStartTogether = false;
    return true;
}

TCropPlay TCropPlayback::Play() {
    if (FLeft != TPlayState::psPause) return TCropPlay::OpenAgain;
    FStartTogether = false;
    return TCropPlay::ResumeBoth;
}

bool TCropPlayback::Pause() {
    FStartTogether = false;
    return !LeftStopped();
}

void TCropPlayback::Stop() {
    ++FRun;
    FStartTogether = false;
}

}  // namespace vidorra
