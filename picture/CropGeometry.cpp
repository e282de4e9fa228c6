/*
 * Maps between source pixels, panel pixels and stored margins for the crop window.
 * PictureRectangle and TCropMapping fit a frame into a panel. The selection holds its handles'
 * top-left positions, so each conversion to or from the mapping adds or subtracts CropHandleCentre
 * to work on handle centres. A drag is Drag, which refuses crossing moves, followed by Adjust,
 * which clamps the moved edges into the picture rectangle and keeps them apart. PreviewArea
 * derives the output preview from the selection's edits through the same mapping.
 */
#include "CropGeometry.h"

#include <algorithm>

namespace vidorra {

namespace {

int Limited(int AValue, int ALow, int AHigh) { return std::max(ALow, std::min(AValue, AHigh)); }

// The new position of one edge of the selection after a drag: the handle's centre pushed back into
// [ALow, AHigh] (the picture's extent), then kept MinimumSelectionSize from the opposite edge's
// centre, on the side given by ABeforeOpposite.
int AdjustedEdge(int AEdge, int AOpposite, int ALow, int AHigh, bool ABeforeOpposite) {
    // Example for a left edge: Left 100, Right 104, so the opposite centre is 108 and the clamped
    // centre 104. Since 108 - 104 = 4 is under 8, the centre becomes 100 and the edge 96. The gap
    // is applied after the clamp, so it may place the edge outside [ALow, AHigh].
    int centre = Limited(AEdge + CropHandleCentre, ALow, AHigh);
    const int opposite = AOpposite + CropHandleCentre;
    if (ABeforeOpposite && opposite - centre < MinimumSelectionSize) centre = opposite - MinimumSelectionSize;
    if (!ABeforeOpposite && centre - opposite < MinimumSelectionSize) centre = opposite + MinimumSelectionSize;
    return centre - CropHandleCentre;
}

// The edges a handle moves.
struct THandleEdges {
    bool Left, Top, Right, Bottom;
};

THandleEdges EdgesOf(TCropHandle AHandle) {
    switch (AHandle) {
        case szLeftTop: return {true, true, false, false};
        case szRightBottom: return {false, false, true, true};
        case szLeftBottom: return {true, false, false, true};
        case szRightTop: return {false, true, true, false};
        case szTopMiddle: return {false, true, false, false};
        case szBottomMiddle: return {false, false, false, true};
        case szLeftMiddle: return {true, false, false, false};
        case szRightMiddle: return {false, false, true, false};
    }
    // Values outside the eight handles move no edge, so Drag and Adjust leave the selection as it
    // was.
    return {false, false, false, false};
}

}  // namespace

TPanelRect PictureRectangle(int APanelWidth, int APanelHeight, int AFrameWidth, int AFrameHeight) {
    TPanelRect rect;
    const double panelWidth = APanelWidth, panelHeight = APanelHeight;
    // The panel is proportionally wider when its width exceeds the frame's width scaled to the
    // panel's height. Example: panel 400 x 200, frame 100 x 100: 400 > 200, scale 2, shown width
    // 200, so Left 100, Right 300, Bottom 200.
    if (panelWidth > CheckedDivide(static_cast<double>(AFrameWidth) * panelHeight, AFrameHeight)) {
        const double scale = CheckedDivide(panelHeight, AFrameHeight);
        const double shownWidth = AFrameWidth * scale;
        rect.Left = NearestInt((panelWidth - shownWidth) / 2);
        rect.Top = 0;
        rect.Right = NearestInt((panelWidth - shownWidth) / 2 + shownWidth);
        rect.Bottom = NearestInt(AFrameHeight * scale);
    } else {
        const double scale = CheckedDivide(panelWidth, AFrameWidth);
        const double shownHeight = AFrameHeight * scale;
        rect.Left = 0;
        rect.Top = NearestInt((panelHeight - shownHeight) / 2);
        rect.Right = NearestInt(AFrameWidth * scale);
        rect.Bottom = NearestInt((panelHeight - shownHeight) / 2 + shownHeight);
    }
    return rect;
}

TCropMapping::TCropMapping(int AFrameWidth, int AFrameHeight, int APanelWidth, int APanelHeight, float AAspect)
    : FFrameWidth(AFrameWidth), FFrameHeight(AFrameHeight), FPanelWidth(APanelWidth), FPanelHeight(APanelHeight) {
    // The panel proportion is taken first, so a zero panel height raises before anything else;
    // with A = 0 a zero frame height raises from CheckedDivide with that function's own message.
    const double panelProportion = CheckedDivide(APanelWidth, APanelHeight);
    double proportion;
    if (AAspect > 0)
        proportion = AAspect;
    else if (AAspect < 0)
        proportion = panelProportion;
    else
        proportion = CheckedDivide(AFrameWidth, AFrameHeight);
    // ToPanelWidth and ToPanelHeight divide by the frame sizes unchecked, so a zero size is
    // refused here for every aspect setting.
    if (FFrameWidth == 0 || FFrameHeight == 0) throw EGeometryError("Floating point division by zero");
    if (panelProportion > proportion) {  // the panel is wider: the picture fills its height
        FShownHeight = APanelHeight;
        FShownWidth = APanelHeight * proportion;
    } else if (panelProportion < proportion) {
        // Example: a 400 x 300 panel (1.33) and a 1920 x 1080 frame at A = 0 (1.78) give a shown
        // area of 400 x 225, so FMarginY is 37.5 and FMarginX 0.
        FShownWidth = APanelWidth;
        FShownHeight = APanelWidth / proportion;
    } else {
        FShownWidth = APanelWidth;
        FShownHeight = APanelHeight;
    }
    FMarginX = (APanelWidth - FShownWidth) / 2;
    FMarginY = (APanelHeight - FShownHeight) / 2;
}

int TCropMapping::ToSourceX(double APanelX) const {
    return NearestInt(CheckedDivide((APanelX - FMarginX) * FFrameWidth, FShownWidth));
}

int TCropMapping::ToSourceY(double APanelY) const {
    // With the 400 x 300 panel and 1920 x 1080 frame, panel y 150 gives (150 - 37.5) * 1080 / 225
    // = 540, rounded half to even by NearestInt.
    return NearestInt(CheckedDivide((APanelY - FMarginY) * FFrameHeight, FShownHeight));
}

TCropEdits EditsFromMargins(const TCropMargins& AMargins, int AFrameWidth, int AFrameHeight) {
    // Width and height are what remains after both margins: margins 0:140:0:140 on 1920 x 1080
    // give edits 0, 140, 1920, 800, and MarginsFromEdits undoes this exactly.
    return {AMargins.Left, AMargins.Top, AFrameWidth - AMargins.Right - AMargins.Left,
            AFrameHeight - AMargins.Bottom - AMargins.Top};
}

TCropMargins MarginsFromEdits(const TCropEdits& AEdits, int AFrameWidth, int AFrameHeight) {
    return {AEdits.Left, AEdits.Top, AFrameWidth - AEdits.Width - AEdits.Left,
            AFrameHeight - AEdits.Height - AEdits.Top};
}

TCropSelection TCropSelection::FromEdits(const TCropEdits& AEdits, const TCropMapping& AMapping) {
    TCropSelection selection;
    selection.Left = NearestInt(AMapping.ToPanelX(AEdits.Left)) - CropHandleCentre;
    selection.Top = NearestInt(AMapping.ToPanelY(AEdits.Top)) - CropHandleCentre;
    // The far edge is mapped as a position (Left + Width, summed as double so the sum cannot
    // overflow int), not as a mapped length, so both edges round alike.
    selection.Right = NearestInt(AMapping.ToPanelX(static_cast<double>(AEdits.Left) + AEdits.Width)) - CropHandleCentre;
    selection.Bottom = NearestInt(AMapping.ToPanelY(static_cast<double>(AEdits.Top) + AEdits.Height)) - CropHandleCentre;
    return selection;
}

TCropEdits TCropSelection::ToEdits(const TCropMapping& AMapping) const {
    const int left = AMapping.ToSourceX(Left + CropHandleCentre);
    const int top = AMapping.ToSourceY(Top + CropHandleCentre);
    const int right = AMapping.ToSourceX(Right + CropHandleCentre);
    const int bottom = AMapping.ToSourceY(Bottom + CropHandleCentre);
    // Each centre is mapped and rounded on its own, so the width is the difference of two rounded
    // edges, not a rounded length.
    return {left, top, right - left, bottom - top};
}

TPanelPoint TCropSelection::Handle(TCropHandle AHandle) const {
    // The half truncates toward zero: a width of 9 puts the middle handle 4 pixels from Left.
    const int middleX = Left + (Right - Left) / 2;
    const int middleY = Top + (Bottom - Top) / 2;
    switch (AHandle) {
        case szLeftTop: return {Left, Top};
        case szRightBottom: return {Right, Bottom};
        case szLeftBottom: return {Left, Bottom};
        case szRightTop: return {Right, Top};
        case szTopMiddle: return {middleX, Top};
        case szBottomMiddle: return {middleX, Bottom};
        case szLeftMiddle: return {Left, middleY};
        case szRightMiddle: return {Right, middleY};
    }
    return {};
}

TWidgetRect TCropSelection::Line(TCropLine ALine) const {
    const int width = Right - Left, height = Bottom - Top;
    switch (ALine) {
        // Each line starts at a corner centre, is one pixel thick and spans Right - Left or Bottom
        // - Top, the distance between corner centres.
        case lntop: return {Left + CropHandleCentre, Top + CropHandleCentre, width, 1};
        case lnBottom: return {Left + CropHandleCentre, Bottom + CropHandleCentre, width, 1};
        case lnleft: return {Left + CropHandleCentre, Top + CropHandleCentre, 1, height};
        case lnright: return {Right + CropHandleCentre, Top + CropHandleCentre, 1, height};
    }
    return {};
}

bool TCropSelection::Drag(TCropHandle AHandle, int ADeltaX, int ADeltaY) {
    const THandleEdges edges = EdgesOf(AHandle);
    // The move is made on a copy so that a refused move leaves this selection untouched; a middle
    // handle has one edge, so its other delta is dropped.
    TCropSelection moved = *this;
    if (edges.Left) moved.Left += ADeltaX;
    if (edges.Right) moved.Right += ADeltaX;
    if (edges.Top) moved.Top += ADeltaY;
    if (edges.Bottom) moved.Bottom += ADeltaY;
    // Equal edges count as crossing, so opposite handles stay at least one panel pixel apart.
    if ((edges.Left || edges.Right) && moved.Left >= moved.Right) return false;
    if ((edges.Top || edges.Bottom) && moved.Top >= moved.Bottom) return false;
    *this = moved;
    return true;
}

void TCropSelection::Adjust(TCropHandle AHandle, const TPanelRect& APicture) {
    const THandleEdges edges = EdgesOf(AHandle);
    // No handle moves both edges of an axis, so each moved edge is measured against an opposite
    // edge that stays put.
    if (edges.Left) Left = AdjustedEdge(Left, Right, APicture.Left, APicture.Right, true);
    if (edges.Right) Right = AdjustedEdge(Right, Left, APicture.Left, APicture.Right, false);
    if (edges.Top) Top = AdjustedEdge(Top, Bottom, APicture.Top, APicture.Bottom, true);
    if (edges.Bottom) Bottom = AdjustedEdge(Bottom, Top, APicture.Top, APicture.Bottom, false);
}

TPreviewArea PreviewArea(const TCropEdits& AEdits, const TCropMapping& AMapping, int AFrameWidth, int AFrameHeight) {
    const double panelWidth = AMapping.PanelWidth(), panelHeight = AMapping.PanelHeight();
    const double x0 = AMapping.ToPanelX(AEdits.Left), y0 = AMapping.ToPanelY(AEdits.Top);
    const double cw = AMapping.ToPanelWidth(AEdits.Width), ch = AMapping.ToPanelHeight(AEdits.Height);

    TPreviewArea area;
    double zoom;
    // CheckedDivide(cw, ch) raises for an empty selection, which also guards the later unchecked
    // divide by ch.
    if (CheckedDivide(panelWidth, panelHeight) >= CheckedDivide(cw, ch)) {
        area.Panel2.Height = AFrameHeight;
        // Panel2 fills the frame panel's height at the selection's proportions, centred across;
        // the zoom makes the selection as tall as the panel.
        area.Panel2.Width = NearestInt(AFrameHeight * cw / ch);
        area.Panel2.Top = 0;
        area.Panel2.Left = NearestInt(AFrameWidth / 2.0 - area.Panel2.Width / 2.0);
        zoom = CheckedDivide(panelHeight, ch);
    } else {
        area.Panel2.Width = AFrameWidth;
        area.Panel2.Height = NearestInt(CheckedDivide(AFrameWidth * ch, cw));
        area.Panel2.Left = 0;
        area.Panel2.Top = NearestInt(AFrameHeight / 2.0 - area.Panel2.Height / 2.0);
        zoom = CheckedDivide(panelWidth, cw);
    }

    // Example: a 400 x 300 panel with a selection of 200 x 100 panel pixels at (50, 40): 1.33 < 2,
    // so the zoom is 400 / 200 = 2, the surface 800 x 600, placed at (-100, -80) so the
    // selection's corner meets Panel2's.
    area.Surface.Width = NearestInt(panelWidth * zoom);
    area.Surface.Height = NearestInt(panelHeight * zoom);
    if (area.Surface.Width <= MaximumPreviewSurfaceSide && area.Surface.Height <= MaximumPreviewSurfaceSide) {
        area.Surface.Left = -NearestInt(x0 * zoom);
        area.Surface.Top = -NearestInt(y0 * zoom);
        return area;
    }
    // Too small a selection to enlarge fully: as far as the largest surface allows, its centre at
    // Panel2's centre.
    zoom = std::min(MaximumPreviewSurfaceSide / panelWidth, MaximumPreviewSurfaceSide / panelHeight);
    area.Surface.Width = NearestInt(panelWidth * zoom);
    area.Surface.Height = NearestInt(panelHeight * zoom);
    // Here the selection's enlarged centre is put at Panel2's centre, not its corner at Panel2's
    // corner.
    area.Surface.Left = -NearestInt((x0 + cw / 2) * zoom - area.Panel2.Width / 2.0);
    area.Surface.Top = -NearestInt((y0 + ch / 2) * zoom - area.Panel2.Height / 2.0);
    return area;
}

}  // namespace vidorra
