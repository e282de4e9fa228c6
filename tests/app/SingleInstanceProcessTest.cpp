// The program itself, started as the desktop starts it, on an X server of the test's own: the
// files of its command line are added; a second start with two files hands them to the first
// process and exits; a socket left by a killed process is taken over by the next start. What each
// window shows is read off the screen (the film icon of each job's row). Skipped without Xvfb.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "JobListStore.h"
#include "Skin.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using namespace vidorra::test;

// How many times APicture (its opaque pixels, unscaled) is on AScreen.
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

class SingleInstanceProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << XvfbPath << ")";
        ASSERT_TRUE(FXvfb.Running()) << "Xvfb did not start";
        FXvfb.UseForQtAndSDL();
        static int argc = 1;
        static char name[] = "single-instance-process-test";
        static char* argv[] = {name, nullptr};
        FApplication = std::make_unique<QGuiApplication>(argc, argv);
        TSkin skin(SkinFolder(BinDir()));
        ASSERT_TRUE(skin.LoadDescription());  // the key colour of the icon is transparent
        FFilmIcon = skin.Picture("filmicon.bmp");
        ASSERT_FALSE(FFilmIcon.isNull());
        // The program's own folders in the test's: runtime folder (the socket), settings, documents.
        for (const char* folder : {"runtime", "config", "data", "home"})
            std::filesystem::create_directory(FTemp.File(folder));
        std::filesystem::permissions(FTemp.File("runtime"), std::filesystem::perms::owner_all);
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

    // Starts the program with AFiles as its arguments.
    QProcess& Start(const std::vector<std::string>& AFiles) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(FEnvironment);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments;
        for (const std::string& file : AFiles) arguments << QString::fromStdString(file);
        process->start(QString::fromStdString(BinDir() + "/vidorra"), arguments);
        process->waitForStarted(10000);
        FStarted.push_back(std::move(process));
        return *FStarted.back();
    }
    // Waits until the screen shows ACount job rows.
    bool ShowsJobs(int ACount) {
        int shown = -1;
        const bool reached = PumpUntil([&] { return (shown = CountPicture(GrabScreen(), FFilmIcon)) == ACount; }, 30s);
        if (!reached) {
            std::printf("the screen shows %d job rows, not %d: %s\n", shown, ACount,
                        SaveScreenshot(GrabScreen(), "single-instance-failure.png").c_str());
        }
        return reached;
    }
    std::string Socket() const { return FTemp.File("runtime") + "/vidorra.socket"; }
    // The jobs of the saved job list.
    std::size_t SavedJobs() const {
        return ParseJobList(QByteArray::fromStdString(ReadFile(FTemp.File("data/Vidorra/joblist.json")))).List.Jobs.size();
    }
    // Milliseconds from its start until AProcess ended, or -1 when it did not end within 20 s.
    static qint64 TimeToExit(QProcess& AProcess, const QElapsedTimer& AStarted) {
        if (!AProcess.waitForFinished(20000)) return -1;
        return AStarted.elapsed();
    }

    TXvfbDisplay FXvfb{1024, 768};
    TTempDir FTemp;
    std::unique_ptr<QGuiApplication> FApplication;
    QProcessEnvironment FEnvironment;
    QImage FFilmIcon;
    std::vector<std::unique_ptr<QProcess>> FStarted;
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
