// One watch folder at work, for the window and for vidorra-cli watch alike: files that come into
// the folder (or any folder below it) are taken once they are complete (FileSettling.h), each
// once across restarts (WatchRecord.h), probed on a thread of their own, and converted in batches
// on an encoder of the watch's own with the simultaneous setting (WatchConversion.h), into the
// output folder with the watch's format and options: the folder tree kept, the dates kept, the
// source moved into the Done folder afterwards. A file that fails (not media, or its conversion
// failed) is reported once and not tried again until it changes. Files already in the folder when
// watching starts are taken when the watch says so; those a stopped watcher was converting always
// are. Everything runs on the thread that created it, through its event loop.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConversionBuilder.h"
#include "FileSettling.h"
#include "VideoFile.h"

namespace vidorra {

class TActionHistory;
class TCatalogue;
class TErrorReporter;
class TFFEncoder;
class TFolderWatcher;
class TProbeThread;
class TUserMessages;
class TWatchConversion;
class TWatchRecord;

// What a watch does, as the watch folder list keeps it (WatchFolders.h) or vidorra-cli watch's
// options give it.
struct TWatchSetup {
    std::string Folder;
    std::string OutputFolder;
    int Profile = 0;  // the catalogue's pair of the watch's format
    int Format = 0;
    bool KeepTree = false;
    bool KeepDates = true;
    bool MoveToDone = false;    // the source goes into the Done folder once converted
    bool TakeExisting = true;   // files in the folder when watching starts are taken
    int Simultaneous = AutoSimultaneous;
    std::chrono::milliseconds Settle{3000};  // the quiet time that makes a file complete
    std::string RecordFile;     // empty: DefaultWatchRecordFile(Folder)
    std::string LibraryFolder;  // where the media libraries are looked for first
    // The per-file settings of vidorra-cli watch (trim, picture, tracks...); false leaves the file
    // out, failed, with the reason given through the messages.
    std::function<bool(TVideoFile& AJob)> ApplyJobSettings;
};

// The Done folder of a watch folder: "Done" inside it.
std::string DoneFolderOf(const std::string& AFolder);

class TWatchService {
public:
    TWatchService(TWatchSetup ASetup, const TCatalogue& ACatalogue, TErrorReporter& AReporter,
                  TActionHistory& AHistory, TUserMessages& AMessages);
    ~TWatchService();
    TWatchService(const TWatchService&) = delete;
    TWatchService& operator=(const TWatchService&) = delete;

    // A file was taken: its job, about to be converted.
    std::function<void(const TVideoFile& AJob)> OnTaken;
    // A taken file's conversion ended (converted, failed; waiting when the watch stopped it).
    std::function<void(const TVideoFile& AJob, TJobState AState, const std::string& AOutput)> OnEnded;
    // A line for the events log (which gets it as "Watch: ...") or the terminal: "watching F into O",
    // "taken F", "converted F -> O", "moved F -> D", "failed F: reason; ..." (the one report of a
    // failure), "stopped watching F".
    std::function<void(const std::string& ALine)> OnLine;

    // Starts watching; false with the reason when the folder cannot be watched or the libraries
    // cannot be loaded.
    bool Start(std::string& AError);
    // Stops watching and the conversion at hand (its files are taken again at the next start).
    void Stop();

    const TWatchSetup& Setup() const { return FSetup; }
    // The simultaneous conversions setting changed: the next run converts that many at once.
    void SetSimultaneous(int ASetting) { FSetup.Simultaneous = ASetting; }
    bool Converting() const;
    // Files waiting to be complete, being probed, or queued for conversion.
    std::size_t Pending() const;

private:
    void FileEvent(const std::string& APath);
    void Rescan(bool AEveryFile);
    void ScheduleCheck();
    void Check();
    void Take(const std::string& APath, const TFileStamp& AStamp);
    void Probed(const std::string& APath, bool AUsable, TVideoFile AJob, const std::string& AError);
    void Fail(const std::string& APath, const TFileStamp& AStamp, const std::string& AReason);
    void StartRun();
    void JobEnded(std::size_t AJob, TJobState AState, const std::string& AOutput);
    void Line(const std::string& AText);
    bool Ignored(const std::string& APath) const;

    TWatchSetup FSetup;
    const TCatalogue& FCatalogue;
    TErrorReporter& FReporter;
    TActionHistory& FHistory;
    TUserMessages& FMessages;
    std::unique_ptr<TWatchRecord> FRecord;
    std::unique_ptr<TFFEncoder> FEncoder;
    std::unique_ptr<TWatchConversion> FConversion;
    std::unique_ptr<TFolderWatcher> FWatcher;
    std::unique_ptr<TProbeThread> FProbe;
    TFileSettling FSettling;
    QTimer FCheckTimer;
    std::map<std::string, TFileStamp> FProbing;  // taken, being probed
    TJobList FQueued;                            // probed, waiting for the next run
    std::vector<TFileStamp> FQueuedStamps;
    TJobList FRunJobs;                           // the run at hand
    std::vector<TFileStamp> FRunStamps;
    bool FStarted = false;
};

}  // namespace vidorra
