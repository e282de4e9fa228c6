// Subtitle files beside a film: which names belong to it and the language they carry, the
// character set of a text that is not UTF-8, and what a job takes when its film is added (an
// unreadable file named with the reason and left out).
#include <gtest/gtest.h>

#include "ActionHistory.h"
#include "ConversionTestSupport.h"
#include "FFDecode.h"
#include "JobProbe.h"
#include "RecordingReporter.h"
#include "SubtitleFiles.h"
#include "TestSupport.h"
#include "TrackChoice.h"

namespace vidorra {
namespace {

// Each case pairs a film with a name beside it. The film's whole name before its extension must
// start the file's name, so "holiday.2019.es.srt" belongs to "holiday.2019.mkv" and gives "spa".
// The code and the extension match in any case ("x.FRE.SRT"), and a region after a hyphen still
// yields the language ("pt-BR" gives "por"). A name that is the film's own, an unknown code or a
// word that is no code gives nothing.
TEST(SubtitleFileName, BelongsToTheFilmWithTheLanguageItNames) {
    const struct {
        const char* Video;
        const char* File;
        // An empty string, unlike nothing, means the file is the film's but its name carries no
        // language code.
        std::optional<std::string> Language;  // nothing: not the film's subtitle file
    } cases[] = {
        {"x.mp4", "x.srt", ""},
        {"x.mp4", "x.en.srt", "eng"},
        {"x.mp4", "x.eng.ass", "eng"},
        {"x.mp4", "x.fr.vtt", "fre"},
        {"x.mp4", "x.fra.ssa", "fre"},
        {"x.mp4", "x.FRE.SRT", "fre"},
        {"x.mp4", "x.de.sup", "ger"},
        {"x.mp4", "x.deu.srt", "ger"},
        {"x.mp4", "x.pt-BR.srt", "por"},
        {"holiday.2019.mkv", "holiday.2019.es.srt", "spa"},
        {"x.mp4", "x2.srt", std::nullopt},          // another film's
        {"x.mp4", "y.en.srt", std::nullopt},
        {"x.mp4", "x.txt", std::nullopt},           // not a subtitle extension
        {"x.mp4", "x.en.mp4", std::nullopt},
        {"x.mp4", "x.commentary.srt", std::nullopt},  // no language code
        {"x.mp4", "x.zz.srt", std::nullopt},
        {"x.mp4", "x.mp4", std::nullopt},
    };
    // Streaming both names makes a failing case name itself.
    for (const auto& c : cases) EXPECT_EQ(SubtitleFileLanguage(c.Video, c.File), c.Language) << c.Video << " " << c.File;
}

// Two- and three-letter codes of either form become the bibliographic three-letter code, in any
// case: "fra" gives "fre", "nld" gives "dut", "DE" gives "ger". A single letter, a whole word or a
// digit gives nothing.
TEST(SubtitleFileName, LanguageCodesBecomeISO6392) {
    const struct {
        const char* Code;
        std::optional<std::string> Iso;
    } cases[] = {{"en", "eng"}, {"eng", "eng"}, {"fr", "fre"}, {"fre", "fre"}, {"fra", "fre"}, {"DE", "ger"},
                 {"nld", "dut"}, {"zh", "chi"}, {"e", std::nullopt}, {"english", std::nullopt}, {"e1", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(Iso6392Language(c.Code), c.Iso) << c.Code;
    // Unlike SubtitleFileLanguage, this takes one path with no film and answers an empty string,
    // not nothing, when the name has no code.
    EXPECT_EQ(LanguageOfFileName("/notes/lecture.de.srt"), "ger");
    EXPECT_EQ(LanguageOfFileName("/notes/lecture.srt"), "");
}

// An empty answer means nothing needs converting: ASCII, UTF-8 with or without its mark, and UTF-8
// whose last character is cut off where the read stopped. Otherwise the set is named, and the
// language steers the choice: "rus" leads to CP1251, "pol" to CP1250. Without a language the bytes
// alone decide, as in the ISO-8859-5 case.
TEST(SubtitleFileText, ACharacterSetIsFoundWhereTheTextIsNotUTF8) {
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Language;
        const char* CharacterSet;
    } cases[] = {
        {"ASCII", "1\n00:00:01,000 --> 00:00:02,000\nHello\n", "", ""},
        {"UTF-8", "Caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D", "eng", ""},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" "Caf\xC3\xA9", "", ""},
        {"Windows-1252", "Caf\xE9 \x93quoted\x94 na\xEFve", "eng", "CP1252"},
        {"Windows-1252, no language", "Caf\xE9 \x93quoted\x94", "", "CP1252"},
        {"ISO-8859-1 reads as Windows-1252", "Caf\xE9 na\xEFve \xE0 la", "fre", "CP1252"},
        {"ISO-8859-15 with its euro sign", "Prix: 5 \xA4, caf\xE9", "fre", "ISO-8859-15"},
        {"Windows-1251", "\xCF\xF0\xE8\xE2\xE5\xF2 \x97 \xEC\xE8\xF0", "rus", "CP1251"},
        {"ISO-8859-5 by its letters", std::string(20, '\xBF') + "\xD0\xD1\xD2", "", "ISO-8859-5"},
        {"Windows-1250", "Za\xBF\xF3\xB3\xE6 g\xEA\x9C" "l\xB9", "pol", "CP1250"},
        {"UTF-8 cut at the end of what was read", "Caf\xC3\xA9 \xE2\x80", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DetectCharacterSet(c.Bytes, c.Language), c.CharacterSet) << c.Name;
}

// Before each test the engine libraries are loaded and the catalogue gets one video format. After
// it, the decoder's file is closed in case a test left it open.
class SubtitlePickupTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::LoadEngineLibraries();
        test::FillCatalogue(catalogue, {test::VideoFormat()});
    }
    void TearDown() override { decoder.CloseFile(); }
    // APickUp false adds the film without looking for subtitle files beside it.
    bool Add(const std::string& APath, bool APickUp = true) {
        return AddMediaFile(APath, decoder, catalogue, jobs, history, messages, APickUp);
    }

    test::TRecordingReporter reporter;
    // The catalogue takes the reporter when it is built, so the reporter must stay declared above
    // it: members are built in the order they are declared.
    TCatalogue catalogue{"", reporter};
    TFFDecoder decoder;
    TJobList jobs;
    TActionHistory history;
    test::TRecordingMessages messages;
};

// The vector comparison checks order too, so the files must come in this order. Each entry holds a
// path, language, character set and codec name. Only film.en.srt needs a character set.
TEST_F(SubtitlePickupTest, TheFilmsSubtitleFilesBecomeItsTracksWithLanguageAndCharacterSet) {
    ASSERT_TRUE(Add(test::TestMedia("sync/film.mp4")));
    ASSERT_EQ(jobs.size(), 1u);
    const std::string folder = test::TestMedia("sync/");
    const std::vector<TSubtitleFile> expected = {
        {folder + "film.en.srt", "eng", "CP1252", "subrip"},
        {folder + "film.eng.ass", "eng", "", "ass"},
        {folder + "film.fr.vtt", "fre", "", "webvtt"},
        {folder + "film.srt", "", "", "subrip"},  // film2.srt is another film's
    };
    EXPECT_EQ(jobs[0].SubtitleFiles, expected);
    // When every file reads, the user is shown nothing.
    EXPECT_TRUE(messages.Shown.empty());
    std::string lines;
    // The history lines are joined, so a single search covers all of them. The line sought carries
    // the path, the language in parentheses and the character set.
    for (const std::string& line : history.Lines()) lines += line + "\n";
    EXPECT_NE(lines.find("Subtitle file added: " + folder + "film.en.srt (eng), read as CP1252"), std::string::npos) << lines;

    // The tracks of the job: the film's own (one sound track, no subtitles), then the files'.
    std::string error;
    // The film's own tracks come first, then one subtitle track per file, numbered on from the
    // film's own subtitle tracks (here none). A file with no language leaves the language out of
    // its track's name.
    const auto tracks = ProbeJobTracks(jobs[0], decoder, error);
    ASSERT_TRUE(tracks) << error;
    std::vector<std::string> names;
    for (const TSourceTrack& track : *tracks) names.push_back(TrackName(track));
    EXPECT_EQ(names, (std::vector<std::string>{"audio track 1 (aac)", "subtitle track 1 (eng, subrip, from film.en.srt)",
                                               "subtitle track 2 (eng, ass, from film.eng.ass)",
                                               "subtitle track 3 (fre, webvtt, from film.fr.vtt)",
                                               "subtitle track 4 (subrip, from film.srt)"}));

    // Without the pickup the job has no files.
    ASSERT_TRUE(Add(test::TestMedia("sync/film.mp4"), false));
    // The second job comes from the same film with the pickup off. The first job keeps its files.
    EXPECT_TRUE(jobs[1].SubtitleFiles.empty());
}

// In this folder clip.en.srt cannot be read and clip.fr.srt can. The job keeps only the readable
// one, and the user is shown one message.
TEST_F(SubtitlePickupTest, AFileThatCannotBeReadIsNamedWithTheReasonAndLeftOut) {
    ASSERT_TRUE(Add(test::TestMedia("sync/broken/clip.mp4")));
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_EQ(jobs[0].SubtitleFiles.size(), 1u);
    EXPECT_EQ(jobs[0].SubtitleFiles[0].Path, test::TestMedia("sync/broken/clip.fr.srt"));
    ASSERT_EQ(messages.Shown.size(), 1u);
    // rfind from position 0 checks only a prefix, because the reason in the parentheses comes from
    // the decoder and is not fixed.
    EXPECT_EQ(messages.Shown[0].second.rfind("Subtitle file \"clip.en.srt\" cannot be read (", 0), 0u) << messages.Shown[0].second;
    EXPECT_NE(messages.Shown[0].second.find("); the job converts without it."), std::string::npos);

    // By hand: the same file twice is refused, a missing one says why.
    std::string error;
    // A second copy of a path the job already has is refused with this exact error.
    EXPECT_FALSE(AddSubtitleFile(jobs[0], test::TestMedia("sync/broken/clip.fr.srt"), "", decoder, error));
    EXPECT_EQ(error, "the job has it already");
    // A missing file fails with some error. Its wording is not fixed here.
    EXPECT_FALSE(AddSubtitleFile(jobs[0], test::TestMedia("sync/none.srt"), "", decoder, error));
    EXPECT_FALSE(error.empty());
    // The language given by hand counts only when the name carries none: film.fr.vtt keeps "fre",
    // while film.srt takes "ger".
    ASSERT_TRUE(AddSubtitleFile(jobs[0], test::TestMedia("sync/film.fr.vtt"), "ger", decoder, error)) << error;
    EXPECT_EQ(jobs[0].SubtitleFiles.back().Language, "fre");  // the name's language first
    ASSERT_TRUE(AddSubtitleFile(jobs[0], test::TestMedia("sync/film.srt"), "ger", decoder, error)) << error;
    EXPECT_EQ(jobs[0].SubtitleFiles.back().Language, "ger");
}

}  // namespace
}  // namespace vidorra
