// A finished file written again with its packets copied (FFRemux.h): every stream, packet and
// time, the chapters and the title come out as they went in and decode cleanly; a stop or an
// option the muxer does not take leaves no output behind.
#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>
#include <sstream>

#include "FFRemux.h"
#include "FFmpegEngineTestSupport.h"
#include "TestSupport.h"

using namespace vidorra;
using namespace vidorra::test;

namespace {

// Everything a player or the probe reads of a file but the length the container declares.
std::string ProbeText(const std::string& AFile) {
    const TProbe probe = Probe(AFile);
    std::ostringstream text;
    text << "opened " << probe.Opened << " chapters " << probe.Chapters << " title " << probe.Title << "\n";
    for (const TProbedStream& s : probe.Streams)
        text << s.Type << " " << s.Codec << " packets " << s.Packets << " bytes " << s.Bytes << " pts " << s.FirstPts
             << ".." << s.End << " " << s.Language << " " << s.Width << "x" << s.Height << " " << s.SampleRate << "/"
             << s.Channels << "\n";
    return text.str();
}

// The ffmpeg tool's errors when it decodes the picture and sound of AFile.
std::string DecodeErrors(const std::string& AFile) {
    QProcess tool;
    tool.start("ffmpeg", {"-nostdin", "-v", "error", "-i", QString::fromStdString(AFile), "-map", "0:v?", "-map", "0:a?",
                          "-f", "null", "-"});
    if (!tool.waitForStarted() || !tool.waitForFinished(120000)) return "no ffmpeg";
    const std::string errors = tool.readAllStandardError().toStdString();
    return tool.exitCode() == 0 ? errors : "exit " + std::to_string(tool.exitCode()) + ": " + errors;
}

class FinishedFileRemuxTest : public ::testing::Test {
protected:
    void SetUp() override { LoadEngineLibraries(); }
    TTempDir Folder;
};

TEST_F(FinishedFileRemuxTest, EveryStreamPacketAndTimeIsCopiedAsItWas) {
    // Matroska with two sound tracks (its sound encoder's delay stored beside the track), subtitles
    // and metadata, written again as it is.
    const std::string source = TestMedia("two_audio_subs.mkv");
    const std::string copy = Folder.File("copy.mkv");
    ASSERT_EQ(RemuxStreams(source, copy, "", {}), "");
    EXPECT_EQ(ProbeText(copy), ProbeText(source));
    EXPECT_EQ(DecodeErrors(copy), "");
}

// Into another container the packets stay as they were; times keep to the new container's time
// base (Matroska's milliseconds) and an undetermined language is not written.
TEST_F(FinishedFileRemuxTest, IntoAnotherContainerThePacketsStayAsTheyWere) {
    const std::string source = TestMedia("h264_aac.mp4");
    const std::string copy = Folder.File("copy_of_mp4.mkv");
    ASSERT_EQ(RemuxStreams(source, copy, "matroska", {}), "");
    const TProbe before = Probe(source);
    const TProbe after = Probe(copy);
    ASSERT_TRUE(after.Opened);
    ASSERT_EQ(after.Streams.size(), before.Streams.size());
    for (std::size_t i = 0; i < before.Streams.size(); ++i) {
        EXPECT_EQ(after.Streams[i].Codec, before.Streams[i].Codec) << i;
        EXPECT_EQ(after.Streams[i].Packets, before.Streams[i].Packets) << i;
        EXPECT_EQ(after.Streams[i].Bytes, before.Streams[i].Bytes) << i;
        EXPECT_NEAR(after.Streams[i].FirstPts, before.Streams[i].FirstPts, 0.001) << i;
    }
    EXPECT_EQ(DecodeErrors(copy), "");
}

TEST_F(FinishedFileRemuxTest, AStopOrAnOptionTheMuxerDoesNotTakeLeavesNoOutput) {
    const std::string copy = Folder.File("copy.mkv");
    EXPECT_EQ(RemuxStreams(TestMedia("two_audio_subs.mkv"), copy, "", {}, [] { return true; }), RemuxStoppedText);
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_EQ(RemuxStreams(TestMedia("two_audio_subs.mkv"), copy, "matroska", {{"no_such_option", "1"}}),
              "The muxer matroska has no option no_such_option");
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_NE(RemuxStreams(Folder.File("missing.mkv"), copy, "", {}), "");
    EXPECT_FALSE(std::filesystem::exists(copy));
}

}  // namespace
