// The selection drawn over the crop window's left preview: eight size handles and four dotted
// lines. The player paints the picture straight into the preview's native window, so these are
// native child windows of it: the window system keeps them above the picture.
#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>

#include "CropGeometry.h"

namespace vidorra {

// One 8 x 9 size handle with the resize cursor of its direction. A press starts a drag when the
// owner agrees; every mouse movement while dragging is passed on as the distance from the press
// point (in the handle's own coordinates, so a handle that follows the drag reports only the
// movement that is left).
class TCropHandleWidget : public QWidget {
public:
    TCropHandleWidget(TCropHandle AHandle, QWidget* AParent);

    TCropHandle Handle() const { return FHandle; }

    std::function<bool(TCropHandle)> OnPress;  // answers whether the drag starts
    std::function<void(TCropHandle, QPoint ADelta)> OnDrag;
    std::function<void(TCropHandle)> OnRelease;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    TCropHandle FHandle;
    bool FDragging = false;
    QPoint FPressPoint;
};

// A dotted white line one pixel thick (horizontal or vertical by its shape).
class TDottedLine;

// Puts the handles and lines where ASelection has them (lines at least one pixel thick).
void PlaceSelection(const TCropSelection& ASelection, TCropHandleWidget* const (&AHandles)[CropHandleCount],
                    TDottedLine* const (&ALines)[CropLineCount]);

class TDottedLine : public QWidget {
public:
    explicit TDottedLine(QWidget* AParent);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
};

}  // namespace vidorra
