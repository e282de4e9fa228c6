/*
 * Runs one watch folder. Watcher events and rescans feed FileEvent, which skips ignored paths and
 * files the record already ended, and hands the rest to the settling tracker. A single-shot timer
 * fires Check when the next file is due, and a settled file that is not open for writing is taken
 * and probed on the probe thread. Probed jobs collect in FQueued, with their stamps in a parallel
 * vector, until StartRun moves both into the run at hand, one run at a time. JobEnded then notes
 * each job's outcome in the record by its index in that run.
 */
#include "WatchService.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>

#include "ActionHistory.h"
#include "Catalogue.h"
#include "ErrorReporter.h"
#include "FFEncoder.h"
#include "FolderScan.h"
#include "FolderWatcher.h"
#include "KeptSource.h"
#include "ProbeThread.h"
#include "UserMessages.h"
#include "WatchConversion.h"
#include "WatchRecord.h"

namespace vidorra {

namespace {
// Strips every trailing slash but keeps a lone "/": "/a/b//" gives "/a/b" and "/" stays "/".
// Inside and DoneFolderOf expect paths without one.
std::string WithoutTrailingSlash(std::string APath) {
    while (APath.size() > 1 && APath.back() == '/') APath.pop_back();
    return APath;
}

// APath lies in AFolder or below it.
bool Inside(const std::string& APath, const std::string& AFolder) {
    // Compares against AFolder plus a slash, so a sibling that only shares the prefix is not
    // inside: "/w/out2/x" is not inside "/w/out", while "/w/out/x" is. A compare length past
    // APath's end only compares what remains.
    return APath == AFolder || APath.compare(0, AFolder.size() + 1, AFolder + "/") == 0;
}
}  // namespace

// Built from the folder without its trailing slash, so "/w/" and "/w" both give "/w/Done".
std::string DoneFolderOf(const std::string& AFolder) { return WithoutTrailingSlash(AFolder) + "/Done"; }

TWatchService::TWatchService(TWatchSetup ASetup, const TCatalogue& ACatalogue, TErrorReporter& AReporter,
                             TActionHistory& AHistory, TUserMessages& AMessages)
    : FSetup(std::move(ASetup)), FCatalogue(ACatalogue), FReporter(AReporter), FHistory(AHistory),
      FMessages(AMessages), FSettling(FSetup.Settle) {
    // Made absolute and slash-free here so that Inside's prefix tests and Start's equality test
    // compare the watch and output folders in one form.
    FSetup.Folder = WithoutTrailingSlash(QFileInfo(QString::fromStdString(FSetup.Folder)).absoluteFilePath().toStdString());
    FSetup.OutputFolder =
        WithoutTrailingSlash(QFileInfo(QString::fromStdString(FSetup.OutputFolder)).absoluteFilePath().toStdString());
    // The default is derived from the normalised folder, so "/w" and "/w/" share one record.
    if (FSetup.RecordFile.empty()) FSetup.RecordFile = DefaultWatchRecordFile(FSetup.Folder);
    // Single-shot: ScheduleCheck restarts it for the next due file after each Check, instead of it
    // ticking at a fixed rate.
    FCheckTimer.setSingleShot(true);
    QObject::connect(&FCheckTimer, &QTimer::timeout, [this] { Check(); });
}

TWatchService::~TWatchService() { Stop(); }

void TWatchService::Line(const std::string& AText) {
    // Each line goes to the action history with the "Watch: " prefix and to OnLine without it.
    FHistory.AddHistoryLine("Watch: " + AText);
    if (OnLine) OnLine(AText);
}

bool TWatchService::Ignored(const std::string& APath) const {
    // The watch's own outputs and finished sources are never taken.
    return Inside(APath, FSetup.OutputFolder) || (FSetup.MoveToDone && Inside(APath, DoneFolderOf(FSetup.Folder)));
}

// Checks both folders, then builds the encoder, the record, the watcher, the conversion on that
// encoder and the probe thread, in that order. A failure returns false with AError set and leaves
// FStarted false; a call while started does nothing and returns true.
bool TWatchService::Start(std::string& AError) {
    if (FStarted) return true;
    if (!QFileInfo(QString::fromStdString(FSetup.Folder)).isDir()) {
        AError = "the watch folder " + FSetup.Folder + " does not exist";
        return false;
    }
    if (!QFileInfo(QString::fromStdString(FSetup.OutputFolder)).isDir()) {
        AError = "the output folder " + FSetup.OutputFolder + " does not exist";
        return false;
    }
    // Both paths were normalised in the constructor, so "/w/" given as output for "/w" is caught
    // here too.
    if (FSetup.OutputFolder == FSetup.Folder) {
        AError = "the output folder must not be the watch folder itself";
        return false;
    }
    FEncoder = std::make_unique<TFFEncoder>();
    FEncoder->SetVerbose(-1);
    if (!FEncoder->LoadAVLib(FSetup.LibraryFolder)) {
        AError = FEncoder->LastErrMsg();
        FEncoder.reset();
        return false;
    }
    FRecord = std::make_unique<TWatchRecord>(FSetup.RecordFile);
    // A record that cannot be opened does not stop the watch; outcomes are then kept in memory
    // only, and the log says so.
    if (!FRecord->Error().empty()) Line(FRecord->Error() + "; what is converted is not kept across restarts");
    std::vector<std::string> excluded{FSetup.OutputFolder};
    if (FSetup.MoveToDone) excluded.push_back(DoneFolderOf(FSetup.Folder));
    FWatcher = std::make_unique<TFolderWatcher>(FSetup.Folder, excluded);
    FWatcher->OnFile = [this](const std::string& APath) { FileEvent(APath); };
    // An overflow triggers a full rescan: every file goes through FileEvent again, which skips
    // those the record has ended.
    FWatcher->OnOverflow = [this] { Rescan(true); };
    if (!FWatcher->Start(AError)) {
        FWatcher.reset();
        return false;
    }
    FConversion = std::make_unique<TWatchConversion>(*FEncoder, FCatalogue, FReporter, FHistory, FMessages);
    FConversion->OnJobEnded = [this](std::size_t AJob, TJobState AState, const std::string& AOutput) {
        JobEnded(AJob, AState, AOutput);
    };
    // When a run ends, the batch queued during it starts at once.
    FConversion->OnRunEnded = [this] { StartRun(); };
    FProbe = std::make_unique<TProbeThread>(
        [this](const std::string& APath, bool AUsable, TVideoFile AJob, const std::string& AError) {
            Probed(APath, AUsable, std::move(AJob), AError);
        });
    FStarted = true;
    Line("watching " + FSetup.Folder + " into " + FSetup.OutputFolder);
    // Comes last because Rescan needs FRecord and FStarted. With TakeExisting false it still takes
    // the files the record lists as unfinished.
    Rescan(FSetup.TakeExisting);
    return true;
}

void TWatchService::Stop() {
    if (!FStarted) return;
    FStarted = false;
    // The timer, watcher and probe thread go first, so no new file is settled or probed. The
    // conversion is stopped and destroyed before the encoder it was built on is freed.
    FCheckTimer.stop();
    FWatcher.reset();
    FProbe.reset();
    if (FConversion) FConversion->Stop();
    FConversion.reset();
    FEncoder.reset();
    FRecord.reset();
    Line("stopped watching " + FSetup.Folder);
}

bool TWatchService::Converting() const { return FConversion && FConversion->Running(); }

std::size_t TWatchService::Pending() const {
    // FRunJobs counts only while the conversion runs, because after a run ends it still holds that
    // run's jobs until the next StartRun replaces them.
    return FSettling.Count() + FProbing.size() + FQueued.size() + (Converting() ? FRunJobs.size() : 0);
}

void TWatchService::Rescan(bool AEveryFile) {
    // Files a stopped watcher was converting are taken again in any case.
    std::set<std::string> unfinished;
    // These are paths noted as taken but never converted or failed.
    for (const std::string& path : FRecord->Unfinished()) unfinished.insert(path);
    std::vector<std::string> excluded{FSetup.OutputFolder};
    if (FSetup.MoveToDone) excluded.push_back(DoneFolderOf(FSetup.Folder));
    const TFolderScan scan = ScanFolder(FSetup.Folder, true, excluded);
    for (const TFoundFile& file : scan.Files)
        if (AEveryFile || unfinished.count(file.Path)) FileEvent(file.Path);
}

void TWatchService::FileEvent(const std::string& APath) {
    // A path already being probed is left to that probe, and a path without a stamp is dropped
    // below.
    if (!FStarted || Ignored(APath) || FProbing.count(APath)) return;
    const std::optional<TFileStamp> stamp = StampOf(APath);
    if (!stamp) return;
    // A file converted or failed as it is now is done with; one that changed is new.
    if (FRecord->OutcomeOf(APath, *stamp) && *FRecord->OutcomeOf(APath, *stamp) != TWatchOutcome::woTaken) return;
    // A file the record shows as taken only also reaches this point, so it is settled and taken
    // again.
    FSettling.Touch(APath, stamp, TWatchClock::now());
    ScheduleCheck();
}

void TWatchService::ScheduleCheck() {
    const std::optional<TWatchClock::time_point> due = FSettling.NextDue();
    if (!due) {
        FCheckTimer.stop();
        return;
    }
    // Waits until the earliest due time plus one millisecond, so the timer does not fire just
    // before it when duration_cast cuts the remainder. For example, 2999.6 ms truncates to 2999
    // and the wait is 3000. A time already past gives 0.
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*due - TWatchClock::now());
    FCheckTimer.start(static_cast<int>(std::max<std::int64_t>(wait.count() + 1, 0)));
}

void TWatchService::Check() {
    const TWatchClock::time_point now = TWatchClock::now();
    // Looks up the identity of every due path first, so OpenForWriting is asked once for the whole
    // batch.
    const std::vector<std::string> due = FSettling.Due(now);
    std::map<std::string, std::optional<TFileIdentity>> identities;
    std::set<TFileIdentity> candidates;
    for (const std::string& path : due) {
        identities[path] = IdentityOf(path);
        if (identities[path]) candidates.insert(*identities[path]);
    }
    const std::set<TFileIdentity> writing = OpenForWriting(candidates);
    for (const std::string& path : due) {
        const std::optional<TFileStamp> stamp = StampOf(path);
        // A path with no identity counts as not open. Each path's stamp is read again here, so the
        // tracker sees the file as it is now.
        const bool open = identities[path] && writing.count(*identities[path]);
        if (FSettling.Observe(path, stamp, open, now)) Take(path, *stamp);
    }
    ScheduleCheck();
}

void TWatchService::Take(const std::string& APath, const TFileStamp& AStamp) {
    // The record is asked again at take time, because the stamp may differ from the one FileEvent
    // saw. A file already ended as it is now is not probed.
    if (const auto outcome = FRecord->OutcomeOf(APath, AStamp); outcome && *outcome != TWatchOutcome::woTaken) return;
    // The stamp is kept with the path, so every outcome noted later refers to the file as it was
    // taken.
    FProbing[APath] = AStamp;
    FProbe->Probe(APath);
}

void TWatchService::Probed(const std::string& APath, bool AUsable, TVideoFile AJob, const std::string& AError) {
    const auto probing = FProbing.find(APath);
    // A result for a path not in FProbing is ignored.
    if (probing == FProbing.end()) return;
    const TFileStamp stamp = probing->second;
    FProbing.erase(probing);
    // An unusable file is noted as failed with its taken stamp, so it is not probed again until
    // its size or time change.
    if (!AUsable) {
        Fail(APath, stamp, "not a media file the program can convert (" + AError + ")");
        return;
    }
    std::string tree;
    if (TreeBelow(FSetup.Folder, APath, tree)) AJob.TreeFolder = tree;
    AJob.ProfileInd = FSetup.Profile;
    AJob.FormatInd = FSetup.Format;
    EstimateSize(AJob, FCatalogue);
    if (FSetup.ApplyJobSettings && !FSetup.ApplyJobSettings(AJob)) {
        Fail(APath, stamp, "the watch's settings do not fit it");
        return;
    }
    // Noted as taken only after both checks pass. From here, a stop before the job ends leaves it
    // in Unfinished for the next start.
    FRecord->Note(TWatchOutcome::woTaken, APath, stamp);
    Line("taken " + APath);
    // FQueued and FQueuedStamps grow together, so index i of one matches index i of the other.
    FQueued.push_back(AJob);
    FQueuedStamps.push_back(stamp);
    if (OnTaken) OnTaken(FQueued.back());
    StartRun();
}

void TWatchService::Fail(const std::string& APath, const TFileStamp& AStamp, const std::string& AReason) {
    FRecord->Note(TWatchOutcome::woFailed, APath, AStamp);
    const std::string text = "failed " + APath + ": " + AReason + "; it is tried again once it changes";
    Line(text);
}

void TWatchService::StartRun() {
    // One run at a time: files probed during a run wait in FQueued until OnRunEnded calls this
    // again.
    if (!FStarted || !FConversion || FConversion->Running() || FQueued.empty()) return;
    // Files that a conversion of this run would write twice are numbered by the building.
    FRunJobs = std::move(FQueued);
    FRunStamps = std::move(FQueuedStamps);
    // Cleared explicitly because a moved-from vector is left valid but in an unspecified state.
    FQueued.clear();
    FQueuedStamps.clear();
    TConversionChoices choices;
    choices.OutputFolder = FSetup.OutputFolder;
    choices.Simultaneous = FSetup.Simultaneous;
    choices.KeepTree = FSetup.KeepTree;
    choices.KeepDates = FSetup.KeepDates;
    // When the run cannot start, every job in it is reported ended and noted as failed. The run
    // lists are then emptied, so JobEnded ignores any index.
    if (!FConversion->Start(FRunJobs, choices)) {
        for (std::size_t i = 0; i < FRunJobs.size(); ++i) {
            if (OnEnded) OnEnded(FRunJobs[i], TJobState::jsFailed, {});
            Fail(FRunJobs[i].Source, FRunStamps[i], "its conversion could not start");
        }
        FRunJobs.clear();
        FRunStamps.clear();
    }
}

void TWatchService::JobEnded(std::size_t AJob, TJobState AState, const std::string& AOutput) {
    // AJob indexes FRunJobs and FRunStamps of the current run.
    if (AJob >= FRunJobs.size()) return;
    const TVideoFile& job = FRunJobs[AJob];
    const TFileStamp& stamp = FRunStamps[AJob];
    if (AState == TJobState::jsConverted) {
        FRecord->Note(TWatchOutcome::woConverted, job.Source, stamp);
        Line("converted " + job.Source + " -> " + AOutput);
        if (FSetup.MoveToDone) {
            std::string tree;
            TreeBelow(FSetup.Folder, job.Source, tree);
            // The source keeps its tree below the watch folder, placed under the Done folder.
            const std::string folder = DoneFolderOf(FSetup.Folder) + (tree.empty() ? "" : "/" + tree);
            const std::string target = folder + "/" + job.SourceTitleExt;
            // Never over a file of that name that is there already.
            if (QDir().mkpath(QString::fromStdString(folder)) &&
                ::renameat2(AT_FDCWD, job.Source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
                // After the move the path no longer holds this file, so its entry is dropped. When
                // the move fails, the source stays in place, noted as converted.
                FRecord->Forget(job.Source);
                Line("moved " + job.Source + " -> " + target);
            } else {
                Line("could not move " + job.Source + " into " + folder);
            }
        }
    } else if (AState == TJobState::jsFailed) {
        Fail(job.Source, stamp, "its conversion failed (see the events log)");
    }
    // A job stopped (waiting) stays taken in the record: the next start takes it again.
    if (OnEnded) OnEnded(job, AState, AOutput);
}

}  // namespace vidorra
