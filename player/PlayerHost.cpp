#include "PlayerHost.h"

#include <QCloseEvent>
#include <QMouseEvent>

namespace vidorra {

TPlayerHost::TPlayerHost(QWidget* AParent) : QWidget(AParent) {
    setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
}

TPlayerHost::~TPlayerHost() {
    if (FWatchedWindow) FWatchedWindow->removeEventFilter(this);
}

std::uintptr_t TPlayerHost::NativeHandle() const { return static_cast<std::uintptr_t>(winId()); }

void TPlayerHost::ClientSize(int& AWidth, int& AHeight) const {
    const QSize size = DeviceSize();
    AWidth = size.width();
    AHeight = size.height();
}

QSize TPlayerHost::DeviceSize() const {
    // Rounded as Qt sizes the native window.
    const qreal ratio = devicePixelRatioF();
    return QSize(qRound(width() * ratio), qRound(height() * ratio));
}

void TPlayerHost::paintEvent(QPaintEvent*) {
    // The player draws the picture and the black bands beside it again (while playing the next
    // picture follows anyway, but not in the bands).
    if (FPlayer) FPlayer->RepaintScreen();
}

void TPlayerHost::mousePressEvent(QMouseEvent* AEvent) {
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(AEvent);
}

void TPlayerHost::mouseReleaseEvent(QMouseEvent* AEvent) {
    setFocus(Qt::MouseFocusReason);
    QWidget::mouseReleaseEvent(AEvent);
}

void TPlayerHost::closeEvent(QCloseEvent* AEvent) { AEvent->ignore(); }

void TPlayerHost::moveEvent(QMoveEvent* AEvent) {
    if (FPlayer) FPlayer->UpdateScreenPosition();
    QWidget::moveEvent(AEvent);
}

void TPlayerHost::showEvent(QShowEvent* AEvent) {
    // Moves of the top-level window move this window on the screen too.
    QWidget* top = window();
    if (top != this && top != FWatchedWindow) {
        if (FWatchedWindow) FWatchedWindow->removeEventFilter(this);
        FWatchedWindow = top;
        top->installEventFilter(this);
    }
    QWidget::showEvent(AEvent);
}

bool TPlayerHost::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == FWatchedWindow && AEvent->type() == QEvent::Move && FPlayer) FPlayer->UpdateScreenPosition();
    return QWidget::eventFilter(AWatched, AEvent);
}

}  // namespace vidorra
