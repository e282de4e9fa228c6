/*
 * Runs the job list's commands on the shared job vector, then tells the model and the grid what
 * changed. Files are probed one by one on the calling thread. Folders go to one TFolderAdding
 * worker at a time; folders given meanwhile wait in FWaitingFolders and are started from the
 * worker's OnDone. Remove, Clear All and "Convert from the start" all go through DiscardPieces, so
 * a job's kept pieces go with it. Grid rows are job indexes plus one, so each row is turned into
 * an index and checked against the list size before use.
 */
#include "JobCommands.h"

#include <QFileInfo>
#include <QTimer>

#include "ActionHistory.h"
#include "Catalogue.h"
#include "CodeLineMarks.h"
#include "ConversionBuilder.h"
#include "ErrorReporter.h"
#include "FileDialogs.h"
#include "FileInfoForm.h"
#include "FileInformation.h"
#include "FitSizeForm.h"
#include "FolderAdding.h"
#include "JobGrid.h"
#include "JobListCommands.h"
#include "JobListModel.h"
#include "JobProbe.h"
#include "Settings.h"
#include "TrackChoice.h"
#include "TargetSize.h"
#include "UserMessages.h"

namespace vidorra {

TJobCommands::TJobCommands(const TLinks& ALinks) : F(ALinks) {}

// Any folder adding is ended and queued folders dropped before the object goes; the worker's
// callbacks capture this.
TJobCommands::~TJobCommands() { StopAddingFolders(); }

// True only when the one path became one job; a file the probe refuses gives 0 and false.
bool TJobCommands::AddMediaFile(const std::string& APath) { return AddMediaFiles({APath}) == 1; }

int TJobCommands::AddMediaFiles(const std::vector<std::string>& APaths) {
    // With 3 jobs and 2 of 4 files usable, before is 3, the model is told of rows 3 to 4, and the
    // answer is 2.
    const int before = static_cast<int>(F.Jobs.size());
    for (const std::string& path : APaths) vidorra::AddMediaFile(path, F.Decoder, F.Catalogue, F.Jobs, F.History, F.Messages);
    // The grid learns of the new rows once, whatever their number.
    F.Model.JobsAppended(before, static_cast<int>(F.Jobs.size()) - 1);
    return static_cast<int>(F.Jobs.size()) - before;
}

void TJobCommands::AddButtonClick() {
    const std::vector<std::string> files = F.Dialogs.OpenFiles("Open file", F.OpenDialogFilter, F.Folders.OpenDialogFolder);
    if (files.empty()) return;
    // The folder of the first file selected in this run is what the settings keep.
    F.Folders.OpenDialogFirstFile = files.front();
    // The text before the last '/' becomes the dialog folder; a path with no slash leaves the
    // folder as it was.
    const std::size_t slash = files.front().rfind('/');
    if (slash != std::string::npos) F.Folders.OpenDialogFolder = files.front().substr(0, slash);
    // Here the window is prepared before the files are added; DropFiles prepares it after.
    if (OnPrepareAfterAdd) OnPrepareAfterAdd();
    AddMediaFiles(files);
    if (!F.Jobs.empty()) {
        // The row GridRowCount - 1 becomes current and the grid scrolls to the bottom.
        F.Grid.SetCurrentRow(GridRowCount(F.Jobs) - 1);
        F.Grid.scrollToBottom();
    }
}

void TJobCommands::DropFiles(const std::vector<std::string>& APaths) {
    std::vector<std::string> files;
    std::vector<std::string> folders;
    // Each path is sorted by whether it names a directory when dropped; a path that does not exist
    // counts as a file and goes to the probe.
    for (const std::string& path : APaths) (QFileInfo(QString::fromStdString(path)).isDir() ? folders : files).push_back(path);
    AddMediaFiles(files);
    if (!folders.empty()) AddFolders(folders);
    if (F.Jobs.empty()) return;
    // Row 0 means no job is current, so row 1 (the first job) is chosen; a current row that exists
    // stays.
    if (F.Grid.CurrentRow() == 0) F.Grid.SetCurrentRow(1);
    if (OnPrepareAfterAdd) OnPrepareAfterAdd();
}

void TJobCommands::AddFolderClick() {
    const std::optional<std::string> folder = F.Dialogs.SelectFolder("Add Folder", F.Folders.OpenDialogFolder);
    if (!folder) return;
    F.Folders.OpenDialogFolder = *folder;
    AddFolders({*folder});
}

void TJobCommands::AddFolders(const std::vector<std::string>& AFolders) {
    for (const std::string& folder : AFolders) {
        // An unreadable folder is reported and skipped, and the other folders are still queued.
        if (!QFileInfo(QString::fromStdString(folder)).isReadable()) {
            F.Reporter.ReportError("The folder \"" + folder + "\" cannot be read.", CLM_AddFolder);
            continue;
        }
        FWaitingFolders.push_back(folder);
    }
    // The media libraries are loaded before the probing thread needs them.
    if (OnPrepareAfterAdd && !FWaitingFolders.empty()) OnPrepareAfterAdd();
    // While a worker runs, new folders wait in FWaitingFolders until its OnDone starts the next
    // run.
    if (!FAdding) StartNextFolders();
}

void TJobCommands::StartNextFolders() {
    if (FWaitingFolders.empty()) return;
    // The queue moves into the worker; clear() then leaves the moved-from vector empty for the
    // next AddFolders.
    FAdding = std::make_unique<TFolderAdding>(std::move(FWaitingFolders), true);
    FWaitingFolders.clear();
    FAdding->OnProgress = [this](int ADone, int ATotal) {
        if (OnAddingProgress) OnAddingProgress(ADone, ATotal);
    };
    // Unusable sources are skipped. Each kept job takes the catalogue's current profile and format
    // and a size estimate, and the model hears once per batch.
    FAdding->OnProbed = [this](std::vector<TProbedSource> ABatch) {
        const int before = static_cast<int>(F.Jobs.size());
        for (TProbedSource& probed : ABatch) {
            if (!probed.Usable) continue;
            TVideoFile& job = F.Jobs.emplace_back(std::move(probed.Job));
            job.ProfileInd = F.Catalogue.CurrentProfileIndex;
            job.FormatInd = F.Catalogue.CurrentFormatIndex;
            EstimateSize(job, F.Catalogue);
            F.History.AddHistoryLine("File added: " + job.Source);
        }
        if (static_cast<int>(F.Jobs.size()) == before) return;
        F.Model.JobsAppended(before, static_cast<int>(F.Jobs.size()) - 1);
        // When the list was empty before this batch, the first job becomes current and the window
        // is prepared.
        if (before == 0) {
            F.Grid.SetCurrentRow(1);
            if (OnPrepareAfterAdd) OnPrepareAfterAdd();
        }
    };
    FAdding->OnFolderDone = [this](const std::string& AFolder, int AAdded, const std::vector<TSkippedEntry>& ASkipped) {
        F.History.AddHistoryLine(FolderAddedLine(AFolder, AAdded, ASkipped));
    };
    FAdding->OnDone = [this] {
        // The thread has ended; the object goes once this call has returned.
        QTimer::singleShot(0, &F.Grid, [this] {
            // Resetting first makes AddingFolders false and frees StartNextFolders to make a new
            // worker for folders queued meanwhile; (-1, -1) tells the window this run is over.
            FAdding.reset();
            if (OnAddingProgress) OnAddingProgress(-1, -1);
            StartNextFolders();
        });
    };
    FAdding->Start();
}

void TJobCommands::StopAddingFolders() {
    // The queue is emptied first, so an OnDone still queued finds nothing to start.
    FWaitingFolders.clear();
    if (FAdding) FAdding->Stop();
    FAdding.reset();
}

void TJobCommands::Remove1Click() {
    const int row = F.Grid.CurrentRow();
    // RemoveOutcome picks one of three cases: nothing to do, clear the whole list, or remove the
    // current job.
    switch (RemoveOutcome(F.Jobs, row)) {
        case TRemoveResult::rrNothing:
            return;
        case TRemoveResult::rrClearAll:
            ClearAll1Click();
            return;
        case TRemoveResult::rrRemoveJob:
            // The pieces go while the job is still in the list; the index is checked because the
            // row comes from the grid.
            if (const int index = JobIndexOfRow(row); index >= 0 && index < static_cast<int>(F.Jobs.size()))
                DiscardPieces(F.Jobs[static_cast<std::size_t>(index)]);
            F.Model.RemoveJobOfRow(row);
            // The same row stays current, clamped to the last row; removing row 5 of 5 makes row 4
            // current.
            F.Grid.SetCurrentRow(std::min(row, GridRowCount(F.Jobs) - 1));
            return;
    }
}

void TJobCommands::ClearAll1Click() {
    // Each job's kept pieces go before the model empties the list.
    for (const TVideoFile& job : F.Jobs) DiscardPieces(job);
    F.Model.Clear();
    if (OnListCleared) OnListCleared();
}

void TJobCommands::MoveDown1Click() {
    const int row = F.Grid.CurrentRow();
    // MoveJobDown answers the job's new row, or the same row when it cannot move; only the jobs
    // between the two indexes are refreshed.
    const int moved = MoveJobDown(F.Jobs, row);
    if (moved != row) {
        F.Model.JobsChanged(JobIndexOfRow(row), JobIndexOfRow(moved));
        F.Grid.SetCurrentRow(moved);
    }
    // The viewport repaints even when nothing moved.
    F.Grid.viewport()->update();
}

void TJobCommands::MoveUp1Click() {
    const int row = F.Grid.CurrentRow();
    const int moved = MoveJobUp(F.Jobs, row);
    if (moved != row) {
        F.Model.JobsChanged(JobIndexOfRow(moved), JobIndexOfRow(row));
        F.Grid.SetCurrentRow(moved);
    }
    F.Grid.viewport()->update();
}

void TJobCommands::Rename1Click() {
    // Row 0 means no job is current, so there is nothing to rename.
    if (F.Jobs.empty() || F.Grid.CurrentRow() == 0) return;
    F.Grid.StartRename();
}

void TJobCommands::sgListClick(int ARow) {
    // The format is shown only when TakeFormatOfRow answers true.
    if (TakeFormatOfRow(F.Jobs, ARow, F.Catalogue) && OnShowCurrentFormat) OnShowCurrentFormat();
}

void TJobCommands::ApplyToAllClick(bool AChecked) {
    // Unchecking changes nothing; checking copies the current format to every job and refreshes
    // all rows.
    if (!AChecked) return;
    ApplyCurrentFormatToAll(F.Jobs, F.Catalogue);
    F.Model.AllJobsChanged();
}

void TJobCommands::FileInformation1Click() {
    const int index = JobIndexOfRow(F.Grid.CurrentRow());
    if (F.Jobs.empty() || index < 0 || index >= static_cast<int>(F.Jobs.size())) return;
    TFileInfoTexts& texts = F.FileInfoForm.Texts();
    // When the probe fails, the window is not shown.
    if (!ProbeFileInformation(F.Jobs[index].Source, F.Decoder, texts, F.History, F.Reporter)) return;
    F.FileInfoForm.ShowTexts(texts);
    F.FileInfoForm.ShowModal();
}

void TJobCommands::Tracks1Click() {
    const int index = JobIndexOfRow(F.Grid.CurrentRow());
    // With no ShowTracks handler set, the command does nothing.
    if (F.Jobs.empty() || index < 0 || index >= static_cast<int>(F.Jobs.size()) || !ShowTracks) return;
    TVideoFile& job = F.Jobs[static_cast<std::size_t>(index)];
    std::string error;
    const std::optional<std::vector<TSourceTrack>> tracks = ProbeJobTracks(job, F.Decoder, error);
    if (!tracks) {
        F.History.AddEmptyLine();
        F.History.AddHistoryLine("File load error: " + error);
        F.History.AddEmptyLine();
        F.Reporter.ReportError("The information for this media is unavailable." + error, CLM_ProbeTracks);
        return;
    }
    const TFormat* format = JobFormat(job, F.Catalogue);
    if (!format) return;
    // The row refreshes only when the Tracks window reports a changed choice.
    if (ShowTracks(job, *tracks, *format)) F.Model.JobsChanged(index, index);
}

void TJobCommands::FitIntoSize1Click() {
    const int index = JobIndexOfRow(F.Grid.CurrentRow());
    if (index < 0 || index >= static_cast<int>(F.Jobs.size()) || !F.FitSizeForm) return;
    TVideoFile& job = F.Jobs[static_cast<std::size_t>(index)];
    // The menus offer the command only where it applies; the reason is given all the same.
    if (const TFitSizeCommand state = FitSizeCommandState(&job, F.Catalogue, true); !state.Enabled) {
        F.Messages.ShowInformation(state.Hint);
        return;
    }
    // The size from before the window lets an unchanged OK, or a cancel, end here with no log line
    // and no refresh.
    const std::int64_t before = job.TargetSize;
    // The source's tracks, so that the window counts every sound track the output keeps; a source
    // that does not open is told by the conversion, the window then counts the format's one.
    std::string error;
    std::optional<std::vector<TSourceTrack>> tracks = ProbeSourceTracks(job.Source, F.Decoder, error);
    if (!F.FitSizeForm->ShowModal(job, JobFormat(job, F.Catalogue), std::move(tracks)) || job.TargetSize == before)
        return;
    // A size above zero logs "set to" with its megabytes; zero or less logs "set off".
    F.History.AddHistoryLine("Fit into size: \"" + job.SourceTitleExt + "\" " +
                             (job.TargetSize > 0 ? "set to " + MegabytesText(job.TargetSize) : std::string("set off")));
    F.Model.JobsChanged(index, index);
}

void TJobCommands::DiscardPieces(const TVideoFile& AJob) {
    // The output folder box's folder is used when OutputFolder is set, and the saved output path
    // otherwise; the log line is written only when DiscardJobPieces answers true.
    if (DiscardJobPieces(AJob, F.Catalogue, OutputFolder ? OutputFolder() : F.Folders.OutputPath))
        F.History.AddHistoryLine("Removed the kept pieces of \"" + AJob.SourceTitleExt + "\"");
}

void TJobCommands::ConvertFromStartClick() {
    const int index = JobIndexOfRow(F.Grid.CurrentRow());
    if (index < 0 || index >= static_cast<int>(F.Jobs.size())) return;
    TVideoFile& job = F.Jobs[static_cast<std::size_t>(index)];
    DiscardPieces(job);
    job.DonePercent = 0;
    // Stopped or interrupted jobs go back to waiting; other states keep theirs, and progress
    // always restarts at 0.
    if (job.State == TJobState::jsStopped || job.State == TJobState::jsInterrupted) job.State = TJobState::jsWaiting;
    F.Model.JobsChanged(index, index);
    // The list converts through OnConvert after the row is refreshed.
    if (OnConvert) OnConvert();
}

}  // namespace vidorra
