#include "JobCommands.h"

#include "Catalogue.h"
#include "FileDialogs.h"
#include "FileInfoForm.h"
#include "FileInformation.h"
#include "JobGrid.h"
#include "JobListCommands.h"
#include "JobListModel.h"
#include "JobProbe.h"
#include "Settings.h"

namespace vidorra {

bool TJobCommands::AddMediaFile(const std::string& APath) {
    const int before = static_cast<int>(F.Jobs.size());
    if (!vidorra::AddMediaFile(APath, F.Decoder, F.Catalogue, F.Jobs, F.History, F.Messages)) return false;
    F.Model.JobsAppended(before, static_cast<int>(F.Jobs.size()) - 1);
    return true;
}

void TJobCommands::AddButtonClick() {
    const std::vector<std::string> files = F.Dialogs.OpenFiles("Open file", F.OpenDialogFilter, F.Folders.OpenDialogFolder);
    if (files.empty()) return;
    // The folder of the first file selected in this run is what the settings keep.
    F.Folders.OpenDialogFirstFile = files.front();
    const std::size_t slash = files.front().rfind('/');
    if (slash != std::string::npos) F.Folders.OpenDialogFolder = files.front().substr(0, slash);
    if (OnPrepareAfterAdd) OnPrepareAfterAdd();
    for (const std::string& file : files) AddMediaFile(file);
    if (!F.Jobs.empty()) {
        F.Grid.SetCurrentRow(GridRowCount(F.Jobs) - 1);
        F.Grid.scrollToBottom();
    }
}

void TJobCommands::DropFiles(const std::vector<std::string>& APaths) {
    for (const std::string& path : APaths) AddMediaFile(path);
    if (F.Jobs.empty()) return;
    if (F.Grid.CurrentRow() == 0) F.Grid.SetCurrentRow(1);
    if (OnPrepareAfterAdd) OnPrepareAfterAdd();
}

void TJobCommands::Remove1Click() {
    const int row = F.Grid.CurrentRow();
    switch (RemoveOutcome(F.Jobs, row)) {
        case TRemoveResult::rrNothing:
            return;
        case TRemoveResult::rrClearAll:
            ClearAll1Click();
            return;
        case TRemoveResult::rrRemoveJob:
            F.Model.RemoveJobOfRow(row);
            F.Grid.SetCurrentRow(std::min(row, GridRowCount(F.Jobs) - 1));
            return;
    }
}

void TJobCommands::ClearAll1Click() {
    F.Model.Clear();
    if (OnListCleared) OnListCleared();
}

void TJobCommands::MoveDown1Click() {
    const int row = F.Grid.CurrentRow();
    const int moved = MoveJobDown(F.Jobs, row);
    if (moved != row) {
        F.Model.JobsChanged(JobIndexOfRow(row), JobIndexOfRow(moved));
        F.Grid.SetCurrentRow(moved);
    }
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
    if (F.Jobs.empty() || F.Grid.CurrentRow() == 0) return;
    F.Grid.StartRename();
}

void TJobCommands::sgListClick(int ARow) {
    if (TakeFormatOfRow(F.Jobs, ARow, F.Catalogue) && OnShowCurrentFormat) OnShowCurrentFormat();
}

void TJobCommands::ApplyToAllClick(bool AChecked) {
    if (!AChecked) return;
    ApplyCurrentFormatToAll(F.Jobs, F.Catalogue);
    F.Model.AllJobsChanged();
}

void TJobCommands::FileInformation1Click() {
    const int index = JobIndexOfRow(F.Grid.CurrentRow());
    if (F.Jobs.empty() || index < 0 || index >= static_cast<int>(F.Jobs.size())) return;
    TFileInfoTexts& texts = F.FileInfoForm.Texts();
    if (!ProbeFileInformation(F.Jobs[index].Source, F.Decoder, texts, F.History, F.Reporter)) return;
    F.FileInfoForm.ShowTexts(texts);
    F.FileInfoForm.ShowModal();
}

}  // namespace vidorra
