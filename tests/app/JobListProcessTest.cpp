// The job list survives a kill: the program, started as the desktop starts it on an X server of
// the test's own with a home of its own, gets three files, the user's edits (trim, crop and
// aspect, adjustments, two formats, a title, a size to fit into, a track choice, the merge
// choice, the current row) and is killed with SIGKILL once it has them on disk; the real program started again on the same home shows
// them and keeps every value, with a file of its own command line added after them. Skipped
// without Xvfb.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>

#include "JobListStore.h"
#include "ScriptedEdits.h"
#include "Skin.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vidorra::test;

// How many times APicture (its opaque pixels) is on AScreen: the film icon once per job row.
int CountPicture(const QImage& AScreen, const QImage& APicture) {
    const QImage screen = AScreen.convertToFormat(QImage::Format_RGB32);
    const QImage picture = APicture.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y + picture.height() <= screen.height(); ++y)
        for (int x = 0; x + picture.width() <= screen.width(); ++x) {
            bool same = true;
            for (int py = 0; same && py < picture.height(); ++py) {
                const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y + py)) + x;
                const auto* wanted = reinterpret_cast<const QRgb*>(picture.constScanLine(py));
                for (int px = 0; same && px < picture.width(); ++px)
                    same = qAlpha(wanted[px]) == 0 || (line[px] & RGB_MASK) == (wanted[px] & RGB_MASK);
            }
            if (same) {
                ++count;
                x += picture.width() - 1;
            }
        }
    return count;
}

class JobListProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << XvfbPath << ")";
        ASSERT_TRUE(FXvfb.Running()) << "Xvfb did not start";
        FXvfb.UseForQtAndSDL();
        static int argc = 1;
        static char name[] = "job-list-process-test";
        static char* argv[] = {name, nullptr};
        FApplication = std::make_unique<QGuiApplication>(argc, argv);
        TSkin skin(SkinFolder(BinDir()));
        ASSERT_TRUE(skin.LoadDescription());
        FFilmIcon = skin.Picture("filmicon.bmp");
        ASSERT_FALSE(FFilmIcon.isNull());
        for (const char* folder : {"runtime", "config", "data", "home"}) fs::create_directory(FTemp.File(folder));
        fs::permissions(FTemp.File("runtime"), fs::perms::owner_all);
        FEnvironment = QProcessEnvironment::systemEnvironment();
        FEnvironment.insert("XDG_RUNTIME_DIR", QString::fromStdString(FTemp.File("runtime")));
        FEnvironment.insert("XDG_CONFIG_HOME", QString::fromStdString(FTemp.File("config")));
        FEnvironment.insert("XDG_DATA_HOME", QString::fromStdString(FTemp.File("data")));
        FEnvironment.insert("HOME", QString::fromStdString(FTemp.File("home")));
        FEnvironment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString("unix:path=" + FTemp.File("no-bus")));
        FEnvironment.remove("QT_SCALE_FACTOR");
    }
    void TearDown() override {
        for (auto& process : FStarted)
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
    }

    QProcess& Start(const std::string& AProgram, const QStringList& AArguments) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(FEnvironment);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->setReadChannel(QProcess::StandardOutput);
        process->start(QString::fromStdString(BinDir() + "/" + AProgram), AArguments);
        process->waitForStarted(10000);
        FStarted.push_back(std::move(process));
        return *FStarted.back();
    }
    std::string Copy(const std::string& AName, const std::string& AClip) {
        const std::string path = FTemp.File(AName);
        fs::copy_file(TestMedia(AClip), path);
        return path;
    }
    // The saved list, as its file holds it now.
    TJobListReading ReadList() const {
        return ParseJobList(QByteArray::fromStdString(ReadFile(FTemp.File("data/Vidorra/joblist.json"))));
    }

    TXvfbDisplay FXvfb{1024, 768};
    TTempDir FTemp;
    std::unique_ptr<QGuiApplication> FApplication;
    QProcessEnvironment FEnvironment;
    QImage FFilmIcon;
    std::vector<std::unique_ptr<QProcess>> FStarted;
};

TEST_F(JobListProcessTest, AnEditedListIsBackWithEveryValueAfterSigkill) {
    TWatchdog watchdog(150s, "the program's starts hang");
    const QStringList files = {QString::fromStdString(Copy("first.mp4", "one_second.mp4")),
                               QString::fromStdString(Copy("second clip.mp4", "h264_aac.mp4")),
                               QString::fromStdString(Copy("third.mp4", "bars.mp4"))};
    QProcess& edited = Start("vidorra_scripted_program", QStringList{"edit"} + files);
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
    const bool rows = PumpUntil([&] { return (shown = CountPicture(GrabScreen(), FFilmIcon)) == 4; }, 30s);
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
