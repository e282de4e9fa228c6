/*
 * Decides which streams a conversion uses and how a video's pictures are turned upright.
 * PictureOrientation prefers the stream's display matrix and falls back to its "rotate" tag; both
 * are reduced to a quarter turn plus a mirror, which Filters turns into filter text and
 * DisplayedSize into swapped sides. IsConversionVideo, ConversionVideoStream and
 * StreamParametersMissing share the anonymous helpers, so discarded streams and cover pictures are
 * judged the same way in each.
 */
#include "FFUtilsStreams.h"

#include <cstdlib>

#include "FFLoadEntryPoints.h"

namespace vidorra {

namespace {

bool IsAttachedPicture(const AVStream* AStream) { return (AStream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0; }

bool Usable(const AVStream* AStream) { return AStream->discard != AVDISCARD_ALL; }

bool Decodable(const AVCodecParameters* APar) { return av::avcodec_find_decoder(APar->codec_id) != nullptr; }

}  // namespace

std::string TPictureOrientation::Filters() const {
    switch (Rotation) {
        case 90: return Mirrored ? "transpose=cclock_flip" : "transpose=clock";
        // Half a turn is both flips; mirroring it left to right as well cancels the horizontal
        // flip and leaves vflip.
        case 180: return Mirrored ? "vflip" : "hflip,vflip";
        case 270: return Mirrored ? "transpose=clock_flip" : "transpose=cclock";
        default: return Mirrored ? "hflip" : "";
    }
}

TPictureOrientation OrientationOfMatrix(const std::int32_t AMatrix[9]) {
    // A point (p, q) of the stored picture is shown at (a p + c q, b p + d q), with the picture's
    // y axis pointing down: the signs of a, b, c, d name one of the eight quarter-turn pictures.
    const std::int64_t a = AMatrix[0];
    const std::int64_t b = AMatrix[1];
    const std::int64_t c = AMatrix[3];
    const std::int64_t d = AMatrix[4];
    TPictureOrientation o;
    // The entries are widened to 64 bits so that the sum of two absolute values cannot overflow.
    // When the diagonal weighs at least as much, the turn is nearer none or a half than a quarter:
    // the identity matrix (65536, 0, 0, 65536) gives upright.
    if (std::llabs(a) + std::llabs(d) >= std::llabs(b) + std::llabs(c)) {
        // Not turned a quarter: mirrored across one axis, or both (half a turn).
        if (a < 0 && d < 0) o.Rotation = 180;
        else if (a < 0) o.Mirrored = true;
        else if (d < 0) o = {180, true};
        return o;
    }
    // A quarter turn: (p, q) goes to (+-q, +-p).
    if (c < 0 && b > 0) o.Rotation = 90;          // (-q, p): clockwise
    else if (c > 0 && b < 0) o.Rotation = 270;    // (q, -p): counterclockwise
    else if (c > 0 && b > 0) o = {90, true};      // (q, p): the transposed picture
    else o = {270, true};                         // (-q, -p)
    return o;
}

TPictureOrientation OrientationOfRotateTag(const char* AText) {
    if (!AText || !*AText) return {};
    char* end = nullptr;
    const long degrees = std::strtol(AText, &end, 10);
    if (*end) return {};
    // Brings any whole number into 0 to 359: -90 gives 270, 450 gives 90. Angles that are not
    // multiples of 90 leave the picture upright rather than being rounded.
    const long turn = ((degrees % 360) + 360) % 360;
    if (turn % 90) return {};
    return {static_cast<int>(turn), false};
}

TPictureOrientation PictureOrientation(const AVStream* AStream) {
    if (!AStream || AStream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) return {};
    size_t size = 0;
    const std::uint8_t* matrix = av::av_stream_get_side_data(AStream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The matrix is used only when the side data holds all nine entries, and then it wins over the
    // tag.
    if (matrix && size >= 9 * sizeof(std::int32_t)) return OrientationOfMatrix(reinterpret_cast<const std::int32_t*>(matrix));
    const AVDictionaryEntry* tag = av::av_dict_get(AStream->metadata, "rotate", nullptr, 0);
    return OrientationOfRotateTag(tag ? tag->value : nullptr);
}

void DisplayedSize(const AVStream* AStream, int& AWidth, int& AHeight) {
    AWidth = AStream->codecpar->width;
    AHeight = AStream->codecpar->height;
    // For example, 1920x1080 stored with a 90-degree turn is shown as 1080x1920.
    if (PictureOrientation(AStream).SwapsSides()) std::swap(AWidth, AHeight);
}

bool IsConversionVideo(const AVFormatContext* AContext, const AVStream* AStream) {
    if (AStream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO || !Usable(AStream)) return false;
    // A cover picture is ruled out by any usable sound or ordinary video elsewhere in the file;
    // other cover pictures do not count.
    if (!IsAttachedPicture(AStream)) return true;
    for (unsigned i = 0; i < AContext->nb_streams; ++i) {
        const AVStream* other = AContext->streams[i];
        if (other == AStream || !Usable(other)) continue;
        const AVMediaType type = other->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_AUDIO || (type == AVMEDIA_TYPE_VIDEO && !IsAttachedPicture(other))) return false;
    }
    return true;
}

int ConversionVideoStream(const AVFormatContext* AContext) {
    int best = -1;
    std::int64_t bestFrames = -1;
    for (unsigned i = 0; i < AContext->nb_streams; ++i) {
        const AVStream* st = AContext->streams[i];
        // The strict comparison keeps the first of streams with equal counts, and bestFrames
        // starting at -1 lets a stream whose count is 0 (unknown) still be chosen.
        if (!IsConversionVideo(AContext, st) || st->nb_frames <= bestFrames) continue;
        best = static_cast<int>(i);
        bestFrames = st->nb_frames;
    }
    return best;
}

bool StreamParametersMissing(const AVFormatContext* AContext) {
    for (unsigned i = 0; i < AContext->nb_streams; ++i) {
        const AVStream* st = AContext->streams[i];
        const AVCodecParameters* par = st->codecpar;
        // Discarded streams, cover pictures and streams without a decoder never make the look
        // longer.
        if (!Usable(st) || IsAttachedPicture(st) || !Decodable(par)) continue;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && (par->width <= 0 || par->height <= 0)) return true;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && (par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0))
            return true;
    }
    return false;
}

}  // namespace vidorra
