// Engine utilities: file names for the libraries, error texts, text forms, time-stamp correction,
// metadata and file helpers.
#include <gtest/gtest.h>

#include <climits>

#include "FFLoad.h"
#include "FFLoadEntryPoints.h"
#include "FFPtr.h"
#include "FFUtils.h"
#include "TestSupport.h"

using namespace vidorra;

// Only names that are not valid UTF-8 get the "unicode:utf8:" prefix. Protocol addresses keep
// their bytes even when invalid, as in the http case, and a 5000-character name passes unchanged.
// Every case must come back unchanged through FileNameFromLibrary.
TEST(FileNameTest, NamesPassUnchangedUnlessTheyAreNotValidUtf8) {
    const std::string longName = "/tmp/" + std::string(5000, 'a') + ".mp4";
    const struct {
        std::string Name;
        bool Needs;
    } cases[] = {
        {"/home/user/Videos/clip.mp4", false},
        {"/home/user/Vidéos/ünïcødé 日本.mkv", false},
        {"C:\\Videos\\clip.avi", false},  // a drive letter is no protocol, and plain text round-trips
        {"http://example.com/a\xff.mp4", false},  // a library address is never converted
        {"pipe:0", false},
        {"udp://239.0.0.1:1234", false},
        {"/tmp/bad \xff\xfe bytes.mp4", true},
        {longName, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NeedsUnicodeForm(c.Name), c.Needs) << c.Name;
        const std::string forLibrary = FileNameForLibrary(c.Name);
        EXPECT_EQ(forLibrary, c.Needs ? "unicode:utf8:" + c.Name : c.Name);
        EXPECT_EQ(FileNameFromLibrary(forLibrary), c.Name);
    }
    // The prefix with nothing after it is returned as it is rather than as an empty name.
    EXPECT_EQ(FileNameFromLibrary("unicode:utf8:"), "unicode:utf8:");  // too short to carry a name
    EXPECT_EQ(FileNameFromLibrary("unicode:utf8:/x/y.mp4"), "/x/y.mp4");
}

TEST(ErrorTextTest, NamesTheFileAndTheCodesMessage) {
    const std::pair<int, const char*> cases[] = {
        {-2, "name: No such file or directory"},
        {-999, "name: Error number -999 occurred"},
        {-22, "name: Invalid argument / Invalid data found when processing input"},
        {-10061, "name: Connection refused"},
        {-10035, "name: WSAEWOULDBLOCK"},
        {AVERROR_DECODER_NOT_FOUND, "name: Decoder not found"},
        {AVERROR_PROTOCOL_NOT_FOUND, "name: Protocol not found"},
        {-1481985528, "name: Muxer not found"},
        {AVERROR_EOF, "name: End of file"},
        {AVERROR_INVALIDDATA, "name: Invalid data found when processing input"},
    };
    for (auto [code, text] : cases) EXPECT_EQ(ErrorText("name", code), text) << code;
}

TEST(TextFormTest, DurationsAndSizes) {
    const std::pair<std::int64_t, const char*> durations[] = {
        {3723004000LL, "01:02:03.004"}, {0, "00:00:00.000"}, {999, "00:00:00.000"},
        {360000000000LL, "100:00:00.000"}, {AV_NOPTS_VALUE, "N/A"}, {59999999, "00:00:59.999"}};
    for (auto [us, text] : durations) EXPECT_EQ(DurationText(us), text) << us;
    const std::pair<std::int64_t, const char*> sizes[] = {
        {0, "0 Byte"},           {1024, "1024 Byte"},     {1536, "1.50 KB"},
        {1048576, "1024.00 KB"}, {1048577, "1.00 MB"},    {1073741824, "1024.00 MB"},
        {3221225472LL, "3.00 GB"}};
    for (auto [bytes, text] : sizes) EXPECT_EQ(SizeText(bytes), text) << bytes;
    EXPECT_EQ(FrameDuration(AVRational{25, 1}), 40000);
    // 1001000000 / 30000 = 33366.67 microseconds, cut to 33366. A zero numerator or denominator
    // falls back to 40000, the duration for 25 frames per second.
    EXPECT_EQ(FrameDuration(AVRational{30000, 1001}), 33366);
    EXPECT_EQ(FrameDuration(AVRational{0, 1}), 40000);
    EXPECT_EQ(FrameDuration(AVRational{25, 0}), 40000);
    EXPECT_FALSE(TimeStampText(1700000000).empty());
}

TEST(GuessCorrectPtsTest, PrefersTheLessFaultyTimeStamps) {
    TPtsCorrectionContext c;
    // Good pts, dts given: pts wins.
    EXPECT_EQ(GuessCorrectPts(c, 10, 5), 10);
    EXPECT_EQ(GuessCorrectPts(c, 20, 6), 20);
    // No pts: the dts.
    EXPECT_EQ(GuessCorrectPts(c, AV_NOPTS_VALUE, 7), 7);
    // Pts going backwards twice: dts becomes the better guess.
    EXPECT_EQ(GuessCorrectPts(c, 15, 8), 8);  // pts went back: one faulty pts against no faulty dts
    EXPECT_EQ(c.num_faulty_pts, 1);
    // The dts 8 repeats, so each side now has one fault, and on a tie the pts is returned.
    EXPECT_EQ(GuessCorrectPts(c, 16, 8), 16);  // a repeated dts: one faulty each, the pts wins ties
    EXPECT_EQ(c.num_faulty_dts, 1);
    // No dts at all: the pts, however faulty.
    EXPECT_EQ(GuessCorrectPts(c, 11, AV_NOPTS_VALUE), 11);
    // A reset clears both fault counts and sets the last pts and dts back to INT64_MIN.
    ResetPtsCorrection(c);
    EXPECT_EQ(c.num_faulty_pts, 0);
    EXPECT_EQ(c.last_pts, INT64_MIN);
    EXPECT_EQ(c.last_dts, INT64_MIN);
}

TEST(StreamDescriptionTest, MediaTypeNamesAndMetadata) {
    // Only types 0 to 4 have names. Any other value, negative or larger, gives "Unknown".
    const std::pair<int, const char*> types[] = {{0, "Video"},      {1, "Audio"}, {2, "Data"}, {3, "Subtitle"},
                                                 {4, "Attachment"}, {-1, "Unknown"}, {5, "Unknown"}};
    for (auto [t, name] : types) EXPECT_EQ(MediaTypeName(t), name);

    vidorra::test::LoadEngineLibraries();
    TDictionary dict;
    dict.Set("title", "Über", AV_DICT_MATCH_CASE);
    dict.Set("Title", "upper", AV_DICT_MATCH_CASE);
    dict.Set("titles", "longer key");
    EXPECT_EQ(MetadataValue(dict.Get(), "title", "none"), "Über");
    // Keys match in any case but never by prefix, and the first matching entry wins. A null
    // dictionary gives the default.
    EXPECT_EQ(MetadataValue(dict.Get(), "TITLE", "none"), "Über");  // the first entry, in any case
    EXPECT_EQ(MetadataValue(dict.Get(), "titles", "none"), "longer key");
    EXPECT_EQ(MetadataValue(dict.Get(), "titl", "none"), "none");
    EXPECT_EQ(MetadataValue(dict.Get(), "artist", "none"), "none");
    EXPECT_EQ(MetadataValue(nullptr, "title", "d"), "d");
}

TEST(FileHelperTest, ReadWholeFileFileSizeOfAndApplicationFolder) {
    vidorra::test::TTempDir tmp;
    const std::string file = tmp.File("data.bin");
    vidorra::test::WriteFile(file, std::string("ab\0cd", 5));
    std::string buffer;
    std::int64_t size = 0;
    ASSERT_EQ(ReadWholeFile(file, buffer, size), 0);
    EXPECT_EQ(buffer, std::string("ab\0cd", 5));
    EXPECT_EQ(size, 6);
    EXPECT_EQ(ReadWholeFile(tmp.File("missing"), buffer, size), -1);
    EXPECT_EQ(FileSizeOf(file), 5);
    EXPECT_EQ(FileSizeOf(tmp.File("missing")), -1);
    // A folder gives -1, as a missing file does.
    EXPECT_EQ(FileSizeOf(tmp.Path()), -1);
    const std::string folder = ApplicationFolder();
    // The application folder always ends with '/', and here it is the test binary's folder.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder, vidorra::test::BinDir() + "/");
}

TEST(SplitFirstTest, SplitsAtTheFirstDelimiter) {
    const struct {
        const char* Text;
        const char* Delimiter;
        bool Remove;
        const char* Head;
        const char* Rest;
    } cases[] = {
        {"a=b=c", "=", true, "a", "b=c"},   {"a=b=c", "=", false, "a", "a=b=c"},
        {"abc", "=", true, "abc", ""},      {"abc", "=", false, "abc", "abc"},
        {"=x", "=", true, "", "x"},         {"key<CRLF>value", "<CRLF>", true, "key", "value"},
    };
    for (const auto& c : cases) {
        std::string text = c.Text, head;
        SplitFirst(text, c.Delimiter, c.Remove, head);
        EXPECT_EQ(head, c.Head) << c.Text;
        EXPECT_EQ(text, c.Rest) << c.Text;
    }
}
