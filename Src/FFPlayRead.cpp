// The player's engine from the input side: starting and closing the engine, the read thread
// (opening, stream selection, the reading loop), seeking, pause, the stream components and the
// position and end report.
#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <thread>

#include "FFLoad.h"
#include "FFUtils.h"
#include "FFPlayEngine.h"
#include "FFUtilsStreams.h"
#include "FFUtilsThread.h"

namespace vidorra {

namespace {

void SleepMs(int AMilliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds)); }

std::int64_t NowMicroseconds() { return av::av_gettime(); }

// Starts the read-timeout clock of one opening step, unless Stop has cancelled the open (0).
void MarkOpeningStep(TCustomPlayer* AOwner) {
    // The compare-exchange reloads on failure and stops once another thread has stored 0, so a
    // cancel from Stop is never overwritten with the current time.
    std::int64_t last = AOwner->FLastRead.load();
    while (last != 0 && !AOwner->FLastRead.compare_exchange_weak(last, NowMicroseconds())) {
    }
}

// Asked by the format library while the read thread opens the input: gives up when one opening
// step takes longer than ReadTimeout, or at once when Stop set the last-read time to 0.
bool ReadTimeoutTest(void* ASender) {
    auto* is = static_cast<TVideoState*>(ASender);
    TCustomPlayer* owner = is->Owner;
    // With no timeout set, the open is never interrupted, not even by a cancel.
    if (owner->ReadTimeout <= 0) return false;
    const std::int64_t lastRead = owner->FLastRead.load();
    const bool cancelled = lastRead == 0 || is->abort_request.load() == 1;
    // INT64_MAX means no step is being timed, so the test does not fire. Example: a ReadTimeout of
    // 5000 ms allows 5,000,000 µs since the last MarkOpeningStep.
    if (!cancelled && (lastRead == INT64_MAX ||
                       NowMicroseconds() - lastRead <= static_cast<std::int64_t>(owner->ReadTimeout) * 1000))
        return false;
    // The library asks repeatedly; exchange keeps the log line to one per engine.
    if (!is->TimeoutLogged.exchange(true))
        owner->Log(TLogLevel::llInfo, cancelled ? "connecting/reading canceled" : "connecting/reading timeout");
    return true;
}

// Asked while the read thread reads: gives up once the engine is closing.
bool AbortTest(void* ASender) { return static_cast<TVideoState*>(ASender)->abort_request.load() == 1; }

// Clears the I/O context's end and error marks so that later reads are tried again.
void ClearReaderMarks(AVFormatContext* ic) {
    if (ic && ic->pb) {
        ic->pb->eof_reached = 0;
        ic->pb->error = 0;
    }
}

// Capture inputs report no end: their names on both platforms the program knows.
bool IsCaptureFormat(const char* AName) {
    // Each entry is matched whole with strcmp, so the comma-joined entry matches only an identical
    // format name.
    static const char* const names[] = {"vfwcap", "vfwcapture", "video4linux2,v4l2", "x11grab"};
    for (const char* n : names)
        if (std::strcmp(AName, n) == 0) return true;
    return false;
}

void ReadThread(TVideoState* is);

}  // namespace

// ---- starting and closing ----

bool StreamOpen(TCustomPlayer* AOwner, const std::string& AFileName, const AVInputFormat* AFormat, bool APaused) {
    // A nothrow new, so an allocation failure is reported instead of thrown.
    assert(!AOwner->State() && "the engine is started once per playback");
    auto* is = new (std::nothrow) TVideoState;
    if (!is) {
        AOwner->Report("av_mallocz() failed.", true);
        return false;
    }
    is->Owner = AOwner;
    is->SDL = &AOwner->SDL();
    // A paused start also turns stepping off, and open_paused records that the start was paused.
    if (APaused) {
        is->paused.store(1);
        is->open_paused.store(1);
        AOwner->SetStepping(false);
    }
    is->filename = AFileName;
    is->iformat = AFormat;
    is->av_sync_type = AOwner->av_sync_type;
    is->external_clock_time.store(av::av_gettime());  // the external clock runs from 0 at the start
    is->audio_pkt = MakePacket();
    is->audio_frame = MakeFrame();
    is->shown_frame = MakeFrame();
    // The owner can see the state while the open runs; every exit path below clears it again.
    AOwner->SetOpeningState(is);
    try {
        // std::thread reports a failure to start with std::system_error.
        is->parse_tid.Start([is] { ReadThread(is); });
    } catch (const std::system_error&) {
        AOwner->SetOpeningState(nullptr);
        AOwner->Report("SDL_CreateThread() failed.", true);
        delete is;
        return false;
    }
    // Opened is 0 while opening and 1 on success; on failure it becomes -1, then -2 after cleanup.
    // Messages are processed here because the workers wait for this thread when they log or
    // deliver events.
    while (is->Opened.load() == 0) {
        ProcessPendingMessages();
        SleepMs(10);
    }
    if (is->Opened.load() > 0) {
        AOwner->SetOpeningState(nullptr);
        AOwner->PublishState(is);
        // With no video and the display enabled, the audio picture mode comes from the owner's
        // setting.
        if (!is->video_st.load() && !AOwner->DisableDisplay)
            is->show_audio.store(static_cast<int>(AOwner->ShowAudio()));
        // The refresh thread starts only after a successful open.
        is->refresh_tid.Start([is] { RefreshThread(is); });
        return true;
    }
    // On failure the read thread is joined before the state is freed, because its cleanup still
    // uses the state.
    is->parse_tid.Join();
    AOwner->SetOpeningState(nullptr);
    delete is;
    return false;
}

void StreamClose(TVideoState* is) {
    TCustomPlayer* owner = is->Owner;
    // The abort mark ends the reading loop and interrupts library calls through AbortTest. The
    // read thread closes the components and the input itself, so it is joined before the pictures
    // and the state are freed.
    is->abort_request.store(1);
    is->parse_tid.Join();
    is->refresh_tid.Join();
    FreePictures(is);
    FreeSubtitles(is);
    owner->PublishState(nullptr);
    delete is;
    owner->ResetPlaybackOptions();
}

void RequestQuit(TVideoState* is) {
    if (is->paused.load()) StreamTogglePause(is);
    is->Owner->SetStepping(false);
    is->Owner->PushUserEvent(FF_QUIT_EVENT);
}

// ---- seeking and pause ----

void StreamSeek(TVideoState* is, std::int64_t APos, std::int64_t ARel, int AFlags, bool AWait) {
    TCustomPlayer* owner = is->Owner;
    // Only one seek is outstanding at a time: a request made while seek_req is set is dropped, not
    // queued.
    if (is->seek_req.load()) return;
    owner->SetSeeking(true);
    is->seek_paused.store(is->paused.load());
    is->seek_pos = APos;
    is->seek_rel = ARel;
    is->seek_flags = AFlags;
    // The event is reset before the request flag is raised, so the Set in DoSeek cannot be lost.
    owner->FSeekDoneEvent.Reset();
    is->seek_req.store(1);
    // With AWait, the caller blocks until DoSeek signals and, when there is video, until a picture
    // is queued. Messages are processed every 100 ms meanwhile.
    if (!AWait) return;
    while (!owner->FSeekDoneEvent.WaitFor(100)) ProcessPendingMessages();
    if (is->video_st.load())
        while (!owner->FPictureQueuedEvent.WaitFor(100)) ProcessPendingMessages();
}

void SeekToTime(TVideoState* is, std::int64_t APTS, int AFlags) {
    std::int64_t target = APTS;
    // The target is clamped to the duration and shifted by the file's start time. Example: APTS 90
    // s, Duration 60 s and start_time 2 s give 62 s in µs. seek_rel is 1 for APTS <= 0 and 0
    // otherwise.
    if (is->Duration > 0 && target > is->Duration) target = is->Duration;
    if (is->ic->start_time != AV_NOPTS_VALUE) target += is->ic->start_time;
    StreamSeek(is, target, APTS <= 0 ? 1 : 0, AFlags, false);
}

void StreamTogglePause(TVideoState* is) {
    TCustomPlayer* owner = is->Owner;
    // A seek that never completes must not block pausing.
    if (!owner->FSeekDoneEvent.WaitFor(250)) owner->FSeekDoneEvent.Set();
    // Toggles only the engine the owner publishes, or any engine while none is published.
    if (owner->State() != is && owner->State()) return;
    // On resume, frame_timer moves forward by the paused span, which is now minus the moment the
    // drift was pinned (drift = pts - that moment). Example: a drift pinned at 100.0 and now 103.5
    // add 3.5 s. Unless the input answered ENOSYS to the pause, video_current_pts advances by the
    // same span.
    if (is->paused.load()) {
        const double now = NowSeconds();
        is->frame_timer.store(is->frame_timer.load() + now + is->video_current_pts_drift.load() -
                              is->video_current_pts.load());
        if (is->read_pause_return.load() != AVERROR(ENOSYS))
            is->video_current_pts.store(is->video_current_pts_drift.load() + now);
        is->video_current_pts_drift.store(is->video_current_pts.load() - now);
        is->paused.store(0);
    } else {
        // Pausing waits up to 250 ms for a queued picture, then sets the event so later waits on
        // it are released.
        if (is->video_st.load() && !owner->FPictureQueuedEvent.WaitFor(250)) owner->FPictureQueuedEvent.Set();
        // The engine is not paused once it is closing.
        if (is->abort_request.load()) return;
        is->paused.store(1);
    }
}

namespace {

void DoSeek(TVideoState* is) {
    TCustomPlayer* owner = is->Owner;
    AVFormatContext* ic = is->ic;
    const std::int64_t target = is->seek_pos;
    // A positive seek_rel sets only the lower bound and a negative one only the upper bound, each
    // with 2 µs of slack; zero leaves both open. Example: target 10,000,000 and seek_rel
    // -5,000,000 give maxTs 14,999,998.
    const std::int64_t minTs = is->seek_rel > 0 ? target - is->seek_rel + 2 : INT64_MIN;
    const std::int64_t maxTs = is->seek_rel < 0 ? target - is->seek_rel - 2 : INT64_MAX;
    // INT64_MAX is the value ReadTimeoutTest treats as no running step.
    owner->FLastRead.store(INT64_MAX);
    int ret = av::avformat_seek_file(ic, -1, minTs, target, maxTs, is->seek_flags);
    // Falls back to av_seek_frame, then to av_seek_frame again with the backward flag flipped.
    if (ret < 0) ret = av::av_seek_frame(ic, -1, target, is->seek_flags);
    if (ret < 0) ret = av::av_seek_frame(ic, -1, target, is->seek_flags ^ AVSEEK_FLAG_BACKWARD);
    if (ret < 0) {
        owner->Report(FormatText("%s: error while seeking", is->filename.c_str()), false);
        // On failure the picture event is set, so a waiting StreamSeek or pause does not block on
        // a picture that will not come.
        if (is->video_st.load()) owner->FPictureQueuedEvent.Set();
    } else {
        if (is->audio_stream.load() >= 0) {
            // The queue of each open stream is emptied and given one flush packet.
            is->audioq.Flush();
            is->audioq.PutFlush();
        }
        if (is->subtitle_stream.load() >= 0) {
            is->subtitleq.Flush();
            is->subtitleq.PutFlush();
        }
        if (is->video_stream.load() >= 0) {
            is->videoq.Flush();
            is->videoq.PutFlush();
            // Clearing the picture event makes a StreamSeek with AWait wait for a picture queued
            // after this seek.
            is->seek_flushed.store(0);
            owner->FPictureQueuedEvent.Reset();
        }
    }
    // The end and error log marks and ReachEOF are cleared, so an end reached after the seek is
    // logged and reported again.
    is->IOEOFLog.store(false);
    is->IOERRLog.store(false);
    is->ReachEOF.store(0);
    // Done before the request is cleared: a seek stays outstanding for the video thread until
    // its first picture (a paused video thread decodes while either flag is set).
    is->seek_done.store(1);
    is->seek_req.store(0);
    owner->FSeekDoneEvent.Set();
    // Without video nothing more is awaited, so the seeking mark ends here.
    if (!is->video_st.load()) owner->SetSeeking(false);
    // With eof cleared, the loop reads again instead of sending drain packets.
    is->eof.store(false);
}

void LogEndOfFile(TVideoState* is) {
    // Image sequences log no end. exchange keeps the line to one until a seek clears IOEOFLog.
    if (!is->IsImage2 && !is->IOEOFLog.exchange(true))
        is->Owner->Log(TLogLevel::llInfo, FormatText("reach end of file: %s", is->filename.c_str()));
}

// Picks the open stream of APacket and queues it there; other packets are dropped.
void RoutePacket(TVideoState* is, AVPacket* APacket) {
    const int index = APacket->stream_index;
    // Packets are compared with the current stream indexes, which are -1 for closed components, so
    // packets of unopened streams fall through.
    if (index == is->audio_stream.load())
        is->audioq.Put(APacket);
    else if (index == is->video_stream.load())
        is->videoq.Put(APacket);
    else if (index == is->subtitle_stream.load())
        is->subtitleq.Put(APacket);
    // Put leaves a routed packet blank, so this unref frees data only for dropped packets.
    av::av_packet_unref(APacket);
}

bool QueuesFull(TVideoState* is) {
    // The queues are full when together they exceed 15 MiB, or when no open stream is low; a
    // closed stream never counts as low. Example: audio only with 400 KiB queued is above
    // MIN_AUDIOQ_SIZE (320 KiB), so reading waits.
    const int total = is->audioq.Size() + is->videoq.Size() + is->subtitleq.Size();
    if (total > MAX_QUEUE_SIZE) return true;
    const bool audioLow = is->audio_stream.load() >= 0 && is->audioq.Size() <= MIN_AUDIOQ_SIZE;
    const bool videoLow = is->video_stream.load() >= 0 && is->videoq.Packets() <= MIN_FRAMES;
    const bool subtitleLow = is->subtitle_stream.load() >= 0 && is->subtitleq.Packets() <= MIN_FRAMES;
    return !(audioLow || videoLow || subtitleLow);
}

void ReadingLoop(TVideoState* is) {
    TCustomPlayer* owner = is->Owner;
    AVFormatContext* ic = is->ic;
    TPacketPtr packet = MakePacket();
    while (!is->abort_request.load()) {
        const int paused = is->paused.load();
        // Each pause change is passed to the input once. The result of av_read_pause is kept for
        // the ENOSYS check in StreamTogglePause.
        if (paused != is->last_paused) {
            is->last_paused = paused;
            if (paused)
                is->read_pause_return.store(av::av_read_pause(ic));
            else
                av::av_read_play(ic);
        }
        // Seeks run on this thread, between reads.
        if (is->seek_req.load()) DoSeek(is);
        // Sleeping 10 ms while the queues are full or at the end keeps the loop responsive to
        // abort, pause and seek.
        if (QueuesFull(is)) {
            SleepMs(10);
            continue;
        }
        if (is->eof.load()) {
            // One empty packet at a time makes the video decoder give out its last pictures;
            // more would only pile up while playback is paused at the end.
            if (is->video_stream.load() >= 0 && is->videoq.Packets() == 0) {
                // An empty packet, with null data and size 0, for the video stream.
                packet->data = nullptr;
                packet->size = 0;
                packet->stream_index = is->video_stream.load();
                is->videoq.Put(packet.get());
                // The picture event is set so that pause and seek waits do not hang at the end.
                owner->FPictureQueuedEvent.Set();
            }
            SleepMs(10);
            // ReachEOF needs all three queues empty by size. A queued drain packet still counts
            // NodeSize, so ReachEOF waits until the video thread has taken it.
            if (is->audioq.Size() + is->videoq.Size() + is->subtitleq.Size() == 0) is->ReachEOF.store(1);
            continue;
        }
        // Marks a blocking read in progress for other threads.
        is->Reading.store(true);
        const int ret = av::av_read_frame(ic, packet.get());
        is->Reading.store(false);
        // An abort during the read discards its result.
        if (is->abort_request.load()) break;
        if (ret >= 0) {
            // last_read_pos is the byte just past the packet: pos 4096 with size 1000 gives 5096.
            if (packet->pos >= 0) is->last_read_pos.store(packet->pos + packet->size);
            RoutePacket(is, packet.get());
            continue;
        }
        // Every failed read releases the picture waiters.
        if (is->video_st.load()) owner->FPictureQueuedEvent.Set();
        AVIOContext* pb = ic->pb;
        // On EAGAIN the marks are cleared and the read is tried again after the 100 ms sleep.
        if (ret == AVERROR(EAGAIN)) {
            ClearReaderMarks(ic);
        } else if (ret == AVERROR_EOF) {
            is->eof.store(true);
            LogEndOfFile(is);
        } else if (pb && pb->error == AVERROR(EAGAIN)) {
            ClearReaderMarks(ic);
        } else if (pb && av::avio_feof(pb)) {
            if (owner->CheckIOEOF) {
                is->eof.store(true);
                LogEndOfFile(is);
            } else {
                ClearReaderMarks(ic);
            }
        } else if (!is->IsImage2 && !is->IOERRLog.exchange(true)) {
            owner->Report(FormatText("error #%d while reading file: %s", ret, is->filename.c_str()), false);
        }
        if (pb && pb->error) {
            // With CheckIOERR an I/O error leaves the loop, and the thread then sits in the wait
            // for abort until StreamClose.
            if (owner->CheckIOERR) break;
            ClearReaderMarks(ic);
        }
        SleepMs(100);
    }
    while (!is->abort_request.load()) SleepMs(100);
}

// Opens the input and its streams; answers false with the reason reported and stored.
bool OpenInput(TVideoState* is) {
    TCustomPlayer* owner = is->Owner;
    const std::string& name = is->filename;
    AVFormatContext* ic = av::avformat_alloc_context();
    if (!ic) {
        owner->Report(ErrorText(name, AVERROR(ENOMEM)), true);
        return false;
    }
    // The shared interrupt callback runs the tests registered for this thread: ReadTimeoutTest
    // during the open.
    ic->interrupt_callback = SharedInterruptCallback();
    TDictionary options;
    // A frame size set on both sides goes to the demuxer as the video_size option: 640 and 480
    // give "640x480".
    if (owner->FrameWidth > 0 && owner->FrameHeight > 0)
        options.Set("video_size", (std::to_string(owner->FrameWidth) + "x" + std::to_string(owner->FrameHeight)).c_str());
    // Each step that may be slow restarts the timeout clock.
    MarkOpeningStep(owner);
    int err = OpenInputContext(&ic, FileNameForLibrary(name), is->iformat, options.Address());
    if (err < 0) {
        owner->Report(ErrorText(name, err), true);
        return false;
    }
    is->ic = ic;
    if (owner->genpts) ic->flags |= AVFMT_FLAG_GENPTS;
    if (owner->OnBeforeFindStreamInfo) owner->OnBeforeFindStreamInfo(owner, ic);
    MarkOpeningStep(owner);
    // An abort before stream probing is reported as a probing failure.
    if (is->abort_request.load() || av::avformat_find_stream_info(ic, nullptr) < 0) {
        owner->Report(FormatText("%s: could not find codec parameters", name.c_str()), true);
        return false;
    }
    ClearReaderMarks(ic);
    // A negative seek_by_bytes means automatic: formats with discontinuous time stamps seek by
    // bytes.
    if (owner->seek_by_bytes < 0) owner->seek_by_bytes = (ic->iformat->flags & AVFMT_TS_DISCONT) ? 1 : 0;
    is->IsImage2 = std::strcmp(ic->iformat->name, "image2") == 0;
    is->IsDevice = IsCaptureFormat(ic->iformat->name);
    // StartTime 0 and Duration -1 stand for unknown values.
    is->StartTime = ic->start_time != AV_NOPTS_VALUE ? ic->start_time : 0;
    is->Duration = ic->duration != AV_NOPTS_VALUE ? ic->duration : -1;

    // A requested start time is relative to the file's start. A failed seek is reported but does
    // not fail the open.
    if (owner->start_time != AV_NOPTS_VALUE) {
        std::int64_t target = owner->start_time;
        if (ic->start_time != AV_NOPTS_VALUE) target += ic->start_time;
        MarkOpeningStep(owner);
        if (av::avformat_seek_file(ic, -1, INT64_MIN, target, INT64_MAX, 0) < 0)
            owner->Report(FormatText("%s: could not seek to position %0.3f", name.c_str(), target / 1000000.0), false);
    }

    // Without a wish the video shown is the one a conversion of the file takes (a preview shows
    // what will be converted); a file with only a cover picture beside its sound shows the cover.
    const int wantedVideo = owner->wanted_video_stream >= 0 ? owner->wanted_video_stream : ConversionVideoStream(ic);
    // Every stream is discarded first; opening a component enables its stream again.
    for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
    int video = -1, audio = -1, subtitle = -1;
    // Audio is chosen in relation to the video stream, and subtitles to the audio stream or else
    // the video stream. No subtitle is chosen when video is disabled.
    if (!owner->DisableVideo) video = av::av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, wantedVideo, -1, nullptr, 0);
    if (!owner->DisableAudio)
        audio = av::av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, owner->wanted_audio_stream, video, nullptr, 0);
    if (!owner->DisableVideo)
        subtitle = av::av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, owner->wanted_subtitle_stream,
                                           audio >= 0 ? audio : video, nullptr, 0);

    // The open is over: the timeout test is replaced by the abort test for the reading that
    // follows.
    owner->FLastRead.store(INT64_MAX);
    SharedInterruptCB().Remove(CurrentThreadID(), is, ReadTimeoutTest);
    SharedInterruptCB().Add(CurrentThreadID(), is, AbortTest);

    if (is->abort_request.load()) {
        owner->Report(ErrorText(name, AVERROR_EXIT), true);
        return false;
    }
    // Audio opens first. A failed component leaves its index at -1, and only having neither video
    // nor audio fails the open.
    if (audio >= 0) StreamComponentOpen(is, audio);
    if (video >= 0) StreamComponentOpen(is, video);
    if (subtitle >= 0) StreamComponentOpen(is, subtitle);
    if (is->video_stream.load() < 0 && is->audio_stream.load() < 0) {
        owner->Report(FormatText("%s: could not open codecs, no stream to play.", name.c_str()), true);
        return false;
    }
    return true;
}

void ReadThread(TVideoState* is) {
    TCustomPlayer* owner = is->Owner;
    const TThreadID thread = CurrentThreadID();
    // Registered for this thread only, so the library's interrupt checks during the open use the
    // timeout test.
    SharedInterruptCB().Add(thread, is, ReadTimeoutTest);
    owner->FLastRead.store(INT64_MAX);
    const bool opened = OpenInput(is);
    if (opened) {
        // Opened 1 releases the wait in StreamOpen; the reading loop returns only after an abort.
        is->Opened.store(1);
        ReadingLoop(is);
    }

    // On failure Opened becomes -1, which releases StreamOpen, and turns -2 only after the cleanup
    // below.
    if (is->Opened.load() != 1) is->Opened.store(-1);
    owner->FLastRead.store(INT64_MAX);
    SharedInterruptCB().Remove(thread, is, ReadTimeoutTest);
    SharedInterruptCB().Remove(thread, is, AbortTest);
    // Components are closed here: each decoder is joined and its queue emptied before the input
    // context is closed.
    if (is->audio_stream.load() >= 0) StreamComponentClose(is, is->audio_stream.load());
    if (is->video_stream.load() >= 0) StreamComponentClose(is, is->video_stream.load());
    if (is->subtitle_stream.load() >= 0) StreamComponentClose(is, is->subtitle_stream.load());
    if (is->ic) {
        if (opened) {
            // The decoder belongs to the user-interface thread.
            AVFormatContext* ic = is->ic;
            // The owner's decoder handle is cleared on the user-interface thread, and only if it
            // still points at this context.
            CallInMainThread([owner, ic] {
                if (owner->Decoder().FileHandle() == ic) owner->Decoder().SetFileHandle(nullptr);
            });
        }
        CloseInputContext(&is->ic);
    }
    // Only a failed open posts the quit event here.
    if (!opened) owner->PushUserEvent(FF_QUIT_EVENT);
    if (is->Opened.load() == -1) is->Opened.store(-2);
}

}  // namespace

// ---- stream components ----

namespace {

// Levels add up: level 2 gives CAREFUL | COMPLIANT, and level 3 adds AGGRESSIVE.
int ErrorRecognitionFlags(int ALevel) {
    int flags = 0;
    if (ALevel >= 1) flags |= AV_EF_CAREFUL;
    if (ALevel >= 2) flags |= AV_EF_COMPLIANT;
    if (ALevel >= 3) flags |= AV_EF_AGGRESSIVE;
    return flags;
}

// Opens the SDL audio device for the decoder ctx of st and starts it.
int OpenAudioComponent(TVideoState* is, AVStream* st, int AStreamIndex, TCodecContextPtr ctx) {
    TCustomPlayer* owner = is->Owner;
    // Everything the audio callback reads is set before SDL starts its audio thread.
    const int channels = ctx->ch_layout.nb_channels == 1 || ctx->ch_layout.nb_channels == 2
                             ? ctx->ch_layout.nb_channels
                             : 2;
    is->audio_src_fmt = AV_SAMPLE_FMT_S16;
    is->audio_channels = channels;
    is->audio_freq = ctx->sample_rate;
    is->audio_buf1.assign(AUDIO_BUFFER_SIZE, 0);
    is->audio_buf2.assign(AUDIO_BUFFER_SIZE, 0);
    {
        std::lock_guard lock(is->sample_lock);
        is->sample_array.assign(SAMPLE_ARRAY_SIZE, 0);
        is->sample_array_index = 0;
    }
    is->audio_ctx = std::move(ctx);
    // The track's delay: its number counts the file's audio streams up to it.
    int number = 0;
    // Example: streams video, audio, subtitle, audio with AStreamIndex 3 give number 2. The delay
    // is looked up in ms and stored in seconds.
    for (int i = 0; i <= AStreamIndex && is->ic && i < static_cast<int>(is->ic->nb_streams); ++i)
        number += is->ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    const auto delay = owner->AudioTrackDelays.find(number);
    is->audio_delay.store(delay != owner->AudioTrackDelays.end() ? delay->second / 1000.0 : 0.0);
    is->audio_st.store(st);
    // The stream's duration in µs, or -1 when unknown.
    is->AudioDuration.store(st->duration != AV_NOPTS_VALUE
                                ? av::av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q)
                                : -1);
    {
        std::lock_guard lock(is->audio_clock_lock);
        is->audio_buf_size = 0;
        is->audio_buf_index = 0;
    }
    // A coefficient c with c^20 = 0.01, about 0.794, so an old difference's weight falls to 1%
    // after AUDIO_DIFF_AVG_NB updates.
    is->audio_diff_avg_coef = std::exp(std::log(0.01) / AUDIO_DIFF_AVG_NB);
    is->audio_diff_avg_count = 0;
    is->audio_diff_threshold = 2.0 * SDL_AUDIO_BUFFER_SIZE / is->audio_freq;
    av::av_packet_unref(is->audio_pkt.get());
    is->audio_pkt_pending = false;
    is->reformat_ctx.reset();
    is->audio_src_channels = 0;
    is->audio_src_rate = 0;
    // The queue is reset and given a flush packet before the device starts.
    is->audioq.Init();
    is->audioq.PutFlush();
    SDL_AudioSpec wanted{};
    wanted.freq = is->audio_freq;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.silence = 0;
    wanted.samples = SDL_AUDIO_BUFFER_SIZE;
    wanted.callback = AudioCallback;
    wanted.userdata = is;
    // No obtained spec is passed, so the callback gets the wanted format. On failure, what was set
    // above for the callback is undone, and the stream stays discarded.
    if (is->SDL->SDL_OpenAudio(&wanted, nullptr) < 0) {
        owner->Report(std::string("SDL_OpenAudio() failed: ") + is->SDL->SDL_GetError(), false);
        is->audio_ctx.reset();
        is->audio_st.store(nullptr);
        is->AudioDuration.store(-1);
        return -1;
    }
    // The stream is enabled and its index published only after the device opens; SDL_PauseAudio(0)
    // then starts the callback.
    st->discard = AVDISCARD_DEFAULT;
    is->audio_stream.store(AStreamIndex);
    is->SDL->SDL_PauseAudio(0);
    return 0;
}

}  // namespace

int StreamComponentOpen(TVideoState* is, int AStreamIndex) {
    TCustomPlayer* owner = is->Owner;
    AVFormatContext* ic = is->ic;
    // An index out of range fails without a report.
    if (AStreamIndex < 0 || AStreamIndex >= static_cast<int>(ic->nb_streams)) return -1;
    AVStream* st = ic->streams[AStreamIndex];
    const AVCodec* codec = av::avcodec_find_decoder(st->codecpar->codec_id);
    TCodecContextPtr ctx(codec ? av::avcodec_alloc_context3(codec) : nullptr);
    int ret = ctx ? av::avcodec_parameters_to_context(ctx.get(), st->codecpar) : -1;
    if (ctx && ret >= 0) {
        ctx->pkt_timebase = st->time_base;
        ctx->workaround_bugs = owner->workaround_bugs;
        ctx->lowres = owner->lowres;
        ctx->idct_algo = owner->idct_algo;
        if (owner->fast) ctx->flags2 |= AV_CODEC_FLAG2_FAST;
        ctx->skip_frame = static_cast<AVDiscard>(owner->skip_frame);
        ctx->skip_idct = static_cast<AVDiscard>(owner->skip_idct);
        ctx->skip_loop_filter = static_cast<AVDiscard>(owner->skip_loop_filter);
        ctx->err_recognition = ErrorRecognitionFlags(owner->error_recognition);
        ctx->error_concealment = owner->error_concealment;
        // Decoders run single-threaded.
        ctx->thread_count = 1;
        ret = av::avcodec_open2(ctx.get(), codec, nullptr);
    }
    if (!ctx || ret < 0) {
        owner->Report("avcodec_open() failed.", false);
        return -1;
    }

    // Audio takes its own path, which enables the stream only once the device opens. Every other
    // type is enabled at once, including types with no case below.
    if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return OpenAudioComponent(is, st, AStreamIndex, std::move(ctx));
    st->discard = AVDISCARD_DEFAULT;

    switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_SUBTITLE:
            // Each decoder thread starts last, after its context, stream, queue and index are set.
            is->subtitle_ctx = std::move(ctx);
            is->subtitle_st.store(st);
            is->subtitleq.Init();
            is->subtitleq.PutFlush();
            is->subtitle_stream_changed.store(0);
            is->subtitle_stream.store(AStreamIndex);
            is->subtitle_tid.Start([is] { SubtitleThread(is); });
            break;
        case AVMEDIA_TYPE_VIDEO:
            // frame_delay is computed while ctx is still held here.
            is->frame_delay = ComputeFrameDelay(is, st, ctx.get());
            is->video_ctx = std::move(ctx);
            is->video_st.store(st);
            is->videoq.Init();
            is->videoq.PutFlush();
            is->video_stream.store(AStreamIndex);
            is->video_tid.Start([is] { VideoThread(is); });
            break;
        default:
            break;
    }
    return 0;
}

void StreamComponentClose(TVideoState* is, int AStreamIndex) {
    AVFormatContext* ic = is->ic;
    if (AStreamIndex < 0 || AStreamIndex >= static_cast<int>(ic->nb_streams)) return;
    AVStream* st = ic->streams[AStreamIndex];
    switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            // Aborting first makes a decoder blocked in Get return -1. SDL_CloseAudio stops the
            // callback before the queue is emptied.
            is->audioq.Abort();
            is->SDL->SDL_CloseAudio();
            is->audioq.End();
            is->reformat_ctx.reset();
            break;
        case AVMEDIA_TYPE_VIDEO:
            is->videoq.Abort();
            {
                std::lock_guard lock(is->pictq_mutex);
                is->pictq_cond.notify_all();
            }
            is->video_tid.Join();
            is->videoq.End();
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            is->subtitleq.Abort();
            {
                std::lock_guard lock(is->subpq_mutex);
                // The flag is set under the subtitle lock before the wake-up, so the woken thread
                // sees it.
                is->subtitle_stream_changed.store(1);
                is->subpq_cond.notify_all();
            }
            is->subtitle_tid.Join();
            is->subtitleq.End();
            break;
        default:
            break;
    }
    // The shared fields are cleared only after each worker has stopped using them.
    st->discard = AVDISCARD_ALL;
    switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            is->audio_ctx.reset();
            is->audio_st.store(nullptr);
            is->audio_stream.store(-1);
            is->AudioDuration.store(-1);
            break;
        case AVMEDIA_TYPE_VIDEO:
            is->video_ctx.reset();
            is->video_st.store(nullptr);
            is->video_stream.store(-1);
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            is->subtitle_ctx.reset();
            is->subtitle_st.store(nullptr);
            is->subtitle_stream.store(-1);
            break;
        default:
            break;
    }
}

// ---- position and end report ----

void ReportPositionAndEnd(TVideoState* is) {
    TCustomPlayer* owner = is->Owner;
    // Image sequences report no position.
    if (is->IsImage2) return;
    // report_lock keeps the two calling threads apart. It is released before the repeat actions,
    // which seek or quit.
    std::unique_lock lock(is->report_lock);
    std::int64_t pos;
    if (is->video_st.load()) {
        // While the next picture is late the clock runs on; until the last picture is on screen
        // the position stays within one frame of the picture shown, so it never jumps back when
        // the late picture comes.
        double clock = GetVideoClock(is);
        bool lastShown = is->video_drained.load();
        if (lastShown) {
            std::lock_guard queue(is->pictq_mutex);
            lastShown = is->pictq_size == 0;
        }
        // Example: a shown pts of 10.00, frame_delay 0.04 and a clock of 10.30 give 10.04 until
        // the last picture is on screen.
        if (!lastShown) clock = std::min(clock, is->video_current_pts.load() + is->frame_delay);
        // The position in µs from the file's start.
        pos = std::llround(clock * 1000000.0) - is->StartTime;
    } else if (is->audio_st.load()) {
        pos = std::llround(GetAudioClock(is) * 1000000.0) - is->StartTime;
        const std::int64_t audioDuration = is->AudioDuration.load();
        // When the audio stream ends before the file does, reaching its end reports the file's
        // full duration.
        if (audioDuration > 0 && pos >= audioDuration && pos < is->Duration) pos = is->Duration;
    } else {
        return;
    }
    owner->SetCurrentPTS(pos);
    if (is->Duration > 0 && pos >= is->Duration) {
        pos = is->Duration;
        // Past the end the position is held at Duration. FLastPosition drops to 0 unless it
        // already equals Duration, so the end position is queued exactly once.
        if (owner->FLastPosition.load() != is->Duration) owner->FLastPosition.store(0);
    }
    const std::int64_t last = owner->FLastPosition.load();
    // A position is queued only on a change of more than 10 ms (10000 µs), or when none has been
    // reported yet (AV_NOPTS_VALUE).
    if (last == AV_NOPTS_VALUE || std::llabs(pos - last) > 10000) {
        owner->FLastPosition.store(pos);
        owner->QueuePosition(pos);
    }
    // The end state follows once reading has drained all queues, and capture devices never end.
    // With video, EventEOF keeps it to one call; audio-only sets it on every call while ReachEOF
    // stays 1.
    if (!is->IsDevice && !is->EventEOF.load() && is->ReachEOF.load() == 1) {
        if (is->video_st.load()) is->EventEOF.store(true);
        owner->SetState(TPlayState::psEnd);
    }
    if (owner->PlayTime != AV_NOPTS_VALUE && !owner->Seeking()) {
        // PlayTime counts from start_time when one is given. Example: a start of 5 s and a
        // PlayTime of 10 s end at 15 s.
        const std::int64_t end =
            owner->start_time != AV_NOPTS_VALUE ? owner->start_time + owner->PlayTime : owner->PlayTime;
        if (pos >= end) {
            lock.unlock();
            switch (owner->RepeatType) {
                case TRepeatType::rtStop:
                    RequestQuit(is);
                    break;
                case TRepeatType::rtLoop:
                    // Looping goes back to the start time, or to 0 with AVSEEK_FLAG_ANY when there
                    // is none.
                    if (owner->start_time == AV_NOPTS_VALUE)
                        SeekToTime(is, 0, AVSEEK_FLAG_ANY);
                    else
                        SeekToTime(is, owner->start_time, 0);
                    break;
                case TRepeatType::rtNone:
                    break;
            }
        }
    }
}

}  // namespace vidorra
