// What a job's track choice means: the command line's lists and the tracks they pick in a
// source, languages under both of their codes, the container a format writes, and the probe of a
// source's tracks.
#include <gtest/gtest.h>

#include "ConversionTestSupport.h"
#include "FFDecode.h"
#include "TestSupport.h"
#include "TrackChoice.h"

namespace vidorra {
namespace {

using TKind = TTrackRequest::TKind;

// Numbers count from 1 within each kind. StreamIndex is the number for audio and the number plus
// 10 for other kinds, so audio and subtitle tracks below 10 never share an index.
TSourceTrack Track(AVMediaType AType, int ANumber, const std::string& ALanguage, bool ADefault = false) {
    TSourceTrack track;
    track.StreamIndex = ANumber + (AType == AVMEDIA_TYPE_AUDIO ? 0 : 10);
    track.Type = AType;
    track.Number = ANumber;
    track.CodecName = AType == AVMEDIA_TYPE_AUDIO ? "aac" : "subrip";
    track.Language = ALanguage;
    track.Default = ADefault;
    return track;
}

// "all" and language lists are read for both kinds, "first" only for audio and "none" only for
// subtitles. Codes are lowercased and must be three letters each.
TEST(TrackRequest, ReadsAllFirstNoneAndLanguageLists) {
    const struct {
        const char* Text;
        AVMediaType Type;
        TKind Kind;
        std::vector<std::string> Languages;
    } cases[] = {
        {"all", AVMEDIA_TYPE_AUDIO, TKind::trAll, {}},
        {"first", AVMEDIA_TYPE_AUDIO, TKind::trFirst, {}},
        {"all", AVMEDIA_TYPE_SUBTITLE, TKind::trAll, {}},
        {"none", AVMEDIA_TYPE_SUBTITLE, TKind::trNone, {}},
        {"fra", AVMEDIA_TYPE_AUDIO, TKind::trLanguages, {"fra"}},
        {"ENG,Ger", AVMEDIA_TYPE_SUBTITLE, TKind::trLanguages, {"eng", "ger"}},
    };
    for (const auto& c : cases) {
        const TTrackRequest request = ParseTrackRequest(c.Text, c.Type);
        EXPECT_EQ(request.Kind, c.Kind) << c.Text;
        EXPECT_EQ(request.Languages, c.Languages) << c.Text;
    }
    const struct {
        const char* Text;
        AVMediaType Type;
    } bad[] = {{"none", AVMEDIA_TYPE_AUDIO},  {"first", AVMEDIA_TYPE_SUBTITLE}, {"", AVMEDIA_TYPE_AUDIO},
               {"en", AVMEDIA_TYPE_AUDIO},    {"eng,", AVMEDIA_TYPE_AUDIO},      {"eng,fr1", AVMEDIA_TYPE_SUBTITLE},
               {"2", AVMEDIA_TYPE_SUBTITLE}};
    // Each of these fails with std::invalid_argument: a word for the wrong kind, empty text, a
    // two-letter code, an empty item after a comma, or a code with a digit.
    for (const auto& c : bad) EXPECT_THROW(ParseTrackRequest(c.Text, c.Type), std::invalid_argument) << c.Text;
}

// Audio 2 is the default and audio 4 has no language. Subtitle 1 is tagged "ger", so the request
// "deu" finds it.
TEST(TrackRequest, PicksTheTracksOfItsLanguagesInTheSourcesOrder) {
    const std::vector<TSourceTrack> tracks = {
        Track(AVMEDIA_TYPE_AUDIO, 1, "eng"), Track(AVMEDIA_TYPE_AUDIO, 2, "fre", true), Track(AVMEDIA_TYPE_AUDIO, 3, "deu"),
        Track(AVMEDIA_TYPE_AUDIO, 4, ""),    Track(AVMEDIA_TYPE_SUBTITLE, 1, "ger"),    Track(AVMEDIA_TYPE_SUBTITLE, 2, "eng")};
    const struct {
        const char* Text;
        AVMediaType Type;
        TTrackSet Picked;
        const char* Note;
    } cases[] = {
        {"all", AVMEDIA_TYPE_AUDIO, {}, ""},
        {"first", AVMEDIA_TYPE_AUDIO, {false, {1}}, ""},
        {"deu,eng", AVMEDIA_TYPE_AUDIO, {false, {1, 3}}, ""},
        {"fra", AVMEDIA_TYPE_AUDIO, {false, {2}}, ""},  // fre and fra are French
        {"ita", AVMEDIA_TYPE_AUDIO, {false, {2}}, "no audio track in ita: audio track 2 (fre, aac) kept"},
        {"deu", AVMEDIA_TYPE_SUBTITLE, {false, {1}}, ""},
        {"none", AVMEDIA_TYPE_SUBTITLE, {false, {}}, ""},
        {"ita,spa", AVMEDIA_TYPE_SUBTITLE, {false, {}}, "no subtitle track in ita, spa: none kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        std::string note;
        // "all" resolves to a default-built set, other requests to track numbers in source order
        // ("deu,eng" gives {1, 3}, not {3, 1}). When no audio track matches, the default track is
        // kept and a note says so. When no subtitle track matches, none is kept with a note.
        EXPECT_EQ(ResolveTrackRequest(ParseTrackRequest(c.Text, c.Type), tracks, c.Type, note), c.Picked);
        EXPECT_EQ(note, c.Note);
    }
    // Without a default track the first is kept; a source without the kind keeps nothing, silently.
    std::string note;
    const std::vector<TSourceTrack> plain = {Track(AVMEDIA_TYPE_AUDIO, 1, "eng"), Track(AVMEDIA_TYPE_AUDIO, 2, "deu")};
    EXPECT_EQ(ResolveTrackRequest(ParseTrackRequest("fra", AVMEDIA_TYPE_AUDIO), plain, AVMEDIA_TYPE_AUDIO, note),
              (TTrackSet{false, {1}}));
    // The note is empty after this call: a source with no tracks of the requested kind keeps
    // nothing and writes no note.
    EXPECT_EQ(ResolveTrackRequest(ParseTrackRequest("fra", AVMEDIA_TYPE_SUBTITLE), plain, AVMEDIA_TYPE_SUBTITLE, note),
              (TTrackSet{false, {}}));
    EXPECT_EQ(note, "");
}

// The two three-letter forms of a language match each other, in any case. An empty tag matches
// nothing, not even another empty tag.
TEST(TrackRequest, LanguagesMatchUnderBothOfTheirCodes) {
    EXPECT_TRUE(SameLanguage("ger", "deu"));
    EXPECT_TRUE(SameLanguage("DEU", "ger"));
    EXPECT_TRUE(SameLanguage("chi", "zho"));
    EXPECT_TRUE(SameLanguage("eng", "eng"));
    EXPECT_FALSE(SameLanguage("eng", "fra"));
    EXPECT_FALSE(SameLanguage("", ""));  // a track that does not say matches no language
}

// The cases expect "f=vob" in ExtraParam to choose vob, other extra parameters not to change the
// container, and ".m4a" to map to "ipod". IsAudioFormat is text, "1" for audio, and an audio
// format has no picture.
TEST(TrackChoiceFormat, TheContainerIsTheForcedOneElseTheExtensionsAndAudioFormatsHaveNoPicture) {
    test::LoadEngineLibraries();
    const struct {
        const char* Extension;
        const char* ExtraParam;
        const char* IsAudio;
        const char* Container;
        bool Picture;
    } cases[] = {{".mkv", "", "0", "matroska", true},    {".mp4", "pix_fmt=yuv420p", "0", "mp4", true},
                 {".vob", "f=vob", "0", "vob", true},     {".webm", "", "0", "webm", true},
                 {".m4a", "", "1", "ipod", false},        {".mp3", "", "1", "mp3", false}};
    for (const auto& c : cases) {
        TFormat format = test::VideoFormat();
        format.FormatExt = c.Extension;
        format.ExtraParam = c.ExtraParam;
        format.IsAudioFormat = c.IsAudio;
        const AVOutputFormat* container = OutputFormatOf(format);
        ASSERT_NE(container, nullptr) << c.Extension;
        EXPECT_STREQ(container->name, c.Container);
        EXPECT_EQ(FormatHasPicture(format), c.Picture) << c.Extension;
    }
}

// The probe opens the file, lists its five tracks and closes the decoder again, so FileHandle is
// null afterwards. On failure, error names the file.
TEST(TrackChoiceProbe, ReadsTheTracksOfASourceAndSaysWhyAFileDoesNotOpen) {
    test::LoadEngineLibraries();
    TFFDecoder decoder;
    std::string error;
    const auto tracks = ProbeSourceTracks(test::TestMedia("tracks.mkv"), decoder, error);
    ASSERT_TRUE(tracks);
    EXPECT_EQ(tracks->size(), 5u);
    EXPECT_EQ(decoder.FileHandle(), nullptr);  // closed again
    EXPECT_FALSE(ProbeSourceTracks(test::TestMedia("garbage.mp4"), decoder, error));
    EXPECT_NE(error.find("garbage.mp4"), std::string::npos) << error;
}

}  // namespace
}  // namespace vidorra
