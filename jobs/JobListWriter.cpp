/*
 * Writes job-list text through TJobListFile::WriteText on one background thread. Write replaces
 * the single pending text and wakes the thread, and Run writes it with the mutex released, reports
 * through FOnWritten, then signals FIdle for Flush. The destructor sets FStopping and joins, and
 * Run still writes a pending text first.
 */
#include "JobListWriter.h"

#include "JobListStore.h"

namespace vidorra {

TJobListWriter::TJobListWriter(TJobListFile& AFile, TWritten AOnWritten)
    : FFile(AFile), FOnWritten(std::move(AOnWritten)), FThread([this] { Run(); }) {}

TJobListWriter::~TJobListWriter() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    FThread.join();
}

void TJobListWriter::Write(QByteArray AText) {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FPending = std::move(AText);
    }
    FWake.notify_all();
}

void TJobListWriter::Flush() {
    std::unique_lock<std::mutex> lock(FMutex);
    FIdle.wait(lock, [this] { return !FPending && !FWriting; });
}

bool TJobListWriter::Idle() const {
    std::lock_guard<std::mutex> lock(FMutex);
    return !FPending && !FWriting;
}

void TJobListWriter::Run() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        FWake.wait(lock, [this] { return FPending || FStopping; });
        if (!FPending) return;  // ending, and everything is written
        const QByteArray text = std::move(*FPending);
        FPending.reset();
        FWriting = true;
        // Unlocked during the disk write, so Write can hand over a newer text meanwhile.
        lock.unlock();
        std::string error;
        const bool written = FFile.WriteText(text, error);
        if (FOnWritten) FOnWritten(written, error);
        lock.lock();
        FWriting = false;
        FIdle.notify_all();
    }
}

}  // namespace vidorra
