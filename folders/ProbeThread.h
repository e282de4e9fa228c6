// Probing files one after another on a thread of its own, with a decoder of that thread, while
// the creating thread goes on: each file's result (JobProbe.h's ProbeSourceJob) comes back to the
// creating thread in the order the files were given. Destroying the object ends the work after
// the file at hand; nothing is delivered after that.
#pragma once

#include <QObject>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "VideoFile.h"

namespace vidorra {

class TProbeThread {
public:
    using TProbed = std::function<void(const std::string& APath, bool AUsable, TVideoFile AJob, const std::string& AError)>;
    explicit TProbeThread(TProbed AOnProbed);
    ~TProbeThread();
    TProbeThread(const TProbeThread&) = delete;
    TProbeThread& operator=(const TProbeThread&) = delete;

    void Probe(const std::string& APath);

private:
    void Run();

    TProbed FOnProbed;
    QObject FPosts;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::string> FQueue;
    bool FStopping = false;
    bool FFinished = false;
    std::thread FThread;
};

}  // namespace vidorra
