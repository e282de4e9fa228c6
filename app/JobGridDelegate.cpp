/*
 * Draws the job grid's cells and header sections by hand. TJobGridDelegate::paint fills each cell,
 * with the selected-row picture or a fallback colour when the row is selected and white otherwise.
 * It then takes the pen colour from the model's foreground role, lays out the text for each column
 * and, for jobs that are converting, stopped or interrupted, draws a share line along the row's
 * foot. TJobGridHeader paints each section the same way over the header picture. Both keep a
 * reference to one TGridPictures, so that struct must outlive them, and a null picture switches to
 * a plain fill.
 */
#include "JobGridDelegate.h"

#include <QPainter>

#include "JobListModel.h"
#include "JobStateBadge.h"
#include "MainLayout.h"

namespace vidorra {

namespace {
void DrawElided(QPainter* APainter, const QRect& ARect, Qt::Alignment AAlignment, const QString& AText,
                Qt::TextElideMode AMode = Qt::ElideRight) {
    // The text is cut to the rectangle's width using the painter's current font, so the font must
    // be set before the call, as paint does. Qt::TextSingleLine keeps a newline in the text from
    // wrapping it.
    const QString text = APainter->fontMetrics().elidedText(AText, AMode, ARect.width());
    APainter->drawText(ARect, static_cast<int>(AAlignment | Qt::TextSingleLine), text);
}
}  // namespace

TJobGridDelegate::TJobGridDelegate(const TGridPictures& APictures, QObject* AParent)
    : QStyledItemDelegate(AParent), FPictures(APictures) {}

void TJobGridDelegate::paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const {
    // The painter is saved here and restored at the end so the pen and font set below do not carry
    // over into the next cell drawn with the same painter.
    APainter->save();
    const QRect cell = AOption.rect;
    if (AOption.state & QStyle::State_Selected) {
        if (FPictures.SelectedRow.isNull()) APainter->fillRect(cell, QColor(0xFF, 0xD9, 0xAE));
        else APainter->drawImage(cell, FPictures.SelectedRow);
    } else {
        APainter->fillRect(cell, Qt::white);
    }
    // A restored job whose source is not checked yet is greyed (the model gives its colour).
    const QVariant colour = AIndex.data(Qt::ForegroundRole);
    // Without a colour from the model (an empty QVariant, the usual case) the text is black; the
    // model gives grey for an unchecked source and red for a format missing from the catalogue.
    APainter->setPen(colour.canConvert<QColor>() ? colour.value<QColor>() : QColor(Qt::black));
    APainter->setFont(AOption.font);
    const QString text = AIndex.data(Qt::DisplayRole).toString();
    switch (AIndex.column()) {
        case TJobListModel::colSource:
            if (!FPictures.FilmIcon.isNull()) APainter->drawImage(cell.topLeft() + QPoint(2, 1), FPictures.FilmIcon);
            // The badge box is 10 x 10 at 11 right and 9 down from the cell's corner, so for a
            // cell at (0, 40) it covers x 11 to 20 and y 49 to 58; the name text below starts 23
            // pixels in, past it.
            PaintJobStateBadge(*APainter, QRect(cell.left() + 11, cell.top() + 9, 10, 10),
                               static_cast<TJobState>(AIndex.data(TJobListModel::StateRole).toInt()));
            DrawElided(APainter, cell.adjusted(23, 2, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
            break;
        case TJobListModel::colLength:
        case TJobListModel::colSize:
            // Length and size are centred between 2-pixel margins.
            DrawElided(APainter, cell.adjusted(2, 0, -2, 0), Qt::AlignCenter, text);
            break;
        case TJobListModel::colDestination:
            // A long title keeps its end in view: the number a run gives a colliding one, "(2)".
            DrawElided(APainter, cell.adjusted(5, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text, Qt::ElideMiddle);
            break;
        default:
            DrawElided(APainter, cell.adjusted(5, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
            break;
    }
    // How much of a job converted in chunks is kept, along the row's foot.
    const TJobState state = static_cast<TJobState>(AIndex.data(TJobListModel::StateRole).toInt());
    // The share line appears only in these three states, so a converted or failed job shows none
    // even if the model still reports a percentage.
    if (state == TJobState::jsConverting || state == TJobState::jsStopped || state == TJobState::jsInterrupted) {
        // The share is measured against the whole row, from x 0 to the view widget's width (or to
        // the cell's right edge without a widget), and PaintJobShare clips it to this cell. Each
        // column therefore paints its own part of one continuous line: in a 600-pixel view at 50 %
        // the line is 300 wide, and a cell from 200 to 399 paints 200 to 299.
        const QRect row(0, cell.top(), AOption.widget ? AOption.widget->width() : cell.right() + 1, cell.height());
        PaintJobShare(*APainter, row, cell, AIndex.data(TJobListModel::DonePercentRole).toInt());
    }
    APainter->restore();
}

QSize TJobGridDelegate::sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const {
    // The width comes from the base class and the height is fixed to layout::GridRowHeight, the
    // same height the header is given.
    return QSize(QStyledItemDelegate::sizeHint(AOption, AIndex).width(), layout::GridRowHeight);
}

TJobGridHeader::TJobGridHeader(const TGridPictures& APictures, QWidget* AParent)
    : QHeaderView(Qt::Horizontal, AParent), FPictures(APictures) {
    // Clicks on a section do nothing and the current column is not highlighted; the header's
    // height matches the rows'.
    setSectionsClickable(false);
    setHighlightSections(false);
    setFixedHeight(layout::GridRowHeight);
    setMinimumSectionSize(16);
}

void TJobGridHeader::paintSection(QPainter* APainter, const QRect& ARect, int ALogicalIndex) const {
    APainter->save();
    if (FPictures.HeaderBar.isNull()) APainter->fillRect(ARect, QColor(0xEC, 0xE6, 0xE0));
    else APainter->drawImage(ARect, FPictures.HeaderBar);
    APainter->setPen(Qt::black);
    // Without a model the caption is empty, and only the bar and the separator line are drawn.
    const QString caption = model() ? model()->headerData(ALogicalIndex, Qt::Horizontal).toString() : QString();
    DrawElided(APainter, ARect.adjusted(2, 0, -2, 0), Qt::AlignCenter, caption);
    // The column separator runs on through the header.
    APainter->setPen(QColor::fromRgb(GridLineColour));
    APainter->drawLine(ARect.right(), ARect.top(), ARect.right(), ARect.bottom());
    APainter->restore();
}

}  // namespace vidorra
