// What the Tracks window shows for a job without its widgets: the rows of each kind with what the
// format makes of each track under the choice, the burn list and when it can be used, and the
// choice the controls stand for.
#include <gtest/gtest.h>

#include "ConversionTestSupport.h"
#include "FFDecode.h"
#include "TestSupport.h"
#include "TrackChoice.h"
#include "TracksEditing.h"

namespace vidorra {
namespace {

// Each test starts from the tracks of tracks.mkv, probed in SetUp, and from a job that knows only
// the source's name. The views therefore differ only by format, track list and choice.
class TracksEditingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine libraries are loaded before any decoder is made or probe is run.
        test::LoadEngineLibraries();
        TFFDecoder decoder;
        std::string error;
        // ProbeSourceTracks returns an optional whose value is taken directly, so the clip must
        // probe.
        Tracks = *ProbeSourceTracks(test::TestMedia("tracks.mkv"), decoder, error);
        Job.SourceTitleExt = "tracks.mkv";
    }
    // A test video format that differs only in title, extension and the audio-only flag; the flag
    // is text ("0" or "1"), as TFormat stores it.
    static TFormat Format(const char* AExtension, const char* AIsAudio = "0") {
        TFormat format = test::VideoFormat();
        format.Title = std::string("Test ") + AExtension;
        format.FormatExt = AExtension;
        format.IsAudioFormat = AIsAudio;
        return format;
    }
    // Most checks compare only the Output column, so the rows are flattened to that one text per
    // row.
    static std::vector<std::string> Outputs(const std::vector<TTrackRow>& ARows) {
        std::vector<std::string> outputs;
        for (const TTrackRow& row : ARows) outputs.push_back(row.Output);
        return outputs;
    }
    std::vector<TSourceTrack> Tracks;
    TVideoFile Job;
};

TEST_F(TracksEditingTest, RowsShowEveryTrackAndWhatTheFormatMakesOfIt) {
    // Job.Tracks is the default choice, which keeps every track, so every row is checked.
    const TTracksView view = TracksView(Job, Format(".mp4"), Tracks, Job.Tracks);
    EXPECT_EQ(view.Heading, "tracks.mkv into \"Test .mp4\" (.mp4)");
    ASSERT_EQ(view.Audio.size(), 2u);
    const TTrackRow& french = view.Audio[1];
    EXPECT_EQ(french.Number, "2");
    EXPECT_EQ(french.Language, "fra");
    EXPECT_EQ(french.Codec, "aac");
    EXPECT_EQ(french.Channels, "1");
    EXPECT_EQ(french.Title, "Fran\xC3\xA7" "ais");
    EXPECT_TRUE(french.Checked);
    EXPECT_FALSE(french.Default);
    EXPECT_TRUE(view.Audio[0].Default);
    EXPECT_EQ(Outputs(view.Audio), (std::vector<std::string>{"aac", "aac"}));
    // Of the three subtitles, the two text ones become mov_text in mp4 and the bitmap one is left
    // out with its reason.
    ASSERT_EQ(view.Subtitles.size(), 3u);
    EXPECT_EQ(view.Subtitles[0].Channels, "text");
    EXPECT_EQ(view.Subtitles[2].Channels, "pictures");
    EXPECT_EQ(Outputs(view.Subtitles),
              (std::vector<std::string>{"mov_text", "mov_text",
                                        "left out: mp4 files cannot carry bitmap subtitles (Matroska files can)"}));
    // The burn list begins with "None" at index 0, so item i names subtitle track i, and BurnIndex
    // 0 means nothing is drawn.
    EXPECT_EQ(view.BurnItems, (std::vector<std::string>{"None", "1: eng, subrip", "2: fra, ass", "3: deu, dvd_subtitle"}));
    EXPECT_EQ(view.BurnIndex, 0);
    EXPECT_TRUE(view.BurnEnabled);
}

// Unchosen rows show an empty output. In the second mkv case only audio 2 is kept and subtitle 3
// is burnt, so that row says "drawn into the picture". For .avi only chosen subtitle 2 is reported
// as left out. The audio-only .mp3 keeps just audio track 1 and offers no burn-in.
TEST_F(TracksEditingTest, TheOutputColumnFollowsTheChoiceAndTheContainer) {
    const struct {
        const char* Extension;
        const char* IsAudio;
        TTrackChoice Choice;
        std::vector<std::string> Audio;
        std::vector<std::string> Subtitles;
        bool BurnEnabled;
    } cases[] = {
        {".mkv", "0", {}, {"aac", "aac"}, {"subrip", "ass", "dvd_subtitle"}, true},
        {".mkv", "0", {{false, {2}}, {false, {}}, 3}, {"", "aac"}, {"", "", "drawn into the picture"}, true},
        {".webm", "0", {}, {"aac", "aac"}, {"webvtt", "webvtt", "left out: webm files cannot carry bitmap subtitles (Matroska files can)"}, true},
        {".avi", "0", {{false, {1}}, {false, {2}}, 0}, {"aac", ""}, {"", "left out: avi files cannot carry subtitles", ""}, true},
        {".mp3", "1", {}, {"aac", "left out: an output without a picture holds one audio track (audio track 1 (eng, aac) is kept)"},
         {"left out: mp3 files cannot carry subtitles", "left out: mp3 files cannot carry subtitles",
          "left out: mp3 files cannot carry bitmap subtitles (Matroska files can)"},
         false},
    };
    for (const auto& c : cases) {
        // The trace names the extension and both chosen sets, so a failure can be told apart by
        // case.
        SCOPED_TRACE(std::string(c.Extension) + " " + TrackSetText(c.Choice.Audio) + " " + TrackSetText(c.Choice.Subtitles));
        const TTracksView view = TracksView(Job, Format(c.Extension, c.IsAudio), Tracks, c.Choice);
        EXPECT_EQ(Outputs(view.Audio), c.Audio);
        EXPECT_EQ(Outputs(view.Subtitles), c.Subtitles);
        EXPECT_EQ(view.BurnEnabled, c.BurnEnabled);
        // BurnIndex repeats the choice's BurnSubtitle, in the same numbering as the burn list.
        EXPECT_EQ(view.BurnIndex, c.Choice.BurnSubtitle);
        // The row of the track drawn into the picture cannot be checked as a track as well.
        for (std::size_t i = 0; i < view.Subtitles.size(); ++i)
            EXPECT_EQ(view.Subtitles[i].Enabled, static_cast<int>(i) + 1 != c.Choice.BurnSubtitle);
    }
}

// A format that copies the sound shows each track's own codec where the container carries it, and
// what it becomes where not.
TEST_F(TracksEditingTest, ACopyingFormatShowsTheCodecEachTrackKeepsOrBecomes) {
    TFFDecoder decoder;
    std::string error;
    // A second clip with PCM sound. Copying keeps pcm_s16le in mkv, while mp4 and ts show the
    // codec it becomes there.
    const std::vector<TSourceTrack> pcm = *ProbeSourceTracks(test::TestMedia("keep/bframes_pcm.mkv"), decoder, error);
    const struct {
        const char* Extension;
        std::vector<std::string> Audio;
        std::vector<std::string> Subtitles;
    } cases[] = {
        {".mkv", {"pcm_s16le"}, {"subrip"}},
        {".mp4", {"aac"}, {"mov_text"}},
        {".ts", {"mp2"}, {"left out: mpegts files cannot carry subtitles"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Extension);
        TFormat format = Format(c.Extension);
        // Setting both codec names to "copy" is what makes the format a copying one.
        format.VideoCodecName = format.AudioCodecName = "copy";
        const TTracksView view = TracksView(Job, format, pcm, {});
        EXPECT_EQ(Outputs(view.Audio), c.Audio);
        EXPECT_EQ(Outputs(view.Subtitles), c.Subtitles);
    }
}

TEST_F(TracksEditingTest, ASourceWithoutSubtitlesOffersNoBurnIn) {
    TFFDecoder decoder;
    std::string error;
    // This clip has one audio track and no subtitles, so the burn list holds only "None".
    const std::vector<TSourceTrack> tracks = *ProbeSourceTracks(test::TestMedia("h264_aac.mp4"), decoder, error);
    const TTracksView view = TracksView(Job, Format(".mkv"), tracks, {});
    EXPECT_EQ(view.Audio.size(), 1u);
    EXPECT_TRUE(view.Subtitles.empty());
    EXPECT_EQ(view.BurnItems, std::vector<std::string>{"None"});
    EXPECT_FALSE(view.BurnEnabled);
    // Subtitles without a picture to draw them into (a sound file with subtitles) offer none either.
    Job.isSourceAudioFormat = true;
    // These are the fixture's tracks.mkv tracks, which do have subtitles, so the job's flag alone
    // turns burn-in off.
    EXPECT_FALSE(TracksView(Job, Format(".mkv"), Tracks, {}).BurnEnabled);
}

// Check states map to a choice. If every row of a kind is checked, the result is the default empty
// set, meaning all; otherwise it holds the 1-based numbers of the checked rows. For example,
// {true, false, true} gives {1, 3}, and subtitles {true, false} give {1} with burn 2 kept.
TEST(TracksControls, EveryRowCheckedKeepsTheDefaultFormAndTheRestAreNumbered) {
    const struct {
        std::vector<bool> Audio;
        std::vector<bool> Subtitles;
        int Burn;
        TTrackChoice Choice;
    } cases[] = {
        {{true, true}, {true, true, true}, 0, {}},
        {{false, true}, {false, false, false}, 0, {{false, {2}}, {false, {}}, 0}},
        {{true, false, true}, {}, 0, {{false, {1, 3}}, {}, 0}},  // no subtitle rows: all of none
        {{true}, {true, false}, 2, {{}, {false, {1}}, 2}},
        {{}, {}, -1, {}},  // a burn box without a current item
    };
    // The last case shows a burn index of -1, with no current item, coming back as 0.
    for (const auto& c : cases) {
        const TTrackChoice choice = ChoiceOfControls(c.Audio, c.Subtitles, c.Burn);
        EXPECT_EQ(choice, c.Choice) << TrackSetText(choice.Audio) << " " << TrackSetText(choice.Subtitles);
    }
}

}  // namespace
}  // namespace vidorra
