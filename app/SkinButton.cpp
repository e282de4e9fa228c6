/*
 * Keeps two icons built from the skin pictures and swaps them as the mouse enters and leaves;
 * FOver remembers which one shows, so new pictures keep the current hover state.
 */
#include "SkinButton.h"

#include <QEnterEvent>
#include <QPixmap>

namespace vidorra {

TSkinButton::TSkinButton(QWidget* AParent) : QToolButton(AParent) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void TSkinButton::SetPictures(const QImage& ANormal, const QImage& AOver) {
    FNormal = ANormal.isNull() ? QIcon() : QIcon(QPixmap::fromImage(ANormal));
    // Without an over picture the normal icon stands in for it, so hovering shows no change.
    FOverIcon = AOver.isNull() ? FNormal : QIcon(QPixmap::fromImage(AOver));
    if (!ANormal.isNull()) setIconSize(ANormal.deviceIndependentSize().toSize());
    ShowPicture(FOver);
}

void TSkinButton::ShowPicture(bool AOver) {
    FOver = AOver;
    setIcon(AOver ? FOverIcon : FNormal);
}

void TSkinButton::enterEvent(QEnterEvent* AEvent) {
    ShowPicture(true);
    QToolButton::enterEvent(AEvent);
}

void TSkinButton::leaveEvent(QEvent* AEvent) {
    ShowPicture(false);
    QToolButton::leaveEvent(AEvent);
}

}  // namespace vidorra
