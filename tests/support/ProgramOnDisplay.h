// The program itself started as the desktop starts it, on an X server of the test's own and with
// a home of the test's own (runtime folder with its socket, settings, documents, no session bus):
// the shared set-up of the tests that start real processes and read what they show off the
// screen. Skipped without Xvfb.
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "XvfbDisplay.h"

namespace vidorra::test {

// How many times APicture (its opaque pixels, unscaled) is on AScreen.
int CountPicture(const QImage& AScreen, const QImage& APicture);

class TProgramOnDisplayTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Kills what is still running.
    void TearDown() override;

    // Starts AProgram from the test's binary folder with AArguments in the test's home.
    QProcess& Start(const std::string& AProgram, const QStringList& AArguments,
                    QProcess::ProcessChannelMode AChannels = QProcess::ForwardedErrorChannel);
    // The job rows the screen shows now (the film icon of each row).
    int JobRowsShown() const;
    // The saved job list's file in the test's home.
    std::string JobListFile() const;

    TXvfbDisplay FXvfb{1024, 768};
    TTempDir FTemp;
    std::unique_ptr<QGuiApplication> FApplication;
    QProcessEnvironment FEnvironment;
    QImage FFilmIcon;
    std::vector<std::unique_ptr<QProcess>> FStarted;
};

}  // namespace vidorra::test
