// The output of a chunked job (FFmpegChunks.h): the task converts the job as a conversion of the
// whole file would (its sound, subtitles, metadata and chapters), but its video stream takes the
// packets of the chunks' pieces, in order, instead of encoding the source's pictures. The stream is
// set up as an encoded one would be (its size, time base and frame rate come from the same
// settings); only its codec's parameters come from the first piece.
#include <cinttypes>
#include <cstring>

#include "FFmpeg.h"
#include "FFUtils.h"
#include "UnicodeProtocol.h"

namespace vidorra {

namespace {
constexpr AVRational MicroSeconds{1, AV_TIME_BASE};
}  // namespace

bool TCustomFFmpeg::FromPieces(const TAVOutputStream& AOst) const {
    return FPieceJoin && AOst.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !AOst.stream_copy;
}

void TCustomFFmpeg::SetupPieceStream(TAVOutputStream& AOst, TAVInputStream& AIst) {
    // Set up as the encoded stream it stands for (sizes, filters, time base), then neither the
    // source's pictures are decoded nor the encoder opened.
    SetupEncoding(AOst, AIst);
    AOst.encoding_needed = false;
    AIst.decoding_needed = false;
    AIst.discard = 1;
    AIst.st->discard = AVDISCARD_ALL;
}

void TCustomFFmpeg::OpenPieces() {
    if (!FPieceJoin) return;
    if (FPieceJoin->Count() == 0) throw FFmpegException("No piece of the job's pictures to join");
    for (TAVOutputStream* ost : FOutputStreams) {
        if (!FromPieces(*ost)) continue;
        AVCodecContext* enc = ost->Encoder();
        FPieces = std::make_unique<TPieceReader>();
        FPieces->Count = FPieceJoin->Count();
        FPieces->TimeBase = enc->time_base;
        FPiecesStream = ost;
        if (!ReadPiecePacket()) {
            if (FBroken) return;  // the output is not to be written: as a stop, before anything is
            throw FFmpegException("The pieces of the job's pictures hold no picture");
        }
        const AVCodecParameters* piece = FPieces->Input->streams[FPieces->Stream]->codecpar;
        AVCodecParameters* out = ost->st->codecpar;
        // The encoder's own choices stand where the piece's container may have put its own.
        const std::uint32_t tag = enc->codec_tag;
        if (av::avcodec_parameters_copy(out, piece) < 0) throw FFmpegException("av_mallocz fail");
        out->codec_tag = tag;
        out->sample_aspect_ratio = enc->sample_aspect_ratio;
        ost->st->time_base = enc->time_base;
        ost->own_packet_tb = enc->time_base;
        ost->st->avg_frame_rate = enc->framerate;
        SetupBitstreamFilters(*ost);
        return;
    }
    throw FFmpegException("The output has no video stream for the job's pieces");
}

bool TCustomFFmpeg::OpenNextPiece() {
    TPieceReader& r = *FPieces;
    r.Input.reset();
    for (;;) {
        if (r.Next >= r.Count) return false;
        std::optional<TJoinedPiece> piece = FPieceJoin->Piece(r.Next, [this] { return FBroken.load(); });
        if (!piece) {
            FBroken = true;  // a chunk failed or the run stops: the output is not written
            return false;
        }
        // Each chunk starts where the one before it ended: a chunk whose clock was found apart
        // from it (FFChunkClocks.h) and missed is said, as the pictures there are a frame off.
        if (r.LastEnd && piece->Result.Start != *r.LastEnd)
            Log(TLogLevel::llWarning,
                "The piece %d of the job's pictures starts at frame %" PRId64 " where the one before it ended at %" PRId64,
                static_cast<int>(r.Next) + 1, piece->Result.Start.Next, r.LastEnd->Next);
        r.LastEnd = piece->Result.End;
        // A chunk without pictures (past the source's last one) left a piece without packets.
        if (piece->Result.FirstPts) {
            r.Current = std::move(*piece);
            break;
        }
        ++r.Next;
    }
    const TJoinedPiece& piece = r.Current;
    if (av_cmp_q(piece.Result.TimeBase, r.TimeBase) != 0)
        throw FFmpegException(FormatText("The piece %d of the job's pictures was made with other settings",
                                         static_cast<int>(r.Next) + 1));
    AVFormatContext* raw = nullptr;
    if (const int rc = OpenInputContext(&raw, FileNameForLibrary(piece.FileName), nullptr, nullptr); rc < 0)
        throw FFmpegException(ErrorText(piece.FileName, rc));
    TInputContextPtr input(raw);
    if (const int rc = av::avformat_find_stream_info(input.get(), nullptr); rc < 0)
        throw FFmpegException(ErrorText(piece.FileName, rc));
    const int stream = av::av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) throw FFmpegException(piece.FileName + ": no picture in the piece");
    // Every piece continues the first one's stream: the same codec with the same parameters.
    if (FPiecesStream->st->codecpar->codec_id != AV_CODEC_ID_NONE && r.Next > 0) {
        const AVCodecParameters* first = FPiecesStream->st->codecpar;
        const AVCodecParameters* now = input->streams[stream]->codecpar;
        const bool same = first->codec_id == now->codec_id && first->width == now->width &&
                          first->height == now->height && first->extradata_size == now->extradata_size &&
                          (first->extradata_size == 0 ||
                           std::memcmp(first->extradata, now->extradata, static_cast<size_t>(first->extradata_size)) == 0);
        if (!same)
            throw FFmpegException(FormatText("The piece %d of the job's pictures does not continue the first one",
                                             static_cast<int>(r.Next) + 1));
    }
    r.Input = std::move(input);
    r.Stream = stream;
    r.Started = false;
    ++r.Next;
    return true;
}

bool TCustomFFmpeg::ReadPiecePacket() {
    TPieceReader& r = *FPieces;
    if (r.HasPending) return true;
    if (r.Ended) return false;
    for (;;) {
        if (!r.Input && !OpenNextPiece()) {
            r.Ended = true;
            return false;
        }
        AVPacket* packet = r.Pending.get();
        const int rc = av::av_read_frame(r.Input.get(), packet);
        if (rc == AVERROR_EOF) {
            r.Input.reset();
            continue;
        }
        if (rc < 0) throw FFmpegException(ErrorText(r.Current.FileName, rc));
        if (packet->stream_index != r.Stream) {
            av::av_packet_unref(packet);
            continue;
        }
        // Back to whole pictures of the encoder's time base (a piece's container may round its
        // times), then moved to where the piece's first packet was in the job.
        const AVRational tb = r.Input->streams[r.Stream]->time_base;
        if (packet->pts == AV_NOPTS_VALUE) packet->pts = packet->dts;
        packet->pts = av::av_rescale_q(packet->pts, tb, r.TimeBase);
        packet->dts = packet->dts == AV_NOPTS_VALUE ? packet->pts : av::av_rescale_q(packet->dts, tb, r.TimeBase);
        packet->duration = av::av_rescale_q(packet->duration, tb, r.TimeBase);
        if (!r.Started) {
            r.Shift = *r.Current.Result.FirstPts - packet->pts;
            r.Started = true;
        }
        packet->pts += r.Shift;
        packet->dts += r.Shift;
        packet->pos = -1;
        packet->stream_index = 0;
        r.HasPending = true;
        return true;
    }
}

void TCustomFFmpeg::FeedPieces(std::int64_t AUntilUs) {
    if (!FPieces) return;
    while (!FBroken && ReadPiecePacket()) {
        AVPacket* packet = FPieces->Pending.get();
        if (AUntilUs != INT64_MAX && av::av_rescale_q(packet->dts, FPieces->TimeBase, MicroSeconds) > AUntilUs) return;
        FPieces->HasPending = false;
        WriteOutputPacket(*FPiecesStream, packet);
        av::av_packet_unref(packet);
    }
}

}  // namespace vidorra
