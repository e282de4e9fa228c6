// The per-stream output paths of a conversion: what is prepared for a copied or an encoded output
// stream, the packet copy, and the common packet writer (bitstream filters, then the muxer).
//
// Re-encoding (audio, video and subtitle encoders, the filter graph, resampling, hooks and
// previews) is the next step of the engine: SetupEncoding and the Encode*/FlushEncoder/
// RestartEncoder functions below are where it goes. Until then a task whose output stream needs
// an encoder fails at set-up with a clear message, before any header is written.
#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "FFLoad.h"
#include "FFUtils.h"
#include "FFmpeg.h"

namespace vidorra {

namespace {

std::string Printf(const char* AFormat, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* AFormat, ...) {
    va_list args;
    va_start(args, AFormat);
    char buffer[2048];
    std::vsnprintf(buffer, sizeof buffer, AFormat, args);
    va_end(args);
    return buffer;
}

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
            if (FPostHooks.Contains(TPostHook::phPreview) || FPostHooks.Contains(TPostHook::phBitmap))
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
    if (const int rc = av::av_bsf_init(bsf); rc < 0) throw FFmpegException(ErrorText(chain, rc));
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
    TPacketPtr packet(av::av_packet_clone(APacket));
    if (!packet) throw FFmpegException("av_mallocz fail");
    packet->pts = APacket->pts != AV_NOPTS_VALUE ? av::av_rescale_q(APacket->pts, inTb, outTb) - start : AV_NOPTS_VALUE;
    packet->dts = (APacket->dts != AV_NOPTS_VALUE ? av::av_rescale_q(APacket->dts, inTb, outTb)
                                                   : av::av_rescale_q(AIst.pts, MicroSeconds, outTb)) -
                  start;
    packet->duration = av::av_rescale_q(APacket->duration, inTb, outTb);
    packet->time_base = outTb;
    WriteOutputPacket(AOst, packet.get());
    ++AOst.frame_number;
}

// ---- encoding (next step of the engine) ----

void TCustomFFmpeg::SetupEncoding(TAVOutputStream& AOst, TAVInputStream& AIst) {
    AOst.encoding_needed = true;
    AIst.decoding_needed = true;
    const AVMediaType type = AOst.Encoder() ? AOst.Encoder()->codec_type : AIst.st->codecpar->codec_type;
    throw FFmpegException(Printf("Re-encoding is not yet supported (output stream #%d.%d (%s)); use stream copy",
                                 AOst.file_index, AOst.index, MediaTypeName(type).c_str()));
}

void TCustomFFmpeg::EncodeAudio(TAVOutputStream& AOst, TAVInputStream&, const AVFrame*) {
    throw FFmpegException(Printf("Audio encoding is not yet supported (output stream #%d.%d)", AOst.file_index, AOst.index));
}

void TCustomFFmpeg::EncodeVideo(TAVOutputStream& AOst, TAVInputStream&, const AVFrame*) {
    throw FFmpegException(Printf("Video encoding is not yet supported (output stream #%d.%d)", AOst.file_index, AOst.index));
}

void TCustomFFmpeg::EncodeSubtitle(TAVOutputStream& AOst, TAVInputStream&, const AVSubtitle*, std::int64_t) {
    throw FFmpegException(
        Printf("Subtitle encoding is not yet supported (output stream #%d.%d)", AOst.file_index, AOst.index));
}

void TCustomFFmpeg::FlushEncoder(TAVOutputStream& AOst) {
    throw FFmpegException(Printf("Encoding is not yet supported (output stream #%d.%d)", AOst.file_index, AOst.index));
}

void TCustomFFmpeg::RestartEncoder(TAVOutputStream& AOst) {
    throw FFmpegException(Printf("Encoding is not yet supported (output stream #%d.%d)", AOst.file_index, AOst.index));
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
            ErrorText(Printf("%s failed for stream %d, codec %s", bsf->filter->name, AOst.index, codec), ACode);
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
            failed(rc);
            break;
        }
        MuxPacket(AOst, filtered.get());
        av::av_packet_unref(filtered.get());
    }
}

void TCustomFFmpeg::MuxPacket(TAVOutputStream& AOst, AVPacket* APacket) {
    AVFormatContext* oc = Foutput_files[AOst.file_index].Context;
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
    if (const int rc = av::av_interleaved_write_frame(oc, APacket); rc < 0)
        throw FFmpegException(ErrorText("av_interleaved_write_frame()", rc));
}

}  // namespace vidorra
