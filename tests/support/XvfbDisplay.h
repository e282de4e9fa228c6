// A private X server (Xvfb) for tests that need a real display: SDL drawing into a window, screen
// grabs, real window placement. The test starts it, points Qt (xcb) and SDL (x11) at it, and skips
// with a message when Xvfb is not installed.
#pragma once

#include <sys/types.h>

#include <string>

class QImage;

namespace vidorra::test {

inline constexpr const char* XvfbPath = "/usr/bin/Xvfb";

class TXvfbDisplay {
public:
    // Starts Xvfb on a free display number with one screen of AWidth x AHeight x 24.
    explicit TXvfbDisplay(int AWidth = 1024, int AHeight = 768);
    ~TXvfbDisplay();
    TXvfbDisplay(const TXvfbDisplay&) = delete;
    TXvfbDisplay& operator=(const TXvfbDisplay&) = delete;

    static bool Installed();
    bool Running() const { return FPid > 0; }
    const std::string& Display() const { return FDisplay; }

    // DISPLAY, QT_QPA_PLATFORM=xcb, SDL_VIDEODRIVER=x11 and SDL_AUDIODRIVER=dummy, for a
    // QApplication (and players) created afterwards.
    void UseForQtAndSDL() const;

private:
    pid_t FPid = -1;
    std::string FDisplay;
};

// The whole screen as the X server shows it (SDL's pictures included).
QImage GrabScreen();
// The title the X server holds for the top-level window AWindow (its _NET_WM_NAME, else its
// WM_NAME), read over a connection of its own: what a window manager and a task bar show, after
// whatever the platform plugin made of the window's title. Empty when it cannot be read.
std::string PlatformWindowTitle(unsigned long AWindow);
// AImage saved as a PNG named AName in
// the build folder's "screenshots" subfolder; answers the file's path.
std::string SaveScreenshot(const QImage& AImage, const std::string& AName);
std::string ScreenshotFolder();

}  // namespace vidorra::test
