// Padding an output that came out under its size into the band without encoding again: the
// arithmetic as tables, and real MP4, Matroska and WebM files padded to the middle of the band
// that probe as before (every stream, packet and time) and decode with the ffmpeg tool.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <sstream>

#include "SizePadding.h"
#include "TargetSize.h"
#include "TestSupport.h"
#include "../Src/FFmpegEngineTestSupport.h"

namespace vidorra {
namespace {

struct TFreeBoxCase {
    std::int64_t Bytes;
    std::string Header;
};

TEST(SizePaddingArithmetic, FreeBoxHeaders) {
    using namespace std::string_literals;
    const std::vector<TFreeBoxCase> cases{
        {7, ""},                                                   // smaller than any box
        {8, "\0\0\0\x08"s "free"},                                 // a header alone
        {4100000, "\0\x3E\x8F\xA0"s "free"},                       // 32-bit size
        {0xFFFFFFFFLL, "\xFF\xFF\xFF\xFF"s "free"},                // the largest 32-bit size
        {0x100000000LL, "\0\0\0\x01"s "free" "\0\0\0\x01\0\0\0\0"s},  // 64-bit size after the type
    };
    for (const TFreeBoxCase& c : cases) EXPECT_EQ(FreeBoxHeader(c.Bytes), c.Header) << c.Bytes;
}

TEST(SizePaddingArithmetic, TheAimIsTheMiddleOfTheBandAndTheReserveFollowsTheResult) {
    EXPECT_EQ(PaddedSizeAim(25000000), 24500000);
    EXPECT_EQ(PaddedSizeAim(5000000), 4900000);
    EXPECT_EQ(PaddedSizeAim(150000), 147000);
    EXPECT_EQ(JudgeSize(PaddedSizeAim(1000001), 1000001), TSizeVerdict::svFits);
    // The file grows byte for byte with the reserve: a file 120 bytes short gets 120 more.
    EXPECT_EQ(NextReservedSpace(500000, 4899880, 4900000), 500120);
    EXPECT_EQ(NextReservedSpace(500000, 4900100, 4900000), 499900);
    EXPECT_EQ(NextReservedSpace(100, 4900500, 4900000), 0);  // no reserve reaches the aim
}

TEST(SizePaddingArithmetic, ContainersAndTheirPadding) {
    const std::vector<std::pair<std::string, TPaddingMethod>> cases{
        {".mp4", TPaddingMethod::pmFreeBox},       {"mov", TPaddingMethod::pmFreeBox},
        {".M4V", TPaddingMethod::pmFreeBox},       {"3gp", TPaddingMethod::pmFreeBox},
        {".mkv", TPaddingMethod::pmMatroskaVoid},  {"webm", TPaddingMethod::pmMatroskaVoid},
        {"matroska", TPaddingMethod::pmMatroskaVoid}, {".avi", TPaddingMethod::pmNone},
        {"mpegts", TPaddingMethod::pmNone},        {".ogv", TPaddingMethod::pmNone},
        {"", TPaddingMethod::pmNone}};
    for (const auto& [container, method] : cases) EXPECT_EQ(PaddingMethodOf(container), method) << container;
}

// Everything a player or the probe reads of a file but the length the container declares, as one
// text to compare: every stream's packets, bytes and times, chapters and title.
std::string ProbeText(const std::string& AFile) {
    const test::TProbe probe = test::Probe(AFile);
    std::ostringstream text;
    text << "opened " << probe.Opened << " chapters " << probe.Chapters << " title " << probe.Title << "\n";
    for (const test::TProbedStream& s : probe.Streams)
        text << s.Type << " " << s.Codec << " packets " << s.Packets << " bytes " << s.Bytes << " pts " << s.FirstPts
             << ".." << s.End << " " << s.Language << " " << s.Width << "x" << s.Height << " " << s.SampleRate << "/"
             << s.Channels << "\n";
    return text.str();
}

// The length the container declares, in seconds.
double DeclaredSeconds(const std::string& AFile) { return test::Probe(AFile).Duration; }

// The ffmpeg tool's errors when it decodes every stream of AFile; "no ffmpeg" when it cannot run.
std::string DecodeErrors(const std::string& AFile) {
    QProcess tool;
    tool.start("ffmpeg", {"-nostdin", "-v", "error", "-i", QString::fromStdString(AFile), "-map", "0:v?", "-map", "0:a?",
                          "-f", "null", "-"});
    if (!tool.waitForStarted() || !tool.waitForFinished(120000)) return "no ffmpeg";
    const std::string errors = tool.readAllStandardError().toStdString();
    return tool.exitCode() == 0 ? errors : "exit " + std::to_string(tool.exitCode()) + ": " + errors;
}

class SizePaddingFileTest : public ::testing::Test {
protected:
    void SetUp() override { test::LoadEngineLibraries(); }

    // AFile padded for a target it came out at 80 % of: it lands on the aim, inside the band,
    // and probes and decodes as before; nothing is left beside it.
    void ExpectPaddedIntoTheBand(const std::string& AFile, const std::string& AContainer) {
        const std::int64_t before = static_cast<std::int64_t>(std::filesystem::file_size(AFile));
        const std::int64_t target = before * 5 / 4;
        const std::string probed = ProbeText(AFile);
        const double declared = DeclaredSeconds(AFile);
        const TPaddingResult result = PadIntoBand(AFile, AContainer, target);
        ASSERT_EQ(result.Error, "");
        EXPECT_EQ(result.Before, before);
        EXPECT_EQ(result.After, PaddedSizeAim(target));
        EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(AFile)), result.After);
        EXPECT_EQ(JudgeSize(result.After, target), TSizeVerdict::svFits);
        EXPECT_EQ(ProbeText(AFile), probed);
        // A Matroska muxer declares the longest stream's end; a file written by another may have
        // declared its shortest (the test clip's video ends 20 ms before its sound).
        EXPECT_NEAR(DeclaredSeconds(AFile), declared, 0.025);
        EXPECT_EQ(DecodeErrors(AFile), "");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 1);
    }

    std::string CopyOf(const std::string& AMedia) {
        const std::string file = Folder.File(AMedia);
        std::filesystem::copy_file(test::TestMedia(AMedia), file);
        return file;
    }

    test::TTempDir Folder;
};

TEST_F(SizePaddingFileTest, AnMp4GetsAFreeBox) {
    const std::string file = CopyOf("h264_aac.mp4");
    const std::string original = test::ReadFile(file);
    ExpectPaddedIntoTheBand(file, ".mp4");
    // The file as it was, then one free box of zeros to the end.
    const std::string data = test::ReadFile(file);
    ASSERT_GT(data.size(), original.size());
    EXPECT_EQ(data.substr(0, original.size()), original);
    const std::int64_t box = static_cast<std::int64_t>(data.size() - original.size());
    EXPECT_EQ(data.substr(original.size(), 8), FreeBoxHeader(box));
    EXPECT_EQ(data.find_first_not_of('\0', original.size() + 8), std::string::npos);
}

TEST_F(SizePaddingFileTest, AMatroskaFileWithSeveralTracksGetsReservedSpace) {
    ExpectPaddedIntoTheBand(CopyOf("two_audio_subs.mkv"), ".mkv");
}

TEST_F(SizePaddingFileTest, AWebmFileGetsReservedSpace) {
    const std::string file = Folder.File("clip.webm");
    QProcess tool;
    tool.start("ffmpeg", {"-nostdin", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=160x90:rate=15:duration=2", "-f",
                          "lavfi", "-i", "sine=duration=2", "-c:v", "libvpx-vp9", "-deadline", "realtime", "-c:a",
                          "libopus", QString::fromStdString(file)});
    if (!tool.waitForStarted() || !tool.waitForFinished(120000) || tool.exitCode() != 0)
        GTEST_SKIP() << "the ffmpeg tool cannot make a WebM clip here";
    ExpectPaddedIntoTheBand(file, "webm");
}

// A container without padding, and a file already at the aim, stay as they are.
TEST_F(SizePaddingFileTest, NothingIsPaddedWhereItCannotOrNeedNot) {
    const std::string file = CopyOf("h264_aac.mp4");
    const std::int64_t before = static_cast<std::int64_t>(std::filesystem::file_size(file));
    for (const auto& [container, target] :
         std::vector<std::pair<std::string, std::int64_t>>{{".avi", before * 2}, {".mp4", before * 100 / 98}}) {
        const TPaddingResult result = PadIntoBand(file, container, target);
        EXPECT_EQ(result.Error, "") << container;
        EXPECT_FALSE(result.Padded()) << container;
        EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(file)), before) << container;
    }
}

// A file the muxer cannot write again keeps its bytes, and no temporary file is left.
TEST_F(SizePaddingFileTest, AFileThatCannotBeWrittenAgainStaysAsItWas) {
    const std::string file = Folder.File("broken.mkv");
    test::WriteFile(file, std::string(20000, 'x'));
    const TPaddingResult result = PadIntoBand(file, ".mkv", 40000);
    EXPECT_NE(result.Error, "");
    EXPECT_FALSE(result.Padded());
    EXPECT_EQ(test::ReadFile(file), std::string(20000, 'x'));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 1);
}

// A padding stopped while its copy is written (at the first question, or at the second: after a
// block of the free box or a packet) leaves the file as it came and nothing beside it.
TEST_F(SizePaddingFileTest, AStoppedPaddingLeavesTheFileAsItCame) {
    for (const auto& [media, container] :
         std::vector<std::pair<std::string, std::string>>{{"h264_aac.mp4", ".mp4"}, {"two_audio_subs.mkv", ".mkv"}}) {
        for (const int answers : {0, 1}) {
            const std::string file = CopyOf(media);
            const std::string original = test::ReadFile(file);
            int asked = 0;
            const TPaddingResult result =
                PadIntoBand(file, container, static_cast<std::int64_t>(original.size()) * 4, [&] { return asked++ >= answers; });
            EXPECT_TRUE(result.Stopped) << media << " " << answers;
            EXPECT_EQ(result.Error, "") << media << " " << answers;
            EXPECT_FALSE(result.Padded()) << media << " " << answers;
            EXPECT_GT(asked, answers) << media << " " << answers;
            EXPECT_TRUE(test::ReadFile(file) == original) << media << " " << answers;
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 1) << media << " " << answers;
            std::filesystem::remove(file);
        }
    }
}

}  // namespace
}  // namespace vidorra
