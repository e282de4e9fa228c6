// Runs the built vidorra-cli as a script would: each run in a home folder of its own, so that the
// settings and default folders of the machine stay untouched.
#pragma once

#include <QProcess>
#include <QStringList>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace vidorra::test {

struct TCliRun {
    bool Exited = false;  // ended by itself (no crash, no time-out)
    int ExitStatus = -1;
    std::string Out;
    std::string Err;
};

// The environment of a run whose home folder is AHome.
QProcessEnvironment CliEnvironment(const TTempDir& AHome);
// The program, started in AHome with AArguments (not waited for).
void StartCli(QProcess& AProcess, const TTempDir& AHome, const QStringList& AArguments);
// Waits until AProcess ends (at most ATimeout) and collects what it wrote.
TCliRun FinishCli(QProcess& AProcess, std::chrono::milliseconds ATimeout);
// Starts and waits.
TCliRun RunCli(const TTempDir& AHome, const QStringList& AArguments,
               std::chrono::milliseconds ATimeout = std::chrono::minutes(2));

std::vector<std::string> Lines(const std::string& AText);
QString Q(const std::string& AText);

}  // namespace vidorra::test
