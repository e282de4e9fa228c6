// The player component: libraries, SDL start-up, the operations of the user-interface thread,
// the event ring with its event thread, and the play thread.
#include "FFPlay.h"
#include "FFUtils.h"

#include <QString>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "FFLoad.h"
#include "FFPlayEngine.h"
#include "FFUtilsConverter.h"
#include "FFUtilsStreams.h"
#include "FFUtilsThread.h"

namespace vidorra {

namespace {

// SDL 1.2 back ends of Linux standing for the three choices of each driver property.
const char* AudioDriverName(TAudioDriver ADriver) {
    switch (ADriver) {
        case TAudioDriver::adDirectSound: return "pulse";
        case TAudioDriver::adWaveOut: return "alsa";
        // Every other choice yields empty text, which SetDriverVariable takes as leaving the
        // variable alone.
        default: return "";
    }
}
const char* VideoDriverName(TVideoDriver ADriver) {
    switch (ADriver) {
        case TVideoDriver::vdDirectDraw: return "x11";
        case TVideoDriver::vdGDI: return "dga";
        default: return "";
    }
}

// Sets (or, for the default driver, leaves as the environment has it) one SDL driver variable.
// Leaving it keeps a choice made outside the program, such as the dummy drivers of headless runs.
void SetDriverVariable(const char* AName, const char* AValue) {
    if (*AValue) ::setenv(AName, AValue, 1);
}

// Takes ALock on the user-interface thread without blocking its messages: the worker threads
// that hold the lock may be waiting for that thread (log lines, event delivery).
template <class M>
void LockPumping(M& ALock) {
    // Works with any lock offering lock and try_lock_for; on the user-interface thread each
    // attempt blocks at most 10 ms before messages run again.
    if (!IsMainThread()) {
        ALock.lock();
        return;
    }
    while (!ALock.try_lock_for(std::chrono::milliseconds(10))) ProcessPendingMessages();
}

// Waits for AEvent on any thread; on the user-interface thread messages keep running.
void WaitPumping(TManualEvent& AEvent, int AStepMs) {
    // Off the user-interface thread there is no timeout: AStepMs only sets how often the wait
    // wakes. On that thread AStepMs is unused.
    if (!IsMainThread()) {
        while (!AEvent.WaitFor(AStepMs)) {
        }
        return;
    }
    while (!AEvent.WaitFor(10)) ProcessPendingMessages();
}

// Audio and video. The player uses no SDL timer, and SDL 1.2's timer subsystem is a thread that
// wakes every millisecond for as long as SDL runs, in every player's copy.
constexpr Uint32 SDL_INIT_FLAGS = 0x30;
// SDL's parachute would take over the process's fatal signals for every player's copy.
constexpr Uint32 SDL_NO_PARACHUTE = 0x00100000;

}  // namespace

const char* PlayStateName(TPlayState AState) {
    static const char* const names[] = {"psPlay", "psPause", "psResume", "psStep", "psStop", "psEnd"};
    return names[static_cast<int>(AState)];
}

// ---- TManualEvent ----

void TManualEvent::Set() {
    std::lock_guard lock(FLock);
    FSignalled = true;
    FCond.notify_all();
}

void TManualEvent::Reset() {
    std::lock_guard lock(FLock);
    FSignalled = false;
}

bool TManualEvent::IsSet() {
    std::lock_guard lock(FLock);
    return FSignalled;
}

bool TManualEvent::WaitFor(int AMilliseconds) {
    std::unique_lock lock(FLock);
    // True as soon as the flag is set, at once if it already is; false after the timeout. The
    // predicate absorbs spurious wakeups.
    return FCond.wait_for(lock, std::chrono::milliseconds(AMilliseconds), [this] { return FSignalled; });
}

// ---- TRecursiveTimedLock ----

void TRecursiveTimedLock::lock() {
    std::unique_lock lock(FLock);
    const auto self = std::this_thread::get_id();
    // Waits until no thread holds the lock or this thread already does; each lock or successful
    // try_lock_for adds one to FCount and each unlock takes one off.
    FFree.wait(lock, [&] { return FCount == 0 || FOwner == self; });
    FOwner = self;
    ++FCount;
}

bool TRecursiveTimedLock::try_lock_for(std::chrono::milliseconds ATimeout) {
    std::unique_lock lock(FLock);
    const auto self = std::this_thread::get_id();
    // Same condition as lock but bounded by ATimeout; on timeout the count and owner stay
    // unchanged.
    if (!FFree.wait_for(lock, ATimeout, [&] { return FCount == 0 || FOwner == self; })) return false;
    FOwner = self;
    ++FCount;
    return true;
}

void TRecursiveTimedLock::unlock() {
    std::lock_guard lock(FLock);
    // Only the unlock that brings the count to zero clears the owner and wakes the waiters.
    if (--FCount == 0) {
        FOwner = std::thread::id();
        FFree.notify_all();
    }
}

// ---- TPlayEvent ----

void TPlayEvent::Push(int AKind, std::int64_t AValue) {
    std::lock_guard lock(FLock);
    // A push of the same kind as the newest entry overwrites it instead of appending, so pushing
    // position, position, state into an empty ring leaves the second position, then the state.
    const int newest = (FTailer + Capacity - 1) % Capacity;
    if (FHeader == FTailer || FEvents[newest].Kind != AKind) {
        FTailer = (FTailer + 1) % Capacity;
        // FHeader == FTailer means empty, so the ring holds at most Capacity - 1 entries; when
        // full, the oldest entry is dropped.
        if (FTailer == FHeader) FHeader = (FHeader + 1) % Capacity;
    }
    FEvents[(FTailer + Capacity - 1) % Capacity] = TEntry{AKind, AValue};
    FEvent.Set();
}

bool TPlayEvent::Pop(TEntry& AEntry) {
    std::lock_guard lock(FLock);
    if (FHeader == FTailer) {
        // The event is reset whenever the ring is empty, so a waiter on it sleeps until the next
        // Push.
        FEvent.Reset();
        return false;
    }
    AEntry = FEvents[FHeader];
    FHeader = (FHeader + 1) % Capacity;
    if (FHeader == FTailer) FEvent.Reset();
    return true;
}

void TPlayEvent::Clear() {
    std::lock_guard lock(FLock);
    FHeader = FTailer = 0;
    FEvent.Reset();
}

// ---- TWorker ----

void TWorker::Join() {
    if (!FThread.joinable()) return;
    // Joined from its own thread, the worker is detached instead, since a thread cannot join
    // itself.
    if (FThread.get_id() == std::this_thread::get_id()) {
        FThread.detach();
        return;
    }
    // FDone is awaited first, with messages running on the user-interface thread, before the join.
    WaitPumping(FDone, 10);
    FThread.join();
}

// ---- TCustomPlayer ----

struct TCustomPlayer::TEventThread {
    // Each event thread owns its flags in a heap object, so a retired thread keeps its own.
    std::thread Thread;
    std::atomic<bool> Terminated{false};
    std::atomic<bool> Done{false};
};


// Separate converters for CurrentFrame and RunVideoHook, so the bitmap that CurrentFrame returns
// by reference is not overwritten by a hook.
TCustomPlayer::TCustomPlayer()
    : FSnapshotConverter(std::make_unique<TFormatConverter>()),
      FHookConverter(std::make_unique<TFormatConverter>()) {
    FVersion = "3.0";
}

TCustomPlayer::~TCustomPlayer() {
    // The handlers are silenced first (their owners may be gone already), then playback stops,
    // and only then are they cleared, when no thread can be calling one.
    FHandlersOff.store(true);
    Stop(true);
    EndEventThread();
    JoinRetiredEventThreads(true);  // a player is not destroyed from inside its own handlers
    OnPosition = nullptr;
    OnState = nullptr;
    OnVideoHook = nullptr;
    OnAudioHook = nullptr;
    FSDLLoader.Unload();
}

bool TCustomPlayer::LoadAVLib(const std::string& APath, bool AAutoLoadSDL) {
    SharedLoader().SetLibraryPath(APath);
    // The libraries come from a loader shared by all players; on failure its message becomes the
    // last error.
    if (!SharedLoader().Load(PlayerLibraries)) {
        FLastErrMsg = SharedLoader().LastErrMsg();
        return false;
    }
    // The SDL library is then loaded from the same path, and its result is the answer.
    if (AAutoLoadSDL) return LoadSDLLib(APath, "libSDL-1.2.so.0");
    return true;
}

bool TCustomPlayer::AVLibLoaded() const { return SharedLoader().Loaded(PlayerLibraries); }

void TCustomPlayer::UnloadAVLib() {
    Stop(true);
    SharedLoader().Unload(PlayerLibraries);
}

bool TCustomPlayer::LoadSDLLib(const std::string& APath, const std::string& AFile) {
    if (FSDLLoader.Load(APath, AFile)) return true;
    FLastErrMsg = FSDLLoader.LastErrMsg();
    return false;
}

void TCustomPlayer::UnloadSDLLib() {
    Stop(true);
    FSDLLoader.Unload();
}

void TCustomPlayer::Report(const std::string& AMessage, bool AStore) {
    // Only AStore updates the last error, under FLastErrLock; the message is logged at error level
    // either way.
    if (AStore) {
        std::lock_guard lock(FLastErrLock);
        FLastErrMsg = AMessage;
    }
    FFLogger().Log(this, TLogLevel::llError, AMessage);
}

void TCustomPlayer::Log(TLogLevel ALevel, const std::string& AMessage) { FFLogger().Log(this, ALevel, AMessage); }

// ---- SDL start-up ----

bool TCustomPlayer::StartSDL(std::uintptr_t AHandle) {
    const TSDLEntryPoints& sdl = SDL();
    // The window handle reaches SDL through SDL_WINDOWID, which is unset again after the attempts
    // whatever their result.
    if (AHandle) ::setenv("SDL_WINDOWID", std::to_string(AHandle).c_str(), 1);
    int rc = sdl.SDL_Init(SDL_INIT_FLAGS | SDL_NO_PARACHUTE);
    // Only a failed start with a handle is retried, at most twice, each time through SDL_putenv.
    if (rc < 0 && AHandle) {
        // Retried through SDL's own environment, in the two decimal forms SDL has been seen to expect.
        static char windowId[64];
        std::snprintf(windowId, sizeof windowId, "SDL_WINDOWID=%u", static_cast<unsigned>(AHandle));
        sdl.SDL_putenv(windowId);
        rc = sdl.SDL_Init(SDL_INIT_FLAGS | SDL_NO_PARACHUTE);
        if (rc < 0) {
            std::snprintf(windowId, sizeof windowId, "SDL_WINDOWID=%ld", static_cast<long>(AHandle));
            sdl.SDL_putenv(windowId);
            rc = sdl.SDL_Init(SDL_INIT_FLAGS | SDL_NO_PARACHUTE);
        }
    }
    ::unsetenv("SDL_WINDOWID");
    if (rc < 0) return false;
    {
        // ShutdownSDL and PushUserEvent look at FSDLStarted, so it is set under FSDLStateLock and
        // only after SDL_Init succeeded.
        std::lock_guard lock(FSDLStateLock);
        FSDLStarted = true;
    }
    char name[64] = {};
    if (sdl.SDL_AudioDriverName(name, sizeof name)) Log(TLogLevel::llDebug, FormatText("using audio driver: %s\n", name));
    name[0] = 0;
    if (sdl.SDL_VideoDriverName(name, sizeof name)) Log(TLogLevel::llDebug, FormatText("using video driver: %s\n", name));
    return true;
}

void TCustomPlayer::ShutdownSDL() {
    // The process-wide lock first, as the start-up takes them.
    std::lock_guard sdlLock(SDLFilesLock());
    std::lock_guard lock(FSDLStateLock);
    // A second call, or one without a started SDL, returns here; SDL_Quit is called only when its
    // entry point is loaded.
    if (!FSDLStarted) return;
    FSDLStarted = false;
    FScreen = nullptr;
    if (SDL().SDL_Quit) SDL().SDL_Quit();
}

bool TCustomPlayer::PushUserEvent(int AType) {
    std::lock_guard lock(FSDLStateLock);
    // Without SDL running the event is dropped and false answered; holding FSDLStateLock keeps
    // ShutdownSDL from quitting SDL between this check and the push.
    if (!FSDLStarted) return false;
    SDL_Event event{};
    event.type = static_cast<Uint8>(AType);
    event.user.type = static_cast<Uint8>(AType);
    return SDL().SDL_PushEvent(&event) == 0;
}

void TCustomPlayer::ResetPlaybackOptions() {
    // Puts the options of one playback back to their unset values, so the next Open starts from
    // them unless they are set again.
    start_time = AV_NOPTS_VALUE;
    PlayTime = AV_NOPTS_VALUE;
    RepeatType = TRepeatType::rtStop;
    FVerticalFlip.store(false);
    wanted_audio_stream = wanted_video_stream = wanted_subtitle_stream = -1;
    seek_by_bytes = -1;
    FSeeking.store(false);
    FLastPosition.store(AV_NOPTS_VALUE);
}

// ---- Open ----

bool TCustomPlayer::Open(const std::string& AFileName, IPlayerScreen* AScreen, bool APaused) {
    // From the SDL start on, every failure shuts SDL down again before answering false.
    if (!AVLibLoaded()) {
        Report("libav not loaded.", true);
        return false;
    }
    if (!SDLLibLoaded()) {
        Report("sdl not loaded.", true);
        return false;
    }
    // Any previous playback is stopped and awaited before the counters reset and SDL starts again.
    Stop(true);
    FShownPictures.store(0);
    FDroppedPictures.store(0);
    // The name length is counted in UTF-16 units through QString, not in bytes.
    if (QString::fromStdString(AFileName).size() > MAX_FILENAME_UNITS) {
        Report(ErrorText(AFileName, AVERROR(ENAMETOOLONG)), true);
        return false;
    }
    const std::uintptr_t handle = AScreen ? AScreen->NativeHandle() : 0;
    bool started;
    {
        // Driver variables and SDL_Init share the process environment, so every player starts SDL
        // under SDLFilesLock.
        std::lock_guard lock(SDLFilesLock());
        SetDriverVariable("SDL_AUDIODRIVER", AudioDriverName(AudioDriver));
        SetDriverVariable("SDL_VIDEODRIVER", VideoDriverName(VideoDriver));
        started = StartSDL(handle);
    }
    if (!started) {
        Report(FormatText("Could not initialize SDL with ScreenHandle(%u): %s", static_cast<unsigned>(handle),
                      SDL().SDL_GetError()),
               true);
        return false;
    }
    // With DisableDisplay, DisableVideo is forced on and the desktop size is not queried.
    if (DisableDisplay) {
        DisableVideo = true;
    } else {
        const SDL_VideoInfo* info = SDL().SDL_GetVideoInfo();
        if (!info) {
            Report("SDL_GetVideoInfo() failed", true);
            ShutdownSDL();
            return false;
        }
        FFullScreenWidth = info->current_w;
        FFullScreenHeight = info->current_h;
    }
    // Activation, mouse motion, system window and plain user events are not wanted; events the
    // player pushes itself still arrive.
    for (Uint8 type : {Uint8(SDL_ACTIVEEVENT), Uint8(SDL_MOUSEMOTION), Uint8(SDL_SYSWMEVENT), Uint8(SDL_USEREVENT)})
        SDL().SDL_EventState(type, SDL_IGNORE);

    const AVInputFormat* format = FForceFormat.empty() ? nullptr : av::av_find_input_format(FForceFormat.c_str());
    FScreenObject = AScreen;
    FScreenHandle = handle;
    FOpenFileName = AFileName;
    FLastPosition.store(AV_NOPTS_VALUE);
    // Stays reset while a playback exists; each path that ends one sets it again.
    FPlayStoppedEvent.Reset();
    if (!StreamOpen(this, AFileName, format, APaused)) {
        FPlayStoppedEvent.Set();
        FScreenHandle = 0;
        FScreenObject = nullptr;
        ShutdownSDL();
        ResetPlaybackOptions();
        return false;
    }
    TVideoState* is = State();
    if (is->abort_request.load()) {
        // Stopped while it opened (the engine had opened the file before it saw the request).
        StreamClose(is);
        FPlayStoppedEvent.Set();
        FScreenHandle = 0;
        FScreenObject = nullptr;
        ShutdownSDL();
        Report("connecting/reading canceled", true);
        return false;
    }
    FFileName = AFileName;
    FDecoder.SetFileHandle(is->ic);

    // Duration for OnFileOpen: 0 for IsImage2 input, -1 when the container does not know it,
    // otherwise the container's duration in AV_TIME_BASE units.
    const std::int64_t duration = is->IsImage2 ? 0 : (is->ic->duration != AV_NOPTS_VALUE ? is->ic->duration : -1);
    int frameWidth = -1, frameHeight = -1;
    // The size the picture is shown at: a picture stored turned is shown upright.
    if (AVStream* st = is->video_st.load()) DisplayedSize(st, frameWidth, frameHeight);
    int screenWidth = ScreenWidth(), screenHeight = ScreenHeight();
    if (OnFileOpen) {
        auto raise = [&] { OnFileOpen(this, duration, frameWidth, frameHeight, screenWidth, screenHeight); };
        // With TriggerEventInMainThread the handler runs through CallInMainThread, otherwise on
        // the thread calling Open.
        if (TriggerEventInMainThread) CallInMainThread(raise); else raise();
    }
    // A width or height still zero after OnFileOpen is taken from the screen object's client area,
    // when there is a screen.
    if (AScreen && (screenWidth == 0 || screenHeight == 0)) AScreen->ClientSize(screenWidth, screenHeight);
    SetScreenWidth(screenWidth);
    SetScreenHeight(screenHeight);

    // The earlier event thread is retired before the new one starts, so only the new thread goes
    // on popping events.
    EndEventThread();
    StartEventThread();
    FPlayThread = std::thread([this] { PlayThreadMain(); });
    return true;
}

// ---- Stop ----

void TCustomPlayer::Stop(bool AWaitForStop) {
    bool playing = false;
    bool opening = false;
    // Under the data lock, a running playback is unpaused, taken out of stepping and asked to
    // quit; an Open still waiting gets the engine's abort flag raised.
    LockPumping(FDataLock);
    if (TVideoState* is = State()) {
        playing = true;
        if (is->paused.load()) StreamTogglePause(is);
        SetStepping(false);
        // The quit event is only a request; the play thread ends playback when its loop sees it.
        PushUserEvent(FF_QUIT_EVENT);
    } else if (TVideoState* engine = FOpeningState.load()) {
        FLastRead.store(0);
        engine->abort_request.store(1);
        opening = true;
    }
    FDataLock.unlock();
    // An Open still waiting for the engine (this call came from an event it runs meanwhile) ends
    // by itself: it sees the abort, closes what opened and shuts SDL down. Shutting SDL down here
    // would pull it from under the engine's threads.
    if (!AWaitForStop || opening) return;
    if (playing) WaitForStop();
    // A playback that ended by itself has reset its options already; options set since then stay.
    JoinPlayThread();
    // Does nothing when the play thread already shut SDL down at its end.
    ShutdownSDL();
    if (playing) ResetPlaybackOptions();
}

void TCustomPlayer::WaitForStop() {
    // Escalates about every 100 ms: the quit event again for ten counted rounds, then ten more
    // only while the engine is not reading, then the stream is closed here. A read still blocked
    // at round 11 gets it closed at once.
    int rounds = 0;
    auto lastRound = std::chrono::steady_clock::now();
    while (!FPlayStoppedEvent.WaitFor(10)) {
        ProcessPendingMessages();
        if (std::chrono::steady_clock::now() - lastRound < std::chrono::milliseconds(100)) continue;
        lastRound = std::chrono::steady_clock::now();
        // With the engine state gone there is nothing left to escalate, so the loop ends without
        // the event.
        if (!State()) break;
        // A data lock busy for 100 ms skips the round without counting it.
        if (!FDataLock.try_lock_for(std::chrono::milliseconds(100))) continue;
        if (TVideoState* is = State()) {
            ++rounds;
            if (rounds <= 10 || (rounds <= 20 && !is->Reading.load())) {
                PushUserEvent(FF_QUIT_EVENT);
            } else {
                StreamClose(is);
            }
        }
        FDataLock.unlock();
    }
}

void TCustomPlayer::JoinPlayThread() {
    if (!FPlayThread.joinable()) return;
    if (FPlayThread.get_id() == std::this_thread::get_id()) return;  // a handler on the play thread
    // The loop ends on the next event once the engine is gone.
    while (!FPlayStoppedEvent.WaitFor(10)) {
        PushUserEvent(FF_QUIT_EVENT);
        ProcessPendingMessages();
    }
    FPlayThread.join();
}

// ---- play thread and event thread ----

void TCustomPlayer::PlayThreadMain() {
    // psPlay is queued before the loop and psStop after it; the stopped event is set last, after
    // SDL has shut down.
    SetState(TPlayState::psPlay);
    try {
        EventLoop(this);
    } catch (const std::exception& e) {
        FFLogger().Log(this, TLogLevel::llFatal, "PlayThread Exception: %s", e.what());
        std::lock_guard lock(FDataLock);
        if (TVideoState* is = State()) StreamClose(is);
    }
    ShutdownSDL();
    SetState(TPlayState::psStop);
    FPlayStoppedEvent.Set();
}

void TCustomPlayer::SetState(TPlayState AState) {
    FPlayState.store(AState);
    // Without an OnState handler, psStop still queues ekEndOfDelivery so the event thread ends.
    // Consecutive undelivered state events collapse into the newest.
    if (OnState)
        FEvents.Push(TPlayEvent::ekState, static_cast<std::int64_t>(AState));
    else if (AState == TPlayState::psStop)
        FEvents.Push(TPlayEvent::ekEndOfDelivery, 0);
}

void TCustomPlayer::QueuePosition(std::int64_t APTS) {
    // Positions are queued only while OnPosition is set; undelivered successive positions collapse
    // into the newest.
    if (OnPosition) FEvents.Push(TPlayEvent::ekPosition, APTS);
}

void TCustomPlayer::StartEventThread() {
    auto thread = std::make_unique<TEventThread>();
    TEventThread* own = thread.get();
    // The raw pointer stays valid because FEventThread or FRetiredEventThreads owns the object
    // until the join; Done is set after the loop returns.
    thread->Thread = std::thread([this, own] {
        EventThreadMain(*own);
        own->Done.store(true);
    });
    FEventThread = std::move(thread);
}

void TCustomPlayer::EventThreadMain(const TEventThread& AThread) {
    // Delivers in queue order until Terminated or the last event of a playback; between batches it
    // waits up to 100 ms for a push.
    while (!AThread.Terminated.load()) {
        TPlayEvent::TEntry entry;
        while (!AThread.Terminated.load() && FEvents.Pop(entry)) {
            bool last = entry.Kind == TPlayEvent::ekEndOfDelivery;
            std::function<void()> call;
            if (entry.Kind == TPlayEvent::ekPosition) {
                call = [this, value = entry.Value] {
                    // The handler is checked again when the call runs, so a handler silenced
                    // through FHandlersOff or cleared meanwhile is skipped.
                    if (!FHandlersOff.load() && OnPosition) OnPosition(this, value);
                };
            } else if (entry.Kind == TPlayEvent::ekState) {
                const auto state = static_cast<TPlayState>(entry.Value);
                last = state == TPlayState::psStop;
                call = [this, state] {
                    if (!FHandlersOff.load() && OnState) OnState(this, state);
                };
            }
            if (call) {
                if (TriggerEventInMainThread) {
                    // Counts deliveries the user-interface thread runs for this thread, so
                    // JoinRetiredEventThreads called from inside one does not wait for it.
                    ++FDeliveringInMain;
                    CallInMainThread(call);
                    --FDeliveringInMain;
                } else {
                    call();
                }
            }
            if (last) return;
        }
        FEvents.WaitFor(100);
    }
}

void TCustomPlayer::EndEventThread() {
    if (FEventThread) {
        // Only flags the thread; it may still be inside a handler, so it is kept until it can be
        // joined.
        FEventThread->Terminated.store(true);
        FRetiredEventThreads.push_back(std::move(FEventThread));
    }
    JoinRetiredEventThreads(false);
}

void TCustomPlayer::JoinRetiredEventThreads(bool AForce) {
    // Called from a handler that an event thread waits for, that thread cannot end before the
    // handler returns: it is joined later.
    if (!AForce && IsMainThread() && FDeliveringInMain.load() > 0) return;
    for (auto& thread : FRetiredEventThreads) {
        // Done is polled with messages running: a thread inside a CallInMainThread delivery needs
        // the user-interface thread to finish it.
        while (!thread->Done.load()) {
            ProcessPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        thread->Thread.join();
    }
    FRetiredEventThreads.clear();
}

// ---- pause, step, seek ----

void TCustomPlayer::DoTogglePause() {
    if (TVideoState* is = State()) StreamTogglePause(is);
}

void TCustomPlayer::Pause() {
    LockPumping(FDataLock);
    // The lock taken by LockPumping is adopted, so every return below releases it.
    std::unique_lock lock(FDataLock, std::adopt_lock);
    TVideoState* is = State();
    // A stopped or already paused player is left alone and no state is queued.
    if (!is || is->paused.load()) return;
    StreamTogglePause(is);
    SetStepping(false);
    SetState(TPlayState::psPause);
}

void TCustomPlayer::Resume() {
    LockPumping(FDataLock);
    std::unique_lock lock(FDataLock, std::adopt_lock);
    TVideoState* is = State();
    if (!is || !is->paused.load()) return;
    StreamTogglePause(is);
    SetStepping(false);
    SetState(TPlayState::psResume);
}

void TCustomPlayer::TogglePause() {
    LockPumping(FDataLock);
    std::unique_lock lock(FDataLock, std::adopt_lock);
    TVideoState* is = State();
    if (!is) return;
    StreamTogglePause(is);
    SetStepping(false);
    // The state follows the flag after toggling: a player now paused reports psPause.
    SetState(is->paused.load() ? TPlayState::psPause : TPlayState::psResume);
}

void TCustomPlayer::StepToNextFrame() {
    LockPumping(FDataLock);
    std::unique_lock lock(FDataLock, std::adopt_lock);
    TVideoState* is = State();
    if (!is) return;
    // A paused player is unpaused and put in step mode; psStep is queued only on entering step
    // mode, so further steps queue no state.
    if (is->paused.load()) StreamTogglePause(is);
    const bool wasStepping = Stepping();
    SetStepping(true);
    if (!wasStepping) SetState(TPlayState::psStep);
}

void TCustomPlayer::ToggleAudioDisplay() {
    LockPumping(FDataLock);
    std::unique_lock lock(FDataLock, std::adopt_lock);
    TVideoState* is = State();
    if (!is) return;
    // show_audio cycles 0, 1, 2 and back to 0; the play loop is then asked to update the screen.
    is->show_audio.store((is->show_audio.load() + 1) % 3);
    PushUserEvent(FF_SCREEN_UPDATE_EVENT);
}

void TCustomPlayer::Seek(std::int64_t APTS, TSeekFlags ASeekFlags, bool AWaitForSeekEnd) {
    TVideoState* is;
    {
        LockPumping(FDataLock);
        std::unique_lock lock(FDataLock, std::adopt_lock);
        is = State();
        if (!is) return;
        // A byte seek passes APTS to StreamSeek as the byte target with no relative distance; a
        // time seek goes through SeekToTime.
        if (ASeekFlags.Contains(TSeekFlag::sfByte))
            StreamSeek(is, APTS, 0, SeekFlagsToLibrary(ASeekFlags), false);
        else
            SeekToTime(is, APTS, SeekFlagsToLibrary(ASeekFlags));
    }
    if (AWaitForSeekEnd) {
        // The data lock is released before waiting; with a video stream the wait also covers
        // FPictureQueuedEvent.
        WaitPumping(FSeekDoneEvent, 100);
        if (TVideoState* now = State(); now && now->video_st.load()) WaitPumping(FPictureQueuedEvent, 100);
    }
}

void TCustomPlayer::Seek(double ADelta, TSeekFlags ASeekFlags, bool AWaitForSeekEnd) {
    {
        LockPumping(FDataLock);
        std::unique_lock lock(FDataLock, std::adopt_lock);
        TVideoState* is = State();
        if (!is) return;
        std::int64_t target, rel;
        if (ASeekFlags.Contains(TSeekFlag::sfByte)) {
            const std::int64_t bitRate = is->ic->bit_rate;
            // Byte distance from the bit rate: 10 s at 800000 bit/s gives 1000000 bytes; without a
            // bit rate 180000 bytes per second are used.
            rel = bitRate > 0 ? static_cast<std::int64_t>(ADelta * bitRate / 8.0)
                              : static_cast<std::int64_t>(ADelta * 180000.0);
            target = is->last_read_pos.load() + rel;
        } else {
            // Time distance in microseconds from the master clock in seconds: clock 12.5 and
            // ADelta -5 give rel -5000000 and target 7500000.
            rel = static_cast<std::int64_t>(ADelta * 1000000.0);
            target = static_cast<std::int64_t>(GetMasterClock(is) * 1000000.0) + rel;
        }
        StreamSeek(is, target, rel, SeekFlagsToLibrary(ASeekFlags), false);
    }
    if (AWaitForSeekEnd) {
        WaitPumping(FSeekDoneEvent, 100);
        if (TVideoState* now = State(); now && now->video_st.load()) WaitPumping(FPictureQueuedEvent, 100);
    }
}

// ---- snapshots and hooks ----

const QImage& TCustomPlayer::CurrentFrame() {
    std::int64_t pts;
    return CurrentFrame(pts);
}

const QImage& TCustomPlayer::CurrentFrame(std::int64_t& APTS) {
    // The returned bitmap is empty without a video stream or on a failed conversion, black while
    // no frame has been shown; APTS stays -1 in those cases.
    APTS = -1;
    LockPumping(FDataLock);
    std::unique_lock lock(FDataLock, std::adopt_lock);
    TVideoState* is = State();
    QImage& bitmap = FSnapshotConverter->Bitmap();
    AVStream* st = is ? is->video_st.load() : nullptr;
    if (!st) {
        bitmap = QImage();
        return bitmap;
    }
    std::lock_guard overlay(is->overlay_lock);
    AVFrame* shown = is->shown_frame.get();
    if (!shown || !shown->data[0]) {
        int width = 0;
        int height = 0;
        DisplayedSize(st, width, height);
        QImage black(std::max(width, 1), std::max(height, 1), QImage::Format_BGR888);
        black.fill(Qt::black);
        bitmap = black;
        return bitmap;
    }
    TPicture picture = PictureOf(shown);
    if (VerticalFlip()) {
        // Each of three planes points at its last row with a negated row length; chroma heights
        // round up, so 481 rows give 241.
        for (int i = 0; i < 3; ++i) {
            const int rows = i == 0 ? shown->height : (shown->height + 1) / 2;
            picture.data[i] += static_cast<std::ptrdiff_t>(picture.linesize[i]) * (rows - 1);
            picture.linesize[i] = -picture.linesize[i];
        }
    }
    if (!FSnapshotConverter->PictureToRGB(picture, AV_PIX_FMT_YUV420P, true, shown->height, shown->width)) {
        bitmap = QImage();
        return bitmap;
    }
    // Microseconds from the stream start: shown_pts in seconds scaled and rounded, minus
    // StartTime; 3.25 s with StartTime 1000000 gives 2250000.
    APTS = static_cast<std::int64_t>(std::llround(is->shown_pts * 1000000.0)) - is->StartTime;
    return bitmap;
}

void TCustomPlayer::RunVideoHook(AVFrame* AFrame, std::int64_t APTS) {
    // Converts the frame to the hook bitmap, lets OnVideoHook draw, and unless update is cleared
    // writes the bitmap back into the frame; errors are not stored as the last error.
    if (FHandlersOff.load() || !OnVideoHook) return;
    TFormatConverter& converter = *FHookConverter;
    const TPicture picture = PictureOf(AFrame);
    if (!converter.PictureToRGB(picture, static_cast<AVPixelFormat>(AFrame->format), true, AFrame->height,
                                AFrame->width)) {
        Report(converter.LastErrMsg(), false);
        return;
    }
    bool update = true;
    try {
        OnVideoHook(this, converter.Bitmap(), APTS, update);
    } catch (const std::exception& e) {
        Report(std::string("Error occurs OnVideoHook: ") + e.what(), false);
        return;
    }
    if (!update) return;
    converter.BitmapToRGB();
    // dest points at the frame's own planes, so the frame is overwritten in place.
    TPicture dest = PictureOf(AFrame);
    if (!converter.RGBToPicture(dest, static_cast<AVPixelFormat>(AFrame->format), AFrame->height, AFrame->width))
        Report(converter.LastErrMsg(), false);
}

void TCustomPlayer::UpdateScreenPosition() {
    if (State() && HasWindow()) PushUserEvent(SDL_VIDEOEXPOSE);
}

void TCustomPlayer::ResizeScreen(int AWidth, int AHeight) {
    // The size is stored even when nothing plays; with playback the loop is asked to update the
    // screen.
    SetScreenWidth(AWidth);
    SetScreenHeight(AHeight);
    if (State()) PushUserEvent(FF_SCREEN_UPDATE_EVENT);
}

void TCustomPlayer::RepaintScreen() {
    LockPumping(FDataLock);
    std::unique_lock lock(FDataLock, std::adopt_lock);
    if (State()) PushUserEvent(SDL_VIDEOEXPOSE);
}

// ---- properties ----

void TCustomPlayer::SetAspectRatio(float AValue) {
    // exchange reads the old value in the same step, and an update is pushed only on a real
    // change.
    const float old = FAspectRatio.exchange(AValue);
    if (old != AValue && State()) PushUserEvent(FF_SCREEN_UPDATE_EVENT);
}

// Clamped to 0..128: 200 stores 128, -5 stores 0.
void TCustomPlayer::SetAudioVolume(int AValue) { FAudioVolume.store(std::clamp(AValue, 0, 128)); }

void TCustomPlayer::SetShowAudio(TShowAudio AValue) {
    // Stored whatever happens; applied to the running engine only with an audio stream and display
    // enabled.
    FShowAudio.store(AValue);
    LockPumping(FDataLock);
    std::unique_lock lock(FDataLock, std::adopt_lock);
    TVideoState* is = State();
    if (is && is->audio_st.load() && !DisableDisplay) {
        is->show_audio.store(static_cast<int>(AValue));
        PushUserEvent(FF_SCREEN_UPDATE_EVENT);
    }
}

void TCustomPlayer::SetForceFrameRate(const std::string& AValue) {
    // Empty text clears the setting; other text must parse as a frame rate, and is refused too
    // when the parser's entry point is not loaded.
    if (!AValue.empty()) {
        AVRational rate;
        if (!av::av_parse_video_rate || av::av_parse_video_rate(&rate, AValue.c_str()) < 0)
            throw std::invalid_argument("Incorrect frame rate");
    }
    FForceFrameRate = AValue;
}

void TCustomPlayer::SetVideoHookBitsPixel(int AValue) {
    FHookConverter->SetBitsPixel(AValue);
    FSnapshotConverter->SetBitsPixel(AValue);
    FVideoHookBitsPixel = AValue;
}

void TCustomPlayer::SetForceFormat(const std::string& AValue) {
    if (!AValue.empty()) {
        // Without the libraries a non-empty format is reported and left unset; an unknown name
        // throws instead.
        if (!AVLibLoaded()) {
            Report("libav not loaded.", true);
            return;
        }
        if (!av::av_find_input_format(AValue.c_str()))
            throw std::invalid_argument(FormatText("Unknown input format: %s", AValue.c_str()));
    }
    FForceFormat = AValue;
}

// The engine state is read under the data lock: the play thread may close it at any time.
bool TCustomPlayer::Paused() const {
    LockPumping(FDataLock);
    std::unique_lock lock(FDataLock, std::adopt_lock);
    TVideoState* is = State();
    return !is || is->paused.load() != 0;
}

int TCustomPlayer::AudioStreamIndex() const {
    LockPumping(FDataLock);
    std::unique_lock lock(FDataLock, std::adopt_lock);
    TVideoState* is = State();
    return is ? is->audio_stream.load() : -1;
}
int TCustomPlayer::VideoStreamIndex() const {
    LockPumping(FDataLock);
    std::unique_lock lock(FDataLock, std::adopt_lock);
    TVideoState* is = State();
    return is ? is->video_stream.load() : -1;
}
int TCustomPlayer::SubtitleStreamIndex() const {
    LockPumping(FDataLock);
    std::unique_lock lock(FDataLock, std::adopt_lock);
    TVideoState* is = State();
    return is ? is->subtitle_stream.load() : -1;
}
void TCustomPlayer::SetAudioStreamIndex(int AValue) { SwitchStream(AVMEDIA_TYPE_AUDIO, AValue); }
void TCustomPlayer::SetVideoStreamIndex(int AValue) { SwitchStream(AVMEDIA_TYPE_VIDEO, AValue); }
void TCustomPlayer::SetSubtitleStreamIndex(int AValue) { SwitchStream(AVMEDIA_TYPE_SUBTITLE, AValue); }

void TCustomPlayer::SwitchStream(int AType, int AIndex) {
    LockPumping(FDataLock);
    std::unique_lock lock(FDataLock, std::adopt_lock);
    TVideoState* is = State();
    if (!is) return;
    // Checks in order: same index, a current stream to replace, index range, type, audio
    // parameters; then the current component closes and the new one opens.
    std::atomic<int>* current = AType == AVMEDIA_TYPE_AUDIO   ? &is->audio_stream
                                : AType == AVMEDIA_TYPE_VIDEO ? &is->video_stream
                                                              : &is->subtitle_stream;
    if (current->load() == AIndex) return;
    if (current->load() < 0) {
        Report("the current stream is not valid.", true);
        return;
    }
    // Only subtitles accept -1, which closes the current subtitle stream and opens none.
    const int lowest = AType == AVMEDIA_TYPE_SUBTITLE ? -1 : 0;
    if (AIndex < lowest || AIndex >= static_cast<int>(is->ic->nb_streams)) {
        Report("the stream index is not valid.", true);
        return;
    }
    if (AIndex >= 0) {
        const AVCodecParameters* par = is->ic->streams[AIndex]->codecpar;
        if (par->codec_type != AType) {
            Report("the stream type is not matched.", true);
            return;
        }
        if (AType == AVMEDIA_TYPE_AUDIO && (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0)) {
            Report("the audio stream is not invalid.", true);
            return;
        }
        if (AType != AVMEDIA_TYPE_AUDIO && AType != AVMEDIA_TYPE_VIDEO && AType != AVMEDIA_TYPE_SUBTITLE) {
            Report("the stream type is invalid.", true);
            return;
        }
    }
    if (current->load() >= 0) StreamComponentClose(is, current->load());
    if (AIndex >= 0) StreamComponentOpen(is, AIndex);
}

}  // namespace vidorra
