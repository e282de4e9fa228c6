// Capture of the media libraries' log and the components' messages, delivered as whole lines.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "FFBaseComponent.h"

namespace vidorra {

enum class TLogLevel { llQuiet, llPanic, llFatal, llError, llWarning, llInfo, llVerbose, llDebug };

int LogLevelToLibrary(TLogLevel ALevel);    // (ordinal - 1) * 8
TLogLevel LogLevelFromLibrary(int ALevel);  // ordinal = level / 8 (toward zero) + 1, clamped
const char* LogLevelName(TLogLevel ALevel); // "quiet", "panic", ... as OptLogLevel accepts them

// Sender, thread id, level, message.
using TLogEvent = std::function<void(const void* ASender, TThreadID AThreadID, TLogLevel ALogLevel,
                                     const std::string& ALogMsg)>;

// The process's one logger. The application creates its own; any part that needs a logger before
// or without that gets an automatic one without a handler (its messages are dropped).
// OnLog and TriggerEventInMainThread are set before the libraries are used.
class TFFLogger : public TFFBaseComponent {
public:
    TFFLogger();  // throws std::logic_error when another application logger exists
    ~TFFLogger() override;

    // Installs the library log callback and applies LogLevel (needs the utility library bound).
    void InstallAVLogCallback();

    TLogLevel LogLevel() const { return FLogLevel.load(); }
    void SetLogLevel(TLogLevel AValue);
    // A level name (any case) or a decimal library level; anything else throws std::invalid_argument.
    void OptLogLevel(const std::string& AValue);

    bool TriggerEventInMainThread = true;
    TLogEvent OnLog;

    // The components' entry. Delivered when OnLog is set and ALogLevel is not above LogLevel, or
    // ALogLevel is llVerbose and LogLevel is not llQuiet.
    void Log(const void* ASender, TLogLevel ALogLevel, const std::string& ALogMsg);
    void Log(const void* ASender, TLogLevel ALogLevel, const char* AFormat, ...)
        __attribute__((format(printf, 4, 5)));

    // Hands one line to OnLog: on the user-interface thread when TriggerEventInMainThread is set
    // (the calling thread waits until the handler returns), else directly.
    void Deliver(const void* ASender, TThreadID AThreadID, TLogLevel ALogLevel, const std::string& ALogMsg);

    bool Automatic() const { return FAutomatic; }

private:
    friend TFFLogger& FFLogger();
    struct TAutomaticTag {};
    explicit TFFLogger(TAutomaticTag);
    void Register();

    std::atomic<TLogLevel> FLogLevel{TLogLevel::llInfo};
    bool FAutomatic = false;
};

// The process-wide logger, an automatic one when the application has none.
TFFLogger& FFLogger();

// The library level the log callback passes messages up to (initially 32, info).
int CurrentLibraryLogLevel();

// Forgets the text that threads left without a line break, the previous fragment and the repeat
// count (the state of the library log callback).
void ClearPendingLogLines();

// The libraries' own reason for a refusal. Every error-level line (error, fatal, panic) they log
// is kept for the thread that logged it, as "item: text" without the context's address; while a
// thread holds a TLibraryErrorCapture its lines are kept even when the log level drops them. A
// task's worker holds one for its run and forgets the line before each step, so that a step's
// failure text can carry what the library said while it refused (WithLibraryReason).
class TLibraryErrorCapture {
public:
    TLibraryErrorCapture();
    ~TLibraryErrorCapture();
    TLibraryErrorCapture(const TLibraryErrorCapture&) = delete;
    TLibraryErrorCapture& operator=(const TLibraryErrorCapture&) = delete;
};
// The calling thread's last error-level line since ForgetLibraryError ("" for none).
std::string LastLibraryError();
void ForgetLibraryError();
// AText followed by the calling thread's last error-level line: "AText Reason (libx264): requested
// bitrate is too low. estimated minimum is 209 kbps"; AText alone when there is none or AText
// already says it.
std::string WithLibraryReason(const std::string& AText);

// The callback installed into the utility library (exposed for tests that feed it directly).
void LibraryLogCallback(void* AContext, int ALevel, const char* AFormat, va_list AArgs)
    __attribute__((format(printf, 3, 0)));

}  // namespace vidorra
