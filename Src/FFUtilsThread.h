// Calling into the user-interface thread and pumping its pending work.
#pragma once

#include <functional>

class QObject;

namespace vidorra {

// True on the user-interface thread (the application object's thread), and whenever no
// application object exists.
bool IsMainThread();

// Runs AMethod on the user-interface thread and waits for it; on that thread (or without an
// application object) it is called directly. An exception thrown by AMethod reaches the caller.
// When the application goes away before running it, the call returns without running it.
void CallInMainThread(const std::function<void()>& AMethod);

// Queues AMethod to AReceiver's thread without waiting; dropped by Qt when AReceiver is gone by
// then. The hand-over is made visible to the thread sanitizer, as CallInMainThread's is.
void PostToThreadOf(QObject* AReceiver, std::function<void()> AMethod);

// Runs the user-interface thread's pending calls and events until none is waiting
// (does nothing on other threads).
void ProcessPendingMessages();

}  // namespace vidorra
