// What the crop window's tests share: dragging a selection handle with the mouse.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

namespace vidorra::test {

// A mouse drag of a handle by ADelta: press near its centre, one movement, release.
inline void DragHandle(QWidget* AHandle, QPoint ADelta) {
    const QPointF start(4, 4);
    const QPointF end = start + QPointF(ADelta);
    QMouseEvent press(QEvent::MouseButtonPress, start, AHandle->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(AHandle, &press);
    QMouseEvent move(QEvent::MouseMove, end, AHandle->mapToGlobal(end), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(AHandle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, AHandle->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(AHandle, &release);
}

}  // namespace vidorra::test
