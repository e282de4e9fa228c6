/*
 * Chooses the muxer for a chunk's piece and names the container the job's picture timing follows.
 * MP4 is tried first; Matroska is tried only for codecs that never reorder pictures. Both
 * functions return an empty string when they find no answer.
 */
#include "FFmpegChunks.h"

#include "FFLoadEntryPoints.h"

namespace vidorra {

std::string ChunkPieceMuxer(const std::string& AVideoEncoder) {
    const AVCodec* encoder = av::avcodec_find_encoder_by_name(AVideoEncoder.c_str());
    if (!encoder) return {};
    // The MP4 muxer declines VP8 at the header however its tables answer.
    if (const AVOutputFormat* mp4 = av::av_guess_format("mp4", nullptr, nullptr);
        mp4 && encoder->id != AV_CODEC_ID_VP8 && av::avformat_query_codec(mp4, encoder->id, FF_COMPLIANCE_NORMAL) == 1)
        return "mp4";
    const AVCodecDescriptor* descriptor = av::avcodec_descriptor_get(encoder->id);
    // A codec that may reorder pictures stops here, since Matroska cannot keep its times, so an
    // empty name means the job is not chunked.
    if (!descriptor || (descriptor->props & AV_CODEC_PROP_REORDER)) return {};
    const AVOutputFormat* matroska = av::av_guess_format("matroska", nullptr, nullptr);
    if (matroska && av::avformat_query_codec(matroska, encoder->id, FF_COMPLIANCE_NORMAL) == 1) return "matroska";
    return {};
}

std::string ChunkTimingFormat(const std::string& AOutputFile, const std::string& AForceFormat) {
    // A forced format overrides the file name, so "out.mkv" forced to "mp4" gives "mp4".
    const AVOutputFormat* format = AForceFormat.empty() ? av::av_guess_format(nullptr, AOutputFile.c_str(), nullptr)
                                                         : av::av_guess_format(AForceFormat.c_str(), nullptr, nullptr);
    return format ? format->name : "";
}

}  // namespace vidorra
