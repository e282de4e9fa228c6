/*
 * Keeps the whole text in FFullText and shows it cut to fit the contents width, redone on each new
 * text and on each resize.
 */
#include "ElidedLabel.h"

#include <QResizeEvent>

namespace vidorra {

TElidedLabel::TElidedLabel(QWidget* AParent) : QLabel(AParent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setMinimumWidth(1);
    // The ignored horizontal policy lets layouts shrink the label below its text's width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void TElidedLabel::SetFullText(const QString& AText) {
    FFullText = AText;
    setToolTip(AText);
    Elide();
}

void TElidedLabel::resizeEvent(QResizeEvent* AEvent) {
    QLabel::resizeEvent(AEvent);
    Elide();
}

void TElidedLabel::Elide() { setText(fontMetrics().elidedText(FFullText, Qt::ElideRight, contentsRect().width())); }

}  // namespace vidorra
