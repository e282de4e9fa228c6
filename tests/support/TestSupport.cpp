/*
 * Gives the shared test helpers. These are paths fixed by the build, a temporary folder removed on
 * destruction, loading the engine libraries, and a single QCoreApplication. They also cover
 * pumping events until a condition holds, a watchdog thread that ends the program on a hang, and
 * whole-file reads and writes.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "FFLoad.h"
#include "FFUtilsThread.h"

namespace vidorra::test {

std::string TestMedia(const std::string& AName) { return std::string(VIDORRA_TEST_MEDIA_DIR) + "/" + AName; }
std::string BinDir() { return VIDORRA_TEST_BIN_DIR; }
std::string SourceDir() { return VIDORRA_SOURCE_DIR; }

TTempDir::TTempDir() {
    // mkdtemp replaces the XXXXXX in place, which needs the string's own writable buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "vidorra-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    FPath = tmpl;
}

TTempDir::~TTempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing in a destructor.
    std::filesystem::remove_all(FPath, ec);
}

void LoadEngineLibraries() {
    TFFLoader& loader = SharedLoader();
    loader.SetLibraryPath("");
    // ASSERT_TRUE returns only from this function, so a caller that must stop has to check for the
    // fatal failure itself.
    ASSERT_TRUE(loader.Load(EncoderLibraries)) << loader.LastErrMsg();
}

QCoreApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "vidorra-test";
    static char* argv[] = {name, nullptr};
    // Reuses an application that already exists and otherwise creates one once. argc and argv are
    // static because Qt keeps references to them.
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *app;
}

bool PumpUntil(const std::function<bool()>& APredicate, std::chrono::milliseconds ATimeout) {
    const auto deadline = std::chrono::steady_clock::now() + ATimeout;
    // The predicate is checked before any waiting, so one that already holds returns true even
    // with a zero timeout.
    while (!APredicate()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ProcessPendingMessages();
        // The short sleep keeps the loop from spinning a core between pumps.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct TWatchdog::TState {
    std::mutex Lock;
    std::condition_variable Disarmed;
    bool Done = false;
    std::thread Thread;
};

TWatchdog::TWatchdog(std::chrono::milliseconds ATimeout, std::string AMessage) : FState(new TState) {
    // The thread captures the state pointer, not the object, and waits with a predicate so
    // spurious wakeups are ignored. It ends the process only when Done is still false at the
    // timeout, and _Exit skips destructors and atexit handlers.
    FState->Thread = std::thread([state = FState, ATimeout, message = std::move(AMessage)] {
        std::unique_lock lock(state->Lock);
        if (!state->Disarmed.wait_for(lock, ATimeout, [&] { return state->Done; })) {
            std::fprintf(stderr, "WATCHDOG: %s\n", message.c_str());
            std::fflush(stderr);
            std::_Exit(3);
        }
    });
}

TWatchdog::~TWatchdog() {
    {
        std::lock_guard lock(FState->Lock);
        // Done is set under the lock so the thread cannot check it and then miss the notification.
        FState->Done = true;
    }
    FState->Disarmed.notify_all();
    // The thread is joined before the state is deleted, since it still uses it.
    FState->Thread.join();
    delete FState;
}

std::string ReadFile(const std::string& APath) {
    std::ifstream in(APath, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string.
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& APath, const std::string& AData) {
    std::ofstream out(APath, std::ios::binary);
    // An existing file is truncated first, and errors are not reported.
    out << AData;
}

}  // namespace vidorra::test
