// The player's engine on the sound side: the clocks, audio decoding with conversion to signed
// 16-bit samples, the SDL audio callback with volume, mute, hook and synchronisation, and the
// audio pictures (oscilloscope and spectrum) shown when there is no video.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "FFPlayEngine.h"

namespace vidorra {

// ---- clocks ----

double NowSeconds() { return av::av_gettime() / 1000000.0; }

// The clock is the end time of the current block (audio_clock) minus the part not yet handed to
// SDL, plus audio_delay. At 44100 Hz stereo, bytesPerSec is 44100*2*2 = 176400, so 17640 unplayed
// bytes put the clock 0.1 s earlier. The channel count is raised to at least 1, and a zero rate
// skips the subtraction instead of dividing by zero.
double GetAudioClock(TVideoState* is) {
    const int bytesPerSec = is->audio_freq.load() * 2 * std::max(is->audio_channels.load(), 1);
    std::lock_guard lock(is->audio_clock_lock);
    double pts = is->audio_clock;
    if (bytesPerSec > 0) pts -= static_cast<double>(is->audio_buf_size - is->audio_buf_index) / bytesPerSec;
    return pts + is->audio_delay.load();
}

namespace {
// Unplayed bytes of the current block.
int UnplayedBytes(TVideoState* is) {
    // The lock is needed because the audio callback changes audio_buf_size and audio_buf_index on
    // SDL's audio thread.
    std::lock_guard lock(is->audio_clock_lock);
    return is->audio_buf_size - is->audio_buf_index;
}
}  // namespace

// While paused, the clock stays at the last shown picture's time. Otherwise it runs from the
// stored drift plus the wall clock. A drift of exactly 0 is taken as unset, and StartTime (µs) is
// answered in seconds.
double GetVideoClock(TVideoState* is) {
    if (is->paused.load()) return is->video_current_pts.load();
    const double drift = is->video_current_pts_drift.load();
    if (drift != 0) return drift + NowSeconds();
    return is->StartTime / 1000000.0;
}

// The value last stored, plus the microseconds since it was stored, converted to seconds.
double GetExternalClock(TVideoState* is) {
    return is->external_clock.load() + (av::av_gettime() - is->external_clock_time.load()) * 0.000001;
}

// A video or audio master falls back to the other clock when its stream is missing; any other sync
// type uses the external clock.
double GetMasterClock(TVideoState* is) {
    switch (is->av_sync_type) {
        case Tav_sync_type::AV_SYNC_VIDEO_MASTER:
            return is->video_st.load() ? GetVideoClock(is) : GetAudioClock(is);
        case Tav_sync_type::AV_SYNC_AUDIO_MASTER:
            return is->audio_st.load() ? GetAudioClock(is) : GetVideoClock(is);
        default:
            return GetExternalClock(is);
    }
}

namespace {

// ---- decoding ----

// Makes sure the converter turns pictures like AFrame into the device's signed 16-bit samples;
// answers false (reported) when none can be made.
bool PrepareConverter(TVideoState* is, const AVFrame* AFrame) {
    // The converter is kept while the frame's format, channel count and rate match those it was
    // built for; only the channel count of the layout is compared.
    if (is->reformat_ctx && is->audio_src_fmt == AFrame->format &&
        is->audio_src_channels == AFrame->ch_layout.nb_channels && is->audio_src_rate == AFrame->sample_rate)
        return true;
    // The old converter is dropped first, so a failed build leaves none behind.
    is->reformat_ctx.reset();
    AVChannelLayout outLayout;
    // The output is always signed 16-bit at the device's rate, in the default layout for the
    // device's channel count.
    av::av_channel_layout_default(&outLayout, is->audio_channels);
    SwrContext* swr = nullptr;
    int ret = av::swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, is->audio_freq, const_cast<AVChannelLayout*>(&AFrame->ch_layout),
                                      static_cast<AVSampleFormat>(AFrame->format), AFrame->sample_rate, 0, nullptr);
    if (ret >= 0) ret = av::swr_init(swr);
    // The output layout is released whether allocation or init succeeded or not.
    av::av_channel_layout_uninit(&outLayout);
    if (ret < 0) {
        av::swr_free(&swr);
        const char* name = av::av_get_sample_fmt_name(static_cast<AVSampleFormat>(AFrame->format));
        char text[256];
        std::snprintf(text, sizeof text, "Cannot convert %s sample format to %s sample format", name ? name : "?",
                      av::av_get_sample_fmt_name(AV_SAMPLE_FMT_S16));
        is->Owner->Report(text, false);
        is->audio_src_fmt = AV_SAMPLE_FMT_NONE;
        return false;
    }
    is->reformat_ctx.reset(swr);
    is->audio_src_fmt = static_cast<AVSampleFormat>(AFrame->format);
    is->audio_src_channels = AFrame->ch_layout.nb_channels;
    is->audio_src_rate = AFrame->sample_rate;
    return true;
}

// Decodes one block into audio_buf: its size in bytes with its time in APts, or -1 when none.
int AudioDecodeFrame(TVideoState* is, double& APts) {
    // The loop first drains frames from the decoder while a packet is pending, then takes the next
    // packet from audioq and feeds it, until a block is produced or no input remains.
    AVCodecContext* ctx = is->audio_ctx.get();
    AVFrame* frame = is->audio_frame.get();
    AVPacket* pkt = is->audio_pkt.get();
    AVStream* st = is->audio_st.load();
    for (;;) {
        while (is->audio_pkt_pending) {
            const int ret = av::avcodec_receive_frame(ctx, frame);
            // The decoder needs more input or has ended, so the loop goes back to fetching
            // packets.
            if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) {
                is->audio_pkt_pending = false;
                break;
            }
            if (ret < 0) {
                is->Owner->Log(TLogLevel::llInfo, "avcodec_decode_audio2() failed");
                is->audio_pkt_pending = false;
                break;
            }
            // Frames without samples are released and skipped.
            if (frame->nb_samples <= 0) {
                av::av_frame_unref(frame);
                continue;
            }
            // The time of the packet the block came from (the decoder may hold packets back, so
            // the packet's time is taken from the block rather than when the packet goes in).
            if (frame->pts != AV_NOPTS_VALUE) is->audio_decode_clock = av_q2d(st->time_base) * frame->pts;
            // A frame already in the device's format, channel count and rate is copied as-is,
            // capped at AUDIO_BUFFER_SIZE. For example, 1152 samples in stereo give 1152*2*2 =
            // 4608 bytes.
            const bool direct = frame->format == AV_SAMPLE_FMT_S16 &&
                                frame->ch_layout.nb_channels == is->audio_channels &&
                                frame->sample_rate == is->audio_freq;
            int dataSize = 0;
            if (direct) {
                dataSize = std::min(frame->nb_samples * is->audio_channels * 2, AUDIO_BUFFER_SIZE);
                std::memcpy(is->audio_buf1.data(), frame->data[0], dataSize);
                is->audio_buf = is->audio_buf1.data();
            } else {
                if (!PrepareConverter(is, frame)) {
                    av::av_frame_unref(frame);
                    is->audio_pkt_pending = false;
                    break;
                }
                std::uint8_t* out = is->audio_buf2.data();
                // Room in audio_buf2, counted in samples per channel: buffer bytes divided by 2
                // bytes times channels.
                const int capacity = AUDIO_BUFFER_SIZE / (2 * is->audio_channels);
                const int samples = av::swr_convert(is->reformat_ctx.get(), &out, capacity,
                                                    const_cast<const std::uint8_t**>(frame->extended_data),
                                                    frame->nb_samples);
                // A failed conversion drops only this frame; later frames of the same packet are
                // still tried.
                if (samples < 0) {
                    is->Owner->Report("av_audio_convert() failed", false);
                    av::av_frame_unref(frame);
                    continue;
                }
                dataSize = samples * 2 * is->audio_channels;
                is->audio_buf = is->audio_buf2.data();
            }
            av::av_frame_unref(frame);
            if (dataSize <= 0) continue;
            // The block's start time is returned, and the decode clock moves on by the block's
            // length. 4608 bytes at 44100 Hz stereo is 4608/(4*44100) ≈ 0.026 s, so a following
            // frame without a pts continues from there.
            APts = is->audio_decode_clock;
            is->audio_decode_clock = APts + static_cast<double>(dataSize) / (2.0 * is->audio_channels * is->audio_freq);
            return dataSize;
        }
        // Paused or aborted: no block, and the callback plays silence.
        if (is->paused.load() || is->audioq.Aborted()) return -1;
        if (is->audioq.Get(pkt, false) <= 0) return -1;
        // A flush packet resets the decoder and re-inits any converter, so no samples from before
        // it leak into later blocks.
        if (IsFlushPacket(pkt)) {
            pkt->data = nullptr;
            av::avcodec_flush_buffers(ctx);
            if (is->reformat_ctx) av::swr_init(is->reformat_ctx.get());
            continue;
        }
        // After a successful send, the next pass drains frames. A rejected packet is logged and
        // dropped.
        if (av::avcodec_send_packet(ctx, pkt) >= 0)
            is->audio_pkt_pending = true;
        else
            is->Owner->Log(TLogLevel::llInfo, "avcodec_decode_audio2() failed");
        // The packet's reference is released either way; avcodec_send_packet does not take it
        // over.
        av::av_packet_unref(pkt);
    }
}

// Stretches or shrinks a block so that the sound follows a video or external master clock.
int SynchronizeAudio(TVideoState* is, int ASize) {
    // Blocks are only stretched when audio is not the master: a video master with a video stream,
    // or the external clock.
    const bool slave = (is->av_sync_type == Tav_sync_type::AV_SYNC_VIDEO_MASTER && is->video_st.load()) ||
                       is->av_sync_type == Tav_sync_type::AV_SYNC_EXTERNAL_CLOCK;
    if (!slave) return ASize;
    const double diff = GetAudioClock(is) - GetMasterClock(is);
    // A difference at or above AV_NOSYNC_THRESHOLD is not corrected; the running average starts
    // over.
    if (diff >= AV_NOSYNC_THRESHOLD) {
        is->audio_diff_avg_count = 0;
        is->audio_diff_cum = 0;
        return ASize;
    }
    // An exponentially weighted sum. No correction is made until AUDIO_DIFF_AVG_NB differences
    // have gone in.
    is->audio_diff_cum = diff + is->audio_diff_avg_coef * is->audio_diff_cum;
    if (is->audio_diff_avg_count < AUDIO_DIFF_AVG_NB) {
        ++is->audio_diff_avg_count;
        return ASize;
    }
    // Multiplying by (1 - coef) turns the weighted sum into a weighted mean.
    const double avgDiff = is->audio_diff_cum * (1.0 - is->audio_diff_avg_coef);
    if (std::fabs(avgDiff) < is->audio_diff_threshold) return ASize;
    const int frame = 2 * is->audio_channels;
    // The difference in seconds becomes whole sample frames. A difference of 0.01 s at 44100 Hz
    // stereo adds 441 frames, i.e. 1764 bytes.
    int wanted = ASize + static_cast<int>(std::lrint(diff * is->audio_freq)) * frame;
    // Both bounds are whole frames within SAMPLE_CORRECTION_PERCENT_MAX percent of the block. The
    // upper one is also capped by the buffer size.
    const int minSize = (ASize / frame * (100 - SAMPLE_CORRECTION_PERCENT_MAX) / 100) * frame;
    const int maxSize = frame * (ASize / frame * (100 + SAMPLE_CORRECTION_PERCENT_MAX) / 100);
    wanted = std::clamp(wanted, minSize, std::min(maxSize, AUDIO_BUFFER_SIZE));
    // A shrunk block just ends early; only growth needs new bytes.
    if (wanted > ASize) {
        // The block grows by repeating its last sample frame.
        std::uint8_t* last = is->audio_buf + ASize - frame;
        for (int at = ASize; at + frame <= wanted; at += frame) std::memcpy(is->audio_buf + at, last, frame);
    }
    return wanted;
}

// Samples are copied into the ring in pieces that stop at its end. For example, with the index 100
// before the end and 300 samples, 100 go to the end, 200 go to the start, and the index becomes
// 200. sample_lock is shared with DrawAudioPicture.
void UpdateSampleDisplay(TVideoState* is, const std::int16_t* ASamples, int ABytes) {
    std::lock_guard lock(is->sample_lock);
    int count = ABytes / 2;
    while (count > 0) {
        const int len = std::min(SAMPLE_ARRAY_SIZE - is->sample_array_index, count);
        std::memcpy(is->sample_array.data() + is->sample_array_index, ASamples, len * 2);
        ASamples += len;
        is->sample_array_index = (is->sample_array_index + len) % SAMPLE_ARRAY_SIZE;
        count -= len;
    }
}

}  // namespace

// Fills exactly ALen bytes for SDL, decoding a new block whenever the current one is used up. The
// callback time is kept for DrawAudioPicture's estimate of what has played since.
void SDLCALL AudioCallback(void* AOpaque, Uint8* AStream, int ALen) {
    auto* is = static_cast<TVideoState*>(AOpaque);
    TCustomPlayer* owner = is->Owner;
    is->audio_callback_time.store(av::av_gettime());
    while (ALen > 0) {
        if (UnplayedBytes(is) <= 0) {
            double pts = 0;
            int size = AudioDecodeFrame(is, pts);
            // Once the queue is aborted, the rest of the stream is zeroed and decoding stops.
            if (is->audioq.Aborted()) {
                std::memset(AStream, 0, ALen);
                return;
            }
            // Without a block, 1024 bytes of silence are played so that the callback still
            // returns.
            if (size < 0) {
                is->audio_buf = is->audio_buf1.data();
                size = 1024;
                std::memset(is->audio_buf, 0, size);
            } else {
                // The hook and the sample display see the decoded block before SynchronizeAudio
                // stretches or shrinks it. The hook's time is in µs from StartTime.
                if (owner->AudioHook() && owner->OnAudioHook)
                    owner->OnAudioHook(owner, std::llround(pts * 1000000.0) - is->StartTime, is->audio_buf, size,
                                       is->audio_ctx->sample_rate, is->audio_ctx->ch_layout.nb_channels);
                if (is->show_audio.load())
                    UpdateSampleDisplay(is, reinterpret_cast<const std::int16_t*>(is->audio_buf), size);
                size = SynchronizeAudio(is, size);
            }
            // The clock, index and size change together under the lock, so GetAudioClock never
            // sees a half-updated set. audio_decode_clock already points at the block's end.
            std::lock_guard lock(is->audio_clock_lock);
            is->audio_clock = is->audio_decode_clock;
            is->audio_buf_index = 0;
            is->audio_buf_size = size;
        }
        // Only the position is read under the lock; the copy itself runs without it.
        int index, len;
        {
            std::lock_guard lock(is->audio_clock_lock);
            index = is->audio_buf_index;
            len = std::min(is->audio_buf_size - index, ALen);
        }
        // Mute or volume 0 gives silence, full volume a plain copy. Anything between is mixed onto
        // zeroed bytes, so SDL_MixAudio does the scaling.
        const int volume = owner->AudioVolume();
        if (owner->Mute() || volume == 0) {
            std::memset(AStream, 0, len);
        } else if (volume >= SDL_MIX_MAXVOLUME) {
            std::memcpy(AStream, is->audio_buf + index, len);
        } else {
            std::memset(AStream, 0, len);
            is->SDL->SDL_MixAudio(AStream, is->audio_buf + index, len, volume);
        }
        ALen -= len;
        AStream += len;
        // The index moves on only after the bytes are copied, so the clock counts only bytes that
        // were handed to SDL.
        std::lock_guard lock(is->audio_clock_lock);
        is->audio_buf_index = index + len;
    }
}

// ---- audio pictures ----

namespace {

// Negative sizes become 0; coordinates are cut to SDL 1.2's 16-bit rectangle fields.
void FillRect(TVideoState* is, int AX, int AY, int AW, int AH, Uint32 AColour) {
    SDL_Rect rect;
    rect.x = static_cast<Sint16>(AX);
    rect.y = static_cast<Sint16>(AY);
    rect.w = static_cast<Uint16>(std::max(AW, 0));
    rect.h = static_cast<Uint16>(std::max(AH, 0));
    is->SDL->SDL_FillRect(is->Owner->FScreen, &rect, AColour);
}

// A remainder that is never negative: Mod(-5, 8) is 3.
int Mod(int A, int B) {
    A %= B;
    return A < 0 ? A + B : A;
}

}  // namespace

void DrawAudioPicture(TVideoState* is) {
    SDL_Surface* screen = is->Owner->FScreen;
    if (!screen) return;
    const TSDLEntryPoints& sdl = *is->SDL;
    const int width = is->width.load(), height = is->height.load();
    if (width <= 0 || height <= 0) return;
    std::lock_guard lock(is->sample_lock);
    const int mode = is->show_audio.load();
    // rdftBits is the smallest with 2^bits ≥ 2*height. A height of 480 gives 1024 (10 bits), so
    // nbFreq is 512.
    int rdftBits = 1;
    while ((1 << rdftBits) < 2 * height) ++rdftBits;
    const int nbFreq = 1 << (rdftBits - 1);
    const int channels = std::max(is->audio_channels.load(), 1);
    int iStart;
    if (!is->paused.load()) {
        // The start lies behind the write index by the sample frames not yet heard. That is the
        // unplayed bytes, less what has played since the callback (at most 1 s), plus twice the
        // window, and never less than one window.
        const int dataUsed = mode == 1 ? width : 2 * nbFreq;
        int delay = UnplayedBytes(is) / (2 * channels);
        const std::int64_t callbackTime = is->audio_callback_time.load();
        const std::int64_t sinceCallback =
            callbackTime > 0 ? std::clamp<std::int64_t>(av::av_gettime() - callbackTime, 0, 1000000) : 0;
        delay -= static_cast<int>(sinceCallback * is->audio_freq / 1000000);
        delay += 2 * dataUsed;
        if (delay < dataUsed) delay = dataUsed;
        iStart = Mod(is->sample_array_index - delay * channels, SAMPLE_ARRAY_SIZE);
        // The oscilloscope looks back up to 1000 samples for a point where b and c differ in sign
        // (a zero crossing) with the largest a - d, so that successive pictures line up.
        if (mode == 1) {
            int best = INT_MIN;
            const int x = iStart;
            for (int i = 0; i < 1000; i += channels) {
                const int idx = Mod(x - i, SAMPLE_ARRAY_SIZE);
                const int a = is->sample_array[idx];
                const int b = is->sample_array[(idx + 4 * channels) % SAMPLE_ARRAY_SIZE];
                const int c = is->sample_array[(idx + 5 * channels) % SAMPLE_ARRAY_SIZE];
                const int d = is->sample_array[(idx + 9 * channels) % SAMPLE_ARRAY_SIZE];
                const int score = a - d;
                if (best < score && (b ^ c) < 0) {
                    best = score;
                    iStart = idx;
                }
            }
        }
        // The start is kept so that a paused player draws the same window again.
        is->last_i_start = iStart;
    } else {
        iStart = is->last_i_start;
    }

    const Uint32 black = sdl.SDL_MapRGB(screen->format, 0, 0, 0);
    const Uint32 white = sdl.SDL_MapRGB(screen->format, 0xff, 0xff, 0xff);
    if (mode == 1) {
        FillRect(is, is->xleft, is->ytop, width, height, black);
        // Each channel gets its own band. The scale of 9/20 of the band lets a full-scale sample
        // reach 0.45 of the band above or below the centre.
        const int band = height / channels;
        const int scale = band * 9 / 20;
        for (int ch = 0; ch < channels; ++ch) {
            int i = iStart + ch;
            const int centre = is->ytop + ch * band + band / 2;
            for (int x = 0; x < width; ++x) {
                int y = is->sample_array[i] * scale / 32768;
                int top = centre;
                // Negative samples are drawn upwards from the centre line, positive ones
                // downwards.
                if (y < 0) {
                    y = -y;
                    top = centre - y;
                }
                FillRect(is, is->xleft + x, top, 1, y, white);
                i += channels;
                if (i >= SAMPLE_ARRAY_SIZE) i -= SAMPLE_ARRAY_SIZE;
            }
        }
        // White lines separate the channel bands.
        for (int ch = 1; ch < channels; ++ch) FillRect(is, is->xleft, is->ytop + ch * band, width, 1, white);
        sdl.SDL_UpdateRect(screen, is->xleft, is->ytop, width, height);
        return;
    }

    // Spectrum: one column per call, moving right.
    const int nbDisplayChannels = std::min(channels, 2);
    // The transform is made again only when the size changes. It has 1 << rdftBits real inputs and
    // nbFreq + 1 complex outputs per channel.
    if (rdftBits != is->rdft_bits || !is->rdft) {
        AVTXContext* tx = nullptr;
        av_tx_fn fn = nullptr;
        const float txScale = 1.0f;
        // The buffers are plain vectors, so the transform may not rely on their alignment.
        if (av::av_tx_init(&tx, &fn, AV_TX_FLOAT_RDFT, 0, 1 << rdftBits, &txScale, AV_TX_UNALIGNED) < 0) return;
        is->rdft.reset(tx);
        is->rdft_fn = fn;
        is->rdft_bits = rdftBits;
        is->rdft_in.assign(std::size_t(2) * nbFreq, 0.0f);
        is->rdft_out.assign(std::size_t(2) * (nbFreq + 1), AVComplexFloat{0, 0});
    }
    AVComplexFloat* out[2] = {is->rdft_out.data(), is->rdft_out.data() + nbFreq + 1};
    for (int ch = 0; ch < nbDisplayChannels; ++ch) {
        int i = iStart + ch;
        for (int x = 0; x < 2 * nbFreq; ++x) {
            // w runs from -1 up to just under 1, and 1 - w² weights the window's edges towards 0.
            const double w = (x - nbFreq) * (1.0 / nbFreq);
            is->rdft_in[x] = static_cast<float>(is->sample_array[i] * (1.0 - w * w));
            i += channels;
            if (i >= SAMPLE_ARRAY_SIZE) i -= SAMPLE_ARRAY_SIZE;
        }
        is->rdft_fn(is->rdft.get(), out[ch], is->rdft_in.data(), sizeof(float));
    }
    const double norm = 1.0 / std::sqrt(static_cast<double>(nbFreq));
    const int rows = std::min(height, nbFreq);
    for (int y = 0; y < rows; ++y) {
        const AVComplexFloat& p = out[0][y];
        // The brightness is the square root of the scaled magnitude, capped at 255. The first
        // channel drives red, the second green, and blue is their mean; mono uses the first for
        // both.
        int a = static_cast<int>(std::sqrt(norm * std::sqrt(double(p.re) * p.re + double(p.im) * p.im)));
        int b = a;
        if (nbDisplayChannels == 2) {
            const AVComplexFloat& q = out[1][y];
            b = static_cast<int>(std::sqrt(norm * std::sqrt(double(q.re) * q.re + double(q.im) * q.im)));
        }
        a = std::min(a, 255);
        b = std::min(b, 255);
        // Row 0, the lowest frequency, is drawn at the bottom.
        FillRect(is, is->xpos, is->ytop + height - 1 - y, 1, 1, sdl.SDL_MapRGB(screen->format, a, b, (a + b) / 2));
    }
    sdl.SDL_UpdateRect(screen, is->xpos, is->ytop, 1, height);
    // The column wraps back to the left edge after the last one.
    if (++is->xpos >= is->xleft + width) is->xpos = is->xleft;
}

}  // namespace vidorra
