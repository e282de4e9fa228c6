// The job grid (`sgList`): a row-selecting table over the job list model, 20-pixel rows, light
// grey separators at the right edge of every column over the grid's full height, the one-line
// editor `edDestinationTitle` that renames a job in place over its "Destination" cell, and the
// grid's context menu. Rows here are grid rows: row r shows job r - 1, 0 when nothing is current.
#pragma once

#include <QTableView>

#include <functional>

#include "JobGridDelegate.h"

class QLineEdit;
class QMenu;

namespace vidorra {

class TJobListModel;

class TJobGrid : public QTableView {
    Q_OBJECT
public:
    TJobGrid(TJobListModel& AModel, const TGridPictures& APictures, QWidget* AParent = nullptr);

    // The current grid row (1 for the first job), 0 when no job is current.
    int CurrentRow() const;
    void SetCurrentRow(int ARow);

    // Places the editor over the "Destination" cell of the current row, filled with the job's
    // title, all of it selected and focused. Nothing without a current job.
    void StartRename();
    bool Renaming() const;

    QLineEdit* edDestinationTitle;
    QMenu* ContextMenu = nullptr;  // shown on a right click

    // A click on a row, or a move to another row with the keys (after it became current): sgListClick.
    std::function<void(int ARow)> OnRowClick;
    // The editor's text became a job's title.
    std::function<void(int AJobIndex)> OnRenamed;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void contextMenuEvent(QContextMenuEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void scrollContentsBy(int ADx, int ADy) override;

private:
    void FinishRename();
    void PlaceEditor();

    TJobListModel& FModel;
    TJobGridDelegate FDelegate;
    int FRenamedJob = -1;
    bool FPressedOnRow = false;
};

}  // namespace vidorra
