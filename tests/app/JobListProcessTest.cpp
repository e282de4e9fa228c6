// The job list survives a kill: the program, started as the desktop starts it on an X server of
// the test's own with a home of its own, gets three files, the user's edits (trim, crop and
// aspect, adjustments, two formats, a title, a size to fit into, a track choice, the merge
// choice, the current row) and is killed with SIGKILL once it has them on disk; the real program started again on the same home shows
// them and keeps every value, with a file of its own command line added after them. Skipped
// without Xvfb.
#include <gtest/gtest.h>

#include <QProcess>

#include <filesystem>

#include "JobListStore.h"
#include "ScriptedEdits.h"
#include "ProgramOnDisplay.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vidorra::test;

class JobListProcessTest : public TProgramOnDisplayTest {
protected:
    std::string Copy(const std::string& AName, const std::string& AClip) {
        const std::string path = FTemp.File(AName);
        fs::copy_file(TestMedia(AClip), path);
        return path;
    }
    // The saved list, as its file holds it now.
    TJobListReading ReadList() const { return ParseJobList(QByteArray::fromStdString(ReadFile(JobListFile()))); }
};

TEST_F(JobListProcessTest, AnEditedListIsBackWithEveryValueAfterSigkill) {
    TWatchdog watchdog(150s, "the program's starts hang");
    const QStringList files = {QString::fromStdString(Copy("first.mp4", "one_second.mp4")),
                               QString::fromStdString(Copy("second clip.mp4", "h264_aac.mp4")),
                               QString::fromStdString(Copy("third.mp4", "bars.mp4"))};
    QProcess& edited = Start("vidorra_scripted_program", QStringList{"edit"} + files, QProcess::SeparateChannels);
    ASSERT_TRUE(PumpUntil([&] { return edited.canReadLine() || edited.state() == QProcess::NotRunning; }, 60s))
        << "the edited list did not reach the disk";
    ASSERT_EQ(edited.readLine().trimmed().toStdString(), "saved") << edited.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(edited.processId()), SIGKILL);
    ASSERT_TRUE(edited.waitForFinished(10000));
    EXPECT_EQ(edited.exitStatus(), QProcess::CrashExit);

    const TJobListReading killed = ReadList();
    ASSERT_EQ(killed.Result, TJobListRead::lrRead) << killed.Problem;
    EXPECT_FALSE(killed.List.ClosedNormally);
    const TJobList& jobs = killed.List.Jobs;
    ASSERT_EQ(jobs.size(), 3u);
    // The edits as the script made them (ScriptedEdits.h).
    EXPECT_EQ(jobs[0].Source, files[0].toStdString());
    EXPECT_EQ(std::make_tuple(jobs[0].TimeStart, jobs[0].TimeEnd, jobs[0].TrimmedLength, jobs[0].DestinationTitle),
              std::make_tuple(std::int64_t{200000}, std::int64_t{700000}, std::int64_t{500000},
                              std::string(ScriptedTitle)));
    EXPECT_EQ(jobs[0].TargetSize, ScriptedTargetSize);
    EXPECT_EQ(jobs[1].Tracks.Audio, (TTrackSet{false, {1}}));
    EXPECT_EQ(std::make_tuple(jobs[1].CropLeft, jobs[1].CropTop, jobs[1].CropRight, jobs[1].CropBottom,
                              jobs[1].AspectRatio),
              std::make_tuple(8, 4, 16, 12, int{acAspect16x9}));
    EXPECT_EQ(std::make_tuple(jobs[2].Brightness, jobs[2].Contrast, jobs[2].Saturation), std::make_tuple(30, -20, 45));
    EXPECT_NE(std::make_pair(jobs[0].ProfileInd, jobs[0].FormatInd), std::make_pair(jobs[1].ProfileInd, jobs[1].FormatInd));
    EXPECT_EQ(std::make_pair(jobs[1].ProfileInd, jobs[1].FormatInd), std::make_pair(jobs[2].ProfileInd, jobs[2].FormatInd));
    EXPECT_TRUE(killed.List.Merge);
    EXPECT_FALSE(killed.List.ApplyToAll);
    EXPECT_EQ(killed.List.CurrentRow, ScriptedCurrentRow);

    // The program again, with a file of its own command line: the list first, the file after it.
    const std::string added = Copy("added.mp4", "one_second.mp4");
    QProcess& again = Start("vidorra", {QString::fromStdString(added)});
    int shown = -1;
    const bool rows = PumpUntil([&] { return (shown = JobRowsShown()) == 4; }, 30s);
    const std::string screenshot = SaveScreenshot(GrabScreen(), "job-list-after-sigkill.png");
    ASSERT_TRUE(rows) << "the screen shows " << shown << " job rows, not 4: " << screenshot;
    TJobListReading restarted;
    ASSERT_TRUE(PumpUntil([&] { return (restarted = ReadList()).List.Jobs.size() == 4; }, 10s))
        << "the restarted program did not write its list";
    EXPECT_EQ(again.state(), QProcess::Running);
    ::kill(static_cast<pid_t>(again.processId()), SIGKILL);
    again.waitForFinished(10000);

    // Every value of the three jobs, and the window's choices, as they were.
    ASSERT_EQ(restarted.Result, TJobListRead::lrRead) << restarted.Problem;
    EXPECT_EQ(TJobList(restarted.List.Jobs.begin(), restarted.List.Jobs.begin() + 3), jobs);
    EXPECT_EQ(restarted.List.Jobs[3].Source, added);
    EXPECT_EQ(restarted.List.Jobs[3].State, TJobState::jsWaiting);
    EXPECT_EQ(restarted.List.OutputFolder, killed.List.OutputFolder);
    EXPECT_TRUE(restarted.List.Merge);
    EXPECT_FALSE(restarted.List.ApplyToAll);
    EXPECT_EQ(restarted.List.CurrentRow, ScriptedCurrentRow);
}

}  // namespace
}  // namespace vidorra
