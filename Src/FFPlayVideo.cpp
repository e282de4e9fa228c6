// The player's engine on the picture side: the play thread's SDL event loop, the video thread
// (decoding, the filter chain, the picture queue), the refresh timing and the display, and the
// subtitle thread with its blending.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <thread>

#include "FFPlayEngine.h"
#include "FFUtils.h"
#include "FFUtilsStreams.h"

namespace vidorra {

namespace {

void SleepMs(int AMilliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds)); }

constexpr Uint32 SDL_WINDOWED_FLAGS = SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_HWACCEL | SDL_RESIZABLE;
constexpr Uint32 SDL_FULLSCREEN_FLAGS = SDL_HWSURFACE | SDL_ASYNCBLIT | SDL_HWACCEL | SDL_FULLSCREEN;

}  // namespace

// ---- frame timing ----

double ComputeFrameDelay(TVideoState* is, AVStream* AStream, AVCodecContext* ACtx) {
    TCustomPlayer* owner = is->Owner;
    const AVRational streamRate = AStream->r_frame_rate;
    AVRational codecRate = ACtx->framerate;
    if (codecRate.num <= 0 || codecRate.den <= 0) codecRate = streamRate;
    AVRational forced{0, 1};
    if (!owner->ForceFrameRate().empty() &&
        av::av_parse_video_rate(&forced, owner->ForceFrameRate().c_str()) >= 0 && forced.num > 0) {
        owner->Log(TLogLevel::llInfo,
                   FormatText("Force stream %d frame rate: %2.2f (%d/%d) -> %2.2f (%d/%d)", AStream->index,
                          codecRate.den ? av_q2d(codecRate) : 0.0, codecRate.num, codecRate.den, av_q2d(forced),
                          forced.num, forced.den));
        return 1.0 / av_q2d(forced);
    }
    // The codec's time base as decoders of the old generation gave it: one tick of a frame.
    const int ticks = std::max(ACtx->ticks_per_frame, 1);
    const AVRational codecTimeBase{codecRate.den, codecRate.num * ticks};
    if (codecTimeBase.num > 0 && codecTimeBase.den > 0 &&
        (!owner->AutoAdjustFrameRate ||
         (codecTimeBase.num == streamRate.den && streamRate.num * ticks == codecTimeBase.den)))
        return av_q2d(codecTimeBase);
    if (streamRate.num <= 0 || streamRate.den <= 0) return codecTimeBase.num > 0 ? av_q2d(codecTimeBase) : 0.04;
    owner->Log(TLogLevel::llInfo,
               FormatText("Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) -> %2.2f (%d/%d)",
                      AStream->index, codecRate.den ? av_q2d(codecRate) : 0.0, codecRate.num, codecRate.den,
                      av_q2d(streamRate), streamRate.num, streamRate.den));
    return 1.0 / av_q2d(streamRate);
}

namespace {

double NextFrameTime(TVideoState* is, double APts) {
    double delay = APts - is->frame_last_pts;
    if (delay <= 0 || delay >= 10.0)
        delay = is->frame_last_delay;
    else
        is->frame_last_delay = delay;
    is->frame_last_pts = APts;
    if ((is->av_sync_type == Tav_sync_type::AV_SYNC_AUDIO_MASTER && is->audio_st.load()) ||
        is->av_sync_type == Tav_sync_type::AV_SYNC_EXTERNAL_CLOCK) {
        const double diff = GetVideoClock(is) - GetMasterClock(is);
        if (std::fabs(diff) < AV_NOSYNC_THRESHOLD) {
            const double threshold = std::max(delay, AV_SYNC_THRESHOLD);
            if (diff <= -threshold)
                delay = 0;
            else if (diff >= threshold)
                delay = 2 * delay;
        }
    }
    is->frame_timer.store(is->frame_timer.load() + delay);
    return is->frame_timer.load();
}

// ---- picture queue ----

// The size of the overlay for pictures of AWidth x AHeight: when they are shown smaller than they
// are (a 720p file in a small preview), the overlay takes the size they are shown at, so SDL
// converts and draws only the pixels on the screen. Subtitles are blended into the overlay in the
// picture's own coordinates: with a subtitle stream the overlay keeps the picture's size.
void OverlaySize(TVideoState* is, const AVFrame* APicture, int AWidth, int AHeight, int& AOverlayWidth,
                 int& AOverlayHeight) {
    AOverlayWidth = AWidth;
    AOverlayHeight = AHeight;
    if (is->subtitle_st.load()) return;
    const int screenWidth = is->width.load(), screenHeight = is->height.load();
    if (screenWidth <= 0 || screenHeight <= 0) return;
    const SDL_Rect shown = DisplayRect(screenWidth, screenHeight, AWidth, AHeight, APicture->sample_aspect_ratio,
                                       is->Owner->AspectRatio());
    if (shown.w >= 2 && shown.h >= 2 && shown.w < AWidth && shown.h < AHeight) {
        AOverlayWidth = shown.w & ~1;
        AOverlayHeight = shown.h & ~1;
    }
}

// Copies APicture into the entry's overlay (Y, then U and V into the overlay's V/U order), shrunk
// with the scaler when the overlay is smaller than the picture.
bool CopyIntoOverlay(TVideoState* is, TVideoPicture* vp, const AVFrame* APicture) {
    const TSDLEntryPoints& sdl = *is->SDL;
    const bool flip = is->Owner->VerticalFlip();
    const int planeOfOverlay[3] = {0, 2, 1};
    const bool shrink = vp->width != (APicture->width & ~1) || vp->height != (APicture->height & ~1);
    if (shrink) {
        is->overlay_scaler.reset(av::sws_getCachedContext(
            is->overlay_scaler.release(), APicture->width, APicture->height, static_cast<AVPixelFormat>(APicture->format),
            vp->width, vp->height, AV_PIX_FMT_YUV420P, SWS_AREA, nullptr, nullptr, nullptr));
        if (!is->overlay_scaler) return false;
    }
    sdl.SDL_LockYUVOverlay(vp->bmp);
    const std::uint8_t* source[3];
    int sourcePitch[3];
    std::uint8_t* target[3];
    int targetPitch[3];
    for (int p = 0; p < 3; ++p) {
        const int rows = p == 0 ? APicture->height : (APicture->height + 1) / 2;
        source[p] = APicture->data[p];
        sourcePitch[p] = APicture->linesize[p];
        if (flip) {  // read from the last row upwards
            source[p] += static_cast<std::ptrdiff_t>(sourcePitch[p]) * (rows - 1);
            sourcePitch[p] = -sourcePitch[p];
        }
        target[p] = vp->bmp->pixels[planeOfOverlay[p]];
        targetPitch[p] = vp->bmp->pitches[planeOfOverlay[p]];
    }
    if (shrink) {
        av::sws_scale(is->overlay_scaler.get(), source, sourcePitch, 0, APicture->height, target, targetPitch);
    } else {
        for (int p = 0; p < 3; ++p) {
            const int rows = p == 0 ? vp->height : vp->height / 2;
            const int bytes = p == 0 ? vp->width : vp->width / 2;
            for (int y = 0; y < rows; ++y)
                std::memcpy(target[p] + static_cast<std::ptrdiff_t>(y) * targetPitch[p],
                            source[p] + static_cast<std::ptrdiff_t>(y) * sourcePitch[p], bytes);
        }
    }
    sdl.SDL_UnlockYUVOverlay(vp->bmp);
    return true;
}

int QueuePicture(TVideoState* is, AVFrame* APicture, double APts, std::int64_t APos) {
    TCustomPlayer* owner = is->Owner;
    {
        std::unique_lock lock(is->pictq_mutex);
        if (is->pictq_size >= VIDEO_PICTURE_QUEUE_SIZE && !is->refresh.load())
            is->skip_frames.store(std::max(1.0 - FRAME_SKIP_FACTOR, is->skip_frames.load() * (1.0 - FRAME_SKIP_FACTOR)));
        is->pictq_cond.wait(lock, [is] {
            return is->pictq_size < VIDEO_PICTURE_QUEUE_SIZE || is->videoq.Aborted();
        });
    }
    if (is->videoq.Aborted()) return -1;
    TVideoPicture* vp = &is->pictq[is->pictq_windex];
    const int width = APicture->width & ~1, height = APicture->height & ~1;
    int overlayWidth, overlayHeight;
    OverlaySize(is, APicture, width, height, overlayWidth, overlayHeight);
    if (!vp->bmp || vp->width != overlayWidth || vp->height != overlayHeight) {
        std::unique_lock lock(is->pictq_mutex);
        vp->allocated = false;
        is->out_width.store(APicture->width);
        is->out_height.store(APicture->height);
        is->overlay_width.store(overlayWidth);
        is->overlay_height.store(overlayHeight);
        // SDL's event queue is short (a busy window fills it with exposures): a request it could
        // not take is asked for again until the overlay is made, or the picture would never come.
        const auto made = [is, vp] { return vp->allocated || is->videoq.Aborted(); };
        bool asked = owner->PushUserEvent(FF_ALLOC_EVENT);
        while (!is->pictq_cond.wait_for(lock, std::chrono::milliseconds(asked ? 1000 : 10), made))
            if (!asked) asked = owner->PushUserEvent(FF_ALLOC_EVENT);
        if (is->videoq.Aborted() || !vp->bmp) return -1;
    }
    if (owner->VideoHook() && owner->OnVideoHook && av::av_frame_make_writable(APicture) >= 0)
        owner->RunVideoHook(APicture, std::llround(APts * 1000000.0) - is->StartTime);
    if (!CopyIntoOverlay(is, vp, APicture)) {
        owner->Report("Cannot shrink the picture into its overlay.", false);
        return -1;
    }
    av::av_frame_unref(vp->frame.get());
    av::av_frame_ref(vp->frame.get(), APicture);
    vp->pts = APts;
    vp->pos = APos;
    // A shrunk overlay already has the proportions the picture is shown in.
    vp->sample_aspect = vp->width == width && vp->height == height ? APicture->sample_aspect_ratio : AVRational{1, 1};
    is->pictq_windex = (is->pictq_windex + 1) % VIDEO_PICTURE_QUEUE_SIZE;
    const double target = NextFrameTime(is, APts);
    std::lock_guard lock(is->pictq_mutex);
    vp->target_clock = target;
    ++is->pictq_size;
    return 0;
}

int OutputPicture(TVideoState* is, AVFrame* APicture, double APts, std::int64_t APos) {
    if (APts != 0)
        is->video_clock.store(APts);
    else
        APts = is->video_clock.load();
    is->video_clock.store(is->video_clock.load() + is->frame_delay + APicture->repeat_pict * is->frame_delay * 0.5);
    return QueuePicture(is, APicture, APts, APos);
}

// ---- decoding ----

void FlushVideo(TVideoState* is) {
    av::avcodec_flush_buffers(is->video_ctx.get());
    {
        std::unique_lock lock(is->pictq_mutex);
        for (auto& vp : is->pictq) vp.target_clock = 0;
        is->pictq_cond.wait(lock, [is] { return is->pictq_size == 0 || is->videoq.Aborted(); });
    }
    is->video_current_pos.store(-1);
    ResetPtsCorrection(is->pts_ctx);
    is->frame_last_pts = static_cast<double>(AV_NOPTS_VALUE);
    is->frame_last_delay = 0;
    // The clock of the pictures before the seek does not go on: a picture at time 0 after it (a
    // seek to the start) would otherwise be taken for one without a time and given that clock.
    is->video_clock.store(0);
    is->frame_timer.store(NowSeconds());
    is->skip_frames.store(1);
    is->skip_frames_index = 0;
    is->video_drained.store(false);
    is->seek_flushed.store(1);
}

// The next decoded picture in AFrame with its time stamp in the stream's time base:
// 1 with a picture, 0 without one (flush, end of input, dropped), -1 when the queue was aborted.
int GetVideoFrame(TVideoState* is, AVFrame* AFrame, AVPacket* APacket, std::int64_t& APts) {
    TCustomPlayer* owner = is->Owner;
    AVCodecContext* ctx = is->video_ctx.get();
    for (;;) {
        const int ret = av::avcodec_receive_frame(ctx, AFrame);
        if (ret >= 0) {
            std::int64_t pts;
            if (owner->decoder_reorder_pts == -1)
                pts = GuessCorrectPts(is->pts_ctx, AFrame->pts, AFrame->pkt_dts);
            else if (owner->decoder_reorder_pts)
                pts = AFrame->pts;
            else
                pts = AFrame->pkt_dts;
            APts = pts == AV_NOPTS_VALUE ? 0 : pts;
            is->skip_frames_index += 1;
            const double skip = is->skip_frames.load();
            if (is->skip_frames_index >= skip) {
                is->skip_frames_index -= std::max(skip, 1.0);
                return 1;
            }
            av::av_frame_unref(AFrame);
            ++owner->FDroppedPictures;
            return 0;
        }
        if (ret == AVERROR_EOF) is->video_drained.store(true);
        if (ret != AVERROR(EAGAIN) && ret != AVERROR_EOF) owner->Log(TLogLevel::llInfo, ErrorText("video decoder", ret));
        if (is->videoq.Get(APacket, true) < 0) return -1;
        if (IsFlushPacket(APacket)) {
            APacket->data = nullptr;
            FlushVideo(is);
            return 0;
        }
        if (!APacket->data) {
            // End of input: the decoder gives out what it still holds on the next calls.
            av::avcodec_send_packet(ctx, nullptr);
            av::av_packet_unref(APacket);
            if (!is->EventEOF.load()) ReportPositionAndEnd(is);
            return 0;
        }
        av::avcodec_send_packet(ctx, APacket);
        av::av_packet_unref(APacket);
    }
}

// Builds the thread's filter chain for pictures like AFrame; answers false with the reason logged.
bool ConfigureChain(TVideoState* is, const AVFrame* AFrame, AVStream* AStream) {
    TCustomPlayer* owner = is->Owner;
    TFilterChain& chain = is->out_video_filter;
    chain.SetScaleFlags(owner->sws_flags);
    TVideoFormat input;
    input.Width = AFrame->width;
    input.Height = AFrame->height;
    input.PixFmt = static_cast<AVPixelFormat>(AFrame->format);
    input.TimeBase = AStream->time_base;
    input.SampleAspect = AFrame->sample_aspect_ratio.num > 0 ? AFrame->sample_aspect_ratio
                                                             : AStream->codecpar->sample_aspect_ratio;
    input.FrameRate = AStream->r_frame_rate;
    // A picture stored turned (a phone's portrait video) is turned upright before the player's
    // own filters, which then work on what is shown.
    std::string description = PictureOrientation(AStream).Filters();
    if (!owner->VideoFilters.empty()) description += (description.empty() ? "" : ",") + owner->VideoFilters;
    if (owner->Deinterlace()) {
        if (chain.Configure(description.empty() ? "yadif" : "yadif," + description, input, {AV_PIX_FMT_YUV420P}) >= 0)
            return true;
        owner->Report("deinterlacing failed.", false);
        owner->SetDeinterlace(false);
    }
    if (chain.Configure(description, input, {AV_PIX_FMT_YUV420P}) < 0) {
        owner->Report(chain.LastErrMsg(), false);
        return false;
    }
    return true;
}

bool ChainMatches(const TFilterChain& AChain, const AVFrame* AFrame) {
    const TVideoFormat& in = AChain.Input();
    return AChain.Configured() && in.Width == AFrame->width && in.Height == AFrame->height &&
           in.PixFmt == AFrame->format;
}

}  // namespace

void VideoThread(TVideoState* is) {
    TCustomPlayer* owner = is->Owner;
    AVStream* st = is->video_st.load();
    TFramePtr frame = MakeFrame();
    TFramePtr filtered = MakeFrame();
    TPacketPtr packet = MakePacket();
    TFilterChain& chain = is->out_video_filter;
    bool deinterlaced = owner->Deinterlace();
    for (;;) {
        // Paused, the thread still decodes up to the first picture of a seek requested or done
        // since (a later request must not be lost when an earlier seek's picture clears
        // seek_paused), and the first pictures of a file opened paused.
        const bool seekOutstanding = is->seek_paused.load() || is->seek_req.load() || is->seek_done.load();
        if (is->paused.load() && !is->videoq.Aborted() && !seekOutstanding && !is->open_paused.load()) {
            SleepMs(10);
            continue;
        }
        std::int64_t pts = 0;
        const int got = GetVideoFrame(is, frame.get(), packet.get(), pts);
        if (got < 0) break;
        if (got == 0) continue;
        const std::int64_t pos = frame->pkt_pos;
        if (!ChainMatches(chain, frame.get()) || deinterlaced != owner->Deinterlace()) {
            deinterlaced = owner->Deinterlace();
            if (!ConfigureChain(is, frame.get(), st)) break;
        }
        frame->pts = pts;
        if (chain.Push(frame.get()) < 0) {
            owner->Report(chain.LastErrMsg(), false);
            break;
        }
        bool failed = false;
        while (!failed && chain.Pull(filtered.get()) == 0) {
            std::int64_t outPts = filtered->pts == AV_NOPTS_VALUE ? 0 : filtered->pts;
            const AVRational outBase = chain.Output().TimeBase;
            if (av_cmp_q(outBase, st->time_base) != 0) {
                const std::int64_t rescaled = av::av_rescale_q(outPts, outBase, st->time_base);
                owner->Log(TLogLevel::llDebug,
                           FormatText("video frame pts %lld in %d/%d -> %lld in %d/%d", static_cast<long long>(outPts),
                                  outBase.num, outBase.den, static_cast<long long>(rescaled), st->time_base.num,
                                  st->time_base.den));
                outPts = rescaled;
            }
            if (is->seek_done.load() && is->seek_flushed.load()) {
                is->seek_done.store(0);
                is->seek_paused.store(0);
            }
            const double seconds = outPts * av_q2d(st->time_base);
            if (OutputPicture(is, filtered.get(), seconds, pos) < 0) {
                failed = true;
                break;
            }
            av::av_frame_unref(filtered.get());
            owner->FPictureQueuedEvent.Set();
            is->EventEOF.store(false);
            // Not for a picture decoded before the latest seek's flush reached this thread.
            if (!is->seek_req.load() && !is->seek_done.load()) owner->SetSeeking(false);
            if (is->open_paused.load() == 1) {
                is->open_paused.store(2);
            } else if (is->open_paused.load() == 2) {
                is->open_paused.store(0);
                owner->SetState(TPlayState::psPause);
            }
            if (owner->Stepping()) StreamTogglePause(is);
        }
        if (failed) break;
    }
}

// ---- subtitles ----

namespace {

// RGBA palette entries to Y, Cb, Cr and alpha (kept in the same bytes: A, Y, U, V from the top).
void PaletteToYUVA(AVSubtitleRect* ARect) {
    auto* palette = reinterpret_cast<std::uint32_t*>(ARect->data[1]);
    for (int i = 0; i < ARect->nb_colors; ++i) {
        const std::uint32_t c = palette[i];
        const int a = (c >> 24) & 0xff, r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
        const int y = (263 * r + 517 * g + 101 * b + 16896) >> 10;
        const int u = ((450 * b - 152 * r - 298 * g + 511) >> 10) + 128;
        const int v = ((450 * r - 377 * g - 74 * b + 511) >> 10) + 128;
        palette[i] = (std::uint32_t(a) << 24) | (std::uint32_t(std::clamp(y, 0, 255)) << 16) |
                     (std::uint32_t(std::clamp(u, 0, 255)) << 8) | std::uint32_t(std::clamp(v, 0, 255));
    }
}

}  // namespace

void SubtitleThread(TVideoState* is) {
    TPacketPtr packet = MakePacket();
    for (;;) {
        if (is->paused.load() && !is->subtitleq.Aborted() && !is->open_paused.load()) {
            SleepMs(10);
            continue;
        }
        if (is->subtitleq.Get(packet.get(), true) < 0) break;
        if (IsFlushPacket(packet.get())) {
            packet->data = nullptr;
            av::avcodec_flush_buffers(is->subtitle_ctx.get());
            continue;
        }
        {
            std::unique_lock lock(is->subpq_mutex);
            is->subpq_cond.wait(lock, [is] {
                return is->subpq_size < SUBPICTURE_QUEUE_SIZE || is->subtitle_stream_changed.load();
            });
            if (is->subtitle_stream_changed.load()) break;
        }
        TSubPicture* sp = &is->subpq[is->subpq_windex];
        int got = 0;
        AVStream* st = is->subtitle_st.load();
        if (av::avcodec_decode_subtitle2(is->subtitle_ctx.get(), &sp->sub, &got, packet.get()) >= 0 && got) {
            if (sp->sub.format == 0) {
                sp->pts = packet->pts != AV_NOPTS_VALUE ? packet->pts * av_q2d(st->time_base) : 0;
                for (unsigned i = 0; i < sp->sub.num_rects; ++i) PaletteToYUVA(sp->sub.rects[i]);
                sp->used = true;
                is->subpq_windex = (is->subpq_windex + 1) % SUBPICTURE_QUEUE_SIZE;
                std::lock_guard lock(is->subpq_mutex);
                ++is->subpq_size;
            } else {
                av::avsubtitle_free(&sp->sub);
            }
        }
        av::av_packet_unref(packet.get());
    }
}

void FreeSubtitles(TVideoState* is) {
    std::lock_guard lock(is->subpq_mutex);
    for (auto& sp : is->subpq) {
        if (sp.used) av::avsubtitle_free(&sp.sub);
        sp.used = false;
    }
    is->subpq_size = is->subpq_rindex = is->subpq_windex = 0;
}

namespace {

void FreeSubPicture(TVideoState* is) {
    TSubPicture* sp = &is->subpq[is->subpq_rindex];
    if (sp->used) av::avsubtitle_free(&sp->sub);
    sp->used = false;
    is->subpq_rindex = (is->subpq_rindex + 1) % SUBPICTURE_QUEUE_SIZE;
    --is->subpq_size;
    is->subpq_cond.notify_all();
}

// Alpha-blends the bitmap rectangles of ASub into the overlay's planes.
void BlendSubtitle(SDL_Overlay* AOverlay, const AVSubtitle& ASub) {
    std::uint8_t* yPlane = AOverlay->pixels[0];
    std::uint8_t* uPlane = AOverlay->pixels[2];
    std::uint8_t* vPlane = AOverlay->pixels[1];
    const int w = AOverlay->w, h = AOverlay->h;
    for (unsigned r = 0; r < ASub.num_rects; ++r) {
        const AVSubtitleRect* rect = ASub.rects[r];
        if (rect->type != SUBTITLE_BITMAP || !rect->data[0] || !rect->data[1]) continue;
        const auto* palette = reinterpret_cast<const std::uint32_t*>(rect->data[1]);
        const int x0 = std::max(rect->x, 0), y0 = std::max(rect->y, 0);
        const int x1 = std::min(rect->x + rect->w, w), y1 = std::min(rect->y + rect->h, h);
        auto entry = [&](int x, int y) { return palette[rect->data[0][(y - rect->y) * rect->linesize[0] + (x - rect->x)]]; };
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint32_t c = entry(x, y);
                const int a = c >> 24, yy = (c >> 16) & 0xff;
                std::uint8_t& dst = yPlane[y * AOverlay->pitches[0] + x];
                dst = static_cast<std::uint8_t>((dst * (255 - a) + yy * a) / 255);
            }
        for (int y = y0 & ~1; y < y1; y += 2)
            for (int x = x0 & ~1; x < x1; x += 2) {
                int sumA = 0, sumU = 0, sumV = 0, n = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int px = x + dx, py = y + dy;
                        if (px < x0 || px >= x1 || py < y0 || py >= y1) continue;
                        const std::uint32_t c = entry(px, py);
                        sumA += c >> 24;
                        sumU += (c >> 8) & 0xff;
                        sumV += c & 0xff;
                        ++n;
                    }
                if (!n) continue;
                const int a = sumA / 4;  // uncovered pixels of the block count as transparent
                const int u = sumU / n, v = sumV / n;
                std::uint8_t& du = uPlane[(y / 2) * AOverlay->pitches[2] + x / 2];
                std::uint8_t& dv = vPlane[(y / 2) * AOverlay->pitches[1] + x / 2];
                du = static_cast<std::uint8_t>((du * (255 - a) + u * a) / 255);
                dv = static_cast<std::uint8_t>((dv * (255 - a) + v * a) / 255);
            }
    }
}

}  // namespace

// ---- display ----

SDL_Rect DisplayRect(int ASurfaceWidth, int ASurfaceHeight, int AWidth, int AHeight, AVRational ASampleAspect,
                     float AAspectRatio) {
    double aspect;
    if (AAspectRatio >= 0 || ASurfaceWidth <= 0 || ASurfaceHeight <= 0) {
        if (AAspectRatio > 0) {
            aspect = AAspectRatio;
        } else {
            double pixel = ASampleAspect.num > 0 && ASampleAspect.den > 0 ? av_q2d(ASampleAspect) : 1.0;
            if (pixel <= 0) pixel = 1.0;
            aspect = pixel * AWidth / std::max(AHeight, 1);
        }
    } else {
        aspect = static_cast<double>(ASurfaceWidth) / ASurfaceHeight;
    }
    int height = ASurfaceHeight;
    int width = static_cast<int>(std::lrint(height * aspect)) & ~1;
    if (width > ASurfaceWidth) {
        width = ASurfaceWidth;
        height = static_cast<int>(std::lrint(width / aspect)) & ~1;
    }
    SDL_Rect rect;
    rect.x = static_cast<Sint16>((ASurfaceWidth - width) / 2);
    rect.y = static_cast<Sint16>((ASurfaceHeight - height) / 2);
    rect.w = static_cast<Uint16>(std::max(width, 0));
    rect.h = static_cast<Uint16>(std::max(height, 0));
    return rect;
}

bool VideoOpen(TVideoState* is, bool AForce) {
    TCustomPlayer* owner = is->Owner;
    const TSDLEntryPoints& sdl = *is->SDL;
    int w, h;
    Uint32 flags;
    if (owner->is_full_screen && owner->FFullScreenWidth > 0) {
        w = owner->FFullScreenWidth;
        h = owner->FFullScreenHeight;
        flags = SDL_FULLSCREEN_FLAGS;
    } else {
        flags = SDL_WINDOWED_FLAGS;
        if (owner->ScreenWidth() > 0) {
            w = owner->ScreenWidth();
            h = owner->ScreenHeight();
        } else if (is->out_width.load() > 0) {
            w = is->out_width.load() & ~1;
            h = is->out_height.load() & ~1;
        } else {
            w = 640;
            h = 480;
        }
    }
    SDL_Surface* screen = owner->FScreen;
    if (!AForce && screen && screen->w == w && screen->h == h) return true;
    // The current depth, unless it is too small for overlays (the dummy driver starts at 8 bits).
    const SDL_VideoInfo* info = sdl.SDL_GetVideoInfo();
    const int bpp = info && info->vfmt && info->vfmt->BitsPerPixel < 16 ? 32 : 0;
    screen = sdl.SDL_SetVideoMode(w, h, bpp, flags);
    if (!screen) {
        owner->Report("SDL: could not set video mode.", false);
        return false;
    }
    owner->FScreen = screen;
    // A new surface starts black (a software surface may hold whatever its memory held), on the
    // screen too: the window may have been exposed before the surface existed, and the pictures
    // only ever draw their own rectangle.
    sdl.SDL_FillRect(screen, nullptr, sdl.SDL_MapRGB(screen->format, 0, 0, 0));
    sdl.SDL_UpdateRect(screen, 0, 0, 0, 0);
    if (!owner->HasWindow()) sdl.SDL_WM_SetCaption("FFPlayer", "FFPlayer");
    is->width.store(screen->w);
    is->height.store(screen->h);
    return true;
}

void FreePictures(TVideoState* is) {
    for (auto& vp : is->pictq) {
        if (vp.bmp && is->SDL->SDL_FreeYUVOverlay) is->SDL->SDL_FreeYUVOverlay(vp.bmp);
        vp.bmp = nullptr;
        vp.frame.reset();
    }
}

namespace {

// Answers false when the engine was closed (the overlay could not be made).
bool AllocPicture(TVideoState* is) {
    TCustomPlayer* owner = is->Owner;
    const TSDLEntryPoints& sdl = *is->SDL;
    TVideoPicture* vp = &is->pictq[is->pictq_windex];
    if (vp->bmp) sdl.SDL_FreeYUVOverlay(vp->bmp);
    vp->bmp = nullptr;
    if (!vp->frame) vp->frame = MakeFrame();
    av::av_frame_unref(vp->frame.get());
    vp->width = is->overlay_width.load() & ~1;
    vp->height = is->overlay_height.load() & ~1;
    vp->pix_fmt = AV_PIX_FMT_YUV420P;
    if (owner->FScreen) vp->bmp = sdl.SDL_CreateYUVOverlay(vp->width, vp->height, SDL_YV12_OVERLAY, owner->FScreen);
    if (!vp->bmp) {
        FFLogger().Log(owner, TLogLevel::llFatal,
                       "Error: the video system does not support an image size of %dx%d pixels. Try using -lowres "
                       "or -vf \"scale=w:h\" to reduce the image size.",
                       vp->width, vp->height);
        StreamClose(is);
        return false;
    }
    std::lock_guard lock(is->pictq_mutex);
    vp->allocated = true;
    is->pictq_cond.notify_all();
    return true;
}

void DisplayVideo(TVideoState* is, int AIndex) {
    TCustomPlayer* owner = is->Owner;
    const TSDLEntryPoints& sdl = *is->SDL;
    if (AIndex < 0 || !owner->FScreen) return;
    TVideoPicture* vp = &is->pictq[AIndex];
    if (!vp->bmp) return;
    if (is->subtitle_st.load()) {
        std::lock_guard lock(is->subpq_mutex);
        if (is->subpq_size > 0) {
            const TSubPicture& sp = is->subpq[is->subpq_rindex];
            if (sp.used && vp->pts >= sp.pts + sp.sub.start_display_time / 1000.0) {
                sdl.SDL_LockYUVOverlay(vp->bmp);
                BlendSubtitle(vp->bmp, sp.sub);
                sdl.SDL_UnlockYUVOverlay(vp->bmp);
            }
        }
    }
    SDL_Rect rect = DisplayRect(is->width.load(), is->height.load(), vp->width, vp->height, vp->sample_aspect,
                                owner->AspectRatio());
    rect.x = static_cast<Sint16>(rect.x + is->xleft);
    rect.y = static_cast<Sint16>(rect.y + is->ytop);
    sdl.SDL_DisplayYUVOverlay(vp->bmp, &rect);
    std::lock_guard lock(is->overlay_lock);
    if (vp->frame && vp->frame.get() != is->shown_frame.get()) {
        av::av_frame_unref(is->shown_frame.get());
        av::av_frame_ref(is->shown_frame.get(), vp->frame.get());
    }
    is->shown_pts = vp->pts;
}

int ShownIndex(TVideoState* is) { return is->shown_index; }

void ShowPictureAt(TVideoState* is, int AIndex) {
    if (!is->Owner->FScreen) VideoOpen(is, false);
    if (is->audio_st.load() && is->show_audio.load())
        DrawAudioPicture(is);
    else if (is->video_st.load())
        DisplayVideo(is, AIndex);
}

// Shows the picture whose time has come (refresh mode) or the current one again (redisplay).
void RefreshPicture(TVideoState* is, bool ARedisplay) {
    if (!is->video_st.load()) {
        if (is->audio_st.load()) {
            ShowPictureAt(is, -1);
            ReportPositionAndEnd(is);
        }
        return;
    }
    bool dropped = false;
    for (;;) {
        const bool stale = is->seek_done.load() != 0;
        int size;
        {
            std::lock_guard lock(is->pictq_mutex);
            size = is->pictq_size;
        }
        if (size == 0) {
            if (ARedisplay) ShowPictureAt(is, ShownIndex(is));
            break;
        }
        const double now = NowSeconds();
        TVideoPicture* vp = &is->pictq[is->pictq_rindex];
        double target;
        {
            std::lock_guard lock(is->pictq_mutex);
            target = vp->target_clock;
        }
        if (now < target) return;
        is->video_current_pts.store(vp->pts);
        is->video_current_pts_drift.store(vp->pts - now);
        is->video_current_pos.store(vp->pos);
        double nextTarget;
        {
            std::lock_guard lock(is->pictq_mutex);
            nextTarget = size > 1 ? is->pictq[(is->pictq_rindex + 1) % VIDEO_PICTURE_QUEUE_SIZE].target_clock
                                  : target + is->video_clock.load() - vp->pts;
        }
        if ((is->Owner->framedrop && now > nextTarget && !is->IsDevice) || stale) {
            is->skip_frames.store(is->skip_frames.load() * (1.0 + FRAME_SKIP_FACTOR));
            if (size > 1 || now > nextTarget + 0.5 || stale) {
                is->pictq_rindex = (is->pictq_rindex + 1) % VIDEO_PICTURE_QUEUE_SIZE;
                std::lock_guard lock(is->pictq_mutex);
                --is->pictq_size;
                is->pictq_cond.notify_all();
                dropped = true;
                ++is->Owner->FDroppedPictures;
                continue;
            }
        }
        if (is->subtitle_st.load()) {
            std::lock_guard lock(is->subpq_mutex);
            if (is->subtitle_stream_changed.load()) {
                while (is->subpq_size > 0) FreeSubPicture(is);
                is->subtitle_stream_changed.store(0);
                is->subpq_cond.notify_all();
            } else if (is->subpq_size > 0) {
                const TSubPicture& sp = is->subpq[is->subpq_rindex];
                const TSubPicture* next =
                    is->subpq_size > 1 ? &is->subpq[(is->subpq_rindex + 1) % SUBPICTURE_QUEUE_SIZE] : nullptr;
                if (vp->pts > sp.pts + sp.sub.end_display_time / 1000.0 ||
                    (next && vp->pts > next->pts + next->sub.start_display_time / 1000.0))
                    FreeSubPicture(is);
            }
        }
        is->shown_index = is->pictq_rindex;
        ShowPictureAt(is, is->pictq_rindex);
        if (!ARedisplay) {
            ++is->Owner->FShownPictures;
            is->pictq_rindex = (is->pictq_rindex + 1) % VIDEO_PICTURE_QUEUE_SIZE;
            std::lock_guard lock(is->pictq_mutex);
            --is->pictq_size;
            is->pictq_cond.notify_all();
        }
        break;
    }
    if (!dropped) ReportPositionAndEnd(is);
}

void ClearScreen(TVideoState* is) {
    TCustomPlayer* owner = is->Owner;
    SDL_Surface* screen = owner->FScreen;
    if (!screen) return;
    const TSDLEntryPoints& sdl = *is->SDL;
    sdl.SDL_FillRect(screen, nullptr, sdl.SDL_MapRGB(screen->format, 0, 0, 0));
    sdl.SDL_UpdateRect(screen, 0, 0, 0, 0);
}

// Paints the surface around the shown picture black. The picture redraws only its own rectangle,
// so what the window system left in the bands beside it (where a window lying above the picture
// was before it moved, or what lay under the window when it was shown) stays until this runs;
// before the first picture the whole surface is black. The picture's size comes from the reference
// to the picture on screen: its queue entry may already be refilled by the video thread.
void ClearBorders(TVideoState* is) {
    TCustomPlayer* owner = is->Owner;
    SDL_Surface* screen = owner->FScreen;
    if (!screen) return;
    int width, height;
    AVRational sampleAspect;
    {
        std::unique_lock lock(is->overlay_lock);
        const AVFrame* shown = is->shown_frame.get();
        if (!shown || !shown->data[0]) {
            lock.unlock();
            ClearScreen(is);
            return;
        }
        width = shown->width & ~1;
        height = shown->height & ~1;
        sampleAspect = shown->sample_aspect_ratio;
    }
    const SDL_Rect picture =
        DisplayRect(is->width.load(), is->height.load(), width, height, sampleAspect, owner->AspectRatio());
    const int left = picture.x + is->xleft, top = picture.y + is->ytop;
    const int right = left + picture.w, bottom = top + picture.h;
    const struct {
        int X, Y, W, H;
    } bands[] = {{0, 0, screen->w, top},
                 {0, bottom, screen->w, screen->h - bottom},
                 {0, top, left, picture.h},
                 {right, top, screen->w - right, picture.h}};
    const TSDLEntryPoints& sdl = *is->SDL;
    const Uint32 black = sdl.SDL_MapRGB(screen->format, 0, 0, 0);
    for (const auto& band : bands) {
        if (band.W <= 0 || band.H <= 0) continue;
        SDL_Rect rect{static_cast<Sint16>(band.X), static_cast<Sint16>(band.Y), static_cast<Uint16>(band.W),
                      static_cast<Uint16>(band.H)};
        sdl.SDL_FillRect(screen, &rect, black);
        sdl.SDL_UpdateRect(screen, band.X, band.Y, static_cast<Uint32>(band.W), static_cast<Uint32>(band.H));
    }
}

// Whether the picture may be drawn again at once. While a video plays, the queue entry of the
// picture on screen may already be refilled by the video thread; the next refresh draws anyway.
bool MayRedrawAtOnce(TVideoState* is) { return is->paused.load() || !is->video_st.load(); }

}  // namespace

void ShowPicture(TVideoState* is) { ShowPictureAt(is, ShownIndex(is)); }

void RefreshThread(TVideoState* is) {
    TCustomPlayer* owner = is->Owner;
    while (!is->abort_request.load()) {
        // A refresh SDL could not queue (its queue full on a busy machine) is asked for again on
        // the next round; left pending, it would stop the pictures for good.
        if (is->refresh.exchange(1) != 1 && !owner->PushUserEvent(FF_REFRESH_EVENT)) is->refresh.store(0);
        SleepMs(is->audio_st.load() && is->show_audio.load() ? owner->rdftspeed : REFRESH_INTERVAL_MS);
    }
}

// ---- the play thread's event loop ----

void EventLoop(TCustomPlayer* AOwner) {
    const TSDLEntryPoints& sdl = AOwner->SDL();
    for (;;) {
        SDL_Event event;
        if (!sdl.SDL_WaitEvent(&event)) event.type = FF_QUIT_EVENT;  // SDL's queue is gone
        std::lock_guard lock(AOwner->DataLock());
        TVideoState* is = AOwner->State();
        if (!is) return;
        switch (event.type) {
            case SDL_QUIT:
            case FF_QUIT_EVENT:
                StreamClose(is);
                return;
            case SDL_VIDEORESIZE: {
                SDL_Surface* screen =
                    sdl.SDL_SetVideoMode(event.resize.w, event.resize.h, AOwner->FScreen ? AOwner->FScreen->format->BitsPerPixel : 0,
                                         SDL_WINDOWED_FLAGS);
                if (screen) {
                    AOwner->FScreen = screen;
                    AOwner->SetScreenWidth(screen->w);
                    AOwner->SetScreenHeight(screen->h);
                    is->width.store(screen->w);
                    is->height.store(screen->h);
                }
                if (is->paused.load()) RefreshPicture(is, true);
                break;
            }
            case SDL_VIDEOEXPOSE:
                ClearBorders(is);
                if (is->paused.load())
                    RefreshPicture(is, true);
                else if (MayRedrawAtOnce(is))
                    ShowPicture(is);
                break;
            case FF_ALLOC_EVENT:
                VideoOpen(is, false);
                if (!AllocPicture(is)) return;
                break;
            case FF_REFRESH_EVENT:
                RefreshPicture(is, false);
                is->refresh.store(0);
                break;
            case FF_SCREEN_UPDATE_EVENT:
                VideoOpen(is, true);
                if (MayRedrawAtOnce(is)) {
                    ClearScreen(is);
                    ShowPicture(is);
                } else {
                    ClearBorders(is);  // the picture follows with the next refresh
                }
                break;
            default:
                break;
        }
    }
}

}  // namespace vidorra
