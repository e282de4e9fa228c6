/*
 * Starts a private Xvfb on a display number not in use and stops it on destruction. UseForQtAndSDL
 * points Qt and SDL at that display. PlatformWindowTitle reads a window's title over its own xcb
 * connection, and GrabScreen and SaveScreenshot capture the screen into PNG files.
 */
#include "XvfbDisplay.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "TestSupport.h"

// Passed to posix_spawn so Xvfb inherits this process's environment.
extern char** environ;

namespace vidorra::test {

using namespace std::chrono_literals;

bool TXvfbDisplay::Installed() { return ::access(XvfbPath, X_OK) == 0; }

TXvfbDisplay::TXvfbDisplay(int AWidth, int AHeight) {
    if (!Installed()) return;
    const std::string screen = std::to_string(AWidth) + "x" + std::to_string(AHeight) + "x24";
    // A display number no other test program of a parallel run is likely to take.
    for (int attempt = 0; attempt < 20 && FPid <= 0; ++attempt) {
        // Numbers run from 80 to 479 and depend on the pid: pid 1000 tries 280, then 287, 294, and
        // so on.
        const int display = 80 + (::getpid() + attempt * 7) % 400;
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
        // A display whose socket or lock file exists is taken, so the next number is tried.
        if (std::filesystem::exists(socket) ||
            std::filesystem::exists("/tmp/.X" + std::to_string(display) + "-lock"))
            continue;
        const std::string name = ":" + std::to_string(display);
        // The screen is 24-bit, and -nolisten tcp keeps the server on its local socket only.
        const char* argv[] = {XvfbPath, name.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
        pid_t pid = 0;
        if (::posix_spawn(&pid, XvfbPath, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) continue;
        // Waits up to 100 × 50 ms = 5 s for the socket to appear.
        for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) std::this_thread::sleep_for(50ms);
        int status = 0;
        // WNOHANG returns nonzero once the child has exited. A server that died or made no socket
        // is stopped, reaped and the next number tried.
        if (!std::filesystem::exists(socket) || ::waitpid(pid, &status, WNOHANG) != 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, &status, 0);
            continue;
        }
        // A positive FPid ends the loop; after 20 failed attempts FPid stays at or below 0.
        FPid = pid;
        FDisplay = name;
    }
}

TXvfbDisplay::~TXvfbDisplay() {
    if (FPid > 0) {
        ::kill(FPid, SIGTERM);
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }
}

// Overwrites the headless defaults, so it must run before the QGuiApplication is created or SDL
// starts.
void TXvfbDisplay::UseForQtAndSDL() const {
    ::setenv("DISPLAY", FDisplay.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

std::string PlatformWindowTitle(unsigned long AWindow) {
    // Connects to the display named by DISPLAY, and the deleter disconnects on every return.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(xcb_connect(nullptr, nullptr),
                                                                             xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c)) return {};
    auto atom = [c](const char* AName) -> xcb_atom_t {
        // Asks only for an existing atom, so a name no client has interned yields XCB_ATOM_NONE
        // and is skipped.
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 1, static_cast<std::uint16_t>(std::strlen(AName)), AName);
        std::unique_ptr<xcb_intern_atom_reply_t, void (*)(void*)> reply(xcb_intern_atom_reply(c, cookie, nullptr), std::free);
        return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    };
    // _NET_WM_NAME is tried before WM_NAME.
    const xcb_atom_t properties[] = {atom("_NET_WM_NAME"), XCB_ATOM_WM_NAME};
    for (const xcb_atom_t property : properties) {
        if (property == XCB_ATOM_NONE) continue;
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(c, 0, static_cast<xcb_window_t>(AWindow), property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
        std::unique_ptr<xcb_get_property_reply_t, void (*)(void*)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                        std::free);
        // A missing or empty property moves on to the next one.
        if (!reply || xcb_get_property_value_length(reply.get()) <= 0) continue;
        return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    }
    return {};
}

QImage GrabScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 grabs the whole screen; without a screen a null image is returned.
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

std::string ScreenshotFolder() { return BinDir() + "/../screenshots"; }

std::string SaveScreenshot(const QImage& AImage, const std::string& AName) {
    std::filesystem::create_directories(ScreenshotFolder());
    // weakly_canonical resolves the "../" so the returned path has none.
    const std::string path = std::filesystem::weakly_canonical(ScreenshotFolder() + "/" + AName).string();
    AImage.save(QString::fromStdString(path), "PNG");
    return path;
}

}  // namespace vidorra::test
