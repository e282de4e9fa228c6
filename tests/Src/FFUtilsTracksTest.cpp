// The track rule: which subtitle codec each container keeps a track as (the libraries' own answer
// where it holds, the bitmap rule where it does not), which audio tracks containers of one track
// keep, what a choice plans for a source, the track list's text form, and the tracks read from a
// clip with every kind of track.
#include <gtest/gtest.h>

#include "FFLoadEntryPoints.h"
#include "FFUtilsTracks.h"
#include "FFmpegEngineTestSupport.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

TSourceTrack Audio(int ANumber, const std::string& ALanguage, bool ADefault = false) {
    TSourceTrack track;
    track.StreamIndex = ANumber;
    track.Type = AVMEDIA_TYPE_AUDIO;
    track.Number = ANumber;
    track.CodecId = AV_CODEC_ID_AAC;
    track.CodecName = "aac";
    track.Language = ALanguage;
    track.Channels = 2;
    track.Default = ADefault;
    return track;
}

TSourceTrack Subtitle(int ANumber, AVCodecID ACodec, const std::string& ALanguage = "") {
    TSourceTrack track;
    track.StreamIndex = 10 + ANumber;
    track.Type = AVMEDIA_TYPE_SUBTITLE;
    track.Number = ANumber;
    track.CodecId = ACodec;
    track.CodecName = av::avcodec_get_name(ACodec);
    track.Language = ALanguage;
    track.Bitmap = ACodec == AV_CODEC_ID_DVD_SUBTITLE || ACodec == AV_CODEC_ID_HDMV_PGS_SUBTITLE ||
                   ACodec == AV_CODEC_ID_DVB_SUBTITLE;
    return track;
}

const AVOutputFormat* Container(const char* AName) { return av::av_guess_format(AName, nullptr, nullptr); }

std::vector<int> Numbers(const std::vector<TPlannedTrack>& ATracks) {
    std::vector<int> numbers;
    for (const TPlannedTrack& track : ATracks) numbers.push_back(track.Track.Number);
    return numbers;
}

class TrackRuleTest : public ::testing::Test {
protected:
    void SetUp() override { test::LoadEngineLibraries(); }
};

TEST_F(TrackRuleTest, EachContainerKeepsASubtitleAsItsOwnCodecOrItsTextCodecOrNotAtAll) {
    using K = TTrackKeeping;
    const struct {
        const char* Container;
        AVCodecID Source;
        K Keeping;
        const char* Codec;
    } cases[] = {
        // MP4, MOV, 3GP: text as mov_text; the muxer would take DVD pictures, players do not show them.
        {"mp4", AV_CODEC_ID_SUBRIP, K::tkEncode, "mov_text"},
        {"mp4", AV_CODEC_ID_ASS, K::tkEncode, "mov_text"},
        {"mp4", AV_CODEC_ID_MOV_TEXT, K::tkCopy, "mov_text"},
        {"mp4", AV_CODEC_ID_DVD_SUBTITLE, K::tkLeftOut, ""},
        {"mov", AV_CODEC_ID_WEBVTT, K::tkEncode, "mov_text"},
        {"3gp", AV_CODEC_ID_SUBRIP, K::tkEncode, "mov_text"},
        // Matroska: the source's own text codec, bitmaps copied; what it does not store becomes ASS.
        {"matroska", AV_CODEC_ID_SUBRIP, K::tkCopy, "subrip"},
        {"matroska", AV_CODEC_ID_ASS, K::tkCopy, "ass"},
        {"matroska", AV_CODEC_ID_WEBVTT, K::tkCopy, "webvtt"},
        {"matroska", AV_CODEC_ID_MOV_TEXT, K::tkEncode, "ass"},
        {"matroska", AV_CODEC_ID_DVD_SUBTITLE, K::tkCopy, "dvd_subtitle"},
        {"matroska", AV_CODEC_ID_HDMV_PGS_SUBTITLE, K::tkCopy, "hdmv_pgs_subtitle"},
        {"matroska", AV_CODEC_ID_DVB_SUBTITLE, K::tkCopy, "dvb_subtitle"},
        // WebM: WebVTT only.
        {"webm", AV_CODEC_ID_SUBRIP, K::tkEncode, "webvtt"},
        {"webm", AV_CODEC_ID_WEBVTT, K::tkCopy, "webvtt"},
        {"webm", AV_CODEC_ID_DVD_SUBTITLE, K::tkLeftOut, ""},
        // No subtitles at all; muxers without a codec list (MPEG-TS) count as none.
        {"avi", AV_CODEC_ID_SUBRIP, K::tkLeftOut, ""},
        {"flv", AV_CODEC_ID_ASS, K::tkLeftOut, ""},
        {"mpegts", AV_CODEC_ID_SUBRIP, K::tkLeftOut, ""},
        {"mp3", AV_CODEC_ID_SUBRIP, K::tkLeftOut, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Container) + " " + av::avcodec_get_name(c.Source));
        const AVOutputFormat* format = Container(c.Container);
        ASSERT_NE(format, nullptr);
        const TTrackCarriage carriage = SubtitleCarriage(format, Subtitle(1, c.Source));
        EXPECT_EQ(carriage.Keeping, c.Keeping);
        EXPECT_EQ(carriage.Codec, c.Codec);
        EXPECT_EQ(carriage.Reason.empty(), c.Keeping != K::tkLeftOut) << carriage.Reason;
    }
    EXPECT_EQ(SubtitleCarriage(Container("mp4"), Subtitle(1, AV_CODEC_ID_DVD_SUBTITLE)).Reason,
              "mp4 files cannot carry bitmap subtitles (Matroska files can)");
    EXPECT_EQ(SubtitleCarriage(Container("avi"), Subtitle(1, AV_CODEC_ID_SUBRIP)).Reason, "avi files cannot carry subtitles");
}

TEST_F(TrackRuleTest, OneAudioTrackContainersKeepTheDefaultTrackElseTheFirstOfThoseChosen) {
    const std::vector<TSourceTrack> tracks = {Audio(1, "eng"), Audio(2, "fra", true), Audio(3, "deu")};
    const struct {
        const char* Container;
        bool Picture;
        TTrackSet Chosen;
        std::vector<int> Kept;
    } cases[] = {
        {"matroska", true, {}, {1, 2, 3}},
        {"mp4", true, {false, {3, 1}}, {1, 3}},  // in the source's order
        {"avi", true, {}, {1, 2, 3}},
        {"flv", true, {}, {2}},                // the default track
        {"flv", true, {false, {1, 3}}, {1}},   // no default among those chosen: the first
        {"mp4", false, {}, {2}},               // no picture: one track
        {"mp3", false, {false, {3}}, {3}},
        {"mp4", true, {false, {}}, {}},
        {"matroska", true, {false, {4}}, {}},  // a number the source does not have
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Container) + " " + TrackSetText(c.Chosen) + (c.Picture ? "" : " without a picture"));
        TTrackChoice choice;
        choice.Audio = c.Chosen;
        const TTrackPlan plan = PlanTracks(Container(c.Container), c.Picture, tracks, choice);
        EXPECT_EQ(Numbers(plan.Audio), c.Kept);
        for (const TPlannedTrack& track : plan.Audio) EXPECT_EQ(track.Carriage.Keeping, TTrackKeeping::tkEncode);
        // What was chosen and not kept is told, with the track that stands for it.
        const std::size_t chosen = c.Chosen.All ? tracks.size()
                                                : std::count_if(c.Chosen.Numbers.begin(), c.Chosen.Numbers.end(),
                                                                [](int ANumber) { return ANumber <= 3; });
        EXPECT_EQ(plan.LeftOut.size(), chosen - c.Kept.size());
    }
    TTrackChoice all;
    const TTrackPlan flv = PlanTracks(Container("flv"), true, tracks, all);
    ASSERT_EQ(flv.LeftOut.size(), 2u);
    EXPECT_EQ(LeftOutText(flv.LeftOut[0]),
              "Audio track 1 (eng, aac) is left out: flv files hold one audio track (audio track 2 (fra, aac) is kept)");
}

TEST_F(TrackRuleTest, APlanKeepsTheChosenSubtitlesAndDrawsOneIntoThePicture) {
    const std::vector<TSourceTrack> tracks = {Audio(1, "eng", true), Subtitle(1, AV_CODEC_ID_SUBRIP, "eng"),
                                              Subtitle(2, AV_CODEC_ID_ASS, "fra"),
                                              Subtitle(3, AV_CODEC_ID_DVD_SUBTITLE, "deu")};
    TTrackChoice choice;
    TTrackPlan plan = PlanTracks(Container("mp4"), true, tracks, choice);
    EXPECT_EQ(Numbers(plan.Subtitles), (std::vector<int>{1, 2}));
    ASSERT_EQ(plan.LeftOut.size(), 1u);
    EXPECT_EQ(LeftOutText(plan.LeftOut[0]),
              "Subtitle track 3 (deu, dvd_subtitle) is left out: mp4 files cannot carry bitmap subtitles (Matroska files can)");
    EXPECT_FALSE(plan.Burned);

    // The track drawn into the picture is not kept as a track too; bitmaps can be drawn where
    // the container could not keep them.
    choice.BurnSubtitle = 3;
    plan = PlanTracks(Container("mp4"), true, tracks, choice);
    ASSERT_TRUE(plan.Burned);
    EXPECT_EQ(plan.Burned->Number, 3);
    EXPECT_TRUE(plan.LeftOut.empty());
    choice.BurnSubtitle = 1;
    choice.Subtitles = {false, {1, 2}};
    plan = PlanTracks(Container("matroska"), true, tracks, choice);
    EXPECT_EQ(Numbers(plan.Subtitles), (std::vector<int>{2}));
    ASSERT_TRUE(plan.Burned);
    EXPECT_EQ(plan.Burned->Number, 1);
    EXPECT_TRUE(plan.BurnProblem.empty());

    // What cannot be drawn is said, and nothing is.
    plan = PlanTracks(Container("mp3"), false, tracks, choice);
    EXPECT_FALSE(plan.Burned);
    EXPECT_EQ(plan.BurnProblem, "subtitle track 1 (eng, subrip) cannot be drawn: the output has no picture");
    choice.BurnSubtitle = 4;
    plan = PlanTracks(Container("matroska"), true, tracks, choice);
    EXPECT_FALSE(plan.Burned);
    EXPECT_EQ(plan.BurnProblem, "the source has no subtitle track 4");
}

TEST(TrackSetText, ReadsAndWritesAllNoneAndNumbers) {
    const struct {
        const char* Text;
        TTrackSet Set;
    } cases[] = {{"all", {}}, {"none", {false, {}}}, {"2", {false, {2}}}, {"3,1", {false, {3, 1}}}};
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTrackSet(c.Text), c.Set) << c.Text;
        EXPECT_EQ(TrackSetText(c.Set), c.Text);
    }
    EXPECT_EQ(ParseTrackSet("1,1,2"), (TTrackSet{false, {1, 2}}));  // a track once
    for (const char* bad : {"", "0", "-1", "1,", ",1", "1;2", "first", "All", "1,x", "9999999"})
        EXPECT_THROW(ParseTrackSet(bad), std::invalid_argument) << bad;
}

TEST(TrackDelays, ReadAndWrittenAsTrackAndMilliseconds) {
    const struct {
        const char* Text;
        TTrackDelays Delays;
        const char* Written;
    } cases[] = {{"", {}, ""},
                 {"1:250", {{1, 250}}, "1:250"},
                 {"2:+250", {{2, 250}}, "2:250"},
                 {"1:-250,3:10000", {{1, -250}, {3, 10000}}, "1:-250,3:10000"},
                 {"1:-10000", {{1, -10000}}, "1:-10000"},
                 {"1:0", {}, ""},
                 {"1:100,1:-50", {{1, -50}}, "1:-50"}};  // the later one counts
    for (const auto& c : cases) {
        EXPECT_EQ(ParseTrackDelays(c.Text), c.Delays) << c.Text;
        EXPECT_EQ(TrackDelaysText(c.Delays), c.Written) << c.Text;
    }
    for (const char* bad : {"1", "0:100", "-1:100", "1:10001", "1:-10001", "1:", ":5", "1:2.5", "1:100,", "a:1", "1:1e3"})
        EXPECT_THROW(ParseTrackDelays(bad), std::invalid_argument) << bad;
}

TEST_F(TrackRuleTest, SubtitleFilesFollowTheSourcesTracksAndEveryKeptTrackTakesItsDelay) {
    const std::vector<TSourceTrack> tracks = WithSubtitleFiles(
        {Audio(1, "eng"), Audio(2, "fre"), Subtitle(1, AV_CODEC_ID_SUBRIP, "eng")},
        {{"/films/a.fr.srt", "fre", "CP1252", "subrip"}, {"/films/a.sup", "", "", "hdmv_pgs_subtitle"}});
    ASSERT_EQ(tracks.size(), 5u);
    EXPECT_EQ(TrackName(tracks[3]), "subtitle track 2 (fre, subrip, from a.fr.srt)");
    EXPECT_EQ(tracks[3].File, 1);
    EXPECT_EQ(tracks[4].Number, 3);
    EXPECT_EQ(tracks[4].File, 2);
    EXPECT_TRUE(tracks[4].Bitmap);

    TTrackChoice choice;
    choice.AudioDelays = {{2, -250}, {7, 100}};  // a track the source lacks is no matter
    choice.SubtitleDelays = {{2, 1500}};
    TTrackPlan plan = PlanTracks(Container("matroska"), true, tracks, choice);
    ASSERT_EQ(plan.Audio.size(), 2u);
    EXPECT_EQ(plan.Audio[0].Delay, 0);
    EXPECT_EQ(plan.Audio[1].Delay, -250);
    ASSERT_EQ(Numbers(plan.Subtitles), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(plan.Subtitles[1].Delay, 1500);
    // A text file read in another character set is encoded (its decoder converts it), never copied.
    EXPECT_EQ(plan.Subtitles[0].Carriage.Keeping, TTrackKeeping::tkCopy);
    EXPECT_EQ(plan.Subtitles[1].Carriage.Keeping, TTrackKeeping::tkEncode);
    EXPECT_EQ(plan.Subtitles[1].Carriage.Codec, "srt");

    // Drawn into the picture, the file's track takes its delay along.
    choice.BurnSubtitle = 2;
    plan = PlanTracks(Container("mp4"), true, tracks, choice);
    ASSERT_TRUE(plan.Burned);
    EXPECT_EQ(plan.Burned->FileName, "a.fr.srt");
    EXPECT_EQ(plan.BurnedDelay, 1500);
}

TEST_F(TrackRuleTest, TheTracksOfAFileAreNumberedByKindWithTheirTags) {
    AVFormatContext* raw = nullptr;
    ASSERT_EQ(OpenInputContext(&raw, test::TestMedia("tracks.mkv"), nullptr, nullptr), 0);
    TInputContextPtr input(raw);
    ASSERT_GE(av::avformat_find_stream_info(input.get(), nullptr), 0);
    const std::vector<TSourceTrack> tracks = SourceTracks(input.get());
    std::vector<std::string> lines;
    for (const TSourceTrack& track : tracks) lines.push_back(TrackDescription(track));
    EXPECT_EQ(lines, (std::vector<std::string>{"audio 1: eng, aac, 1 channel, default",
                                               "audio 2: fra, aac, 1 channel, \"Français\"",
                                               "subtitle 1: eng, subrip", "subtitle 2: fra, ass",
                                               "subtitle 3: deu, dvd_subtitle (pictures)"}));
    ASSERT_EQ(tracks.size(), 5u);
    EXPECT_EQ(tracks[0].StreamIndex, 1);  // stream 0 is the picture
    EXPECT_EQ(tracks[4].StreamIndex, 5);
    EXPECT_EQ(TrackName(tracks[1]), "audio track 2 (fra, aac, \"Français\")");
}

}  // namespace
}  // namespace vidorra
