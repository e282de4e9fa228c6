// TCustomPlayer / TFFPlayer: plays one media file into a window (or nowhere, with SDL's dummy
// drivers), reports the opened file, the position and the play state to the user-interface thread.
//
// The component lives in FFPlay.cpp (properties, operations, the event ring and the event and
// play threads). The engine behind it is in FFPlayEngine.h: FFPlayRead.cpp (engine start and
// close, the read thread, seeking, stream components, position and end report), FFPlayVideo.cpp
// (the SDL event loop, video and subtitle decoding, picture queue, refresh and display) and
// FFPlayAudio.cpp (audio decoding, the SDL audio callback, the audio pictures). FFPlayQueue.h holds
// the packet queue, FFLoadSDL.h the per-player SDL copies (the SDL start-up is in FFPlay.cpp).
//
// Every player loads its own copy of SDL 1.2 (LoadSDLLib), so several players run in one process.
#pragma once

#include <QImage>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FFBaseComponent.h"
#include "FFDecode.h"
#include "FFLoadSDL.h"
#include "FFLog.h"

struct AVFormatContext;
struct AVFrame;
struct SDL_Surface;

namespace vidorra {

enum class TPlayState { psPlay, psPause, psResume, psStep, psStop, psEnd };
enum class TRepeatType { rtNone, rtStop, rtLoop };
enum class TShowAudio { saNone, saWave, saRDFT };
enum class TAudioDriver { adDefault, adDirectSound, adWaveOut };
enum class TVideoDriver { vdDefault, vdDirectDraw, vdGDI };
enum class Tav_sync_type { AV_SYNC_AUDIO_MASTER, AV_SYNC_VIDEO_MASTER, AV_SYNC_EXTERNAL_CLOCK };

const char* PlayStateName(TPlayState AState);  // "psPlay", ...

// The window a player draws into. The host (a native child widget of the application) gives its
// native window id and answers its client size; the player never sees the toolkit's widgets.
class IPlayerScreen {
public:
    virtual ~IPlayerScreen() = default;
    // The native window id (an X11 window), handed to SDL through SDL_WINDOWID.
    virtual std::uintptr_t NativeHandle() const = 0;
    // The window's client size in pixels; asked on the user-interface thread.
    virtual void ClientSize(int& AWidth, int& AHeight) const = 0;
};

// A manual-reset event: stays set until reset.
class TManualEvent {
public:
    explicit TManualEvent(bool ASignalled) : FSignalled(ASignalled) {}
    void Set();
    void Reset();
    bool IsSet();
    // True when set within AMilliseconds.
    bool WaitFor(int AMilliseconds);

private:
    std::mutex FLock;
    std::condition_variable FCond;
    bool FSignalled;
};

// A recursive lock with a timed wait, built on a condition so that every wait is visible to the
// thread sanitizer (the library's timed mutexes wait in calls it does not see).
class TRecursiveTimedLock {
public:
    void lock();
    bool try_lock_for(std::chrono::milliseconds ATimeout);
    void unlock();

private:
    std::mutex FLock;
    std::condition_variable FFree;
    std::thread::id FOwner;
    int FCount = 0;
};

// The ring the player's threads post position and state changes into; the event thread takes
// them out. Consecutive entries of one kind collapse to the newest; a full ring drops the oldest.
class TPlayEvent {
public:
    enum TKind { ekPosition = 1, ekState = 2, ekEndOfDelivery = 3 };
    struct TEntry {
        int Kind = 0;
        std::int64_t Value = 0;
    };
    static constexpr int Capacity = 10;

    void Push(int AKind, std::int64_t AValue);
    bool Pop(TEntry& AEntry);
    // True when an entry arrived within AMilliseconds.
    bool WaitFor(int AMilliseconds) { return FEvent.WaitFor(AMilliseconds); }
    void Clear();

private:
    std::mutex FLock;
    TManualEvent FEvent{false};
    int FHeader = 0;
    int FTailer = 0;
    TEntry FEvents[Capacity];
};

class TCustomPlayer;
struct TVideoState;

using TFileOpenEvent = std::function<void(TCustomPlayer* Sender, std::int64_t ADuration, int AFrameWidth,
                                          int AFrameHeight, int& AScreenWidth, int& AScreenHeight)>;
using TPositionEvent = std::function<void(TCustomPlayer* Sender, std::int64_t APTS)>;
using TStateEvent = std::function<void(TCustomPlayer* Sender, TPlayState APlayState)>;
using TVideoHookEvent =
    std::function<void(TCustomPlayer* Sender, QImage& ABitmap, std::int64_t APTS, bool& AUpdate)>;
using TAudioHookEvent = std::function<void(TCustomPlayer* Sender, std::int64_t APTS, std::uint8_t* ASample,
                                           int ASize, int ASampleRate, int AChannels)>;
using TBeforeFindStreamInfoEvent = std::function<void(TCustomPlayer* Sender, AVFormatContext* AFormatContext)>;

// Properties read by the engine's threads while the user-interface thread may write them are
// atomics; the others are set before Open.
class TCustomPlayer : public TFFBaseComponent {
public:
    TCustomPlayer();
    ~TCustomPlayer() override;

    // ---- libraries ----
    bool LoadAVLib(const std::string& APath, bool AAutoLoadSDL);
    bool AVLibLoaded() const;
    void UnloadAVLib();
    bool LoadSDLLib(const std::string& APath, const std::string& AFile);
    bool SDLLibLoaded() const { return FSDLLoader.Loaded(); }
    void UnloadSDLLib();

    // ---- operations (user-interface thread) ----
    // AScreen may be null: the player then draws into its own SDL window (or, with the dummy
    // video driver, nowhere). The screen object must outlive the playback.
    bool Open(const std::string& AFileName, IPlayerScreen* AScreen, bool APaused);
    void Stop(bool AWaitForStop);
    void Pause();
    void Resume();
    void TogglePause();
    void StepToNextFrame();
    void ToggleAudioDisplay();
    void Seek(std::int64_t APTS, TSeekFlags ASeekFlags = {}, bool AWaitForSeekEnd = false);
    void Seek(double ADelta, TSeekFlags ASeekFlags, bool AWaitForSeekEnd);
    // The picture on screen (owned by the player; callers copy it). 0 x 0 without a picture.
    const QImage& CurrentFrame();
    const QImage& CurrentFrame(std::int64_t& APTS);
    void UpdateScreenPosition();
    // The host window changed size: the output surface takes the new size (while a file is open it
    // is made again at once and the current picture drawn into it).
    void ResizeScreen(int AWidth, int AHeight);
    // The host repaints: the bands beside the picture are painted black again and the picture on
    // screen is drawn again (while playing the next one follows anyway).
    void RepaintScreen();

    // ---- published properties ----
    float AspectRatio() const { return FAspectRatio.load(); }
    void SetAspectRatio(float AValue);
    TAudioDriver AudioDriver = TAudioDriver::adDefault;
    TVideoDriver VideoDriver = TVideoDriver::vdDefault;
    int AudioVolume() const { return FAudioVolume.load(); }
    void SetAudioVolume(int AValue);  // limited to 0..128
    bool Mute() const { return FMute.load(); }
    void SetMute(bool AValue) { FMute.store(AValue); }
    bool DisableAudio = false;
    // Delays of the file's audio tracks by track number (FFUtilsTracks.h, milliseconds, positive:
    // later), as a conversion applies them: the track played is heard that much later against the
    // pictures. Set before Open.
    std::map<int, int> AudioTrackDelays;
    bool DisableVideo = false;
    bool DisableDisplay = false;
    int FrameWidth = 0;
    int FrameHeight = 0;
    int ScreenWidth() const { return FScreenWidth.load(); }
    int ScreenHeight() const { return FScreenHeight.load(); }
    void SetScreenWidth(int AValue) { FScreenWidth.store(AValue); }
    void SetScreenHeight(int AValue) { FScreenHeight.store(AValue); }
    bool TriggerEventInMainThread = true;
    bool VideoHook() const { return FVideoHook.load(); }
    void SetVideoHook(bool AValue) { FVideoHook.store(AValue); }

    // ---- public properties ----
    const std::string& FileName() const { return FFileName; }
    const std::string& LastErrMsg() const { return FLastErrMsg; }
    std::uintptr_t ScreenHandle() const { return FScreenHandle; }
    // Kept for callers; on Linux the host widget (app/PlayerHost) does the routing it stood for.
    bool HijackWndProc = true;
    int AudioStreamIndex() const;
    int VideoStreamIndex() const;
    int SubtitleStreamIndex() const;
    void SetAudioStreamIndex(int AValue);
    void SetVideoStreamIndex(int AValue);
    void SetSubtitleStreamIndex(int AValue);
    TFFDecoder& Decoder() { return FDecoder; }
    bool AudioHook() const { return FAudioHook.load() && !FHandlersOff.load(); }
    void SetAudioHook(bool AValue) { FAudioHook.store(AValue); }
    std::int64_t CurrentPTS() const { return FCurrentPTS.load(); }
    // Pictures of the playing file put on the screen, and pictures dropped (too late to show, or
    // skipped by the decoder to catch up); both start at 0 when a file opens.
    int ShownPictures() const { return FShownPictures.load(); }
    int DroppedPictures() const { return FDroppedPictures.load(); }
    bool AutoAdjustFrameRate = true;
    const std::string& ForceFrameRate() const { return FForceFrameRate; }
    void SetForceFrameRate(const std::string& AValue);  // throws "Incorrect frame rate"
    bool CheckIOEOF = true;
    bool CheckIOERR = true;
    bool Deinterlace() const { return FDeinterlace.load(); }
    void SetDeinterlace(bool AValue) { FDeinterlace.store(AValue); }
    bool Paused() const;
    TPlayState PlayState() const { return FPlayState.load(); }
    std::int64_t PlayTime = AV_NOPTS_VALUE;  // unset
    int ReadTimeout = 10000;
    TRepeatType RepeatType = TRepeatType::rtStop;
    bool Seeking() const { return FSeeking.load(); }
    TShowAudio ShowAudio() const { return FShowAudio.load(); }
    void SetShowAudio(TShowAudio AValue);
    bool VerticalFlip() const { return FVerticalFlip.load(); }
    void SetVerticalFlip(bool AValue) { FVerticalFlip.store(AValue); }
    std::string VideoFilters;
    int VideoHookBitsPixel() const { return FVideoHookBitsPixel; }
    void SetVideoHookBitsPixel(int AValue);
    const std::string& ForceFormat() const { return FForceFormat; }
    void SetForceFormat(const std::string& AValue);  // throws "Unknown input format: %s"

    // ---- engine options ----
    bool is_full_screen = false;
    int wanted_audio_stream = -1;
    int wanted_video_stream = -1;
    int wanted_subtitle_stream = -1;
    int seek_by_bytes = -1;
    std::int64_t start_time = AV_NOPTS_VALUE;
    int workaround_bugs = 1;
    int debug_mv = 0;
    bool fast = false;
    bool genpts = false;
    int decoder_reorder_pts = -1;
    int framedrop = 0;
    int rdftspeed = 20;
    int lowres = 0;
    int idct_algo = 0;
    int skip_frame = 0;
    int skip_idct = 0;
    int skip_loop_filter = 0;
    int error_recognition = 1;
    int error_concealment = 3;
    Tav_sync_type av_sync_type = Tav_sync_type::AV_SYNC_AUDIO_MASTER;
    int sws_flags = 4;  // bicubic

    // ---- events ----
    TFileOpenEvent OnFileOpen;
    TPositionEvent OnPosition;
    TStateEvent OnState;
    TVideoHookEvent OnVideoHook;
    TAudioHookEvent OnAudioHook;
    TBeforeFindStreamInfoEvent OnBeforeFindStreamInfo;

    // ---- used by the engine (FFPlay*.cpp) ----
    const TSDLEntryPoints& SDL() const { return FSDLLoader.EntryPoints(); }
    // Logs at llError with the player as Sender; AStore also keeps the text in LastErrMsg.
    void Report(const std::string& AMessage, bool AStore);
    void Log(TLogLevel ALevel, const std::string& AMessage);
    void SetState(TPlayState AState);
    void QueuePosition(std::int64_t APTS);
    void SetSeeking(bool AValue) { FSeeking.store(AValue); }
    void SetCurrentPTS(std::int64_t AValue) { FCurrentPTS.store(AValue); }
    bool Stepping() const { return FStepping.load(); }
    void SetStepping(bool AValue) { FStepping.store(AValue); }
    TVideoState* State() const { return FState.load(); }
    // Held by the play thread while it handles one event and by whoever closes the engine.
    TRecursiveTimedLock& DataLock() { return FDataLock; }
    void PublishState(TVideoState* AState) { FState.store(AState); }
    void SetOpeningState(TVideoState* AState) { FOpeningState.store(AState); }
    // Time of the last successful read step in µs (0: cancel at once; INT64_MAX: never).
    std::atomic<std::int64_t> FLastRead{INT64_MAX};
    std::atomic<std::int64_t> FLastPosition{AV_NOPTS_VALUE};
    std::atomic<int> FShownPictures{0};
    std::atomic<int> FDroppedPictures{0};
    TManualEvent FSeekDoneEvent{true};
    TManualEvent FPictureQueuedEvent{true};
    TManualEvent FPlayStoppedEvent{true};
    SDL_Surface* FScreen = nullptr;            // the play thread's surface
    int FFullScreenWidth = 0, FFullScreenHeight = 0;
    bool HasWindow() const { return FScreenHandle != 0; }
    // Posts a user event of the player's SDL (quit, refresh, ...); false when SDL did not take it
    // (its queue full, or SDL not started).
    bool PushUserEvent(int AType);
    // Shuts this player's SDL down (once per start-up).
    void ShutdownSDL();
    // Back to the per-playback defaults after a playback ended.
    void ResetPlaybackOptions();
    // Converts the writable picture AFrame for the video hook and calls OnVideoHook; when the
    // handler keeps AUpdate true its bitmap is converted back into AFrame's planes.
    void RunVideoHook(AVFrame* AFrame, std::int64_t APTS);
    const std::string& FileNameForEngine() const { return FOpenFileName; }

private:
    friend class TPlayerThreads;
    bool StartSDL(std::uintptr_t AHandle);
    void PlayThreadMain();
    struct TEventThread;
    void EventThreadMain(const TEventThread& AThread);
    void StartEventThread();
    void EndEventThread();
    void JoinRetiredEventThreads(bool AForce);
    void JoinPlayThread();
    void WaitForStop();
    void DoTogglePause();
    void SwitchStream(int AType, int AIndex);

    TSDLLoader FSDLLoader;
    TFFDecoder FDecoder;
    std::unique_ptr<TFormatConverter> FSnapshotConverter;
    std::unique_ptr<TFormatConverter> FHookConverter;
    mutable TRecursiveTimedLock FDataLock;
    std::mutex FSDLStateLock;
    bool FSDLStarted = false;
    TPlayEvent FEvents;
    // The event thread delivering now, and older ones told to end that could not be joined yet
    // (a handler they wait for was still running on the joining thread).
    std::unique_ptr<TEventThread> FEventThread;
    std::vector<std::unique_ptr<TEventThread>> FRetiredEventThreads;
    std::atomic<int> FDeliveringInMain{0};  // deliveries waiting for the user-interface thread
    std::thread FPlayThread;

    std::atomic<TVideoState*> FState{nullptr};
    std::atomic<TVideoState*> FOpeningState{nullptr};
    std::string FFileName;
    std::string FOpenFileName;
    std::string FLastErrMsg;
    std::mutex FLastErrLock;
    std::uintptr_t FScreenHandle = 0;
    IPlayerScreen* FScreenObject = nullptr;

    std::atomic<float> FAspectRatio{0};
    std::atomic<int> FAudioVolume{128};
    std::atomic<bool> FMute{false};
    std::atomic<int> FScreenWidth{0};
    std::atomic<int> FScreenHeight{0};
    std::atomic<bool> FVideoHook{false};
    std::atomic<bool> FAudioHook{false};
    std::atomic<std::int64_t> FCurrentPTS{-1};
    std::atomic<bool> FDeinterlace{false};
    std::atomic<TPlayState> FPlayState{TPlayState::psStop};
    std::atomic<bool> FSeeking{false};
    std::atomic<TShowAudio> FShowAudio{TShowAudio::saWave};
    std::atomic<bool> FVerticalFlip{false};
    std::atomic<bool> FStepping{false};
    std::atomic<bool> FHandlersOff{false};  // set while the player is destroyed
    std::string FForceFrameRate;
    int FVideoHookBitsPixel = 24;
    std::string FForceFormat;
    QImage FEmptyFrame;
};

// The published component.
class TFFPlayer : public TCustomPlayer {
public:
    using TCustomPlayer::TCustomPlayer;
};

}  // namespace vidorra
