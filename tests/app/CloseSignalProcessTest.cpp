// The program itself, started as the desktop starts it on an X server of the test's own, ended by
// SIGTERM (a logout, a shutdown, kill) or SIGHUP (its terminal closed): it closes as through
// File > Exit, while idle and while a conversion runs. The settings and the job list are written,
// the single-instance socket and the folder of SDL copies are gone, the exit status is 0, and a
// stopped conversion leaves the file an earlier one wrote under its output's name as it was.
// Skipped without Xvfb.
#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <filesystem>

#include "JobListStore.h"
#include "ProgramOnDisplay.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace vidorra::test;

class CloseSignalProcessTest : public TProgramOnDisplayTest {
protected:
    std::string Runtime(const char* AName) const { return FTemp.File("runtime") + "/" + AName; }
    std::string SettingsFile() const { return FTemp.File("config") + "/Kestrune/Vidorra.conf"; }
    TJobListReading ReadList() const { return ParseJobList(QByteArray::fromStdString(ReadFile(JobListFile()))); }

    // Sends ASignal and waits for the end: a normal exit with status 0, the socket and the folder
    // of SDL copies gone, the settings written.
    void ExpectClosedBy(QProcess& AProcess, int ASignal) {
        ASSERT_TRUE(fs::is_socket(Runtime("vidorra.socket")));
        ::kill(static_cast<pid_t>(AProcess.processId()), ASignal);
        ASSERT_TRUE(AProcess.waitForFinished(30000)) << "the program did not end after signal " << ASignal;
        EXPECT_EQ(AProcess.exitStatus(), QProcess::NormalExit) << "signal " << ASignal;
        EXPECT_EQ(AProcess.exitCode(), 0) << "signal " << ASignal;
        EXPECT_FALSE(fs::exists(Runtime("vidorra.socket"))) << "signal " << ASignal;
        EXPECT_FALSE(fs::exists(Runtime("vidorra-sdl"))) << "signal " << ASignal;
        EXPECT_TRUE(fs::is_regular_file(SettingsFile())) << "signal " << ASignal;
    }
};

TEST_F(CloseSignalProcessTest, SigtermAndSighupWhileIdleCloseAsFileExit) {
    TWatchdog watchdog(150s, "the program's starts or ends hang");
    for (const int signal : {SIGTERM, SIGHUP}) {
        fs::remove_all(FTemp.File("config"));
        fs::create_directory(FTemp.File("config"));
        QProcess& program = Start("vidorra", {QString::fromStdString(TestMedia("bars.mp4"))});
        ASSERT_TRUE(PumpUntil([&] { return JobRowsShown() == 1; }, 30s)) << "the file of the command line was not added";
        // The preview's SDL copy is made when the window prepares its player.
        ASSERT_TRUE(PumpUntil([&] { return fs::exists(Runtime("vidorra-sdl")); }, 10s));
        ExpectClosedBy(program, signal);
        const TJobListReading list = ReadList();
        ASSERT_EQ(list.Result, TJobListRead::lrRead) << list.Problem;
        EXPECT_TRUE(list.List.ClosedNormally) << "signal " << signal;
        EXPECT_EQ(list.List.Jobs.size(), 1u) << "signal " << signal;
        fs::remove(JobListFile());  // the next start begins empty
    }
}

TEST_F(CloseSignalProcessTest, SigtermDuringAConversionStopsItAndKeepsTheEarlierOutput) {
    TWatchdog watchdog(150s, "the program's conversion or end hangs");
    const std::string output = FTemp.File("output");
    fs::create_directory(output);
    QProcess& program = Start("vidorra_scripted_program",
                              {"convert", QString::fromStdString(output), QString::fromStdString(TestMedia("twenty_seconds.mp4"))},
                              QProcess::SeparateChannels);
    ASSERT_TRUE(PumpUntil([&] { return program.canReadLine() || program.state() == QProcess::NotRunning; }, 60s))
        << "the conversion did not start";
    const std::string line = program.readLine().trimmed().toStdString();
    ASSERT_EQ(line.rfind("converting ", 0), 0u) << line << program.readAllStandardError().toStdString();
    const std::string earlier = line.substr(std::string("converting ").size());
    SaveScreenshot(GrabScreen(), "close-signal-during-conversion.png");

    ExpectClosedBy(program, SIGTERM);
    // The stopped task's output did not take the name of the earlier file, and nothing else of
    // it is left in the folder.
    EXPECT_EQ(ReadFile(earlier), "earlier output");
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(output)) files.push_back(entry.path().string());
    EXPECT_EQ(files, std::vector<std::string>{earlier});
    // The list as a normal exit leaves it: the job not converted, so it comes back.
    const TJobListReading list = ReadList();
    ASSERT_EQ(list.Result, TJobListRead::lrRead) << list.Problem;
    EXPECT_TRUE(list.List.ClosedNormally);
    ASSERT_EQ(list.List.Jobs.size(), 1u);
    EXPECT_NE(list.List.Jobs[0].State, TJobState::jsConverted);
    EXPECT_EQ(JobsToRestore(list.List, [](const std::string&) { return true; }).List.Jobs.size(), 1u);
}

}  // namespace
}  // namespace vidorra
