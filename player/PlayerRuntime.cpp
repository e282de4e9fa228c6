/*
 * Prepares a player before it opens a file, and offers the waits the windows use around a working
 * player. PreparePlayer loads the media libraries first (through the runtime's loader when one is
 * set, else through the player itself), registers the filters only right after that load, and then
 * loads the player's own numbered SDL copy; any failure returns at once. TSeekWhenIdle numbers
 * each request, so a retry scheduled for an older request drops out once a newer one has arrived.
 */
#include "PlayerRuntime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "ActionHistory.h"
#include "ErrorReporter.h"
#include "FFLoadSDL.h"
#include "FFPlay.h"
#include "FFUtils.h"
#include "Skin.h"
#include "vf_eq.h"
#include "vf_hue.h"

namespace vidorra {

TPlayerFolders TPlayerFolders::BesideProgram() {
    const std::string folder = ApplicationFolder();
    return {folder + "LibAV", vidorra::SkinFolder(folder)};
}

TPlayerLoad PreparePlayer(TCustomPlayer& APlayer, const std::string& ALibraryFolder, const TPlayerRuntime& ARuntime,
                          TErrorReporter& AReporter, TActionHistory& AHistory) {
    // A player that already has its libraries skips this block, so the filters are registered only
    // in the call that loads them.
    if (!APlayer.AVLibLoaded()) {
        std::string error;
        bool loaded;
        if (ARuntime.LoadLibraries) {
            loaded = ARuntime.LoadLibraries(error);
        } else {
            // The player's own SDL copy is loaded below, so that no two players share one SDL.
            loaded = APlayer.LoadAVLib(ALibraryFolder, false);
            error = APlayer.LastErrMsg();
        }
        if (!loaded) {
            AReporter.ReportError(ARuntime.LoadAVLibPrefix + error, ARuntime.LoadAVLibMark);
            AHistory.AddHistoryLine(error);
            return TPlayerLoad::LibrariesFailed;
        }
        if (ARuntime.RegistersNativeFilters) RegisterNativeFilters();
    }
    if (!APlayer.SDLLibLoaded()) {
        std::string error;
        // PrepareSDLCopy answers an empty name on failure, with the reason in error; when the load
        // itself fails, the reason comes from the player instead.
        const std::string copy = PrepareSDLCopy(ARuntime.SDLCopyNumber, error);
        if (copy.empty() || !APlayer.LoadSDLLib(SDLCopyFolder(), copy)) {
            AHistory.AddBareLine(copy.empty() ? error : APlayer.LastErrMsg());
            AReporter.ReportError(ARuntime.SDLLoadText, ARuntime.SDLLoadMark);
            return TPlayerLoad::SDLFailed;
        }
    }
    return TPlayerLoad::Ready;
}

void RegisterNativeFilters() {
    RegisterNativeEq();
    RegisterNativeHue();
}

bool WaitKeepingEventLoop(const std::function<bool()>& ADone, std::chrono::milliseconds ATimeout) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!ADone()) {
        // The clock is checked before each round of events, so a zero timeout answers false at
        // once unless ADone already holds.
        if (elapsed.elapsed() >= ATimeout.count()) return false;
        // Each round takes at most 10 ms of events, and the 5 ms sleep after it keeps the loop
        // from spinning while the player's thread works.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void TSeekWhenIdle::Seek(std::vector<TCustomPlayer*> APlayers, std::int64_t ATime) {
    // 50 tries with the 20 ms delay in Try give about one second of waiting before the seek goes
    // ahead anyway.
    Try(++FRequest, std::move(APlayers), ATime, 50);
}

void TSeekWhenIdle::Try(unsigned ARequest, std::vector<TCustomPlayer*> APlayers, std::int64_t ATime, int ATries) {
    // A newer Seek has raised FRequest, so this older request's retry ends without seeking.
    if (ARequest != FRequest) return;
    const bool busy = std::any_of(APlayers.begin(), APlayers.end(), [](TCustomPlayer* P) { return P->Seeking(); });
    if (ATries > 0 && busy) {
        // The timer is bound to FContext, so no retry runs once that object is destroyed; the
        // lambda holds its own copy of the player list.
        QTimer::singleShot(20, FContext, [this, ARequest, APlayers, ATime, ATries] {
            Try(ARequest, APlayers, ATime, ATries - 1);
        });
        return;
    }
    // Reached either when no player is seeking or when the tries are used up.
    for (TCustomPlayer* player : APlayers) player->Seek(ATime);
}

}  // namespace vidorra
