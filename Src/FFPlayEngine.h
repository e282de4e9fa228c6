// The player's engine: the state of one playing file and the routines of its threads.
// Internal to the FFPlay* units.
//
// Threads of one playing file: the read thread (FFPlayRead.cpp) opens the input and fills the
// packet queues; the video thread and the subtitle thread (FFPlayVideo.cpp) decode into the
// picture and subtitle queues; the refresh thread pushes refresh events to the play thread, whose
// SDL event loop shows the pictures; SDL's audio thread runs the audio callback (FFPlayAudio.cpp).
// Flags and clocks crossing threads are atomics; the queues have their own locks.
#pragma once

#include <SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FFFilterChain.h"
#include "FFPlay.h"
#include "FFPlayQueue.h"
#include "FFPtr.h"
#include "FFUtils.h"

namespace vidorra {

// SDL user events of the player.
constexpr int FF_ALLOC_EVENT = 24;
constexpr int FF_REFRESH_EVENT = 25;
constexpr int FF_QUIT_EVENT = 26;
constexpr int FF_SCREEN_UPDATE_EVENT = 27;

constexpr int VIDEO_PICTURE_QUEUE_SIZE = 2;
constexpr int SUBPICTURE_QUEUE_SIZE = 4;
constexpr int MAX_QUEUE_SIZE = 15 * 1024 * 1024;
constexpr int MIN_AUDIOQ_SIZE = 20 * 16 * 1024;
constexpr int MIN_FRAMES = 5;
constexpr double AV_SYNC_THRESHOLD = 0.01;
constexpr double AV_NOSYNC_THRESHOLD = 10.0;
constexpr int AUDIO_DIFF_AVG_NB = 20;
constexpr int SAMPLE_CORRECTION_PERCENT_MAX = 10;
constexpr double FRAME_SKIP_FACTOR = 0.05;
constexpr int AUDIO_BUFFER_SIZE = 288000;
constexpr int SAMPLE_ARRAY_SIZE = 2 * 65536;
constexpr int REFRESH_INTERVAL_MS = 5;
constexpr int MAX_FILENAME_UNITS = 1024;
constexpr int SDL_AUDIO_BUFFER_SIZE = 1024;  // samples per device buffer

// A thread that can be joined from the user-interface thread without blocking its messages
// (workers wait for that thread when they log or deliver events).
class TWorker {
public:
    TWorker() = default;
    ~TWorker() { Join(); }
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;
    template <class F>
    void Start(F&& AFunction) {
        FDone.Reset();
        FThread = std::thread([this, f = std::forward<F>(AFunction)]() mutable {
            f();
            FDone.Set();
        });
    }
    bool Running() const { return FThread.joinable(); }
    void Join();

private:
    std::thread FThread;
    TManualEvent FDone{true};
};

struct TVideoPicture {
    double pts = 0;              // seconds
    double target_clock = 0;     // wall-clock seconds at which to show it
    std::int64_t pos = -1;
    SDL_Overlay* bmp = nullptr;
    int width = 0, height = 0;
    bool allocated = false;
    AVPixelFormat pix_fmt = AV_PIX_FMT_NONE;
    AVRational sample_aspect{0, 1};
    TFramePtr frame;  // the filtered picture the overlay was filled from
};

struct TSubPicture {
    double pts = 0;
    AVSubtitle sub{};
    bool used = false;
};

struct TVideoState {
    TCustomPlayer* Owner = nullptr;
    const TSDLEntryPoints* SDL = nullptr;

    // threads
    TWorker parse_tid, video_tid, refresh_tid, subtitle_tid;

    // input
    const AVInputFormat* iformat = nullptr;
    AVFormatContext* ic = nullptr;  // owned by the read thread (closed at its exit)
    std::string filename;

    // control
    std::atomic<int> abort_request{0};
    std::atomic<int> paused{0};
    int last_paused = 0;
    std::atomic<int> seek_req{0};
    int seek_flags = 0;
    std::int64_t seek_pos = 0;
    std::int64_t seek_rel = 0;
    std::atomic<int> read_pause_return{0};
    std::atomic<int> refresh{0};

    // streams
    std::atomic<int> audio_stream{-1}, video_stream{-1}, subtitle_stream{-1};
    std::atomic<AVStream*> audio_st{nullptr}, video_st{nullptr}, subtitle_st{nullptr};
    TCodecContextPtr audio_ctx, video_ctx, subtitle_ctx;
    TPacketQueue audioq, videoq, subtitleq;

    // clocks
    Tav_sync_type av_sync_type = Tav_sync_type::AV_SYNC_AUDIO_MASTER;
    std::atomic<double> external_clock{0};
    std::atomic<std::int64_t> external_clock_time{0};
    // The time at the end of the block the device plays, with the block's size and read index:
    // the three change together under audio_clock_lock, so the audio clock never steps back.
    std::mutex audio_clock_lock;
    double audio_clock = 0;
    double audio_decode_clock = 0;  // the decoder's side of it (audio thread)
    double audio_diff_cum = 0;
    double audio_diff_avg_coef = 0;
    double audio_diff_threshold = 0;
    // Seconds the sound is heard later than its time stamps say (the track's delay): the audio
    // clock runs that much ahead, and the pictures follow it.
    std::atomic<double> audio_delay{0};
    int audio_diff_avg_count = 0;
    std::atomic<double> frame_timer{0};
    double frame_last_pts = 0;
    double frame_last_delay = 0;
    std::atomic<double> video_clock{0};
    std::atomic<double> video_current_pts{0};
    std::atomic<double> video_current_pts_drift{0};
    std::atomic<std::int64_t> video_current_pos{-1};
    TPtsCorrectionContext pts_ctx;
    std::atomic<double> skip_frames{1};
    double skip_frames_index = 0;
    double frame_delay = 0;

    // audio output
    std::vector<std::uint8_t> audio_buf1, audio_buf2;
    std::uint8_t* audio_buf = nullptr;
    int audio_buf_size = 0;   // under audio_clock_lock
    int audio_buf_index = 0;  // under audio_clock_lock
    TPacketPtr audio_pkt;
    bool audio_pkt_pending = false;  // the packet was sent, frames may still come out
    TFramePtr audio_frame;
    AVSampleFormat audio_src_fmt = AV_SAMPLE_FMT_S16;
    int audio_src_channels = 0;
    int audio_src_rate = 0;
    std::atomic<int> audio_channels{0};  // of the device
    std::atomic<int> audio_freq{0};
    TSwrContextPtr reformat_ctx;
    std::atomic<std::int64_t> audio_callback_time{0};

    // audio picture
    std::atomic<int> show_audio{0};
    std::mutex sample_lock;
    std::vector<std::int16_t> sample_array;
    int sample_array_index = 0;
    int last_i_start = 0;
    TTxContextPtr rdft;
    av_tx_fn rdft_fn = nullptr;
    int rdft_bits = 0;
    std::vector<float> rdft_in;
    std::vector<AVComplexFloat> rdft_out;
    int xpos = 0;

    // pictures
    TVideoPicture pictq[VIDEO_PICTURE_QUEUE_SIZE];
    int pictq_size = 0, pictq_rindex = 0, pictq_windex = 0;
    std::mutex pictq_mutex;
    std::condition_variable pictq_cond;
    TFilterChain out_video_filter;  // the video thread's chain
    std::atomic<int> out_width{0}, out_height{0};  // the chain's output size
    // The overlays' size: the chain's output, or the smaller size it is shown at on the screen.
    std::atomic<int> overlay_width{0}, overlay_height{0};
    TSwsContextPtr overlay_scaler;  // the video thread's: shrinks pictures into the overlays
    AVRational out_sample_aspect{0, 1};
    std::mutex overlay_lock;  // the picture on screen (snapshots read it)
    TFramePtr shown_frame;    // a reference to the picture on screen
    int shown_index = -1;     // its queue entry (play thread)
    double shown_pts = 0;

    // subtitles
    TSubPicture subpq[SUBPICTURE_QUEUE_SIZE];
    int subpq_size = 0, subpq_rindex = 0, subpq_windex = 0;
    std::mutex subpq_mutex;
    std::condition_variable subpq_cond;
    std::atomic<int> subtitle_stream_changed{0};

    // screen
    std::atomic<int> width{0}, height{0};
    int xleft = 0, ytop = 0;

    // bookkeeping
    std::atomic<int> Opened{0};
    std::int64_t StartTime = 0;
    std::int64_t Duration = -1;
    std::atomic<std::int64_t> AudioDuration{-1};
    bool IsImage2 = false;
    bool IsDevice = false;
    std::atomic<bool> IOEOFLog{false};
    std::atomic<bool> IOERRLog{false};
    std::atomic<bool> EventEOF{false};
    std::atomic<int> ReachEOF{0};
    std::atomic<bool> Reading{false};
    std::atomic<bool> TimeoutLogged{false};  // the read-timeout line was written
    std::atomic<int> open_paused{0};
    std::atomic<int> seek_paused{0};
    std::atomic<int> seek_done{0};
    std::atomic<int> seek_flushed{0};
    std::atomic<bool> eof{false};  // the reader reached the end of input
    std::atomic<std::int64_t> last_read_pos{0};
    std::atomic<bool> video_drained{false};  // the video decoder gave out its last picture  // byte position of the last packet read
    std::mutex report_lock;         // the position and end report runs on two threads
};

// ---- clocks (FFPlayAudio.cpp) ----
double NowSeconds();
double GetAudioClock(TVideoState* is);
double GetVideoClock(TVideoState* is);
double GetExternalClock(TVideoState* is);
double GetMasterClock(TVideoState* is);

// ---- engine (FFPlayRead.cpp) ----
bool StreamOpen(TCustomPlayer* AOwner, const std::string& AFileName, const AVInputFormat* AFormat, bool APaused);
void StreamClose(TVideoState* is);
void StreamSeek(TVideoState* is, std::int64_t APos, std::int64_t ARel, int AFlags, bool AWait);
void StreamTogglePause(TVideoState* is);
// A seek to APTS µs from the file start, as the component's absolute seek does it.
void SeekToTime(TVideoState* is, std::int64_t APTS, int AFlags);
// Ends playback without waiting (unpauses, clears stepping, posts the quit event).
void RequestQuit(TVideoState* is);
int StreamComponentOpen(TVideoState* is, int AStreamIndex);
void StreamComponentClose(TVideoState* is, int AStreamIndex);
void ReportPositionAndEnd(TVideoState* is);

// ---- video (FFPlayVideo.cpp) ----
void EventLoop(TCustomPlayer* AOwner);
void VideoThread(TVideoState* is);
void SubtitleThread(TVideoState* is);
void RefreshThread(TVideoState* is);
void ShowPicture(TVideoState* is);
bool VideoOpen(TVideoState* is, bool AForce);
void FreePictures(TVideoState* is);
void FreeSubtitles(TVideoState* is);
double ComputeFrameDelay(TVideoState* is, AVStream* AStream, AVCodecContext* ACtx);
// Where a picture of AWidth x AHeight with AAspect (see AspectRatio) goes on a surface.
SDL_Rect DisplayRect(int ASurfaceWidth, int ASurfaceHeight, int AWidth, int AHeight, AVRational ASampleAspect,
                     float AAspectRatio);

// ---- audio (FFPlayAudio.cpp) ----
void SDLCALL AudioCallback(void* AOpaque, Uint8* AStream, int ALen);
void DrawAudioPicture(TVideoState* is);
void FreeAudio(TVideoState* is);

}  // namespace vidorra
