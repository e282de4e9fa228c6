// The job grid's model: a table over the main window's job list (no copies of the jobs), five
// columns "Source", "Length", "Size", "Destination", "Format", and each job's state in roles of its
// own and in the source's tool tip ("Interrupted at 63 %"). Model row i is job i, shown as grid
// row i + 1 (JobListCommands.h maps grid rows and jobs). Jobs are appended to the list and then
// announced; removals and clearing go through the model, which changes the list between its
// notifications.
#pragma once

#include <QAbstractTableModel>

#include "VideoFile.h"

namespace vidorra {

class TCatalogue;

class TJobListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colSource, colLength, colSize, colDestination, colFormat, ColumnCount };
    // The job's state (TJobState as an int) and the share of it kept in pieces, for the grid's
    // badge and share line (JobStateBadge.h).
    enum TRole { StateRole = Qt::UserRole + 1, DonePercentRole };

    TJobListModel(TJobList& AJobs, const TCatalogue& ACatalogue, QObject* AParent = nullptr);

    int rowCount(const QModelIndex& AParent = QModelIndex()) const override;
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex& AIndex, int ARole = Qt::DisplayRole) const override;
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;

    TJobList& Jobs() { return FJobs; }

    // Jobs were appended at the end (AddMediaFile).
    void JobsAppended(int AFirst, int ALast);
    // Takes grid row ARow's job out of the list.
    void RemoveJobOfRow(int ARow);
    // Empties the list.
    void Clear();
    // Fields of existing jobs changed (sizes, formats, titles; two jobs exchanged): their cells
    // are read again.
    void JobsChanged(int AFirst, int ALast);
    void AllJobsChanged() { JobsChanged(0, FRowCount - 1); }

    // The texts of a job's cells, as the grid shows them.
    static QString CellText(const TVideoFile& AJob, const TCatalogue& ACatalogue, int AColumn);

private:
    TJobList& FJobs;
    const TCatalogue& FCatalogue;
    int FRowCount = 0;  // the rows the views know of
};

}  // namespace vidorra
