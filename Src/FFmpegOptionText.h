// Option text: the free "name=value" lines of TInputOptions/TOutputOptions.ExtOptions and of the
// encoder's text forms, and the conversions of option values (numbers, booleans).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vidorra {

// An inline namespace of its own: the catalogue has text helpers of the same names (TrimText,
// SplitLines) with other rules, and a program that links both must keep them apart.
inline namespace option_text {

struct TOptionLine {
    std::string Name;   // lower-cased
    std::string Value;  // unchanged
};

// Removes leading and trailing characters up to and including the space (controls too).
std::string TrimText(const std::string& AText);
std::string LowerCaseText(std::string AText);

// CR LF and CR made LF.
std::string UnifyLineBreaks(const std::string& AText);
// The whole text trimmed, CR LF / CR / LF made LF, and every literal "<CRLF>" made LF too, so a
// one-line text can carry several options.
std::string NormalizeOptionText(const std::string& AText);
// Lines split at LF (a final line break adds no empty line); lines are not trimmed one by one.
std::vector<std::string> SplitLines(const std::string& ANormalizedText);
// The option lines of a text, in order: each split at its first "=" (none: empty value), the name
// lower-cased. A blank line is an option with an empty name.
std::vector<TOptionLine> ParseOptionText(const std::string& AText);

// "0" is false; any other text, the empty one included, is true.
bool OptionBoolean(const std::string& AValue);

// Whole-text conversions (decimal, or hexadecimal after "0x" or "$" for integers; surrounding
// spaces allowed). A bad text raises EConvertError "'%s' is not a valid integer value" or
// "'%s' is not a valid floating point value".
int StrToInt(const std::string& AValue);
std::int64_t StrToInt64(const std::string& AValue);
double StrToFloat(const std::string& AValue);
// The same without raising: false for a bad text.
bool TryStrToInt(const std::string& AValue, int& AResult);
bool TryStrToInt64(const std::string& AValue, std::int64_t& AResult);

}  // namespace option_text
}  // namespace vidorra
