// The option vocabulary of a task: SetExtOption and the VCD/SVCD/DVD/DV targets. Names the
// vocabulary does not know go to the libraries' own options through the option store.
#include <cmath>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "FFLog.h"
#include "FFUtils.h"
#include "FFUtilsTracks.h"
#include "FFmpegException.h"
#include "FFmpegOptions.h"

namespace vidorra {

namespace {

// Upper bound for the stream index of "itsscale": TimeScale accepts 0 to 19 and rejects 20 or
// more.
constexpr int MaxStreams = 20;
// Cap on the words SplitHookWords keeps from one "vhook" value; any words past the 254th are
// dropped without an error.
constexpr int MaxHookWords = 254;

// "%s"-style replacement in order, for the messages of the vocabulary.
std::string Format(std::string_view AText, std::initializer_list<std::string> AArgs) {
    // Each "%s" or "%d" takes the next argument in order. Once the arguments run out, later
    // markers are copied literally, so Format("a %s %s", {"x"}) gives "a x %s".
    std::string result;
    auto arg = AArgs.begin();
    for (size_t i = 0; i < AText.size(); ++i) {
        // The marker is only replaced when a 's' or 'd' follows the '%'. A lone '%' at the end, or
        // "%x", is copied unchanged.
        if (AText[i] == '%' && i + 1 < AText.size() && (AText[i + 1] == 's' || AText[i + 1] == 'd') &&
            arg != AArgs.end()) {
            result += *arg++;
            ++i;
        } else {
            result += AText[i];
        }
    }
    return result;
}

// A C integer at APos (base 0, as strtol reads it); APos moves past it.
long ReadCInteger(const char*& APos) {
    // Base 0 lets strtol read "0x10" as 16 and a leading-zero "010" as octal 8. With no digits at
    // all, end stays at APos, so the position does not move and the value is 0.
    char* end = nullptr;
    const long value = std::strtol(APos, &end, 0);
    APos = end;
    return value;
}

// A decimal floating-point number at the start of AText, as strtod reads it (0 when none), with
// "." as the separator whatever the locale.
double ReadDecimal(const char* AText) {
    while (*AText == ' ' || *AText == '\t') ++AText;
    // from_chars accepts neither leading blanks nor a '+' sign, so both are skipped first. Without
    // this step "+0.5" would give 0.
    if (*AText == '+') ++AText;
    double value = 0.0;
    // On failure from_chars leaves value untouched, which is why the 0.0 initialiser is the "none"
    // result.
    std::from_chars(AText, AText + std::strlen(AText), value, std::chars_format::general);
    return value;
}

// ADuration picks between a duration ("1:30", "90") and a date for av_parse_time; the result is in
// microseconds. Any parse failure raises with the option name and value in the text.
std::int64_t ParseTime(const std::string& AName, const std::string& AValue, bool ADuration) {
    std::int64_t us = 0;
    if (av::av_parse_time(&us, AValue.c_str(), ADuration ? 1 : 0) < 0)
        throw FFmpegException(
            Format("Invalid %s specification for %s: %s", {ADuration ? "duration" : "date", AName, AValue}));
    return us;
}

// A value that parses fully as a number (base 0) is used as the tag itself, so "1234" becomes
// 1234, not a four-character tag. Otherwise exactly four characters are packed with MKTAG, as in
// "avc1"; any other length raises.
std::uint32_t ParseCodecTag(const std::string& AValue) {
    char* end = nullptr;
    const unsigned long tag = std::strtoul(AValue.c_str(), &end, 0);
    if (end && *end == '\0') return static_cast<std::uint32_t>(tag);
    if (AValue.size() != 4) throw EAssertionFailed("tag parameter must be 4 chars or int value");
    return MKTAG(AValue[0], AValue[1], AValue[2], AValue[3]);
}

// Expects exactly 64 comma-separated decimal coefficients, each cast to 16 bits. With only 3
// values, strchr finds no comma at i = 2, and the error reports "coeff 2". Text after the 64th
// value is never read.
TQuantMatrix ParseMatrix(const std::string& AValue) {
    TQuantMatrix matrix{};
    const char* p = AValue.c_str();
    for (int i = 0; i < 64; ++i) {
        matrix[i] = static_cast<std::uint16_t>(std::strtol(p, nullptr, 10));
        p = std::strchr(p, ',');
        if (!p) {
            if (i != 63)
                throw FFmpegException(Format("Syntax error in matrix \"%s\" at coeff %d", {AValue, std::to_string(i)}));
            break;
        }
        ++p;
    }
    return matrix;
}

// One side of "map_meta_data": file index, then optionally "," type letter and index.
TAVMetaDataMap ParseMetaDataSpec(const char*& APos) {
    // The file index is always read. A type letter and its index follow only after a comma, and
    // "APos += 2" skips the comma and the letter. For "0,s1" this gives file 0, type 's', index 1.
    // For "1,g" it gives file 1, type 'g', index 0, because nothing follows the letter.
    TAVMetaDataMap side;
    side.file = static_cast<int>(ReadCInteger(APos));
    if (*APos == ',') {
        const char type = APos[1];
        if (type != 'g' && type != 's' && type != 'c' && type != 'p')
            throw FFmpegException(Format("Invalid metadata type %s.", {std::string(type ? 1 : 0, type)}));
        side.type = type;
        APos += 2;
        side.index = static_cast<int>(ReadCInteger(APos));
    }
    return side;
}

std::vector<std::string> SplitHookWords(const std::string& AValue) {
    // A '|' anywhere in the value makes it the only separator, so words may contain spaces.
    // "a.so|-x 1" gives "a.so" and "-x 1", while "a.so -x 1" gives three words.
    const char separator = AValue.find('|') != std::string::npos ? '|' : ' ';
    std::vector<std::string> words;
    size_t start = 0;
    // Using start <= size lets the last word be taken when no separator follows it. After that,
    // start becomes size + 1 and the loop ends.
    while (start <= AValue.size() && static_cast<int>(words.size()) < MaxHookWords) {
        size_t end = AValue.find(separator, start);
        if (end == std::string::npos) end = AValue.size();
        // Empty pieces from doubled or trailing separators are skipped, so "a||b" yields just "a"
        // and "b".
        if (end > start) words.push_back(AValue.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string TimeOfDayStamp() {
    // Local time as six digits HHMMSS, e.g. 14:05:09 gives "140509". The 16-byte buffer leaves
    // room to spare.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%H%M%S", &local);
    return buf;
}

}  // namespace

// Public entry to ParseTime for code outside this unit, with the same microsecond result and the
// same exceptions.
std::int64_t ParseTimeOption(const std::string& AName, const std::string& AValue, bool ADuration) {
    return ParseTime(AName, AValue, ADuration);
}

// The handlers of the vocabulary, one per option name (friends of the option state).
struct TVocabulary {
    using THandler = void (*)(TFFmpegOptionState& S, const std::string& AName, const std::string& AValue);
    // One row of the name-to-handler table. Name points at a string literal, so the string_view
    // keys built from it in SetExtOption stay valid.
    struct TEntry {
        const char* Name;
        THandler Handler;
    };

    // Messages go through the shared logger with the option state as their source.
    static void Log(TFFmpegOptionState& S, TLogLevel ALevel, const std::string& AText) {
        FFLogger().Log(&S, ALevel, AText);
    }

    // Only logs the option name; the value is ignored and no state changes.
    static void DoNothing(TFFmpegOptionState& S, const std::string& AName, const std::string&) {
        Log(S, TLogLevel::llInfo, "Do nothing: option - " + AName);
    }

    // A library option; a rejection raises unless HaltOnInvalidOption is off.
    static bool Library(TFFmpegOptionState& S, const std::string& AName, const std::string& AValue) {
        // SetLibraryOption decides whether the name and value are known to the libraries' option
        // store. Only a false result reaches the halt check.
        if (S.SetLibraryOption(AName, AValue)) return true;
        // With HaltOnInvalidOption off, the rejection is swallowed and false tells the caller to
        // skip its follow-up work.
        if (S.HaltOnInvalidOption) throw FFmpegException(LastOptionError());
        return false;
    }

    static void BitRate(TFFmpegOptionState& S, const std::string& AName, const std::string& AValue) {
        // The value is stored by the library first. The warning check runs only when the store
        // accepted it.
        if (!Library(S, AName, AValue)) return;
        // "ab" reads back the audio codec defaults and "b"/"vb" the video ones. Both look up the
        // key "b". A value under 1000, such as "-b 800" written in kbits/s, logs the warning but
        // is still kept.
        const AVMediaType type = AName == "ab" ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO;
        std::int64_t bitRate = 0;
        av::av_opt_get_int(S.FOptions.CodecDefaults(type), "b", 0, &bitRate);
        if (bitRate < 1000)
            Log(S, TLogLevel::llWarning,
                "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s");
    }

    static void CodecName(TFFmpegOptionState& S, const std::string& AName, const std::string& AValue) {
        if (AValue.empty()) return;
        // The first letter chooses the kind: 'v' is video, 'a' is audio, and anything else
        // ("scodec") is subtitle.
        const char kind = AName[0];
        bool& copy = kind == 'v' ? S.Fvideo_stream_copy : kind == 'a' ? S.Faudio_stream_copy : S.Fsubtitle_stream_copy;
        std::string& name = kind == 'v' ? S.Fvideo_codec_name : kind == 'a' ? S.Faudio_codec_name : S.Fsubtitle_codec_name;
        // "copy" only sets the stream-copy flag and leaves any earlier codec name in place. An
        // empty value changes nothing.
        if (AValue == "copy")
            copy = true;
        else
            name = AValue;
    }

    static void CodecTag(TFFmpegOptionState& S, const std::string& AName, const std::string& AValue) {
        if (AValue.empty()) return;
        const std::uint32_t tag = ParseCodecTag(AValue);
        (AName[0] == 'v' ? S.Fvideo_codec_tag : AName[0] == 'a' ? S.Faudio_codec_tag : S.Fsubtitle_codec_tag) = tag;
    }

    static void Aspect(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        if (AValue.empty()) return;
        double ratio = 0;
        // "W:H" is split at the first colon. "16:9" gives 1.777..., while "4:0" or "x:3" end as 0
        // and are rejected below. A plain number such as "1.85" is taken as the ratio directly.
        const size_t colon = AValue.find(':');
        if (colon != std::string::npos) {
            int x = 0;
            int y = 0;
            if (!TryStrToInt(AValue.substr(0, colon), x)) x = 0;
            if (!TryStrToInt(AValue.substr(colon + 1), y)) y = 0;
            if (y > 0) ratio = static_cast<double>(x) / y;
        } else {
            try {
                ratio = StrToFloat(AValue);
            } catch (const EConvertError&) {
                ratio = 0;
            }
        }
        // Zero is the "not given" value for the aspect, which SetTarget's defaultAspect relies on.
        // That is why a zero ratio is refused here rather than stored.
        if (ratio == 0) throw FFmpegException("Incorrect aspect ratio specification.");
        S.Fframe_aspect_ratio = static_cast<float>(ratio);
    }

    static void PixelFormat(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        // "list" logs every known pixel format name and returns without changing the format.
        if (AValue == "list") {
            std::string names = "Pixel formats:";
            for (const AVPixFmtDescriptor* d = av::av_pix_fmt_desc_next(nullptr); d; d = av::av_pix_fmt_desc_next(d))
                names += std::string(" ") + d->name;
            Log(S, TLogLevel::llInfo, names);
            return;
        }
        const AVPixelFormat format = av::av_get_pix_fmt(AValue.c_str());
        if (format == AV_PIX_FMT_NONE) throw FFmpegException(Format("Unknown pixel format requested: %s", {AValue}));
        S.Fframe_pix_fmt = format;
    }

    static void SampleFormat(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        // "list" logs every sample format name and returns. Indices without a name are skipped.
        if (AValue == "list") {
            std::string names = "Sample formats:";
            for (int f = 0; f < AV_SAMPLE_FMT_NB; ++f)
                if (const char* name = av::av_get_sample_fmt_name(static_cast<AVSampleFormat>(f))) names += std::string(" ") + name;
            Log(S, TLogLevel::llInfo, names);
            return;
        }
        const AVSampleFormat format = av::av_get_sample_fmt(AValue.c_str());
        if (format == AV_SAMPLE_FMT_NONE) throw FFmpegException(Format("Invalid sample format \"%s\"", {AValue}));
        S.Faudio_sample_fmt = format;
    }

    static void StreamMap(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        // "F:S" maps stream S of input file F, and the sync source defaults to that same stream.
        // "F:S:SF:SS" sets the sync file and stream explicitly. Any single character works as the
        // separator, because each step skips one character.
        TAVStreamMap m;
        const char* p = AValue.c_str();
        m.file_index = static_cast<int>(ReadCInteger(p));
        if (*p) ++p;
        m.stream_index = static_cast<int>(ReadCInteger(p));
        if (*p) {
            ++p;
            m.sync_file_index = static_cast<int>(ReadCInteger(p));
            if (*p) ++p;
            m.sync_stream_index = static_cast<int>(ReadCInteger(p));
        } else {
            m.sync_file_index = m.file_index;
            m.sync_stream_index = m.stream_index;
        }
        S.Fstream_maps.push_back(m);
    }

    static void MetaDataMap(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        const char* p = AValue.c_str();
        TAVMetaDataMapPair pair;
        // The output side comes first, then one separator character, then the input side. For
        // "0,s1:1,g" the output is file 0 stream 1 and the input is file 1 global.
        pair.output = ParseMetaDataSpec(p);
        if (*p) ++p;
        pair.input = ParseMetaDataSpec(p);
        // A type named on either side turns off automatic copying for that kind of metadata. Type
        // 'p' has no autocopy flag here.
        for (const TAVMetaDataMap* side : {&pair.output, &pair.input}) {
            if (side->type == 'g') S.Fmetadata_global_autocopy = 0;
            if (side->type == 's') S.Fmetadata_streams_autocopy = 0;
            if (side->type == 'c') S.Fmetadata_chapters_autocopy = 0;
        }
        S.Fmeta_data_maps.push_back(pair);
    }

    static void ChapterMap(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        const char* p = AValue.c_str();
        TAVChapterMap m;
        // "OUT:IN" becomes a chapter mapping from input file IN to output file OUT, e.g. "1:0"
        // sends file 0's chapters to output 1.
        m.out_file = static_cast<int>(ReadCInteger(p));
        if (*p) ++p;
        m.in_file = static_cast<int>(ReadCInteger(p));
        S.Fchapter_maps.push_back(m);
    }

    static void TimeScale(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        const char* p = AValue.c_str();
        const long index = ReadCInteger(p);
        if (*p) ++p;
        const double scale = ReadDecimal(p);
        if (index < 0 || index >= MaxStreams)
            throw FFmpegException(Format("stream index over MAX_STREAMS(%d)", {std::to_string(MaxStreams)}));
        if (S.Fnext_input_ts_scale.size() < static_cast<size_t>(index) + 1) S.Fnext_input_ts_scale.resize(index + 1, 1.0);
        S.Fnext_input_ts_scale[index] = scale;
    }

    static void Metadata(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        // "key=value" is split at the first '=', so the value may itself contain '='. "title="
        // stores an empty value, and a value without '=' or with an empty key raises.
        const size_t eq = AValue.find('=');
        if (eq == std::string::npos) throw FFmpegException("Missing =");
        if (eq == 0) throw FFmpegException("wrong parameter of metadata");
        S.FPendingMetadata.Set(AValue.substr(0, eq).c_str(), AValue.substr(eq + 1).c_str());
    }

    static void Target(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        // A "pal-", "ntsc-" or "film-" prefix picks the norm and is cut from the type, so
        // "pal-dvd" becomes type "dvd" with norm "pal". Without a prefix, "auto" makes SetTarget
        // detect the norm and fall back to "ntsc".
        std::string type = TrimText(AValue);
        std::string norm = "auto";
        for (const char* prefix : {"pal-", "ntsc-", "film-"}) {
            if (type.rfind(prefix, 0) == 0) {
                norm = std::string(prefix, std::strlen(prefix) - 1);
                type.erase(0, std::strlen(prefix));
                break;
            }
        }
        S.SetTarget(type, norm, "ntsc");
    }

    static void FrameRate(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        // An empty value keeps the current rate. av_parse_video_rate accepts fractions such as
        // "30000/1001" as well as plain numbers.
        if (AValue.empty()) return;
        AVRational rate{0, 0};
        if (av::av_parse_video_rate(&rate, AValue.c_str()) < 0) throw FFmpegException("Incorrect frame rate");
        S.Fframe_rate = rate;
    }

    static void FrameSize(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        if (AValue.empty()) return;
        int width = 0;
        int height = 0;
        if (av::av_parse_video_size(&width, &height, AValue.c_str()) < 0) throw FFmpegException("Incorrect frame size");
        // Width and height are stored only after a successful parse, so a rejected size leaves
        // both unchanged.
        S.Fframe_width = width;
        S.Fframe_height = height;
    }

    static void QScale(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        const double q = StrToFloat(AValue);
        // The accepted range is greater than 0 up to 255, so "0" and "256" both raise.
        if (q <= 0.0 || q > 255) throw FFmpegException("qscale must be > 0.0 and <= 255");
        S.Fvideo_qscale = static_cast<float>(q);
    }

    static void Pass(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        int pass = 0;
        if (!TryStrToInt(AValue, pass) || (pass != 1 && pass != 2))
            throw FFmpegException("pass number can be only 1 or 2");
        S.Fdo_pass = pass;
    }

    static void VStats(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        S.Fvstats_filename.clear();
        // The previous file name is always cleared first. A true value then builds
        // "vstats_HHMMSS.log" in the application folder from the local time, e.g.
        // "vstats_140509.log"; a false value leaves no vstats file.
        if (OptionBoolean(AValue)) S.Fvstats_filename = ApplicationFolder() + "vstats_" + TimeOfDayStamp() + ".log";
    }

    static void VHook(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        std::vector<std::string> words = SplitHookWords(AValue);
        // Each accepted "vhook" adds one more word list, so repeated options build a chain in
        // order. A value made only of separators gives no words and raises.
        if (words.empty()) throw FFmpegException("Failed to add video hook function: " + AValue);
        S.FFrameHookRequests.push_back(std::move(words));
        S.Fusing_vhook = true;
    }

    static void NewStream(TFFmpegOptionState& S, const std::string& AName, const std::string&) {
        // Only the option name matters: "newvideo" and "newaudio" are matched, and any other name
        // ("newsubtitle") adds a subtitle stream.
        S.NewOutputStream(AName == "newvideo"   ? AVMEDIA_TYPE_VIDEO
                          : AName == "newaudio" ? AVMEDIA_TYPE_AUDIO
                                                : AVMEDIA_TYPE_SUBTITLE);
    }

    static void StreamId(TFFmpegOptionState& S, const std::string& AName, const std::string& AValue) {
        if (AValue.empty()) return;
        const size_t colon = AValue.find(':');
        int index = 0;
        int id = 0;
        // Requires "index:value" with a non-negative index; the id itself may be negative. "0:33"
        // maps output stream 0 to id 33, and a later value for the same index replaces it.
        if (colon == std::string::npos || !TryStrToInt(AValue.substr(0, colon), index) || index < 0 ||
            !TryStrToInt(AValue.substr(colon + 1), id))
            throw FFmpegException(Format("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"",
                                         {AValue, AName}));
        S.Fstreamid_map[index] = id;
    }

    // "atracks", "stracks": all, none or track numbers (FFUtilsTracks.h); empty gives the kind's
    // one stream back.
    static void Tracks(TFFmpegOptionState& S, const std::string& AName, const std::string& AValue) {
        // Parsing and then turning the set back into text stores a normalised form. An empty value
        // clears the choice rather than being parsed.
        std::string text;
        try {
            if (!AValue.empty()) text = TrackSetText(ParseTrackSet(AValue));
        } catch (const std::invalid_argument& e) {
            throw FFmpegException(Format("%s for option \"%s\"", {e.what(), AName}));
        }
        (AName == "atracks" ? S.Faudio_tracks : S.Fsubtitle_tracks) = text;
    }

    // "adelays", "sdelays": TRACK:MS delays of the track choice's audio or subtitle tracks.
    static void Delays(TFFmpegOptionState& S, const std::string& AName, const std::string& AValue) {
        std::string text;
        try {
            // Unlike Tracks, an empty value is passed to the parser too. Parser errors get the
            // option name added before they are raised.
            text = TrackDelaysText(ParseTrackDelays(AValue));
        } catch (const std::invalid_argument& e) {
            throw FFmpegException(Format("%s for option \"%s\"", {e.what(), AName}));
        }
        (AName == "adelays" ? S.Faudio_delays : S.Fsubtitle_delays) = text;
    }

    static void BurnSubtitle(TFFmpegOptionState& S, const std::string& AName, const std::string& AValue) {
        int number = 0;
        // An empty value means 0, no burned-in subtitle. Non-numbers and negative numbers raise.
        if (!AValue.empty() && (!TryStrToInt(AValue, number) || number < 0))
            throw FFmpegException(Format("Invalid value \"%s\" for option \"%s\", a subtitle track number from 1 "
                                         "(0: none) is required",
                                         {AValue, AName}));
        S.Fburn_subtitle = number;
    }

    // "loudness": a target from -70 to -5 LUFS; 0, "off" or empty: none.
    static void Loudness(TFFmpegOptionState& S, const std::string& AName, const std::string& AValue) {
        // Empty and "off" clear the target at once, without parsing.
        if (AValue.empty() || AValue == "off") {
            S.Floudness_target = 0;
            return;
        }
        double target = 0;
        bool valid = true;
        try {
            target = StrToFloat(AValue);
        } catch (const EConvertError&) {
            valid = false;
        }
        // 0 is accepted as "none" as well. Otherwise the value must lie from -70 to -5: "-23" is
        // kept, while "-80" and "-3" raise.
        if (!valid || (target != 0 && (target < -70 || target > -5)))
            throw FFmpegException(Format("Invalid value \"%s\" for option \"%s\", a loudness from -70 to -5 LUFS "
                                         "(0 or off: none) is required",
                                         {AValue, AName}));
        S.Floudness_target = target;
    }

    // "loudness_measured": tracks an earlier task of the job measured (LoudnessDecisionsText).
    static void LoudnessMeasured(TFFmpegOptionState& S, const std::string& AName, const std::string& AValue) {
        try {
            // The whole value goes to ParseLoudnessDecisions. Its message is added to the error
            // together with the value and option name.
            S.Floudness_measured = ParseLoudnessDecisions(AValue);
        } catch (const std::invalid_argument& e) {
            throw FFmpegException(Format("Invalid value \"%s\" for option \"%s\": %s", {AValue, AName, e.what()}));
        }
    }

    static void BitstreamFilter(TFFmpegOptionState& S, const std::string& AName, const std::string& AValue) {
        // An empty value, or one with no name before '=', is ignored without an error.
        if (AValue.empty() || AValue[0] == '=') return;
        const size_t eq = AValue.find('=');
        // "name=args" splits at the first '=', and a value without '=' gives empty arguments.
        TBitstreamFilterSpec filter{AValue.substr(0, eq), eq == std::string::npos ? std::string() : AValue.substr(eq + 1)};
        // The name must be a bitstream filter known to the library, or the option raises. Accepted
        // filters are appended, so repeated options keep their order.
        if (!av::av_bsf_get_by_name(filter.Name.c_str()))
            throw FFmpegException(Format("Unknown bitstream filter %s", {filter.Name}));
        (AName[0] == 'v' ? S.Fvideo_bitstream_filters : AName[0] == 'a' ? S.Faudio_bitstream_filters
                                                                         : S.Fsubtitle_bitstream_filters)
            .push_back(std::move(filter));
    }

    static void Threads(TFFmpegOptionState& S, const std::string&, const std::string& AValue) {
        // The count is stored as given. The note about thread emulation is logged only when
        // verbosity is 0 or more.
        S.Fthread_count = StrToInt(AValue);
        if (S.Fverbose >= 0)
            Log(S, TLogLevel::llVerbose,
                "Warning: if the ffmpeg libraries were not compiled with thread support, it would be using thread "
                "emulation.");
    }

    static const std::vector<TEntry>& Table();
};

// Wraps a statement body in a captureless lambda, which converts to the plain THandler pointer.
// The void casts keep parameters that a body does not use from raising warnings. Inside a body, S
// is the state, N the option name and V the value.
#define VOCAB(name, body) {name, [](TFFmpegOptionState& S, const std::string& N, const std::string& V) { (void)S; (void)N; (void)V; body; }}

const std::vector<TVocabulary::TEntry>& TVocabulary::Table() {
    using T = TVocabulary;
    // Built once on first use. SetExtOption's map inserts with emplace, so if a name ever appeared
    // twice only its first row would be used.
    static const std::vector<TEntry> table = {
        // Informational options of a command line: nothing to do in a task.
        {"L", T::DoNothing}, {"h", T::DoNothing}, {"version", T::DoNothing}, {"formats", T::DoNothing},
        {"codecs", T::DoNothing}, {"bsfs", T::DoNothing}, {"protocols", T::DoNothing}, {"filters", T::DoNothing},
        {"i", T::DoNothing}, {"y", T::DoNothing}, {"benchmark", T::DoNothing},
        VOCAB("timelimit", Log(S, TLogLevel::llWarning, "Warning: -timelimit not implemented on Windows")),
        VOCAB("loglevel", FFLogger().OptLogLevel(V)),
        // Stored values.
        VOCAB("fs", S.Flimit_filesize = StrToInt64(V)),
        VOCAB("dframes", S.Fmax_frames[AVMEDIA_TYPE_DATA] = StrToInt(V)),
        VOCAB("vframes", S.Fmax_frames[AVMEDIA_TYPE_VIDEO] = StrToInt(V)),
        VOCAB("aframes", S.Fmax_frames[AVMEDIA_TYPE_AUDIO] = StrToInt(V)),
        VOCAB("dump", S.Fdo_pkt_dump = OptionBoolean(V)),
        VOCAB("hex", S.Fdo_hex_dump = OptionBoolean(V)),
        VOCAB("re", S.Frate_emu = OptionBoolean(V)),
        VOCAB("loop_input", S.Floop_input = OptionBoolean(V)),
        VOCAB("loop_output", S.Floop_output = StrToInt(V)),
        VOCAB("v", S.Fverbose = StrToInt(V)),
        VOCAB("vsync", S.Fvideo_sync_method = StrToInt(V)),
        VOCAB("async", S.Faudio_sync_method = StrToInt(V)),
        VOCAB("adrift_threshold", S.Faudio_drift_threshold = static_cast<float>(StrToFloat(V))),
        VOCAB("dts_delta_threshold", S.Fdts_delta_threshold = static_cast<float>(StrToFloat(V))),
        VOCAB("vglobal", S.Fvideo_global_header = StrToInt(V)),
        VOCAB("copyts", S.Fcopy_ts = OptionBoolean(V)),
        VOCAB("copytb", S.Fcopy_tb = OptionBoolean(V)),
        VOCAB("keyframecut", S.Fkeyframe_cut = OptionBoolean(V)),
        VOCAB("shortest", S.Fopt_shortest = OptionBoolean(V)),
        VOCAB("xerror", S.Fexit_on_error = OptionBoolean(V)),
        VOCAB("programid", S.Fopt_programid = StrToInt(V)),
        VOCAB("copyinkf", S.Fcopy_initial_nonkeyframes = StrToInt(V)),
        VOCAB("intra", S.Fintra_only = OptionBoolean(V)),
        VOCAB("vn", S.Fvideo_disable = OptionBoolean(V)),
        VOCAB("sameq", S.Fsame_quality = OptionBoolean(V)),
        VOCAB("deinterlace", S.Fdo_deinterlace = OptionBoolean(V)),
        VOCAB("psnr", S.Fdo_psnr = OptionBoolean(V)),
        VOCAB("vdt", S.Fvideo_discard = StrToInt(V)),
        VOCAB("me_threshold", S.Fme_threshold = StrToInt(V)),
        VOCAB("top", S.Ftop_field_first = StrToInt(V)),
        VOCAB("dc", S.Fintra_dc_precision = StrToInt(V)),
        VOCAB("passlogfile", S.Fpass_logfilename_prefix = V),
        VOCAB("vfilters", if (!V.empty()) S.Fvfilters = V),
        VOCAB("vf", if (!V.empty()) S.Fvfilters = V),
        VOCAB("qphist", S.Fqp_hist = OptionBoolean(V)),
        VOCAB("force_fps", S.Fforce_fps = OptionBoolean(V)),
        VOCAB("force_key_frames", S.Fforced_key_frames = V),
        VOCAB("vlang", S.Fvideo_language = V),
        VOCAB("alang", S.Faudio_language = V),
        VOCAB("slang", S.Fsubtitle_language = V),
        VOCAB("aq", S.Faudio_qscale = static_cast<float>(StrToFloat(V))),
        VOCAB("ar", const int rate = StrToInt(V); if (rate > 0) S.Faudio_sample_rate = rate),
        VOCAB("ac", const int channels = StrToInt(V); if (channels > 0) S.Faudio_channels = channels),
        VOCAB("an", S.Faudio_disable = OptionBoolean(V)),
        VOCAB("sn", S.Fsubtitle_disable = OptionBoolean(V)),
        VOCAB("isync", S.Finput_sync = OptionBoolean(V)),
        VOCAB("vol", S.Faudio_volume = StrToInt(V)),
        VOCAB("vc", S.Fvideo_channel = StrToInt(V)),
        VOCAB("tvstd", S.Fvideo_standard = V),
        VOCAB("muxdelay", S.Fmux_max_delay = static_cast<float>(StrToFloat(V))),
        VOCAB("muxpreload", S.Fmux_preload = static_cast<float>(StrToFloat(V))),
        {"threads", T::Threads},
        // Values with their own syntax.
        VOCAB("f", if (!V.empty()) S.Flast_asked_format = V),
        {"map", T::StreamMap},
        {"map_meta_data", T::MetaDataMap},
        {"map_chapters", T::ChapterMap},
        VOCAB("t", S.Frecording_time = ParseTime(N, V, true); S.FTotalOutputDuration = S.Frecording_time),
        VOCAB("ss", S.Fstart_time = ParseTime(N, V, true)),
        VOCAB("itsoffset", S.Finput_ts_offset = ParseTime(N, V, true)),
        {"itsscale", T::TimeScale},
        VOCAB("timestamp", S.Frecording_timestamp = ParseTime(N, V, false) / 1000000),
        VOCAB("filetime", S.Foutput_file_time = ParseTime(N, V, false)),
        {"metadata", T::Metadata},
        {"target", T::Target},
        {"b", T::BitRate}, {"vb", T::BitRate}, {"ab", T::BitRate},
        {"r", T::FrameRate},
        {"s", T::FrameSize},
        {"aspect", T::Aspect},
        {"pix_fmt", T::PixelFormat},
        {"sample_fmt", T::SampleFormat},
        VOCAB("croptop", throw FFmpegException("Removed, use the crop filter instead")),
        VOCAB("cropbottom", throw FFmpegException("Removed, use the crop filter instead")),
        VOCAB("cropleft", throw FFmpegException("Removed, use the crop filter instead")),
        VOCAB("cropright", throw FFmpegException("Removed, use the crop filter instead")),
        VOCAB("padtop", throw FFmpegException("Removed, use the pad filter instead")),
        VOCAB("padbottom", throw FFmpegException("Removed, use the pad filter instead")),
        VOCAB("padleft", throw FFmpegException("Removed, use the pad filter instead")),
        VOCAB("padright", throw FFmpegException("Removed, use the pad filter instead")),
        VOCAB("padcolor", throw FFmpegException("Removed, use the pad filter instead")),
        {"qscale", T::QScale},
        VOCAB("rc_override", S.Fvideo_rc_override_string = V),
        {"vcodec", T::CodecName}, {"acodec", T::CodecName}, {"scodec", T::CodecName},
        {"pass", T::Pass},
        {"vstats", T::VStats},
        VOCAB("vstats_file", S.Fvstats_filename = V),
        {"vhook", T::VHook},
        VOCAB("intra_matrix", S.Fintra_matrix = ParseMatrix(V)),
        VOCAB("inter_matrix", S.Finter_matrix = ParseMatrix(V)),
        {"vtag", T::CodecTag}, {"atag", T::CodecTag}, {"stag", T::CodecTag},
        {"newvideo", T::NewStream}, {"newaudio", T::NewStream}, {"newsubtitle", T::NewStream},
        {"streamid", T::StreamId},
        {"atracks", T::Tracks}, {"stracks", T::Tracks}, {"burnsub", T::BurnSubtitle},
        {"adelays", T::Delays}, {"sdelays", T::Delays},
        VOCAB("subfile", S.Fsubfile = std::max(0, StrToInt(V))),
        VOCAB("subfile_language", S.Fsubfile_language = V),
        VOCAB("sub_charenc", S.Fsub_charenc = V),
        {"loudness", T::Loudness},
        {"loudness_measured", T::LoudnessMeasured},
        {"absf", T::BitstreamFilter}, {"vbsf", T::BitstreamFilter}, {"sbsf", T::BitstreamFilter},
        VOCAB("apre", S.LoadPreset(N, V)), VOCAB("vpre", S.LoadPreset(N, V)),
        VOCAB("spre", S.LoadPreset(N, V)), VOCAB("fpre", S.LoadPreset(N, V)),
    };
    // The table lives for the whole program, which keeps the Name pointers behind the map's keys
    // valid.
    return table;
}

#undef VOCAB

void TFFmpegOptionState::SetExtOption(const std::string& AName, const std::string& AValue) {
    // The lookup map is built from the table once, on the first call, and reused by every later
    // call.
    static const std::unordered_map<std::string_view, TVocabulary::THandler> handlers = [] {
        std::unordered_map<std::string_view, TVocabulary::THandler> map;
        for (const TVocabulary::TEntry& e : TVocabulary::Table()) map.emplace(e.Name, e.Handler);
        return map;
    }();
    // Names are matched exactly and case-sensitively.
    const auto it = handlers.find(AName);
    // Any name the vocabulary does not know goes to the library option store. Its result is
    // dropped here, so with HaltOnInvalidOption off a rejected name is passed over.
    if (it != handlers.end())
        it->second(*this, AName, AValue);
    else
        TVocabulary::Library(*this, AName, AValue);
}

// ---- targets ----

namespace {

enum class TNorm { nPAL, nNTSC, nFILM, nUnknown };

// The rate is rounded to thousandths and compared: 30000/1001 gives 29970 and 24000/1001 gives
// 23976, both NTSC, while 25/1 gives 25000, PAL. 30/1 gives 30000, which matches neither. This
// function never returns nFILM.
TNorm NormOfRate(AVRational ARate) {
    if (ARate.den == 0) return TNorm::nUnknown;
    const long long milli = std::llround(ARate.num * 1000.0 / ARate.den);
    if (milli == 29970 || milli == 23976) return TNorm::nNTSC;
    if (milli == 25000) return TNorm::nPAL;
    return TNorm::nUnknown;
}

// Only the exact lowercase names are recognised; "auto" and anything else are nUnknown.
TNorm NormOfName(const std::string& AName) {
    if (AName == "pal") return TNorm::nPAL;
    if (AName == "ntsc") return TNorm::nNTSC;
    if (AName == "film") return TNorm::nFILM;
    return TNorm::nUnknown;
}

}  // namespace

// The norm is resolved first, using either ANorm or detection. The target's options are then
// applied through SetExtOption and the library store, so later options can still override them.
void TFFmpegOptionState::SetTarget(const std::string& AType, const std::string& ANorm, const std::string& ADefaultNorm) {
    TNorm norm = NormOfName(ANorm);
    if (norm == TNorm::nUnknown) {
        // Detection needs a frame rate with a non-zero denominator already set; otherwise it
        // raises before anything is changed.
        if (Fframe_rate.den == 0) throw FFmpegException("frame_rate is invalid.");
        norm = NormOfRate(Fframe_rate);
        // Fallback order: the "-r" rate set so far, then the first input video rate that maps to a
        // norm, then ADefaultNorm, then NTSC.
        if (norm == TNorm::nUnknown)
            for (AVRational rate : InputVideoFrameRates())
                if ((norm = NormOfRate(rate)) != TNorm::nUnknown) break;
        if (norm == TNorm::nUnknown) norm = NormOfName(ADefaultNorm);
        if (norm == TNorm::nUnknown) norm = TNorm::nNTSC;
        if (Fverbose > 0)
            FFLogger().Log(this, TLogLevel::llVerbose, "Assuming %s for target.", norm == TNorm::nPAL ? "PAL" : "NTSC");
    }
    const bool pal = norm == TNorm::nPAL;
    // PAL uses 25 fps and a GOP of 15. NTSC uses 30000/1001, film uses 24000/1001, and both use a
    // GOP of 18.
    const char* rate = pal ? "25" : norm == TNorm::nNTSC ? "30000/1001" : "24000/1001";
    const char* gop = pal ? "15" : "18";
    // Sets the aspect through the "aspect" handler only when none is set yet, since zero means
    // unset. An aspect given before the target is therefore kept.
    auto defaultAspect = [this](const char* AAspect) {
        if (Fframe_aspect_ratio != 0) return;
        FFLogger().Log(this, TLogLevel::llInfo, "Assuming %s for aspect ratio", AAspect);
        SetExtOption("aspect", AAspect);
    };
    // These values go straight to SetQuietLibraryOption and not through SetExtOption. That means
    // "b" and "ab" here skip BitRate's low-value warning.
    auto library = [this](const char* AName, const char* AValue) { SetQuietLibraryOption(AName, AValue); };

    if (AType == "vcd") {
        SetExtOption("vcodec", "mpeg1video");
        SetExtOption("acodec", "mp2");
        SetExtOption("f", "vcd");
        // The "r" step below runs after the norm is chosen. Detection therefore saw the earlier
        // rate, and the rate is then replaced by the norm's.
        SetExtOption("s", pal ? "352x288" : "352x240");
        SetExtOption("r", rate);
        library("g", gop);
        library("b", "1150000");
        library("maxrate", "1150000");
        library("minrate", "1150000");
        library("bufsize", "327680");
        library("ab", "224000");
        // The VCD target sets the sample rate and stereo directly in the state, whatever was asked
        // before.
        Faudio_sample_rate = 44100;
        Faudio_channels = 2;
        library("packetsize", "2324");
        library("muxrate", "1411200");
        Fmux_preload = 0.44f;
        defaultAspect("4:3");
    } else if (AType == "svcd") {
        SetExtOption("vcodec", "mpeg2video");
        SetExtOption("acodec", "mp2");
        SetExtOption("f", "svcd");
        SetExtOption("s", pal ? "480x576" : "480x480");
        SetExtOption("r", rate);
        library("g", gop);
        library("b", "2040000");
        library("maxrate", "2516000");
        library("minrate", "0");
        library("bufsize", "1835008");
        library("flags", "+scan_offset");
        library("ab", "224000");
        Faudio_sample_rate = 44100;
        library("packetsize", "2324");
        // SVCD and DVD only raise mono to stereo; any other channel count the user asked for
        // stays.
        if (Faudio_channels == 1) Faudio_channels = 2;
        defaultAspect("4:3");
    } else if (AType == "dvd") {
        SetExtOption("vcodec", "mpeg2video");
        SetExtOption("acodec", "ac3");
        SetExtOption("f", "dvd");
        SetExtOption("s", pal ? "720x576" : "720x480");
        SetExtOption("r", rate);
        library("g", gop);
        library("b", "6000000");
        library("maxrate", "9000000");
        library("minrate", "0");
        library("bufsize", "1835008");
        library("packetsize", "2048");
        library("muxrate", "10080000");
        library("ab", "448000");
        Faudio_sample_rate = 48000;
        if (Faudio_channels == 1) Faudio_channels = 2;
        defaultAspect("16:9");
    } else if (AType == "dv" || AType == "dv50") {
        SetExtOption("f", "dv");
        SetExtOption("s", pal ? "720x576" : "720x480");
        // "dv50" always uses yuv422p. Plain "dv" uses yuv420p for PAL and yuv411p otherwise.
        SetExtOption("pix_fmt", AType == "dv50" ? "yuv422p" : pal ? "yuv420p" : "yuv411p");
        SetExtOption("r", rate);
        Faudio_sample_rate = 48000;
        Faudio_channels = 2;
    } else {
        // Any other type raises, including an empty one or one with an unmatched prefix left on
        // it.
        throw FFmpegException("Unknown target type");
    }
}

}  // namespace vidorra
