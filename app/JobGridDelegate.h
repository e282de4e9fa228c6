// Paints the job grid: the header bar picture under the centred column captions, white data
// cells, the selected-row picture across the current row, the film icon before each source name,
// centred length and size, left-aligned destination and format, every text on one line with an
// ellipsis at its end.
#pragma once

#include <QHeaderView>
#include <QImage>
#include <QStyledItemDelegate>

namespace vidorra {

// The skin pictures the grid draws with (null pictures: plain colours instead).
struct TGridPictures {
    QImage HeaderBar;    // "tablecolumncaptionbar.bmp"
    QImage SelectedRow;  // "tablerow.bmp"
    QImage FilmIcon;     // "filmicon.bmp"
};

inline constexpr QRgb GridLineColour = 0xFFDBDBDB;  // red, green and blue 219

class TJobGridDelegate : public QStyledItemDelegate {
public:
    explicit TJobGridDelegate(const TGridPictures& APictures, QObject* AParent = nullptr);
    void paint(QPainter* APainter, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override;

private:
    const TGridPictures& FPictures;
};

class TJobGridHeader : public QHeaderView {
public:
    explicit TJobGridHeader(const TGridPictures& APictures, QWidget* AParent = nullptr);

protected:
    void paintSection(QPainter* APainter, const QRect& ARect, int ALogicalIndex) const override;

private:
    const TGridPictures& FPictures;
};

}  // namespace vidorra
