// A player embedded in a native child widget on a real X server (Xvfb): the picture SDL draws
// into the widget's window is on the screen inside the widget's rectangle. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QPixmap>
#include <QScreen>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "FFLoadSDL.h"
#include "FFPlay.h"
#include "PlayerHost.h"
#include "TestSupport.h"

extern char** environ;

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* XvfbPath = "/usr/bin/Xvfb";

// An X server of its own for this test program, on a display number no other test uses at once.
class TXvfb {
public:
    TXvfb() {
        for (int attempt = 0; attempt < 20 && FPid <= 0; ++attempt) {
            const int display = 80 + (::getpid() + attempt * 7) % 400;
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(display))) continue;
            const std::string name = ":" + std::to_string(display);
            const char* argv[] = {XvfbPath, name.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", nullptr};
            pid_t pid = 0;
            if (::posix_spawn(&pid, XvfbPath, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) continue;
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
            for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(50ms);
            int status = 0;
            if (!std::filesystem::exists(socket) || ::waitpid(pid, &status, WNOHANG) != 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, &status, 0);
                continue;
            }
            FPid = pid;
            FDisplay = name;
        }
    }
    ~TXvfb() {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            int status = 0;
            ::waitpid(FPid, &status, 0);
        }
    }
    bool Running() const { return FPid > 0; }
    const std::string& Display() const { return FDisplay; }

private:
    pid_t FPid = -1;
    std::string FDisplay;
};

const QRgb BarColours[7] = {qRgb(191, 191, 191), qRgb(191, 191, 0), qRgb(0, 191, 191), qRgb(0, 191, 0),
                            qRgb(191, 0, 191),   qRgb(191, 0, 0),   qRgb(0, 0, 191)};

bool Near(QRgb A, QRgb B, int ATolerance) {
    return std::abs(qRed(A) - qRed(B)) <= ATolerance && std::abs(qGreen(A) - qGreen(B)) <= ATolerance &&
           std::abs(qBlue(A) - qBlue(B)) <= ATolerance;
}

TEST(PlayerHostTest, EmbeddedPlayerDrawsThePatternInsideTheWidget) {
    if (::access(XvfbPath, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed (" << XvfbPath << "): no screen to grab";
    TXvfb xvfb;
    ASSERT_TRUE(xvfb.Running()) << "Xvfb did not start";
    ::setenv("DISPLAY", xvfb.Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);  // the picture goes to the X server this time
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    int argc = 1;
    char name[] = "player-host-test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TWatchdog watchdog(60s, "the embedded player hangs");

    QWidget window;
    window.setStyleSheet("background: rgb(40, 40, 40)");
    window.setGeometry(0, 0, 480, 360);
    TPlayerHost host(&window);
    host.setGeometry(60, 50, 320, 240);
    window.show();
    PumpUntil([&] { return window.isVisible() && host.isVisible(); }, 5s);
    PumpUntil([] { return false; }, 300ms);

    LoadEngineLibraries();
    TFFPlayer player;
    std::string error;
    const std::string copy = PrepareSDLCopy(4, error);
    ASSERT_FALSE(copy.empty()) << error;
    ASSERT_TRUE(player.LoadSDLLib(SDLCopyFolder(), copy)) << player.LastErrMsg();
    host.SetPlayer(&player);
    bool paused = false;
    player.OnState = [&](TCustomPlayer*, TPlayState s) { paused = paused || s == TPlayState::psPause; };
    ASSERT_TRUE(player.Open(TestMedia("bars.mp4"), &host, true)) << player.LastErrMsg();
    EXPECT_EQ(player.ScreenHandle(), static_cast<std::uintptr_t>(host.winId()));
    EXPECT_EQ(player.ScreenWidth(), 320);  // the host's client size
    ASSERT_TRUE(PumpUntil([&] { return paused; }, 10s));
    PumpUntil([] { return false; }, 500ms);

    // A repaint while paused draws the last picture again.
    host.update();
    PumpUntil([] { return false; }, 300ms);

    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QPoint origin = host.mapToGlobal(QPoint(0, 0));
    for (int i = 0; i < 7; ++i) {
        const QPoint at = origin + QPoint(host.width() * (2 * i + 1) / 14, host.height() / 4);
        const QRgb pixel = screen.pixel(at);
        EXPECT_TRUE(Near(pixel, BarColours[i], 40))
            << "bar " << i << " at " << at.x() << "," << at.y() << ": " << qRed(pixel) << "," << qGreen(pixel) << ","
            << qBlue(pixel);
    }
    // Outside the widget the window's own background stays.
    const QRgb outside = screen.pixel(window.mapToGlobal(QPoint(20, 20)));
    EXPECT_TRUE(Near(outside, qRgb(40, 40, 40), 10)) << qRed(outside) << "," << qGreen(outside) << "," << qBlue(outside);

    // A close request to the widget is refused; the window can move with the player running.
    QCloseEvent close;
    QApplication::sendEvent(&host, &close);
    EXPECT_FALSE(close.isAccepted());
    window.move(30, 20);
    PumpUntil([] { return false; }, 200ms);
    player.Stop(true);
}

}  // namespace
