// Creating the output of a task: the container format, the stream kinds the inputs offer, each
// stream's encoder and its parameters negotiated against what the encoder supports, the output
// file itself, and the extra output entries of join mode.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "FFLoad.h"
#include "FFUtils.h"
#include "FFUtilsStreams.h"
#include "FFmpeg.h"

namespace vidorra {

namespace {

// The rational nearest to ARatio with numerator and denominator at most 255.
AVRational SampleAspect(float AFrameAspect, int AWidth, int AHeight) {
    // The rational is the frame aspect times height/width, falling back to 3/4 when either size is
    // zero; e.g. 16/9 at 720x576 gives 1.7778 * 0.8 = 1.4222, which reduces to 64/45. A frame
    // aspect of 0 yields 0/1.
    const double factor = (AWidth && AHeight) ? static_cast<double>(AHeight) / AWidth : 3.0 / 4.0;
    AVRational sar{0, 1};
    // The value is scaled by 255*255 so that the fraction over 65025 keeps enough precision before
    // av_reduce limits both terms to 255.
    av::av_reduce(&sar.num, &sar.den, std::llround(AFrameAspect * factor * 255 * 255), 255 * 255, 255);
    return sar;
}

// Walks a list that ends with AEnd, as the codec's format and rate lists do; a null list holds
// nothing.
template <class T>
bool Contains(const T* AList, T AEnd, T AValue) {
    for (const T* p = AList; p && *p != AEnd; ++p)
        if (*p == AValue) return true;
    return false;
}

// Groups "start,end,q" separated by "/".
void ParseRcOverride(const std::string& AText, AVCodecContext* AEnc) {
    std::vector<RcOverride> overrides;
    size_t pos = 0;
    // Empty text parses nothing. Each pass takes one group, and pos passes the end after the last
    // group. A trailing "/" leaves an empty group, which fails the sscanf and throws.
    while (pos <= AText.size() && !AText.empty()) {
        size_t slash = AText.find('/', pos);
        if (slash == std::string::npos) slash = AText.size();
        const std::string group = AText.substr(pos, slash - pos);
        int start = 0;
        int end = 0;
        int q = 0;
        if (std::sscanf(group.c_str(), "%d,%d,%d", &start, &end, &q) != 3)
            throw FFmpegException("error parsing rc_override");
        RcOverride o{};
        o.start_frame = start;
        o.end_frame = end;
        // A positive q is a fixed quantizer. Zero or a negative q becomes a quality factor
        // instead; e.g. -50 gives 0.5.
        if (q > 0) {
            o.qscale = q;
            o.quality_factor = 1.0f;
        } else {
            o.qscale = 0;
            o.quality_factor = -q / 100.0f;
        }
        overrides.push_back(o);
        pos = slash + 1;
    }
    if (overrides.empty()) return;
    // The array goes to the codec context, so it is taken from the library's allocator and is not
    // copied from the vector's storage.
    AEnc->rc_override = static_cast<RcOverride*>(av::av_malloc_array(overrides.size(), sizeof(RcOverride)));
    if (!AEnc->rc_override) throw FFmpegException("error parsing rc_override");
    std::memcpy(AEnc->rc_override, overrides.data(), overrides.size() * sizeof(RcOverride));
    AEnc->rc_override_count = static_cast<int>(overrides.size());
}

// Copies 64 entries. On allocation failure it returns null, which leaves the codec's matrix unset.
std::uint16_t* MatrixCopy(const TQuantMatrix& AMatrix) {
    auto* copy = static_cast<std::uint16_t*>(av::av_malloc(sizeof(std::uint16_t) * 64));
    if (copy) std::memcpy(copy, AMatrix.data(), sizeof(std::uint16_t) * 64);
    return copy;
}

}  // namespace

// Returns the number of output files, which is this file's index plus one, or -1 with FLastErrMsg
// set. A failing context allocation throws instead. Once join mode is on, no further file is
// accepted.
int TCustomFFmpeg::CreateOutputFile(const std::string& AFileName, bool AJoin) {
    if (FJoinMode) {
        FLastErrMsg = "Cannot join more than one output file.";
        return -1;
    }
    if (static_cast<int>(Foutput_files.size()) >= FMaxFiles) {
        FLastErrMsg = FormatText("max output files %d reached", FMaxFiles);
        return -1;
    }
    try {
        // The check reports by throwing; here its message becomes the error text.
        RefuseOutputOverInput(AFileName);
    } catch (const FFmpegException& e) {
        FLastErrMsg = e.what();
        return -1;
    }
    FEnableFilter = !Fvfilters.empty();

    const AVOutputFormat* format = nullptr;
    // An explicitly asked format takes precedence over guessing from the file name. It is used up
    // by this call even when it turns out unsuitable.
    if (!Flast_asked_format.empty()) {
        const std::string name = Flast_asked_format;
        Flast_asked_format.clear();
        format = av::av_guess_format(name.c_str(), nullptr, nullptr);
        if (!format) {
            FLastErrMsg = FormatText("Requested output format '%s' is not a suitable output format", name.c_str());
            return -1;
        }
    } else {
        format = av::av_guess_format(nullptr, AFileName.c_str(), nullptr);
        if (!format) {
            FLastErrMsg = FormatText("Unable to find a suitable output format for '%s'", AFileName.c_str());
            return -1;
        }
    }
    AVFormatContext* oc = nullptr;
    // Nothing has been recorded yet, so throwing needs no cleanup.
    if (av::avformat_alloc_output_context2(&oc, format, nullptr, FileNameForLibrary(AFileName).c_str()) < 0 || !oc)
        throw FFmpegException("avformat_alloc_context failed");
    oc->interrupt_callback = SharedInterruptCallback();

    // This is the index the entry pushed next will have.
    const int fileIndex = static_cast<int>(Foutput_files.size());
    // WritesFile starts false and is set only after the output's IO context opens.
    Foutput_files.push_back({oc, true, AFileName, false});
    Foutput_streams_for_file.emplace_back();
    // Undoes both pushes and frees the context, so every failure after this point leaves the file
    // lists as they were before the call.
    auto fail = [&](const std::string& AMessage) {
        FLastErrMsg = AMessage;
        Foutput_streams_for_file.pop_back();
        FreeOutputFile(Foutput_files.back());
        Foutput_files.pop_back();
        return -1;
    };

    // Stream kinds: those the format or the options ask for, limited to what the inputs have. A
    // joined output has a kind when any of its inputs has it (the others get silence or black
    // pictures for their length); a cover picture beside sound is no video to convert.
    bool useVideo = Fvideo_stream_copy || format->video_codec != AV_CODEC_ID_NONE || !Fvideo_codec_name.empty();
    bool useAudio = Faudio_stream_copy || format->audio_codec != AV_CODEC_ID_NONE || !Faudio_codec_name.empty();
    bool useSubtitle =
        Fsubtitle_stream_copy || format->subtitle_codec != AV_CODEC_ID_NONE || !Fsubtitle_codec_name.empty();
    // These flags are taken before the inputs narrow the kinds. They reflect what the format or
    // options ask for, less what is disabled.
    Foutput_files.back().ConvertsPicture = useVideo && !Fvideo_disable;
    Foutput_files.back().ConvertsSound = useAudio && !Faudio_disable;
    // With no inputs yet, the kinds stay as the format and options give them.
    if (!Finput_files.empty()) {
        bool hasVideo = false;
        bool hasAudio = false;
        bool hasSubtitle = false;
        for (const TInputContextPtr& input : Finput_files) {
            for (unsigned i = 0; i < input->nb_streams; ++i) {
                const AVMediaType type = input->streams[i]->codecpar->codec_type;
                // Presence is a union over all inputs. A video stream counts only when
                // IsConversionVideo accepts it. Data, attachment and unknown streams are ignored;
                // any other type fails the whole file.
                if (type == AVMEDIA_TYPE_VIDEO) hasVideo = hasVideo || IsConversionVideo(input.get(), input->streams[i]);
                else if (type == AVMEDIA_TYPE_AUDIO) hasAudio = true;
                else if (type == AVMEDIA_TYPE_SUBTITLE) hasSubtitle = true;
                else if (type != AVMEDIA_TYPE_DATA && type != AVMEDIA_TYPE_ATTACHMENT && type != AVMEDIA_TYPE_UNKNOWN)
                    return fail(FormatText("check_audio_video_sub_inputs fail: %s", "invalid codec_type"));
            }
        }
        useVideo = useVideo && hasVideo;
        useAudio = useAudio && hasAudio;
        useSubtitle = useSubtitle && hasSubtitle;
    }
    // Disabling wins over everything above.
    if (Faudio_disable) useAudio = false;
    if (Fvideo_disable) useVideo = false;
    if (Fsubtitle_disable) useSubtitle = false;

    // A track choice names the first input's audio and subtitle tracks the output keeps (joined
    // outputs keep each segment's first audio track).
    const bool joining = AJoin && Finput_files.size() > 1;
    // Track choices apply only when not joining and at least one input exists. A join with a
    // single input counts as choosing.
    const bool choosing = !joining && !Finput_files.empty();
    const bool audioPlan = choosing && !Faudio_tracks.empty();
    const bool subtitlePlan = choosing && !Fsubtitle_tracks.empty();
    std::optional<TTrackPlan> plan;
    // A plan is also built just to burn subtitles, even with no audio or subtitle track list.
    if (audioPlan || subtitlePlan || (choosing && Fburn_subtitle > 0))
        plan = PlanOutputTracks(format, useVideo, audioPlan && useAudio, subtitlePlan && !Fsubtitle_disable);
    // Only an audio plan sets this flag.
    FPlannedTracks = audioPlan;

    const std::pair<bool, AVMediaType> kinds[] = {
        {useVideo, AVMEDIA_TYPE_VIDEO}, {useAudio, AVMEDIA_TYPE_AUDIO}, {useSubtitle, AVMEDIA_TYPE_SUBTITLE}};
    for (const auto& [use, type] : kinds) {
        // Kinds are created in the order video, audio, subtitle, which fixes their stream indices.
        const bool planned = (type == AVMEDIA_TYPE_AUDIO && audioPlan) || (type == AVMEDIA_TYPE_SUBTITLE && subtitlePlan);
        // Planned subtitles go wherever the container carries them, also without a default codec.
        if (planned ? (type == AVMEDIA_TYPE_AUDIO ? !use : Fsubtitle_disable) : !use) continue;
        // Any exception becomes -1 through fail, which also drops the streams already recorded for
        // this file.
        try {
            if (planned)
                AddPlannedStreams(fileIndex, type, type == AVMEDIA_TYPE_AUDIO ? plan->Audio : plan->Subtitles);
            else
                NewStream(fileIndex, type);
        } catch (const std::exception& e) {
            const char* kind = type == AVMEDIA_TYPE_VIDEO ? "video" : type == AVMEDIA_TYPE_AUDIO ? "audio" : "subtitle";
            return fail(FormatText("new_%s_stream fail: %s", kind, e.what()));
        }
    }
    // Burning needs both a plan and a video output.
    if (plan && useVideo) SetupBurnedSubtitle(*plan);

    // The timestamp is taken as whole seconds and written in UTC with zero fractional digits.
    if (Frecording_timestamp) {
        char text[32];
        const std::time_t seconds = static_cast<std::time_t>(Frecording_timestamp);
        std::tm utc{};
        ::gmtime_r(&seconds, &utc);
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S.000000Z", &utc);
        av::av_dict_set(&oc->metadata, "creation_time", text, 0);
    }
    // Copied after creation_time with flags 0, so a creation_time among the pending metadata
    // overwrites the recorded one.
    av::av_dict_copy(&oc->metadata, FPendingMetadata.Get(), 0);

    // Formats that need a number in the file name are refused when the name has no number pattern.
    if ((format->flags & AVFMT_NEEDNUMBER) && !av::av_filename_number_test(oc->url))
        return fail(ErrorText(AFileName, -33));

    if (!(format->flags & AVFMT_NOFILE)) {
        // The file is written under a temporary name beside the final one until the task has
        // finished; the muxer's own reopening (moving an index to the front) follows the name.
        TOutputTarget& target = Foutput_files.back().Target;
        // The negative code is reported together with the file name.
        if (const int rc = PrepareOutputTarget(AFileName, target); rc < 0) return fail(ErrorText(AFileName, rc));
        // An empty WrittenName means the output is written in place, and the URL stays as given.
        if (!target.WrittenName.empty()) {
            // The old URL is freed before its replacement is set.
            av::av_freep(&oc->url);
            oc->url = av::av_strdup(FileNameForLibrary(target.WrittenName).c_str());
            if (!oc->url) return fail(ErrorText(AFileName, AVERROR(ENOMEM)));
        }
        // A file of the task's own never blocks; an interrupted write would lose what its buffer
        // held, so its writes (and the muxer's reopening) have no interrupt: a stop is seen
        // between packets and the file is finished. Outputs written in place (pipes, devices,
        // protocol addresses) keep it, so that a stop ends a write that waits.
        if (!target.WrittenName.empty()) oc->interrupt_callback = AVIOInterruptCB{};
        TInterruptRegistration registration(this, &TCustomFFmpeg::IsInterruptedProc);
        BeginBlockingCall();
        const int rc = OpenIOContext(&oc->pb, oc->url, AVIO_FLAG_WRITE,
                                     oc->interrupt_callback.callback ? &oc->interrupt_callback : nullptr, nullptr);
        EndBlockingCalls();
        if (rc < 0) return fail(ErrorText(AFileName, rc));
        Foutput_files.back().WritesFile = true;
    }

    // Mux timing: the preload has no counterpart in this library generation; the delay has.
    oc->max_delay = static_cast<int>(Fmux_max_delay * 1000000);
    // Only a muxer with private options receives "loop"; a negative value leaves its default.
    if (Floop_output >= 0 && oc->priv_data) av::av_opt_set_int(oc->priv_data, "loop", Floop_output, 0);
    oc->flags |= AVFMT_FLAG_NONBLOCK;
    if (FOptions.Ready()) FOptions.ApplyFormatOptions(oc, OutputFormatFlags);

    // Reached only on success; every earlier return leaves this uncalled.
    ConsumeOutputSettings();
    // Mirrors the joining test above. From now on the check at the top of this method refuses
    // further files.
    if (AJoin && Finput_files.size() > 1) FJoinMode = true;
    return static_cast<int>(Foutput_files.size());
}

// The stream goes to the most recently created file; this throws when none exists.
void TCustomFFmpeg::NewOutputStream(AVMediaType AType) {
    if (Foutput_files.empty()) throw FFmpegException("At least one output file must be specified");
    NewStream(static_cast<int>(Foutput_files.size()) - 1, AType);
}

void TCustomFFmpeg::NewStream(int AFileIndex, AVMediaType AType) {
    AVFormatContext* oc = Foutput_files[AFileIndex].Context;
    AVStream* st = av::avformat_new_stream(oc, nullptr);
    if (!st) throw FFmpegException("Could not alloc stream");
    // The stream ID comes from the map, keyed by the stream's index, and is 0 when unmapped.
    const auto id = Fstreamid_map.find(st->index);
    st->id = id != Fstreamid_map.end() ? id->second : 0;

    auto record = std::make_unique<TAVOutputStream>();
    TAVOutputStream& ost = *record;
    ost.file_index = AFileIndex;
    ost.index = st->index;
    ost.st = st;
    st->codecpar->codec_type = AType;
    // The record is listed before encoder setup. If setup throws below, the record remains in the
    // file's list, which the caller's fail drops as a whole.
    Foutput_streams_for_file[AFileIndex].push_back(std::move(record));

    const bool video = AType == AVMEDIA_TYPE_VIDEO;
    const bool audio = AType == AVMEDIA_TYPE_AUDIO;
    // Any type other than video or audio uses the subtitle settings.
    const bool copy = video ? Fvideo_stream_copy : audio ? Faudio_stream_copy : Fsubtitle_stream_copy;
    const std::string& codecName = video ? Fvideo_codec_name : audio ? Faudio_codec_name : Fsubtitle_codec_name;

    // Encoder choice: none for a copy, the named one, or the format's default for the file name.
    const AVCodec* encoder = nullptr;
    if (!copy) {
        if (!codecName.empty()) {
            // FindCodecByName leaves its reason in FLastErrMsg, which becomes the exception's
            // message.
            if (!FindCodecByName(codecName, AType, true, encoder)) throw FFmpegException(FLastErrMsg);
            // Foutput_codecs gets one entry per encoded stream: the named encoder, or null when
            // the encoder was guessed. Copied streams add none.
            Foutput_codecs.push_back(encoder);
        } else {
            const AVCodecID guessed = av::av_guess_codec(oc->oformat, nullptr, oc->url, nullptr, AType);
            // The encoder may be null when nothing encodes the guessed ID. The ID is still
            // recorded.
            encoder = av::avcodec_find_encoder(guessed);
            Foutput_codecs.push_back(nullptr);
            ost.codec_id = guessed;
        }
    }
    ost.stream_copy = copy;
    ost.encoder = encoder;
    // A found encoder's ID replaces the guessed one.
    if (encoder) ost.codec_id = encoder->id;
    ost.bitstream_filters = video ? Fvideo_bitstream_filters : audio ? Faudio_bitstream_filters : Fsubtitle_bitstream_filters;

    const std::uint32_t tag = video ? Fvideo_codec_tag : audio ? Faudio_codec_tag : Fsubtitle_codec_tag;
    if (tag) st->codecpar->codec_tag = tag;

    if (!copy) {
        // Allocation also succeeds with a null encoder, giving a context without codec-specific
        // defaults.
        ost.enc.reset(av::avcodec_alloc_context3(encoder));
        if (!ost.enc) throw FFmpegException("Could not alloc output stream");
        AVCodecContext* enc = ost.enc.get();
        enc->codec_type = AType;
        enc->codec_id = ost.codec_id;
        enc->thread_count = Fthread_count;
        if (tag) enc->codec_tag = tag;
        const bool globalHeader = (oc->oformat->flags & AVFMT_GLOBALHEADER) != 0;
        // For video, bit 1 of Fvideo_global_header forces global headers, 0 follows the format,
        // and bit 2 adds local headers. E.g. 2 gives only local headers even when the format wants
        // global ones; 3 gives both. Other types follow the format.
        if ((video && ((Fvideo_global_header & 1) || (Fvideo_global_header == 0 && globalHeader))) ||
            (!video && globalHeader)) {
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if (AVCodecContext* defaults = FOptions.CodecDefaults(AType)) defaults->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (video && (Fvideo_global_header & 2)) enc->flags2 |= AV_CODEC_FLAG2_LOCAL_HEADER;
        if (video) SetupVideoEncoderParameters(ost, enc, oc);
        else if (audio) SetupAudioEncoderParameters(ost, enc);
        else if (FOptions.Ready()) FOptions.ApplyCodecOptions(enc, AVMEDIA_TYPE_SUBTITLE, SubtitleEncoderFlags);
    } else if (video) {
        // A copied video stream still takes the sample aspect from the options.
        ost.sample_aspect_ratio = SampleAspect(Fframe_aspect_ratio, Fframe_width, Fframe_height);
        st->sample_aspect_ratio = ost.sample_aspect_ratio;
    }

    const std::string& language = video ? Fvideo_language : audio ? Faudio_language : Fsubtitle_language;
    if (!language.empty()) av::av_dict_set(&st->metadata, "language", language.c_str(), 0);
    ConsumeStreamSettings(AType);
}

void TCustomFFmpeg::SetupVideoEncoderParameters(TAVOutputStream& AOst, AVCodecContext* AEnc,
                                                const AVFormatContext* /*AContext*/) {
    const AVCodec* codec = AOst.encoder;
    // The default is 25 fps, and a zero denominator is treated as 1.
    AVRational rate = Fframe_rate.num ? Fframe_rate : AVRational{25, 1};
    if (rate.den == 0) rate.den = 1;
    // Options are applied first, so the fields assigned below override options of the same name.
    // The strictness tested for the JPEG encoders also comes from here.
    if (FOptions.Ready()) FOptions.ApplyCodecOptions(AEnc, AVMEDIA_TYPE_VIDEO, VideoEncoderFlags);
    // Unless fps is forced, the rate snaps to the encoder's nearest supported rate.
    if (codec && codec->supported_framerates && !Fforce_fps)
        rate = codec->supported_framerates[av::av_find_nearest_q_idx(rate, codec->supported_framerates)];
    AEnc->framerate = rate;
    // The time base is the inverse of the rate; e.g. 30000/1001 gives 1001/30000.
    AEnc->time_base = av_inv_q(rate);
    AEnc->width = Fframe_width;
    AEnc->height = Fframe_height;
    AOst.sample_aspect_ratio = SampleAspect(Fframe_aspect_ratio, Fframe_width, Fframe_height);
    AEnc->sample_aspect_ratio = AOst.sample_aspect_ratio;
    AOst.st->sample_aspect_ratio = AOst.sample_aspect_ratio;

    AVPixelFormat pixFmt = Fframe_pix_fmt;
    if (codec && codec->pix_fmts) {
        const AVPixelFormat* supported = codec->pix_fmts;
        // The JPEG encoders take limited-range YUV only below normal strictness; at normal
        // strictness they are held to the full-range formats they open with.
        static const AVPixelFormat mjpeg[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV420P,
                                              AV_PIX_FMT_YUV422P, AV_PIX_FMT_NONE};
        static const AVPixelFormat ljpeg[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P,
                                              AV_PIX_FMT_YUV420P,  AV_PIX_FMT_YUV422P,  AV_PIX_FMT_YUV444P,
                                              AV_PIX_FMT_BGRA,     AV_PIX_FMT_NONE};
        static const AVPixelFormat fullRange[] = {AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUVJ444P,
                                                  AV_PIX_FMT_NONE};
        if (codec->id == AV_CODEC_ID_MJPEG)
            supported = AEnc->strict_std_compliance <= FF_COMPLIANCE_UNOFFICIAL ? mjpeg : fullRange;
        else if (codec->id == AV_CODEC_ID_LJPEG && AEnc->strict_std_compliance <= FF_COMPLIANCE_UNOFFICIAL)
            supported = ljpeg;
        // An unsupported or unset format falls back to the list's first entry. E.g. for MJPEG at
        // normal strictness, YUV420P becomes YUVJ420P.
        if (!Contains(supported, AV_PIX_FMT_NONE, pixFmt)) pixFmt = supported[0];
    }
    AEnc->pix_fmt = pixFmt;

    // A GOP size of 0 makes every frame an intra frame.
    if (Fintra_only) AEnc->gop_size = 0;
    // Same quality alone turns on qscale with whatever Fvideo_qscale holds, possibly 0.
    if (Fvideo_qscale != 0 || Fsame_quality) {
        AEnc->flags |= AV_CODEC_FLAG_QSCALE;
        AEnc->global_quality = static_cast<int>(FF_QP2LAMBDA * Fvideo_qscale);
    }
    if (Fintra_matrix) AEnc->intra_matrix = MatrixCopy(*Fintra_matrix);
    if (Finter_matrix) AEnc->inter_matrix = MatrixCopy(*Finter_matrix);
    ParseRcOverride(Fvideo_rc_override_string, AEnc);
    // When unset, initial occupancy is three quarters of the buffer; e.g. 1835008 gives 1376256.
    if (AEnc->rc_initial_buffer_occupancy == 0) AEnc->rc_initial_buffer_occupancy = AEnc->rc_buffer_size * 3 / 4;
    // Motion-estimation thresholds have no counterpart in this library generation.
    AEnc->intra_dc_precision = Fintra_dc_precision - 8;
    if (Fdo_psnr) AEnc->flags |= AV_CODEC_FLAG_PSNR;
    if (Fdo_pass == 1) AEnc->flags |= AV_CODEC_FLAG_PASS1;
    if (Fdo_pass == 2) AEnc->flags |= AV_CODEC_FLAG_PASS2;

    // The comma-separated times are each parsed to microseconds and rescaled to the codec time
    // base. E.g. 2000000 µs at 1/25 gives pts 50.
    if (!Fforced_key_frames.empty()) {
        size_t start = 0;
        for (;;) {
            const size_t comma = Fforced_key_frames.find(',', start);
            const std::string item = Fforced_key_frames.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            const std::int64_t us = ParseTimeOption("force_key_frames", item, true);
            AOst.forced_kf_pts.push_back(av::av_rescale_q(us, AV_TIME_BASE_Q, AEnc->time_base));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
}

void TCustomFFmpeg::SetupAudioEncoderParameters(TAVOutputStream& AOst, AVCodecContext* AEnc) {
    const AVCodec* codec = AOst.encoder;
    if (FOptions.Ready()) FOptions.ApplyCodecOptions(AEnc, AVMEDIA_TYPE_AUDIO, AudioEncoderFlags);
    // Values at or below -99999 leave audio quality unset.
    if (Faudio_qscale > -99999) {
        AEnc->flags |= AV_CODEC_FLAG_QSCALE;
        AEnc->global_quality = static_cast<int>(FF_QP2LAMBDA * Faudio_qscale);
    }
    // The layout is cleared before it is set, since the options above may have filled it.
    av::av_channel_layout_uninit(&AEnc->ch_layout);
    AVChannelLayout layout{};
    // The mask is used only when its layout has exactly Faudio_channels channels. Otherwise the
    // default layout for that count is used; e.g. a stereo mask with 6 channels gives the default
    // 6-channel layout.
    if (Fchannel_layout && av::av_channel_layout_from_mask(&layout, Fchannel_layout) == 0 &&
        layout.nb_channels == Faudio_channels)
        av::av_channel_layout_copy(&AEnc->ch_layout, &layout);
    else
        av::av_channel_layout_default(&AEnc->ch_layout, Faudio_channels);
    // The temporary layout is released on both paths.
    av::av_channel_layout_uninit(&layout);

    AVSampleFormat sampleFmt = Faudio_sample_fmt;
    // An unsupported sample format falls back to the encoder's first one.
    if (codec && codec->sample_fmts && !Contains(codec->sample_fmts, AV_SAMPLE_FMT_NONE, sampleFmt))
        sampleFmt = codec->sample_fmts[0];
    AEnc->sample_fmt = sampleFmt;

    int sampleRate = Faudio_sample_rate;
    // Picks the closest supported rate, and ties keep the earlier entry. E.g. 22050 against
    // {44100, 48000, 32000} gives 32000.
    if (codec && codec->supported_samplerates && !Contains(codec->supported_samplerates, 0, sampleRate)) {
        int best = codec->supported_samplerates[0];
        for (const int* r = codec->supported_samplerates; *r; ++r)
            if (std::abs(*r - sampleRate) < std::abs(best - sampleRate)) best = *r;
        sampleRate = best;
        Log(TLogLevel::llWarning, "Requested sampling rate unsupported using closest supported (%d)", sampleRate);
    }
    AEnc->sample_rate = sampleRate;
    // The time base counts in single samples.
    AEnc->time_base = AVRational{1, sampleRate};
}

// Runs only in join mode. It adds one output entry per further input so that input k maps to entry
// k.
void TCustomFFmpeg::SetupJoin() {
    if (!FJoinMode) return;
    std::int64_t total = 0;
    for (const TInputContextPtr& input : Finput_files)
        if (input->duration != AV_NOPTS_VALUE && input->duration > 0) total += input->duration;
    FTotalOutputDuration = total ? total : -1;

    // Taken by value, so it stays valid while entries are pushed after it.
    TOutputFile first = Foutput_files[0];
    for (size_t k = 1; k < Finput_files.size(); ++k) {
        // Every entry shares the first file's context, name and WritesFile, with the second field
        // false.
        Foutput_files.push_back({first.Context, false, first.FileName, first.WritesFile});
        Foutput_streams_for_file.emplace_back();
        // Each stream is mirrored with its index, AVStream, codec and aspect. The encoder context
        // and bitstream filters are left unset; the mirror points back to its original through
        // shared.
        for (const auto& original : Foutput_streams_for_file[0]) {
            auto entry = std::make_unique<TAVOutputStream>();
            entry->file_index = static_cast<int>(k);
            entry->index = original->index;
            entry->st = original->st;
            entry->stream_copy = original->stream_copy;
            entry->encoder = original->encoder;
            entry->codec_id = original->codec_id;
            // The original is a heap object owned through unique_ptr by list 0, so this pointer
            // survives the outer vector growing.
            entry->shared = original.get();
            entry->sample_aspect_ratio = original->sample_aspect_ratio;
            Foutput_streams_for_file.back().push_back(std::move(entry));
        }
    }
}

}  // namespace vidorra
