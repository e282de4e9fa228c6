#include "FFDecodeSampler.h"

#include <algorithm>

#include "FFDecode.h"
#include "FFPtr.h"

namespace vidorra {

namespace {

// Packets of the stream read after a seek while looking for a key frame; past them the decoder
// starts from whatever came (a demuxer that marks no key frames).
constexpr int MaxPacketsToKeyFrame = 250;

std::int64_t TimeOf(const AVPacket* APacket) { return APacket->pts != AV_NOPTS_VALUE ? APacket->pts : APacket->dts; }

// How the luma plane of a pixel format is read: straight from the decoded picture (8-bit planar),
// shifted down from 9 to 16 bits, or converted by the scaler (packed, RGB and the rest).
enum class TLumaAccess { Direct, Shifted, Converted };

TLumaAccess LumaAccessOf(AVPixelFormat AFormat) {
    const AVPixFmtDescriptor* d = av::av_pix_fmt_desc_get(AFormat);
    constexpr std::uint64_t notYuv =
        AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_BE;
    if (!d || (d->flags & notYuv) || d->comp[0].plane != 0 || d->comp[0].offset != 0 || d->comp[0].shift != 0)
        return TLumaAccess::Converted;
    if (d->comp[0].step == 1 && d->comp[0].depth == 8) return TLumaAccess::Direct;
    if (d->comp[0].step == 2 && d->comp[0].depth > 8 && d->comp[0].depth <= 16) return TLumaAccess::Shifted;
    return TLumaAccess::Converted;
}

bool FullRange(const AVFrame* AFrame) {
    switch (AFrame->format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P: return true;
        default: return AFrame->color_range == AVCOL_RANGE_JPEG;
    }
}

}  // namespace

struct TLumaSampler::TState {
    TCustomDecoder Probe;  // opens the file with the probe's rules and owns the context
    AVFormatContext* Context = nullptr;
    AVStream* Stream = nullptr;
    TCodecContextPtr Codec;
    TPacketPtr Packet = MakePacket();
    TFramePtr Frame = MakeFrame();   // the picture to hand out
    TFramePtr Latest = MakeFrame();  // while decoding on: the last picture before the time
    TSwsContextPtr Gray;
    std::vector<std::uint8_t> Luma;  // a plane made from a picture that is not plain 8-bit luma
    std::int64_t LastHanded = AV_NOPTS_VALUE;
    std::int64_t BudgetUsed = 0;

    std::int64_t StartTime() const { return Stream->start_time != AV_NOPTS_VALUE ? Stream->start_time : 0; }
    std::int64_t ToStream(std::int64_t AMicroseconds) const {
        return StartTime() + av::av_rescale_q(AMicroseconds, AV_TIME_BASE_Q, Stream->time_base);
    }
    std::int64_t ToMicroseconds(std::int64_t ATime) const {
        return ATime == AV_NOPTS_VALUE ? 0 : av::av_rescale_q(ATime - StartTime(), Stream->time_base, AV_TIME_BASE_Q);
    }
    // The next packet of the stream into Packet; false at the end of the file, on an error or when
    // the reader is interrupted.
    bool ReadPacket() {
        for (;;) {
            const int rc = av::av_read_frame(Context, Packet.get());
            if (rc == AVERROR(EAGAIN)) {  // the context reads without blocking: no data yet
                av::av_usleep(10000);
                continue;
            }
            if (rc < 0) return false;
            if (Packet->stream_index == Stream->index) return true;
            av::av_packet_unref(Packet.get());
        }
    }
};

TLumaSampler::TLumaSampler(const std::atomic<bool>* ACancel) : FCancel(ACancel) {}

TLumaSampler::~TLumaSampler() = default;

int TLumaSampler::Width() const { return FState && FState->Stream ? FState->Stream->codecpar->width : 0; }
int TLumaSampler::Height() const { return FState && FState->Stream ? FState->Stream->codecpar->height : 0; }

int TLumaSampler::ChromaShiftX() const {
    const AVPixFmtDescriptor* d = FState && FState->Codec ? av::av_pix_fmt_desc_get(FState->Codec->pix_fmt) : nullptr;
    return d ? d->log2_chroma_w : 0;
}

int TLumaSampler::ChromaShiftY() const {
    const AVPixFmtDescriptor* d = FState && FState->Codec ? av::av_pix_fmt_desc_get(FState->Codec->pix_fmt) : nullptr;
    return d ? d->log2_chroma_h : 0;
}

TPictureOrientation TLumaSampler::Orientation() const {
    return FState && FState->Stream ? PictureOrientation(FState->Stream) : TPictureOrientation{};
}

std::int64_t TLumaSampler::Duration() const {
    if (!FState || !FState->Stream) return -1;
    if (FState->Stream->duration > 0) return av::av_rescale_q(FState->Stream->duration, FState->Stream->time_base, AV_TIME_BASE_Q);
    return FState->Context->duration > 0 ? FState->Context->duration : -1;
}

bool TLumaSampler::Open(const std::string& AFileName) {
    FState = std::make_unique<TState>();
    const TInterruptRegistration interrupt(this, [](void* ASelf) { return static_cast<TLumaSampler*>(ASelf)->Cancelled(); });
    try {
        if (!FState->Probe.LoadFile(AFileName)) {
            FLastErrMsg = FState->Probe.LastErrMsg();
            return false;
        }
    } catch (const EDecoderError& e) {
        FLastErrMsg = e.what();
        return false;
    }
    AVFormatContext* ctx = FState->Probe.FileHandle();
    const int index = ConversionVideoStream(ctx);
    if (index < 0 || ctx->streams[index]->codecpar->width <= 0 || ctx->streams[index]->codecpar->height <= 0) {
        FLastErrMsg = AFileName + ": the file has no picture";
        return false;
    }
    // The demuxer skips the packets of every other stream.
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        if (static_cast<int>(i) != index) ctx->streams[i]->discard = AVDISCARD_ALL;
    AVStream* st = ctx->streams[index];
    const AVCodec* decoder = av::avcodec_find_decoder(st->codecpar->codec_id);
    TCodecContextPtr codec(decoder ? av::avcodec_alloc_context3(decoder) : nullptr);
    if (!codec || av::avcodec_parameters_to_context(codec.get(), st->codecpar) < 0) {
        FLastErrMsg = AFileName + ": the picture's codec cannot be decoded";
        return false;
    }
    codec->pkt_timebase = st->time_base;
    codec->thread_count = 1;  // pictures come out as soon as their packet is in
    if (av::avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        FLastErrMsg = AFileName + ": the picture's codec cannot be decoded";
        return false;
    }
    FState->Context = ctx;
    FState->Stream = st;
    FState->Codec = std::move(codec);
    return true;
}

int TLumaSampler::Sample(const std::vector<std::int64_t>& ATimes, const TPictureProc& APicture) {
    if (!FState || !FState->Codec) return 0;
    const TInterruptRegistration interrupt(this, [](void* ASelf) { return static_cast<TLumaSampler*>(ASelf)->Cancelled(); });
    int handed = 0;
    for (std::size_t i = 0; i < ATimes.size() && !Cancelled(); ++i) {
        // A picture's share of the file reaches back half way to the previous time.
        const std::int64_t previous = i > 0 ? ATimes[i - 1] : 0;
        const std::int64_t slotStart = previous + (ATimes[i] - previous) / 2;
        if (DecodeNear(FState->ToStream(ATimes[i]), FState->ToStream(slotStart)) && Hand(APicture)) ++handed;
    }
    return handed;
}

bool TLumaSampler::DecodeNear(std::int64_t ATarget, std::int64_t ASlotStart) {
    TState& s = *FState;
    AVCodecContext* codec = s.Codec.get();
    AVPacket* pkt = s.Packet.get();
    AVFrame* frame = s.Frame.get();
    if (av::av_seek_frame(s.Context, s.Stream->index, ATarget, AVSEEK_FLAG_BACKWARD) < 0 &&
        av::av_seek_frame(s.Context, s.Stream->index, ATarget, 0) < 0)
        return false;
    av::avcodec_flush_buffers(codec);

    bool key = false;
    for (int skipped = 0; !key && skipped <= MaxPacketsToKeyFrame; ++skipped) {
        if (Cancelled() || !s.ReadPacket()) return false;
        key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        if (!key && skipped < MaxPacketsToKeyFrame) av::av_packet_unref(pkt);
    }
    const std::int64_t keyTime = TimeOf(pkt);
    const std::int64_t pixels = std::int64_t{codec->width} * codec->height;
    const bool budgetLeft = s.BudgetUsed + pixels <= FForwardBudget;
    // The key frame alone, unless it belongs to an earlier share of the file (or is no key frame).
    const bool forward = budgetLeft && (!key || (keyTime != AV_NOPTS_VALUE && keyTime < ASlotStart));
    if (!forward && (!key || (keyTime != AV_NOPTS_VALUE && keyTime == s.LastHanded))) {
        av::av_packet_unref(pkt);
        return false;
    }

    if (!forward) {
        // The key frame's packet, then the end of input: the decoder hands out the picture at once.
        codec->skip_loop_filter = AVDISCARD_ALL;  // deblocking changes nothing that matters here
        av::avcodec_send_packet(codec, pkt);
        av::av_packet_unref(pkt);
        av::avcodec_send_packet(codec, nullptr);
        const bool got = av::avcodec_receive_frame(codec, frame) == 0;
        av::avcodec_flush_buffers(codec);
        return got;
    }

    // Decoding on from the key frame to the time, within the budget.
    codec->skip_loop_filter = AVDISCARD_DEFAULT;
    AVFrame* latest = s.Latest.get();
    av::av_frame_unref(latest);
    bool draining = false;
    av::avcodec_send_packet(codec, pkt);
    av::av_packet_unref(pkt);
    for (;;) {
        while (av::avcodec_receive_frame(codec, frame) == 0) {
            s.BudgetUsed += pixels;
            const std::int64_t time = frame->best_effort_timestamp;
            if ((time != AV_NOPTS_VALUE && time >= ATarget) || s.BudgetUsed >= FForwardBudget) {
                av::avcodec_flush_buffers(codec);
                return true;
            }
            av::av_frame_unref(latest);
            av::av_frame_move_ref(latest, frame);
        }
        if (draining || Cancelled()) break;
        if (s.ReadPacket()) {
            av::avcodec_send_packet(codec, pkt);
            av::av_packet_unref(pkt);
        } else {
            av::avcodec_send_packet(codec, nullptr);
            draining = true;
        }
    }
    // The file ended before the time: its last picture.
    av::avcodec_flush_buffers(codec);
    if (!latest->buf[0]) return false;
    av::av_frame_unref(frame);
    av::av_frame_move_ref(frame, latest);
    return true;
}

int TLumaSampler::SampleFromStart(int ACount, const TPictureProc& APicture) {
    if (!FState || !FState->Codec) return 0;
    const TInterruptRegistration interrupt(this, [](void* ASelf) { return static_cast<TLumaSampler*>(ASelf)->Cancelled(); });
    TState& s = *FState;
    AVCodecContext* codec = s.Codec.get();
    codec->skip_loop_filter = AVDISCARD_DEFAULT;
    int handed = 0;
    bool draining = false;
    while (handed < ACount && !Cancelled()) {
        if (av::avcodec_receive_frame(codec, s.Frame.get()) == 0) {
            if (Hand(APicture)) ++handed;
            continue;
        }
        if (draining) break;
        if (s.ReadPacket()) {
            av::avcodec_send_packet(codec, s.Packet.get());
            av::av_packet_unref(s.Packet.get());
        } else {
            av::avcodec_send_packet(codec, nullptr);
            draining = true;
        }
    }
    return handed;
}

bool TLumaSampler::Hand(const TPictureProc& APicture) {
    TState& s = *FState;
    AVFrame* f = s.Frame.get();
    const AVCodecParameters* par = s.Stream->codecpar;
    const std::int64_t time = f->best_effort_timestamp;
    // A picture of another size (the stream changes size) says nothing about the stream's bars.
    const bool repeated = time != AV_NOPTS_VALUE && time == s.LastHanded;
    const bool usable = f->width == par->width && f->height == par->height && !repeated;
    if (!usable) {
        av::av_frame_unref(f);
        return false;
    }
    TLumaPlane plane;
    plane.Width = f->width;
    plane.Height = f->height;
    plane.Black = FullRange(f) ? 0 : 16;
    const auto format = static_cast<AVPixelFormat>(f->format);
    switch (LumaAccessOf(format)) {
        case TLumaAccess::Direct:
            plane.Data = f->data[0];
            plane.Stride = f->linesize[0];
            break;
        case TLumaAccess::Shifted: {
            const int shift = av::av_pix_fmt_desc_get(format)->comp[0].depth - 8;
            s.Luma.resize(static_cast<std::size_t>(f->width) * f->height);
            for (int y = 0; y < f->height; ++y) {
                const auto* in = reinterpret_cast<const std::uint16_t*>(f->data[0] + std::ptrdiff_t{y} * f->linesize[0]);
                std::uint8_t* out = s.Luma.data() + std::ptrdiff_t{y} * f->width;
                for (int x = 0; x < f->width; ++x) out[x] = static_cast<std::uint8_t>(std::min(in[x] >> shift, 255));
            }
            plane.Data = s.Luma.data();
            plane.Stride = f->width;
            break;
        }
        case TLumaAccess::Converted: {
            s.Gray.reset(av::sws_getCachedContext(s.Gray.release(), f->width, f->height, format, f->width, f->height,
                                                  AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr, nullptr));
            if (!s.Gray) {
                av::av_frame_unref(f);
                return false;
            }
            // Full-range grey: black is 0 whatever the source.
            int* inverse = nullptr;
            int* table = nullptr;
            int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
            if (av::sws_getColorspaceDetails(s.Gray.get(), &inverse, &sourceRange, &table, &targetRange, &brightness,
                                             &contrast, &saturation) >= 0)
                av::sws_setColorspaceDetails(s.Gray.get(), inverse, FullRange(f) ? 1 : sourceRange, table, 1, brightness,
                                             contrast, saturation);
            s.Luma.resize(static_cast<std::size_t>(f->width) * f->height);
            std::uint8_t* planes[4] = {s.Luma.data(), nullptr, nullptr, nullptr};
            const int strides[4] = {f->width, 0, 0, 0};
            av::sws_scale(s.Gray.get(), f->data, f->linesize, 0, f->height, planes, strides);
            plane.Data = s.Luma.data();
            plane.Stride = f->width;
            plane.Black = 0;
            break;
        }
    }
    s.LastHanded = time;
    APicture(plane, s.ToMicroseconds(time));
    av::av_frame_unref(f);
    return true;
}

}  // namespace vidorra
