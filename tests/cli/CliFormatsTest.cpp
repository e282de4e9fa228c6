// Every format of the shipped catalogue converts a one-second clip through the built vidorra-cli
// into a file whose container, codecs, picture size, sound and length are what the format says
// (for the formats that keep the streams as they are: the source's).
// One case per format, listed from the built catalogue.
#include <gtest/gtest.h>

#include <cctype>
#include <map>

#include "Catalogue.h"
#include "CliProbe.h"
#include "CliProcess.h"
#include "KeepAsIs.h"
#include "RecordingReporter.h"
#include "Settings.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using test::Q;
using test::StreamOfType;

// The codec an encoder of the libraries writes.
AVCodecID CodecOfEncoder(const std::string& AEncoder) {
    const AVCodec* codec = av::avcodec_find_encoder_by_name(AEncoder.c_str());
    return codec ? codec->id : AV_CODEC_ID_NONE;
}

// The demuxer that reads each extension of the catalogue back.
const std::map<std::string, std::string>& ContainerByExtension() {
    static const std::string mov = "mov,mp4,m4a,3gp,3g2,mj2";
    static const std::map<std::string, std::string> table{
        {".mp4", mov}, {".mov", mov}, {".m4a", mov}, {".3gp", mov},
        {".mkv", "matroska,webm"}, {".webm", "matroska,webm"},
        {".avi", "avi"}, {".wmv", "asf"}, {".wma", "asf"}, {".flv", "flv"},
        {".ogv", "ogg"}, {".ogg", "ogg"}, {".opus", "ogg"},
        {".mpg", "mpeg"}, {".vob", "mpeg"}, {".ts", "mpegts"}, {".m2ts", "mpegts"}, {".dv", "dv"},
        {".mp3", "mp3"}, {".mp2", "mp3"}, {".flac", "flac"}, {".wav", "wav"}, {".aiff", "aiff"}, {".ac3", "ac3"}};
    return table;
}

struct TFormatCase {
    int Profile = 0;
    int Format = 0;
    std::string ProfileTitle;
    TFormat Values;
};

void PrintTo(const TFormatCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Profile << "." << ACase.Format << " " << ACase.ProfileTitle << " / " << ACase.Values.Title;
}

// The formats of every real profile of the built catalogue, in catalogue order, as "list" gives them.
std::vector<TFormatCase> ShippedFormats() {
    test::TRecordingReporter reporter;
    TCatalogue catalogue(CatalogueFolder(test::BinDir()), reporter);
    catalogue.ReadProfiles();
    catalogue.ReadFormats();
    catalogue.DistributeFormats();
    std::vector<TFormatCase> cases;
    for (std::size_t p = 0; p < catalogue.ProfileList.size(); ++p) {
        const TProfile& profile = catalogue.ProfileList[p];
        if (profile.ID == AllProfilesID) continue;
        for (std::size_t f = 0; f < profile.Formats.size(); ++f)
            cases.push_back({static_cast<int>(p), static_cast<int>(f), profile.Title, profile.Formats[f]});
    }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<TFormatCase>& AInfo) {
    std::string name = std::to_string(AInfo.param.Profile) + "_" + std::to_string(AInfo.param.Format) + "_";
    for (char c : AInfo.param.Values.Title)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}

class ShippedFormatTest : public ::testing::TestWithParam<TFormatCase> {
protected:
    void SetUp() override { test::LoadEngineLibraries(); }
};

TEST(ShippedFormats, AreListedForTheirCases) { EXPECT_FALSE(ShippedFormats().empty()); }

TEST_P(ShippedFormatTest, ConvertsTheOneSecondClipIntoWhatTheFormatSays) {
    const TFormatCase& c = GetParam();
    const TFormat& f = c.Values;
    test::TTempDir home;
    test::TTempDir output;
    const test::TCliRun run = test::RunCli(home, {"convert", "-p", QString::number(c.Profile), "-f",
                                                  QString::number(c.Format), "-o", Q(output.Path()),
                                                  Q(test::TestMedia("one_second.mp4"))},
                                           4min);
    ASSERT_TRUE(run.Exited);
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const std::string file = output.File("one_second" + f.FormatExt);
    EXPECT_EQ(test::Lines(run.Out).back(), "converted 1/1 " + file);

    const test::TProbe probe = test::Probe(file);
    ASSERT_TRUE(probe.Opened) << file;
    ASSERT_TRUE(ContainerByExtension().count(f.FormatExt)) << "no container known for " << f.FormatExt;
    EXPECT_EQ(test::ContainerOf(file), ContainerByExtension().at(f.FormatExt));
    EXPECT_NEAR(test::PlayedSeconds(file, probe), 1.0, 0.1);

    // A format that keeps the streams as they are gives the source's (H.264 and AAC, which each
    // of its containers carries).
    const bool kept = KeepsAsIs(f);
    const test::TProbe source = test::Probe(test::TestMedia("one_second.mp4"));
    const test::TProbedStream* sourceAudio = StreamOfType(source, AVMEDIA_TYPE_AUDIO);
    const test::TProbedStream* sourceVideo = StreamOfType(source, AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(sourceAudio && sourceVideo);
    const test::TProbedStream* audio = StreamOfType(probe, AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->Codec, kept ? sourceAudio->Codec : CodecOfEncoder(f.AudioCodecName)) << av::avcodec_get_name(audio->Codec);
    EXPECT_EQ(audio->SampleRate, kept ? sourceAudio->SampleRate : std::stoi(f.SampleRate));
    EXPECT_EQ(audio->Channels, kept ? sourceAudio->Channels : std::stoi(f.Channel));

    if (f.IsAudioFormat == "1") {
        EXPECT_EQ(probe.Streams.size(), 1u) << "an audio format gives an audio-only file";
        return;
    }
    ASSERT_EQ(probe.Streams.size(), 2u);
    const test::TProbedStream* video = StreamOfType(probe, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Codec, kept ? sourceVideo->Codec : CodecOfEncoder(f.VideoCodecName))
        << av::avcodec_get_name(video->Codec);
    EXPECT_EQ(video->Width, kept ? sourceVideo->Width : std::stoi(f.Width));
    EXPECT_EQ(video->Height, kept ? sourceVideo->Height : std::stoi(f.Height));
    if (kept) {
        EXPECT_EQ(video->Packets, sourceVideo->Packets) << "the pictures are copied as they are";
    }
    if (f.VideoCodecName == "libxvid") {
        EXPECT_EQ(video->CodecTag, MKTAG('X', 'V', 'I', 'D'));
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ShippedFormatTest, ::testing::ValuesIn(ShippedFormats()), CaseName);

}  // namespace
}  // namespace vidorra
