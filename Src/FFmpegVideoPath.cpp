// The video output path of a conversion: a decoded picture is deinterlaced and shown to the input
// hook or the frame hooks (once per input stream), then for every output stream fed by it brought
// to the encoder's size and pixel format (the "vf" filter chain, or the scaler without filters),
// synchronised to the encoder's frame rate (duplicated or dropped), shown to the output hook and
// the previews, and encoded. Also the "vstats" statistics writer.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "FFLoad.h"
#include "FFUtils.h"
#include "FFUtilsStreams.h"
#include "FFUtilsThread.h"
#include "FFChunkClocks.h"
#include "FFVariableRate.h"
#include "FFmpeg.h"
#include "vf_eq.h"
#include "vf_hue.h"

namespace vidorra {

namespace {

constexpr AVRational MicroSeconds{1, AV_TIME_BASE};

std::string PixFmtName(int AFormat) {
    const char* name = av::av_get_pix_fmt_name(static_cast<AVPixelFormat>(AFormat));
    return name ? name : "none";
}

// A scaler working in slices on AThreads threads (0: as many as there are cores); none on failure.
TSwsContextPtr MakeScaler(int ASrcWidth, int ASrcHeight, AVPixelFormat ASrcFmt, int ADstWidth, int ADstHeight,
                          AVPixelFormat ADstFmt, int AFlags, int AThreads) {
    TSwsContextPtr scaler(av::sws_alloc_context());
    SwsContext* c = scaler.get();
    if (!c) return scaler;
    av::av_opt_set_int(c, "srcw", ASrcWidth, 0);
    av::av_opt_set_int(c, "srch", ASrcHeight, 0);
    av::av_opt_set_int(c, "src_format", ASrcFmt, 0);
    av::av_opt_set_int(c, "dstw", ADstWidth, 0);
    av::av_opt_set_int(c, "dsth", ADstHeight, 0);
    av::av_opt_set_int(c, "dst_format", ADstFmt, 0);
    av::av_opt_set_int(c, "sws_flags", AFlags, 0);
    av::av_opt_set_int(c, "threads", AThreads, 0);
    if (av::sws_init_context(c, nullptr, nullptr) < 0) scaler.reset();
    return scaler;
}

// A picture buffer of the encoder's size and pixel format.
bool AllocatePicture(AVFrame* AFrame, const AVCodecContext* AEnc) {
    AFrame->format = AEnc->pix_fmt;
    AFrame->width = AEnc->width;
    AFrame->height = AEnc->height;
    return av::av_frame_get_buffer(AFrame, 0) >= 0;
}

// Fits a picture of any size into AWidth x AHeight keeping its proportions, centred between black
// bars; the frame is rounded up to even sizes, as pictures with subsampled colour need.
std::string FitFilter(int AWidth, int AHeight) {
    AWidth += AWidth & 1;
    AHeight += AHeight & 1;
    return FormatText("scale=%d:%d:force_original_aspect_ratio=decrease,pad=%d:%d:(ow-iw)/2:(oh-ih)/2:black", AWidth,
                      AHeight, AWidth, AHeight);
}

// The deinterlacer: one picture out per picture in, fields found from the picture.
constexpr const char* DeinterlaceFilter = "yadif=mode=send_frame:parity=auto:deint=all";

// One frame of the encoder's nominal rate: in its time base's ticks, and in microseconds.
double TicksPerFrame(const AVCodecContext* AEncoder) {
    const AVRational rate = AEncoder->framerate.num > 0 && AEncoder->framerate.den > 0 ? AEncoder->framerate
                                                                                       : av_inv_q(AEncoder->time_base);
    return 1.0 / (av_q2d(rate) * av_q2d(AEncoder->time_base));
}

std::int64_t FrameLength(const AVCodecContext* AEncoder) {
    return std::llround(TicksPerFrame(AEncoder) * av_q2d(AEncoder->time_base) * AV_TIME_BASE);
}

// How long one picture of the input stream is shown, in microseconds: from its frame rate, else
// one frame of the encoder.
std::int64_t PictureDuration(const TAVInputStream& AIst, const AVCodecContext* AEncoder) {
    AVRational rate = AIst.st->avg_frame_rate;
    if ((!rate.num || !rate.den) && AIst.dec) rate = AIst.dec->framerate;
    if (rate.num > 0 && rate.den > 0) return av::av_rescale_q(1, AVRational{rate.den, rate.num}, MicroSeconds);
    return FrameLength(AEncoder);
}

}  // namespace

void TCustomFFmpeg::SetPostHooks(TPostHooks AValue) {
    // The user-interface thread may be what a preview in progress waits for: it keeps running
    // the calls waiting for it until the lock is free.
    std::unique_lock lock(FPostHookLock, std::defer_lock);
    if (IsMainThread()) {
        while (!lock.try_lock()) {
            ProcessPendingMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } else {
        lock.lock();
    }
    FPostHooks = AValue;
    if (!FPostHooks.Contains(TPostHook::phPreview)) FOutputVideoHook.Previewer.reset();
}

void TCustomFFmpeg::SetVideoHookBitsPixel(int ABitsPixel) {
    FInputVideoHook.SetBitsPixel(ABitsPixel);
    FOutputVideoHook.Converter.SetBitsPixel(ABitsPixel);
}

// ---- set-up ----

void TCustomFFmpeg::SetupVideoEncoding(TAVOutputStream& AOst, TAVInputStream& AIst) {
    AVCodecContext* enc = AOst.Encoder();
    if (enc->pix_fmt == AV_PIX_FMT_NONE) throw FFmpegException("Video pixel format is unknown, stream cannot be encoded");
    AOst.timing_format = TimingFormat(AOst);
    // A source whose picture times vary, under the automatic synchronisation: a container that
    // keeps each picture's time gets them (the encoder's clock ticks finely, its nominal rate
    // stays the format's); any other keeps its constant rate against the pictures' times.
    if (!AOst.shared && VariableFrameRate(AIst.st) && (Fvideo_sync_method == -1 || Fvideo_sync_method == 1)) {
        const AVOutputFormat* format = AOst.timing_format;
        AOst.kept_times = Fvideo_sync_method == -1 && KeepsPictureTimes(format);
        AOst.exact_rate = !AOst.kept_times;
        if (AOst.kept_times) {
            if (!enc->framerate.num || !enc->framerate.den) enc->framerate = av_inv_q(enc->time_base);
            enc->time_base = PictureTimesBase(AIst.st->time_base);
        }
        Log(TLogLevel::llInfo, "Variable frame rate (%.3f fps on average): %s", av_q2d(AIst.st->avg_frame_rate),
            AOst.kept_times ? "the pictures keep their times" : "converted to a constant rate");
    }
    const AVCodecParameters* par = AIst.st->codecpar;
    const int width = par->width;
    const int height = par->height;
    // The size the pictures are shown at: stored turned (a phone held upright) they are turned
    // back first, and everything after works on the upright picture.
    const bool turned = !AIst.orientation.empty();
    DisplayedSize(AIst.st, AOst.shown_width, AOst.shown_height);
    // A decoder that has not told its format yet is taken to deliver the encoder's; the first
    // picture corrects that.
    const AVPixelFormat pixFmt = par->format == AV_PIX_FMT_NONE ? enc->pix_fmt : static_cast<AVPixelFormat>(par->format);
    // The first segment with pictures decides the encoder's size (with its filter chain); a later
    // segment of a joined output is brought to that size.
    TAVOutputStream& owner = AOst.Owner();
    const bool fitEncoder = owner.encoder_sized;
    if (!fitEncoder && (enc->width <= 0 || enc->height <= 0)) {
        enc->width = AOst.shown_width;
        enc->height = AOst.shown_height;
    }
    AOst.video_resize = turned || AOst.shown_width != enc->width || AOst.shown_height != enc->height || pixFmt != enc->pix_fmt;
    if (AOst.video_resize && !fitEncoder) enc->bits_per_raw_sample = 0;
    AOst.resample_width = AOst.original_width = width;
    AOst.resample_height = AOst.original_height = height;
    AOst.resample_pix_fmt = pixFmt;
    AOst.encode_frame = MakeFrame();
    AOst.last_picture = MakeFrame();
    if (!AOst.encode_frame || !AOst.last_picture) throw FFmpegException("av_mallocz fail");

    AOst.use_filters = FEnableFilter || turned || !FBurnFilter.empty();
    if (AOst.use_filters) {
        if (ConfigureVideoFilters(AOst, AIst, width, height, pixFmt, par->sample_aspect_ratio, "", !fitEncoder) < 0)
            throw FFmpegException(
                WithLibraryReason(FLastErrMsg.empty() ? "Error opening filters!" : "Error opening filters: " + FLastErrMsg));
    } else if (AOst.video_resize) {
        AOst.pict_tmp = MakeFrame();
        if (!AOst.pict_tmp || !AllocatePicture(AOst.pict_tmp.get(), enc))
            throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        AOst.img_resample_ctx = MakeScaler(width, height, pixFmt, enc->width, enc->height, enc->pix_fmt, Fsws_flags,
                                           Fthread_count);
        if (!AOst.img_resample_ctx) throw FFmpegException("Cannot get resampling context");
    }
    owner.encoder_sized = true;
}

int TCustomFFmpeg::ConfigureVideoFilters(TAVOutputStream& AOst, const TAVInputStream& AIst, int AWidth, int AHeight,
                                         AVPixelFormat APixFmt, AVRational ASar, const std::string& ALead,
                                         bool ADecidesSize) {
    AVCodecContext* enc = AOst.Encoder();
    FLastErrMsg.clear();
    try {
        RegisterNativeEq();
        RegisterNativeHue();
    } catch (const std::exception& e) {
        FLastErrMsg = e.what();
        return AVERROR(ENOSYS);
    }
    // The picture turned upright, then (when it decides the encoder's size) the automatic scale to
    // the frame size option, then ALead and the option's chain. A joined output has no automatic
    // scale: the frame size there is another input's, and its chain fits every segment itself.
    std::string description = AIst.orientation;
    auto append = [&description](const std::string& AFilter) {
        if (!AFilter.empty()) description += (description.empty() ? "" : ",") + AFilter;
    };
    if (ADecidesSize && !FJoinMode && (AOst.shown_width != enc->width || AOst.shown_height != enc->height))
        append(FormatText("scale=%d:%d:flags=%d", enc->width, enc->height, Fsws_flags));
    append(ALead);
    append(Fvfilters);
    append(FBurnFilter);  // subtitles drawn at the output's size, after every other filter

    TVideoFormat input;
    input.Width = AWidth;
    input.Height = AHeight;
    input.PixFmt = APixFmt;
    input.TimeBase = MicroSeconds;
    input.SampleAspect = ASar;
    input.FrameRate = enc->framerate;
    if (!AOst.filters) AOst.filters = std::make_unique<TFilterChain>();
    TFilterChain& chain = *AOst.filters;
    chain.SetScaleFlags(Fsws_flags);
    int rc = chain.Configure(description, input, {enc->pix_fmt});
    if (rc >= 0 && !ADecidesSize && (chain.Output().Width != enc->width || chain.Output().Height != enc->height)) {
        // The encoder is sized already: what the chain makes of this input is scaled to it.
        append(FormatText("scale=%d:%d:flags=%d", enc->width, enc->height, Fsws_flags));
        rc = chain.Configure(description, input, {enc->pix_fmt});
    }
    if (rc < 0) {
        FLastErrMsg = chain.LastErrMsg();
        return rc;
    }
    if (ADecidesSize) {
        // The chain decides the encoded size (a crop or scale in it overrides the frame size).
        enc->width = chain.Output().Width;
        enc->height = chain.Output().Height;
        if (chain.Output().SampleAspect.num > 0 && !AOst.sample_aspect_ratio.num) {
            enc->sample_aspect_ratio = chain.Output().SampleAspect;
            AOst.st->sample_aspect_ratio = chain.Output().SampleAspect;
        }
    }
    if (!AOst.filtered) AOst.filtered = MakeFrame();
    return 0;
}

// ---- input side ----

const AVOutputFormat* TCustomFFmpeg::TimingFormat(const TAVOutputStream& AOst) const {
    if (!Fchunk_format.empty())
        if (const AVOutputFormat* format = av::av_guess_format(Fchunk_format.c_str(), nullptr, nullptr)) return format;
    return Foutput_files[AOst.file_index].Context->oformat;
}

bool TCustomFFmpeg::TakeChunkPicture(std::int64_t APtsUs) {
    if (Fchunk_end == AV_NOPTS_VALUE && Fchunk_start == AV_NOPTS_VALUE) return true;
    if (FChunkEnded) return false;
    if (APtsUs != AV_NOPTS_VALUE && Fchunk_end != AV_NOPTS_VALUE && APtsUs >= Fchunk_end) {
        // The picture held for a constant rate covers the frames up to this one's first, as it
        // does in a conversion of the whole job; this one is the next chunk's.
        for (TAVOutputStream* ost : FOutputStreams)
            if (ost->encoding_needed && ost->exact_rate && FChunkStartClock) {
                const AVCodecContext* enc = ost->Encoder();
                const double next = static_cast<double>(APtsUs - Fstart_time) / AV_TIME_BASE / av_q2d(enc->time_base);
                ReleaseHeldPicture(*ost, ConstantRateCopies(next, ost->sync_opts));
            }
        FChunkEnded = true;
        return false;
    }
    if (APtsUs != AV_NOPTS_VALUE && Fchunk_start != AV_NOPTS_VALUE && APtsUs < Fchunk_start) return false;
    if (!FChunkStartClock) StartChunkClock();
    return !FBroken;
}

void TCustomFFmpeg::StartChunkClock() {
    TPictureClock clock;
    // The job's first chunk starts where a conversion of the whole job starts.
    if (Fchunk_start != AV_NOPTS_VALUE && Fchunk_start > 0 && FChunkSeam) {
        const std::optional<TPictureClock> seam =
            FChunkSeam->StartClock([this] { return FBroken.load(); }, ChunkClockScan());
        if (!seam) {
            FBroken = true;  // the run is stopping
            return;
        }
        clock = *seam;
    }
    FChunkStartClock = clock;
    for (TAVOutputStream* ost : FOutputStreams) {
        if (!ost->encoding_needed || ost->Encoder()->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        ost->sync_opts = clock.Next;
        ost->frame_number = static_cast<int>(clock.Count);
    }
}

TClockScan TCustomFFmpeg::ChunkClockScan() const {
    // One video stream encoded from one input: its pictures' times and the way they become frames
    // are all the clocks depend on.
    const TAVOutputStream* video = nullptr;
    for (const TAVOutputStream* ost : FOutputStreams)
        if (ost->encoding_needed && ost->Encoder()->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (video || ost->source_index < 0) return {};
            video = ost;
        }
    if (!video || Fmax_frames[AVMEDIA_TYPE_VIDEO] != INT_MAX) return {};
    const TAVInputStream& ist = *FInputStreams[static_cast<std::size_t>(video->source_index)];
    const auto file = static_cast<std::size_t>(ist.file_index);
    if (file >= Finput_files_base_offset.size() || file >= Finput_files_job_seek.size() || Finput_files_subfile[file])
        return {};
    const std::vector<double>& scale = Finput_files_ts_scale[file];
    if (ist.st->index < static_cast<int>(scale.size()) && scale[static_cast<std::size_t>(ist.st->index)] != 1.0) return {};
    const AVCodecContext* enc = video->Encoder();

    TPictureTiming timing;
    if (video->exact_rate) timing.Mode = TPictureSyncMode::ExactRate;
    else if (video->kept_times) timing.Mode = TPictureSyncMode::KeptTimes;
    else if (Fvideo_sync_method == 0) timing.Mode = TPictureSyncMode::Passthrough;
    else if (Fvideo_sync_method == 2 ||
             (Fvideo_sync_method == -1 && video->timing_format && (video->timing_format->flags & AVFMT_VARIABLE_FPS)))
        timing.Mode = TPictureSyncMode::Variable;
    else timing.Mode = TPictureSyncMode::Constant;
    timing.EncoderTimeBase = enc->time_base;
    timing.TicksPerFrame = TicksPerFrame(enc);
    // The job's input is sought when it is trimmed (a chunk's own seek is not the job's).
    const std::int64_t trimStart = Finput_files_start[file];
    timing.Sought = trimStart != 0;
    timing.PictureDuration = PictureDuration(ist, enc);
    timing.RecordingTime = Frecording_time;

    TPictureTimesSource source;
    source.FileName = FileNameForLibrary(FInputFileNames[file]);
    source.StreamIndex = ist.st->index;
    source.OffsetUs = Finput_files_base_offset[file];
    source.SeekTo = Finput_files_job_seek[file];
    return [timing, source](const std::vector<std::int64_t>& ASeams,
                            const std::function<bool()>& AStopped) -> std::optional<std::vector<TPictureClock>> {
        TPictureTimesSource until = source;
        if (!ASeams.empty()) until.UntilUs = ASeams.back();
        const std::optional<std::vector<std::int64_t>> times = ReadPictureTimes(until, AStopped);
        if (!times) return std::nullopt;
        return SeamClocks(timing, *times, ASeams);
    };
}

void TCustomFFmpeg::EndChunkClock() {
    if (!FChunkSeam || FBroken) return;
    if (!FChunkStartClock) StartChunkClock();  // a chunk without pictures passes its clock on
    if (FBroken) return;
    FChunkResult.Start = FChunkResult.End = *FChunkStartClock;
    for (TAVOutputStream* ost : FOutputStreams) {
        if (!ost->encoding_needed || ost->Encoder()->codec_type != AVMEDIA_TYPE_VIDEO) continue;
        FChunkResult.End = {ost->sync_opts, ost->frame_number};
        FChunkResult.TimeBase = ost->Encoder()->time_base;
    }
}

void TCustomFFmpeg::ReportChunk() {
    if (FChunkSeam && !FBroken) FChunkSeam->Ended(FChunkResult);
}

void TCustomFFmpeg::ProcessDecodedVideo(TAVInputStream& AIst, AVFrame* AFrame) {
    // A picture shown at or after the recording's end (decoded as others refer to it) is left out.
    if (Frecording_time != INT64_MAX && AFrame->pts != AV_NOPTS_VALUE && AFrame->pts >= Frecording_time + Fstart_time)
        return;
    if (!TakeChunkPicture(AFrame->pts)) return;
    ++AIst.frame_number;
    if (!Fdo_deinterlace) {
        PreprocessPicture(AIst, AFrame);
        PassDecoded(AIst, AFrame, nullptr, AV_NOPTS_VALUE, AFrame->pts);
        return;
    }
    if (!AIst.deinterlacer) AIst.deinterlacer = std::make_unique<TFilterChain>();
    TFilterChain& chain = *AIst.deinterlacer;
    const TVideoFormat& in = chain.Input();
    if (!chain.Configured() || in.Width != AFrame->width || in.Height != AFrame->height || in.PixFmt != AFrame->format) {
        // A new picture format: what the deinterlacer still holds goes on first.
        if (chain.Configured()) DrainDeinterlacer(AIst);
        TVideoFormat format;
        format.Width = AFrame->width;
        format.Height = AFrame->height;
        format.PixFmt = static_cast<AVPixelFormat>(AFrame->format);
        format.TimeBase = MicroSeconds;
        format.SampleAspect = AFrame->sample_aspect_ratio;
        format.FrameRate = AIst.st->avg_frame_rate;
        if (chain.Configure(DeinterlaceFilter, format, {format.PixFmt}) < 0) {
            Log(TLogLevel::llError, "Deinterlacing failed.");
            PreprocessPicture(AIst, AFrame);
            PassDecoded(AIst, AFrame, nullptr, AV_NOPTS_VALUE, AFrame->pts);
            return;
        }
    }
    if (chain.Push(AFrame) < 0) {
        Log(TLogLevel::llError, "Deinterlacing failed.");
        return;
    }
    PassDeinterlaced(AIst);
}

void TCustomFFmpeg::PassDeinterlaced(TAVInputStream& AIst) {
    if (!AIst.deinterlaced) AIst.deinterlaced = MakeFrame();
    AVFrame* out = AIst.deinterlaced.get();
    const AVRational tb = AIst.deinterlacer->Output().TimeBase;  // the deinterlacer's own (finer) one
    while (AIst.deinterlacer->Pull(out) == 0) {
        out->pts = out->pts == AV_NOPTS_VALUE ? AIst.pts : av::av_rescale_q(out->pts, tb, MicroSeconds);
        PreprocessPicture(AIst, out);
        PassDecoded(AIst, out, nullptr, AV_NOPTS_VALUE, out->pts);
        av::av_frame_unref(out);
    }
}

void TCustomFFmpeg::DrainDeinterlacer(TAVInputStream& AIst) {
    if (!AIst.deinterlacer || !AIst.deinterlacer->Configured()) return;
    if (AIst.deinterlacer->Push(nullptr) < 0) Log(TLogLevel::llError, "Deinterlacing failed.");
    PassDeinterlaced(AIst);
}

void TCustomFFmpeg::PreprocessPicture(TAVInputStream& AIst, AVFrame* AFrame) {
    if (FSubtitleBurner && AIst.file_index == 0) {
        FSubtitleBurner->Draw(AFrame);
        if (const std::string warning = FSubtitleBurner->TakeWarning(); !warning.empty())
            Log(TLogLevel::llWarning, "%s", warning.c_str());
    }
    if (!OnInputVideoHook && FFrameHooks.Empty()) return;
    // The decoder may still refer to the picture: the hooks work on a copy of their own.
    if (av::av_frame_make_writable(AFrame) < 0) {
        Log(TLogLevel::llError, "hook buf malloc error.");
        return;
    }
    if (OnInputVideoHook) {
        if (!CallVideoHook(OnInputVideoHook, FInputVideoHook, AFrame, AIst.frame_number, AFrame->pts, false))
            OnInputVideoHook = nullptr;
    } else {
        TPicture picture = PictureOf(AFrame);
        ProcessFrameHooks(FFrameHooks, picture, static_cast<AVPixelFormat>(AFrame->format), AFrame->width,
                          AFrame->height, AFrame->pts);
    }
}

bool TCustomFFmpeg::CallVideoHook(TTaskVideoHookEvent& AHook, TFormatConverter& AConverter, AVFrame* APicture,
                                  int AFrameNumber, std::int64_t APTS, bool AOutputSide) {
    const auto pixFmt = static_cast<AVPixelFormat>(APicture->format);
    TPicture picture = PictureOf(APicture);
    if (AOutputSide) FOutputVideoHook.BitmapMatches = false;
    if (!AConverter.PictureToRGB(picture, pixFmt, true, APicture->height, APicture->width)) {
        Log(TLogLevel::llError, "%s", AConverter.LastErrMsg().c_str());
        return false;
    }
    bool update = true;
    bool stop = false;
    try {
        AHook(this, AConverter.Bitmap(), AFrameNumber, APTS, update, stop);
    } catch (const std::exception& e) {
        Log(TLogLevel::llError, "Error occurs VideoHook event: %s", e.what());
        update = false;
    }
    if (update) {
        try {
            AConverter.BitmapToRGB();
            if (!AConverter.RGBToPicture(picture, pixFmt, APicture->height, APicture->width)) {
                Log(TLogLevel::llError, "%s", AConverter.LastErrMsg().c_str());
                stop = true;
            } else if (AOutputSide) {
                FOutputVideoHook.BitmapMatches = true;
            }
        } catch (const std::exception& e) {
            Log(TLogLevel::llError, "%s", e.what());
            stop = true;
        }
    }
    return !stop;
}

// ---- to the encoder ----

void TCustomFFmpeg::FilterAndEncodeVideo(TAVOutputStream& AOst, TAVInputStream& AIst, const AVFrame* AFrame) {
    AVCodecContext* enc = AOst.Encoder();
    if (AFrame->width != AOst.resample_width || AFrame->height != AOst.resample_height ||
        AFrame->format != AOst.resample_pix_fmt) {
        Log(TLogLevel::llQuiet, "Input Stream #%d.%d frame size changed to %dx%d, %s", AIst.file_index, AIst.index,
            AFrame->width, AFrame->height, PixFmtName(AFrame->format).c_str());
        if (!AOst.use_filters && !AOst.video_resize)
            throw EAssertionFailed(FormatText("Assertion failed: output stream #%d.%d is not set up for resizing",
                                          AOst.file_index, AOst.index));
        AOst.resample_width = AFrame->width;
        AOst.resample_height = AFrame->height;
        AOst.resample_pix_fmt = static_cast<AVPixelFormat>(AFrame->format);
        if (AOst.use_filters) {
            // What the old chain still holds is encoded before it is rebuilt for the new size. The
            // chain was made for the pictures at set-up: a picture of another size is fitted into
            // that size first (keeping its proportions, with black bars), then runs the chain. A
            // joined output's chain fits every segment itself.
            FinishStreamInput(AOst, AIst);
            const std::string fit = FJoinMode ? std::string() : FitFilter(AOst.shown_width, AOst.shown_height);
            if (ConfigureVideoFilters(AOst, AIst, AFrame->width, AFrame->height, AOst.resample_pix_fmt,
                                      AFrame->sample_aspect_ratio, fit, false) < 0)
                throw FFmpegException(
                WithLibraryReason(FLastErrMsg.empty() ? "Error opening filters!" : "Error opening filters: " + FLastErrMsg));
        } else {
            AOst.img_resample_ctx = MakeScaler(AFrame->width, AFrame->height, AOst.resample_pix_fmt, enc->width,
                                               enc->height, enc->pix_fmt, Fsws_flags, Fthread_count);
            if (!AOst.img_resample_ctx) throw FFmpegException("Cannot get resampling context");
        }
    }

    if (AOst.use_filters) {
        AVFrame* in = AOst.encode_frame.get();
        if (av::av_frame_ref(in, AFrame) < 0) throw FFmpegException("av_mallocz fail");
        Step(TTaskStep::tsFilter);
        if (AOst.filters->Push(in) < 0)
            throw FFmpegException(WithLibraryReason("Error while filtering: " + AOst.filters->LastErrMsg()));
        AVFrame* out = AOst.filtered.get();
        const AVRational tb = AOst.filters->Output().TimeBase;
        while (AOst.filters->Pull(out) == 0) {
            const std::int64_t pts = out->pts == AV_NOPTS_VALUE ? AFrame->pts : av::av_rescale_q(out->pts, tb, MicroSeconds);
            EncodeVideo(AOst, AIst, out, pts);
            av::av_frame_unref(out);
        }
    } else if (AOst.img_resample_ctx) {
        // The held last picture (or the encoder) still refers to the previous scaled picture: the
        // scaler writes into the other of two pictures, and only when both are taken into a new
        // one (every sample is written, nothing to copy).
        if (!av::av_frame_is_writable(AOst.pict_tmp.get())) {
            if (!AOst.pict_spare) AOst.pict_spare = MakeFrame();
            std::swap(AOst.pict_tmp, AOst.pict_spare);
        }
        AVFrame* tmp = AOst.pict_tmp.get();
        if (!tmp || !tmp->data[0] || !av::av_frame_is_writable(tmp)) {
            if (!tmp) throw FFmpegException("Cannot allocate temp picture, check pix fmt");
            av::av_frame_unref(tmp);
            if (!AllocatePicture(tmp, enc)) throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        }
        if (const int rc = av::sws_scale_frame(AOst.img_resample_ctx.get(), tmp, AFrame); rc < 0)
            throw FFmpegException(WithLibraryReason(ErrorText("sws_scale_frame()", rc)));
        av::av_frame_copy_props(tmp, AFrame);
        EncodeVideo(AOst, AIst, tmp, AFrame->pts);
    } else {
        EncodeVideo(AOst, AIst, AFrame, AFrame->pts);
    }
}

void TCustomFFmpeg::EncodeVideo(TAVOutputStream& AOst, TAVInputStream& AIst, const AVFrame* APicture,
                                std::int64_t APtsUs) {
    AVCodecContext* enc = AOst.Encoder();
    const AVOutputFormat* format = AOst.timing_format ? AOst.timing_format : TimingFormat(AOst);
    const double syncIpts = static_cast<double>(APtsUs - Fstart_time) / AV_TIME_BASE / av_q2d(enc->time_base);
    // An input sought to a trim start lands on a key frame before it. A picture shown only before
    // the start (it ends at or before it) is not part of the output, as the sound there is not;
    // the frame-rate synchronisation alone would keep up to 1.1 frames of them, and the pictures
    // would then run a frame behind the sound.
    if (AOst.frame_number == 0 && AIst.file_index < static_cast<int>(Finput_files_sought.size()) &&
        Finput_files_sought[AIst.file_index] && APtsUs + PictureDuration(AIst, enc) <= Fstart_time) {
        ++Fnb_frames_drop;
        return;
    }

    // Frame-rate synchronisation: how many times this picture is encoded (0: dropped).
    std::int64_t n = 1;
    if (AOst.exact_rate) {
        // The picture before this one covers the frames until this one's first; this one waits
        // for the next (or the end of the input).
        ReleaseHeldPicture(AOst, ConstantRateCopies(syncIpts, AOst.sync_opts));
        if (!AOst.held_picture) AOst.held_picture = MakeFrame();
        if (!AOst.held_picture || av::av_frame_ref(AOst.held_picture.get(), APicture) < 0)
            throw FFmpegException("av_mallocz fail");
        AOst.held_end = APtsUs + (AIst.picture_duration > 0 ? AIst.picture_duration : FrameLength(enc));
        AOst.held_quality = Fsame_quality ? AIst.quality : enc->global_quality;
        return;
    }
    if (AOst.kept_times) {
        const TPicturePlace place = KeptTimePlace(syncIpts, AOst.sync_opts, AOst.frame_number, TicksPerFrame(enc));
        n = place.Count;
        if (n == 0) {
            ++Fnb_frames_drop;
            return;
        }
        AOst.sync_opts = place.At;
        AVFrame* last = AOst.last_picture.get();
        av::av_frame_unref(last);
        if (av::av_frame_ref(last, APicture) < 0) throw FFmpegException("av_mallocz fail");
        AOst.last_picture_end = APtsUs + (AIst.picture_duration > 0 ? AIst.picture_duration : FrameLength(enc));
        EncodePictureCopies(AOst, APicture, 1, Fsame_quality ? AIst.quality : enc->global_quality);
        return;
    }
    if (Fvideo_sync_method == 0) {
        AOst.sync_opts = std::llround(syncIpts);
    } else {
        const double vdelta = syncIpts - static_cast<double>(AOst.sync_opts);
        const bool variable = Fvideo_sync_method == 2 || (Fvideo_sync_method == -1 && (format->flags & AVFMT_VARIABLE_FPS));
        if (vdelta < -1.1) {
            n = 0;
        } else if (variable) {
            if (vdelta <= -0.6) n = 0;
            else if (vdelta > 0.6) AOst.sync_opts = std::llround(syncIpts);
        } else if (vdelta > 1.1) {
            n = std::llround(vdelta);
        }
    }
    if (n == 0) {
        ++Fnb_frames_drop;
        FShowDupOrDrop = true;
        if (Fverbose > 2) Log(TLogLevel::llVerbose, "*** drop!");
    } else if (n > 1) {
        Fnb_frames_dup += static_cast<int>(n - 1);
        FShowDupOrDrop = true;
        if (Fverbose > 2) Log(TLogLevel::llVerbose, "*** %d dup!", static_cast<int>(n - 1));
    }
    if (n > 0) {
        // Remembered to be held until it ends, when the input ends after it.
        AVFrame* last = AOst.last_picture.get();
        av::av_frame_unref(last);
        if (av::av_frame_ref(last, APicture) < 0) throw FFmpegException("av_mallocz fail");
        const std::int64_t duration = AIst.picture_duration > 0
                                          ? AIst.picture_duration
                                          : av::av_rescale_q(1, enc->time_base, MicroSeconds);
        AOst.last_picture_end = APtsUs + duration;
    }
    EncodePictureCopies(AOst, APicture, n, Fsame_quality ? AIst.quality : enc->global_quality);
}

void TCustomFFmpeg::ReleaseHeldPicture(TAVOutputStream& AOst, std::int64_t ACount) {
    AVFrame* held = AOst.held_picture.get();
    if (!held || !held->data[0]) return;
    if (ACount <= 0) {
        ++Fnb_frames_drop;
    } else {
        if (ACount > 1) Fnb_frames_dup += static_cast<int>(ACount - 1);
        AVFrame* last = AOst.last_picture.get();
        av::av_frame_unref(last);
        if (av::av_frame_ref(last, held) < 0) throw FFmpegException("av_mallocz fail");
        AOst.last_picture_end = AOst.held_end;
        EncodePictureCopies(AOst, held, ACount, AOst.held_quality);
    }
    av::av_frame_unref(held);
}

void TCustomFFmpeg::EncodePictureCopies(TAVOutputStream& AOst, const AVFrame* APicture, std::int64_t ACount,
                                        int AQuality) {
    AVCodecContext* enc = AOst.Encoder();
    ACount = std::min<std::int64_t>(ACount, static_cast<std::int64_t>(Fmax_frames[AVMEDIA_TYPE_VIDEO]) - AOst.frame_number);
    if (ACount <= 0) return;

    const bool interlacedCoding = (enc->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) != 0;
    AVFrame* frame = AOst.encode_frame.get();
    for (std::int64_t i = 0; i < ACount && !FBroken; ++i) {
        if (av::av_frame_ref(frame, APicture) < 0) throw FFmpegException("av_mallocz fail");
        const int frameNumber = AOst.frame_number + 1;
        frame->pts = AOst.sync_opts;
        frame->pict_type = AV_PICTURE_TYPE_NONE;  // left to the encoder unless a key frame is forced
        frame->key_frame = 0;
        if (interlacedCoding)
            frame->top_field_first = Ftop_field_first == -1 ? APicture->top_field_first : Ftop_field_first;
        frame->quality = AQuality;
        if (AOst.forced_kf_index < static_cast<int>(AOst.forced_kf_pts.size()) &&
            frame->pts >= AOst.forced_kf_pts[AOst.forced_kf_index]) {
            frame->pict_type = AV_PICTURE_TYPE_I;
            ++AOst.forced_kf_index;
        }
        const std::int64_t hookPts = av::av_rescale_q(AOst.sync_opts, enc->time_base, MicroSeconds);
        FOutputVideoHook.BitmapMatches = false;
        if (OnOutputVideoHook) {
            if (av::av_frame_make_writable(frame) < 0) Log(TLogLevel::llError, "hook buf malloc error.");
            else if (!CallVideoHook(OnOutputVideoHook, FOutputVideoHook.Converter, frame, frameNumber, hookPts, true))
                OnOutputVideoHook = nullptr;
        }
        RunPostHooks(frame, frameNumber, hookPts);
        SendToEncoder(AOst, frame);
        av::av_frame_unref(frame);
        ++AOst.sync_opts;
        ++AOst.frame_number;
    }
}

void TCustomFFmpeg::FillVideoUntil(TAVOutputStream& AOst, std::int64_t AUntilUs) {
    AVCodecContext* enc = AOst.Encoder();
    if (AUntilUs == AV_NOPTS_VALUE || !enc || enc->codec_type != AVMEDIA_TYPE_VIDEO) return;
    if (Frecording_time != INT64_MAX) AUntilUs = std::min(AUntilUs, Fstart_time + Frecording_time);
    const double gap = static_cast<double>(AUntilUs - Fstart_time) / AV_TIME_BASE / av_q2d(enc->time_base) -
                       static_cast<double>(AOst.sync_opts);
    const AVFrame* picture = AOst.last_picture && AOst.last_picture->data[0] ? AOst.last_picture.get() : nullptr;
    if (AOst.kept_times && picture) {
        // Kept times: the last picture again a frame of the format's rate apart, while a whole
        // frame is left before the end.
        const double frame = TicksPerFrame(enc);
        const std::int64_t until = std::llround(static_cast<double>(AOst.sync_opts) + gap);
        for (std::int64_t at = AOst.sync_opts - 1 + std::llround(frame); at + frame <= until + 0.5 && !FBroken;
             at += std::llround(frame)) {
            AOst.sync_opts = at;
            ++Fnb_frames_dup;
            EncodePictureCopies(AOst, picture, 1, enc->global_quality);
        }
        return;
    }
    if (picture) {
        // The last picture lasts until it ends; a gap within the frame-rate synchronisation's
        // tolerance is not one (time stamps a frame off are taken as on time there too).
        if (gap <= 1.1) return;
        const std::int64_t count = std::llround(gap);
        Fnb_frames_dup += static_cast<int>(count);
        EncodePictureCopies(AOst, picture, count, enc->global_quality);
        return;
    }
    // No picture at all: a joined segment without video is black for its length.
    const std::int64_t count = std::llround(gap);
    if (count <= 0) return;
    if (!AOst.black_picture) {
        AOst.black_picture = MakeFrame();
        AVFrame* black = AOst.black_picture.get();
        if (!black || !AllocatePicture(black, enc)) throw FFmpegException("Cannot allocate temp picture, check pix fmt");
        const AVColorRange range = enc->color_range == AVCOL_RANGE_JPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        std::ptrdiff_t linesizes[4];
        for (int i = 0; i < 4; ++i) linesizes[i] = black->linesize[i];
        av::av_image_fill_black(black->data, linesizes, enc->pix_fmt, range, enc->width, enc->height);
    }
    EncodePictureCopies(AOst, AOst.black_picture.get(), count, enc->global_quality);
}

void TCustomFFmpeg::RunPostHooks(AVFrame* APicture, int AFrameNumber, std::int64_t APTS) {
    std::lock_guard lock(FPostHookLock);  // the requests may change on another thread
    const bool bitmap = FPostHooks.Contains(TPostHook::phBitmap) && OnPreviewBitmap;
    const bool preview = !bitmap && FPostHooks.Contains(TPostHook::phPreview);
    if (!bitmap && !preview) return;
    TPostHookContext& context = FOutputVideoHook;
    context.preview_cur_time = Clock();
    if (context.preview_last_time != INT64_MIN && context.preview_cur_time - context.preview_last_time <= PreviewInterval)
        return;
    context.preview_last_time = context.preview_cur_time;  // previews follow the interval from start to start
    auto withdraw = [&] {
        FPostHooks.Exclude(bitmap ? TPostHook::phBitmap : TPostHook::phPreview);
        if (preview) context.Previewer.reset();
    };
    if (!context.BitmapMatches &&
        !context.Converter.PictureToRGB(PictureOf(APicture), static_cast<AVPixelFormat>(APicture->format), true,
                                        APicture->height, APicture->width)) {
        Log(TLogLevel::llError, "%s", context.Converter.LastErrMsg().c_str());
        withdraw();
        return;
    }
    if (bitmap) {
        OnPreviewBitmap(this, context.Converter.Bitmap(), AFrameNumber, APTS);
        return;
    }
    if (!context.Previewer) context.Previewer = std::make_unique<TPreviewer>();
    if (!context.Previewer->PaintFrame(context.Converter.Bitmap(), AFrameNumber, APTS)) withdraw();
}

void TCustomFFmpeg::WriteVideoStatistics(TAVOutputStream& AOst, int AFrameSize, double AEndTime) {
    if (!FVStatsFile) {
        FVStatsFile.reset(std::fopen(Fvstats_filename.c_str(), "w"));
        if (!FVStatsFile) throw FFmpegException("fopen fail: " + Fvstats_filename);
    }
    std::FILE* file = FVStatsFile.get();
    const AVCodecContext* enc = AOst.Encoder();
    std::fprintf(file, "frame= %5d q= %2.1f ", AOst.coded_frames,
                 AOst.coded_quality < 0 ? 0.0 : static_cast<double>(AOst.coded_quality) / FF_QP2LAMBDA);
    if (enc->flags & AV_CODEC_FLAG_PSNR) {
        const double error = AOst.coded_error[0] / (static_cast<double>(enc->width) * enc->height * 255.0 * 255.0);
        std::fprintf(file, "PSNR= %6.2f ", error > 0 ? -10.0 * std::log10(error) : 0.0);
    }
    std::fprintf(file, "f_size= %6d ", AFrameSize);
    const double ti1 = std::max(0.01, AEndTime);
    const double bitrate = AFrameSize * 8.0 / av_q2d(enc->time_base) / 1000.0;
    const double average = static_cast<double>(Fvideo_size) * 8 / ti1 / 1000.0;
    std::fprintf(file, "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                 static_cast<double>(Fvideo_size) / 1024, ti1, bitrate, average);
    std::fprintf(file, "type= %c\n", AOst.coded_pict_type);
}

}  // namespace vidorra
