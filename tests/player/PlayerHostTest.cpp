// A player embedded in a native child widget on a real X server (Xvfb): the picture SDL draws
// into the widget's window is on the screen inside the widget's rectangle. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>

#include <chrono>

#include "FFLoadSDL.h"
#include "FFPlay.h"
#include "PlayerHost.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;

namespace {

const QRgb BarColours[7] = {qRgb(191, 191, 191), qRgb(191, 191, 0), qRgb(0, 191, 191), qRgb(0, 191, 0),
                            qRgb(191, 0, 191),   qRgb(191, 0, 0),   qRgb(0, 0, 191)};

bool Near(QRgb A, QRgb B, int ATolerance) {
    return std::abs(qRed(A) - qRed(B)) <= ATolerance && std::abs(qGreen(A) - qGreen(B)) <= ATolerance &&
           std::abs(qBlue(A) - qBlue(B)) <= ATolerance;
}

TEST(PlayerHostTest, EmbeddedPlayerDrawsThePatternInsideTheWidget) {
    if (!TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << XvfbPath << "): no screen to grab";
    TXvfbDisplay xvfb(800, 600);
    ASSERT_TRUE(xvfb.Running()) << "Xvfb did not start";
    xvfb.UseForQtAndSDL();  // the picture goes to the X server this time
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

    const QImage screen = GrabScreen();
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
