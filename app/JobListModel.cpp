/*
 * Presents the shared job list as a five-column table without owning it. FRowCount is the row
 * count the views have been told, and it changes only between begin and end notifications. data
 * checks the list's live size instead, so a row the views still know but the list has lost returns
 * nothing. Cell texts come from CellText, which serves both the display and the tool tips, and two
 * extra roles carry the state and the done percentage for the delegate. Jobs are appended to the
 * list first and then announced through JobsAppended; removal and clearing change the list inside
 * the model's own notifications.
 */
#include "JobListModel.h"

#include <QColor>
#include <QLocale>

#include <algorithm>

#include "Catalogue.h"
#include "FormatName.h"
#include "JobListCommands.h"
#include "TargetSize.h"

namespace vidorra {

namespace {
// The captions are indexed by TColumn, so their order must match the enum.
const char* const ColumnHeaders[TJobListModel::ColumnCount] = {"Source", "Length", "Size", "Destination", "Format"};
}

TJobListModel::TJobListModel(TJobList& AJobs, const TCatalogue& ACatalogue, QObject* AParent)
    : QAbstractTableModel(AParent), FJobs(AJobs), FCatalogue(ACatalogue), FRowCount(static_cast<int>(AJobs.size())) {}

// The table is flat: a valid parent has no children.
int TJobListModel::rowCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : FRowCount; }

int TJobListModel::columnCount(const QModelIndex& AParent) const { return AParent.isValid() ? 0 : ColumnCount; }

QString TJobListModel::CellText(const TVideoFile& AJob, const TCatalogue& ACatalogue, int AColumn) {
    switch (AColumn) {
        case colSource:
            return QString::fromStdString(AJob.SourceTitleExt);
        case colLength:
            return QString::fromStdString(LengthText(AJob.TrimmedLength));
        case colSize:
            // Fixed notation, two decimals, the locale's decimal separator; a job fitted into a
            // size shows that size, marked as the most it takes.
            if (AJob.TargetSize > 0)
                return QStringLiteral("\u2264 ") + QString::fromStdString(MegabytesText(
                                                        AJob.TargetSize, QLocale().decimalPoint().at(0).toLatin1()));
            // The estimate is shown with two decimals in the current locale, for example 12.5 as
            // "12.50 MB" in English or "12,50 MB" in German. A TargetSize above 0 takes precedence
            // and is shown instead.
            return QLocale().toString(AJob.EstimatedSize, 'f', 2) + QStringLiteral(" MB");
        case colDestination:
            return QString::fromStdString(AJob.DestinationTitle);
        case colFormat: {
            // A format the catalogue lacks shows FormatNotInCatalogueText instead of a name, and
            // is shown in red through ForegroundRole.
            const TFormat* format = JobFormat(AJob, ACatalogue);
            return format ? QString::fromStdString(format->FormatExt) : QString::fromLatin1(FormatNotInCatalogueText);
        }
        default:
            return {};
    }
}

QVariant TJobListModel::data(const QModelIndex& AIndex, int ARole) const {
    // The row is checked against the live list, not FRowCount, so a row read during a removal
    // comes back empty instead of out of range.
    if (!AIndex.isValid() || AIndex.row() >= static_cast<int>(FJobs.size())) return {};
    const TVideoFile& job = FJobs[AIndex.row()];
    switch (ARole) {
        case Qt::DisplayRole:
            return CellText(job, FCatalogue, AIndex.column());
        case Qt::ToolTipRole:
            // Every other column's tool tip repeats its cell text, which shows in full a name the
            // delegate has cut short.
            if (AIndex.column() != colSource) return CellText(job, FCatalogue, AIndex.column());
            // The source's path, and the job's state once it has one.
            if (job.State == TJobState::jsWaiting) return QString::fromStdString(job.Source);
            return QString::fromStdString(job.Source + "\n" + JobStateText(job, true));
        case StateRole:
            // The state is sent as an int, and the delegate casts it back to TJobState.
            return static_cast<int>(job.State);
        case DonePercentRole:
            return job.DonePercent;
        case Qt::ForegroundRole:
            // Greyed until the saved list's check opened its source again (JobListKeeper).
            if (job.SourceUnchecked) return QColor(Qt::gray);
            // A format the catalogue does not have stands out (its text is long for the column;
            // the tooltip shows it whole).
            if (AIndex.column() == colFormat && !JobFormat(job, FCatalogue)) return QColor(Qt::red);
            return {};
        case Qt::TextAlignmentRole:
            return AIndex.column() == colLength || AIndex.column() == colSize
                       ? QVariant::fromValue(Qt::AlignCenter)
                       : QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant TJobListModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const {
    // Only horizontal sections 0 to ColumnCount - 1 have captions; rows have no header.
    if (AOrientation != Qt::Horizontal || ASection < 0 || ASection >= ColumnCount) return {};
    if (ARole == Qt::DisplayRole) return QString::fromLatin1(ColumnHeaders[ASection]);
    if (ARole == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
    return {};
}

void TJobListModel::JobsAppended(int AFirst, int ALast) {
    // An empty range (ALast below AFirst) announces nothing.
    if (ALast < AFirst) return;
    beginInsertRows(QModelIndex(), AFirst, ALast);
    // FRowCount takes the list's new size inside the insert notification, so views see it once
    // endInsertRows runs.
    FRowCount = static_cast<int>(FJobs.size());
    endInsertRows();
}

void TJobListModel::RemoveJobOfRow(int ARow) {
    // ARow is a grid row, which JobIndexOfRow turns into a model row, for example grid row 5 into
    // job 4. An index outside the known rows removes nothing, and the list itself changes only
    // between beginRemoveRows and endRemoveRows.
    const int index = JobIndexOfRow(ARow);
    if (index < 0 || index >= FRowCount) return;
    beginRemoveRows(QModelIndex(), index, index);
    vidorra::RemoveJobOfRow(FJobs, ARow);
    FRowCount = static_cast<int>(FJobs.size());
    endRemoveRows();
}

void TJobListModel::Clear() {
    beginResetModel();
    FJobs.clear();
    FRowCount = 0;
    endResetModel();
}

void TJobListModel::JobsChanged(int AFirst, int ALast) {
    // The range is clamped to the known rows, so AllJobsChanged on an empty list (0 to -1) emits
    // nothing and a too-large ALast is cut short. Each changed row spans all columns.
    AFirst = std::max(AFirst, 0);
    ALast = std::min(ALast, FRowCount - 1);
    if (AFirst <= ALast) emit dataChanged(index(AFirst, 0), index(ALast, ColumnCount - 1));
}

}  // namespace vidorra
