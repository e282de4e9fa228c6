// What every player of the program needs before it opens a file, in one place: the media
// libraries (from the library folder, or through another component that shares them), the
// program's two filters, the player's own numbered SDL copy, and how each failure is reported.
// Beside it the one wait that keeps the user-interface thread's events running while a window
// waits for its player. Used by the main window's preview and the trim and crop windows; no
// widgets here (the panel a player draws into is PlayerHost.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QObject;

namespace vidorra {

class TActionHistory;
class TCustomPlayer;
class TErrorReporter;

// Where the players' libraries and the windows' pictures are: the program passes them in.
struct TPlayerFolders {
    std::string LibraryFolder;  // "LibAV" beside the program
    std::string SkinFolder;     // "skin-orange" beside the program

    // The folders beside the running program.
    static TPlayerFolders BesideProgram();
};

// One player's loading: its SDL copy, whether the program's filters are registered once the
// libraries load, and the texts and marks of its failures.
struct TPlayerRuntime {
    int SDLCopyNumber = 0;
    bool RegistersNativeFilters = false;
    std::string LoadAVLibPrefix;  // put before the library error's text in the report
    const char* LoadAVLibMark = "";
    const char* SDLLoadText = "";
    const char* SDLLoadMark = "";
    // Loads the shared libraries in place of the player (the main window loads them through its
    // encoder); answers false with the error text in AError. Unset: the player loads them itself,
    // without loading SDL along.
    std::function<bool(std::string& AError)> LoadLibraries;
};

// What PreparePlayer found.
enum class TPlayerLoad { Ready, LibrariesFailed, SDLFailed };

// Loads what APlayer still lacks: the media libraries from ALibraryFolder (then the filters, when
// the runtime registers them), then its own SDL copy. A library failure is reported with the
// prefixed error text and its mark and added as a timed history line; an SDL failure adds the
// reason as a bare history line and reports the runtime's text and mark. Each failure ends the
// preparation.
TPlayerLoad PreparePlayer(TCustomPlayer& APlayer, const std::string& ALibraryFolder, const TPlayerRuntime& ARuntime,
                          TErrorReporter& AReporter, TActionHistory& AHistory);

// Registers the program's two filters (nativeeq, then nativehue) with the loaded libraries; again is
// harmless.
void RegisterNativeFilters();

// Runs the user-interface thread's events until ADone holds or ATimeout has passed; answers
// whether ADone held. The one wait of the windows that keeps them alive while a player works.
bool WaitKeepingEventLoop(const std::function<bool()>& ADone,
                          std::chrono::milliseconds ATimeout = std::chrono::seconds(10));

// Seeks players to a time once none of them is still busy with an earlier seek (a player drops a
// seek asked while another is pending), checking on the event loop; a later request overtakes one
// still waiting. After about a second of waiting it seeks anyway.
class TSeekWhenIdle {
public:
    // AContext: the window whose event loop checks (no check runs once it is gone).
    explicit TSeekWhenIdle(QObject* AContext) : FContext(AContext) {}
    void Seek(std::vector<TCustomPlayer*> APlayers, std::int64_t ATime);

private:
    void Try(unsigned ARequest, std::vector<TCustomPlayer*> APlayers, std::int64_t ATime, int ATries);

    QObject* FContext;
    unsigned FRequest = 0;
};

}  // namespace vidorra
