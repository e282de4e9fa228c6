// The formats that keep the streams as they are, by name through the built vidorra-cli: a cut
// at the key picture before --start with progress lines like any conversion, and the options that
// need encoding refused with the reason before anything is converted.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "CliProbe.h"
#include "CliProcess.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using test::Q;

TEST(CliKeepAsIsTest, CutsAtTheKeyFrameBeforeTheStartWithProgressLines) {
    test::LoadEngineLibraries();
    test::TTempDir home, output;
    const test::TCliRun run =
        test::RunCli(home, {"convert", "-p", "Keep as is", "-f", "Same as source (MP4)", "--start", "2.5", "--end", "5.5",
                            "-o", Q(output.Path()), Q(test::TestMedia("keep/bframes_pcm.mkv"))});
    ASSERT_TRUE(run.Exited);
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const std::string file = output.File("bframes_pcm.mp4");
    EXPECT_EQ(test::Lines(run.Out).back(), "converted 1/1 " + file);
    EXPECT_EQ(run.Out.rfind("progress task 1/1 ", 0), 0u) << run.Out;
    const test::TProbe probe = test::Probe(file);
    const test::TProbedStream* video = test::StreamOfType(probe, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Codec, AV_CODEC_ID_H264);
    // The pictures from the key picture at 2 s to 5.5 s (and the reordered ones just after it).
    EXPECT_NEAR(video->FirstPts, 0.0, 0.001);
    EXPECT_NEAR(video->End - video->FirstPts, 3.5, 0.15);
}

TEST(CliKeepAsIsTest, OptionsThatNeedEncodingAreRefusedWithTheReason) {
    const std::vector<std::pair<QStringList, std::string>> cases = {
        {{"--crop", "8:8:8:8"}, "--crop: Cropping needs encoding"},
        {{"--brightness", "10"}, "--brightness: Picture adjustment needs encoding"},
        {{"--target-size", "5"}, "--target-size: Fitting into a size needs encoding"},
        {{"--loudness", "-23"}, "--loudness: Even loudness needs encoding"},
    };
    for (const auto& [options, says] : cases) {
        SCOPED_TRACE(says);
        test::TTempDir home, output;
        QStringList arguments{"convert", "-p", "Keep as is", "-f", "Same as source (MKV)", "-o", Q(output.Path())};
        arguments << options << Q(test::TestMedia("h264_aac.mp4"));
        const test::TCliRun run = test::RunCli(home, arguments);
        ASSERT_TRUE(run.Exited);
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_NE(run.Err.find(says + ": \"Same as source (MKV)\" keeps the picture and the sound as they are."),
                  std::string::npos)
            << run.Err;
        EXPECT_TRUE(QDir(Q(output.Path())).isEmpty());
    }
}

}  // namespace
}  // namespace vidorra
