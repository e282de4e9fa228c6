// A job's subtitle files and delays through a real conversion (building, encoder, output): a file
// that went missing after the job took it is named with the reason and the job converts with the
// others, and copied sound takes its delay by moving its packets.
#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <mutex>

#include "ActionHistory.h"
#include "ConversionBuilder.h"
#include "ConversionTestSupport.h"
#include "EncoderAdapter.h"
#include "FFDecode.h"
#include "JobProbe.h"
#include "RecordingReporter.h"
#include "SyncProbe.h"
#include "TestSupport.h"
#include "../Src/FFmpegEngineTestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// Matroska with the picture encoded and the sound copied.
TFormat SoundCopyFormat() {
    // Starts from the shared test video format and overrides only what these tests rely on: a
    // small MPEG-4 picture in Matroska, and AudioCodecName "copy", so the sound's packets pass
    // through unencoded and the output's sound stream stays AAC, as the delay test checks.
    TFormat f = test::VideoFormat();
    f.FormatExt = ".mkv";
    f.Title = "Matroska, sound copied";
    f.VideoCodecName = "mpeg4";
    f.Width = "160";
    f.Height = "96";
    f.FrameRate = "30000";
    f.VideoBitRate = "400000";
    f.AudioCodecName = "copy";
    // Cleared so that no options the base test format may carry reach the encoder here.
    f.ExtraParam = "";
    return f;
}

// Runs real conversions through the FFmpeg encoder behind the conversion adapter; the adapter's
// terminate callback and Convert's waiting loop both touch notices, so every access goes through
// the lock.
class SubtitleInputsTest : public ::testing::Test {
protected:
    // The terminate handler is set here, before any conversion starts, so no notice of a run can
    // arrive without being recorded.
    void SetUp() override {
        test::TestApplication();
        test::LoadEngineLibraries();
        test::FillCatalogue(catalogue, {SoundCopyFormat()});
        encoder.SetVerbose(-1);
        // Task notices and the run's final notice are both recorded; Convert tells them apart by
        // TaskIndex.
        adapter.OnTerminate = [this](TConversionEncoder&, const TTerminateInfo& AInfo) {
            std::lock_guard guard(lock);
            notices.push_back(AInfo);
        };
    }
    // Converts the jobs; the notes the building wrote into the history.
    std::vector<std::string> Convert(TJobList& AJobs) {
        // State and builder are made anew on each call, so one Convert leaves nothing behind for
        // the next.
        TConversionState state;
        TConversionBuilder builder(state, adapter, reporter, history, messages);
        std::vector<std::string> notes;
        // Collects the notes the building reports about tracks, such as a subtitle file that
        // cannot be read; the first test expects exactly one.
        builder.OnTrackNote = [&notes](const std::string& ANote) { notes.push_back(ANote); };
        TConversionChoices choices;
        choices.OutputFolder = output.Path();
        // On failure the first reporter message is printed, so the cause shows in the test output.
        EXPECT_TRUE(builder.BuildConversion(AJobs, catalogue, choices)) << (reporter.Reports.empty() ? "" : reporter.Reports[0].first);
        // Pumps events for up to 60 s until the last notice has a negative TaskIndex, the run's
        // final notice; task notices carry indexes from 0 up.
        EXPECT_TRUE(test::PumpUntil(
            [&] {
                std::lock_guard guard(lock);
                return !notices.empty() && notices.back().TaskIndex < 0;
            },
            60s));
        std::lock_guard guard(lock);
        // Only task notices are checked for an exception; the final notice is skipped.
        for (const TTerminateInfo& notice : notices) {
            if (notice.TaskIndex >= 0) {
                EXPECT_FALSE(notice.Exception) << notice.ExceptionMsg;
            }
        }
        // Clearing the notices and the adapter's tasks keeps the previous run's final notice from
        // ending the wait of a later Convert at once.
        notices.clear();
        adapter.ClearTasks();
        return notes;
    }

    // Twice the 60 s wait in Convert, so a hang inside the wait is reported by the wait's own
    // failure first.
    test::TWatchdog watchdog{120s, "a conversion with subtitle files hung"};
    test::TTempDir output;
    test::TTempDir sources;
    test::TRecordingReporter reporter;
    test::TRecordingMessages messages;
    TActionHistory history;
    TCatalogue catalogue{"", reporter};
    TFFEncoder encoder;
    TFFEncoderConversion adapter{encoder};
    std::mutex lock;
    std::vector<TTerminateInfo> notices;
};

TEST_F(SubtitleInputsTest, AFileGoneBeforeTheRunIsNamedAndTheJobConvertsWithTheOthers) {
    // The film is copied into its own folder so that the two subtitle files written next to it are
    // the ones the job picks up.
    const std::string film = sources.File("talk.mp4");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(test::TestMedia("sync/film.mp4")), QString::fromStdString(film)));
    test::WriteFile(sources.File("talk.en.srt"), "1\n00:00:01,000 --> 00:00:02,000\nGone\n");
    test::WriteFile(sources.File("talk.fr.srt"), "1\n00:00:01,000 --> 00:00:02,000\nReste\n");
    TJobList jobs;
    ASSERT_TRUE(AddMediaFile(film, encoder.Decoder(), catalogue, jobs, history, messages));
    ASSERT_EQ(jobs[0].SubtitleFiles.size(), 2u);
    // Removed only after AddMediaFile has taken both files, so the job still lists it when the run
    // starts.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(sources.File("talk.en.srt"))));

    const std::vector<std::string> notes = Convert(jobs);
    ASSERT_EQ(notes.size(), 1u);
    // rfind at position 0 is a prefix check: the reason after the bracket comes from the system
    // and is not compared.
    EXPECT_EQ(notes[0].rfind("Subtitle file \"talk.en.srt\" cannot be read (", 0), 0u) << notes[0];
    const test::TProbe probe = test::Probe(output.File("talk.mkv"));
    ASSERT_TRUE(probe.Opened);
    // Picture, sound and the one subtitle left; the French file's stream is tagged "fre".
    ASSERT_EQ(probe.Streams.size(), 3u);
    EXPECT_EQ(probe.Streams[2].Type, AVMEDIA_TYPE_SUBTITLE);
    EXPECT_EQ(probe.Streams[2].Language, "fre");
}

TEST_F(SubtitleInputsTest, CopiedSoundTakesItsDelayByMovingItsPackets) {
    TJobList jobs;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(AddMediaFile(test::TestMedia("sync/flash_click.mp4"), encoder.Decoder(), catalogue, jobs, history, messages));
    // Delays in milliseconds: none, 500 ms later and 500 ms earlier.
    const int delays[] = {0, 500, -500};
    for (int i = 0; i < 3; ++i) {
        jobs[static_cast<size_t>(i)].DestinationTitle = "copy" + std::to_string(i);
        // Job 0 gets no delay entry at all, so the zero case also covers a job without
        // AudioDelays.
        if (delays[i] != 0) jobs[static_cast<size_t>(i)].Tracks.AudioDelays = {{1, delays[i]}};
    }
    Convert(jobs);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(delays[i]);
        const std::string file = output.File("copy" + std::to_string(i) + ".mkv");
        const test::TProbe probe = test::Probe(file);
        ASSERT_TRUE(probe.Opened);
        ASSERT_EQ(probe.Streams.size(), 2u);
        EXPECT_EQ(probe.Streams[1].Codec, AV_CODEC_ID_AAC);  // copied, not encoded
        const std::vector<double> offsets = test::ClickOffsets(test::FlashTimes(file), test::ClickTimes(file));
        // The test media pairs each of its three flashes with a click; each offset is click minus
        // flash, which a whole-packet move can only approach to within 1024 / 48000 ≈ 21.3 ms.
        ASSERT_EQ(offsets.size(), 3u);
        // Within one AAC packet (1024 samples at 48 kHz).
        for (const double offset : offsets) EXPECT_NEAR(offset, delays[i] / 1000.0, 1024.0 / 48000);
        // Moved later, the sound starts later; moved earlier, what went before the start is gone.
        EXPECT_NEAR(probe.Streams[1].FirstPts, delays[i] > 0 ? 0.5 : 0.0, 0.03);
    }
}

}  // namespace
}  // namespace vidorra
