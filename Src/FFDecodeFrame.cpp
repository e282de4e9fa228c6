// Decoding of single pictures and audio blocks, stepping by frames and key frames, and seeking.
//
// The codecs are driven with the send/receive calls. When the reader meets the end of the input the
// codec is drained first, so the pictures and samples it still holds are handed out before the end
// of the stream is reported.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "FFDecode.h"
#include "FFUtils.h"

namespace vidorra {

namespace {

// Compares two C strings without regard to ASCII letter case, so "IMAGE2" matches "image2". Either
// pointer null answers false. The last check makes a prefix fail: "image" against "image2" stops
// with *A at the terminator and *B at '2', so the result is false.
bool SameText(const char* A, const char* B) {
    if (!A || !B) return false;
    for (; *A && *B; ++A, ++B)
        if (std::tolower(static_cast<unsigned char>(*A)) != std::tolower(static_cast<unsigned char>(*B))) return false;
    return *A == *B;
}

}  // namespace

// Everything the decoder owns for decoding; freed with the decoder or when the file closes.
struct TFFDecoder::TDecoderState {
    // The video codec context and, below it, the stream index it was opened for; OpenCodec reuses
    // the context only while that index matches the stream asked for.
    TCodecContextPtr Video;
    int VideoStream = -1;
    bool VideoDraining = false;  // the end of input was sent to the video codec
    TCodecContextPtr Audio;
    int AudioStream = -1;
    bool AudioDraining = false;
    // One frame is shared by video and audio decoding; each user unreferences it before returning,
    // so it holds no data between calls.
    TFramePtr Frame;  // made with the first codec (the libraries may load after the decoder is created)
    TPacketPtr Packet;

    // One contiguous copy of the last picture's planes; FFrameInfo.Buffer and FFrameInfo.Picture
    // point into it.
    TAVMemoryPtr<std::uint8_t> Picture;  // the stored picture's planes
    // Bytes allocated in Picture. It only grows: StorePicture reallocates when a larger picture
    // arrives and keeps the buffer for smaller ones.
    int PictureCapacity = 0;
    TFormatConverter Converter;          // bitmaps of the stored picture

    // Audio conversion: one context, made either as a plain sample-format converter (same channels
    // and rate) or as a resampler.
    enum class TConversion { None, Convert, Resample };
    // Records which kind of context Swr was built as, so ConvertAudio rebuilds it when the needed
    // kind changes.
    TConversion Conversion = TConversion::None;
    TSwrContextPtr Swr;
    // Collects every converted frame of one packet; DecodeAudio clears it first, and
    // FWaveInfo.Buffer points into it until the next DecodeAudio.
    std::vector<std::uint8_t> Output;  // the last audio block in the desired format

    // Deinterlacing: a small filter graph (buffer → pp=fd → buffersink) per picture geometry.
    TFilterGraphPtr Deinterlacer;
    // Pointers into the graph, not owned; they become invalid with the graph and are set to
    // nullptr whenever it is dropped.
    AVFilterContext* DeinterlaceSource = nullptr;
    AVFilterContext* DeinterlaceSink = nullptr;
    // The geometry and pixel format the graph was configured for; a frame that differs in any of
    // them makes DeinterlaceFrame build a new graph.
    int DeinterlaceWidth = 0, DeinterlaceHeight = 0, DeinterlaceFormat = -1;
    // Receives the filtered picture; its planes are swapped into the decoded frame and the frame
    // is then unreferenced for reuse.
    TFramePtr Deinterlaced;
};

// The state is allocated once here and deleted only in the destructor; ResetDecoding and CloseFile
// empty it but keep the object.
TFFDecoder::TFFDecoder() : FState(new TDecoderState) {}

TFFDecoder::~TFFDecoder() {
    // Codec contexts, the filter graph and the resampler are released while FState still exists,
    // before the state object itself is deleted.
    ResetDecoding();
    delete FState;
}

// Returns to the no-codec state: the next Decode or DecodeAudio resolves its stream again and
// reopens the codec. The shared frame, packet, picture buffer and converter are kept for reuse.
// FEOF is cleared so a new or reattached file can be read.
void TFFDecoder::ResetDecoding() {
    FState->Video.reset();
    FState->VideoStream = -1;
    FState->VideoDraining = false;
    FState->Audio.reset();
    FState->AudioStream = -1;
    FState->AudioDraining = false;
    FState->Deinterlacer.reset();
    FState->DeinterlaceSource = FState->DeinterlaceSink = nullptr;
    DropAudioConversion();
    ClearFrameInfo();
    ClearWaveInfo();
    FDecodeIndex = FDesireAudioIndex = -1;
    FEOF = false;
}

void TFFDecoder::CloseFile() {
    // Codecs opened for streams of the current context are freed before the base class closes that
    // context.
    ResetDecoding();
    TCustomDecoder::CloseFile();
}

void TFFDecoder::SetFileHandle(AVFormatContext* AValue) {
    // Attaching the context already in use does nothing, so open codecs and decoded results
    // survive.
    if (AValue == FFileHandle) return;
    ResetDecoding();
    TCustomDecoder::SetFileHandle(AValue);
}

void TFFDecoder::UpdateFileInfo() {
    TCustomDecoder::UpdateFileInfo();
    // The seek stream: the first video stream, else the first audio stream, else -1. Seek converts
    // its microsecond targets into this stream's time base.
    FSeekIndex = FirstVideoStreamIndex() >= 0 ? FirstVideoStreamIndex() : FirstAudioStreamIndex();
    FSeekStartTime = 0;
    if (!FFileHandle) return;
    // With a seek stream the start is in that stream's time base; with -1 it is the container
    // start, which the format library keeps in AV_TIME_BASE units.
    const std::int64_t start =
        FSeekIndex >= 0 ? FFileHandle->streams[FSeekIndex]->start_time : FFileHandle->start_time;
    // An unknown start counts as 0, so Seek adds nothing to its target.
    FSeekStartTime = start == AV_NOPTS_VALUE ? 0 : start;
}

void TFFDecoder::ClearFrameInfo() {
    FFrameInfo = TFrameInfo();
    // The previous picture's time and position are forgotten too, so after a seek the stepping
    // methods see only pictures decoded since.
    FLastPTS = AV_NOPTS_VALUE;
    FLastPosition = -1;
}

void TFFDecoder::ClearWaveInfo() {
    FWaveInfo = TWaveInfo();
    // No bytes remain to be handed out, so the next ReadAudio decodes a new block.
    FAudioRemaining = 0;
}

void TFFDecoder::DropAudioConversion() {
    FState->Swr.reset();
    // Without a context, ConvertAudio builds a new one from the current desired settings at the
    // next frame.
    FState->Conversion = TDecoderState::TConversion::None;
}

// Only a change drops the conversion. A block already in WaveInfo keeps the old layout until the
// next DecodeAudio.
void TFFDecoder::SetDesireAudioChannels(int AValue) {
    if (AValue == FDesireAudioChannels) return;
    FDesireAudioChannels = AValue;
    DropAudioConversion();
}

void TFFDecoder::SetDesireAudioSampleRate(int AValue) {
    if (AValue == FDesireAudioSampleRate) return;
    FDesireAudioSampleRate = AValue;
    DropAudioConversion();
}

void TFFDecoder::SetDesireAudioSampleFormat(AVSampleFormat AValue) {
    // Blocks are handed out interleaved.
    const AVSampleFormat packed = av::av_get_packed_sample_fmt(AValue);
    if (packed == FDesireAudioSampleFormat) return;
    FDesireAudioSampleFormat = packed;
    DropAudioConversion();
}

void TFFDecoder::SetBitmapBitsPixel(int AValue) {
    try {
        // The converter validates the depth; its invalid_argument is rethrown as the decoder's
        // error type.
        FState->Converter.SetBitsPixel(AValue);
    } catch (const std::invalid_argument& e) {
        throw EDecoderError(e.what());
    }
    // Stores what the converter kept rather than AValue, so the getter reports the depth actually
    // used.
    FBitmapBitsPixel = FState->Converter.BitsPixel();
}

bool TFFDecoder::ConvertPicture(bool AToBitmap) {
    if (!FFrameInfo.Ready) {
        Report(TLogLevel::llError, "picture not ready, please decode first");
        return false;
    }
    // Converts the picture stored in the decoder's own buffer, so the result reflects the last
    // Decode until the next one overwrites it.
    if (FState->Converter.PictureToRGB(FFrameInfo.Picture, static_cast<AVPixelFormat>(FFrameInfo.PixFmt), AToBitmap,
                                       FFrameInfo.Height, FFrameInfo.Width))
        return true;
    // Report copies the converter's message into LastErrMsg as well as logging it.
    Report(TLogLevel::llError, FState->Converter.LastErrMsg());
    return false;
}

bool TFFDecoder::CopyToBitmap(QImage& ABitmap) {
    if (ConvertPicture(true)) {
        ABitmap = FState->Converter.Bitmap();
        return true;
    }
    // The placeholder takes the converter's last bitmap format, or BGR888 when the converter has
    // made none yet.
    const QImage::Format format = FState->Converter.Bitmap().format() == QImage::Format_Invalid
                                      ? QImage::Format_BGR888
                                      : FState->Converter.Bitmap().format();
    // Each side is at least 1: before any decode Width and Height are 0, which gives a 1×1 black
    // image.
    ABitmap = QImage(std::max(FFrameInfo.Width, 1), std::max(FFrameInfo.Height, 1), format);
    ABitmap.fill(Qt::black);
    return false;
}

// The pointer refers to the converter's DIB, so a later GetBitmapPtr or CopyToBitmap replaces what
// it describes.
const TDIB* TFFDecoder::GetBitmapPtr() { return ConvertPicture(false) ? &FState->Converter.DIB() : nullptr; }

std::int64_t TFFDecoder::Position() {
    if (!FFileHandle || !FFileHandle->pb) {
        Report(TLogLevel::llWarning, "cannot get position");
        return -1;
    }
    // Seeking by 0 from SEEK_CUR moves nothing and answers the reader's current byte offset.
    return av::avio_seek(FFileHandle->pb, 0, SEEK_CUR);
}

// Decoding and seeking read from or move the context, so an attached context that is not owned is
// refused. The message is logged first, then thrown.
void TFFDecoder::RequireOwned() {
    if (Owned()) return;
    const char* message = "file cannot be seeked, handle is readonly.";
    Report(TLogLevel::llWarning, std::string(message));
    throw EDecoderError(message);
}

// Resolves the stream for decoding. RequireOwned throws rather than returning nullptr for an
// attached context. Switching streams clears the stored picture or audio block, so no result of
// the old stream is read as the new one. OpenCodec later sees a different index and reopens the
// codec. Example: FDecodeIndex 0 and Decode(2) on a video stream 2 clears FFrameInfo and sets
// FDecodeIndex to 2.
AVStream* TFFDecoder::ResolveStream(int AStreamIndex, bool AAudio) {
    if (!CheckFileLoaded()) return nullptr;
    RequireOwned();
    const int current = AAudio ? FDesireAudioIndex : FDecodeIndex;
    // A negative index means the stream in use; with none yet, -1 stays and StreamOfType picks the
    // first stream of the kind.
    if (AStreamIndex < 0) AStreamIndex = current >= 0 ? current : -1;
    AVStream* st = AAudio ? StreamOfType(AStreamIndex, AVMEDIA_TYPE_AUDIO, FirstAudioStreamIndex(), "audio")
                          : StreamOfType(AStreamIndex, AVMEDIA_TYPE_VIDEO, FirstVideoStreamIndex(), "video");
    if (!st || st->index == current) return st;
    if (AAudio) {
        ClearWaveInfo();
        DropAudioConversion();
        FDesireAudioIndex = st->index;
    } else {
        ClearFrameInfo();
        FDecodeIndex = st->index;
    }
    return st;
}

bool TFFDecoder::OpenCodec(AVStream* AStream, bool AAudio) {
    TCodecContextPtr& codec = AAudio ? FState->Audio : FState->Video;
    int& openIndex = AAudio ? FState->AudioStream : FState->VideoStream;
    // A codec already open for this stream is kept, together with its buffered pictures and
    // draining state.
    if (codec && openIndex == AStream->index) return true;
    codec.reset();
    openIndex = -1;
    (AAudio ? FState->AudioDraining : FState->VideoDraining) = false;

    // Made on first use rather than in the constructor, because the libraries may be loaded only
    // after the decoder exists.
    if (!FState->Frame) FState->Frame = MakeFrame();
    if (!FState->Packet) FState->Packet = MakePacket();
    if (!FState->Frame || !FState->Packet) {
        Report(TLogLevel::llError, "Error while opening codec for input file stream #%d", AStream->index);
        return false;
    }
    const AVCodecParameters* par = AStream->codecpar;
    // A video stream without a frame size is refused before any decoder is looked up.
    if (!AAudio && (par->width == 0 || par->height == 0)) {
        Report(TLogLevel::llError, "frame size of codec is invalid.");
        return false;
    }
    const AVCodec* decoder = av::avcodec_find_decoder(par->codec_id);
    if (!decoder) {
        Report(TLogLevel::llError, "Unsupported codec (id=%d) for input file stream #%d", par->codec_id, AStream->index);
        return false;
    }
    TCodecContextPtr ctx(av::avcodec_alloc_context3(decoder));
    // The comma expression sets pkt_timebase only after the parameters were copied, then opens the
    // codec. On any failure ctx frees the context, and codec stays empty with openIndex -1, so the
    // next call tries again.
    if (!ctx || av::avcodec_parameters_to_context(ctx.get(), par) < 0 ||
        (ctx->pkt_timebase = RepairedTimeBase(AStream), av::avcodec_open2(ctx.get(), decoder, nullptr) < 0)) {
        Report(TLogLevel::llError, "Error while opening codec for input file stream #%d", AStream->index);
        return false;
    }
    codec = std::move(ctx);
    openIndex = AStream->index;
    return true;
}

// Packets of other streams are unreferenced and skipped. On success the caller owns the held
// packet and must unreference it.
int TFFDecoder::ReadPacketOf(AVStream* AStream, AVPacket* APacket) {
    for (;;) {
        const int rc = av::av_read_frame(FFileHandle, APacket);
        if (rc >= 0) {
            if (APacket->stream_index == AStream->index) return 0;
            av::av_packet_unref(APacket);
            continue;
        }
        if (rc == AVERROR(EAGAIN)) {
            Report(TLogLevel::llInfo, "no data, please try again.");
            return rc;
        }
        // An I/O error flagged on the reader is answered as end of input too, so callers drain the
        // codec instead of failing.
        if (rc == AVERROR_EOF || (FFileHandle->pb && FFileHandle->pb->error)) return AVERROR_EOF;
        Report(TLogLevel::llInfo, "unknown error #%d.", rc);
        return rc;
    }
}

// Converts to microseconds counted from the stream start. Example: time base 1/90000, start_time
// 90000, ts 180000 gives 90000 ticks, which is 1,000,000 µs.
std::int64_t TFFDecoder::ToStreamMicroseconds(AVStream* AStream, std::int64_t ATimeStamp) const {
    if (AStream->start_time != AV_NOPTS_VALUE) ATimeStamp -= AStream->start_time;
    return av::av_rescale_q(ATimeStamp, RepairedTimeBase(AStream), AV_TIME_BASE_Q);
}

// ---- pictures -----------------------------------------------------------------------------------

bool TFFDecoder::Decode(int AStreamIndex) {
    AVStream* st = ResolveStream(AStreamIndex, false);
    if (!st) return false;
    // An "image2" input yields its picture once; later calls answer true with the stored picture
    // instead of reading.
    if (FFrameInfo.Ready && SameText(FFileHandle->iformat->name, "image2")) return true;  // a still is decoded once
    if (FEOF) {
        Report(TLogLevel::llInfo, "stream eof reached.");
        return false;
    }
    if (!OpenCodec(st, false)) return false;

    AVCodecContext* codec = FState->Video.get();
    AVFrame* frame = FState->Frame.get();
    AVPacket* pkt = FState->Packet.get();
    // The byte offset before this call reads anything; it is stored as FrameInfo.Position even
    // when the picture comes from frames the codec already held.
    const std::int64_t position = FFileHandle->pb ? av::avio_seek(FFileHandle->pb, 0, SEEK_CUR) : -1;
    for (;;) {
        // The codec is asked for a held picture before any packet is read, so pictures it buffered
        // are returned without consuming input.
        const int got = av::avcodec_receive_frame(codec, frame);
        if (got == 0) {
            FFLogger().Log(this, TLogLevel::llDebug, "pkt.st_idx=%d, dts=%lld, pts=%lld, flags=%d, pict_type=%d",
                           st->index, static_cast<long long>(frame->pkt_dts), static_cast<long long>(frame->pts),
                           frame->flags, static_cast<int>(frame->pict_type));
            // A deinterlacing failure switches the option off for later pictures; this picture is
            // stored as decoded.
            if (FDeinterlace && !DeinterlaceFrame(frame)) FDeinterlace = false;
            StorePicture(st, frame, position);
            // StorePicture has copied the planes, so the frame's references can go.
            av::av_frame_unref(frame);
            return true;
        }
        if (got == AVERROR_EOF) {  // drained: nothing more in this stream
            FEOF = true;
            Report(TLogLevel::llInfo, "stream eof reached.");
            return false;
        }
        // The codec wants input.
        const int rc = ReadPacketOf(st, pkt);
        // At end of input a null packet starts draining; the loop then keeps receiving until the
        // codec answers AVERROR_EOF.
        if (rc == AVERROR_EOF) {
            av::avcodec_send_packet(codec, nullptr);
            FState->VideoDraining = true;
            continue;
        }
        // EAGAIN and read errors answer false without setting FEOF, so a later call may try again.
        if (rc < 0) return false;
        const int sent = av::avcodec_send_packet(codec, pkt);
        if (sent < 0)  // a damaged packet: skip it, as the codec does
            FFLogger().Log(this, TLogLevel::llDebug, "%s", ErrorText("decode", sent).c_str());
        av::av_packet_unref(pkt);
    }
}

bool TFFDecoder::DeinterlaceFrame(AVFrame* AFrame) {
    TDecoderState& s = *FState;
    // Without the filter library the caller turns deinterlacing off.
    if (!SharedLoader().Loaded(TLibrary::avFilter)) {
        Report(TLogLevel::llError, "deinterlacing failed.");
        return false;
    }
    if (!s.Deinterlacer || s.DeinterlaceWidth != AFrame->width || s.DeinterlaceHeight != AFrame->height ||
        s.DeinterlaceFormat != AFrame->format) {
        s.Deinterlacer.reset(av::avfilter_graph_alloc());
        s.DeinterlaceSource = s.DeinterlaceSink = nullptr;
        if (!s.Deinterlacer) {
            Report(TLogLevel::llError, "deinterlace buffer malloc error.");
            return false;
        }
        char args[160];
        // The source's time base and pixel aspect are fixed at 1/1 because only the filtered
        // planes are taken back; the pixel format is passed as its numeric value.
        std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/1:pixel_aspect=1/1", AFrame->width,
                      AFrame->height, AFrame->format);
        AVFilterContext* last = nullptr;
        // The libraries' "fd" deinterlacer: the (-1 4 2 4 -1) vertical filter of the old picture call.
        if (av::avfilter_graph_create_filter(&s.DeinterlaceSource, av::avfilter_get_by_name("buffer"), "in", args,
                                             nullptr, s.Deinterlacer.get()) < 0 ||
            av::avfilter_graph_create_filter(&last, av::avfilter_get_by_name("pp"), "deinterlace", "fd", nullptr,
                                             s.Deinterlacer.get()) < 0 ||
            av::avfilter_graph_create_filter(&s.DeinterlaceSink, av::avfilter_get_by_name("buffersink"), "out", nullptr,
                                             nullptr, s.Deinterlacer.get()) < 0 ||
            av::avfilter_link(s.DeinterlaceSource, 0, last, 0) < 0 || av::avfilter_link(last, 0, s.DeinterlaceSink, 0) < 0 ||
            av::avfilter_graph_config(s.Deinterlacer.get(), nullptr) < 0) {
            s.Deinterlacer.reset();
            Report(TLogLevel::llError, "deinterlacing failed.");
            return false;
        }
        s.DeinterlaceWidth = AFrame->width;
        s.DeinterlaceHeight = AFrame->height;
        s.DeinterlaceFormat = AFrame->format;
    }
    if (!s.Deinterlaced) s.Deinterlaced = MakeFrame();
    AVFrame* out = s.Deinterlaced.get();
    if (!out) {
        Report(TLogLevel::llError, "deinterlace buffer malloc error.");
        return false;
    }
    // KEEP_REF leaves the decoded frame's own reference in place; the sink then gives back the
    // single filtered picture.
    if (av::av_buffersrc_add_frame_flags(s.DeinterlaceSource, AFrame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
        av::av_buffersink_get_frame(s.DeinterlaceSink, out) < 0) {
        // A failing graph is dropped, so the next frame builds a fresh one.
        s.Deinterlacer.reset();
        Report(TLogLevel::llError, "deinterlacing failed.");
        return false;
    }
    // Keep the decoded frame's properties, take the filtered planes.
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
        std::swap(AFrame->buf[i], out->buf[i]);
        std::swap(AFrame->data[i], out->data[i]);
        std::swap(AFrame->linesize[i], out->linesize[i]);
    }
    // After the swap `out` holds the original planes, and unreferencing it releases them.
    av::av_frame_unref(out);
    return true;
}

void TFFDecoder::StorePicture(AVStream* AStream, AVFrame* AFrame, std::int64_t APosition) {
    const auto fmt = static_cast<AVPixelFormat>(AFrame->format);
    // Alignment 1 gives the tightly packed size. Example: 640×480 yuv420p takes 640·480 +
    // 2·(320·240) = 460,800 bytes.
    const int size = av::av_image_get_buffer_size(fmt, AFrame->width, AFrame->height, 1);
    if (size > FState->PictureCapacity) {
        FState->Picture.reset(static_cast<std::uint8_t*>(av::av_malloc(size)));
        // A failed allocation leaves capacity 0. The picture is then stored with Size 0 and empty
        // planes but still marked Ready.
        FState->PictureCapacity = FState->Picture ? size : 0;
    }
    TFrameInfo& fi = FFrameInfo;
    // The outgoing picture's time and offset are kept before being overwritten, so the
    // previous-frame methods still have a reference after a clear.
    if (fi.PTS != AV_NOPTS_VALUE) FLastPTS = fi.PTS;
    if (fi.Position >= 0) FLastPosition = fi.Position;
    fi.Buffer = FState->Picture.get();
    fi.Size = fi.Buffer && size > 0 ? size : 0;
    fi.Picture = TPicture();
    if (fi.Size > 0) {
        av::av_image_copy_to_buffer(fi.Buffer, size, AFrame->data, AFrame->linesize, fmt, AFrame->width, AFrame->height, 1);
        av::av_image_fill_arrays(fi.Picture.data, fi.Picture.linesize, fi.Buffer, fmt, AFrame->width, AFrame->height, 1);
    }
    fi.PixFmt = AFrame->format;
    fi.Width = AFrame->width;
    fi.Height = AFrame->height;
    fi.IsKeyFrame = AFrame->key_frame != 0;
    const int type = static_cast<int>(AFrame->pict_type);
    // Library picture types 0 to 7 map one to one onto TPictureType; any other value becomes
    // ptUnknown.
    fi.PictureType = type >= 0 && type <= 7 ? static_cast<TPictureType>(type) : TPictureType::ptUnknown;
    // The packet's dts when known (the codec's output delay makes it the picture's time in display
    // order), else the reordered pts the codec passed through.
    const std::int64_t ts = AFrame->pkt_dts != AV_NOPTS_VALUE ? AFrame->pkt_dts : AFrame->pts;
    if (ts != AV_NOPTS_VALUE) {
        fi.PTS = ToStreamMicroseconds(AStream, ts);
        FFLogger().Log(this, TLogLevel::llDebug, "decode PTS: %0.3f", fi.PTS / 1000000.0);
    } else {
        fi.PTS = AV_NOPTS_VALUE;
    }
    fi.OriginalDTS = AFrame->pkt_dts;
    fi.OriginalPTS = AFrame->pts;
    fi.StreamIndex = AStream->index;
    fi.Position = APosition;
    fi.Ready = true;
}

// ---- seeking and stepping -------------------------------------------------------------------------

bool TFFDecoder::Seek(std::int64_t APTS, TSeekFlags ASeekFlags) {
    if (!CheckFileLoaded()) return false;
    RequireOwned();
    AVFormatContext* ctx = FFileHandle;
    // Image sequences are refused before any decoding state is touched.
    if (SameText(ctx->iformat->name, "image2")) {
        Report(TLogLevel::llInfo, "\"image2\" format cannot to be seeked.");
        return false;
    }
    FFLogger().Log(this, TLogLevel::llDebug, "current position %lld bytes",
                   static_cast<long long>(ctx->pb ? av::avio_seek(ctx->pb, 0, SEEK_CUR) : -1));

    // With sfByte, APTS is a byte offset and skips the time conversion.
    const bool bytes = ASeekFlags.Contains(TSeekFlag::sfByte);
    // Negative targets are clamped to 0.
    std::int64_t target = std::max<std::int64_t>(APTS, 0);
    if (!bytes) {
        // Example: 2,000,000 µs with a seek stream in 1/90000 becomes 180,000, and a stream start
        // of 3,600 makes it 183,600. With FSeekIndex -1 the target stays in microseconds, as the
        // library expects for stream -1.
        if (FSeekIndex >= 0) target = av::av_rescale_q(target, AV_TIME_BASE_Q, RepairedTimeBase(ctx->streams[FSeekIndex]));
        if (FSeekStartTime > 0) target += FSeekStartTime;
    }

    // Flushing drops pictures and samples from before the seek, and it ends any drain, hence the
    // draining flags are cleared too. The resampler is dropped because it may hold samples from
    // the old position.
    if (FState->Video) av::avcodec_flush_buffers(FState->Video.get());
    if (FState->Audio) av::avcodec_flush_buffers(FState->Audio.get());
    FState->VideoDraining = FState->AudioDraining = false;
    if (FState->Swr && FState->Conversion == TDecoderState::TConversion::Resample) DropAudioConversion();
    FEOF = false;
    // Results are cleared even if the seek then fails.
    ClearFrameInfo();
    ClearWaveInfo();

    const int flags = SeekFlagsToLibrary(ASeekFlags);
    int rc;
    // A zero target first seeks backward to 0, landing on the earliest key frame, and retries
    // without the backward flag if that fails.
    if (target > 0) {
        rc = av::av_seek_frame(ctx, FSeekIndex, target, flags);
    } else {
        rc = av::av_seek_frame(ctx, FSeekIndex, 0, flags | AVSEEK_FLAG_BACKWARD);
        if (rc < 0) rc = av::av_seek_frame(ctx, FSeekIndex, target, flags & ~AVSEEK_FLAG_BACKWARD);
    }
    if (rc < 0) {
        if (bytes)
            Report(TLogLevel::llError, "could not seek to position %lld bytes", static_cast<long long>(APTS));
        else
            Report(TLogLevel::llError, "could not seek to position %0.3f seconds", APTS / 1000000.0);
    }
    FFLogger().Log(this, TLogLevel::llDebug, "seek to position %lld bytes",
                   static_cast<long long>(ctx->pb ? av::avio_seek(ctx->pb, 0, SEEK_CUR) : -1));
    // A reader already at end of file gives false with FEOF set, even when the library reported
    // success.
    if (ctx->pb && av::avio_feof(ctx->pb)) {
        if (rc >= 0) Report(TLogLevel::llInfo, "stream eof reached.");
        FEOF = true;
        return false;
    }
    return rc >= 0;
}

std::int64_t TFFDecoder::StepDuration(int AStreamIndex) {
    // Uses the given stream, else the stream being decoded, else the first video stream.
    int index = AStreamIndex >= 0 ? AStreamIndex : (FDecodeIndex >= 0 ? FDecodeIndex : FirstVideoStreamIndex());
    if (!FFileHandle || index < 0 || index >= StreamCount()) return FrameDuration(AVRational{0, 0});
    const AVStream* st = FFileHandle->streams[index];
    // avg_frame_rate is preferred when both its parts are nonzero; otherwise r_frame_rate is used.
    const AVRational rate = st->avg_frame_rate.num && st->avg_frame_rate.den ? st->avg_frame_rate : st->r_frame_rate;
    return FrameDuration(rate);
}

bool TFFDecoder::DecodeNextKeyFrame(int AStreamIndex) {
    if (!ResolveStream(AStreamIndex, false)) return false;
    // Example: a picture at 1,000,000 µs with a 40,000 µs step seeks to 1,040,000 and decodes the
    // first picture there; with no usable time it starts from 0.
    const std::int64_t current = FFrameInfo.Ready && FFrameInfo.PTS != AV_NOPTS_VALUE && FFrameInfo.PTS > 0 ? FFrameInfo.PTS : 0;
    if (!Seek(current + StepDuration(AStreamIndex), {})) return false;
    return Decode(AStreamIndex);
}

// The reference is the current picture's time, else the previous one, else the file duration, so
// starting with nothing steps back from the end.
bool TFFDecoder::DecodePreviousKeyFrame(int AStreamIndex) {
    if (!ResolveStream(AStreamIndex, false)) return false;
    const std::int64_t step = StepDuration(AStreamIndex);
    std::int64_t reference;
    if (FFrameInfo.Ready && FFrameInfo.PTS != AV_NOPTS_VALUE)
        reference = FFrameInfo.PTS;
    else if (FLastPTS != AV_NOPTS_VALUE)
        reference = FLastPTS;
    else
        reference = FFileHandle->duration > 0 ? FFileHandle->duration : 0;

    // Step back one frame duration more each round until a picture before the reference comes out.
    // (The library's seek does not move the byte reader before the next read, so the reader's
    // position says nothing about where a seek landed; the decoded picture's time does.)
    for (std::int64_t h = 1;; ++h) {
        // Example: reference 1,000,000, step 40,000. Round 1 seeks to 960,000 and accepts a
        // picture before 1,000,000; if it is not earlier, round 2 tries 920,000, and so on.
        const std::int64_t target = reference - h * step;
        if (!Seek(target, {TSeekFlag::sfBackward})) break;
        if (Decode(AStreamIndex)) {
            if (FFrameInfo.PTS < reference || FFrameInfo.PTS <= 0) return true;
            if (target <= 0) break;  // already at the start: there is no earlier picture
        } else if (reference < h * step) {
            break;
        }
    }
    // The cause logged by Seek or Decode stays after the prefix.
    SetLastErrMsg("Could not seek to the previous key-frame. " + LastErrMsg());
    return false;
}

bool TFFDecoder::DecodePreviousFrame(int AStreamIndex) {
    if (!ResolveStream(AStreamIndex, false)) return false;
    const std::int64_t step = StepDuration(AStreamIndex);
    std::int64_t current = 0;
    if (FFrameInfo.Ready && FFrameInfo.PTS != AV_NOPTS_VALUE)
        current = FFrameInfo.PTS;
    else if (FLastPTS != AV_NOPTS_VALUE)
        current = FLastPTS;
    // Example: current 1,000,000, step 40,000 gives 920,000. Decoding from an earlier key frame at
    // 800,000 stops at the first picture past 920,000, that is 960,000, the picture before the
    // current one.
    const std::int64_t target = current - 2 * step;
    if (!DecodePreviousKeyFrame(AStreamIndex)) return false;
    while (FFrameInfo.PTS <= target)
        if (!Decode(AStreamIndex)) return false;
    return true;
}

// ---- audio ----------------------------------------------------------------------------------------

bool TFFDecoder::ConvertAudio(AVStream* AStream) {
    TDecoderState& s = *FState;
    AVFrame* frame = s.Frame.get();
    const auto inFormat = static_cast<AVSampleFormat>(frame->format);
    const int inChannels = frame->ch_layout.nb_channels;
    const int inRate = frame->sample_rate;
    const int outChannels = FDesireAudioChannels;
    const int outRate = FDesireAudioSampleRate;
    const AVSampleFormat outFormat = FDesireAudioSampleFormat;
    const int outBytes = av::av_get_bytes_per_sample(outFormat);

    // The fast path copies without a context when channels and rate match and the format is the
    // same, or the input is mono and its packed form is the wanted one. A single plane is laid out
    // as packed data, so data[0] holds nb_samples·channels·bytes.
    if (inChannels == outChannels && inRate == outRate &&
        (inFormat == outFormat || (inChannels == 1 && av::av_get_packed_sample_fmt(inFormat) == outFormat))) {
        const size_t bytes = static_cast<size_t>(frame->nb_samples) * inChannels * outBytes;
        s.Output.insert(s.Output.end(), frame->data[0], frame->data[0] + bytes);
        return true;
    }

    // Differing channels or rate need a resampler; otherwise only the sample format is converted.
    const bool resample = inChannels != outChannels || inRate != outRate;
    const auto wanted = resample ? TDecoderState::TConversion::Resample : TDecoderState::TConversion::Convert;
    if (!s.Swr || s.Conversion != wanted) {
        DropAudioConversion();
        AVChannelLayout inLayout{}, outLayout{};
        // An input without channel order gets the default layout for its channel count.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av::av_channel_layout_default(&inLayout, inChannels);
        else
            av::av_channel_layout_copy(&inLayout, &frame->ch_layout);
        av::av_channel_layout_default(&outLayout, outChannels);
        SwrContext* swr = nullptr;
        // Without the resampling library the result is ENOSYS, which ends in the error report
        // below.
        int rc = SharedLoader().Loaded(TLibrary::swResample)
                     ? av::swr_alloc_set_opts2(&swr, &outLayout, outFormat, outRate, &inLayout, inFormat, inRate, 0, nullptr)
                     : AVERROR(ENOSYS);
        if (rc >= 0 && resample) {
            // Filter length 16, 10 phase bits, no linear interpolation, cut-off 0.8.
            av::av_opt_set_int(swr, "filter_size", 16, 0);
            av::av_opt_set_int(swr, "phase_shift", 10, 0);
            av::av_opt_set_int(swr, "linear_interp", 0, 0);
            av::av_opt_set_double(swr, "cutoff", 0.8, 0);
        }
        if (rc >= 0) rc = av::swr_init(swr);
        av::av_channel_layout_uninit(&inLayout);
        av::av_channel_layout_uninit(&outLayout);
        // Both messages use these names; a null name is printed as "?".
        const char* inName = av::av_get_sample_fmt_name(inFormat);
        const char* outName = av::av_get_sample_fmt_name(outFormat);
        if (rc < 0) {
            if (swr) av::swr_free(&swr);
            if (resample)
                Report(TLogLevel::llError, "Can not resample %d channels @ %d Hz to %d channels @ %d Hz", inChannels,
                       inRate, outChannels, outRate);
            else
                Report(TLogLevel::llError, "Cannot convert %s sample format to %s sample format", inName ? inName : "?",
                       outName ? outName : "?");
            return false;
        }
        s.Swr.reset(swr);
        s.Conversion = wanted;
        if (resample)
            FFLogger().Log(this, TLogLevel::llInfo, "need resample %d channels @ %d Hz to %d channels @ %d Hz",
                           inChannels, inRate, outChannels, outRate);
        else
            FFLogger().Log(this, TLogLevel::llInfo, "need convert %s sample format to %s sample format", inName, outName);
    }

    // The count includes samples the context holds back, so the buffer is grown for the most it
    // can write and trimmed afterwards.
    const int outSamples = av::swr_get_out_samples(s.Swr.get(), frame->nb_samples);
    const long long outSize = static_cast<long long>(std::max(outSamples, 0)) * outChannels * outBytes;
    // Output is capped at INT_MAX bytes because WaveInfo.Size is an int.
    if (outSamples < 0 || outSize + static_cast<long long>(s.Output.size()) > INT_MAX) {
        Report(TLogLevel::llError, "Buffer sizes too large in DecodeAudio");
        return false;
    }
    const size_t used = s.Output.size();
    try {
        // If the allocation fails, Output keeps its earlier content and the call answers false.
        s.Output.resize(used + static_cast<size_t>(outSize));
    } catch (const std::bad_alloc&) {
        Report(TLogLevel::llError, "Out of memory in DecodeAudio");
        return false;
    }
    std::uint8_t* out = s.Output.data() + used;
    // Appends after the frames already converted from the same packet.
    const int done = av::swr_convert(s.Swr.get(), &out, outSamples, const_cast<const std::uint8_t**>(frame->extended_data),
                                     frame->nb_samples);
    if (done < 0) {
        s.Output.resize(used);
        if (resample)
            Report(TLogLevel::llError, "Can not resample %d channels @ %d Hz to %d channels @ %d Hz", inChannels, inRate,
                   outChannels, outRate);
        else
            Report(TLogLevel::llError, "av_audio_convert() failed");
        return false;
    }
    // Trims to what was written. Example: 940 stereo S16 samples keep 940·2·2 = 3,760 bytes.
    s.Output.resize(used + static_cast<size_t>(done) * outChannels * outBytes);
    (void)AStream;
    return true;
}

void TFFDecoder::FillWaveInfo(AVStream* AStream, std::int64_t ADts, std::int64_t APts) {
    TWaveInfo& w = FWaveInfo;
    w.Channels = FDesireAudioChannels;
    w.SampleRate = FDesireAudioSampleRate;
    w.SampleFormat = FDesireAudioSampleFormat;
    w.BytesPerSample = av::av_get_bytes_per_sample(FDesireAudioSampleFormat);
    // Example: S16 stereo at 44100 Hz gives 2·44100·2 = 176,400 bytes per second.
    w.BytesPerSecond = w.BytesPerSample * w.SampleRate * w.Channels;
    const std::int64_t ts = ADts != AV_NOPTS_VALUE ? ADts : APts;
    if (ts != AV_NOPTS_VALUE) {
        w.PTS = ToStreamMicroseconds(AStream, ts);
        FFLogger().Log(this, TLogLevel::llDebug, "decode PTS: %0.3f", w.PTS / 1000000.0);
    } else {
        w.PTS = AV_NOPTS_VALUE;
    }
    w.OriginalDTS = ADts;
    w.OriginalPTS = APts;
    w.StreamIndex = AStream->index;
    w.Ready = true;
    w.Buffer = FState->Output.data();
    w.Size = static_cast<int>(FState->Output.size());
    // Example: 176,400 bytes of S16 stereo at 44100 Hz gives (1,000,000/2)·176,400/88,200 =
    // 1,000,000 µs.
    w.Duration = w.BytesPerSample > 0 && w.SampleRate > 0 && w.Channels > 0
                     ? static_cast<std::int64_t>(1000000 / w.BytesPerSample) * w.Size / (static_cast<std::int64_t>(w.SampleRate) * w.Channels)
                     : 0;
    // The whole new block is available to ReadAudio.
    FAudioRemaining = w.Size;
}

bool TFFDecoder::DecodeAudio(int AStreamIndex) {
    AVStream* st = ResolveStream(AStreamIndex, true);
    if (!st) return false;
    if (FEOF) {
        Report(TLogLevel::llInfo, "stream eof reached.");
        return false;
    }
    if (!OpenCodec(st, true)) return false;

    TDecoderState& s = *FState;
    AVCodecContext* codec = s.Audio.get();
    AVPacket* pkt = s.Packet.get();
    // Each call starts a new block, so earlier WaveInfo content is replaced, not extended.
    s.Output.clear();
    FAudioRemaining = 0;
    for (;;) {
        std::int64_t dts = AV_NOPTS_VALUE, pts = AV_NOPTS_VALUE;
        int flags = 0;
        // While draining, no packets are read; each round only collects what the codec still
        // holds.
        bool draining = s.AudioDraining;
        if (!draining) {
            const int rc = ReadPacketOf(st, pkt);
            if (rc == AVERROR_EOF) {
                av::avcodec_send_packet(codec, nullptr);
                s.AudioDraining = draining = true;
            } else if (rc < 0) {
                return false;
            } else {
                dts = pkt->dts;
                pts = pkt->pts;
                flags = pkt->flags;
                const int sent = av::avcodec_send_packet(codec, pkt);
                av::av_packet_unref(pkt);
                if (sent < 0) continue;  // a damaged packet yields nothing
            }
        }
        // Everything the packet (or the end of input) gives.
        int got;
        bool lastFrame = false;
        while ((got = av::avcodec_receive_frame(codec, s.Frame.get())) == 0) {
            // With no packet timestamps, the first frame's pts is used and later frames keep it.
            if (pts == AV_NOPTS_VALUE && dts == AV_NOPTS_VALUE) pts = s.Frame->pts;
            const bool ok = ConvertAudio(st);
            av::av_frame_unref(s.Frame.get());
            if (!ok) return false;
        }
        // The codec is empty; a resampler may still hold delayed samples, which null input flushes
        // out.
        if (got == AVERROR_EOF && draining) {
            // The resampler holds the last few samples.
            if (s.Swr && s.Conversion == TDecoderState::TConversion::Resample) {
                const int outBytes = av::av_get_bytes_per_sample(FDesireAudioSampleFormat) * FDesireAudioChannels;
                const int tail = av::swr_get_out_samples(s.Swr.get(), 0);
                if (tail > 0) {
                    const size_t used = s.Output.size();
                    s.Output.resize(used + static_cast<size_t>(tail) * outBytes);
                    std::uint8_t* out = s.Output.data() + used;
                    const int done = av::swr_convert(s.Swr.get(), &out, tail, nullptr, 0);
                    s.Output.resize(used + static_cast<size_t>(std::max(done, 0)) * outBytes);
                }
            }
            lastFrame = true;
        }
        // Packets that give no samples, such as those held back by the codec, loop to the next
        // packet.
        if (!s.Output.empty()) {
            FFLogger().Log(this, TLogLevel::llDebug, "pkt.st_idx=%d, dts=%lld, pts=%lld, flags=%d, samples data size=%d",
                           st->index, static_cast<long long>(dts), static_cast<long long>(pts), flags,
                           static_cast<int>(s.Output.size()));
            FillWaveInfo(st, dts, pts);
            if (lastFrame) DropAudioConversion();  // the resampler was flushed; a seek starts a new one
            return true;
        }
        // Once drained with nothing left, FEOF stays set, and calls answer false until a seek or
        // reset clears it.
        if (lastFrame) {
            FEOF = true;
            Report(TLogLevel::llInfo, "stream eof reached.");
            return false;
        }
    }
}

int TFFDecoder::ReadAudio(std::uint8_t* ABuffer, int ACount, int AStreamIndex) {
    // A new block is decoded only when the previous one is fully handed out.
    if (FAudioRemaining <= 0 && !DecodeAudio(AStreamIndex)) return -1;
    // Example: with 4,096 bytes remaining, a request for 1,000 copies bytes 0–999 and leaves
    // 3,096; the next copy starts at offset 4,096 − 3,096 = 1,000. A negative count becomes 0.
    const int count = std::min(FAudioRemaining, std::max(ACount, 0));
    // Without a buffer nothing is consumed, so repeated calls answer the same count.
    if (ABuffer && count > 0) {
        std::memcpy(ABuffer, FWaveInfo.Buffer + (FWaveInfo.Size - FAudioRemaining), static_cast<size_t>(count));
        FAudioRemaining -= count;
    }
    return count;
}

}  // namespace vidorra
