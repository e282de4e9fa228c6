// The program's windows on a private X server, as the program creates them, for tests that look at
// the screen: Xvfb started, Qt (xcb) and SDL pointed at it, the settings, the default folders and
// the players' SDL copies in a folder of the test's own, and the main window shown and exposed.
// Tests check TXvfbDisplay::Installed() first and skip without Xvfb.
#pragma once

#include <QApplication>

#include <memory>

#include "ApplicationWindows.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

namespace vidorra::test {

class TScreenProgram {
public:
    // A screen of AWidth x AHeight pixels (a scale factor given through QT_SCALE_FACTOR needs a
    // larger one for the same room).
    explicit TScreenProgram(int AWidth = 1024, int AHeight = 768);
    ~TScreenProgram();

    // The display is up and the main window is on it.
    bool Running() const { return FWindows != nullptr; }
    TApplicationWindows& Windows() { return *FWindows; }
    TMainForm& Form() { return FWindows->MainForm(); }
    const TTempDir& Temp() const { return FTemp; }

private:
    TXvfbDisplay FXvfb;
    TTempDir FTemp;
    std::unique_ptr<QApplication> FApplication;
    std::unique_ptr<TApplicationWindows> FWindows;
};

}  // namespace vidorra::test
