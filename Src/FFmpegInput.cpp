// Opening an input of a task: forced format, raw-input parameters, forced decoders, the open
// and probe under the read time-out, the seek to the start time, and the stream parameters that
// become the option state of the streams created next.
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "FFLoad.h"
#include "FFUtils.h"
#include "FFUtilsStreams.h"
#include "FFmpeg.h"

namespace vidorra {

namespace {

const char* KindName(bool AEncoder) { return AEncoder ? "encoder" : "decoder"; }

}  // namespace

bool TCustomFFmpeg::FindCodecByName(const std::string& AName, AVMediaType AType, bool AEncoder,
                                    const AVCodec*& ACodec) {
    ACodec = nullptr;
    if (AName.empty()) return true;
    const AVCodec* codec = AEncoder ? av::avcodec_find_encoder_by_name(AName.c_str())
                                    : av::avcodec_find_decoder_by_name(AName.c_str());
    if (!codec) {
        FLastErrMsg = FormatText("Unknown %s '%s'", KindName(AEncoder), AName.c_str());
        return false;
    }
    if (codec->type != AType) {
        FLastErrMsg = FormatText("Invalid %s type '%s'", KindName(AEncoder), AName.c_str());
        return false;
    }
    const AVCodecContext* defaults = FOptions.CodecDefaults(AType);
    const int strictness = defaults ? defaults->strict_std_compliance : FF_COMPLIANCE_NORMAL;
    if ((codec->capabilities & AV_CODEC_CAP_EXPERIMENTAL) && strictness > FF_COMPLIANCE_EXPERIMENTAL) {
        FLastErrMsg = FormatText("%s '%s' is experimental and might produce bad results.\r\n"
                             "Add '-strict experimental' if you want to use it.",
                             AEncoder ? "Encoder" : "Decoder", AName.c_str());
        const AVCodec* other = AEncoder ? av::avcodec_find_encoder(codec->id) : av::avcodec_find_decoder(codec->id);
        if (other && !(other->capabilities & AV_CODEC_CAP_EXPERIMENTAL))
            FLastErrMsg += FormatText("\r\nOr use the non experimental %s '%s'.", KindName(AEncoder), other->name);
        return false;
    }
    ACodec = codec;
    return true;
}

bool TCustomFFmpeg::OpenInputFile(const std::string& AFileName) {
    if (static_cast<int>(Finput_files.size()) >= FMaxFiles) {
        FLastErrMsg = FormatText("max input files %d reached", FMaxFiles);
        return false;
    }
    const AVInputFormat* format = nullptr;
    if (!Flast_asked_format.empty()) {
        const std::string name = Flast_asked_format;
        Flast_asked_format.clear();
        format = av::av_find_input_format(name.c_str());
        if (!format) {
            ConsumeInputSettings(false);
            throw FFmpegException(FormatText("Unknown input format: \"%s\"", name.c_str()));
        }
    }
    auto fail = [&](const std::string& AMessage) {
        EndBlockingCalls();
        ConsumeInputSettings(false);
        FLastErrMsg = AMessage;
        return false;
    };

    const AVCodec* decoders[3] = {nullptr, nullptr, nullptr};
    if (!FindCodecByName(Fvideo_codec_name, AVMEDIA_TYPE_VIDEO, false, decoders[0]) ||
        !FindCodecByName(Faudio_codec_name, AVMEDIA_TYPE_AUDIO, false, decoders[1]) ||
        !FindCodecByName(Fsubtitle_codec_name, AVMEDIA_TYPE_SUBTITLE, false, decoders[2]))
        return fail(FLastErrMsg);

    // A context set up for this input: raw-input parameters (devices, raw audio or video) from the
    // option state, forced decoders, the format options; with ALonger the limits of a longer look.
    auto newContext = [&](bool ALonger) {
        AVFormatContext* ic = av::avformat_alloc_context();
        if (!ic) throw FFmpegException("avformat_alloc_context failed");
        if (FOptions.Ready()) FOptions.ApplyFormatOptions(ic, InputFormatFlags);
        ic->video_codec_id = decoders[0] ? decoders[0]->id : AV_CODEC_ID_NONE;
        ic->audio_codec_id = decoders[1] ? decoders[1]->id : AV_CODEC_ID_NONE;
        ic->subtitle_codec_id = decoders[2] ? decoders[2]->id : AV_CODEC_ID_NONE;
        ic->video_codec = decoders[0];
        ic->audio_codec = decoders[1];
        ic->subtitle_codec = decoders[2];
        ic->flags |= AVFMT_FLAG_NONBLOCK;
        ic->interrupt_callback = SharedInterruptCallback();
        if (ALonger) {
            ic->probesize = std::max(ic->probesize, LongProbeSize);
            ic->max_analyze_duration = std::max(ic->max_analyze_duration, LongAnalyzeDuration);
        }
        return ic;
    };
    auto rawParameters = [&] {
        TDictionary parameters;
        parameters.Set("sample_rate", std::to_string(Faudio_sample_rate).c_str());
        parameters.Set("channels", std::to_string(Faudio_channels).c_str());
        if (Fframe_rate.num > 0 && Fframe_rate.den > 0)
            parameters.Set("framerate", FormatText("%d/%d", Fframe_rate.num, Fframe_rate.den).c_str());
        if (Fframe_width > 0 && Fframe_height > 0)
            parameters.Set("video_size", FormatText("%dx%d", Fframe_width, Fframe_height).c_str());
        if (Fframe_pix_fmt != AV_PIX_FMT_NONE)
            parameters.Set("pixel_format", av::av_get_pix_fmt_name(Fframe_pix_fmt));
        if (Fvideo_channel) parameters.Set("channel", std::to_string(Fvideo_channel).c_str());
        if (!Fvideo_standard.empty()) parameters.Set("standard", Fvideo_standard.c_str());
        return parameters;
    };

    TInputContextPtr input;
    AVFormatContext* ic = nullptr;
    std::int64_t timestamp = 0;
    bool sought = false;  // sought to a trim start
    {
        TInterruptRegistration registration(this, &TCustomFFmpeg::IsInterruptedProc);
        const int programId = Fopt_programid;
        // The libraries' usual look first; when it leaves a stream without its parameters (a
        // transport stream whose pictures start late), one longer look at the file.
        for (const bool longer : {false, true}) {
            ic = newContext(longer);
            TDictionary parameters = rawParameters();
            BeginBlockingCall();
            const int rc = OpenInputContext(&ic, FileNameForLibrary(AFileName), format, parameters.Address());
            if (rc < 0) return fail(ErrorText(AFileName, rc));
            input.reset(ic);

            if (programId) {
                AVProgram* program = nullptr;
                for (unsigned i = 0; i < ic->nb_programs; ++i)
                    if (ic->programs[i]->id == programId) program = ic->programs[i];
                if (!program) return fail("Specified program id not found");
                for (unsigned i = 0; i < ic->nb_streams; ++i) ic->streams[i]->discard = AVDISCARD_ALL;
                for (unsigned i = 0; i < program->nb_stream_indexes; ++i)
                    ic->streams[program->stream_index[i]]->discard = AVDISCARD_DEFAULT;
            }
            // Looping an input has no counterpart in this library generation (Floop_input is kept).
            if (OnBeforeFindStreamInfo) OnBeforeFindStreamInfo(this, ic);

            BeginBlockingCall();
            if (av::avformat_find_stream_info(ic, nullptr) < 0 && Fverbose >= 0) {
                const std::string text = FormatText("%s: could not find codec parameters", AFileName.c_str());
                Log(TLogLevel::llVerbose, "%s", text.c_str());
                return fail(text);
            }
            if (longer || !StreamParametersMissing(ic)) break;
            input.reset();
        }
        Fopt_programid = 0;
        // A subtitle file's times are the source's from its start, wherever its first subtitle is.
        timestamp = Fstart_time + (ic->start_time != AV_NOPTS_VALUE && !Fsubfile ? ic->start_time : 0);
        // A chunk of a job is sought to its own start; its times still count from the job's.
        const std::int64_t chunk = Fchunk_seek != AV_NOPTS_VALUE ? Fchunk_seek : 0;
        if (Fstart_time != 0 || chunk != 0) {
            sought = true;
            BeginBlockingCall();
            // A cut at a key picture without encoding must read that picture: demuxers that seek
            // by decoding times (MPEG-TS) land after a key picture decoded before the pictures
            // shown ahead of it, so the seek goes a second earlier; what comes before the start is
            // not copied (keyframecut).
            const std::int64_t margin = Fkeyframe_cut ? AV_TIME_BASE : 0;
            if (av::av_seek_frame(ic, -1, timestamp + chunk - margin, AVSEEK_FLAG_BACKWARD) < 0 && Fverbose > 0)
                Log(TLogLevel::llVerbose, "%s: could not seek to position %0.3f", AFileName.c_str(),
                    static_cast<double>(timestamp + chunk) / AV_TIME_BASE);
            Fstart_time = 0;
        }
        EndBlockingCalls();
    }

    ReadInputStreamParameters(ic, decoders[0], decoders[1], decoders[2]);
    if (ic->duration != AV_NOPTS_VALUE && ic->duration > FTotalOutputDuration) FTotalOutputDuration = ic->duration;

    Finput_files_ts_offset.push_back(Fcopy_ts ? Finput_ts_offset : Finput_ts_offset - timestamp);
    Finput_files_base_offset.push_back(Finput_files_ts_offset.back());
    // Where the job (not a chunk of it) is sought to: its trim start.
    const std::int64_t jobStart = timestamp - (ic->start_time != AV_NOPTS_VALUE && !Fsubfile ? ic->start_time : 0);
    Finput_files_job_seek.push_back(sought && jobStart != 0 ? timestamp : AV_NOPTS_VALUE);
    Finput_files_ts_scale.push_back(Fnext_input_ts_scale);
    Finput_files_sought.push_back(sought);
    Finput_files_start.push_back(timestamp - (ic->start_time != AV_NOPTS_VALUE && !Fsubfile ? ic->start_time : 0));
    Finput_files_subfile.push_back(Fsubfile);
    Finput_files_charenc.push_back(Fsub_charenc);
    if (Fsubfile && !Fsubfile_language.empty())
        for (unsigned i = 0; i < ic->nb_streams; ++i)
            if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
                av::av_dict_set(&ic->streams[i]->metadata, "language", Fsubfile_language.c_str(), 0);
    FInputFileNames.push_back(AFileName);
    if (Fverbose >= 0) av::av_dump_format(ic, static_cast<int>(Finput_files.size()), AFileName.c_str(), 0);
    Finput_files.push_back(std::move(input));
    ConsumeInputSettings(true);
    return true;
}

void TCustomFFmpeg::ReadInputStreamParameters(AVFormatContext* AContext, const AVCodec* AVideo,
                                              const AVCodec* AAudio, const AVCodec* ASubtitle) {
    // The picture size, proportions, format and rate that become the output's defaults are those
    // of the video stream the conversion takes (a motion photo's other track may be larger, or
    // turned otherwise); without such a stream each video stream in turn, as the libraries list them.
    const int takenVideo = ConversionVideoStream(AContext);
    for (unsigned i = 0; i < AContext->nb_streams; ++i) {
        AVStream* st = AContext->streams[i];
        AVCodecParameters* par = st->codecpar;
        switch (par->codec_type) {
            case AVMEDIA_TYPE_VIDEO: {
                Finput_codecs.push_back(AVideo);
                if (Fvideo_disable)
                    st->discard = AVDISCARD_ALL;
                else if (Fvideo_discard)
                    st->discard = static_cast<AVDiscard>(Fvideo_discard);
                if (takenVideo >= 0 && static_cast<int>(i) != takenVideo) break;
                Fframe_width = par->width;
                Fframe_height = par->height;
                const AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
                float ratio = 0;
                if (par->width && par->height)
                    ratio = sar.num ? static_cast<float>(av_q2d(sar) * par->width / par->height)
                                    : static_cast<float>(par->width) / static_cast<float>(par->height);
                if (ratio == 0 && (!par->width || !par->height)) ratio = 4.0f / 3.0f;
                // Pictures stored turned are converted upright: the size and proportions that
                // become the output's defaults are those shown.
                if (PictureOrientation(st).SwapsSides()) {
                    std::swap(Fframe_width, Fframe_height);
                    if (ratio > 0) ratio = 1.0f / ratio;
                }
                Fframe_aspect_ratio = ratio;
                Fframe_pix_fmt = par->format == AV_PIX_FMT_NONE ? AV_PIX_FMT_YUV420P : static_cast<AVPixelFormat>(par->format);
                // The codec's own rate (average) against the container's real rate.
                const AVRational codecRate = st->avg_frame_rate;
                const AVRational realRate = st->r_frame_rate;
                if (codecRate.num && codecRate.den && realRate.num && realRate.den && av_cmp_q(codecRate, realRate) != 0 &&
                    Fverbose >= 0)
                    Log(TLogLevel::llInfo,
                        "Seems stream %d codec frame rate differs from container frame rate: %2.2f (%d/%d) -> %2.2f (%d/%d)",
                        static_cast<int>(i), av_q2d(codecRate), codecRate.num, codecRate.den, av_q2d(realRate),
                        realRate.num, realRate.den);
                if (realRate.num && realRate.den) Fframe_rate = realRate;
                break;
            }
            case AVMEDIA_TYPE_AUDIO:
                Finput_codecs.push_back(AAudio);
                Fchannel_layout = par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? par->ch_layout.u.mask : 0;
                Faudio_channels = par->ch_layout.nb_channels;
                Faudio_sample_rate = par->sample_rate;
                Faudio_sample_fmt = static_cast<AVSampleFormat>(par->format);
                if (Faudio_disable) st->discard = AVDISCARD_ALL;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                Finput_codecs.push_back(ASubtitle);
                if (Fsubtitle_disable) st->discard = AVDISCARD_ALL;
                break;
            case AVMEDIA_TYPE_DATA:
            case AVMEDIA_TYPE_ATTACHMENT:
            case AVMEDIA_TYPE_UNKNOWN:
                Finput_codecs.push_back(nullptr);
                break;
            default:
                throw FFmpegException("invalid codec_type");
        }
    }
}

std::vector<AVRational> TCustomFFmpeg::InputVideoFrameRates() const {
    std::vector<AVRational> rates;
    for (const TInputContextPtr& input : Finput_files)
        for (unsigned i = 0; i < input->nb_streams; ++i)
            if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) rates.push_back(input->streams[i]->r_frame_rate);
    return rates;
}

// Writing an output over one of the task's own inputs would truncate the source before it is
// read: the output is refused instead, whatever path or link names the same file.
void TCustomFFmpeg::RefuseOutputOverInput(const std::string& AFileName) const {
    struct stat out {};
    if (::stat(FileNameFromLibrary(AFileName).c_str(), &out) != 0) return;
    for (size_t i = 0; i < FInputFileNames.size(); ++i) {
        struct stat in {};
        if (::stat(FileNameFromLibrary(FInputFileNames[i]).c_str(), &in) == 0 && in.st_dev == out.st_dev &&
            in.st_ino == out.st_ino)
            throw FFmpegException(FormatText("Output file is the same as input file #%d: %s", static_cast<int>(i),
                                         FInputFileNames[i].c_str()));
    }
}

}  // namespace vidorra
