// Reading the catalogue's data files: text decoding, the complemented storage of Formats.dat, the
// attribute notation name="value" and the format line.
#pragma once

#include <string>
#include <vector>

namespace vidorra {

struct TFormat;

// Decodes file bytes as text (UTF-8): a UTF-8 or UTF-16 byte-order mark selects that encoding,
// otherwise the bytes are the 8-bit code page (Latin-1).
std::string DecodeText(const std::string& ABytes);
// Splits at CR LF, LF or CR; a line break at the very end does not start another line.
std::vector<std::string> SplitLines(const std::string& AText);
// The whole file's bytes; raises std::runtime_error when it cannot be read.
std::string ReadFileBytes(const std::string& APath);
// Every byte complemented (255 minus the byte); the storage of Formats.dat and its inverse.
std::string ComplementBytes(std::string ABytes);
// The text lines of a file stored with every byte complemented (raises when it cannot be read).
std::vector<std::string> ReadInvertedLines(const std::string& APath);

// Leading and trailing blanks and control characters removed.
std::string TrimText(const std::string& AText);

// The value of the first occurrence of AName="..." in ALine at or after AFrom: the text after the
// opening double quote up to the next double quote (or the end of the line). A missing attribute
// reads as empty. AClosingQuote receives the position of the closing quote (the line's length when
// there is none), or std::string::npos when the attribute is missing.
std::string AttributeValue(const std::string& ALine, const std::string& AName, std::size_t AFrom = 0,
                           std::size_t* AClosingQuote = nullptr);

// Fills every text field of AFormat from one line of Formats.dat. Each attribute is the first
// occurrence from the line's start; the frame rate is searched as " frame_rate" (with the blank)
// so that keep_ori_frame_rate never matches it. Never fails.
void ParseFormatLine(const std::string& ALine, TFormat& AFormat);

// One category line of Profiles.dat, read when the line holds <category id=" : the id, then the
// title searched after the id's closing quote, then the icon searched after the title's.
struct TCategoryLine {
    std::string ID;
    std::string Title;
    std::string Icon;
};
bool ParseCategoryLine(const std::string& ATrimmedLine, TCategoryLine& ACategory);

// A choice list of the settings editor: items separated by ",", each a value, "$" and a label.
// An item without "$" gives a label only, so values and labels pair up only when every item has
// exactly one "$".
struct TChoiceList {
    std::vector<std::string> Values;
    std::vector<std::string> Labels;
};
TChoiceList ParseChoiceList(const std::string& AText);

// A decimal integer with optional sign and surrounding blanks; raises std::invalid_argument
// naming the text otherwise (the conversion error for catalogue and format values).
int TextToInt(const std::string& AText);
bool IsIntegerText(const std::string& AText);

}  // namespace vidorra
