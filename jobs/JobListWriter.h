// Writes the job list's text on a thread of its own, so that the user-interface thread never waits
// for the disk (a save syncs the new file before renaming it, which can take long while a
// conversion writes much). The newest text handed over is written next; a text overtaken before
// its turn is skipped, as the newer one holds everything it held.
#pragma once

#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vidorra {

class TJobListFile;

class TJobListWriter {
public:
    // Called on the writer's thread after each write: true, or false with the reason.
    using TWritten = std::function<void(bool AWritten, const std::string& AError)>;

    TJobListWriter(TJobListFile& AFile, TWritten AOnWritten);
    // Writes what was handed over and not written yet, then ends the thread.
    ~TJobListWriter();
    TJobListWriter(const TJobListWriter&) = delete;
    TJobListWriter& operator=(const TJobListWriter&) = delete;

    // Hands a text over; returns at once.
    void Write(QByteArray AText);
    // Waits until every text handed over is written (or failed).
    void Flush();
    // Nothing handed over waits or is being written.
    bool Idle() const;

private:
    void Run();

    TJobListFile& FFile;
    TWritten FOnWritten;
    mutable std::mutex FMutex;
    std::condition_variable FWake;   // a text was handed over, or the writer is to end
    std::condition_variable FIdle;   // a write ended
    std::optional<QByteArray> FPending;
    bool FWriting = false;
    bool FStopping = false;
    std::thread FThread;  // last: started once everything above exists
};

}  // namespace vidorra
