// SIGTERM (a logout, a shutdown, kill) and SIGHUP (the terminal closed) as requests to close the
// program as File > Exit does, delivered on the user-interface thread. The signal handler only
// writes the signal's number into a pipe (nothing else is safe there, Qt least of all); a socket
// notifier on the pipe's reading end hands it to OnSignal from the event loop. A signal that comes
// before the event loop runs waits in the pipe.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vidorra {

class TCloseSignals {
public:
    // Catches SIGTERM and SIGHUP until destroyed (the earlier handlers are restored then). One
    // object at a time; a second raises std::logic_error.
    TCloseSignals();
    ~TCloseSignals();
    TCloseSignals(const TCloseSignals&) = delete;
    TCloseSignals& operator=(const TCloseSignals&) = delete;

    // Called on the thread that created the object, from its event loop, once per signal caught.
    std::function<void(int ASignal)> OnSignal;

private:
    void ReadPipe();
    int FPipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> FNotifier;
};

}  // namespace vidorra
