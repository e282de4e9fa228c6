/*
 * Restores the saved job list into the window, then writes it back whenever something changes.
 * Restore claims the file, reads it and appends the jobs marked unchecked. It starts a
 * TSourceCheck whose callbacks post SourceChecked and CheckingEnded back to this object's thread,
 * then creates the writer and follows the window's signals. Changed arms a single-shot timer whose
 * timeout calls Write, which snapshots the window, skips text equal to the last text handed over
 * and passes the rest to the writer. The writer's result comes back through Written. Close and
 * SaveBeforeShutdown write at once and wait for the writer.
 */
#include "JobListKeeper.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLineEdit>

#include "BottomPanel.h"
#include "CodeLineMarks.h"
#include "ErrorReporter.h"
#include "FFUtilsThread.h"
#include "JobGrid.h"
#include "JobListModel.h"
#include "UserMessages.h"

namespace vidorra {

TJobListKeeper::TJobListKeeper(const TLinks& ALinks, const std::string& AFile, QObject* AParent)
    : QObject(AParent), F(ALinks), FFile(AFile) {
    // The timer is single-shot and is not restarted while it runs. The first change starts it, and
    // later changes within SaveDelayMs join the same write, so a burst of edits gives one write
    // 500 ms after its first change.
    FTimer.setSingleShot(true);
    FTimer.setInterval(SaveDelayMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { Write(false); });
    // CheckSource is read only when Restore starts the check, so a replacement must be set before
    // that.
    CheckSource = SourceStillUsable;
}

// A running check is stopped first, and the jobs it has not reached lose their unchecked mark.
TJobListKeeper::~TJobListKeeper() { StopChecking(); }

void TJobListKeeper::Restore() {
    // Another Vidorra of this user keeps the list: this one neither reads nor writes it.
    if (!FFile.Claim()) return;
    const TJobListReading reading = FFile.Read();
    // A damaged or lrNewer list is reported as a warning and not loaded. The writer below is still
    // created and Changed still called, so once the timer fires the file holds the current
    // window's list, if FFile.Writable().
    if (reading.Result == TJobListRead::lrDamaged || reading.Result == TJobListRead::lrNewer) {
        Tell(UnreadableListMessage(reading), true);
    } else if (reading.Result == TJobListRead::lrRead) {
        TSavedJobList saved = reading.List;
        // Format names saved in the file are matched to the catalogue before the jobs are taken
        // over.
        ResolveFormatNames(saved, F.Catalogue);
        // Every job comes back at once; their sources are checked after, on the checking thread.
        TRestoredJobList restored = JobsToRestore(saved, [](const std::string&) { return true; });
        TSavedJobList& list = restored.List;
        if (!list.Jobs.empty()) {
            // first is the model row of the first restored job. The window is expected to be
            // empty, so this is normally 0, but jobs appended after existing ones are still
            // numbered correctly.
            const int first = static_cast<int>(F.Jobs.size());
            // sources keeps each job's path at its position in the restored list, so a callback
            // that reports only a position can still name the source.
            std::vector<std::string> sources;
            for (TVideoFile& job : list.Jobs) {
                job.SourceUnchecked = true;
                sources.push_back(job.Source);
            }
            // The jobs go into the shared list before the model announces them, as JobsAppended
            // expects; for example, 3 jobs added to an empty list announce rows 0 to 2.
            F.Jobs.insert(F.Jobs.end(), list.Jobs.begin(), list.Jobs.end());
            F.Model.JobsAppended(first, static_cast<int>(F.Jobs.size()) - 1);
            F.Panel.edOutput->setText(QString::fromStdString(list.OutputFolder));
            // Moving the cursor to 0 keeps the start of a long folder path in view.
            F.Panel.edOutput->setCursorPosition(0);
            F.Panel.chMerge->setChecked(list.Merge);
            F.Panel.chApplyToAll->setChecked(list.ApplyToAll);
            // The check reports each result by its position in sources, and the lambda captures
            // sources by value. Both callbacks reach this object's thread through PostToThreadOf,
            // so the job list and grid are touched only there. For example, AIndex 2 with first 5
            // becomes job index 7.
            FChecking = std::make_unique<TSourceCheck>(
                sources, CheckSource,
                [this, first, sources](std::size_t AIndex, bool AUsable) {
                    PostToThreadOf(this, [this, index = first + AIndex, source = sources[AIndex], AUsable] {
                        SourceChecked(index, source, AUsable);
                    });
                },
                [this] { PostToThreadOf(this, [this] { CheckingEnded(); }); });
            // OnJobsRestored runs before the current row is set, so the window is prepared before
            // the grid selects a row.
            if (OnJobsRestored) OnJobsRestored();
            F.Grid.SetCurrentRow(list.CurrentRow);
        }
    }
    // The writer is created even when nothing was read, so a fresh list is written too; its
    // completion also posts back to this object's thread.
    FWriter = std::make_unique<TJobListWriter>(FFile, [this](bool AWritten, const std::string& AError) {
        PostToThreadOf(this, [this, AWritten, AError] { Written(AWritten, AError); });
    });
    // Changes are followed only after the restore, so the insertions and settings above do not
    // each arm the timer; the single Changed call below stands for all of them.
    FollowChanges();
    // From now on the file is that of a running program (a crash brings everything back).
    Changed();
}

void TJobListKeeper::SourceChecked(std::size_t AIndex, const std::string& ASource, bool AUsable) {
    if (!FChecking) return;  // stopped: the job stays unchecked in the list
    // Where the job was put, unless the list changed since; then the first such job.
    auto unchecked = [&](const TVideoFile& AJob) { return AJob.SourceUnchecked && AJob.Source == ASource; };
    // The position from the restore is tried first. If the list changed since (jobs removed or
    // moved), the first still-unchecked job with the same source is taken, so restored jobs
    // sharing a source are told apart only by position.
    std::size_t index = AIndex;
    if (index >= F.Jobs.size() || !unchecked(F.Jobs[index])) {
        index = 0;
        while (index < F.Jobs.size() && !unchecked(F.Jobs[index])) ++index;
        if (index == F.Jobs.size()) return;  // removed meanwhile
    }
    // Grid rows count from 1 while job indices count from 0, so job 4 is grid row 5, the row
    // RemoveJobOfRow expects.
    const int row = static_cast<int>(index) + 1;
    if (AUsable) {
        F.Jobs[index].SourceUnchecked = false;
        F.Model.JobsChanged(static_cast<int>(index), static_cast<int>(index));
    } else {
        // Gone sources are collected here and reported together in one message when checking ends.
        FLeftOut.push_back(ASource);
        F.Model.RemoveJobOfRow(row);
    }
}

void TJobListKeeper::CheckingEnded() {
    if (!FChecking) return;
    // FChecking is reset first, so Restoring() is already false when OnRestoreChecked runs, and a
    // second end finds nothing to do.
    FChecking.reset();
    // An empty message from LeftOutMessage shows nothing.
    if (const std::string leftOut = LeftOutMessage(FLeftOut); !leftOut.empty()) Tell(leftOut, false);
    FLeftOut.clear();
    if (OnRestoreChecked) OnRestoreChecked();
}

void TJobListKeeper::StopChecking() {
    if (!FChecking) return;
    // Results already posted find FChecking null and are ignored by SourceChecked and
    // CheckingEnded.
    FChecking->Stop();
    FChecking.reset();
    // The jobs not checked stay in the list as they are; the next start checks them.
    for (TVideoFile& job : F.Jobs) job.SourceUnchecked = false;
}

void TJobListKeeper::FollowChanges() {
    QAbstractItemModel* model = &F.Model;
    // Every model signal that alters rows or cells, plus the current row and the bottom panel's
    // settings, leads to Changed, which ignores repeats while the timer runs.
    connect(model, &QAbstractItemModel::dataChanged, this, &TJobListKeeper::Changed);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TJobListKeeper::Changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TJobListKeeper::Changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, &TJobListKeeper::Changed);
    connect(model, &QAbstractItemModel::modelReset, this, &TJobListKeeper::Changed);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TJobListKeeper::Changed);
    connect(F.Grid.selectionModel(), &QItemSelectionModel::currentChanged, this, &TJobListKeeper::Changed);
    connect(F.Panel.edOutput, &QLineEdit::textChanged, this, &TJobListKeeper::Changed);
    connect(F.Panel.chMerge, &QCheckBox::toggled, this, &TJobListKeeper::Changed);
    connect(F.Panel.chApplyToAll, &QCheckBox::toggled, this, &TJobListKeeper::Changed);
}

void TJobListKeeper::Changed() {
    // No write is scheduled after Close or while the file is not writable.
    if (!FClosed && FFile.Writable() && !FTimer.isActive()) FTimer.start();
}

void TJobListKeeper::Close() {
    if (FClosed) return;
    // The order matters. The check is stopped and the unchecked marks are cleared before the final
    // snapshot. The pending timer is then dropped, and the closing write is made and waited for by
    // Flush. FClosed is set last because Write does nothing once it is set.
    StopChecking();
    FTimer.stop();
    Write(true);
    if (FWriter) FWriter->Flush();
    FClosed = true;
}

void TJobListKeeper::SaveBeforeShutdown() {
    if (FClosed) return;
    FTimer.stop();
    // Unlike Close, this leaves FClosed false, so a later Changed arms the timer again and the
    // next write marks the list as that of a running program.
    Write(true);
    if (FWriter) FWriter->Flush();
}

TSavedJobList TJobListKeeper::Snapshot() const {
    TSavedJobList list;
    list.Jobs = F.Jobs;
    list.FormatNames = FormatNamesOf(F.Jobs, F.Catalogue);
    list.OutputFolder = F.Panel.edOutput->text().toStdString();
    list.Merge = F.Panel.chMerge->isChecked();
    list.ApplyToAll = F.Panel.chApplyToAll->isChecked();
    // CurrentRow is kept in the grid's own numbering, and Restore hands it back to SetCurrentRow
    // unchanged.
    list.CurrentRow = F.Grid.CurrentRow();
    return list;
}

void TJobListKeeper::Write(bool AClosedNormally) {
    // Nothing is written before Restore has created the writer, after Close, or while the file is
    // not writable.
    if (FClosed || !FWriter || !FFile.Writable()) return;
    TSavedJobList list = Snapshot();
    list.ClosedNormally = AClosedNormally;
    QByteArray text = JobListText(list);
    // Identical text is not handed over again, so a change that is undone costs no write. The
    // comparison includes ClosedNormally, so a closing write differs from a running one even with
    // the same jobs.
    if (text == FHandedOver) return;
    FHandedOver = text;
    FWriter->Write(std::move(text));
}

void TJobListKeeper::Written(bool AWritten, const std::string& AError) {
    if (AWritten) {
        // A success re-arms the error report for the next failure.
        FFailureReported = false;
        return;
    }
    // The next change tries again, even when the list is the same; told once until a write succeeds.
    FHandedOver.clear();
    if (!FFailureReported)
        F.Reporter.ReportError("Error writing the job list to " + FFile.Path() + ": " + AError, CLM_JobListWrite);
    FFailureReported = true;
}

void TJobListKeeper::Tell(const std::string& AText, bool AWarning) {
    // Once the window is up and its event loop runs.
    QTimer::singleShot(0, this, [this, AText, AWarning] {
        if (AWarning)
            F.Messages.ShowWarning(AText);
        else
            F.Messages.ShowInformation(AText);
    });
}

}  // namespace vidorra
