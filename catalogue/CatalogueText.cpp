/*
 * Turns the catalogue's raw data files into text and values: ReadInvertedLines chains
 * ReadFileBytes, ComplementBytes, DecodeText and SplitLines, and the parsers then pull
 * name="value" attributes out of single lines through AttributeValue. The functions share no
 * state, so they may be called in any order. Only file reading and TextToInt raise; the attribute
 * and list parsers give empty text instead of failing.
 */
#include "CatalogueText.h"

#include <QString>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Catalogue.h"

namespace vidorra {

namespace {

// Builds 16-bit units from byte pairs starting at AStart. An odd last byte has no partner and is
// dropped, because the loop needs i + 1 inside the text. For the bytes 0x41 0x00, little-endian
// order gives the unit 0x0041.
std::string DecodeUtf16(const std::string& ABytes, std::size_t AStart, bool ABigEndian) {
    std::u16string units;
    units.reserve((ABytes.size() - AStart) / 2);
    for (std::size_t i = AStart; i + 1 < ABytes.size(); i += 2) {
        const auto b0 = static_cast<unsigned char>(ABytes[i]);
        const auto b1 = static_cast<unsigned char>(ABytes[i + 1]);
        units.push_back(static_cast<char16_t>(ABigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0));
    }
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())).toStdString();
}

bool StartsWith(const std::string& AText, const char* APrefix, std::size_t ALength) {
    return AText.size() >= ALength && AText.compare(0, ALength, APrefix, ALength) == 0;
}

}  // namespace

// The mark's bytes are skipped before decoding. Without a mark, every byte maps to one character,
// so this step never fails.
std::string DecodeText(const std::string& ABytes) {
    if (StartsWith(ABytes, "\xEF\xBB\xBF", 3))
        return QString::fromUtf8(ABytes.data() + 3, static_cast<qsizetype>(ABytes.size() - 3)).toStdString();
    if (StartsWith(ABytes, "\xFF\xFE", 2)) return DecodeUtf16(ABytes, 2, false);
    if (StartsWith(ABytes, "\xFE\xFF", 2)) return DecodeUtf16(ABytes, 2, true);
    return QString::fromLatin1(ABytes.data(), static_cast<qsizetype>(ABytes.size())).toStdString();
}

// Example: "a\r\nb\n" gives "a" and "b", while "a\n\nb" gives "a", "" and "b", so blank lines
// survive as empty strings. A CR directly followed by LF counts as one break through the extra
// ++i.
std::vector<std::string> SplitLines(const std::string& AText) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (c != '\r' && c != '\n') continue;
        lines.push_back(AText.substr(start, i - start));
        if (c == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < AText.size()) lines.push_back(AText.substr(start));
    return lines;
}

std::string ReadFileBytes(const std::string& APath) {
    std::ifstream in(APath, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open file \"" + APath + "\"");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only bad() is checked, so reaching the end of the file is not an error.
    if (in.bad()) throw std::runtime_error("Cannot read file \"" + APath + "\"");
    return bytes;
}

// Complementing twice restores the bytes, so this one function both stores and reads.
std::string ComplementBytes(std::string ABytes) {
    for (char& c : ABytes) c = static_cast<char>(~static_cast<unsigned char>(c));
    return ABytes;
}

std::vector<std::string> ReadInvertedLines(const std::string& APath) {
    return SplitLines(DecodeText(ComplementBytes(ReadFileBytes(APath))));
}

// Every byte at or below the blank (controls, tab, CR, LF) counts as blank. Bytes of 0x80 and
// above are kept, so multi-byte UTF-8 characters are never cut.
std::string TrimText(const std::string& AText) {
    std::size_t first = 0;
    std::size_t last = AText.size();
    while (first < last && static_cast<unsigned char>(AText[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(AText[last - 1]) <= ' ') --last;
    return AText.substr(first, last - first);
}

std::string AttributeValue(const std::string& ALine, const std::string& AName, std::size_t AFrom,
                           std::size_t* AClosingQuote) {
    const std::string key = AName + "=\"";
    // A start past the end reads as a missing attribute. ParseCategoryLine relies on this when it
    // passes npos from a missing earlier attribute.
    const std::size_t at = AFrom <= ALine.size() ? ALine.find(key, AFrom) : std::string::npos;
    if (at == std::string::npos) {
        if (AClosingQuote) *AClosingQuote = std::string::npos;
        return std::string();
    }
    const std::size_t start = at + key.size();
    std::size_t end = ALine.find('"', start);
    if (end == std::string::npos) end = ALine.size();
    if (AClosingQuote) *AClosingQuote = end;
    return ALine.substr(start, end - start);
}

// Each lookup restarts at the line's start, so the order of the attributes on the line does not
// matter. A missing attribute leaves its field empty.
void ParseFormatLine(const std::string& ALine, TFormat& AFormat) {
    auto get = [&ALine](const char* AName) { return AttributeValue(ALine, AName); };
    AFormat.Category = get("id");
    AFormat.Title = get("name");
    AFormat.Description = get("description");
    AFormat.Icon = get("icon");
    AFormat.FormatExt = get("format_ext");
    AFormat.IsAudioFormat = get("audio_format");
    AFormat.VideoCodecName = get("video_codec_name");
    AFormat.Width = get("width");
    AFormat.Height = get("height");
    AFormat.KeepOriFrameRate = get("keep_ori_frame_rate");
    AFormat.FrameRate = get(" frame_rate");
    AFormat.VideoBitRate = get("video_bitrate");
    AFormat.AudioCodecName = get("audio_codec_name");
    AFormat.SampleRate = get("sample_rate");
    AFormat.Channel = get("channel");
    AFormat.AudioBitRate = get("audio_bitrate");
    AFormat.ExtraParam = get("extra_param");
    AFormat.VideoCodecs = get("video_codecs");
    AFormat.Resolutions = get("resolutions");
    AFormat.FrameRates = get("frame_rates");
    AFormat.VideoBitRates = get("video_bitrates");
    AFormat.AudioCodecs = get("audio_codecs");
    AFormat.SampleRates = get("sample_rates");
    AFormat.Channels = get("channels");
    AFormat.AudioBitRates = get("audio_bitrates");
}

// Returns false and leaves ACategory untouched when the line has no category tag. The title and
// icon are searched only after the previous closing quote, so with the title missing the icon
// search starts after the id.
bool ParseCategoryLine(const std::string& ATrimmedLine, TCategoryLine& ACategory) {
    static const std::string tag = "<category ";
    const std::size_t at = ATrimmedLine.find("<category id=\"");
    if (at == std::string::npos) return false;
    std::size_t idEnd = std::string::npos;
    ACategory.ID = AttributeValue(ATrimmedLine, "id", at + tag.size(), &idEnd);
    std::size_t titleEnd = std::string::npos;
    ACategory.Title = AttributeValue(ATrimmedLine, "title", idEnd, &titleEnd);
    ACategory.Icon = AttributeValue(ATrimmedLine, "icon", titleEnd != std::string::npos ? titleEnd : idEnd);
    return true;
}

// Example: "1$One,2$Two" gives the values 1 and 2 and the labels One and Two. "a,,b" gives the
// labels a, "" and b. A trailing comma adds no empty item, because the loop stops at the text's
// end.
TChoiceList ParseChoiceList(const std::string& AText) {
    TChoiceList list;
    std::size_t start = 0;
    while (start < AText.size()) {
        std::size_t end = AText.find(',', start);
        if (end == std::string::npos) end = AText.size();
        const std::string item = AText.substr(start, end - start);
        const std::size_t dollar = item.find('$');
        if (dollar == std::string::npos) {
            list.Labels.push_back(item);
        } else {
            list.Values.push_back(item.substr(0, dollar));
            list.Labels.push_back(item.substr(dollar + 1));
        }
        start = end + 1;
    }
    return list;
}

bool IsIntegerText(const std::string& AText) {
    const std::string text = TrimText(AText);
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // errno catches values outside long long. end pointing at the terminator rejects trailing
    // characters such as "12a". The last two tests keep the value within int, so "3000000000"
    // fails.
    return errno == 0 && end && *end == '\0' && value >= INT_MIN && value <= INT_MAX;
}

int TextToInt(const std::string& AText) {
    if (!IsIntegerText(AText)) throw std::invalid_argument("'" + AText + "' is not a valid integer value");
    return static_cast<int>(std::strtoll(TrimText(AText).c_str(), nullptr, 10));
}

}  // namespace vidorra
