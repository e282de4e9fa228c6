#include "JobListKeeper.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>

#include <exception>

#include "BottomPanel.h"
#include "CodeLineMarks.h"
#include "ErrorReporter.h"
#include "FFDecode.h"
#include "FFUtilsThread.h"
#include "JobGrid.h"
#include "JobListModel.h"
#include "UserMessages.h"

namespace vidorra {

namespace {

// The source is still a file the decoder opens.
bool SourceUsable(TCustomDecoder& ADecoder, const std::string& ASource) {
    if (!QFileInfo(QString::fromStdString(ASource)).isFile()) return false;
    try {
        const bool loaded = ADecoder.LoadFile(ASource);
        ADecoder.CloseFile();
        return loaded;
    } catch (const std::exception&) {  // the decoder's libraries are missing: the file is there
        return true;
    }
}

}  // namespace

TJobListKeeper::TJobListKeeper(const TLinks& ALinks, const std::string& AFile, QObject* AParent)
    : QObject(AParent), F(ALinks), FFile(AFile) {
    FTimer.setSingleShot(true);
    FTimer.setInterval(SaveDelayMs);
    connect(&FTimer, &QTimer::timeout, this, [this] { Write(false); });
}

void TJobListKeeper::Restore() {
    // Another Vidorra of this user keeps the list: this one neither reads nor writes it.
    if (!FFile.Claim()) return;
    const TJobListReading reading = FFile.Read();
    if (reading.Result == TJobListRead::lrDamaged || reading.Result == TJobListRead::lrNewer) {
        Tell(UnreadableListMessage(reading), true);
    } else if (reading.Result == TJobListRead::lrRead) {
        TSavedJobList saved = reading.List;
        ResolveFormatNames(saved, F.Catalogue);
        const TRestoredJobList restored =
            JobsToRestore(saved, [this](const std::string& ASource) { return SourceUsable(F.Probe, ASource); });
        const TSavedJobList& list = restored.List;
        if (!list.Jobs.empty()) {
            const int first = static_cast<int>(F.Jobs.size());
            F.Jobs.insert(F.Jobs.end(), list.Jobs.begin(), list.Jobs.end());
            F.Model.JobsAppended(first, static_cast<int>(F.Jobs.size()) - 1);
            F.Panel.edOutput->setText(QString::fromStdString(list.OutputFolder));
            F.Panel.edOutput->setCursorPosition(0);
            F.Panel.chMerge->setChecked(list.Merge);
            F.Panel.chApplyToAll->setChecked(list.ApplyToAll);
            if (OnJobsRestored) OnJobsRestored();
            F.Grid.SetCurrentRow(list.CurrentRow);
        }
        if (const std::string leftOut = LeftOutMessage(restored.LeftOut); !leftOut.empty()) Tell(leftOut, false);
    }
    FWriter = std::make_unique<TJobListWriter>(FFile, [this](bool AWritten, const std::string& AError) {
        PostToThreadOf(this, [this, AWritten, AError] { Written(AWritten, AError); });
    });
    FollowChanges();
    // From now on the file is that of a running program (a crash brings everything back).
    Changed();
}

void TJobListKeeper::FollowChanges() {
    QAbstractItemModel* model = &F.Model;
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
    if (!FClosed && FFile.Writable() && !FTimer.isActive()) FTimer.start();
}

void TJobListKeeper::Close() {
    if (FClosed) return;
    FTimer.stop();
    Write(true);
    if (FWriter) FWriter->Flush();
    FClosed = true;
}

void TJobListKeeper::SaveBeforeShutdown() {
    if (FClosed) return;
    FTimer.stop();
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
    list.CurrentRow = F.Grid.CurrentRow();
    return list;
}

void TJobListKeeper::Write(bool AClosedNormally) {
    if (FClosed || !FWriter || !FFile.Writable()) return;
    TSavedJobList list = Snapshot();
    list.ClosedNormally = AClosedNormally;
    QByteArray text = JobListText(list);
    if (text == FHandedOver) return;
    FHandedOver = text;
    FWriter->Write(std::move(text));
}

void TJobListKeeper::Written(bool AWritten, const std::string& AError) {
    if (AWritten) {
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
