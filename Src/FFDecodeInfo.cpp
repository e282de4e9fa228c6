// The text report of an open file: container lines, metadata blocks, chapters, programs and one
// line per stream.
#include <QDateTime>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "FFDecode.h"
#include "FFUtils.h"
#include "FFUtilsStreams.h"

namespace vidorra {

namespace {

// Container-specific tag names shown under their generic name (first match, exact comparison).
struct TKeyName {
    // The name as the container's demuxer stores it, compared case-sensitively with each metadata
    // key.
    const char* Native;
    // The name printed in its place in a metadata block.
    const char* Generic;
};
constexpr TKeyName MetadataKeyNames[] = {
    {"LEAD_PERFORMER", "performer"}, {"PART_NUMBER", "track"}, {"ALBUMARTIST", "album_artist"},
    {"TRACKNUMBER", "track"}, {"DISCNUMBER", "disc"}, {"Author", "artist"}, {"X-CreationTime", "date"},
    {"CreationTime", "date"}, {"SourceFilename", "filename"}, {"X-Language", "language"},
    {"X-Disposition", "disposition"}, {"X-Replaces", "replaces"}, {"X-Depends", "depends"},
    {"X-Uses", "uses"}, {"X-UsesFont", "usesfont"}, {"WM/AlbumArtist", "album_artist"},
    {"WM/AlbumTitle", "album"}, {"Author", "artist"}, {"Description", "comment"},
    {"WM/Composer", "composer"}, {"WM/EncodedBy", "encoded_by"}, {"WM/EncodingSettings", "encoder"},
    {"WM/Genre", "genre"}, {"WM/Language", "language"}, {"WM/OriginalFilename", "filename"},
    {"WM/PartOfSet", "disc"}, {"WM/Publisher", "publisher"}, {"WM/Tool", "encoder"},
    {"WM/TrackNumber", "track"}, {"WM/Track", "track"}, {"WM/MediaStationCallSign", "service_provider"},
    {"WM/MediaStationName", "service_name"}, {"IART", "artist"}, {"ICMT", "comment"},
    {"ICOP", "copyright"}, {"ICRD", "date"}, {"IGNR", "genre"}, {"ILNG", "language"},
    {"INAM", "title"}, {"IPRD", "album"}, {"IPRT", "track"}, {"ISFT", "encoder"},
    {"ITCH", "encoded_by"}, {"strn", "title"}, {"TALB", "album"}, {"TCOM", "composer"},
    {"TCON", "genre"}, {"TCOP", "copyright"}, {"TENC", "encoded_by"}, {"TIT2", "title"},
    {"TLAN", "language"}, {"TPE1", "artist"}, {"TPE2", "album_artist"}, {"TPE3", "performer"},
    {"TPOS", "disc"}, {"TPUB", "publisher"}, {"TRCK", "track"}, {"TSSE", "encoder"},
    {"TDRL", "date"}, {"TDRC", "date"}, {"TDEN", "creation_time"}, {"TSOA", "album-sort"},
    {"TSOP", "artist-sort"}, {"TSOT", "title-sort"}, {"TAL", "album"}, {"TCO", "genre"},
    {"TT2", "title"}, {"TEN", "encoded_by"}, {"TP1", "artist"}, {"TP2", "album_artist"},
    {"TP3", "performer"}, {"TRK", "track"},
};
// Fixes the table's length, so adding or removing a pair also means changing this count.
static_assert(std::size(MetadataKeyNames) == 72);

// Walks the table in order and returns the Generic of the first pair whose Native equals AKey
// exactly. A key not in the table is printed as it is, so "TIT2" becomes "title" while "tit2"
// stays "tit2".
const char* GenericKeyName(const char* AKey) {
    for (const TKeyName& k : MetadataKeyNames)
        if (std::strcmp(k.Native, AKey) == 0) return k.Generic;
    return AKey;
}

// Appends a "Metadata:" heading, then one line per tag, each indented two spaces past AIndent. A
// null dictionary adds nothing.
void AddMetadataBlock(std::vector<std::string>& ALines, const AVDictionary* AMetadata, const std::string& AIndent) {
    if (!AMetadata) return;
    // The language is already shown in brackets on the stream line, so a dictionary holding only
    // "language" gets no block at all.
    if (av::av_dict_count(AMetadata) == 1 && av::av_dict_get(AMetadata, "language", nullptr, AV_DICT_MATCH_CASE)) return;
    ALines.push_back(AIndent + "Metadata:");
    const AVDictionaryEntry* e = nullptr;
    while ((e = av::av_dict_get(AMetadata, "", e, AV_DICT_IGNORE_SUFFIX))) {
        // Skipped for the same reason: the language appears on the stream line.
        if (std::strcmp(e->key, "language") == 0) continue;
        // The key is padded to 16 columns so the values line up, e.g. "    title           :
        // Intro" under a heading indented by two.
        ALines.push_back(FormatText("%s  %-16s: %s", AIndent.c_str(), GenericKeyName(e->key), e->value));
    }
}

// Seconds and microseconds of a time in microseconds.
std::string StartTimeText(std::int64_t AMicroseconds) {
    // Whole seconds, then the remainder as six zero-padded digits: 2345678 gives "2.345678" and 5
    // gives "0.000005". llabs keeps a minus sign out of the digits.
    return FormatText("%d.%.6d", static_cast<int>(AMicroseconds / AV_TIME_BASE),
                  static_cast<int>(std::llabs(AMicroseconds % AV_TIME_BASE)));
}

// One rate of a video stream line: two decimals when it has a fraction, thousands as "k".
std::string RateText(double AValue, const char* AUnit) {
    // The value in hundredths, rounded, picks the style. 29.97 gives 2997, which has a fraction,
    // so ", 29.97 fps". 25 gives 2500, whole but not a multiple of 1000, so ", 25 fps". 90000
    // gives 9000000, so ", 90k tbn".
    const std::uint64_t v = static_cast<std::uint64_t>(std::llround(AValue * 100));
    if (v % 100) return FormatText(", %3.2f %s", AValue, AUnit);
    if (v % (100 * 1000)) return FormatText(", %1.0f %s", AValue, AUnit);
    return FormatText(", %1.0fk %s", AValue / 1000, AUnit);
}

void AddRate(std::string& ALine, AVRational ARate, const char* AUnit) {
    // A zero numerator or denominator means the rate is unknown. It is left off rather than
    // printed as 0 or divided by zero.
    if (ARate.num != 0 && ARate.den != 0) ALine += RateText(av_q2d(ARate), AUnit);
}

}  // namespace

namespace {

// The library's one-line description of a stream's codec.
std::string CodecDescription(const AVStream* AStream) {
    char buffer[256] = "";
    // Allocated without a codec, only to carry the stream's parameters into avcodec_string; no
    // decoder is opened. "Unknown" stands in when the allocation or the copy fails.
    TCodecContextPtr codec(av::avcodec_alloc_context3(nullptr));
    if (!codec || av::avcodec_parameters_to_context(codec.get(), AStream->codecpar) < 0) return "Unknown";
    av::avcodec_string(buffer, sizeof buffer, codec.get(), 0);
    return buffer;
}

// Builds the line in a fixed order: index, container id, language, reduced time base, codec
// description, aspect ratios, video rates, start time and duration. ATimeBase replaces the
// stream's own time base throughout, both in the printed base and in the rescaled times.
std::string StreamLine(const AVFormatContext* ACtx, AVStream* AStream, AVRational ATimeBase) {
    std::string line = FormatText("Stream #%d", AStream->index);
    // Only formats whose flags ask for it show the container's own stream id, in hex.
    if (ACtx->iformat && (ACtx->iformat->flags & AVFMT_SHOW_IDS)) line += FormatText("[0x%x]", AStream->id);
    const std::string language = MetadataValue(AStream->metadata, "language", "");
    if (!language.empty()) line += "(" + language + ")";
    // Reduced by the greatest common divisor, so 2/180000 prints as 1/90000. With both parts zero
    // the gcd is zero and the base is left out.
    const int g = static_cast<int>(av::av_gcd(ATimeBase.num, ATimeBase.den));
    if (g != 0) line += FormatText(", %d/%d", ATimeBase.num / g, ATimeBase.den / g);
    line += ": " + CodecDescription(AStream);

    const AVCodecParameters* par = AStream->codecpar;
    const AVRational sar = AStream->sample_aspect_ratio;
    // Shown only when the stream sets a sample aspect ratio that differs from the codec
    // parameters' ratio. The display ratio is width times the SAR numerator against height times
    // its denominator, reduced with parts up to 1024*1024. For example, 720x576 with 64:45 gives
    // 46080:25920, which is 16:9.
    if (sar.num != 0 && av_cmp_q(sar, par->sample_aspect_ratio) != 0) {
        AVRational dar;
        av::av_reduce(&dar.num, &dar.den, static_cast<std::int64_t>(par->width) * sar.num,
                      static_cast<std::int64_t>(par->height) * sar.den, 1024 * 1024);
        line = FormatText("%s, PAR %d:%d DAR %d:%d", line.c_str(), sar.num, sar.den, dar.num, dar.den);
    }
    if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
        AddRate(line, AStream->avg_frame_rate, "fps");
        AddRate(line, AStream->r_frame_rate, "tbr");
        // tbn is the inverse of the passed time base, so 1/90000 gives ", 90k tbn".
        AddRate(line, av_inv_q(ATimeBase), "tbn");
        // The codec time base now lives inside the library's probing state; it is what the
        // stream was probed with.
        AddRate(line, av_inv_q(av::av_stream_get_codec_timebase(AStream)), "tbc");
    }
    // Start time and duration are rescaled from ATimeBase ticks to microseconds before formatting.
    if (AStream->start_time != AV_NOPTS_VALUE)
        line += ", StartTime: " + StartTimeText(av::av_rescale_q(AStream->start_time, ATimeBase, AV_TIME_BASE_Q));
    // A missing or negative duration prints as N/A.
    if (AStream->duration != AV_NOPTS_VALUE && AStream->duration >= 0)
        line += ", Duration: " + DurationText(av::av_rescale_q(AStream->duration, ATimeBase, AV_TIME_BASE_Q));
    else
        line += ", Duration: N/A";
    return line;
}

// How a video stored turned or mirrored is shown upright:
// "  Rotation: 90 degrees counterclockwise, shown 1080x1920".
std::string OrientationLine(const AVStream* AStream) {
    // Returns an empty string when the picture needs no turn or mirror, and the caller then adds
    // no line.
    const TPictureOrientation orientation = PictureOrientation(AStream);
    if (orientation.Upright()) return {};
    // A rotation other than 90, 180 or 270 prints as "none", as for a picture that is only
    // mirrored.
    const char* turn = orientation.Rotation == 90    ? "90 degrees clockwise"
                       : orientation.Rotation == 180 ? "180 degrees"
                       : orientation.Rotation == 270 ? "90 degrees counterclockwise"
                                                     : "none";
    int width = 0;
    int height = 0;
    // DisplayedSize gives the size after turning, so a 1920x1080 stream turned by 90 degrees shows
    // as 1080x1920.
    DisplayedSize(AStream, width, height);
    return FormatText("  Rotation: %s%s, shown %dx%d", turn, orientation.Mirrored ? ", mirrored" : "", width, height);
}

}  // namespace

// Collects the report's lines in order and joins them with newlines, with none after the last. The
// order is file lines, container metadata, chapters, programs with their streams, then the
// remaining streams. Returns an empty string when no file is loaded.
std::string TCustomDecoder::FileInfoText() {
    if (!CheckFileLoaded()) return {};
    AVFormatContext* ctx = FFileHandle;
    std::vector<std::string> lines;

    lines.push_back("File Name: " + FileName());
    lines.push_back("Format Name: " + FormatName());
    // The long-name line is left out when the format has no long name or it is empty.
    if (ctx->iformat && ctx->iformat->long_name && *ctx->iformat->long_name)
        lines.push_back("Format Long Name: " + FormatLongName());
    lines.push_back("File Size: " + SizeText(FileSize()));

    const TFileStreamInfo info = FileStreamInfo();
    // Container duration and start time are already in microseconds. An unknown or negative value
    // gives N/A for the duration and no start line at all.
    lines.push_back("Duration: " + (ctx->duration != AV_NOPTS_VALUE && ctx->duration >= 0 ? DurationText(ctx->duration) : "N/A"));
    if (ctx->start_time != AV_NOPTS_VALUE && ctx->start_time >= 0)
        lines.push_back("StartTime: " + StartTimeText(ctx->start_time));
    // Integer kilobits, rounded down, so 1999 b/s prints as 1 kb/s. A rate below 1 counts as
    // unknown.
    lines.push_back(ctx->bit_rate >= 1 ? FormatText("Bit Rate: %d kb/s", static_cast<int>(ctx->bit_rate / 1000)) : "Bit Rate: N/A");
    // Shown in local time, and only when the file's timestamp is positive.
    if (info.TimeStamp > 0)
        lines.push_back("Time Stamp: " + QDateTime::fromSecsSinceEpoch(info.TimeStamp, Qt::LocalTime)
                                             .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                             .toStdString());
    AddMetadataBlock(lines, ctx->metadata, "");

    for (unsigned i = 0; i < ctx->nb_chapters; ++i) {
        const AVChapter* ch = ctx->chapters[i];
        // Start and end are converted to seconds with the chapter's own time base: a start of
        // 90000 with 1/1000 prints as 90.000000.
        lines.push_back(FormatText("Chapter #%u: start %f, end %f", i, ch->start * av_q2d(ch->time_base),
                               ch->end * av_q2d(ch->time_base)));
        AddMetadataBlock(lines, ch->metadata, "  ");
    }

    // Marks each stream printed under some program, so the last loop prints only the streams that
    // no program names.
    std::vector<bool> listed(ctx->nb_streams, false);
    auto addStream = [&](unsigned AIndex) {
        AVStream* st = ctx->streams[AIndex];
        // The repaired time base is used for the stream's numbers instead of its raw one.
        lines.push_back(StreamLine(ctx, st, RepairedTimeBase(st)));
        if (const std::string turn = OrientationLine(st); !turn.empty()) lines.push_back(turn);
        AddMetadataBlock(lines, st->metadata, "  ");
        listed[AIndex] = true;
    };
    for (unsigned i = 0; i < ctx->nb_programs; ++i) {
        const AVProgram* program = ctx->programs[i];
        const std::string provider = MetadataValue(program->metadata, "service_provider", "N/A");
        const std::string name = MetadataValue(program->metadata, "service_name", "N/A");
        // A program missing either tag shows N/A in its place, e.g. "Program 1 N/A@News".
        lines.push_back(FormatText("Program %d %s@%s", program->id, provider.c_str(), name.c_str()));
        AddMetadataBlock(lines, program->metadata, "  ");
        for (unsigned k = 0; k < program->nb_stream_indexes; ++k)
            if (program->stream_index[k] < ctx->nb_streams) addStream(program->stream_index[k]);
    }
    // Streams outside every program follow, in index order.
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        if (!listed[i]) addStream(i);

    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace vidorra
