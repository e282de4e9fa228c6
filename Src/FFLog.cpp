/*
 * Collects the media libraries' log output and the components' messages and hands them, one whole
 * line at a time, to the single process logger's OnLog. The library callback formats each message
 * and keeps error-level text per thread for WithLibraryReason. It joins fragments into lines per
 * thread under one lock, collapses identical repeated lines into a count, and delivers after
 * releasing that lock. FFLogger hands out the application's logger once it is registered, and a
 * never-freed automatic logger before that or after it is destroyed.
 */
#include "FFLog.h"
#include "FFUtils.h"

#include <strings.h>

#include <cassert>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "FFLoadEntryPoints.h"
#include "FFUtilsThread.h"

namespace vidorra {

namespace {

// Indexed by the TLogLevel ordinal, so the order must match the enum; OptLogLevel and LogLevelName
// both rely on it.
constexpr const char* LevelNames[] = {"quiet", "panic", "fatal", "error", "warning", "info", "verbose", "debug"};

// The library level the callback compares against, read without a lock on every message;
// InstallAVLogCallback and SetLogLevel keep it equal to what was set in the library.
std::atomic<int> LibraryLevel{AV_LOG_INFO};

// The process-wide logger reference and the automatic logger (kept for the process's life so
// that a thread still holding it after an application logger took over never sees it freed).
std::mutex LoggerRefLock;
TFFLogger* CurrentLogger = nullptr;
// Created on first need and never deleted, then reused each time no application logger is
// registered.
TFFLogger* AutomaticLogger = nullptr;

// State of the library log callback, guarded by LogLock.
struct TCallbackState {
    std::mutex LogLock;
    std::unordered_map<TThreadID, std::string> Pending;  // per thread: text not yet ended by a line feed
    // The last fragment with its prefix, shared by all threads; an identical fragment that ends in
    // a line feed counts as a repeat.
    std::string PreviousFragment;
    // Identical whole-line fragments swallowed since the last distinct one; flushed as one "Last
    // message repeated" line before the next distinct fragment.
    int RepeatCount = 0;
};
TCallbackState& CallbackState() {
    static TCallbackState* state = new TCallbackState;  // outlives every thread that may still log
    return *state;
}

// Prefers the class's item_name callback, then its class_name, then "".
const char* ItemName(const AVClass* AClass, void* AContext) {
    if (AClass->item_name) return AClass->item_name(AContext);
    return AClass->class_name ? AClass->class_name : "";
}

// "[parent @ 0x...] [item @ 0x...]" for a context object that starts with an AVClass pointer.
std::string ContextPrefix(void* AContext) {
    // The context's first field is its AVClass pointer; a null one gives no prefix at all.
    const AVClass* avc = *static_cast<const AVClass**>(AContext);
    if (!avc) return {};
    std::string prefix;
    // The parent offset is read only for classes of version 50.15.3 or later, and only when it is
    // nonzero.
    if (avc->version >= ((50 << 16) | (15 << 8) | 3) && avc->parent_log_context_offset) {
        void* parent = *reinterpret_cast<void**>(static_cast<char*>(AContext) + avc->parent_log_context_offset);
        // The parent is named only when it is set and itself starts with a non-null AVClass.
        if (parent && *static_cast<const AVClass**>(parent))
            prefix = FormatText("[%s @ %p] ", ItemName(*static_cast<const AVClass**>(parent), parent), parent);
    }
    prefix += FormatText("[%s @ %p]", ItemName(avc, AContext), AContext);
    return prefix;
}

struct TLine {
    TLogLevel Level;
    std::string Text;
};

// The calling thread's last error-level line of the libraries (TLibraryErrorCapture).
struct TThreadErrorLine {
    int Captures = 0;     // TLibraryErrorCapture objects the thread holds
    std::string Text;         // the last whole message, its lines joined
    std::string TextItem;     // the name of the context that logged it ("libx264", "mp4", "Parsed_scale_0")
    std::string Partial;      // error-level text not yet ended by a line feed
    std::string PartialItem;
};
// Thread-local, so one thread's captured errors never mix with another's.
thread_local TThreadErrorLine ErrorLine;

// Strips spaces, tabs and line breaks at both ends; text made only of these becomes "".
std::string Trimmed(const std::string& AText) {
    const size_t first = AText.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return AText.substr(first, AText.find_last_not_of(" \t\r\n") - first + 1);
}

void KeepErrorText(void* AContext, const std::string& AMessage) {
    TThreadErrorLine& e = ErrorLine;
    const AVClass* avc = AContext ? *static_cast<const AVClass**>(AContext) : nullptr;
    // The context name is taken from the first fragment of a message, not from the one that ends
    // it.
    if (e.Partial.empty()) e.PartialItem = avc ? ItemName(avc, AContext) : "";
    e.Partial += AMessage;
    if (e.Partial.empty() || e.Partial.back() != '\n') return;
    // One message, even of several lines ("The specified picture size ... Valid sizes are ..."),
    // is one reason.
    std::string text;
    size_t start = 0;
    // Each line is trimmed and blank lines are dropped, so "a\n  b \n\n" becomes "a b".
    for (size_t lf; (lf = e.Partial.find('\n', start)) != std::string::npos; start = lf + 1)
        if (const std::string line = Trimmed(e.Partial.substr(start, lf - start)); !line.empty())
            text += (text.empty() ? "" : " ") + line;
    e.Partial.clear();
    // A message of only blank lines leaves the previous Text and TextItem in place.
    if (text.empty()) return;
    e.Text = text;
    e.TextItem = e.PartialItem;
}

// The calling thread's last message and its context's name.
std::pair<std::string, std::string> LastErrorMessage() {
    const TThreadErrorLine& e = ErrorLine;
    // Unfinished error text takes priority over the last complete message, so a refusal whose line
    // feed has not come yet still counts.
    if (std::string partial = Trimmed(e.Partial); !partial.empty()) return {partial, e.PartialItem};
    return {e.Text, e.TextItem};
}

}  // namespace

// Captures count up and down, so nested captures keep lines until the outermost one ends.
TLibraryErrorCapture::TLibraryErrorCapture() { ++ErrorLine.Captures; }

TLibraryErrorCapture::~TLibraryErrorCapture() { --ErrorLine.Captures; }

std::string LastLibraryError() {
    const auto [text, item] = LastErrorMessage();
    // "libx264: text" when the context had a name, the bare text otherwise.
    if (text.empty() || item.empty()) return text;
    return item + ": " + text;
}

// The item names stay, but they are overwritten when the next error message starts.
void ForgetLibraryError() {
    ErrorLine.Text.clear();
    ErrorLine.Partial.clear();
}

std::string WithLibraryReason(const std::string& AText) {
    const auto [text, item] = LastErrorMessage();
    // An empty reason, or a reason already contained in AText, leaves AText unchanged.
    if (text.empty() || AText.find(text) != std::string::npos) return AText;
    std::string result = AText;
    // "Cannot open." becomes "Cannot open. Reason…", and "Cannot open" becomes "Cannot open.
    // Reason…".
    if (!result.empty()) result += result.back() == '.' ? " " : ". ";
    result += item.empty() ? "Reason: " : "Reason (" + item + "): ";
    return result + text;
}

// llError (3) gives 16, llInfo (5) gives 32, and llQuiet (0) gives -8.
int LogLevelToLibrary(TLogLevel ALevel) { return (static_cast<int>(ALevel) - 1) * 8; }

// 32 gives 5 (llInfo), 40 gives 6, 56 gives 8 and is clamped to 7, -8 gives 0; -7 divides to 0 and
// so gives 1 (llPanic).
TLogLevel LogLevelFromLibrary(int ALevel) {
    int ordinal = ALevel / 8 + 1;
    if (ordinal < 0) ordinal = 0;
    if (ordinal > 7) ordinal = 7;
    return static_cast<TLogLevel>(ordinal);
}

const char* LogLevelName(TLogLevel ALevel) { return LevelNames[static_cast<int>(ALevel)]; }

int CurrentLibraryLogLevel() { return LibraryLevel.load(); }

void ClearPendingLogLines() {
    TCallbackState& st = CallbackState();
    std::lock_guard lock(st.LogLock);
    st.Pending.clear();
    st.PreviousFragment.clear();
    st.RepeatCount = 0;
}

// The libraries' log callback. Lines are assembled under the log lock, but delivered after it is
// released: delivery may wait for the user-interface thread, which may itself be logging.
void LibraryLogCallback(void* AContext, int ALevel, const char* AFormat, va_list AArgs) {
    // Lower library numbers are more severe, so a message passes when its number is at or below
    // the current level.
    const bool deliver = ALevel <= LibraryLevel.load();
    const bool error = ALevel <= AV_LOG_ERROR;
    // Formatting is skipped entirely for a message that is neither delivered nor captured.
    if (!deliver && !(error && ErrorLine.Captures > 0)) return;
    const std::string message = FormatTextV(AFormat, AArgs);
    // Error text is kept whenever it is formatted: always when delivered, and otherwise only under
    // a capture.
    if (error) KeepErrorText(AContext, message);
    if (!deliver) return;
    const TThreadID thread = CurrentThreadID();
    const TLogLevel level = LogLevelFromLibrary(ALevel);
    std::vector<TLine> lines;
    {
        TCallbackState& st = CallbackState();
        std::lock_guard lock(st.LogLock);
        // operator[] creates the thread's entry on its first fragment; it is erased again below
        // once the line is complete.
        std::string& pending = st.Pending[thread];
        // The context prefix goes only at the start of this thread's line, not before continuation
        // fragments.
        std::string fragment = (AContext && pending.empty()) ? ContextPrefix(AContext) : std::string();
        fragment += message;

        // The repeat check is global across threads, so one thread's identical line also counts as
        // a repeat of another's.
        if (!fragment.empty() && fragment.back() == '\n' && fragment == st.PreviousFragment) {
            ++st.RepeatCount;
            return;
        }
        if (st.RepeatCount > 0) {
            lines.push_back({level, FormatText("    Last message repeated %d times", st.RepeatCount)});
            st.RepeatCount = 0;
        }
        st.PreviousFragment = fragment;
        pending += fragment;
        size_t start = 0;
        // Only complete lines are cut out: pending "a\nb" delivers "a" and keeps "b".
        for (size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1)
            lines.push_back({level, pending.substr(start, lf - start)});
        pending.erase(0, start);
        // Workers come and go: a thread keeps its entry only while it holds an unfinished line.
        if (pending.empty()) st.Pending.erase(thread);
    }
    if (lines.empty()) return;
    // FFLogger may create the automatic logger here; that logger has no OnLog, so Deliver drops
    // the lines.
    TFFLogger& logger = FFLogger();
    for (const TLine& line : lines) logger.Deliver(&logger, thread, line.Level, line.Text);
}

namespace {
__attribute__((format(printf, 3, 0))) void LibraryLogCallbackThunk(void* AContext, int ALevel, const char* AFormat,
                                                                   va_list AArgs) {
    LibraryLogCallback(AContext, ALevel, AFormat, AArgs);
}
}  // namespace

// ---- TFFLogger ----------------------------------------------------------------------------------

TFFLogger::TFFLogger() { Register(); }

// The automatic logger does not Register, so it never throws; FFLogger installs it itself.
TFFLogger::TFFLogger(TAutomaticTag) : FAutomatic(true) {
    FLogLevel = LogLevelFromLibrary(LibraryLevel.load());
}

void TFFLogger::Register() {
    std::lock_guard lock(LoggerRefLock);
    // Only the automatic logger may be replaced, which lets the application's logger take over
    // after early logging.
    if (CurrentLogger && !CurrentLogger->FAutomatic)
        throw std::logic_error("Allow creating only one instance of TFFLogger.");
    // The new logger starts at the level the library already uses.
    FLogLevel = LogLevelFromLibrary(LibraryLevel.load());
    CurrentLogger = this;
}

TFFLogger::~TFFLogger() {
    std::lock_guard lock(LoggerRefLock);
    // After this, FFLogger falls back to the automatic logger.
    if (CurrentLogger == this) CurrentLogger = nullptr;
}

TFFLogger& FFLogger() {
    std::lock_guard lock(LoggerRefLock);
    if (!CurrentLogger) {
        if (!AutomaticLogger) AutomaticLogger = new TFFLogger(TFFLogger::TAutomaticTag{});
        CurrentLogger = AutomaticLogger;
    }
    return *CurrentLogger;
}

void TFFLogger::InstallAVLogCallback() {
    assert(av::av_log_set_callback && av::av_log_set_level && "utility library not bound");
    av::av_log_set_callback(LibraryLogCallbackThunk);
    // The callback is installed before the level, and the stored level is then pushed to the
    // library.
    LibraryLevel = LogLevelToLibrary(FLogLevel.load());
    av::av_log_set_level(LibraryLevel.load());
}

void TFFLogger::SetLogLevel(TLogLevel AValue) {
    // An unchanged level makes no library call. Before the library is bound, only FLogLevel
    // changes; InstallAVLogCallback applies it later.
    if (FLogLevel.exchange(AValue) == AValue) return;
    if (av::av_log_set_level) {
        LibraryLevel = LogLevelToLibrary(AValue);
        av::av_log_set_level(LibraryLevel.load());
    }
}

void TFFLogger::OptLogLevel(const std::string& AValue) {
    // Level names are tried first, ignoring case.
    for (int i = 0; i < 8; ++i) {
        if (::strcasecmp(AValue.c_str(), LevelNames[i]) == 0) {
            SetLogLevel(static_cast<TLogLevel>(i));
            return;
        }
    }
    size_t used = 0;
    int number = 0;
    try {
        // stoi throws when there are no digits or the value is out of range; both are treated as
        // nothing used.
        number = std::stoi(AValue, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    // Trailing text is rejected, so "32x" throws, while "24" maps through LogLevelFromLibrary to 4
    // (llWarning).
    if (used == 0 || used != AValue.size())
        throw std::invalid_argument("'" + AValue + "' is not a valid integer value");
    SetLogLevel(LogLevelFromLibrary(number));
}

void TFFLogger::Log(const void* ASender, TLogLevel ALogLevel, const std::string& ALogMsg) {
    if (!OnLog) return;
    const TLogLevel current = FLogLevel.load();
    // At llWarning, llVerbose is still delivered but llDebug is not; at llQuiet, nothing is
    // delivered.
    const bool pass = ALogLevel <= current || (ALogLevel == TLogLevel::llVerbose && current != TLogLevel::llQuiet);
    if (pass) Deliver(ASender, CurrentThreadID(), ALogLevel, ALogMsg);
}

void TFFLogger::Log(const void* ASender, TLogLevel ALogLevel, const char* AFormat, ...) {
    // Checked before formatting, so no text is built when no handler is set.
    if (!OnLog) return;
    va_list args;
    va_start(args, AFormat);
    std::string msg = FormatTextV(AFormat, args);
    va_end(args);
    Log(ASender, ALogLevel, msg);
}

void TFFLogger::Deliver(const void* ASender, TThreadID AThreadID, TLogLevel ALogLevel, const std::string& ALogMsg) {
    if (!OnLog) return;
    if (TriggerEventInMainThread && !IsMainThread())
        CallInMainThread([&] { OnLog(ASender, AThreadID, ALogLevel, ALogMsg); });
    else
        OnLog(ASender, AThreadID, ALogLevel, ALogMsg);
}

}  // namespace vidorra
