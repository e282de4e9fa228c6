/*
 * Finds, names and inspects the subtitle files of a film. FindSubtitleFiles lists the entries in
 * the film's folder whose names SubtitleFileLanguage accepts: the film title, an optional language
 * code and a known extension. Iso6392Language maps any two- or three-letter code through the
 * Languages table to its bibliographic form. ProbeSubtitleFile opens a file with the decoder and
 * requires a subtitle stream with a non-empty packet. For text codecs it also reads the first
 * megabyte, from which DetectCharacterSet picks a character set by language or by byte statistics
 * when the text is not UTF-8.
 */
#include "SubtitleFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cctype>
#include <exception>

#include "FFDecode.h"
#include "FFLoadEntryPoints.h"
#include "FFPtr.h"

namespace vidorra {

namespace {

// Lower-cases byte by byte. The cast to unsigned char keeps bytes above 0x7F from reaching
// std::tolower as negative values, which it does not accept.
std::string Lower(std::string AText) {
    for (char& c : AText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return AText;
}

// ISO 639-1 codes with their ISO 639-2 bibliographic code; where the terminology code differs it
// follows.
struct TLanguageCodes {
    // Two is the two-letter code and Bibliographic the code every lookup returns. Terminology is
    // empty when it equals the bibliographic code, and it never matches then, because lookups
    // refuse empty codes.
    const char* Two;
    const char* Bibliographic;
    const char* Terminology;
};
// Scanned front to back by Iso6392Language. A row matches on any of its codes, and the first match
// returns its bibliographic code.
const TLanguageCodes Languages[] = {
    {"aa", "aar", ""},    {"ab", "abk", ""},    {"af", "afr", ""},    {"ak", "aka", ""},    {"am", "amh", ""},
    {"an", "arg", ""},    {"ar", "ara", ""},    {"as", "asm", ""},    {"av", "ava", ""},    {"ay", "aym", ""},
    {"az", "aze", ""},    {"ba", "bak", ""},    {"be", "bel", ""},    {"bg", "bul", ""},    {"bi", "bis", ""},
    {"bm", "bam", ""},    {"bn", "ben", ""},    {"bo", "tib", "bod"}, {"br", "bre", ""},    {"bs", "bos", ""},
    {"ca", "cat", ""},    {"ce", "che", ""},    {"ch", "cha", ""},    {"co", "cos", ""},    {"cr", "cre", ""},
    {"cs", "cze", "ces"}, {"cu", "chu", ""},    {"cv", "chv", ""},    {"cy", "wel", "cym"}, {"da", "dan", ""},
    {"de", "ger", "deu"}, {"dv", "div", ""},    {"dz", "dzo", ""},    {"ee", "ewe", ""},    {"el", "gre", "ell"},
    {"en", "eng", ""},    {"eo", "epo", ""},    {"es", "spa", ""},    {"et", "est", ""},    {"eu", "baq", "eus"},
    {"fa", "per", "fas"}, {"ff", "ful", ""},    {"fi", "fin", ""},    {"fj", "fij", ""},    {"fo", "fao", ""},
    {"fr", "fre", "fra"}, {"fy", "fry", ""},    {"ga", "gle", ""},    {"gd", "gla", ""},    {"gl", "glg", ""},
    {"gn", "grn", ""},    {"gu", "guj", ""},    {"gv", "glv", ""},    {"ha", "hau", ""},    {"he", "heb", ""},
    {"hi", "hin", ""},    {"ho", "hmo", ""},    {"hr", "hrv", ""},    {"ht", "hat", ""},    {"hu", "hun", ""},
    {"hy", "arm", "hye"}, {"hz", "her", ""},    {"ia", "ina", ""},    {"id", "ind", ""},    {"ie", "ile", ""},
    {"ig", "ibo", ""},    {"ii", "iii", ""},    {"ik", "ipk", ""},    {"io", "ido", ""},    {"is", "ice", "isl"},
    {"it", "ita", ""},    {"iu", "iku", ""},    {"ja", "jpn", ""},    {"jv", "jav", ""},    {"ka", "geo", "kat"},
    {"kg", "kon", ""},    {"ki", "kik", ""},    {"kj", "kua", ""},    {"kk", "kaz", ""},    {"kl", "kal", ""},
    {"km", "khm", ""},    {"kn", "kan", ""},    {"ko", "kor", ""},    {"kr", "kau", ""},    {"ks", "kas", ""},
    {"ku", "kur", ""},    {"kv", "kom", ""},    {"kw", "cor", ""},    {"ky", "kir", ""},    {"la", "lat", ""},
    {"lb", "ltz", ""},    {"lg", "lug", ""},    {"li", "lim", ""},    {"ln", "lin", ""},    {"lo", "lao", ""},
    {"lt", "lit", ""},    {"lu", "lub", ""},    {"lv", "lav", ""},    {"mg", "mlg", ""},    {"mh", "mah", ""},
    {"mi", "mao", "mri"}, {"mk", "mac", "mkd"}, {"ml", "mal", ""},    {"mn", "mon", ""},    {"mr", "mar", ""},
    {"ms", "may", "msa"}, {"mt", "mlt", ""},    {"my", "bur", "mya"}, {"na", "nau", ""},    {"nb", "nob", ""},
    {"nd", "nde", ""},    {"ne", "nep", ""},    {"ng", "ndo", ""},    {"nl", "dut", "nld"}, {"nn", "nno", ""},
    {"no", "nor", ""},    {"nr", "nbl", ""},    {"nv", "nav", ""},    {"ny", "nya", ""},    {"oc", "oci", ""},
    {"oj", "oji", ""},    {"om", "orm", ""},    {"or", "ori", ""},    {"os", "oss", ""},    {"pa", "pan", ""},
    {"pi", "pli", ""},    {"pl", "pol", ""},    {"ps", "pus", ""},    {"pt", "por", ""},    {"qu", "que", ""},
    {"rm", "roh", ""},    {"rn", "run", ""},    {"ro", "rum", "ron"}, {"ru", "rus", ""},    {"rw", "kin", ""},
    {"sa", "san", ""},    {"sc", "srd", ""},    {"sd", "snd", ""},    {"se", "sme", ""},    {"sg", "sag", ""},
    {"si", "sin", ""},    {"sk", "slo", "slk"}, {"sl", "slv", ""},    {"sm", "smo", ""},    {"sn", "sna", ""},
    {"so", "som", ""},    {"sq", "alb", "sqi"}, {"sr", "srp", ""},    {"ss", "ssw", ""},    {"st", "sot", ""},
    {"su", "sun", ""},    {"sv", "swe", ""},    {"sw", "swa", ""},    {"ta", "tam", ""},    {"te", "tel", ""},
    {"tg", "tgk", ""},    {"th", "tha", ""},    {"ti", "tir", ""},    {"tk", "tuk", ""},    {"tl", "tgl", ""},
    {"tn", "tsn", ""},    {"to", "ton", ""},    {"tr", "tur", ""},    {"ts", "tso", ""},    {"tt", "tat", ""},
    {"tw", "twi", ""},    {"ty", "tah", ""},    {"ug", "uig", ""},    {"uk", "ukr", ""},    {"ur", "urd", ""},
    {"uz", "uzb", ""},    {"ve", "ven", ""},    {"vi", "vie", ""},    {"vo", "vol", ""},    {"wa", "wln", ""},
    {"wo", "wol", ""},    {"xh", "xho", ""},    {"yi", "yid", ""},    {"yo", "yor", ""},    {"za", "zha", ""},
    {"zh", "chi", "zho"}, {"zu", "zul", ""},
};

// Languages written in Central European letters or in Cyrillic (bibliographic codes).
const char* const CentralEuropean[] = {"cze", "pol", "hun", "slo", "slv", "hrv", "bos", "rum", "alb"};
// DetectCharacterSet turns its language into bibliographic form before comparing, so "ru" and
// "rus" both match this list.
const char* const Cyrillic[] = {"rus", "ukr", "bul", "srp", "mac", "bel", "kaz", "kir", "tgk", "mon"};

// True when ACode equals any C string in [AFirst, ALast). The comparison is exact, so callers pass
// lower-case codes.
bool OneOf(const std::string& ACode, const char* const* AFirst, const char* const* ALast) {
    return std::any_of(AFirst, ALast, [&ACode](const char* ACandidate) { return ACode == ACandidate; });
}

// Non-empty and made only of bytes that std::isalpha accepts. Refusing "" lets callers reject
// empty codes with the same test.
bool Letters(const std::string& AText) {
    return !AText.empty() && std::all_of(AText.begin(), AText.end(), [](char c) {
        return std::isalpha(static_cast<unsigned char>(c)) != 0;
    });
}

// Valid UTF-8 throughout (overlong forms and surrogates refused).
bool IsUtf8(const std::string& ABytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(ABytes.data());
    const std::size_t n = ABytes.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        int more = 0;
        std::uint32_t code = 0;
        // A byte below 0x80 is ASCII and has no continuation bytes.
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            more = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3;
            code = c & 0x07;
        } else {
            // A continuation byte (10xxxxxx) where a lead is expected, or a lead of five or more
            // bytes, is not UTF-8.
            return false;
        }
        if (i + static_cast<std::size_t>(more) >= n) return true;  // cut by the end of what was read
        for (int k = 1; k <= more; ++k) {
            // Each continuation byte must be 10xxxxxx and adds six bits. For example C3 A9 gives
            // (0x03 << 6) | 0x29 = 0xE9.
            if ((p[i + k] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // Refuses overlong forms, where a value would fit a shorter sequence (C0 80 for 0). Also
        // refuses values above 0x10FFFF and the UTF-16 surrogate range.
        if ((more == 1 && code < 0x80) || (more == 2 && code < 0x800) || (more == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        // Skips the lead byte and its continuation bytes.
        i += static_cast<std::size_t>(more) + 1;
    }
    // Empty input and pure ASCII count as UTF-8.
    return true;
}

}  // namespace

const std::vector<std::string>& SubtitleFileExtensions() {
    // Lower case with the dot, compared against lower-cased extensions by SubtitleFileLanguage.
    static const std::vector<std::string> extensions = {".srt", ".ass", ".ssa", ".vtt", ".sup"};
    return extensions;
}

std::optional<std::string> Iso6392Language(const std::string& ACode) {
    const std::string code = Lower(ACode);
    // Only two or three letters reach the table, so "e1", "" and "engl" give nothing without a
    // lookup.
    if (!Letters(code) || (code.size() != 2 && code.size() != 3)) return std::nullopt;
    for (const TLanguageCodes& language : Languages)
        if (code == language.Two || code == language.Bibliographic || code == language.Terminology)
            return std::string(language.Bibliographic);
    return std::nullopt;
}

std::optional<std::string> SubtitleFileLanguage(const std::string& AVideoName, const std::string& AFileName) {
    // The film's title is its name up to the last dot, or the whole name when it has none. For
    // example "film.mkv" gives "film".
    const std::string title = AVideoName.substr(0, AVideoName.find_last_of('.'));
    // The file name must be the title, a dot and at least one more character. "film.srt" passes,
    // while "filmx.srt", "film." and any name against an empty title do not.
    if (title.empty() || AFileName.size() <= title.size() + 1 || AFileName.compare(0, title.size(), title) != 0 ||
        AFileName[title.size()] != '.')
        return std::nullopt;
    const std::string rest = AFileName.substr(title.size() + 1);  // "srt", "en.srt", "pt-BR.vtt"
    const std::size_t dot = rest.find_last_of('.');
    // Without a second dot the rest is the extension itself, so "srt" becomes ".srt". The check
    // ignores case, so "FILM.EN.SRT" passes.
    const std::string extension = Lower(dot == std::string::npos ? "." + rest : rest.substr(dot));
    const auto& known = SubtitleFileExtensions();
    if (std::find(known.begin(), known.end(), extension) == known.end()) return std::nullopt;
    // A plain "film.srt" is a subtitle file without a language, which the empty string signals (as
    // opposed to no value at all).
    if (dot == std::string::npos) return std::string();
    // A region after the language ("pt-BR", "en_US") names the language too.
    std::string code = rest.substr(0, dot);
    // For example "pt-BR" keeps "pt" and gives "por". A region that is empty ("en-"), holds
    // non-letters or has more than four letters makes the name no subtitle file.
    if (const std::size_t region = code.find_first_of("-_"); region != std::string::npos) {
        const std::string after = code.substr(region + 1);
        if (!Letters(after) || after.size() > 4) return std::nullopt;
        code.resize(region);
    }
    // A code that names no language also rejects the file: "film.part.srt" and "film.a.b.srt" both
    // give nothing.
    return Iso6392Language(code);
}

std::vector<TSubtitleFile> FindSubtitleFiles(const std::string& AVideoPath) {
    std::vector<TSubtitleFile> files;
    const QFileInfo video(QString::fromStdString(AVideoPath));
    // completeBaseName keeps everything before the last dot, the same cut SubtitleFileLanguage
    // makes. Both therefore agree that "film.part1.mkv" has the title "film.part1".
    const QString title = video.completeBaseName();
    if (title.isEmpty()) return files;
    const QDir folder = video.absoluteDir();
    // Wildcards in the film's own name are taken literally: every entry is checked by name.
    const QStringList names = folder.entryList(QDir::Files | QDir::Readable, QDir::Name);
    const std::string videoName = video.fileName().toStdString();
    for (const QString& name : names) {
        // A cheap prefix test comes first. The film itself is skipped, since its own name passes
        // that test.
        if (!name.startsWith(title + QLatin1Char('.')) || name == video.fileName()) continue;
        const std::optional<std::string> language = SubtitleFileLanguage(videoName, name.toStdString());
        if (!language) continue;
        TSubtitleFile file;
        file.Path = folder.filePath(name).toStdString();
        // Language is "" for a name without a code. Codec and CharacterSet are left for
        // ProbeSubtitleFile.
        file.Language = *language;
        files.push_back(std::move(file));
    }
    return files;
}

std::string DetectCharacterSet(const std::string& ABytes, const std::string& ALanguage) {
    // A UTF-16 byte order mark in either byte order ends the search at once.
    if (ABytes.size() >= 2 && ((ABytes[0] == '\xFF' && ABytes[1] == '\xFE') || (ABytes[0] == '\xFE' && ABytes[1] == '\xFF')))
        return "";  // UTF-16 with its mark: the libraries read it as it is
    // A UTF-8 mark (EF BB BF) is valid UTF-8 itself, so such files also end here.
    if (IsUtf8(ABytes)) return "";
    // Bytes 0x80-0x9F are letters and signs in the Windows code pages, control codes in ISO 8859.
    std::size_t high = 0, controls = 0, letters = 0, upperHalf = 0;
    for (const char c : ABytes) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalpha(b)) ++letters;
        if (b < 0x80) continue;
        ++high;
        if (b <= 0x9F) ++controls;
        if (b >= 0xC0) ++upperHalf;
    }
    // A single byte in 0x80-0x9F chooses the Windows code page over the ISO 8859 part of the same
    // script.
    const bool windows = controls > 0;
    std::string language = ALanguage;
    // Two-letter and terminology codes are first turned into bibliographic form. An unknown code
    // is kept as given and ends up Western, because the letter heuristic applies only to an empty
    // language.
    if (const std::optional<std::string> code = Iso6392Language(ALanguage)) language = *code;
    // Cyrillic text is mostly letters of the upper half; Western text has a few accented ones.
    const bool cyrillic = OneOf(language, std::begin(Cyrillic), std::end(Cyrillic)) ||
                          (language.empty() && upperHalf * 2 > letters + upperHalf && high > 16);
    if (cyrillic) return windows ? "CP1251" : "ISO-8859-5";
    if (OneOf(language, std::begin(CentralEuropean), std::end(CentralEuropean))) return windows ? "CP1250" : "ISO-8859-2";
    if (language == "gre") return windows ? "CP1253" : "ISO-8859-7";
    if (language == "tur") return windows ? "CP1254" : "ISO-8859-9";
    // Western: Windows-1252 reads ISO-8859-1 alike in every letter; ISO-8859-15 differs where it
    // has the euro sign (0xA4), which a text in ISO-8859-1 hardly holds as the currency sign.
    if (!windows && ABytes.find('\xA4') != std::string::npos) return "ISO-8859-15";
    // Also the answer for any other language, and for text without the euro byte.
    return "CP1252";
}

bool ProbeSubtitleFile(const std::string& APath, TCustomDecoder& ADecoder, TSubtitleFile& AFile, std::string& AError) {
    // loaded stays false if LoadFile throws, and AError then holds the exception text.
    bool loaded = false;
    try {
        loaded = ADecoder.LoadFile(APath);
        if (!loaded) AError = ADecoder.LastErrMsg();
    } catch (const std::exception& e) {  // the decoder's libraries are missing
        AError = e.what();
    }
    if (!loaded) {
        // A failed load without a message still gets a reason, which SubtitleFileProblem shows in
        // brackets.
        if (AError.empty()) AError = "it is not a subtitle file the libraries read";
        return false;
    }
    AVFormatContext* context = ADecoder.FileHandle();
    int subtitle = -1;
    // Stops at the first subtitle stream. Its codec name later decides whether the file is read as
    // text.
    for (unsigned i = 0; context && i < context->nb_streams && subtitle < 0; ++i)
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            subtitle = static_cast<int>(i);
            const char* name = av::avcodec_get_name(context->streams[i]->codecpar->codec_id);
            AFile.Codec = name ? name : "";
        }
    // A text that the reader takes for subtitles without a single one in it is no subtitle file.
    bool shown = false;
    if (subtitle >= 0) {
        const TPacketPtr packet = MakePacket();
        // At most 64 packets are read. Packets of other streams and empty ones do not count, and a
        // null packet from MakePacket skips the reading, which leaves shown false.
        for (int read = 0; packet && !shown && read < 64 && av::av_read_frame(context, packet.get()) >= 0; ++read) {
            shown = packet->stream_index == subtitle && packet->size > 0;
            // Each packet is unreferenced before the next read reuses it.
            av::av_packet_unref(packet.get());
        }
    }
    // The file is closed before the result is known, so the decoder's file is closed again whether
    // subtitles were found or not.
    ADecoder.CloseFile();
    if (!shown) {
        AError = "it holds no subtitles";
        return false;
    }
    // Path is set only once the file has proved to hold subtitles.
    AFile.Path = APath;
    // Cleared so that a TSubtitleFile filled earlier keeps no old character set. Codecs without
    // the text-subtitle property keep it empty.
    AFile.CharacterSet.clear();
    const AVCodecDescriptor* descriptor = av::avcodec_descriptor_get_by_name(AFile.Codec.c_str());
    if (descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB)) {
        QFile file(QString::fromStdString(APath));
        if (!file.open(QIODevice::ReadOnly)) {
            AError = file.errorString().toStdString();
            return false;
        }
        // A megabyte tells the character set of any subtitle file.
        const QByteArray bytes = file.read(1 << 20);
        // AFile.Language, set by the caller beforehand, steers the choice between code pages.
        AFile.CharacterSet = DetectCharacterSet(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                                AFile.Language);
    }
    return true;
}

std::string LanguageOfFileName(const std::string& AFileName) {
    // "name.LANG.ext": the part before the extension when it is a language code.
    const std::string name = AFileName.substr(AFileName.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    // A name without an extension, or one like ".srt" whose only dot comes first, carries no code.
    if (dot == std::string::npos || dot == 0) return "";
    const std::string stem = name.substr(0, dot);
    const std::size_t before = stem.find_last_of('.');
    // A single dot, as in "de.srt", means no code, because the part before the extension is the
    // title.
    if (before == std::string::npos) return "";
    std::string code = stem.substr(before + 1);
    // A region is dropped without checks, so "film.pt_BR.srt" gives "por". Unlike
    // SubtitleFileLanguage, an unknown code only gives "" here.
    if (const std::size_t region = code.find_first_of("-_"); region != std::string::npos) code.resize(region);
    return Iso6392Language(code).value_or("");
}

}  // namespace vidorra
