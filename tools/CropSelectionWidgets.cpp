/*
 * Paints the selection's handle and line widgets, moves them, and turns mouse presses on a handle
 * into drag callbacks. A handle drags only while OnPress agreed, each move reports its distance
 * from the press point, and a left release always calls OnRelease. PlaceSelection puts every
 * widget where the TCropSelection says.
 */
#include "CropSelectionWidgets.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

namespace vidorra {

namespace {

Qt::CursorShape CursorOf(TCropHandle AHandle) {
    switch (AHandle) {
        case szLeftTop:
        // Opposite corners share one diagonal cursor; the middle handles get a vertical or
        // horizontal one.
        case szRightBottom: return Qt::SizeFDiagCursor;
        case szLeftBottom:
        case szRightTop: return Qt::SizeBDiagCursor;
        case szTopMiddle:
        case szBottomMiddle: return Qt::SizeVerCursor;
        case szLeftMiddle:
        case szRightMiddle: return Qt::SizeHorCursor;
    }
    // This is reached only for a value outside the enum's eight handles.
    return Qt::ArrowCursor;
}

// Above the picture the player paints into the parent's native window.
void MakeNativeChild(QWidget* AWidget) {
    AWidget->setAttribute(Qt::WA_NativeWindow);
    // The paint events fill every pixel, so Qt can skip erasing the widget first.
    AWidget->setAttribute(Qt::WA_OpaquePaintEvent);
}

}  // namespace

TCropHandleWidget::TCropHandleWidget(TCropHandle AHandle, QWidget* AParent) : QWidget(AParent), FHandle(AHandle) {
    MakeNativeChild(this);
    setFixedSize(CropHandleWidth, CropHandleHeight);
    setCursor(CursorOf(AHandle));
}

void TCropHandleWidget::paintEvent(QPaintEvent*) {
    // White like the selection's lines, with a black rim so that it shows on light pictures too.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // The white rectangle is inset by one pixel on each side, leaving a one-pixel black rim.
    painter.fillRect(rect().adjusted(1, 1, -1, -1), Qt::white);
}

void TCropHandleWidget::mousePressEvent(QMouseEvent* AEvent) {
    if (AEvent->button() != Qt::LeftButton) return;
    // Without an OnPress callback, no drag ever starts.
    FDragging = OnPress && OnPress(FHandle);
    FPressPoint = AEvent->position().toPoint();
}

void TCropHandleWidget::mouseMoveEvent(QMouseEvent* AEvent) {
    if (!FDragging || !OnDrag) return;
    const QPoint delta = AEvent->position().toPoint() - FPressPoint;
    // A move that comes back to the press point is not reported.
    if (!delta.isNull()) OnDrag(FHandle, delta);
}

void TCropHandleWidget::mouseReleaseEvent(QMouseEvent* AEvent) {
    if (AEvent->button() != Qt::LeftButton) return;
    FDragging = false;
    if (OnRelease) OnRelease(FHandle);
}

TDottedLine::TDottedLine(QWidget* AParent) : QWidget(AParent) {
    MakeNativeChild(this);
    // Lines ignore the mouse, so clicks pass through them to the preview below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TDottedLine::paintEvent(QPaintEvent*) {
    // Two white pixels, two black ones: a dotted line that shows on any picture.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const bool horizontal = width() >= height();
    const int length = horizontal ? width() : height();
    // For a line of length 10, pixels 0-1, 4-5 and 8-9 are white and 2-3 and 6-7 stay black.
    for (int i = 0; i < length; i += 4) {
        if (horizontal)
            painter.fillRect(i, 0, 2, height(), Qt::white);
        else
            painter.fillRect(0, i, width(), 2, Qt::white);
    }
}

void PlaceSelection(const TCropSelection& ASelection, TCropHandleWidget* const (&AHandles)[CropHandleCount],
                    TDottedLine* const (&ALines)[CropLineCount]) {
    for (int i = 0; i < CropHandleCount; ++i) {
        const TPanelPoint at = ASelection.Handle(static_cast<TCropHandle>(i));
        AHandles[i]->move(at.X, at.Y);
    }
    for (int i = 0; i < CropLineCount; ++i) {
        const TWidgetRect line = ASelection.Line(static_cast<TCropLine>(i));
        // A width or height of 0 would hide the widget, so both are raised to at least 1.
        ALines[i]->setGeometry(line.Left, line.Top, std::max(line.Width, 1), std::max(line.Height, 1));
    }
}

}  // namespace vidorra
