#include "FFUtilsThread.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace vidorra {

bool IsMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

namespace {
// Shared between the waiting thread and the queued call. The call object owns a TDoneSignal, so
// the waiter is released both after the call ran and when the queued call is discarded unrun.
struct TCallState {
    std::mutex Lock;
    std::condition_variable Done;
    bool Finished = false;
    std::exception_ptr Error;
};
// Taken by the poster while it posts a call and by the call before it touches what was posted:
// Qt's event queue hands the call over correctly, but the thread sanitizer cannot see that.
std::mutex& HandoffLock() {
    static std::mutex lock;
    return lock;
}

struct TDoneSignal {
    explicit TDoneSignal(std::shared_ptr<TCallState> AState) : State(std::move(AState)) {}
    TDoneSignal(const TDoneSignal&) = delete;
    TDoneSignal& operator=(const TDoneSignal&) = delete;
    std::shared_ptr<TCallState> State;
    ~TDoneSignal() {
        std::lock_guard lock(State->Lock);
        State->Finished = true;
        State->Done.notify_all();
    }
};
}  // namespace

void PostToThreadOf(QObject* AReceiver, std::function<void()> AMethod) {
    std::lock_guard handoff(HandoffLock());
    QMetaObject::invokeMethod(
        AReceiver,
        [method = std::move(AMethod)] {
            { std::lock_guard posted(HandoffLock()); }
            method();
        },
        Qt::QueuedConnection);
}

void CallInMainThread(const std::function<void()>& AMethod) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        AMethod();
        return;
    }
    auto state = std::make_shared<TCallState>();
    auto signal = std::make_shared<TDoneSignal>(state);
    std::unique_lock handoff(HandoffLock());
    QMetaObject::invokeMethod(
        app,
        [signal, &AMethod]() {
            { std::lock_guard posted(HandoffLock()); }
            try {
                AMethod();
            } catch (...) {
                signal->State->Error = std::current_exception();
            }
        },
        Qt::QueuedConnection);
    handoff.unlock();
    signal.reset();
    std::unique_lock lock(state->Lock);
    state->Done.wait(lock, [&] { return state->Finished; });
    if (state->Error) std::rethrow_exception(state->Error);
}

void ProcessPendingMessages() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace vidorra
