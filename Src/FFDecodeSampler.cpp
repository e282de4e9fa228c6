/*
 * Decodes pictures of one video stream at chosen times and hands each to a callback as 8-bit luma
 * and chroma planes. Open loads the file, keeps one video stream, has the demuxer drop the others
 * and opens a one-thread decoder; the sampling calls return 0 until it has succeeded. For each
 * time, DecodeNear seeks to a key frame and either decodes it alone or decodes on towards the
 * time, then Hand builds the planes and calls back. TState carries what these share across calls:
 * the reader, the decoder, scratch buffers, the last handed timestamp and the pixels spent
 * decoding forward.
 */
#include "FFDecodeSampler.h"

#include <algorithm>
#include <array>

#include "FFDecode.h"
#include "FFPtr.h"

namespace vidorra {

namespace {

// Packets of the stream read after a seek while looking for a key frame; past them the decoder
// starts from whatever came (a demuxer that marks no key frames).
constexpr int MaxPacketsToKeyFrame = 250;

// Uses the decode timestamp when the packet has no presentation timestamp, and gives
// AV_NOPTS_VALUE when it has neither.
std::int64_t TimeOf(const AVPacket* APacket) { return APacket->pts != AV_NOPTS_VALUE ? APacket->pts : APacket->dts; }

// How the planes of a pixel format are read: straight from the decoded picture (8-bit planar YUV or
// grey), shifted down from 9 to 16 bits, or converted by the scaler (packed, semi-planar, RGB and
// the rest).
enum class TPlaneAccess { Direct, Shifted, Converted };

// The planes looked at: luma, and the two chroma planes of a picture in colour (alpha is not).
int PlanesOf(const AVPixFmtDescriptor* ADescriptor) { return ADescriptor->nb_components >= 3 ? 3 : 1; }

// A format is plain only when each looked-at component sits alone at the start of its own plane,
// with its plane equal to its index and no offset or shift. All components must share luma's depth
// and take 1 byte per sample at 8 bits or 2 bytes above that. So yuv420p is Direct, yuv420p10le is
// Shifted, and nv12, whose two chroma components share one plane, is Converted.
TPlaneAccess PlaneAccessOf(AVPixelFormat AFormat) {
    const AVPixFmtDescriptor* d = av::av_pix_fmt_desc_get(AFormat);
    // RGB, paletted, hardware, bitstream, Bayer and big-endian layouts always go to the scaler;
    // the shifted path reads samples as native 16-bit words.
    constexpr std::uint64_t notYuv = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL |
                                     AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_BAYER;
    // A format without a descriptor is converted as well.
    if (!d || (d->flags & notYuv)) return TPlaneAccess::Converted;
    const int depth = d->comp[0].depth;
    if (depth < 8 || depth > 16) return TPlaneAccess::Converted;
    for (int c = 0; c < PlanesOf(d); ++c) {
        const AVComponentDescriptor& comp = d->comp[c];
        const bool plain = comp.plane == c && comp.offset == 0 && comp.shift == 0 && comp.depth == depth &&
                           comp.step == (depth == 8 ? 1 : 2);
        if (!plain) return TPlaneAccess::Converted;
    }
    return depth == 8 ? TPlaneAccess::Direct : TPlaneAccess::Shifted;
}

// The YUVJ formats are full range by definition, whatever the frame's range field says; every
// other format relies on color_range.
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

// Open replaces the whole state, which also resets LastHanded and BudgetUsed.
struct TPictureSampler::TState {
    TCustomDecoder Probe;  // opens the file with the probe's rules and owns the context
    // Borrowed from Probe, which owns it; Stream likewise points into it. Both stay null until
    // Open succeeds.
    AVFormatContext* Context = nullptr;
    AVStream* Stream = nullptr;
    TCodecContextPtr Codec;
    TPacketPtr Packet = MakePacket();
    TFramePtr Frame = MakeFrame();   // the picture to hand out
    TFramePtr Latest = MakeFrame();  // while decoding on: the last picture before the time
    TSwsContextPtr Scaler;
    // Reused from picture to picture. The plane pointers handed to the callback point into these
    // or into Frame, so they hold only during the callback.
    std::array<std::vector<std::uint8_t>, 3> Planes;  // planes made from a picture that is not plain 8-bit
    // Stream-tick timestamp of the last picture handed, compared so the same picture is not handed
    // twice in a row.
    std::int64_t LastHanded = AV_NOPTS_VALUE;
    // Pixels decoded while going on past key frames, summed over every Sample call on this state
    // and compared with FForwardBudget.
    std::int64_t BudgetUsed = 0;

    std::int64_t StartTime() const { return Stream->start_time != AV_NOPTS_VALUE ? Stream->start_time : 0; }
    // Converts microseconds from the stream's start into stream ticks. For example, 2,000,000 with
    // time base 1/90000 and start 3600 gives 3600 + 180000 = 183600.
    std::int64_t ToStream(std::int64_t AMicroseconds) const {
        return StartTime() + av::av_rescale_q(AMicroseconds, AV_TIME_BASE_Q, Stream->time_base);
    }
    std::int64_t ToMicroseconds(std::int64_t ATime) const {
        // The reverse conversion; a missing time becomes 0.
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
            // On true, Packet holds a reference that the caller must release before the next read.
            // Packets of other streams are released here.
            if (Packet->stream_index == Stream->index) return true;
            av::av_packet_unref(Packet.get());
        }
    }
};

TPictureSampler::TPictureSampler(const std::atomic<bool>* ACancel) : FCancel(ACancel) {}

TPictureSampler::~TPictureSampler() = default;

// 0 until Open has found the stream.
int TPictureSampler::Width() const { return FState && FState->Stream ? FState->Stream->codecpar->width : 0; }
int TPictureSampler::Height() const { return FState && FState->Stream ? FState->Stream->codecpar->height : 0; }

int TPictureSampler::ChromaShiftX() const {
    // Taken from the decoder's pixel format; a format without a descriptor gives 0. A 4:2:0 format
    // gives 1 in both directions.
    const AVPixFmtDescriptor* d = FState && FState->Codec ? av::av_pix_fmt_desc_get(FState->Codec->pix_fmt) : nullptr;
    return d ? d->log2_chroma_w : 0;
}

int TPictureSampler::ChromaShiftY() const {
    const AVPixFmtDescriptor* d = FState && FState->Codec ? av::av_pix_fmt_desc_get(FState->Codec->pix_fmt) : nullptr;
    return d ? d->log2_chroma_h : 0;
}

TPictureOrientation TPictureSampler::Orientation() const {
    return FState && FState->Stream ? PictureOrientation(FState->Stream) : TPictureOrientation{};
}

// Microseconds, from the stream's own duration when known, otherwise the container's. Gives -1
// when neither is positive or nothing is open.
std::int64_t TPictureSampler::Duration() const {
    if (!FState || !FState->Stream) return -1;
    if (FState->Stream->duration > 0) return av::av_rescale_q(FState->Stream->duration, FState->Stream->time_base, AV_TIME_BASE_Q);
    return FState->Context->duration > 0 ? FState->Context->duration : -1;
}

bool TPictureSampler::Open(const std::string& AFileName) {
    // Replaced first, so a failed Open leaves a state without a codec and the sampling calls
    // return 0.
    FState = std::make_unique<TState>();
    const TInterruptRegistration interrupt(this, [](void* ASelf) { return static_cast<TPictureSampler*>(ASelf)->Cancelled(); });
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
    // The stream must report a positive size, since Hand compares every picture with it.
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
    // Lets the decoder give best_effort_timestamp in stream ticks, the unit that ATarget and
    // LastHanded use.
    codec->pkt_timebase = st->time_base;
    codec->thread_count = 1;  // pictures come out as soon as their packet is in
    if (av::avcodec_open2(codec.get(), decoder, nullptr) < 0) {
        FLastErrMsg = AFileName + ": the picture's codec cannot be decoded";
        return false;
    }
    // Stored only once everything has succeeded, so a set Codec means the sampler is ready.
    FState->Context = ctx;
    FState->Stream = st;
    FState->Codec = std::move(codec);
    return true;
}

// ATimes are microseconds from the stream's start. Returns how many of them produced a picture
// that was handed.
int TPictureSampler::Sample(const std::vector<std::int64_t>& ATimes, const TPictureProc& APicture) {
    if (!FState || !FState->Codec) return 0;
    const TInterruptRegistration interrupt(this, [](void* ASelf) { return static_cast<TPictureSampler*>(ASelf)->Cancelled(); });
    int handed = 0;
    for (std::size_t i = 0; i < ATimes.size() && !Cancelled(); ++i) {
        // A picture's share of the file reaches back half way to the previous time.
        const std::int64_t previous = i > 0 ? ATimes[i - 1] : 0;
        // With times of 10 s then 20 s, the second slot starts at 15 s. The first starts at 5 s,
        // since the time before it counts as 0.
        const std::int64_t slotStart = previous + (ATimes[i] - previous) / 2;
        // A time whose decode fails, or whose picture Hand refuses, is not counted.
        if (DecodeNear(FState->ToStream(ATimes[i]), FState->ToStream(slotStart)) && Hand(APicture)) ++handed;
    }
    return handed;
}

// ATarget and ASlotStart are in stream ticks. Returns true with the chosen picture in Frame, and
// false when nothing is to be handed.
bool TPictureSampler::DecodeNear(std::int64_t ATarget, std::int64_t ASlotStart) {
    TState& s = *FState;
    AVCodecContext* codec = s.Codec.get();
    AVPacket* pkt = s.Packet.get();
    AVFrame* frame = s.Frame.get();
    // The backward seek asks for the key frame at or before the target; if it fails, a seek
    // without the flag is tried.
    if (av::av_seek_frame(s.Context, s.Stream->index, ATarget, AVSEEK_FLAG_BACKWARD) < 0 &&
        av::av_seek_frame(s.Context, s.Stream->index, ATarget, 0) < 0)
        return false;
    // Drops whatever the decoder still held from the previous time.
    av::avcodec_flush_buffers(codec);

    bool key = false;
    // Reads up to MaxPacketsToKeyFrame + 1 packets and drops non-key ones, except the last, which
    // stays in Packet so decoding can start from it. key stays false when no packet was marked.
    for (int skipped = 0; !key && skipped <= MaxPacketsToKeyFrame; ++skipped) {
        if (Cancelled() || !s.ReadPacket()) return false;
        key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        if (!key && skipped < MaxPacketsToKeyFrame) av::av_packet_unref(pkt);
    }
    const std::int64_t keyTime = TimeOf(pkt);
    const std::int64_t pixels = std::int64_t{codec->width} * codec->height;
    // Each decoded picture costs width times height, e.g. 2,073,600 for 1920x1080.
    const bool budgetLeft = s.BudgetUsed + pixels <= FForwardBudget;
    // The key frame alone, unless it belongs to an earlier share of the file (or is no key frame).
    const bool forward = budgetLeft && (!key || (keyTime != AV_NOPTS_VALUE && keyTime < ASlotStart));
    // Nothing new to hand: either the key frame is the picture handed last, or no key frame was
    // found and the budget is spent.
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
        // Flushing after the drain lets the decoder accept packets again for the next time.
        av::avcodec_flush_buffers(codec);
        return got;
    }

    // Decoding on from the key frame to the time, within the budget.
    codec->skip_loop_filter = AVDISCARD_DEFAULT;
    // Holds the picture before the one being decoded, used only if the file ends first.
    AVFrame* latest = s.Latest.get();
    av::av_frame_unref(latest);
    bool draining = false;
    av::avcodec_send_packet(codec, pkt);
    av::av_packet_unref(pkt);
    for (;;) {
        while (av::avcodec_receive_frame(codec, frame) == 0) {
            s.BudgetUsed += pixels;
            const std::int64_t time = frame->best_effort_timestamp;
            // Hands the first picture at or past the target, or whichever picture used up the
            // budget, even if it lies before the target.
            if ((time != AV_NOPTS_VALUE && time >= ATarget) || s.BudgetUsed >= FForwardBudget) {
                av::avcodec_flush_buffers(codec);
                return true;
            }
            av::av_frame_unref(latest);
            av::av_frame_move_ref(latest, frame);
        }
        // After draining, the decoder has given out all it had, and the loop ends.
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
    // When no picture was decoded at all, nothing is handed.
    if (!latest->buf[0]) return false;
    av::av_frame_unref(frame);
    av::av_frame_move_ref(frame, latest);
    return true;
}

// Decodes on from wherever the reader stands, without seeking; just after Open that is the file's
// start. Hands up to ACount pictures in output order and returns how many Hand accepted. Refused
// pictures do not count towards ACount.
int TPictureSampler::SampleFromStart(int ACount, const TPictureProc& APicture) {
    if (!FState || !FState->Codec) return 0;
    const TInterruptRegistration interrupt(this, [](void* ASelf) { return static_cast<TPictureSampler*>(ASelf)->Cancelled(); });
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
        // Once the end of input has been sent and no picture remains, there is nothing more to
        // decode.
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

// Returns false and hands nothing for a repeated or resized picture, or when no scaler can be
// made. The frame is released in every case.
bool TPictureSampler::Hand(const TPictureProc& APicture) {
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
    const auto format = static_cast<AVPixelFormat>(f->format);
    const AVPixFmtDescriptor* d = av::av_pix_fmt_desc_get(format);
    TSampledPicture picture;
    // Limited-range video puts black at 16; full range puts it at 0.
    picture.Black = FullRange(f) ? 0 : 16;
    std::array<TSamplePlane*, 3> planes{&picture.Luma, &picture.Cb, &picture.Cr};
    const auto planeSize = [&](int AIndex, TSamplePlane& APlane) {
        const int shiftX = AIndex == 0 ? 0 : d->log2_chroma_w, shiftY = AIndex == 0 ? 0 : d->log2_chroma_h;
        // Negating before the shift rounds up: a width of 1919 with shift 1 gives -(-1919 >> 1) =
        // 960.
        APlane.Width = -((-f->width) >> shiftX);  // rounded up, as the chroma planes are
        APlane.Height = -((-f->height) >> shiftY);
    };
    switch (PlaneAccessOf(format)) {
        case TPlaneAccess::Direct:
            for (int c = 0; c < PlanesOf(d); ++c) {
                TSamplePlane& plane = *planes[static_cast<std::size_t>(c)];
                planeSize(c, plane);
                // Direct planes point into the frame and hold until it is released after the
                // callback.
                plane.Data = f->data[c];
                plane.Stride = f->linesize[c];
            }
            picture.ChromaShiftX = d->log2_chroma_w;
            picture.ChromaShiftY = d->log2_chroma_h;
            break;
        case TPlaneAccess::Shifted: {
            // 10-bit samples move down by 2, so 1023 becomes 255; min clamps values above the
            // nominal range.
            const int shift = d->comp[0].depth - 8;
            for (int c = 0; c < PlanesOf(d); ++c) {
                TSamplePlane& plane = *planes[static_cast<std::size_t>(c)];
                planeSize(c, plane);
                std::vector<std::uint8_t>& made = s.Planes[static_cast<std::size_t>(c)];
                // Packed at the plane's own width, so Stride equals Width.
                made.resize(static_cast<std::size_t>(plane.Width) * static_cast<std::size_t>(plane.Height));
                for (int y = 0; y < plane.Height; ++y) {
                    const auto* in = reinterpret_cast<const std::uint16_t*>(f->data[c] + std::ptrdiff_t{y} * f->linesize[c]);
                    std::uint8_t* out = made.data() + std::ptrdiff_t{y} * plane.Width;
                    for (int x = 0; x < plane.Width; ++x) out[x] = static_cast<std::uint8_t>(std::min(in[x] >> shift, 255));
                }
                plane.Data = made.data();
                plane.Stride = plane.Width;
            }
            picture.ChromaShiftX = d->log2_chroma_w;
            picture.ChromaShiftY = d->log2_chroma_h;
            break;
        }
        case TPlaneAccess::Converted: {
            // Full-range 4:4:4: black is 0 and no colour 128 whatever the source.
            s.Scaler.reset(av::sws_getCachedContext(s.Scaler.release(), f->width, f->height, format, f->width, f->height,
                                                    AV_PIX_FMT_YUV444P, SWS_POINT, nullptr, nullptr, nullptr));
            if (!s.Scaler) {
                av::av_frame_unref(f);
                return false;
            }
            int* inverse = nullptr;
            int* table = nullptr;
            int sourceRange = 0, targetRange = 0, brightness = 0, contrast = 0, saturation = 0;
            // Keeps the scaler's matrices and picture settings but sets the output range to full.
            // For a full-range picture the input range is set to full too, so the planes match
            // Black = 0.
            if (av::sws_getColorspaceDetails(s.Scaler.get(), &inverse, &sourceRange, &table, &targetRange, &brightness,
                                             &contrast, &saturation) >= 0)
                av::sws_setColorspaceDetails(s.Scaler.get(), inverse, FullRange(f) ? 1 : sourceRange, table, 1, brightness,
                                             contrast, saturation);
            std::uint8_t* made[4] = {nullptr, nullptr, nullptr, nullptr};
            // The scaler writes three full-size planes; the fourth stride belongs to no plane.
            const int strides[4] = {f->width, f->width, f->width, 0};
            for (std::size_t c = 0; c < 3; ++c) {
                s.Planes[c].resize(static_cast<std::size_t>(f->width) * static_cast<std::size_t>(f->height));
                made[c] = s.Planes[c].data();
                *planes[c] = {made[c], f->width, f->width, f->height};
            }
            av::sws_scale(s.Scaler.get(), f->data, f->linesize, 0, f->height, made, strides);
            // No chroma shifts are set here, since every plane is full size.
            picture.Black = 0;
            break;
        }
    }
    // Recorded before the callback, which receives the time in microseconds from the stream's
    // start.
    s.LastHanded = time;
    APicture(picture, s.ToMicroseconds(time));
    // Releasing the frame ends the lifetime of the Direct plane pointers.
    av::av_frame_unref(f);
    return true;
}

}  // namespace vidorra
