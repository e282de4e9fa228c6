// Option text syntax and option value conversions.
#include <gtest/gtest.h>

#include <clocale>

#include "FFmpegException.h"
#include "FFmpegOptionText.h"

using namespace vidorra;

// The table runs each text through ParseOptionText and compares the name and value pairs in order.
// The cases show several things. "\r\n", a lone "\r", a lone "\n" and the literal token "<CRLF>"
// each end a line. The whole text is trimmed, but single lines are not. Names are lower-cased.
// Only the first "=" splits a line, so "vf=scale=640:480" keeps its full value. A line without "="
// gets an empty value.
TEST(OptionTextTest, SplitsLinesAtTheFirstEqualsAndLowerCasesNames) {
    using TLines = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* Text;
        TLines Expected;
    } cases[] = {
        {"", {}},
        {"  \r\n ", {}},
        {"VCodec=libx264<CRLF>vpre=Default", {{"vcodec", "libx264"}, {"vpre", "Default"}}},
        {"a=1\r\nb=2\rc=3\nd=4\r\n", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}},
        {"  vf=scale=640:480,crop=1:2  ", {{"vf", "scale=640:480,crop=1:2"}}},
        {"an\nsn=", {{"an", ""}, {"sn", ""}}},
        {"a=1\r\n\r\nb=2", {{"a", "1"}, {"", ""}, {"b", "2"}}},        // a blank line is an empty name
        {"a=1\n b = 2 ", {{"a", "1"}, {" b ", " 2"}}},                 // lines are not trimmed one by one
        {"a=1<CRLF><CRLF>b=2", {{"a", "1"}, {"", ""}, {"b", "2"}}},
        {"metadata=title=Ä<CRLF>", {{"metadata", "title=Ä"}}},      // a final line break adds no line
    };
    // Each case is copied into plain pairs so that a mismatch prints both lists, labelled with the
    // input text.
    for (const auto& c : cases) {
        TLines got;
        for (const TOptionLine& line : ParseOptionText(c.Text)) got.push_back({line.Name, line.Value});
        EXPECT_EQ(got, c.Expected) << c.Text;
    }
}

TEST(OptionTextTest, BooleansAndNumbers) {
    EXPECT_FALSE(OptionBoolean("0"));
    // OptionBoolean is false only for the exact text "0". "00", " 0", "false" and the empty string
    // all read as true.
    for (const char* v : {"", "1", "false", "00", " 0"}) EXPECT_TRUE(OptionBoolean(v)) << v;

    // StrToInt accepts surrounding spaces, a sign, and hex after "$" or "0x" ("$1F" gives 31),
    // across the full 32-bit range. The lowest value is written as -2147483647 - 1 because the
    // literal 2147483648 does not fit an int.
    const std::pair<const char*, int> ints[] = {{"42", 42}, {" -7 ", -7}, {"+3", 3}, {"$1F", 31}, {"0x10", 16},
                                                {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}};
    for (auto [text, value] : ints) EXPECT_EQ(StrToInt(text), value) << text;
    // One past INT_MAX, a sign split from its digits, and trailing units all throw EConvertError,
    // which quotes the text back.
    for (const char* bad : {"", "12k", "1.5", "0x", "2147483648", "- 1", "abc"}) {
        try {
            StrToInt(bad);
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid integer value");
        }
    }
    // StrToInt64 takes values beyond the range that StrToInt rejects.
    EXPECT_EQ(StrToInt64("9000000000"), 9000000000LL);

    // The decimal separator is "." whatever the process locale (the application sets the user's).
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_DOUBLE_EQ(StrToFloat("0.25"), 0.25);
    EXPECT_DOUBLE_EQ(StrToFloat(" -1e3 "), -1000.0);
    // The locale is put back to "C" before the failure cases. Under both locales "0,25" counts as
    // invalid, while "0.25" parsed under the comma-separator locale.
    std::setlocale(LC_NUMERIC, "C");
    for (const char* bad : {"", "0,25", "abc", "inf", "1.5x"}) {
        try {
            StrToFloat(bad);
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid floating point value");
        }
    }
}
