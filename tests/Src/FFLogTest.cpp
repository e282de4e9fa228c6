// Engine log capture: line assembly per thread, repeats, levels, delivery on the user-interface
// thread, and the case where that thread itself logs while a worker waits for it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <barrier>
#include <future>
#include <mutex>
#include <thread>

#include "FFLoad.h"
#include "FFLoadEntryPoints.h"
#include "FFLog.h"
#include "FFUtilsThread.h"
#include "TestSupport.h"

using namespace vidorra;
using namespace std::chrono_literals;

namespace {

// One OnLog call as the fixture recorded it, plus whether it ran on the Qt application's thread.
struct TDelivered {
    const void* Sender;
    TThreadID Thread;
    TLogLevel Level;
    std::string Text;
    bool OnMainThread;
};

const char* TestItemName(void*) { return "TestCtx"; }
// av_log reads the AVClass pointer at the start of the object it is given and calls item_name for
// the line prefix, so TTestContext's first member must be that pointer.
const AVClass TestClass = {"TestCtx", TestItemName, nullptr, LIBAVUTIL_VERSION_INT};
struct TTestContext {
    const AVClass* Class = &TestClass;
};

class LogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Only libavutil is needed: av_log and the level functions come from it. It is loaded once
        // for the whole suite.
        ASSERT_TRUE(SharedLoader().Load(TLibraries{TLibrary::avUtil})) << SharedLoader().LastErrMsg();
    }
    void SetUp() override {
        // Drops fragments left unfinished by earlier tests, so no half line joins this test's
        // first one.
        ClearPendingLogLines();
        Logger = std::make_unique<TFFLogger>();
        // Lines reach OnLog on the logging thread itself, so most tests can check Lines right
        // after av_log returns.
        Logger->TriggerEventInMainThread = false;
        Logger->SetLogLevel(TLogLevel::llInfo);
        // From here on, av::av_log output reaches this logger's OnLog.
        Logger->InstallAVLogCallback();
        Logger->OnLog = [this](const void* s, TThreadID t, TLogLevel l, const std::string& m) {
            std::lock_guard lock(Lock);
            // OnLog may run on other threads, so Lines is guarded by Lock. OnMainThread is false
            // when no QCoreApplication exists.
            Lines.push_back({s, t, l, m, QCoreApplication::instance() && QThread::currentThread() == qApp->thread()});
        };
    }
    void TearDown() override { Logger.reset(); }

    std::vector<std::string> Texts() {
        std::lock_guard lock(Lock);
        std::vector<std::string> out;
        for (auto& l : Lines) out.push_back(l.Text);
        return out;
    }
    std::vector<TDelivered> Delivered() {
        std::lock_guard lock(Lock);
        return Lines;
    }

    std::unique_ptr<TFFLogger> Logger;
    std::mutex Lock;
    std::vector<TDelivered> Lines;
};

}  // namespace

TEST(LogLevelTest, MapsBothWays) {
    // The library values are FFmpeg's AV_LOG_* constants, and each must map exactly both ways.
    const std::pair<TLogLevel, int> table[] = {
        {TLogLevel::llQuiet, -8},   {TLogLevel::llPanic, 0}, {TLogLevel::llFatal, 8},    {TLogLevel::llError, 16},
        {TLogLevel::llWarning, 24}, {TLogLevel::llInfo, 32}, {TLogLevel::llVerbose, 40}, {TLogLevel::llDebug, 48}};
    for (auto [level, library] : table) {
        EXPECT_EQ(LogLevelToLibrary(level), library);
        EXPECT_EQ(LogLevelFromLibrary(library), level);
    }
    // Values between the constants: -8 and below give quiet, -7 through 7 give panic, 15 gives
    // fatal, 20 error, 47 verbose, and 56 or 1000 give debug.
    const std::pair<int, TLogLevel> back[] = {{-100, TLogLevel::llQuiet}, {-9, TLogLevel::llQuiet},
                                              {-7, TLogLevel::llPanic},   {7, TLogLevel::llPanic},
                                              {-8, TLogLevel::llQuiet},
                                              {15, TLogLevel::llFatal},   {20, TLogLevel::llError},
                                              {47, TLogLevel::llVerbose}, {56, TLogLevel::llDebug},
                                              {1000, TLogLevel::llDebug}};
    for (auto [library, level] : back) EXPECT_EQ(LogLevelFromLibrary(library), level) << library;
}

TEST_F(LogTest, OptLogLevelTakesNamesAndNumbers) {
    const std::pair<const char*, TLogLevel> table[] = {
        {"DEBUG", TLogLevel::llDebug}, {"quiet", TLogLevel::llQuiet},   {"Warning", TLogLevel::llWarning},
        {"20", TLogLevel::llError},    {"-20", TLogLevel::llQuiet},     {"48", TLogLevel::llDebug},
        {"0", TLogLevel::llPanic},     {"verbose", TLogLevel::llVerbose}};
    // A name in any letter case or an integer is accepted. The level reaches the logger, the
    // cached library level and libavutil itself. Numbers go through LogLevelFromLibrary, so "20"
    // gives error and "-20" quiet.
    for (auto [text, level] : table) {
        Logger->OptLogLevel(text);
        EXPECT_EQ(Logger->LogLevel(), level) << text;
        EXPECT_EQ(CurrentLibraryLogLevel(), LogLevelToLibrary(level)) << text;
        EXPECT_EQ(av::av_log_get_level(), LogLevelToLibrary(level)) << text;
    }
    // An unknown name, the empty string and a number with trailing text are all rejected with
    // invalid_argument, whose text quotes the input.
    for (const char* bad : {"loud", "", "12abc"}) {
        try {
            Logger->OptLogLevel(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), std::string("'") + bad + "' is not a valid integer value");
        }
    }
}

TEST_F(LogTest, FragmentsOfOneThreadMakeOneLineWithOnePrefix) {
    TTestContext ctx;
    av::av_log(&ctx, AV_LOG_INFO, "first half, ");
    // A fragment without a line feed is held, and nothing is delivered yet.
    EXPECT_TRUE(Texts().empty());
    av::av_log(&ctx, AV_LOG_INFO, "second half %d\n", 2);
    char expected[128];
    // The prefix appears once, with no space between it and the text, though the line came in two
    // calls.
    std::snprintf(expected, sizeof expected, "[TestCtx @ %p]first half, second half 2", static_cast<void*>(&ctx));
    ASSERT_EQ(Texts(), std::vector<std::string>{expected});
    const TDelivered line = Delivered()[0];
    // For library lines the sender is the logger itself, not the av_log context.
    EXPECT_EQ(line.Sender, Logger.get());
    EXPECT_EQ(line.Thread, CurrentThreadID());
    EXPECT_EQ(line.Level, TLogLevel::llInfo);
}

TEST_F(LogTest, AParentContextIsNamedFirst) {
    struct TChild {
        const AVClass* Class;
        void* Parent;
    };
    // The last field is the parent context offset: av_log follows it to the parent, names the
    // parent first, and separates the two prefixes with a space.
    static const AVClass childClass = {"Child", [](void*) { return "Child"; }, nullptr, LIBAVUTIL_VERSION_INT, 0,
                                       offsetof(TChild, Parent)};
    TTestContext parent;
    TChild child{&childClass, &parent};
    av::av_log(&child, AV_LOG_WARNING, "careful\n");
    char expected[160];
    std::snprintf(expected, sizeof expected, "[TestCtx @ %p] [Child @ %p]careful", static_cast<void*>(&parent),
                  static_cast<void*>(&child));
    EXPECT_EQ(Texts(), std::vector<std::string>{expected});
    EXPECT_EQ(Delivered()[0].Level, TLogLevel::llWarning);
}

TEST_F(LogTest, LineFeedsSplitLinesAndALoneLineFeedIsAnEmptyLine) {
    av::av_log(nullptr, AV_LOG_INFO, "one\ntwo\n");
    av::av_log(nullptr, AV_LOG_INFO, "\n");
    av::av_log(nullptr, AV_LOG_INFO, "three\nfour (pending)");
    // "one\ntwo\n" gives two lines and a lone "\n" an empty one. Text after the last line feed
    // waits, so "four (pending)" is not yet delivered.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"one", "two", "", "three"}));
    av::av_log(nullptr, AV_LOG_INFO, " done\n");
    // The waiting text is completed by the next fragment of the same thread.
    EXPECT_EQ(Texts().back(), "four (pending) done");
}

TEST_F(LogTest, RepeatedLinesAreCountedOnce) {
    for (int i = 0; i < 3; ++i) av::av_log(nullptr, AV_LOG_ERROR, "same thing\n");
    // Identical lines are delivered once while they repeat.
    EXPECT_EQ(Texts(), std::vector<std::string>{"same thing"});
    av::av_log(nullptr, AV_LOG_WARNING, "something else\n");
    // A different line first releases the repeat count as a line of its own, four spaces indented,
    // and that count line takes the new line's level.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"same thing", "    Last message repeated 2 times", "something else"}));
    EXPECT_EQ(Delivered()[1].Level, TLogLevel::llWarning);
}

TEST_F(LogTest, InterleavedFragmentsOfTwoThreadsAreAssembledPerThread) {
    std::barrier step(2);
    TThreadID ids[2] = {};
    // The barrier forces the order A1, B1, A2, B2, so each thread's second half arrives after the
    // other thread's first half. Only per-thread buffers can then yield "A1 A2" and "B1 B2".
    auto worker = [&](int n, const char* a, const char* b) {
        ids[n] = CurrentThreadID();
        if (n == 1) step.arrive_and_wait();  // A's first half goes first
        av::av_log(nullptr, AV_LOG_INFO, "%s", a);
        if (n == 0) step.arrive_and_wait();
        // Both threads reach this barrier only after their first halves were logged.
        step.arrive_and_wait();              // both first halves are in
        if (n == 1) step.arrive_and_wait();  // A ends its line first
        av::av_log(nullptr, AV_LOG_INFO, "%s", b);
        if (n == 0) step.arrive_and_wait();
    };
    std::thread ta(worker, 0, "A1 ", "A2\n"), tb(worker, 1, "B1 ", "B2\n");
    ta.join();
    tb.join();
    const auto lines = Delivered();
    ASSERT_EQ(lines.size(), 2u);
    // A ends its line first, so its line is delivered first.
    EXPECT_EQ(lines[0].Text, "A1 A2");
    EXPECT_EQ(lines[0].Thread, ids[0]);
    EXPECT_EQ(lines[1].Text, "B1 B2");
    EXPECT_EQ(lines[1].Thread, ids[1]);
}

TEST_F(LogTest, ComponentMessagesFollowTheLevelRule) {
    int sender = 0;
    struct TCase {
        TLogLevel Logger, Message;
        bool Delivered;
    } cases[] = {{TLogLevel::llWarning, TLogLevel::llVerbose, true}, {TLogLevel::llWarning, TLogLevel::llInfo, false},
                 {TLogLevel::llWarning, TLogLevel::llError, true},   {TLogLevel::llQuiet, TLogLevel::llVerbose, false},
                 {TLogLevel::llQuiet, TLogLevel::llInfo, false},     {TLogLevel::llDebug, TLogLevel::llDebug, true}};
    // Each row gives the logger's level, the message's level and whether OnLog gets the line.
    // Lines is read without the lock because delivery here happens on this thread before Log
    // returns.
    for (const TCase& c : cases) {
        Lines.clear();
        Logger->SetLogLevel(c.Logger);
        Logger->Log(&sender, c.Message, "message %s", "text");
        EXPECT_EQ(Lines.size(), c.Delivered ? 1u : 0u)
            << LogLevelName(c.Logger) << " / " << LogLevelName(c.Message);
        if (!Lines.empty()) {
            EXPECT_EQ(Lines[0].Sender, &sender);
            EXPECT_EQ(Lines[0].Text, "message text");
        }
    }
}

TEST_F(LogTest, LibraryMessagesAboveTheLevelAreNotPassed) {
    Logger->SetLogLevel(TLogLevel::llWarning);
    av::av_log(nullptr, AV_LOG_INFO, "info\n");
    av::av_log(nullptr, AV_LOG_VERBOSE, "verbose\n");
    av::av_log(nullptr, AV_LOG_WARNING, "warning\n");
    // Library lines below the logger's level, here info and verbose under warning, never reach
    // OnLog.
    EXPECT_EQ(Texts(), std::vector<std::string>{"warning"});
}

// A failure's reason: the last error-level message the libraries logged on the failing thread
// (fragments and lines of one message joined, the context named, not its address), kept while the
// thread captures even when the level lets nothing through; another thread's errors, warnings and
// what was forgotten are not it.
TEST_F(LogTest, TheLastErrorMessageOfTheThreadIsTheReason) {
    // While the capture lives, this thread keeps its last error-level library message even when
    // the level drops it. ForgetLibraryError starts from nothing.
    const TLibraryErrorCapture capture;
    ForgetLibraryError();
    TTestContext ctx;
    // With nothing kept, the text comes back unchanged.
    EXPECT_EQ(WithLibraryReason("Error while opening encoder."), "Error while opening encoder.");
    av::av_log(&ctx, AV_LOG_ERROR, "an earlier refusal\n");
    av::av_log(&ctx, AV_LOG_ERROR, "requested bitrate is too low. ");
    // The last error is replaced, not joined: "an earlier refusal" is gone. The class name
    // replaces the address, and the trailing space is trimmed.
    EXPECT_EQ(LastLibraryError(), "TestCtx: requested bitrate is too low.");  // ends up in the text even unfinished
    // The continuation joins the unfinished message as one reason.
    av::av_log(&ctx, AV_LOG_ERROR, "estimated minimum is %d kbps\n", 209);
    av::av_log(&ctx, AV_LOG_WARNING, "a warning after it\n");
    std::thread([] { av::av_log(nullptr, AV_LOG_ERROR, "another thread's error\n"); }).join();
    // The reason follows ". Reason (TestCtx): "; a period is added only when the text lacks one.
    EXPECT_EQ(WithLibraryReason("Error while opening encoder."),
              "Error while opening encoder. Reason (TestCtx): requested bitrate is too low. estimated minimum is 209 kbps");
    EXPECT_EQ(WithLibraryReason("Video encoding failed: Invalid argument"),
              "Video encoding failed: Invalid argument. Reason (TestCtx): requested bitrate is too low. estimated "
              "minimum is 209 kbps");
    // A text that already contains the reason gets nothing appended.
    EXPECT_EQ(WithLibraryReason("x: estimated minimum is 209 kbps, requested bitrate is too low. estimated minimum is 209 kbps"),
              "x: estimated minimum is 209 kbps, requested bitrate is too low. estimated minimum is 209 kbps");

    const size_t delivered = Texts().size();
    Logger->SetLogLevel(TLogLevel::llQuiet);
    // The quiet level delivers nothing, but the capture still keeps the two-line error, with the
    // line feed turned into a space.
    av::av_log(nullptr, AV_LOG_ERROR, "The specified picture size of 320x240 is not valid.\nValid sizes are 128x96.\n");
    EXPECT_EQ(Texts().size(), delivered);
    EXPECT_EQ(LastLibraryError(), "The specified picture size of 320x240 is not valid. Valid sizes are 128x96.");
    ForgetLibraryError();
    EXPECT_EQ(LastLibraryError(), "");
}

// Without a capture, an error the level drops is not kept either.
TEST_F(LogTest, AThreadWithoutCaptureKeepsOnlyWhatTheLevelPasses) {
    std::string kept;
    std::thread([&] {
        // This worker thread has no TLibraryErrorCapture, so only what the level lets through
        // would be kept.
        Logger->SetLogLevel(TLogLevel::llQuiet);
        av::av_log(nullptr, AV_LOG_ERROR, "dropped\n");
        kept = LastLibraryError();
    }).join();
    EXPECT_EQ(kept, "");
}

TEST_F(LogTest, LongMessagesArriveWhole) {
    // 5000 characters, much longer than a short format buffer. Both av_log's formatting and the
    // logger's own printf-style Log must pass it on whole.
    const std::string big(5000, 'x');
    av::av_log(nullptr, AV_LOG_INFO, "%s|end\n", big.c_str());
    Logger->Log(nullptr, TLogLevel::llInfo, "%s|%s", big.c_str(), big.c_str());
    ASSERT_EQ(Texts().size(), 2u);
    EXPECT_EQ(Texts()[0], big + "|end");
    EXPECT_EQ(Texts()[1], big + "|" + big);
}

TEST_F(LogTest, OnlyOneApplicationLoggerAndAnAutomaticOneOtherwise) {
    // Only one logger may exist: constructing another while the fixture's lives throws
    // logic_error.
    try {
        TFFLogger second;
        ADD_FAILURE() << "a second logger was allowed";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Allow creating only one instance of TFFLogger.");
    }
    EXPECT_EQ(&FFLogger(), Logger.get());
    Logger.reset();
    // With no logger alive, FFLogger() creates an automatic one with no OnLog handler.
    TFFLogger& automatic = FFLogger();
    EXPECT_TRUE(automatic.Automatic());
    EXPECT_FALSE(automatic.OnLog);
    av::av_log(nullptr, AV_LOG_ERROR, "dropped\n");  // no handler: dropped, no crash
    // A logger constructed by the application takes the automatic one's place.
    TFFLogger replacement;  // replaces the automatic one
    EXPECT_EQ(&FFLogger(), &replacement);
}

TEST_F(LogTest, WorkerLinesAreHandledOnTheUserInterfaceThreadInOrderWhileTheWorkerWaits) {
    // Makes sure a QCoreApplication exists, so that lines can be handed to its thread.
    vidorra::test::TestApplication();
    // Lines from other threads are now delivered on the Qt thread.
    Logger->TriggerEventInMainThread = true;
    std::atomic<int> handled{0};
    Logger->OnLog = [&](const void*, TThreadID, TLogLevel, const std::string& m) {
        std::lock_guard lock(Lock);
        Lines.push_back({nullptr, 0, TLogLevel::llInfo, m, QThread::currentThread() == qApp->thread()});
        ++handled;
    };
    std::vector<int> seenByWorker;
    std::thread worker([&] {
        for (int i = 0; i < 5; ++i) {
            av::av_log(nullptr, AV_LOG_INFO, "line %d\n", i);
            // Each av_log returns only after the Qt thread has run the handler for its line.
            seenByWorker.push_back(handled.load());  // the handler has returned before av_log does
        }
    });
    // The main thread must pump its event loop for the deliveries to run.
    ASSERT_TRUE(vidorra::test::PumpUntil([&] { return handled == 5; }, 10s));
    worker.join();
    // Each value is one higher than the one before, so each av_log waited for its own line only.
    EXPECT_EQ(seenByWorker, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"line 0", "line 1", "line 2", "line 3", "line 4"}));
    for (const TDelivered& d : Delivered()) EXPECT_TRUE(d.OnMainThread);
}

// A worker's line is being handled on the user-interface thread, and the handler itself calls the
// library, which logs. Delivering while holding the log lock used to deadlock here.
TEST_F(LogTest, TheUserInterfaceThreadMayLogWhileAWorkerWaitsForIt) {
    // The handler calls av_log on the Qt thread while the worker's av_log is still waiting on that
    // same handler. The watchdog turns a hang into a failure.
    vidorra::test::TestApplication();
    Logger->TriggerEventInMainThread = true;
    std::atomic<bool> workerDone{false};
    vidorra::test::TWatchdog watchdog(10s, "deadlock: the interface thread blocked while a worker waited for it");
    Logger->OnLog = [&](const void*, TThreadID, TLogLevel, const std::string& m) {
        {
            std::lock_guard lock(Lock);
            Lines.push_back({nullptr, 0, TLogLevel::llInfo, m, true});
        }
        // Only the worker's line triggers the nested log, so the nested line does not log again.
        if (m == "from worker") av::av_log(nullptr, AV_LOG_INFO, "from the interface thread\n");
    };
    std::thread worker([&] {
        av::av_log(nullptr, AV_LOG_INFO, "from worker\n");
        workerDone = true;
    });
    ASSERT_TRUE(vidorra::test::PumpUntil([&] { return workerDone.load(); }, 10s));
    worker.join();
    // The nested line is delivered directly on the Qt thread, after the worker's line.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"from worker", "from the interface thread"}));
}

TEST(CallInMainThreadTest, RunsOnTheInterfaceThreadAndPassesExceptionsBack) {
    vidorra::test::TestApplication();
    EXPECT_TRUE(IsMainThread());
    bool ranOnMain = false;
    std::exception_ptr caught;
    std::thread worker([&] {
        EXPECT_FALSE(IsMainThread());
        // From a worker, the function runs on the Qt thread while the worker waits for it.
        CallInMainThread([&] { ranOnMain = IsMainThread(); });
        try {
            // An exception thrown on the Qt thread comes back out of CallInMainThread in the
            // worker.
            CallInMainThread([] { throw std::runtime_error("from the handler"); });
        } catch (...) {
            caught = std::current_exception();
        }
    });
    std::atomic<bool> done{false};
    // A watcher joins the worker, so the main thread stays free to pump the events the worker is
    // waiting on.
    std::thread watcher([&] { worker.join(); done = true; });
    ASSERT_TRUE(vidorra::test::PumpUntil([&] { return done.load(); }, 10s));
    watcher.join();
    EXPECT_TRUE(ranOnMain);
    ASSERT_TRUE(caught);
    EXPECT_THROW(std::rethrow_exception(caught), std::runtime_error);
    // Directly on the interface thread.
    int calls = 0;
    // On the Qt thread itself, the function runs at once, before CallInMainThread returns.
    CallInMainThread([&] { ++calls; });
    EXPECT_EQ(calls, 1);
}
