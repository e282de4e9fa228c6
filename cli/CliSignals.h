// Ctrl+C (SIGINT) and SIGTERM as requests to stop, delivered on the user-interface thread. The
// signal handler only writes the signal's number into a pipe (nothing else is safe there); a
// socket notifier on the pipe's reading end hands it to OnSignal from the event loop.
#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace vidorra::cli {

class TStopSignals {
public:
    // Catches SIGINT and SIGTERM until destroyed (the earlier handlers are restored then). One
    // object at a time; a second raises std::logic_error.
    TStopSignals();
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // Called on the thread that created the object, from its event loop, once per signal caught.
    std::function<void(int ASignal)> OnSignal;
    // Signals caught so far (also those not yet handed to OnSignal).
    int Caught() const;

private:
    void ReadPipe();
    int FPipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> FNotifier;
};

}  // namespace vidorra::cli
