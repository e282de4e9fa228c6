// Keeps the saved job list (jobs/JobListStore.h) in step with the main window. At start-up
// the saved list comes back into the window at once, and its sources are checked again (opened by
// the media libraries) on a thread of their own while the window is up: a job shows greyed until
// its source is checked, a job whose source is gone leaves the grid, and the jobs left out are
// told once all are checked, as is a damaged list once the window is up. Afterwards every change of the
// jobs (the grid's model announces each), of the output folder, the merge and apply-to-all
// choices or the current row is written within a second: the first change arms a short timer and
// later ones ride along. The text is made here and written on the writer's thread
// (jobs/JobListWriter.h), so the window never waits for the disk. The last write at close
// marks the list as closed normally and is waited for.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "JobListStore.h"
#include "JobListWriter.h"
#include "SourceCheck.h"

namespace vidorra {

class TBottomPanel;
class TCatalogue;
class TErrorReporter;
class TJobGrid;
class TJobListModel;
class TUserMessages;

class TJobListKeeper : public QObject {
public:
    struct TLinks {
        TJobList& Jobs;
        TJobListModel& Model;
        TJobGrid& Grid;
        TBottomPanel& Panel;
        TUserMessages& Messages;
        TErrorReporter& Reporter;
        // Names the jobs' formats in the saved list, and finds them again at start-up.
        TCatalogue& Catalogue;
    };
    // The delay between a change and its write.
    static constexpr int SaveDelayMs = 500;

    TJobListKeeper(const TLinks& ALinks, const std::string& AFile, QObject* AParent = nullptr);
    ~TJobListKeeper() override;

    // The window prepares as after adding files (libraries, the grid shown, the commands enabled).
    std::function<void()> OnJobsRestored;
    // Every restored job's source was checked (the jobs whose source is gone have left the list).
    std::function<void()> OnRestoreChecked;
    // How a restored job's source is checked, on the checking thread (SourceStillUsable unless
    // replaced, as tests do before Restore).
    std::function<bool(const std::string& ASource)> CheckSource;

    // Brings the saved list back into the (empty) window and starts following its changes. The
    // file is written soon after, as the list of a running program.
    void Restore();
    // Something of the list changed: written within SaveDelayMs.
    void Changed();
    // The last write, as the list of a program that closed normally; nothing is written after it.
    void Close();
    // Before the computer is shut down after a run: written now and waited for, as the list of a
    // normal exit (the converted jobs do not come back); a later change writes it again as the
    // list of a running program.
    void SaveBeforeShutdown();

    // The restored jobs' sources are still being checked.
    bool Restoring() const { return FChecking != nullptr; }
    // A change is not on disk yet (its write waits or runs).
    bool SavePending() const { return FTimer.isActive() || (FWriter && !FWriter->Idle()); }
    const TJobListFile& File() const { return FFile; }

private:
    void FollowChanges();
    TSavedJobList Snapshot() const;
    void Write(bool AClosedNormally);
    // On the user-interface thread, after the writer's thread wrote or failed.
    void Written(bool AWritten, const std::string& AError);
    void Tell(const std::string& AText, bool AWarning);
    // On the user-interface thread: the restored job AIndex (its position when restored) was
    // checked; the checking ended.
    void SourceChecked(std::size_t AIndex, const std::string& ASource, bool AUsable);
    void CheckingEnded();
    void StopChecking();

    TLinks F;
    TJobListFile FFile;
    QTimer FTimer;
    QByteArray FHandedOver;     // the text last handed to the writer, so that an unchanged list is not written again
    bool FFailureReported = false;
    bool FClosed = false;
    std::vector<std::string> FLeftOut;  // restored jobs whose source is gone
    std::unique_ptr<TJobListWriter> FWriter;  // from Restore on
    std::unique_ptr<TSourceCheck> FChecking;  // while the restored jobs are checked; last, so that it ends first
};

}  // namespace vidorra
