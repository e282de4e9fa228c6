// Helpers shared by the test programs: test clips, temporary folders, the libraries, event loops.
#pragma once

#include <chrono>
#include <functional>
#include <string>

class QCoreApplication;

namespace vidorra::test {

// Full path of a clip made by tests/media/make_test_media.sh.
std::string TestMedia(const std::string& AName);
// The folder the build puts executables and helper modules in.
std::string BinDir();
std::string SourceDir();

// A fresh folder removed (with its contents) when the object goes.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::string& Path() const { return FPath; }
    std::string File(const std::string& AName) const { return FPath + "/" + AName; }

private:
    std::string FPath;
};

// Loads the engine's library set from the system search path; fails the test when it cannot.
void LoadEngineLibraries();

// A QCoreApplication for the process (created on first use, on the calling thread).
QCoreApplication& TestApplication();

// Runs the user-interface thread's events until APredicate holds or ATimeout passes.
bool PumpUntil(const std::function<bool()>& APredicate, std::chrono::milliseconds ATimeout);

// Aborts the whole test program with AMessage unless disarmed (destroyed) within ATimeout:
// a hang becomes a failure with a reason instead of a stuck test run.
class TWatchdog {
public:
    TWatchdog(std::chrono::milliseconds ATimeout, std::string AMessage);
    ~TWatchdog();

private:
    struct TState;
    TState* FState;
};

std::string ReadFile(const std::string& APath);
void WriteFile(const std::string& APath, const std::string& AData);

}  // namespace vidorra::test
