// The program itself, started as the desktop starts it, on an X server of the test's own: the
// files of its command line are added; a second start with two files hands them to the first
// process and exits; a socket left by a killed process is taken over by the next start. What each
// window shows is read off the screen (the film icon of each job's row). Skipped without Xvfb.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "JobListStore.h"
#include "ProgramOnDisplay.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using namespace vidorra::test;

class SingleInstanceProcessTest : public TProgramOnDisplayTest {
protected:
    // Starts the program with AFiles as its arguments.
    QProcess& Start(const std::vector<std::string>& AFiles) {
        QStringList arguments;
        for (const std::string& file : AFiles) arguments << QString::fromStdString(file);
        return TProgramOnDisplayTest::Start("vidorra", arguments);
    }
    // Waits until the screen shows ACount job rows.
    bool ShowsJobs(int ACount) {
        int shown = -1;
        const bool reached = PumpUntil([&] { return (shown = JobRowsShown()) == ACount; }, 30s);
        if (!reached) {
            std::printf("the screen shows %d job rows, not %d: %s\n", shown, ACount,
                        SaveScreenshot(GrabScreen(), "single-instance-failure.png").c_str());
        }
        return reached;
    }
    std::string Socket() const { return FTemp.File("runtime") + "/vidorra.socket"; }
    // The jobs of the saved job list.
    std::size_t SavedJobs() const {
        return ParseJobList(QByteArray::fromStdString(ReadFile(JobListFile()))).List.Jobs.size();
    }
    // Milliseconds from its start until AProcess ended, or -1 when it did not end within 20 s.
    static qint64 TimeToExit(QProcess& AProcess, const QElapsedTimer& AStarted) {
        if (!AProcess.waitForFinished(20000)) return -1;
        return AStarted.elapsed();
    }
};

TEST_F(SingleInstanceProcessTest, ASecondStartHandsItsFilesToTheFirstAndAStaleSocketIsTakenOver) {
    TWatchdog watchdog(150s, "the program's starts hang");
    // The first start adds the file of its command line.
    QProcess& first = Start({TestMedia("bars.mp4")});
    ASSERT_TRUE(ShowsJobs(1)) << "the file of the command line was not added";
    ASSERT_TRUE(std::filesystem::is_socket(Socket()));

    // A second start with two files: it hands them over and exits; the first shows three jobs.
    QElapsedTimer clock;
    clock.start();
    QProcess& second = Start({TestMedia("h264_aac.mp4"), TestMedia("one_second.mp4")});
    const qint64 exitMs = TimeToExit(second, clock);
    std::printf("the second start exited after %lld ms\n", static_cast<long long>(exitMs));
    ASSERT_GE(exitMs, 0) << "the second start did not exit";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(ShowsJobs(3)) << "the first process did not add the handed files";
    EXPECT_EQ(first.state(), QProcess::Running);

    // Killed, the first process leaves its socket behind; the next start takes it over and is
    // the first from now on: it stays, shows the killed one's three jobs (the saved job list) and
    // its own file after them, and takes a later start's request.
    ASSERT_TRUE(PumpUntil([&] { return SavedJobs() == 3; }, 10s)) << "the three jobs did not reach the saved list";
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(std::filesystem::is_socket(Socket()));
    QProcess& third = Start({TestMedia("one_second.mp4")});
    ASSERT_TRUE(ShowsJobs(4)) << "the start after a killed one did not open its window";
    EXPECT_EQ(third.state(), QProcess::Running);
    clock.restart();
    QProcess& fourth = Start({});
    const qint64 fourthMs = TimeToExit(fourth, clock);
    std::printf("a start without files exited after %lld ms\n", static_cast<long long>(fourthMs));
    ASSERT_GE(fourthMs, 0) << "a start without files did not hand over to the running one";
    EXPECT_EQ(fourth.exitCode(), 0);
    EXPECT_EQ(third.state(), QProcess::Running);
}

}  // namespace
}  // namespace vidorra
