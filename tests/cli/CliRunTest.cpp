// Conversions through the built vidorra-cli with what a user changes per run, checked with the
// probe and the ffprobe tool: a trimmed, cropped, adjusted conversion, a merge of three files, a
// batch with a broken file in its middle, and a stop by SIGINT or SIGTERM in the middle of a run
// of two tasks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "CliProbe.h"
#include "CliProcess.h"
#include "FFLoudnessMeasure.h"
#include "FFmpegOutputFile.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using test::PlayedSeconds;
using test::Q;
using test::StreamOfType;

// "MP4 MPEG-4 Video" of "General Video": 640x480, quick to encode.
const QStringList Mpeg4Format{"-p", "General Video", "-f", "MP4 MPEG-4 Video"};

struct TPictureStats {
    double YAverage = -1;
    double YMaximum = -1;
    double SaturationAverage = -1;
};

// The first picture's luma and saturation figures inside the rectangle ACrop (a crop filter's
// "w:h:x:y"), measured by the ffprobe tool.
TPictureStats MeasurePicture(const std::string& AFile, const std::string& ACrop) {
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-f", "lavfi", "-i", Q("movie=" + AFile + ",crop=" + ACrop + ",signalstats"),
                            "-show_entries", "frame_tags=lavfi.signalstats.YAVG,lavfi.signalstats.YMAX,lavfi.signalstats.SATAVG",
                            "-of", "csv=p=0", "-read_intervals", "%+#1"});
    TPictureStats stats;
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0) return stats;
    const QStringList values = QString::fromUtf8(probe.readAllStandardOutput()).split('\n').value(0).split(',');
    if (values.size() != 3) return stats;
    // Printed in the order the filter sets them: YAVG, YMAX, SATAVG.
    stats.YAverage = values[0].toDouble();
    stats.YMaximum = values[1].toDouble();
    stats.SaturationAverage = values[2].toDouble();
    return stats;
}

class CliConversionTest : public ::testing::Test {
protected:
    void SetUp() override { test::LoadEngineLibraries(); }
    test::TCliRun Convert(QStringList AArguments) {
        AArguments.prepend("convert");
        AArguments << "-o" << Q(output.Path());
        return test::RunCli(home, AArguments);
    }
    test::TTempDir home;
    test::TTempDir output;
};

TEST_F(CliConversionTest, TrimCropAspectAndAdjustmentsShowInTheOutput) {
    const QStringList trim{"--start", "0.5", "--end", "00:00:01.500"};
    const QStringList clip{Q(test::TestMedia("h264_aac.mp4"))};
    const test::TCliRun plain = Convert(Mpeg4Format + trim + QStringList{"-t", "plain"} + clip);
    ASSERT_EQ(plain.ExitStatus, 0) << plain.Err;
    // 320x240 less 8 pixels on each side is 304x224; shown 16:9 in the 4:3 frame of 640x480 it
    // gets bars of 28 of 280 rows above and below, 48 rows each once scaled.
    const test::TCliRun edited = Convert(Mpeg4Format + trim +
                                         QStringList{"--crop", "8:8:8:8", "--aspect", "16:9", "--brightness", "40",
                                                     "--saturation", "-100", "-t", "edited"} +
                                         clip);
    ASSERT_EQ(edited.ExitStatus, 0) << edited.Err;

    for (const char* title : {"plain", "edited"}) {
        SCOPED_TRACE(title);
        const std::string file = output.File(std::string(title) + ".mp4");
        const test::TProbe probe = test::Probe(file);
        ASSERT_TRUE(probe.Opened);
        EXPECT_NEAR(PlayedSeconds(file, probe), 1.0, 0.1);
        const test::TProbedStream* video = StreamOfType(probe, AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->Width, 640);
        EXPECT_EQ(video->Height, 480);
    }
    const TPictureStats plainTop = MeasurePicture(output.File("plain.mp4"), "640:40:0:0");
    const TPictureStats editedTop = MeasurePicture(output.File("edited.mp4"), "640:40:0:0");
    const TPictureStats plainMiddle = MeasurePicture(output.File("plain.mp4"), "640:300:0:90");
    const TPictureStats editedMiddle = MeasurePicture(output.File("edited.mp4"), "640:300:0:90");
    ASSERT_GE(plainTop.YAverage, 0) << "the ffprobe tool did not measure the pictures";
    EXPECT_GT(plainTop.YMaximum, 100);            // the test pattern reaches the top edge
    EXPECT_LE(editedTop.YMaximum, 20);            // black bars
    EXPECT_GT(editedMiddle.YAverage, plainMiddle.YAverage + 40);  // brighter
    EXPECT_GT(plainMiddle.SaturationAverage, 30);
    EXPECT_LT(editedMiddle.SaturationAverage, 2);  // no colour left
}

TEST_F(CliConversionTest, MergeJoinsThreeFilesIntoOne) {
    const test::TCliRun run = Convert(Mpeg4Format + QStringList{"--merge", Q(test::TestMedia("one_second.mp4")),
                                                                Q(test::TestMedia("h264_aac.mp4")),
                                                                Q(test::TestMedia("mpeg4_mp3.avi"))});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(test::Lines(run.Out).back(), "converted 1/1 " + output.File("Joined.mp4"));
    EXPECT_EQ(QDir(Q(output.Path())).entryList(QDir::Files), QStringList{"Joined.mp4"});
    const test::TProbe probe = test::Probe(output.File("Joined.mp4"));
    ASSERT_TRUE(probe.Opened);
    ASSERT_EQ(probe.Streams.size(), 2u);
    EXPECT_NEAR(PlayedSeconds(output.File("Joined.mp4"), probe), 5.0, 0.15);  // 1 s + 2 s + 2 s
    const test::TProbedStream* video = StreamOfType(probe, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Width, 640);
}

// The same clip twice (two parts of it): the second output gets a numbered title, both files are
// written and named.
TEST_F(CliConversionTest, TheSameClipTwiceWritesTwoNumberedFiles) {
    const QString clip = Q(test::TestMedia("h264_aac.mp4"));
    const test::TCliRun run = Convert(Mpeg4Format + QStringList{"--end", "1", clip, clip});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const std::vector<std::string> lines = test::Lines(run.Out);
    const std::string first = output.File("h264_aac.mp4");
    const std::string second = output.File("h264_aac (2).mp4");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "converted 1/2 " + first), lines.end()) << run.Out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "converted 2/2 " + second), lines.end()) << run.Out;
    for (const std::string& file : {first, second}) {
        const test::TProbe probe = test::Probe(file);
        ASSERT_TRUE(probe.Opened) << file;
        EXPECT_NEAR(PlayedSeconds(file, probe), 1.0, 0.1) << file;
    }
}

// A phone's motion photo (a turned HEVC picture beside a larger still track turned the same way)
// converts upright into the 640x480 frame: the portrait picture between side bars, the stored
// picture's red top left corner at the picture's top right.
TEST_F(CliConversionTest, AMotionPhotoConvertsUpright) {
    const test::TCliRun run = Convert(Mpeg4Format + QStringList{Q(test::TestMedia("real/motion_photo.mp4"))});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const std::string file = output.File("motion_photo.mp4");
    EXPECT_EQ(test::Lines(run.Out).back(), "converted 1/1 " + file);
    const test::TProbe probe = test::Probe(file);
    const test::TProbedStream* video = StreamOfType(probe, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Width, 640);
    EXPECT_EQ(video->Height, 480);
    EXPECT_NEAR(PlayedSeconds(file, probe), 1.0, 0.1);
    // The upright 180x320 picture fills the height, from x 185 to 455.
    const TPictureStats red = MeasurePicture(file, "30:40:415:20");
    const TPictureStats grey = MeasurePicture(file, "60:60:290:300");
    const TPictureStats bar = MeasurePicture(file, "60:60:60:210");
    ASSERT_GE(red.YAverage, 0) << "the ffprobe tool did not measure the picture";
    EXPECT_GT(red.SaturationAverage, 60);
    EXPECT_NEAR(grey.YAverage, 128, 20);
    EXPECT_LT(grey.SaturationAverage, 5);
    EXPECT_LE(bar.YMaximum, 20);
}

// A task whose writing fails (its output is the full device): the failure is reported with its
// text, the next task still converts, and the exit status tells.
TEST_F(CliConversionTest, AFailedTaskIsReportedAndTheRunGoesOn) {
    ASSERT_TRUE(QFile::link("/dev/full", Q(output.File("one_second.mp4"))));
    const test::TCliRun run = Convert(Mpeg4Format + QStringList{Q(test::TestMedia("one_second.mp4")),
                                                                Q(test::TestMedia("h264_aac.mp4"))});
    ASSERT_TRUE(run.Exited);
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_NE(run.Err.find("error: Conversion terminated with error: "), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("[CLM_Terminate]"), std::string::npos) << run.Err;
    const std::vector<std::string> lines = test::Lines(run.Out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "failed 1/2 " + output.File("one_second.mp4")), lines.end())
        << run.Out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "converted 2/2 " + output.File("h264_aac.mp4")), lines.end())
        << run.Out;
    EXPECT_TRUE(HoldsMedia(output.File("h264_aac.mp4")));
}

// A batch with a file that cannot be read in the middle (an MP4 cut short): the file is reported
// with the probe's message, every other file converts, several at once, and the exit status
// says that not all did.
TEST_F(CliConversionTest, ABrokenFileInTheMiddleOfABatchIsReportedAndTheOthersConvert) {
    test::TTempDir sources;
    QStringList files;
    for (const char* name : {"h1.wav", "h2.wav", "h7.mp4", "h3.wav"}) {
        const bool broken = std::string(name) == "h7.mp4";
        ASSERT_TRUE(QFile::copy(Q(test::TestMedia(broken ? "truncated.mp4" : "audio.wav")), Q(sources.File(name))));
        files << Q(sources.File(name));
    }
    const test::TCliRun run = Convert(QStringList{"-p", "Audio", "-f", "MP3 Audio", "--jobs", "3"} + files);
    ASSERT_TRUE(run.Exited);
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_NE(run.Err.find("File h7.mp4 is not a valid media file or its format is not supported."), std::string::npos)
        << run.Err;
    const std::vector<std::string> lines = test::Lines(run.Out);
    for (const char* name : {"h1", "h2", "h3"}) {
        const std::string file = output.File(std::string(name) + ".mp3");
        EXPECT_TRUE(HoldsMedia(file)) << file;
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& ALine) {
                                    return ALine.rfind("converted ", 0) == 0 && ALine.size() > file.size() &&
                                           ALine.compare(ALine.size() - file.size(), file.size(), file) == 0;
                                }),
                  1)
            << run.Out;
    }
    EXPECT_EQ(QDir(Q(output.Path())).entryList(QDir::Files | QDir::Hidden), (QStringList{"h1.mp3", "h2.mp3", "h3.mp3"}));
}

// A size for each input: the first attempt of this clip comes out under the band, the second
// (the shortfall added to the picture) inside it; a size that cannot hold the sound is refused
// before anything runs; one whose picture cannot be made that small leaves no file.
TEST_F(CliConversionTest, ATargetSizeLandsInTheBand) {
    const QStringList h264{"-p", "General Video", "-f", "MP4 H.264 Video"};
    const test::TCliRun run = Convert(h264 + QStringList{"--target-size", "150K", Q(test::TestMedia("h264_aac.mp4"))});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const std::string file = output.File("h264_aac.mp4");
    const std::uintmax_t size = std::filesystem::file_size(file);
    EXPECT_LE(size, 150000u);
    EXPECT_GE(size, 144000u);
    EXPECT_TRUE(HoldsMedia(file));
    const std::vector<std::string> lines = test::Lines(run.Out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "analysed 1/2 " + file + " (pass 1 of 2)"), lines.end()) << run.Out;
    EXPECT_NE(run.Out.find("converting it again with"), std::string::npos) << run.Out;
    EXPECT_EQ(lines.back().rfind("Fit into size: \"h264_aac.mp4\" came out at 0.15 MB (", 0), 0u) << run.Out;
    EXPECT_EQ(QDir(Q(output.Path())).entryList(QDir::Files | QDir::Hidden), QStringList{"h264_aac.mp4"});

    const test::TCliRun refused =
        Convert(h264 + QStringList{"--target-size", "10K", "-t", "refused", Q(test::TestMedia("h264_aac.mp4"))});
    EXPECT_EQ(refused.ExitStatus, 1);
    EXPECT_NE(refused.Err.find("\"h264_aac.mp4\" cannot be fitted into 0.01 MB: its sound alone takes"),
              std::string::npos)
        << refused.Err;
    // A size under 0.01 MB is told in kilobytes, never as "0.00 MB".
    const test::TCliRun tiny =
        Convert(h264 + QStringList{"--target-size", "1K", "-t", "refused", Q(test::TestMedia("h264_aac.mp4"))});
    EXPECT_EQ(tiny.ExitStatus, 1);
    EXPECT_NE(tiny.Err.find("\"h264_aac.mp4\" cannot be fitted into 1.00 KB: its sound alone takes"), std::string::npos)
        << tiny.Err;
    EXPECT_FALSE(std::filesystem::exists(output.File("refused.mp4")));

    // A noisy picture that x264 makes no smaller than about 0.18 MB with its sound: the job
    // misses its size, and no file over it is handed over.
    const test::TCliRun missed =
        Convert(h264 + QStringList{"--target-size", "70K", "-t", "missed", Q(test::TestMedia("busy.mp4"))});
    EXPECT_EQ(missed.ExitStatus, 1);
    EXPECT_NE(missed.Err.find("\"busy.mp4\" does not fit into 0.07 MB: its only attempt came out at "), std::string::npos)
        << missed.Err;
    EXPECT_NE(missed.Err.find(" and was not kept."), std::string::npos) << missed.Err;
    EXPECT_EQ(QDir(Q(output.Path())).entryList(QDir::Files | QDir::Hidden), QStringList{"h264_aac.mp4"});
}

// x264 refuses a rate below what its first pass says it can reach: the error line carries x264's
// own reason after the engine's text, so that the user sees what to change.
TEST_F(CliConversionTest, AnEncoderRefusalNamesTheEncodersReason) {
    // 66 kB leave the noisy picture the least a plan allows (32 kbit/s), under what x264 reaches.
    const test::TCliRun run = Convert(QStringList{"-p", "General Video", "-f", "MP4 H.264 Video", "--target-size", "66K",
                                                  "-t", "refused", Q(test::TestMedia("busy.mp4"))});
    EXPECT_EQ(run.ExitStatus, 1);
    const std::vector<std::string> lines = test::Lines(run.Err);
    const auto error = std::find_if(lines.begin(), lines.end(), [](const std::string& ALine) {
        return ALine.rfind("vidorra-cli: error: Conversion terminated with error: Error while opening encoder for output "
                           "stream #0.0 (Video) - maybe incorrect parameters",
                           0) == 0;
    });
    ASSERT_NE(error, lines.end()) << run.Err;
    EXPECT_NE(error->find(". Reason (libx264): requested bitrate is too low. estimated minimum is "), std::string::npos)
        << *error;
    EXPECT_NE(error->find(" kbps [CLM_Terminate]"), std::string::npos) << *error;
    EXPECT_TRUE(QDir(Q(output.Path())).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A still picture cannot fill a generous size at any bit rate: once its encoder spends no more,
// the file is handed over as the encoder made it, never padded up to the size, and the run says
// so and succeeds.
TEST_F(CliConversionTest, AStillPictureIsHandedOverUnpadded) {
    const std::string still = home.File("still.mp4");
    std::filesystem::copy_file(test::TestMedia("still_sound.mp4"), still);
    const test::TCliRun run =
        Convert(QStringList{"-p", "General Video", "-f", "MP4 H.264 Video", "--target-size", "1M", Q(still)});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const std::string file = output.File("still.mp4");
    const std::uintmax_t size = std::filesystem::file_size(file);
    EXPECT_LT(size, 500000u);  // far under the size: what the picture and sound needed
    char megabytes[32];
    std::snprintf(megabytes, sizeof megabytes, "%.2f", static_cast<double>(size) / 1e6);
    const std::vector<std::string> lines = test::Lines(run.Out);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Fit into size: \"still.mp4\" came out at " + std::string(megabytes) +
                            " MB of 1.00 MB: its picture needed no more"),
              lines.end())
        << run.Out;
    EXPECT_EQ(run.Out.find("padd"), std::string::npos) << run.Out;
    const test::TProbe probe = test::Probe(file);
    ASSERT_TRUE(probe.Opened);
    EXPECT_NEAR(PlayedSeconds(file, probe), 2.0, 0.1);
    EXPECT_NE(StreamOfType(probe, AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_NE(StreamOfType(probe, AVMEDIA_TYPE_AUDIO), nullptr);
    EXPECT_EQ(QDir(Q(output.Path())).entryList(QDir::Files | QDir::Hidden), QStringList{"still.mp4"});
}

// A sized job with a loudness target: its sound is measured once, by the pass that first writes
// the file, and every further attempt applies that measure (no "Measuring" report after it, one
// loudness line in the output for its one sound track). VP8 makes this clip over, then under, so
// that it takes three attempts here.
TEST_F(CliConversionTest, ASizedJobWithLoudnessMeasuresOnce) {
    const test::TCliRun run = Convert(QStringList{"-p", "General Video", "-f", "WebM VP8 Video", "--target-size", "150K",
                                                  "--loudness", "-24", Q(test::TestMedia("busy.mp4"))});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const std::vector<std::string> lines = test::Lines(run.Out);
    const auto startsWith = [](const std::string& ALine, const char* APrefix) { return ALine.rfind(APrefix, 0) == 0; };
    const auto firstPass = std::find_if(lines.begin(), lines.end(),
                                        [&](const std::string& ALine) { return startsWith(ALine, "converted 2/2 "); });
    ASSERT_NE(firstPass, lines.end()) << run.Out;
    const long attempts = std::count_if(lines.begin(), lines.end(), [&](const std::string& ALine) {
        return startsWith(ALine, "converted 1/1 ") && ALine.find("(attempt ") != std::string::npos;
    });
    ASSERT_GE(attempts, 1) << run.Out;  // at least one further attempt, to see the measure reused
    std::printf("further attempts: %ld\n", attempts);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& ALine) { return startsWith(ALine, "Loudness: "); }),
              1)
        << run.Out;
    EXPECT_TRUE(std::none_of(firstPass, lines.end(),
                             [](const std::string& ALine) { return ALine.find("Measuring loudness") != std::string::npos; }))
        << run.Out;
    EXPECT_NE(run.Out.find("target -24 LUFS"), std::string::npos) << run.Out;
    const std::string file = output.File("busy.webm");
    EXPECT_LE(std::filesystem::file_size(file), 150000u);
    // The sound the attempt that was kept carries (stream 1, after the picture) lands on -24.
    EXPECT_NEAR(MeasureLoudness(file, nullptr, {{1, {}}}, {}).at(0).Integrated, -24, 0.5);
}

// A file of subtitles alone, as streaming services cut them: the failure says what the file
// holds and why this format makes nothing of it, instead of the engine's "Output file #0 does not
// contain any stream"; no file is left.
TEST_F(CliConversionTest, AFileOfSubtitlesAloneSaysWhatItHolds) {
    const struct {
        const char* Clip;
        const char* Holds;
    } cases[] = {
        {"subtitles_only.mp4", "it holds only a subtitle track (mov_text)"},
        {"ttml_only.mp4", "it holds only a data track (stpp: TTML subtitles)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Clip);
        const test::TCliRun run = Convert(Mpeg4Format + QStringList{Q(test::TestMedia(c.Clip))});
        EXPECT_EQ(run.ExitStatus, 1);
        EXPECT_NE(run.Err.find("Nothing to convert in \"" + std::string(c.Clip) + "\": " + c.Holds +
                               ". The format converts picture and sound, and its container keeps no subtitles alone."),
                  std::string::npos)
            << run.Err;
        EXPECT_EQ(run.Err.find("does not contain any stream"), std::string::npos) << run.Err;
    }
    EXPECT_TRUE(QDir(Q(output.Path())).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Sound whose codec the installed libraries cannot decode: the failure names the codec.
TEST_F(CliConversionTest, ACodecTheLibrariesCannotDecodeIsNamed) {
    const test::TCliRun run = Convert(Mpeg4Format + QStringList{Q(test::TestMedia("mpegh_audio.mp4"))});
    ASSERT_TRUE(run.Exited);
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_NE(run.Err.find("error: Conversion terminated with error: Decoder (codec id 86107) not found for input "
                           "stream #0.1 (Audio): MPEG-H 3D Audio cannot be decoded by the installed FFmpeg libraries"),
              std::string::npos)
        << run.Err;
}

// ---- a stop in the middle ----

// Converts twenty_seconds.mp4, then h264_aac.mp4 (one after the other), with the catalogue's
// first format into the output folder, and sends ASignal while the first task converts (its
// first progress line is out, so its file has been written to).
test::TCliRun StopWhileTheFirstConverts(const test::TTempDir& AHome, const test::TTempDir& AOutput, int ASignal) {
    QProcess process;
    test::StartCli(process, AHome,
                   {"convert", "-p", "0", "-f", "0", "--jobs", "1", "-o", Q(AOutput.Path()),
                    Q(test::TestMedia("twenty_seconds.mp4")),
                    Q(test::TestMedia("h264_aac.mp4"))});
    if (!process.waitForStarted()) return {};
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + 3min;
    while (out.find("progress task 1/2") == std::string::npos && process.state() == QProcess::Running &&
           std::chrono::steady_clock::now() < deadline)
        if (process.waitForReadyRead(1000)) out += process.readAllStandardOutput().toStdString();
    EXPECT_NE(out.find("progress task 1/2"), std::string::npos) << out;
    ::kill(static_cast<pid_t>(process.processId()), ASignal);
    test::TCliRun run = test::FinishCli(process, 2min);
    run.Out = out + run.Out;
    return run;
}

class StopSignalTest : public CliConversionTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignalTest, StopsCleanlyAndLeavesNoEmptyFile) {
    // The second task's output name holds an earlier file, which its unstarted task leaves alone.
    const std::string second = output.File("h264_aac.mp4");
    test::WriteFile(second, "an earlier file");
    test::TCliRun run = StopWhileTheFirstConverts(home, output, GetParam());

    ASSERT_TRUE(run.Exited) << "vidorra-cli crashed or hung";
    EXPECT_EQ(run.ExitStatus, 130);
    EXPECT_NE(run.Err.find(GetParam() == SIGINT ? "interrupted by SIGINT" : "interrupted by SIGTERM"),
              std::string::npos) << run.Err;
    const std::vector<std::string> lines = test::Lines(run.Out);
    const std::string first = output.File("twenty_seconds.mp4");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "stopped 1/2 " + first), lines.end()) << run.Out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "not started 2/2 " + second), lines.end()) << run.Out;

    // The task that never started leaves the earlier file as it was; the stopped one a playable
    // beginning (when it got as far as a packet); no temporary file stays.
    EXPECT_EQ(test::ReadFile(second), "an earlier file");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "left " + second + " as it was (nothing of this run was written to it)"),
              lines.end()) << run.Out;
    const QStringList names = QDir(Q(output.Path())).entryList(QDir::Files | QDir::Hidden);
    EXPECT_TRUE(names == QStringList({"h264_aac.mp4"}) || names == QStringList({"h264_aac.mp4", "twenty_seconds.mp4"}))
        << names.join(' ').toStdString();
    if (QFileInfo::exists(Q(first))) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), "kept " + first + " (the part converted before the stop)"),
                  lines.end()) << run.Out;
        EXPECT_TRUE(HoldsMedia(first));
        const test::TProbe probe = test::Probe(first);
        ASSERT_TRUE(probe.Opened);
        EXPECT_LT(PlayedSeconds(first, probe), 19.0);
    }
}

// Ctrl+C over a folder that already holds a complete file of the first destination's name: the
// stop destroys nothing, says that the part converted before it was dropped, and leaves no
// temporary file.
TEST_F(CliConversionTest, AStopNeverReplacesAnEarlierFile) {
    const std::string first = output.File("twenty_seconds.mp4");
    ASSERT_TRUE(QFile::copy(Q(test::TestMedia("h264_aac.mp4")), Q(first)));
    const std::string earlier = test::ReadFile(first);
    const test::TCliRun run = StopWhileTheFirstConverts(home, output, SIGINT);
    ASSERT_TRUE(run.Exited) << "vidorra-cli crashed or hung";
    EXPECT_EQ(run.ExitStatus, 130);
    EXPECT_TRUE(test::ReadFile(first) == earlier);
    const std::vector<std::string> lines = test::Lines(run.Out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "stopped 1/2 " + first), lines.end()) << run.Out;
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "left " + first +
                            " as it was (the part converted before the stop was dropped: a file of that name was "
                            "there before)"),
              lines.end())
        << run.Out;
    EXPECT_EQ(QDir(Q(output.Path())).entryList(QDir::Files | QDir::Hidden), QStringList{"twenty_seconds.mp4"});
}

// Ctrl+C at random moments of a run of two files (the seed is printed): never an error, each task
// converted, stopped or not started, and every file in the folder a playable one of its own name.
TEST_F(CliConversionTest, CtrlCAtRandomMomentsIsNeverAnError) {
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 1500);
    for (int run = 0; run < 5; ++run) {
        const std::string label = "seed " + std::to_string(seed) + " run " + std::to_string(run);
        test::TTempDir folder;
        QProcess process;
        test::StartCli(process, home,
                       QStringList{"convert"} + Mpeg4Format +
                           QStringList{"--jobs", "1", "-o", Q(folder.Path()), Q(test::TestMedia("busy.mp4")),
                                       Q(test::TestMedia("h264_aac.mp4"))});
        ASSERT_TRUE(process.waitForStarted()) << label;
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + 1min;
        while (out.find("progress task") == std::string::npos && process.state() == QProcess::Running &&
               std::chrono::steady_clock::now() < deadline)
            if (process.waitForReadyRead(100)) out += process.readAllStandardOutput().toStdString();
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        test::TCliRun result = test::FinishCli(process, 2min);
        result.Out = out + result.Out;
        ASSERT_TRUE(result.Exited) << label << ": vidorra-cli crashed or hung";
        EXPECT_TRUE(result.ExitStatus == 130 || result.ExitStatus == 0) << label << ": " << result.Err;
        EXPECT_EQ(result.Err.find("error"), std::string::npos) << label << ": " << result.Err;
        for (const std::string& line : test::Lines(result.Out))
            EXPECT_NE(line.rfind("failed ", 0), 0u) << label << ": " << line;
        for (const QString& name : QDir(Q(folder.Path())).entryList(QDir::Files | QDir::Hidden)) {
            EXPECT_TRUE(name == "busy.mp4" || name == "h264_aac.mp4") << label << ": " << name.toStdString();
            EXPECT_TRUE(HoldsMedia(folder.File(name.toStdString()))) << label << ": " << name.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& AInfo) {
                             return std::string(AInfo.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

}  // namespace
}  // namespace vidorra
