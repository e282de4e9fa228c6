/*
 * Text helpers for option lines: trimming, ASCII lower-casing, line-break normalisation, splitting
 * "name=value" lines, and strict integer and float conversion. ParseOptionText chains
 * NormalizeOptionText, SplitLines and LowerCaseText. The integer converters share ParseInteger,
 * and the raising forms wrap the Try forms.
 */
#include "FFmpegOptionText.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "FFmpegException.h"

namespace vidorra {
inline namespace option_text {

std::string TrimText(const std::string& AText) {
    // Bytes are compared as unsigned, so bytes of 0x80 and above are kept while every control
    // character and the space are cut.
    size_t first = 0;
    size_t last = AText.size();
    while (first < last && static_cast<unsigned char>(AText[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(AText[last - 1]) <= ' ') --last;
    return AText.substr(first, last - first);
}

std::string LowerCaseText(std::string AText) {
    for (char& c : AText)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return AText;
}

std::string UnifyLineBreaks(const std::string& AText) {
    std::string text;
    text.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] == '\r') {
            text += '\n';
            // A CR followed by LF counts as one break, so CR LF and a lone CR each become a single
            // LF.
            if (i + 1 < AText.size() && AText[i + 1] == '\n') ++i;
        } else {
            text += AText[i];
        }
    }
    return text;
}

std::string NormalizeOptionText(const std::string& AText) {
    // Trimming comes before the marker replacement, so a text ending in "<CRLF>" keeps a final LF,
    // which SplitLines ignores; the marker match is case-sensitive.
    const std::string text = UnifyLineBreaks(TrimText(AText));
    static const std::string marker = "<CRLF>";
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, marker.size(), marker) == 0) {
            result += '\n';
            i += marker.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

std::vector<std::string> SplitLines(const std::string& ANormalizedText) {
    std::vector<std::string> lines;
    size_t start = 0;
    // An empty text yields no lines, and "a", LF, LF, "b" yields "a", "" and "b".
    while (start < ANormalizedText.size()) {
        const size_t end = ANormalizedText.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(ANormalizedText.substr(start));
            break;
        }
        lines.push_back(ANormalizedText.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<TOptionLine> ParseOptionText(const std::string& AText) {
    std::vector<TOptionLine> options;
    for (const std::string& line : SplitLines(NormalizeOptionText(AText))) {
        // Only the first '=' splits, so "x264-params=a=1" keeps "a=1" as its value; the name is
        // not trimmed here.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            options.push_back({LowerCaseText(line), std::string()});
        else
            options.push_back({LowerCaseText(line.substr(0, eq)), line.substr(eq + 1)});
    }
    return options;
}

bool OptionBoolean(const std::string& AValue) { return AValue != "0"; }

namespace {

bool ParseInteger(const std::string& AValue, long long AMin, long long AMax, long long& AResult) {
    const std::string text = TrimText(AValue);
    if (text.empty()) return false;
    size_t pos = 0;
    bool negative = false;
    // At most one sign is taken, so "+-5" fails in the digit loop.
    if (text[pos] == '+' || text[pos] == '-') negative = text[pos++] == '-';
    int base = 10;
    if (text.compare(pos, 1, "$") == 0) {
        base = 16;
        pos += 1;
    } else if (text.compare(pos, 2, "0x") == 0 || text.compare(pos, 2, "0X") == 0) {
        base = 16;
        pos += 2;
    }
    // A sign or prefix with no digits after it, such as "-" or "0x", is refused.
    if (pos >= text.size()) return false;
    unsigned long long magnitude = 0;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        // Checks before multiplying that magnitude*base+digit still fits in unsigned long long, so
        // an overlong text fails instead of wrapping.
        if (magnitude > (std::numeric_limits<unsigned long long>::max() - digit) / base) return false;
        magnitude = magnitude * base + digit;
    }
    // The negative range is one larger: for int, "-2147483648" has magnitude AMax+1 and maps
    // straight to AMin, so a value that does not fit is never negated.
    if (negative) {
        if (magnitude > static_cast<unsigned long long>(AMax) + 1) return false;
        AResult = magnitude == static_cast<unsigned long long>(AMax) + 1 ? AMin : -static_cast<long long>(magnitude);
        return AResult >= AMin;
    }
    if (magnitude > static_cast<unsigned long long>(AMax)) return false;
    AResult = static_cast<long long>(magnitude);
    return true;
}

[[noreturn]] void RaiseNotInteger(const std::string& AValue) {
    throw EConvertError("'" + AValue + "' is not a valid integer value");
}

}  // namespace

bool TryStrToInt(const std::string& AValue, int& AResult) {
    long long v;
    // int's own limits are passed, so an out-of-range text fails rather than being cut down by the
    // cast.
    if (!ParseInteger(AValue, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v)) return false;
    AResult = static_cast<int>(v);
    return true;
}

bool TryStrToInt64(const std::string& AValue, std::int64_t& AResult) {
    long long v;
    if (!ParseInteger(AValue, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max(), v))
        return false;
    AResult = v;
    return true;
}

int StrToInt(const std::string& AValue) {
    int v;
    if (!TryStrToInt(AValue, v)) RaiseNotInteger(AValue);
    return v;
}

std::int64_t StrToInt64(const std::string& AValue) {
    std::int64_t v;
    if (!TryStrToInt64(AValue, v)) RaiseNotInteger(AValue);
    return v;
}

double StrToFloat(const std::string& AValue) {
    // Locale-independent: the decimal separator is always ".", whatever the process locale says.
    std::string text = TrimText(AValue);
    // std::from_chars accepts a leading '-' but not '+', so one '+' is removed first.
    if (!text.empty() && text[0] == '+') text.erase(0, 1);
    double v = 0.0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // end != last rejects trailing text such as "1.5x", ec is set for an unparsable or
    // out-of-range text, and isfinite rejects the "inf" and "nan" that from_chars can parse.
    if (text.empty() || ec != std::errc() || end != last || !std::isfinite(v))
        throw EConvertError("'" + AValue + "' is not a valid floating point value");
    return v;
}

}  // namespace option_text
}  // namespace vidorra
