// The audio output path of a conversion: a decoded block is shown to the audio hook and has its
// volume changed (once per input stream), then for every output stream fed by it: drift handling
// ("async": silence inserted or samples dropped at the start or on a large drift, resampler
// compensation for small ones), conversion into the encoder's sample format, channel layout and
// rate (libswresample), and the FIFO that cuts the samples into the encoder's frames. A track's
// delay moves its samples: a positive one is silence before the first sample, a negative one cuts
// the sound's start; the samples themselves are never resampled for it.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "FFLoad.h"
#include "FFUtils.h"
#include "FFmpeg.h"

namespace vidorra {

namespace {

// Time base of AV_TIME_BASE units per second; frame pts, AOst.delay and Fstart_time are all in
// these units, and it is used to rescale them into encoder samples.
constexpr AVRational MicroSeconds{1, AV_TIME_BASE};

// Returns "none" when the library has no name for the value, so the log format in EncodeAudioBlock
// always gets a valid string.
std::string SampleFmtName(int AFormat) {
    const char* name = av::av_get_sample_fmt_name(static_cast<AVSampleFormat>(AFormat));
    return name ? name : "none";
}

// Treats the plane as ACount values of T and replaces each in place with AScale's result; the
// caller must supply a writable buffer holding that many samples of T.
template <class T, class F>
void ScaleSamples(std::uint8_t* AData, int ACount, F AScale) {
    T* samples = reinterpret_cast<T*>(AData);
    for (int i = 0; i < ACount; ++i) samples[i] = AScale(samples[i]);
}

// Volume (256 = unchanged) on ACount samples of one plane.
void ChangeVolume(std::uint8_t* AData, int ACount, AVSampleFormat AFormat, int AVolume) {
    // Planar and interleaved variants of a format share one branch; the caller decides whether
    // ACount is one plane's samples or samples times channels.
    switch (av::av_get_packed_sample_fmt(AFormat)) {
        case AV_SAMPLE_FMT_U8:
            ScaleSamples<std::uint8_t>(AData, ACount, [AVolume](std::uint8_t s) {
                // Unsigned 8-bit samples have their zero at 128, so the offset is removed before
                // scaling and restored after; e.g. s=192, volume 512: (64*512+128)/256 = 128, plus
                // 128 gives 256, clamped to 255.
                return static_cast<std::uint8_t>(std::clamp(((s - 128) * AVolume + 128) / 256 + 128, 0, 255));
            });
            break;
        case AV_SAMPLE_FMT_S16:
            ScaleSamples<std::int16_t>(AData, ACount, [AVolume](std::int16_t s) {
                // The +128 rounds before the shift by 8 (division by 256); e.g. s=30000, volume
                // 512 gives 60000, clamped to 32767.
                return static_cast<std::int16_t>(std::clamp((s * AVolume + 128) >> 8, -32768, 32767));
            });
            break;
        case AV_SAMPLE_FMT_S32:
            ScaleSamples<std::int32_t>(AData, ACount, [AVolume](std::int32_t s) {
                // The product is formed in 64 bits so a full-range 32-bit sample times the volume
                // cannot wrap before the clamp.
                return static_cast<std::int32_t>(std::clamp<std::int64_t>((static_cast<std::int64_t>(s) * AVolume + 128) >> 8,
                                                                          INT32_MIN, INT32_MAX));
            });
            break;
        case AV_SAMPLE_FMT_S64:
            ScaleSamples<std::int64_t>(AData, ACount, [AVolume](std::int64_t s) {
                // The product is formed in long double so it does not wrap in 64-bit integers; the
                // result is truncated toward zero.
                return static_cast<std::int64_t>(static_cast<long double>(s) * AVolume / 256);
            });
            break;
        case AV_SAMPLE_FMT_FLT:
            // Floating-point samples are scaled without any clamping.
            ScaleSamples<float>(AData, ACount, [AVolume](float s) { return s * static_cast<float>(AVolume) / 256.0f; });
            break;
        case AV_SAMPLE_FMT_DBL:
            ScaleSamples<double>(AData, ACount, [AVolume](double s) { return s * AVolume / 256.0; });
            break;
        // Any other format is left unchanged.
        default: break;
    }
}

}  // namespace

// ---- set-up ----

void TCustomFFmpeg::SetupAudioEncoding(TAVOutputStream& AOst, TAVInputStream& AIst) {
    AVCodecContext* enc = AOst.Encoder();
    const AVCodecParameters* par = AIst.st->codecpar;
    // Only a stream that is not shared gets its own FIFO, in the encoder's sample format and
    // channel count, starting with room for 1024 samples; av_audio_fifo_write grows it as needed.
    if (!AOst.shared) {
        AOst.own_fifo.reset(av::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
        if (!AOst.own_fifo) throw FFmpegException("av_fifo_alloc fail");
    }
    // A converter is forced when the rates differ, or when sync method 2 or higher needs
    // swr_set_compensation, which only works through a resampler.
    AOst.audio_resample = par->sample_rate != enc->sample_rate || Faudio_sync_method > 1;
    // The input's format, channel count and rate are recorded so EncodeAudioBlock can notice when
    // decoded blocks stop matching them.
    AOst.resample_sample_fmt = static_cast<AVSampleFormat>(par->format);
    AOst.resample_channels = par->ch_layout.nb_channels;
    AOst.resample_sample_rate = par->sample_rate;
    // Both frames are allocated once and reused: encode_frame carries encoder frames, resampled
    // carries converter output and, with no converter, drift silence.
    AOst.encode_frame = MakeFrame();
    AOst.resampled = MakeFrame();
    if (!AOst.encode_frame || !AOst.resampled) throw FFmpegException("Out of memory in do_audio_out");
}

void TCustomFFmpeg::CreateResampler(TAVOutputStream& AOst, const AVFrame* AFrame) {
    const AVCodecContext* enc = AOst.Encoder();
    SwrContext* swr = nullptr;
    // Output side is the encoder's layout, format and rate; input side is taken from the first
    // frame that needs conversion, not from the codec parameters.
    int rc = av::swr_alloc_set_opts2(&swr, const_cast<AVChannelLayout*>(&enc->ch_layout), enc->sample_fmt, enc->sample_rate,
                                     const_cast<AVChannelLayout*>(&AFrame->ch_layout),
                                     static_cast<AVSampleFormat>(AFrame->format), AFrame->sample_rate, 0, nullptr);
    // Ownership passes to AOst.swr at once, so the context is released by the reset on the failure
    // path as well.
    AOst.swr.reset(swr);
    if (rc >= 0) {
        av::av_opt_set_int(swr, "filter_size", 16, 0);
        av::av_opt_set_int(swr, "phase_shift", 10, 0);
        av::av_opt_set_int(swr, "linear_interp", 0, 0);
        av::av_opt_set_double(swr, "cutoff", 0.8, 0);
        // Drift compensation needs the resampler even between equal rates.
        if (Faudio_sync_method > 1) av::av_opt_set_int(swr, "flags", SWR_FLAG_RESAMPLE, 0);
        // The options set above only take effect through swr_init, so they must all be set before
        // this call.
        rc = av::swr_init(swr);
    }
    // rc is negative if either the allocation or the initialisation failed; AOst.swr is left empty
    // so a later block tries again.
    if (rc < 0) {
        AOst.swr.reset();
        throw FFmpegException(WithLibraryReason(FormatText("Can not resample %d channels @ %d Hz to %d channels @ %d Hz",
                                                           AFrame->ch_layout.nb_channels, AFrame->sample_rate,
                                                           enc->ch_layout.nb_channels, enc->sample_rate)));
    }
}

// ---- input side ----

void TCustomFFmpeg::ProcessDecodedAudio(TAVInputStream&, AVFrame* AFrame) {
    // With no hook and unity volume the frame is not touched, not even made writable.
    if (!OnAudioHook && Faudio_volume == 256) return;
    // Decoded frames may share their buffers with other references; making it writable first keeps
    // the in-place changes below from reaching them.
    if (av::av_frame_make_writable(AFrame) < 0) throw FFmpegException("Out of memory in do_audio_out");
    const auto format = static_cast<AVSampleFormat>(AFrame->format);
    const int channels = AFrame->ch_layout.nb_channels;
    const int samples = AFrame->nb_samples;
    // A single-channel planar block has the same layout as an interleaved one, so it is handled
    // without copying.
    const bool planar = av::av_sample_fmt_is_planar(format) && channels > 1;
    if (OnAudioHook) {
        // The hook sees one block of interleaved samples; planar blocks are interleaved for it
        // and taken back afterwards.
        const int bytes = av::av_get_bytes_per_sample(format);
        // Size of the whole block in bytes; e.g. S16 stereo with 1024 samples: 2*2*1024 = 4096.
        const int size = bytes * channels * samples;
        void* block = AFrame->extended_data[0];
        if (planar) {
            FAudioHookBuffer.resize(static_cast<size_t>(size));
            // Sample i of channel c goes to byte (i*channels + c)*bytes; e.g. stereo S16, i=3, c=1
            // lands at byte 14.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < samples; ++i)
                    std::memcpy(&FAudioHookBuffer[(static_cast<size_t>(i) * channels + c) * bytes],
                                AFrame->extended_data[c] + static_cast<size_t>(i) * bytes, bytes);
            block = FAudioHookBuffer.data();
        }
        // The hook is given the packed equivalent of the format whenever it sees the interleaved
        // copy.
        OnAudioHook(this, AFrame->pts, block, size, AFrame->sample_rate, channels,
                    planar ? av::av_get_packed_sample_fmt(format) : format);
        // The copy is split back into the planes so whatever the hook changed reaches the frame.
        if (planar)
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < samples; ++i)
                    std::memcpy(AFrame->extended_data[c] + static_cast<size_t>(i) * bytes,
                                &FAudioHookBuffer[(static_cast<size_t>(i) * channels + c) * bytes], bytes);
    }
    if (Faudio_volume != 256) {
        // Planar blocks scale each plane's samples; interleaved blocks scale samples times
        // channels values in one run.
        if (planar)
            for (int c = 0; c < channels; ++c) ChangeVolume(AFrame->extended_data[c], samples, format, Faudio_volume);
        else
            ChangeVolume(AFrame->extended_data[0], samples * channels, format, Faudio_volume);
    }
}

// ---- to the encoder ----

int TCustomFFmpeg::FifoSamples(const TAVOutputStream& AOst) const {
    // Returns 0 when the stream has no FIFO.
    AVAudioFifo* fifo = AOst.Fifo();
    return fifo ? av::av_audio_fifo_size(fifo) : 0;
}

void TCustomFFmpeg::EncodeAudio(TAVOutputStream& AOst, TAVInputStream& AIst, const AVFrame* AFrame) {
    // With no loudness filter text, blocks go straight to conversion and encoding.
    if (AOst.loudness_text.empty()) {
        EncodeAudioBlock(AOst, AIst, AFrame);
        return;
    }
    // The filter is built on the first block and rebuilt when a block is not accepted; the old
    // filter is drained first so its samples reach the encoder before the new block's.
    if (!AOst.loudness || !AOst.loudness->Accepts(AFrame)) {
        // The first block, or blocks in another format: what the filter holds goes first.
        if (AOst.loudness) FlushLoudnessFilter(AOst, AIst);
        AOst.loudness = std::make_unique<TAudioFilter>();
        if (AOst.loudness->Configure(AOst.loudness_text, AFrame) < 0)
            throw FFmpegException(WithLibraryReason("Error opening filters: " + AOst.loudness->LastErrMsg()));
        if (!AOst.loudness_out) AOst.loudness_out = MakeFrame();
        if (!AOst.loudness_out) throw FFmpegException("Out of memory in do_audio_out");
    }
    if (AOst.loudness->Push(AFrame) < 0) throw FFmpegException(WithLibraryReason("Error while filtering: " + AOst.loudness->LastErrMsg()));
    AVFrame* out = AOst.loudness_out.get();
    int rc = 0;
    // Pull returns 0 for each filtered block; EAGAIN means the filter needs more input and EOF
    // that it has ended, anything else is an error.
    while ((rc = AOst.loudness->Pull(out)) == 0) {
        EncodeAudioBlock(AOst, AIst, out);
        // The frame is unreferenced so the next Pull fills an empty frame.
        av::av_frame_unref(out);
    }
    if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) throw FFmpegException(WithLibraryReason("Error while filtering: " + AOst.loudness->LastErrMsg()));
}

void TCustomFFmpeg::FlushLoudnessFilter(TAVOutputStream& AOst, TAVInputStream& AIst) {
    if (!AOst.loudness) return;
    // Pushing null ends the filter's input so it gives out everything it still holds.
    if (AOst.loudness->Push(nullptr) < 0) throw FFmpegException(WithLibraryReason("Error while filtering: " + AOst.loudness->LastErrMsg()));
    AVFrame* out = AOst.loudness_out.get();
    // Any nonzero Pull result ends the drain here.
    while (AOst.loudness->Pull(out) == 0) {
        EncodeAudioBlock(AOst, AIst, out);
        av::av_frame_unref(out);
    }
    // Resetting makes the next EncodeAudio build a fresh filter.
    AOst.loudness.reset();
}

void TCustomFFmpeg::EncodeAudioBlock(TAVOutputStream& AOst, TAVInputStream& AIst, const AVFrame* AFrame) {
    AVCodecContext* enc = AOst.Encoder();
    const int inRate = AFrame->sample_rate;
    const int inChannels = AFrame->ch_layout.nb_channels;
    const auto inFormat = static_cast<AVSampleFormat>(AFrame->format);
    // A change in the decoded blocks' format, channel count or rate makes the current converter
    // unusable for the new input.
    if (inFormat != AOst.resample_sample_fmt || inChannels != AOst.resample_channels || inRate != AOst.resample_sample_rate) {
        Log(TLogLevel::llInfo, "Input stream #%d.%d frame changed from rate:%d fmt:%s ch:%d to rate:%d fmt:%s ch:%d",
            AIst.file_index, AIst.index, AOst.resample_sample_rate, SampleFmtName(AOst.resample_sample_fmt).c_str(),
            AOst.resample_channels, inRate, SampleFmtName(inFormat).c_str(), inChannels);
        AOst.resample_sample_fmt = inFormat;
        AOst.resample_channels = inChannels;
        AOst.resample_sample_rate = inRate;
        if (AOst.swr) {
            // The old converter is drained into the FIFO before it goes, so its buffered samples
            // are not lost; a new one is created below for the new input.
            ConvertIntoFifo(AOst, nullptr, 0);  // what the old converter holds comes first
            AOst.swr.reset();
        }
    }
    // Conversion is needed when forced at set-up or when any property differs from the encoder's.
    const bool convert = AOst.audio_resample || inFormat != enc->sample_fmt || inRate != enc->sample_rate ||
                         inChannels != enc->ch_layout.nb_channels;
    if (convert && !AOst.swr) CreateResampler(AOst, AFrame);

    // Planar input has one pointer per channel, packed input one pointer; bytesPerSample is the
    // byte step per sample on one pointer, e.g. packed S16 stereo 4, planar S16 2.
    const int planes = av::av_sample_fmt_is_planar(inFormat) ? inChannels : 1;
    const int bytesPerSample = av::av_get_bytes_per_sample(inFormat) * (planes == 1 ? inChannels : 1);
    // The member vector is reused, so no allocation per block.
    std::vector<const std::uint8_t*>& data = FAudioPlanes;  // reused: no allocation per block
    data.assign(AFrame->extended_data, AFrame->extended_data + planes);
    int count = AFrame->nb_samples;

    const int encRate = enc->sample_rate;
    // Block start in seconds from the output's start, moved later by the track delay; e.g. pts
    // 2000000, delay 500000, start 1000000 gives 1.5.
    double syncIpts = static_cast<double>(AFrame->pts + AOst.delay - Fstart_time) / AV_TIME_BASE;
    // Sound before the output's start is not part of the output: an input sought to a trim start
    // lands on an earlier key frame, and the pictures before the start are dropped by the
    // frame-rate synchronisation; the samples there go too (else the sound would run ahead of the
    // pictures by that stretch).
    if (AFrame->pts != AV_NOPTS_VALUE && syncIpts < 0) {
        // Samples before the output start are dropped, capped at the block; the small epsilon
        // keeps float error from dropping one sample too many; e.g. syncIpts -0.01 at 48000 Hz
        // drops 480.
        const int drop = std::min(count, static_cast<int>(std::ceil(-syncIpts * inRate - 1e-6)));
        for (const std::uint8_t*& plane : data) plane += static_cast<size_t>(drop) * bytesPerSample;
        count -= drop;
        if (count == 0) return;
        // syncIpts moves forward with the dropped samples, so the rest starts near zero.
        syncIpts += static_cast<double>(drop) / inRate;
    }
    // A block dropped entirely returned above, so the delay's silence is still pending until a
    // block gets this far; delay_started is set on that block even without a pts.
    if (AOst.delay > 0 && !AOst.delay_started && AFrame->pts != AV_NOPTS_VALUE) {
        // The delay's silence comes first, in the encoder's format; where the sound started before
        // the output does, only the part from the output's start.
        const std::int64_t delaySamples = av::av_rescale_q(AOst.delay, MicroSeconds, AVRational{1, encRate});
        // Silence stops where the sound starts; e.g. delay 250000 at 48000 Hz is 12000 samples,
        // but if the sound starts 0.1 s before the output, syncIpts is 0.15 and only 7200 are
        // written.
        const std::int64_t silence = std::min<std::int64_t>(delaySamples, std::llround(syncIpts * encRate));
        if (silence > 0) WriteSilence(AOst, silence);
    }
    AOst.delay_started = true;
    // Samples already given out but not yet encoded: what the FIFO holds plus the converter's
    // pending output, counted in encoder-rate samples.
    const std::int64_t waiting =
        FifoSamples(AOst) + (AOst.swr ? av::swr_get_delay(AOst.swr.get(), encRate) : 0);
    if (Faudio_sync_method) {
        // Positive delta means the block starts later than where output has reached (a gap),
        // negative that it overlaps; e.g. 480000 - 479000 - 500 = 500 samples of gap.
        const double delta = syncIpts * encRate - static_cast<double>(AOst.sync_opts) - static_cast<double>(waiting);
        // Drifts of 50 samples or fewer are left alone.
        if (std::fabs(delta) > 50) {
            // Hard correction only at the stream's start or beyond the threshold in seconds;
            // smaller drifts go to resampler compensation.
            if (AIst.is_start || std::fabs(delta) > Faudio_drift_threshold * encRate) {
                // Dropping and silence act on input samples, so delta is rescaled to the input
                // rate; e.g. 500 at 48000 Hz into 44100 Hz input gives 459.
                const int inDelta = static_cast<int>(delta * inRate / encRate);
                if (inDelta < 0) {
                    const int drop = std::min(-inDelta, count);
                    if (Fverbose > 2) Log(TLogLevel::llVerbose, "discarding %d audio samples", drop);
                    for (const std::uint8_t*& plane : data) plane += static_cast<size_t>(drop) * bytesPerSample;
                    count -= drop;
                    if (count == 0) return;
                } else if (inDelta > 0) {
                    if (Fverbose > 2) Log(TLogLevel::llVerbose, "adding %d audio samples of silence", inDelta);
                    if (AOst.swr) {
                        if (av::swr_inject_silence(AOst.swr.get(), inDelta) < 0)
                            throw FFmpegException("Out of memory in do_audio_out");
                    } else {
                        // Without a converter the input already matches the encoder's format and
                        // rate, so silence goes straight into the FIFO; the resampled frame is
                        // reused and grown only when too small.
                        AVFrame* silence = AOst.resampled.get();
                        if (silence->nb_samples < inDelta) {
                            av::av_frame_unref(silence);
                            silence->format = enc->sample_fmt;
                            av::av_channel_layout_copy(&silence->ch_layout, &enc->ch_layout);
                            silence->nb_samples = inDelta;
                            if (av::av_frame_get_buffer(silence, 0) < 0) throw FFmpegException("Out of memory in do_audio_out");
                        }
                        av::av_samples_set_silence(silence->extended_data, 0, inDelta, enc->ch_layout.nb_channels,
                                                   enc->sample_fmt);
                        if (av::av_audio_fifo_write(AOst.Fifo(), reinterpret_cast<void**>(silence->extended_data), inDelta) < inDelta)
                            throw FFmpegException("av_fifo_realloc2() failed");
                    }
                }
            } else if (Faudio_sync_method > 1 && AOst.swr) {
                // Compensation is limited to plus or minus Faudio_sync_method samples, spread over
                // encRate samples; e.g. delta 300 with method 100 gives 100.
                const int compensation =
                    std::clamp(static_cast<int>(delta), -Faudio_sync_method, Faudio_sync_method);
                if (av::swr_set_compensation(AOst.swr.get(), compensation, encRate) < 0)
                    Log(TLogLevel::llError, "Failed to compensate audio timestamp drift");
                else if (Fverbose > 2)
                    Log(TLogLevel::llVerbose, "compensating audio timestamp drift:%f compensation:%d in:%d", delta,
                        compensation, encRate);
            }
        }
    } else {
        // With sync off, the output position simply follows the timestamps; e.g. syncIpts 2.0 at
        // 48000 Hz with 1024 waiting gives 94976.
        AOst.sync_opts = std::llround(syncIpts * encRate) - waiting;
    }
    // After the first block that gets this far, only drifts beyond the threshold are
    // hard-corrected.
    AIst.is_start = false;

    if (AOst.swr) {
        ConvertIntoFifo(AOst, data.data(), count);
    } else if (av::av_audio_fifo_write(AOst.Fifo(), reinterpret_cast<void**>(const_cast<std::uint8_t**>(data.data())),
                                       count) < count) {
        throw FFmpegException("av_fifo_realloc2() failed");
    }
    // Only whole frames are encoded here; a remainder waits in the FIFO for the next block or a
    // final call.
    EncodeAudioFifo(AOst, false);
}

void TCustomFFmpeg::ConvertIntoFifo(TAVOutputStream& AOst, const std::uint8_t* const* AData, int ACount) {
    const AVCodecContext* enc = AOst.Encoder();
    AVFrame* out = AOst.resampled.get();
    for (;;) {
        // Upper bound on output for ACount inputs plus what the converter already buffers.
        const int room = av::swr_get_out_samples(AOst.swr.get(), ACount);
        // A flush with nothing pending has nothing to write.
        if (room <= 0 && !AData) return;
        // The output frame grows to at least room samples, never fewer than 1024, and is reused
        // otherwise.
        if (out->nb_samples < room || !out->data[0]) {
            av::av_frame_unref(out);
            out->format = enc->sample_fmt;
            av::av_channel_layout_copy(&out->ch_layout, &enc->ch_layout);
            out->nb_samples = std::max(room, 1024);
            if (av::av_frame_get_buffer(out, 0) < 0) throw FFmpegException("Out of memory in do_audio_out");
        }
        const int got = av::swr_convert(AOst.swr.get(), out->extended_data, out->nb_samples,
                                        const_cast<const std::uint8_t**>(AData), ACount);
        // With Fexit_on_error the failure ends the run; otherwise it is logged and this block's
        // samples are abandoned.
        if (got < 0) {
            const std::string text = ErrorText("av_audio_convert() failed", got);
            if (Fexit_on_error) throw FFmpegException(text);
            Log(TLogLevel::llError, "%s", text.c_str());
            return;
        }
        if (got > 0 && av::av_audio_fifo_write(AOst.Fifo(), reinterpret_cast<void**>(out->extended_data), got) < got)
            throw FFmpegException("av_fifo_realloc2() failed");
        // A flush (no input) repeats until the converter is empty.
        if (AData || got == 0) return;
    }
}

void TCustomFFmpeg::FillAudioUntil(TAVOutputStream& AOst, std::int64_t AUntilUs) {
    AVCodecContext* enc = AOst.Encoder();
    AVAudioFifo* fifo = AOst.Fifo();
    // Streams without a FIFO or a usable rate are skipped.
    if (!fifo || enc->sample_rate <= 0) return;
    const std::int64_t until = av::av_rescale_q(AUntilUs - Fstart_time, MicroSeconds, AVRational{1, enc->sample_rate});
    // Samples still needed so output reaches AUntilUs; e.g. until 48000, sync_opts 46080, FIFO 900
    // gives 1020 of silence.
    const std::int64_t missing = until - AOst.sync_opts - FifoSamples(AOst);
    if (missing <= 0) return;
    WriteSilence(AOst, missing);
}

void TCustomFFmpeg::WriteSilence(TAVOutputStream& AOst, std::int64_t ACount) {
    AVCodecContext* enc = AOst.Encoder();
    AVAudioFifo* fifo = AOst.Fifo();
    const std::int64_t missing = ACount;
    // Silence is written in blocks of 4096 from one frame filled once; e.g. 10000 samples go as
    // 4096, 4096, 1808.
    constexpr int Block = 4096;
    TFramePtr holder = MakeFrame();
    AVFrame* silence = holder.get();
    if (!silence) throw FFmpegException("Out of memory in do_audio_out");
    silence->format = enc->sample_fmt;
    av::av_channel_layout_copy(&silence->ch_layout, &enc->ch_layout);
    silence->nb_samples = Block;
    if (av::av_frame_get_buffer(silence, 0) < 0) throw FFmpegException("Out of memory in do_audio_out");
    av::av_samples_set_silence(silence->extended_data, 0, Block, enc->ch_layout.nb_channels, enc->sample_fmt);
    for (std::int64_t left = missing; left > 0;) {
        const int count = static_cast<int>(std::min<std::int64_t>(left, Block));
        if (av::av_audio_fifo_write(fifo, reinterpret_cast<void**>(silence->extended_data), count) < count)
            throw FFmpegException("av_fifo_realloc2() failed");
        left -= count;
        // Encoding after each block keeps the FIFO from holding a long silence at once.
        EncodeAudioFifo(AOst, false);
    }
}

void TCustomFFmpeg::EncodeAudioFifo(TAVOutputStream& AOst, bool AFinal) {
    AVCodecContext* enc = AOst.Encoder();
    AVAudioFifo* fifo = AOst.Fifo();
    const int frameSize = enc->frame_size;
    // Encoders without a frame size of their own (PCM) take every block as it comes.
    const bool fixedFrames = frameSize > 0 && !(enc->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    const bool shortLast = (enc->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    AVFrame* frame = AOst.encode_frame.get();
    for (;;) {
        const int available = av::av_audio_fifo_size(fifo);
        int take = 0;
        if (fixedFrames) {
            // Fixed-size encoders get full frames only; on the final call a remainder is sent as
            // one short frame.
            if (available >= frameSize) take = frameSize;
            else if (AFinal && available > 0) take = available;
            else break;
        } else {
            if (available == 0) break;
            take = available;
        }
        // For fixed-size encoders the buffer always holds a full frame, so a short last frame can
        // be padded in place.
        const int samples = fixedFrames ? frameSize : take;
        // The buffer is reallocated only when its capacity is too small; otherwise nb_samples is
        // restored to the capacity before make_writable so any new buffer has the full size.
        if (AOst.encode_capacity < samples || !frame->data[0]) {
            av::av_frame_unref(frame);
            frame->format = enc->sample_fmt;
            av::av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
            frame->sample_rate = enc->sample_rate;
            frame->nb_samples = samples;
            if (av::av_frame_get_buffer(frame, 0) < 0) throw FFmpegException("Out of memory in do_audio_out");
            AOst.encode_capacity = samples;
        } else if (frame->nb_samples = AOst.encode_capacity; av::av_frame_make_writable(frame) < 0) {
            // The encoder still holds the previous frame: it keeps that one, this one is new.
            throw FFmpegException("Out of memory in do_audio_out");
        }
        // The real sample count is set for the read, then raised again below if padding is added.
        frame->nb_samples = take;
        if (av::av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), take) < take)
            throw FFmpegException("frame_bytes invalid.");
        // A short last frame is padded with silence to the frame size when the codec does not take
        // a small last frame.
        if (fixedFrames && take < frameSize && !shortLast) {
            av::av_samples_set_silence(frame->extended_data, take, frameSize - take, enc->ch_layout.nb_channels,
                                       enc->sample_fmt);
            frame->nb_samples = frameSize;
        }
        // Frame pts are counted in encoder samples; the advance includes any padding, e.g. frame
        // size 1024 with 2500 queued sends two frames and keeps 452, which become a padded third
        // frame on the final call.
        frame->pts = AOst.sync_opts;
        SendToEncoder(AOst, frame);
        AOst.sync_opts += frame->nb_samples;
        ++AOst.frame_number;
    }
}

}  // namespace vidorra
