// The per-stream output paths of a conversion: what is prepared for a copied or an encoded output
// stream, the packet copy, subtitles, handing frames to an encoder and draining it at the end,
// and the common packet writer (bitstream filters, then the muxer). The video and audio paths
// that lead to the encoders are in FFmpegVideoPath.cpp and FFmpegAudioPath.cpp.
#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "FFLoad.h"
#include "FFUtils.h"
#include "FFmpeg.h"

namespace vidorra {

namespace {

constexpr AVRational MicroSeconds{1, AV_TIME_BASE};

}  // namespace

// ---- stream copy ----

void TCustomFFmpeg::SetupStreamCopy(TAVOutputStream& AOst, TAVInputStream& AIst) {
    const AVCodecParameters* in = AIst.st->codecpar;
    if (in->extradata_size > INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
        throw FFmpegException("icodec.extradata_size is invalid (too large)");
    switch (in->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            if (Faudio_volume != 256) throw FFmpegException("-acodec copy and -vol are incompatible (frames are not decoded)");
            if (OnAudioHook) throw FFmpegException("-acodec copy and AudioHook are incompatible (frames are not decoded)");
            break;
        case AVMEDIA_TYPE_VIDEO:
            if (OnInputVideoHook || OnOutputVideoHook)
                throw FFmpegException("-vcodec copy and VideoHook are incompatible (frames are not decoded)");
            if (!FFrameHookRequests.empty())
                throw FFmpegException("-vcodec copy and -vhook are incompatible (frames are not decoded)");
            if (std::lock_guard lock(FPostHookLock);
                FPostHooks.Contains(TPostHook::phPreview) || FPostHooks.Contains(TPostHook::phBitmap))
                throw FFmpegException("-vcodec copy and PostHooks are incompatible (frames are not decoded)");
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            break;
        default:
            throw FFmpegException("invalid codec_type of output stream");
    }
    if (AOst.shared) return;  // join entries write into the first entry's stream

    AVFormatContext* oc = Foutput_files[AOst.file_index].Context;
    AVCodecParameters* out = AOst.st->codecpar;
    const std::uint32_t requestedTag = out->codec_tag;
    if (av::avcodec_parameters_copy(out, in) < 0) throw FFmpegException("av_mallocz fail");
    // Keep the source's codec tag only where the container knows it for this codec (or has no tag
    // for the codec at all); otherwise the muxer picks its own.
    const AVCodecTag* const* tags = oc->oformat->codec_tag;
    if (requestedTag) {
        out->codec_tag = requestedTag;
    } else if (!tags || av::av_codec_get_id(tags, in->codec_tag) == in->codec_id ||
               !av::av_codec_get_tag(tags, in->codec_id)) {
        out->codec_tag = in->codec_tag;
    } else {
        out->codec_tag = 0;
    }

    // Time base: a video stream whose container ticks far finer than its frames keeps the frame
    // rate's (unless "copytb"); otherwise the input stream's.
    AVRational tb = AIst.st->time_base;
    const AVRational rate = AIst.st->r_frame_rate;
    if (!Fcopy_tb && in->codec_type == AVMEDIA_TYPE_VIDEO && rate.num > 0 && rate.den > 0 &&
        av_q2d(av_inv_q(rate)) > av_q2d(tb) && av_q2d(tb) < 1.0 / 1000) {
        tb = av_inv_q(rate);
        av::av_reduce(&tb.num, &tb.den, tb.num, tb.den, INT_MAX);
    }
    AOst.st->time_base = tb;
    AOst.own_packet_tb = tb;

    if (in->codec_type == AVMEDIA_TYPE_AUDIO) {
        if ((in->codec_id == AV_CODEC_ID_MP3 && in->block_align == 1) || in->codec_id == AV_CODEC_ID_AC3)
            out->block_align = 0;
    } else if (in->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (AOst.sample_aspect_ratio.num) {
            out->sample_aspect_ratio = AOst.sample_aspect_ratio;
            AOst.st->sample_aspect_ratio = AOst.sample_aspect_ratio;
        } else {
            AOst.st->sample_aspect_ratio = AIst.st->sample_aspect_ratio;
        }
    }
    AOst.st->avg_frame_rate = AIst.st->avg_frame_rate;
    // What the source's stream says of its pictures and sound beyond the codec (a phone video's
    // turn, stereo or spherical layouts) goes with the copied packets: nothing else would apply it.
    for (int i = 0; i < AIst.st->nb_side_data; ++i) {
        const AVPacketSideData& data = AIst.st->side_data[i];
        if (std::uint8_t* copy = av::av_stream_new_side_data(AOst.st, data.type, data.size))
            std::memcpy(copy, data.data, data.size);
    }
    SetupBitstreamFilters(AOst);
}

void TCustomFFmpeg::SetupBitstreamFilters(TAVOutputStream& AOst) {
    if (AOst.bitstream_filters.empty()) return;
    std::string chain;
    for (const TBitstreamFilterSpec& filter : AOst.bitstream_filters) {
        if (!chain.empty()) chain += ",";
        chain += filter.Args.empty() ? filter.Name : filter.Name + "=" + filter.Args;
    }
    AVBSFContext* bsf = nullptr;
    if (const int rc = av::av_bsf_list_parse_str(chain.c_str(), &bsf); rc < 0)
        throw FFmpegException(ErrorText(chain, rc));
    AOst.bsf.reset(bsf);
    av::avcodec_parameters_copy(bsf->par_in, AOst.st->codecpar);
    bsf->time_base_in = AOst.own_packet_tb;
    ForgetLibraryError();
    if (const int rc = av::av_bsf_init(bsf); rc < 0) throw FFmpegException(WithLibraryReason(ErrorText(chain, rc)));
    av::avcodec_parameters_copy(AOst.st->codecpar, bsf->par_out);
    AOst.own_packet_tb = bsf->time_base_out;
}

void TCustomFFmpeg::CopyPacket(TAVOutputStream& AOst, TAVInputStream& AIst, const AVPacket* APacket) {
    if (AOst.frame_number == 0 && !(APacket->flags & AV_PKT_FLAG_KEY) && !Fcopy_initial_nonkeyframes) return;
    if (AIst.st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        Faudio_size += APacket->size;
    } else if (AIst.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        Fvideo_size += APacket->size;
        ++AOst.sync_opts;
    }
    const AVRational inTb = AIst.st->time_base;
    const AVRational outTb = AOst.PacketTimeBase();
    const std::int64_t start = av::av_rescale_q(Fstart_time, MicroSeconds, outTb);
    if (!FCopiedPacket) FCopiedPacket = MakePacket();
    AVPacket* packet = FCopiedPacket.get();
    if (!packet || av::av_packet_ref(packet, APacket) < 0) throw FFmpegException("av_mallocz fail");
    packet->pts = APacket->pts != AV_NOPTS_VALUE ? av::av_rescale_q(APacket->pts, inTb, outTb) - start : AV_NOPTS_VALUE;
    packet->dts = (APacket->dts != AV_NOPTS_VALUE ? av::av_rescale_q(APacket->dts, inTb, outTb)
                                                   : av::av_rescale_q(AIst.pts, MicroSeconds, outTb)) -
                  start;
    packet->duration = av::av_rescale_q(APacket->duration, inTb, outTb);
    packet->time_base = outTb;
    if (AOst.delay != 0 && AIst.st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && packet->pts != AV_NOPTS_VALUE) {
        // A delayed subtitle: moved, and one moved before the output's start is cut to it.
        const std::int64_t shift = av::av_rescale_q(AOst.delay, MicroSeconds, outTb);
        packet->pts += shift;
        if (packet->pts < 0) {
            if (packet->pts + packet->duration <= 0) {
                av::av_packet_unref(packet);
                return;
            }
            packet->duration += packet->pts;
            packet->pts = 0;
        }
        packet->dts = packet->pts;
    } else if (AOst.delay != 0 && AIst.st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        // Copied sound cannot be padded or cut inside a packet: the packets are moved, and those
        // moved before the output's start are left out.
        const std::int64_t shift = av::av_rescale_q(AOst.delay, MicroSeconds, outTb);
        if (packet->pts != AV_NOPTS_VALUE) packet->pts += shift;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts += shift;
        if (packet->pts != AV_NOPTS_VALUE && packet->pts < 0) {
            av::av_packet_unref(packet);
            return;
        }
    }
    WriteOutputPacket(AOst, packet);
    av::av_packet_unref(packet);
    ++AOst.frame_number;
}

// ---- encoding ----

void TCustomFFmpeg::SetupEncoding(TAVOutputStream& AOst, TAVInputStream& AIst) {
    AOst.encoding_needed = true;
    AIst.decoding_needed = true;
    AVCodecContext* enc = AOst.Encoder();
    if (!enc) throw FFmpegException("invalid codec_type of output stream");
    switch (enc->codec_type) {
        case AVMEDIA_TYPE_VIDEO: SetupVideoEncoding(AOst, AIst); break;
        case AVMEDIA_TYPE_AUDIO: SetupAudioEncoding(AOst, AIst); break;
        case AVMEDIA_TYPE_SUBTITLE: {
            if (AOst.shared) break;
            // Text and bitmap subtitles cannot be turned into each other.
            const AVCodecDescriptor* in = av::avcodec_descriptor_get(AIst.st->codecpar->codec_id);
            const AVCodecDescriptor* out = av::avcodec_descriptor_get(enc->codec_id);
            const int kinds = AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB;
            if (in && out && (in->props & kinds) && (out->props & kinds) && (in->props & kinds) != (out->props & kinds))
                throw FFmpegException(
                    "Subtitle encoding currently only possible from text to text or bitmap to bitmap");
            enc->time_base = MicroSeconds;
            if (!enc->width) {
                enc->width = AIst.st->codecpar->width;
                enc->height = AIst.st->codecpar->height;
            }
            break;
        }
        default: throw FFmpegException("invalid codec_type of output stream");
    }
    if (!AOst.shared && (enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) SetupTwoPass(AOst, enc);
}

void TCustomFFmpeg::SetupTwoPass(TAVOutputStream& AOst, AVCodecContext* AEnc) {
    const auto position = std::find(FOutputStreams.begin(), FOutputStreams.end(), &AOst) - FOutputStreams.begin();
    std::string name = FormatText("%s-%d.log", Fpass_logfilename_prefix.empty() ? "ffmpeg2pass" : Fpass_logfilename_prefix.c_str(),
                              static_cast<int>(position));
    if (name.size() > 1023) name.resize(1023);
    AOst.logfile_name = name;
    // Encoders that keep their statistics themselves (libx264) are given the file's name.
    if (AEnc->priv_data && av::av_opt_find(AEnc->priv_data, "stats", nullptr, 0, 0)) {
        av::av_opt_set(AEnc->priv_data, "stats", name.c_str(), 0);
        return;
    }
    // libx265 takes neither the pass flags nor a statistics option of its wrapper: the pass and
    // the file go to x265 itself among its parameters (those of the option text kept).
    if (AEnc->priv_data && av::av_opt_find(AEnc->priv_data, "x265-params", nullptr, 0, 0)) {
        SetX265Pass(AEnc, (AEnc->flags & AV_CODEC_FLAG_PASS1) ? 1 : 2, name);
        return;
    }
    if (AEnc->flags & AV_CODEC_FLAG_PASS1) {
        AOst.logfile.reset(std::fopen(name.c_str(), "wb"));
        if (!AOst.logfile) throw FFmpegException(FormatText("Cannot write log file %s for pass-1 encoding", name.c_str()));
        return;
    }
    std::string text;
    std::int64_t size = 0;
    const int rc = ReadWholeFile(name, text, size);
    if (rc == -12)
        throw FFmpegException(
            FormatText("Could not allocate file buffer: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
    if (rc < 0)
        throw FFmpegException(FormatText("Cannot read file: Error reading log file \"%s\" for pass-2 encoding", name.c_str()));
    AOst.stats_in = text.c_str();  // up to the terminating zero
    AEnc->stats_in = AOst.stats_in.data();
}

void TCustomFFmpeg::SetX265Pass(AVCodecContext* AEnc, int APass, const std::string& AStatsFile) {
    AVDictionary* params = nullptr;
    av::av_opt_get_dict_val(AEnc->priv_data, "x265-params", 0, &params);
    av::av_dict_set(&params, "pass", std::to_string(APass).c_str(), 0);
    av::av_dict_set(&params, "stats", AStatsFile.c_str(), 0);
    const int rc = av::av_opt_set_dict_val(AEnc->priv_data, "x265-params", params, 0);
    av::av_dict_free(&params);
    if (rc < 0) throw FFmpegException(ErrorText("Cannot set the two-pass parameters of libx265", rc));
}

void TCustomFFmpeg::WritePassStatistics(TAVOutputStream& AOst) {
    // Some encoders give a line per coded frame (the MPEG family), others the whole statistics
    // once, when they have been drained (libvpx, libaom, libtheora): each text is written once.
    const AVCodecContext* enc = AOst.Encoder();
    if (!AOst.logfile || !enc->stats_out || AOst.stats_out_written == enc->stats_out) return;
    AOst.stats_out_written = enc->stats_out;
    std::fputs(enc->stats_out, AOst.logfile.get());
}

int TCustomFFmpeg::SendToEncoder(TAVOutputStream& AOst, const AVFrame* AFrame) {
    AVCodecContext* enc = AOst.Encoder();
    const bool video = enc->codec_type == AVMEDIA_TYPE_VIDEO;
    const char* failure = video ? "Video encoding failed" : "Audio encoding failed";
    Step(TTaskStep::tsEncode);
    int rc = av::avcodec_send_frame(enc, AFrame);
    if (rc < 0 && rc != AVERROR_EOF) throw FFmpegException(WithLibraryReason(ErrorText(failure, rc)));
    if (!FEncodedPacket) FEncodedPacket = MakePacket();
    AVPacket* packet = FEncodedPacket.get();
    int bytes = 0;
    for (;;) {
        rc = av::avcodec_receive_packet(enc, packet);
        if (rc == AVERROR_EOF) WritePassStatistics(AOst);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
        if (rc < 0) throw FFmpegException(WithLibraryReason(ErrorText(failure, rc)));
        const int size = packet->size;
        bytes += size;
        NoteCodedPacket(AOst, packet);
        if (packet->duration <= 0 && video) packet->duration = 1;  // one frame of the encoder's time base
        packet->time_base = enc->time_base;
        const double end = packet->pts == AV_NOPTS_VALUE
                               ? 0.0
                               : static_cast<double>(packet->pts + packet->duration) * av_q2d(enc->time_base);
        WriteOutputPacket(AOst, packet);
        av::av_packet_unref(packet);
        if (video && !Fvstats_filename.empty()) WriteVideoStatistics(AOst, size, end);
    }
    return bytes;
}

void TCustomFFmpeg::NoteCodedPacket(TAVOutputStream& AOst, const AVPacket* APacket) {
    AVCodecContext* enc = AOst.Encoder();
    if (enc->codec_type == AVMEDIA_TYPE_AUDIO) {
        Faudio_size += APacket->size;
        return;
    }
    Fvideo_size += APacket->size;
    ++AOst.coded_frames;
    // Quality, picture type and (with "psnr") the squared errors of the coded frame.
    size_t size = 0;
    if (const std::uint8_t* stats = av::av_packet_get_side_data(APacket, AV_PKT_DATA_QUALITY_STATS, &size);
        stats && size >= 6) {
        std::int32_t quality = 0;
        std::memcpy(&quality, stats, sizeof quality);
        AOst.coded_quality = quality;
        AOst.coded_pict_type = av::av_get_picture_type_char(static_cast<AVPictureType>(stats[4]));
        const int errors = std::min<int>(stats[5], 3);
        for (int i = 0; i < errors && 8 + 8 * (i + 1) <= static_cast<int>(size); ++i) {
            std::uint64_t error = 0;
            std::memcpy(&error, stats + 8 + 8 * i, sizeof error);
            AOst.coded_error[i] = static_cast<double>(error);
            AOst.total_error[i] += static_cast<double>(error);
        }
    }
    WritePassStatistics(AOst);
}

void TCustomFFmpeg::EncodeSubtitle(TAVOutputStream& AOst, TAVInputStream&, AVSubtitle* ASubtitle,
                                   std::int64_t APacketPts) {
    if (APacketPts == AV_NOPTS_VALUE) {
        if (Fexit_on_error) throw FFmpegException("Subtitle packets must have a pts");
        Log(TLogLevel::llError, "Subtitle packets must have a pts");
        return;
    }
    if (FSubtitleBuffer.empty()) FSubtitleBuffer.resize(1048576);
    AVCodecContext* enc = AOst.Encoder();
    const AVRational tb = AOst.PacketTimeBase();
    const bool dvb = enc->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    const unsigned rects = ASubtitle->num_rects;
    // DVB subtitles: one packet shows the page, a second (without regions) clears it.
    for (int i = 0; i < (dvb ? 2 : 1); ++i) {
        ASubtitle->pts = APacketPts + AOst.delay - Fstart_time + static_cast<std::int64_t>(ASubtitle->start_display_time) * 1000;
        if (i == 0 && ASubtitle->pts < 0) {
            // Before the output's start (moved there by a delay, or shown before the key picture
            // a sought input starts at): cut to it, or gone when it ends before.
            const std::int64_t early = -ASubtitle->pts / 1000;
            if (early >= static_cast<std::int64_t>(ASubtitle->end_display_time) - ASubtitle->start_display_time &&
                ASubtitle->end_display_time != UINT32_MAX)
                return;
            ASubtitle->pts = 0;
            ASubtitle->end_display_time -= static_cast<std::uint32_t>(early);
        }
        ASubtitle->end_display_time -= ASubtitle->start_display_time;
        const std::uint32_t shown = i == 0 ? ASubtitle->start_display_time : ASubtitle->end_display_time;
        ASubtitle->start_display_time = 0;
        if (i == 1) ASubtitle->num_rects = 0;
        const int size = av::avcodec_encode_subtitle(enc, FSubtitleBuffer.data(), static_cast<int>(FSubtitleBuffer.size()),
                                                     ASubtitle);
        ASubtitle->num_rects = rects;
        if (size < 0) throw FFmpegException("Subtitle encoding failed");
        TPacketPtr packet = MakePacket();
        if (!packet || av::av_new_packet(packet.get(), size) < 0) throw FFmpegException("av_mallocz fail");
        std::memcpy(packet->data, FSubtitleBuffer.data(), static_cast<size_t>(size));
        packet->pts = av::av_rescale_q(ASubtitle->pts, MicroSeconds, tb);
        if (dvb) packet->pts += av::av_rescale_q(90 * static_cast<std::int64_t>(shown), AVRational{1, 90000}, tb);
        else packet->duration = av::av_rescale_q(ASubtitle->end_display_time, AVRational{1, 1000}, tb);
        packet->dts = packet->pts;
        packet->flags |= AV_PKT_FLAG_KEY;
        packet->time_base = tb;
        WriteOutputPacket(AOst, packet.get());
        ++AOst.frame_number;
    }
}

void TCustomFFmpeg::FinishStreamInput(TAVOutputStream& AOst, TAVInputStream& AIst) {
    AVCodecContext* enc = AOst.Encoder();
    if (enc->codec_type == AVMEDIA_TYPE_VIDEO && AOst.filters && AOst.filters->Configured()) {
        if (AOst.filters->Push(nullptr) < 0)
            throw FFmpegException("Error while filtering: " + AOst.filters->LastErrMsg());
        if (!AOst.filtered) AOst.filtered = MakeFrame();
        AVFrame* out = AOst.filtered.get();
        while (AOst.filters->Pull(out) == 0) {
            const std::int64_t pts = out->pts == AV_NOPTS_VALUE ? AIst.pts
                                                                : av::av_rescale_q(out->pts, AOst.filters->Output().TimeBase, MicroSeconds);
            EncodeVideo(AOst, AIst, out, pts);
            av::av_frame_unref(out);
        }
    }
    if (enc->codec_type == AVMEDIA_TYPE_VIDEO && AOst.exact_rate) {
        // The last picture is encoded once; its time is filled up to its end as any last picture's.
        ReleaseHeldPicture(AOst, 1);
    } else if (enc->codec_type == AVMEDIA_TYPE_AUDIO) {
        FlushLoudnessFilter(AOst, AIst);
        if (AOst.swr) ConvertIntoFifo(AOst, nullptr, 0);
        EncodeAudioFifo(AOst, false);
    }
}

void TCustomFFmpeg::DrainEncoder(TAVOutputStream& AOst) {
    AVCodecContext* enc = AOst.Encoder();
    if (enc->codec_type == AVMEDIA_TYPE_AUDIO) {
        EncodeAudioFifo(AOst, true);
        SendToEncoder(AOst, nullptr);
    } else if (enc->codec_type == AVMEDIA_TYPE_VIDEO) {
        SendToEncoder(AOst, nullptr);
    }
    if (AOst.BitstreamFilter()) WriteOutputPacket(AOst, nullptr);
}

std::int64_t TCustomFFmpeg::OutputPosition(TAVOutputStream& AOst) {
    if (AOst.encoding_needed) {
        const AVCodecContext* enc = AOst.Encoder();
        if (enc->codec_type == AVMEDIA_TYPE_VIDEO)
            return av::av_rescale_q(AOst.sync_opts, enc->time_base, MicroSeconds);
        if (enc->codec_type == AVMEDIA_TYPE_AUDIO && enc->sample_rate > 0)
            return av::av_rescale_q(AOst.sync_opts + FifoSamples(AOst), AVRational{1, enc->sample_rate}, MicroSeconds);
    }
    return AOst.Mux().next_position;
}

// ---- writing ----

void TCustomFFmpeg::WriteOutputPacket(TAVOutputStream& AOst, AVPacket* APacket) {
    AVBSFContext* bsf = AOst.BitstreamFilter();
    if (!bsf) {
        MuxPacket(AOst, APacket);
        return;
    }
    auto failed = [&](int ACode) {
        const char* codec = AOst.Encoder() && AOst.Encoder()->codec ? AOst.Encoder()->codec->name : "copy";
        const std::string text =
            ErrorText(FormatText("%s failed for stream %d, codec %s", bsf->filter->name, AOst.index, codec), ACode);
        if (Fexit_on_error) throw FFmpegException(text);
        Log(TLogLevel::llError, "%s", text.c_str());
    };
    TPacketPtr original;
    if (APacket) original.reset(av::av_packet_clone(APacket));
    int rc = av::av_bsf_send_packet(bsf, APacket);  // null drains the filter
    if (rc < 0) {
        failed(rc);
        if (original) MuxPacket(AOst, original.get());
        return;
    }
    TPacketPtr filtered = MakePacket();
    for (;;) {
        rc = av::av_bsf_receive_packet(bsf, filtered.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
        if (rc < 0) {
            // The packet is written as it came.
            failed(rc);
            if (original) MuxPacket(AOst, original.get());
            break;
        }
        MuxPacket(AOst, filtered.get());
        av::av_packet_unref(filtered.get());
    }
}

void TCustomFFmpeg::MuxPacket(TAVOutputStream& AOst, AVPacket* APacket) {
    AVFormatContext* oc = Foutput_files[AOst.file_index].Context;
    // A chunk's first packet (in the encoder's time base): what its piece's times are counted
    // from when joined.
    if (FChunkSeam && !FChunkResult.FirstPts && AOst.encoding_needed &&
        AOst.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        FChunkResult.FirstPts = APacket->pts;
    APacket->stream_index = AOst.index;
    av::av_packet_rescale_ts(APacket, AOst.PacketTimeBase(), AOst.st->time_base);
    APacket->time_base = AOst.st->time_base;

    // Decoding time stamps must grow: where a join or a container's shift makes one step back,
    // it is moved just past the previous one (and the presentation time with it when needed).
    TMuxStreamState& mux = AOst.Mux();
    if (APacket->dts != AV_NOPTS_VALUE && mux.last_dts != AV_NOPTS_VALUE && !(oc->oformat->flags & AVFMT_NOTIMESTAMPS)) {
        const std::int64_t least = mux.last_dts + ((oc->oformat->flags & AVFMT_TS_NONSTRICT) ? 0 : 1);
        if (APacket->dts < least) {
            Log(TLogLevel::llVerbose, "Non-monotonous DTS in output stream %d:%d; previous: %" PRId64
                ", current: %" PRId64 "; changing to %" PRId64,
                AOst.file_index, AOst.index, mux.last_dts, APacket->dts, least);
            APacket->dts = least;
            if (APacket->pts != AV_NOPTS_VALUE && APacket->pts < APacket->dts) APacket->pts = APacket->dts;
        }
    }
    const std::int64_t ts = APacket->pts != AV_NOPTS_VALUE ? APacket->pts : APacket->dts;
    if (ts != AV_NOPTS_VALUE) {
        const std::int64_t end = av::av_rescale_q(ts + std::max<std::int64_t>(APacket->duration, 0), AOst.st->time_base,
                                                  MicroSeconds);
        mux.next_position = std::max(mux.next_position, end);
    }
    if (APacket->dts != AV_NOPTS_VALUE) mux.last_dts = APacket->dts;
    ++AOst.wrote_packets;
    Step(TTaskStep::tsWrite);
    if (const int rc = av::av_interleaved_write_frame(oc, APacket); rc < 0)
        RaiseLibraryFailure("av_interleaved_write_frame()", rc, oc->pb);
}

}  // namespace vidorra
