/*
 * Probes files one at a time on a thread started by the constructor. Probe queues a path under the
 * lock and wakes Run, which probes it with the thread's one decoder and posts the result back to
 * the creating thread.
 */
#include "ProbeThread.h"

#include <chrono>

#include "FFDecode.h"
#include "FFUtilsThread.h"
#include "JobProbe.h"

namespace vidorra {

TProbeThread::TProbeThread(TProbed AOnProbed) : FOnProbed(std::move(AOnProbed)), FThread([this] { Run(); }) {}

TProbeThread::~TProbeThread() {
    {
        std::lock_guard lock(FLock);
        // Set under the lock so that Run cannot miss it between testing its wait condition and
        // going to sleep.
        FStopping = true;
    }
    FChanged.notify_all();
    // The libraries' log reaches the creating thread and waits for it there: its calls keep
    // running while this waits.
    for (;;) {
        {
            std::lock_guard lock(FLock);
            if (FFinished) break;
        }
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FThread.join();
}

void TProbeThread::Probe(const std::string& APath) {
    {
        std::lock_guard lock(FLock);
        FQueue.push_back(APath);
    }
    FChanged.notify_one();
}

void TProbeThread::Run() {
    TCustomDecoder decoder;
    for (;;) {
        std::string path;
        {
            std::unique_lock lock(FLock);
            FChanged.wait(lock, [this] { return FStopping || !FQueue.empty(); });
            // Stopping wins over a non-empty queue, so paths still queued are never probed.
            if (FStopping) break;
            path = std::move(FQueue.front());
            FQueue.pop_front();
        }
        TVideoFile job;
        std::string error;
        const bool usable = ProbeSourceJob(path, decoder, job, error);
        PostToThreadOf(&FPosts, [this, path, usable, job = std::move(job), error] {
            // Tested when the result arrives, so nothing reaches FOnProbed once destruction has
            // begun.
            if (!FStopping && FOnProbed) FOnProbed(path, usable, job, error);
        });
    }
    std::lock_guard lock(FLock);
    FFinished = true;
}

}  // namespace vidorra
