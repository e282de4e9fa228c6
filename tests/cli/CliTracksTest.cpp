// Every track of a source through the built vidorra-cli: a clip with two sound tracks, SRT, ASS and
// DVD subtitles, chapters and metadata converted into MP4, Matroska, WebM, AVI and MP3 keeps what
// each container can hold (probed), says what it leaves out; a choice of one sound track and no
// subtitle converts to exactly that; a subtitle drawn into the picture changes the pictures inside
// its time and no others.
#include <gtest/gtest.h>

#include <QDir>

#include "CliProbe.h"
#include "CliProcess.h"
#include "FFLoadEntryPoints.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using test::Probe;
using test::Q;
using test::TProbe;
using test::TProbedStream;

struct TFormatArguments {
    const char* Profile;
    const char* Format;
};

struct TStreamTags {
    std::string Language;
    std::string Title;
    bool Default = false;
    std::string Text;  // the packets' bytes (subtitles)
};

// Each stream's language, title, default flag and, for subtitles, what its packets hold.
std::vector<TStreamTags> StreamTags(const std::string& AFile) {
    std::vector<TStreamTags> tags;
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, AFile, nullptr, nullptr) < 0) return tags;
    TInputContextPtr input(raw);
    if (av::avformat_find_stream_info(input.get(), nullptr) < 0) return tags;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* st = input->streams[i];
        tags.push_back({MetadataValue(st->metadata, "language", ""), MetadataValue(st->metadata, "title", ""),
                        (st->disposition & AV_DISPOSITION_DEFAULT) != 0, ""});
    }
    TPacketPtr packet = MakePacket();
    while (av::av_read_frame(input.get(), packet.get()) >= 0) {
        if (input->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
            tags[static_cast<size_t>(packet->stream_index)].Text.append(reinterpret_cast<const char*>(packet->data),
                                                                         static_cast<size_t>(packet->size));
        av::av_packet_unref(packet.get());
    }
    return tags;
}

// The luma samples of the lower half of every picture of AFile, in order.
std::vector<std::vector<std::uint8_t>> LowerHalves(const std::string& AFile) {
    std::vector<std::vector<std::uint8_t>> pictures;
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, AFile, nullptr, nullptr) < 0) return pictures;
    TInputContextPtr input(raw);
    if (av::avformat_find_stream_info(input.get(), nullptr) < 0) return pictures;
    const int stream = av::av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return pictures;
    const AVCodecParameters* par = input->streams[stream]->codecpar;
    const AVCodec* codec = av::avcodec_find_decoder(par->codec_id);
    TCodecContextPtr decoder(av::avcodec_alloc_context3(codec));
    if (av::avcodec_parameters_to_context(decoder.get(), par) < 0 || av::avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return pictures;
    TPacketPtr packet = MakePacket();
    TFramePtr frame = MakeFrame();
    auto receive = [&] {
        while (av::avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            std::vector<std::uint8_t> lower;
            for (int y = frame->height / 2; y < frame->height; ++y)
                lower.insert(lower.end(), frame->data[0] + y * frame->linesize[0],
                             frame->data[0] + y * frame->linesize[0] + frame->width);
            pictures.push_back(std::move(lower));
            av::av_frame_unref(frame.get());
        }
    };
    while (av::av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == stream && av::avcodec_send_packet(decoder.get(), packet.get()) >= 0) receive();
        av::av_packet_unref(packet.get());
    }
    av::avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return pictures;
}

// Samples of two pictures that differ by more than a conversion's rounding.
int ChangedSamples(const std::vector<std::uint8_t>& A, const std::vector<std::uint8_t>& B) {
    int changed = 0;
    for (size_t i = 0; i < std::min(A.size(), B.size()); ++i) changed += std::abs(A[i] - B[i]) > 40;
    return changed;
}

class CliTracksTest : public ::testing::Test {
protected:
    void SetUp() override { test::LoadEngineLibraries(); }
    test::TCliRun Convert(const TFormatArguments& AFormat, QStringList AArguments, const std::string& AClip = "tracks.mkv") {
        AArguments.prepend(AFormat.Format);
        AArguments.prepend("-f");
        AArguments.prepend(AFormat.Profile);
        AArguments.prepend("-p");
        AArguments.prepend("convert");
        AArguments << "-o" << Q(output.Path()) << Q(test::TestMedia(AClip));
        return test::RunCli(home, AArguments);
    }
    std::string Output(const std::string& ATitle) const { return output.Path() + "/" + ATitle; }
    test::TTempDir home;
    test::TTempDir output;
};

const std::string FirstText = "Hello from the first track";
const std::string SecondText = "Bonjour du deuxi\xC3\xA8me";

TEST_F(CliTracksTest, EveryContainerKeepsTheTracksItCanCarryAndTellsWhatItLeavesOut) {
    const struct {
        TFormatArguments Format;
        const char* Extension;
        std::vector<std::string> AudioLanguages;
        std::vector<AVCodecID> Subtitles;
        int Chapters;
        int LeftOut;  // warnings about tracks left out
    } cases[] = {
        {{"Web Video", "HTML5 MP4 480p"}, ".mp4", {"eng", "fra"}, {AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_MOV_TEXT}, 2, 1},
        {{"General Video", "MKV H.264 Video"}, ".mkv", {"eng", "fra"},
         {AV_CODEC_ID_SUBRIP, AV_CODEC_ID_ASS, AV_CODEC_ID_DVD_SUBTITLE}, 2, 0},
        {{"Web Video", "HTML5 WebM VP8 360p"}, ".webm", {"eng", "fra"}, {AV_CODEC_ID_WEBVTT, AV_CODEC_ID_WEBVTT}, 2, 1},
        {{"General Video", "AVI DivX Compatible Video"}, ".avi", {"", ""}, {}, 0, 3},  // AVI keeps no languages
        {{"Audio", "MP3 Audio"}, ".mp3", {""}, {}, 2, 4},  // the default (English) track only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Extension);
        const test::TCliRun run = Convert(c.Format, {});
        ASSERT_EQ(run.ExitStatus, 0) << run.Err;
        const std::string file = Output(std::string("tracks") + c.Extension);
        const TProbe probe = Probe(file);
        ASSERT_TRUE(probe.Opened);
        EXPECT_EQ(probe.Chapters, c.Chapters);
        EXPECT_EQ(probe.Title, "Every track");
        const std::vector<TStreamTags> tags = StreamTags(file);
        std::vector<std::string> languages;
        std::vector<AVCodecID> subtitles;
        std::vector<const TStreamTags*> subtitleTags;
        for (size_t i = 0; i < probe.Streams.size(); ++i) {
            if (probe.Streams[i].Type == AVMEDIA_TYPE_AUDIO) languages.push_back(probe.Streams[i].Language);
            if (probe.Streams[i].Type == AVMEDIA_TYPE_SUBTITLE) {
                subtitles.push_back(probe.Streams[i].Codec);
                subtitleTags.push_back(&tags[i]);
            }
        }
        EXPECT_EQ(languages, c.AudioLanguages);
        EXPECT_EQ(subtitles, c.Subtitles);
        // The words of each text subtitle, whatever its codec became.
        if (subtitleTags.size() >= 2) {
            EXPECT_NE(subtitleTags[0]->Text.find(FirstText), std::string::npos);
            EXPECT_NE(subtitleTags[1]->Text.find(SecondText), std::string::npos);
            EXPECT_EQ(subtitleTags[0]->Language, "eng");
            EXPECT_EQ(subtitleTags[1]->Language, "fra");
        }
        int leftOut = 0;
        for (size_t at = 0; (at = run.Err.find("is left out: ", at)) != std::string::npos; ++at) ++leftOut;
        EXPECT_EQ(leftOut, c.LeftOut) << run.Err;
    }
    // Matroska keeps the titles and the default flags as they were.
    const std::vector<TStreamTags> mkv = StreamTags(Output("tracks.mkv"));
    ASSERT_EQ(mkv.size(), 6u);
    EXPECT_TRUE(mkv[1].Default);
    EXPECT_FALSE(mkv[2].Default);
    EXPECT_EQ(mkv[2].Title, "Fran\xC3\xA7" "ais");
    // Every sound track is encoded with the format's audio settings (MKV H.264 Video: AAC stereo).
    const TProbe probe = Probe(Output("tracks.mkv"));
    for (const TProbedStream& stream : probe.Streams)
        if (stream.Type == AVMEDIA_TYPE_AUDIO) {
            EXPECT_EQ(stream.Codec, AV_CODEC_ID_AAC);
            EXPECT_EQ(stream.Channels, 2);
        }
}

TEST_F(CliTracksTest, AChoiceOfOneSoundTrackAndNoSubtitleConvertsToExactlyThat) {
    const test::TCliRun run =
        Convert({"General Video", "MKV H.264 Video"}, {"--audio", "fre", "--subtitles", "none", "-t", "french"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const TProbe probe = Probe(Output("french.mkv"));
    ASSERT_EQ(probe.Streams.size(), 2u);
    EXPECT_EQ(probe.Streams[0].Type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(probe.Streams[1].Type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(probe.Streams[1].Language, "fra");
    // The one sound track left is the one played, though it was not the source's default.
    EXPECT_TRUE(StreamTags(Output("french.mkv"))[1].Default);
    EXPECT_EQ(run.Err.find("left out"), std::string::npos) << run.Err;
}

TEST_F(CliTracksTest, ASubtitleDrawnIntoThePictureChangesItInsideItsTimeAndNowhereElse) {
    // Motion JPEG: every picture coded on its own, so pictures that are the same stay the same.
    const TFormatArguments mjpeg{"Editing and Archive", "Motion JPEG AVI"};
    const test::TCliRun plain = Convert(mjpeg, {"-t", "plain"});
    ASSERT_EQ(plain.ExitStatus, 0) << plain.Err;
    const std::vector<std::vector<std::uint8_t>> reference = LowerHalves(Output("plain.avi"));
    ASSERT_EQ(reference.size(), 75u);  // 3 s at 25 pictures a second
    const struct {
        const char* Track;
        double From;  // seconds the subtitle is shown
        double To;
    } cases[] = {{"1", 0.4, 1.2}, {"3", 1.4, 2.2}};  // the SRT text, the DVD pictures
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("subtitle track ") + c.Track);
        const std::string title = std::string("burned") + c.Track;
        const test::TCliRun run = Convert(mjpeg, {"--burn-subtitles", c.Track, "-t", Q(title)});
        ASSERT_EQ(run.ExitStatus, 0) << run.Err;
        const std::vector<std::vector<std::uint8_t>> burned = LowerHalves(Output(title + ".avi"));
        ASSERT_EQ(burned.size(), reference.size());
        for (size_t i = 0; i < burned.size(); ++i) {
            const double seconds = static_cast<double>(i) / 25;
            const int changed = ChangedSamples(burned[i], reference[i]);
            if (seconds > c.From + 0.05 && seconds < c.To - 0.05) {
                EXPECT_GT(changed, 500) << "at " << seconds << " s";
            } else if (seconds < c.From - 0.05 || seconds > c.To + 0.05) {
                EXPECT_EQ(changed, 0) << "at " << seconds << " s";
            }
        }
    }
}

TEST_F(CliTracksTest, ASubtitleFileBesideTheFilmIsDrawnIntoThePictureAtItsTimeAndDelay) {
    // film.en.srt shows "Café “quoted” naïve" (Windows-1252) from 2 s to 4 s; subtitle track 1 of
    // the film, which has none of its own. Delayed by 1 s, from 3 s to 5 s.
    const TFormatArguments mjpeg{"Editing and Archive", "Motion JPEG AVI"};
    const test::TCliRun plain = Convert(mjpeg, {"--no-subtitle-files", "-t", "plain"}, "sync/film.mp4");
    ASSERT_EQ(plain.ExitStatus, 0) << plain.Err;
    const std::vector<std::vector<std::uint8_t>> reference = LowerHalves(Output("plain.avi"));
    ASSERT_EQ(reference.size(), 150u);  // 6 s at 25 pictures a second
    const struct {
        const char* Delay;
        double From;
        double To;
    } cases[] = {{"1:0", 2, 4}, {"1:1000", 3, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Delay);
        const std::string title = std::string("burned ") + c.Delay[2];
        const test::TCliRun run =
            Convert(mjpeg, {"--burn-subtitles", "1", "--subtitle-delay", c.Delay, "-t", Q(title)}, "sync/film.mp4");
        ASSERT_EQ(run.ExitStatus, 0) << run.Err;
        const std::vector<std::vector<std::uint8_t>> burned = LowerHalves(Output(title + ".avi"));
        ASSERT_EQ(burned.size(), reference.size());
        for (size_t i = 0; i < burned.size(); ++i) {
            const double seconds = static_cast<double>(i) / 25;
            const int changed = ChangedSamples(burned[i], reference[i]);
            if (seconds > c.From + 0.05 && seconds < c.To - 0.05) {
                EXPECT_GT(changed, 200) << "at " << seconds << " s";
            } else if (seconds < c.From - 0.05 || seconds > c.To + 0.05) {
                EXPECT_EQ(changed, 0) << "at " << seconds << " s";
            }
        }
    }
}

TEST_F(CliTracksTest, ASourceWithoutSubtitlesHasNoneToDraw) {
    const test::TCliRun run = Convert({"General Video", "MKV H.264 Video"}, {"--burn-subtitles", "1"}, "h264_aac.mp4");
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_NE(run.Err.find("--burn-subtitles 1: h264_aac.mp4 has no subtitle tracks"), std::string::npos) << run.Err;
    EXPECT_TRUE(QDir(Q(output.Path())).isEmpty());
}

TEST_F(CliTracksTest, InfoNumbersEveryTrackAsTheOptionsCountThem) {
    const test::TCliRun run = test::RunCli(home, {"info", Q(test::TestMedia("tracks.mkv"))});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_NE(run.Out.find("Tracks:\n"
                           "  audio 1: eng, aac, 1 channel, default\n"
                           "  audio 2: fra, aac, 1 channel, \"Fran\xC3\xA7" "ais\"\n"
                           "  subtitle 1: eng, subrip\n"
                           "  subtitle 2: fra, ass\n"
                           "  subtitle 3: deu, dvd_subtitle (pictures)\n"),
              std::string::npos)
        << run.Out;
    const test::TCliRun none = test::RunCli(home, {"info", Q(test::TestMedia("raw.h264"))});
    EXPECT_NE(none.Out.find("Tracks: none\n"), std::string::npos) << none.Out;
}

}  // namespace
}  // namespace vidorra
