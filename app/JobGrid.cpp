/*
 * Shows the job list model as a table with single whole-row selection, and keeps a line editor
 * over the viewport for renaming. Grid rows count from 1 and model rows from 0, so CurrentRow and
 * SetCurrentRow convert through RowOfJobIndex and JobIndexOfRow. A rename runs from StartRename,
 * through the editor's event filter, to FinishRename, which writes the title into the model's job
 * and raises OnRenamed. The mouse and key handlers report row changes through OnRowClick.
 */
#include "JobGrid.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

#include "JobListCommands.h"
#include "JobListModel.h"
#include "MainLayout.h"

namespace vidorra {

TJobGrid::TJobGrid(TJobListModel& AModel, const TGridPictures& APictures, QWidget* AParent)
    : QTableView(AParent), FModel(AModel), FDelegate(APictures) {
    setObjectName(QStringLiteral("sgList"));
    setHorizontalHeader(new TJobGridHeader(APictures, this));
    setModel(&FModel);
    setItemDelegate(&FDelegate);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(layout::GridRowHeight);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);  // column sizing allowed
    // The last column takes what is left, so the five columns fit the grid without a scroll bar.
    horizontalHeader()->setSectionResizeMode(TJobListModel::ColumnCount - 1, QHeaderView::Stretch);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The table never opens editors of its own; renaming goes only through edDestinationTitle.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // A child of the viewport, so its geometry is in viewport coordinates, as visualRect gives
    // them.
    edDestinationTitle = new QLineEdit(viewport());
    edDestinationTitle->setObjectName(QStringLiteral("edDestinationTitle"));
    edDestinationTitle->setFrame(false);
    edDestinationTitle->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid #f57c00; border-radius: 0px; "
                                                     "padding: 0px 4px; background: #ffffff; }"));
    edDestinationTitle->hide();
    // Focus loss and the Return, Enter and Escape keys reach eventFilter.
    edDestinationTitle->installEventFilter(this);
}

int TJobGrid::CurrentRow() const {
    const QModelIndex current = currentIndex();
    // No valid current index gives 0; otherwise model row 0 becomes grid row 1.
    return current.isValid() ? RowOfJobIndex(current.row()) : 0;
}

void TJobGrid::SetCurrentRow(int ARow) {
    const int index = JobIndexOfRow(ARow);
    // Rows with no job, row 0 included, are ignored and the current index stays.
    if (index < 0 || index >= FModel.rowCount()) return;
    // The current column is kept; with no current index, column() is -1 and column 0 is used.
    const int column = std::max(currentIndex().column(), 0);
    setCurrentIndex(FModel.index(index, column));
    selectRow(index);
}

bool TJobGrid::Renaming() const { return edDestinationTitle->isVisible(); }

void TJobGrid::StartRename() {
    const int index = JobIndexOfRow(CurrentRow());
    if (index < 0 || index >= static_cast<int>(FModel.Jobs().size())) return;
    // The job index is kept so the editor can be placed again on scrolling and Escape can restore
    // the title.
    FRenamedJob = index;
    PlaceEditor();
    edDestinationTitle->setText(QString::fromStdString(FModel.Jobs()[index].DestinationTitle));
    edDestinationTitle->show();
    edDestinationTitle->setFocus(Qt::OtherFocusReason);
    edDestinationTitle->selectAll();
}

void TJobGrid::PlaceEditor() {
    if (FRenamedJob < 0) return;
    const QRect cell = visualRect(FModel.index(FRenamedJob, TJobListModel::colDestination));
    // The cell's left edge, one pixel above its top, as wide as the "Destination" column.
    edDestinationTitle->setGeometry(cell.left(), cell.top() - 1, columnWidth(TJobListModel::colDestination),
                                    cell.height() + 2);
}

void TJobGrid::FinishRename() {
    if (!edDestinationTitle->isVisible()) return;
    // Hidden first, so a second call (the focus loss that follows Return) returns at the check
    // above.
    edDestinationTitle->hide();
    // The title goes to the job of the current row, unchecked (the conversion checks names).
    const int index = JobIndexOfRow(CurrentRow());
    FRenamedJob = -1;
    if (index < 0 || index >= static_cast<int>(FModel.Jobs().size())) return;
    // The title is taken as typed, even when empty.
    FModel.Jobs()[index].DestinationTitle = edDestinationTitle->text().toStdString();
    FModel.JobsChanged(index, index);
    if (OnRenamed) OnRenamed(index);
}

bool TJobGrid::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == edDestinationTitle) {
        if (AEvent->type() == QEvent::FocusOut) {
            FinishRename();
        } else if (AEvent->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(AEvent)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                FinishRename();
                setFocus(Qt::OtherFocusReason);
                // Returning true keeps the key from both the editor and the grid.
                return true;
            }
            if (key == Qt::Key_Escape) {  // leaves the title as it was
                // Escape puts the stored title back in the editor, so FinishRename writes the old
                // title and still raises OnRenamed.
                if (FRenamedJob >= 0 && FRenamedJob < static_cast<int>(FModel.Jobs().size()))
                    edDestinationTitle->setText(QString::fromStdString(FModel.Jobs()[FRenamedJob].DestinationTitle));
                FinishRename();
                setFocus(Qt::OtherFocusReason);
                return true;
            }
        }
    }
    return QTableView::eventFilter(AWatched, AEvent);
}

void TJobGrid::mousePressEvent(QMouseEvent* AEvent) {
    const QModelIndex at = indexAt(AEvent->position().toPoint());
    // Kept so that a release counts only a press that began on a cell.
    FPressedOnRow = at.isValid();
    QTableView::mousePressEvent(AEvent);
    // A left press on a Destination cell makes its row current and opens the editor at once.
    if (AEvent->button() == Qt::LeftButton && at.isValid() && at.column() == TJobListModel::colDestination) {
        SetCurrentRow(RowOfJobIndex(at.row()));
        StartRename();
    }
}

void TJobGrid::mouseReleaseEvent(QMouseEvent* AEvent) {
    QTableView::mouseReleaseEvent(AEvent);
    // Runs after the table's own handling, so the current row is already updated; row 0 reports
    // nothing.
    if (FPressedOnRow && AEvent->button() == Qt::LeftButton && CurrentRow() > 0 && OnRowClick) OnRowClick(CurrentRow());
    FPressedOnRow = false;
}

void TJobGrid::keyPressEvent(QKeyEvent* AEvent) {
    const int before = CurrentRow();
    QTableView::keyPressEvent(AEvent);
    // Only a key that moved the current row to a job reports it.
    if (CurrentRow() != before && CurrentRow() > 0 && OnRowClick) OnRowClick(CurrentRow());
}

void TJobGrid::contextMenuEvent(QContextMenuEvent* AEvent) {
    // The position is mapped into the viewport before the cell is found; a click outside any cell
    // keeps the current row and still opens the menu.
    const QModelIndex at = indexAt(viewport()->mapFrom(this, AEvent->pos()));
    if (at.isValid()) SetCurrentRow(RowOfJobIndex(at.row()));
    if (ContextMenu) ContextMenu->popup(AEvent->globalPos());
}

void TJobGrid::scrollContentsBy(int ADx, int ADy) {
    QTableView::scrollContentsBy(ADx, ADy);
    // The editor follows its cell while the table scrolls.
    if (Renaming()) PlaceEditor();
}

void TJobGrid::paintEvent(QPaintEvent* AEvent) {
    QTableView::paintEvent(AEvent);
    // One-pixel separators at the right edge of every column, over the grid's full height.
    QPainter painter(viewport());
    painter.setPen(QColor::fromRgb(GridLineColour));
    const int height = viewport()->height();
    for (int column = 0; column < FModel.columnCount(); ++column) {
        // x is the column's last pixel; a column at 100 that is 80 wide gives x = 179.
        const int x = columnViewportPosition(column) + columnWidth(column) - 1;
        painter.drawLine(x, 0, x, height);
    }
}

}  // namespace vidorra
