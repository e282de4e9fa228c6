// Adding whole folders without holding up the window: on a thread of its own each folder is
// scanned (FolderScan.h) and every file found is probed with a decoder of that thread, and the
// results come back to the thread that created the object in batches, in the order found, with
// the progress (files probed of files found) and, per folder, what was left out and why. The
// files the probe refuses are "not media". Destroying the object (or Stop) ends the work after
// the file at hand; nothing is delivered after that.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FolderScan.h"
#include "VideoFile.h"

namespace vidorra {

// One file found and probed: Job holds its source values (JobProbe.h's ProbeSourceJob) and its
// TreeFolder when Usable; Error the probe's text otherwise.
struct TProbedSource {
    std::string Path;
    bool Usable = false;
    TVideoFile Job;
    std::string Error;
};

class TFolderAdding {
public:
    // AFolders are scanned in their order (ARecursive: with their subfolders). The callbacks run
    // on the creating thread.
    TFolderAdding(std::vector<std::string> AFolders, bool ARecursive);
    ~TFolderAdding();
    TFolderAdding(const TFolderAdding&) = delete;
    TFolderAdding& operator=(const TFolderAdding&) = delete;

    std::function<void(int ADone, int ATotal)> OnProgress;
    std::function<void(std::vector<TProbedSource> ABatch)> OnProbed;
    // After the folder's last batch: the files it gave and what it left out (not media included).
    std::function<void(const std::string& AFolder, int AAdded, const std::vector<TSkippedEntry>& ASkipped)> OnFolderDone;
    std::function<void()> OnDone;

    // Starts the thread (the callbacks set first). The media libraries must be loaded.
    void Start();
    // Ends the work after the file at hand and waits for the thread.
    void Stop();
    bool Finished() const { return FFinished; }

private:
    void Run();
    void Post(std::function<void()> AMethod);

    std::vector<std::string> FFolders;
    bool FRecursive;
    QObject FPosts;  // receives what the thread posts; gone with this object
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FFinished{false};
    std::thread FThread;
};

}  // namespace vidorra
