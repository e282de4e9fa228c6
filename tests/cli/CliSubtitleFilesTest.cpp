// Subtitle files beside a film through the built vidorra-cli: picked up with their languages into
// MP4 and Matroska (a Windows-1252 file read as such, another film's file left alone), named on
// the command line, turned off, and an unreadable one named while the film converts without it.
#include <gtest/gtest.h>

#include "CliProbe.h"
#include "CliProcess.h"
#include "FFLoadEntryPoints.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using test::Q;

// One subtitle track as read back from a converted file. Start stays -1 until a packet with a pts
// is seen, so a track with no timed packet keeps Start -1 and Length 0.
struct TSubtitleStream {
    AVCodecID Codec = AV_CODEC_ID_NONE;
    std::string Language;
    std::string Text;  // the packets' bytes
    double Start = -1;  // seconds: the first packet's time and how long it shows
    double Length = 0;
};

// Lists the file's subtitle streams in container order, then reads every packet and appends each
// subtitle packet's bytes to its track's Text. If the file cannot be opened or its stream info
// cannot be found, it returns an empty vector, so the callers' size assertions fail instead of
// indexing into nothing.
std::vector<TSubtitleStream> SubtitleStreams(const std::string& AFile) {
    std::vector<TSubtitleStream> streams;
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, AFile, nullptr, nullptr) < 0) return streams;
    TInputContextPtr input(raw);
    if (av::avformat_find_stream_info(input.get(), nullptr) < 0) return streams;
    // Maps a container stream index to a position in streams, or -1 for a stream that is not
    // subtitles, so picture and sound packets are skipped. Example: video, audio, subtitle,
    // subtitle gives {-1, -1, 0, 1}.
    std::vector<int> at(input->nb_streams, -1);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
        at[i] = static_cast<int>(streams.size());
        // The language is "" when the stream carries no language tag, which is what the Matroska
        // case expects for film.srt, while MP4 reports "und".
        streams.push_back({st->codecpar->codec_id, MetadataValue(st->metadata, "language", ""), ""});
    }
    TPacketPtr packet = MakePacket();
    while (av::av_read_frame(input.get(), packet.get()) >= 0) {
        if (at[static_cast<size_t>(packet->stream_index)] >= 0) {
            TSubtitleStream& stream = streams[static_cast<size_t>(at[static_cast<size_t>(packet->stream_index)])];
            // The stream's time base turns pts and duration ticks into seconds. With a time base
            // of 1/1000, a pts of 3500 gives 3.5 s.
            const double base = av_q2d(input->streams[packet->stream_index]->time_base);
            // Only the first packet with a pts sets the timing. Every later packet only adds its
            // text.
            if (stream.Start < 0 && packet->pts != AV_NOPTS_VALUE) {
                stream.Start = static_cast<double>(packet->pts) * base;
                stream.Length = static_cast<double>(packet->duration) * base;
            }
            stream.Text.append(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
        }
        // The packet is reused for every read, so each one is unreferenced before the next
        // av_read_frame fills it.
        av::av_packet_unref(packet.get());
    }
    return streams;
}

// Each test gets a fresh home directory for the CLI and a fresh output directory, so no earlier
// run's files can be read back.
class CliSubtitleFilesTest : public ::testing::Test {
protected:
    // The engine libraries are loaded before each test because SubtitleStreams calls through the
    // av:: entry points.
    void SetUp() override { test::LoadEngineLibraries(); }
    test::TCliRun Convert(const char* AProfile, const char* AFormat, QStringList AArguments,
                          const std::string& AClip = "sync/film.mp4") {
        // Builds the command as convert, -p, -f, the test's own options, then -o and the source
        // clip last. Without -t, the output takes the clip's name, so film.mp4 gives film.mkv.
        AArguments = QStringList{"convert", "-p", AProfile, "-f", AFormat} + AArguments;
        AArguments << "-o" << Q(output.Path()) << Q(test::TestMedia(AClip));
        return test::RunCli(home, AArguments);
    }
    std::string Output(const std::string& ATitle) const { return output.Path() + "/" + ATitle; }
    test::TTempDir home;
    test::TTempDir output;
};

// Expected texts, in UTF-8. Windows1252Text is what film.en.srt, stored in Windows-1252, must read
// as once converted.
const std::string Utf8Text = "Plain UTF-8 \xC3\xA9t\xC3\xA9";
const std::string Windows1252Text = "Caf\xC3\xA9 \xE2\x80\x9Cquoted\xE2\x80\x9D na\xC3\xAFve";  // as UTF-8

// Default pickup of the four files beside film.mp4. The expected codecs and languages follow the
// order in which the tracks come out.
TEST_F(CliSubtitleFilesTest, TheFilesBesideTheFilmAreItsSubtitleTracksWithTheirLanguages) {
    const struct {
        const char* Profile;
        const char* Format;
        const char* Extension;
        std::vector<AVCodecID> Codecs;
        std::vector<std::string> Languages;
    } cases[] = {
        {"General Video", "MP4 MPEG-4 Video", ".mp4",
         {AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_MOV_TEXT}, {"eng", "eng", "fre", "und"}},
        {"General Video", "MKV H.264 Video", ".mkv", {AV_CODEC_ID_SUBRIP, AV_CODEC_ID_ASS, AV_CODEC_ID_WEBVTT, AV_CODEC_ID_SUBRIP},
         {"eng", "eng", "fre", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Extension);
        const test::TCliRun run = Convert(c.Profile, c.Format, {});
        ASSERT_EQ(run.ExitStatus, 0) << run.Err;
        const std::vector<TSubtitleStream> streams = SubtitleStreams(Output(std::string("film") + c.Extension));
        std::vector<AVCodecID> codecs;
        std::vector<std::string> languages;
        for (const TSubtitleStream& stream : streams) {
            codecs.push_back(stream.Codec);
            languages.push_back(stream.Language);
        }
        EXPECT_EQ(codecs, c.Codecs);
        EXPECT_EQ(languages, c.Languages);
        // The codec and language comparisons come before this assertion, so a wrong track count
        // still reports which tracks did come out.
        ASSERT_EQ(streams.size(), 4u);
        EXPECT_NE(streams[0].Text.find(Windows1252Text), std::string::npos) << streams[0].Text;  // film.en.srt
        EXPECT_NE(streams[1].Text.find("Styled line"), std::string::npos);                       // film.eng.ass
        EXPECT_NE(streams[2].Text.find("Bonjour"), std::string::npos);                           // film.fr.vtt
        EXPECT_NE(streams[3].Text.find(Utf8Text), std::string::npos);                            // film.srt
        // A file beside the film that belongs to another film must leave its text in none of the
        // tracks.
        for (const TSubtitleStream& stream : streams) EXPECT_EQ(stream.Text.find("Other film"), std::string::npos);
    }
}

TEST_F(CliSubtitleFilesTest, FilesNamedOnTheCommandLineAndThePickupTurnedOff) {
    test::TTempDir notes;
    test::WriteFile(notes.File("lecture notes.srt"), "1\n00:00:01,000 --> 00:00:03,000\nNamed by hand\n");
    // --no-subtitle-files turns off pickup, so the only track is the one named by hand. Its ":de"
    // suffix is expected to come out as the language "ger".
    const test::TCliRun named = Convert("General Video", "MKV H.264 Video",
                                        {"--no-subtitle-files", "--subtitle-file", Q(notes.File("lecture notes.srt") + ":de"),
                                         "--subtitles", "ger", "-t", "named"});
    ASSERT_EQ(named.ExitStatus, 0) << named.Err;
    std::vector<TSubtitleStream> streams = SubtitleStreams(Output("named.mkv"));
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].Language, "ger");
    EXPECT_NE(streams[0].Text.find("Named by hand"), std::string::npos);

    // With pickup off and no file named, the output has no subtitle tracks at all.
    const test::TCliRun off = Convert("General Video", "MKV H.264 Video", {"--no-subtitle-files", "-t", "off"});
    ASSERT_EQ(off.ExitStatus, 0) << off.Err;
    EXPECT_TRUE(SubtitleStreams(Output("off.mkv")).empty());

    // info numbers the files' tracks after the film's own, as the options count them.
    const test::TCliRun info = test::RunCli(home, {"info", Q(test::TestMedia("sync/film.mp4"))});
    ASSERT_EQ(info.ExitStatus, 0) << info.Err;
    // The untagged film.srt is shown with "?" as its language.
    EXPECT_NE(info.Out.find("  subtitle 1: eng, subrip, from film.en.srt\n"
                            "  subtitle 2: eng, ass, from film.eng.ass\n"
                            "  subtitle 3: fre, webvtt, from film.fr.vtt\n"
                            "  subtitle 4: ?, subrip, from film.srt\n"),
              std::string::npos)
        << info.Out;

    // A language suffix that is a word or a number makes the command fail with exit status 2.
    for (const char* bad : {"x.srt:english", "x.srt:1"}) {
        const test::TCliRun run = Convert("General Video", "MKV H.264 Video", {"--subtitle-file", bad});
        EXPECT_EQ(run.ExitStatus, 2) << bad << run.Err;
    }
}

TEST_F(CliSubtitleFilesTest, ASubtitleDelayMovesTheTrackAndCutsWhatItMovesBeforeTheStart) {
    // film.en.srt shows from 2 s to 4 s, film.srt from 1 s to 2 s (tracks 1 and 4).
    const test::TCliRun run = Convert("General Video", "MKV H.264 Video",
                                      {"--subtitle-delay", "1:1500", "--subtitle-delay", "4:-1500", "-t", "delayed"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const std::vector<TSubtitleStream> streams = SubtitleStreams(Output("delayed.mkv"));
    ASSERT_EQ(streams.size(), 4u);
    // Track 1 runs from 2 s to 4 s and moves 1.5 s later, so it starts at 3.5 s and still lasts 2
    // s. Track 4 moves 1.5 s earlier, to -0.5 s through 0.5 s, and is cut at the start.
    EXPECT_NEAR(streams[0].Start, 3.5, 0.03);
    EXPECT_NEAR(streams[0].Length, 2.0, 0.03);
    EXPECT_NEAR(streams[2].Start, 4.0, 0.03);  // not delayed
    EXPECT_NEAR(streams[3].Start, 0.0, 0.03);  // -0.5 s to 0.5 s, cut to the start
    EXPECT_NEAR(streams[3].Length, 0.5, 0.03);
}

TEST_F(CliSubtitleFilesTest, AnUnreadableFileIsNamedWithTheReasonAndTheFilmConvertsWithoutIt) {
    // The broken clip has an unreadable clip.en.srt beside it, and a French file that can be read.
    const test::TCliRun run = Convert("General Video", "MKV H.264 Video", {}, "sync/broken/clip.mp4");
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    // The conversion still succeeds. The warning names only the file and gives the reason in
    // parentheses.
    EXPECT_NE(run.Err.find("Subtitle file \"clip.en.srt\" cannot be read ("), std::string::npos) << run.Err;
    const std::vector<TSubtitleStream> streams = SubtitleStreams(Output("clip.mkv"));
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].Language, "fre");
    EXPECT_NE(streams[0].Text.find("Lisible"), std::string::npos);

    // One named on the command line that is missing: the same.
    const test::TCliRun missing = Convert("General Video", "MKV H.264 Video",
                                          {"--no-subtitle-files", "--subtitle-file", "/nowhere/x.srt", "-t", "missing"});
    // A named file that does not exist also lets the conversion succeed. The warning names it
    // without its directory, and with pickup off no tracks result.
    ASSERT_EQ(missing.ExitStatus, 0) << missing.Err;
    EXPECT_NE(missing.Err.find("Subtitle file \"x.srt\" cannot be read ("), std::string::npos) << missing.Err;
    EXPECT_TRUE(SubtitleStreams(Output("missing.mkv")).empty());
}

}  // namespace
}  // namespace vidorra
