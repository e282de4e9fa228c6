// The arithmetic of the crop window: where a source picture shows inside a preview panel, the
// selection rectangle with its eight handles, dragging a handle, the selection in source pixels
// and as the margins a job stores, and the geometry of the enlarged output preview. Toolkit-free:
// the window places its widgets from these values; failures raise EGeometryError
// (PictureGeometry.h) as the conversion's bars arithmetic does.
#pragma once

#include "PictureGeometry.h"

namespace vidorra {

// A rectangle by its edges, in panel pixels (the picture rectangle of a preview panel).
struct TPanelRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TPanelRect&) const = default;
};

// A widget's place inside its parent.
struct TWidgetRect {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TWidgetRect&) const = default;
};

struct TPanelPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TPanelPoint&) const = default;
};

// Where a W x H frame shows inside a PW x PH panel at its own proportions, fitted and centred:
// filling the height when the panel is proportionally wider (left and right rounded from the
// centred position), else filling the width.
TPanelRect PictureRectangle(int APanelWidth, int APanelHeight, int AFrameWidth, int AFrameHeight);

// Source pixels to panel pixels and back for a player's aspect setting A: the frame is fitted into
// the panel with the proportion W / H (A = 0), the panel's own (A < 0, stretched) or A (A > 0),
// centred, the spare space split into two equal margins. Panel points are fractional; source
// points come back as the nearest integer.
class TCropMapping {
public:
    TCropMapping(int AFrameWidth, int AFrameHeight, int APanelWidth, int APanelHeight, float AAspect);

    double ToPanelX(double AX) const { return ToPanelWidth(AX) + FMarginX; }
    double ToPanelY(double AY) const { return ToPanelHeight(AY) + FMarginY; }
    // A length in source pixels as panel pixels.
    double ToPanelWidth(double AWidth) const { return AWidth * FShownWidth / FFrameWidth; }
    double ToPanelHeight(double AHeight) const { return AHeight * FShownHeight / FFrameHeight; }
    int ToSourceX(double APanelX) const;
    int ToSourceY(double APanelY) const;

    int FrameWidth() const { return FFrameWidth; }
    int FrameHeight() const { return FFrameHeight; }
    int PanelWidth() const { return FPanelWidth; }
    int PanelHeight() const { return FPanelHeight; }

private:
    int FFrameWidth, FFrameHeight, FPanelWidth, FPanelHeight;
    double FShownWidth = 0, FShownHeight = 0, FMarginX = 0, FMarginY = 0;
};

// The four spin boxes: the selection in source pixels.
struct TCropEdits {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TCropEdits&) const = default;
};

// What a job stores: pixels cut from each side of the source (negative when the selection
// reaches past the frame).
struct TCropMargins {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TCropMargins&) const = default;
};

// The spin boxes for a job's margins on a W x H frame (no margins: the whole frame).
TCropEdits EditsFromMargins(const TCropMargins& AMargins, int AFrameWidth, int AFrameHeight);
// The margins "Apply" stores for the spin boxes' values.
TCropMargins MarginsFromEdits(const TCropEdits& AEdits, int AFrameWidth, int AFrameHeight);

// The eight handles, numbered as the window's handle adjustment numbers them.
enum TCropHandle : int {
    szLeftTop = 0,
    szRightBottom = 1,
    szLeftBottom = 2,
    szRightTop = 3,
    szTopMiddle = 4,
    szBottomMiddle = 5,
    szLeftMiddle = 6,
    szRightMiddle = 7
};
inline constexpr int CropHandleCount = 8;
// The four dotted lines between the corner handles.
enum TCropLine : int { lntop = 0, lnBottom = 1, lnleft = 2, lnright = 3 };
inline constexpr int CropLineCount = 4;

inline constexpr int CropHandleWidth = 8;
inline constexpr int CropHandleHeight = 9;
// A handle's centre is its position plus this in each direction.
inline constexpr int CropHandleCentre = 4;
// The closest two opposite handles' centres may come, in panel pixels.
inline constexpr int MinimumSelectionSize = 8;

// The selection rectangle in panel pixels, held as the positions of its two defining corner
// handles: szLeftTop at (Left, Top) and szRightBottom at (Right, Bottom). The other corners share
// their coordinates, each middle handle sits halfway along its edge (the half truncated) and each
// dotted line runs between corner centres.
class TCropSelection {
public:
    // The handles for the spin boxes' values (a corner handle at the mapped corner, rounded, minus
    // its centre offset).
    static TCropSelection FromEdits(const TCropEdits& AEdits, const TCropMapping& AMapping);
    // The spin boxes' values for the corner handles' centres.
    TCropEdits ToEdits(const TCropMapping& AMapping) const;

    TPanelPoint Handle(TCropHandle AHandle) const;
    TWidgetRect Line(TCropLine ALine) const;

    // Moves AHandle by the mouse movement (corners both ways, middle handles only across their
    // edge). The move is refused, and nothing changes, when it would reach or pass the opposite
    // handle; answers whether it was made.
    bool Drag(TCropHandle AHandle, int ADeltaX, int ADeltaY);
    // After a drag of AHandle: its centre is pushed back into the picture rectangle, then kept at
    // least MinimumSelectionSize pixels from the opposite edges; the neighbouring handles follow.
    void Adjust(TCropHandle AHandle, const TPanelRect& APicture);

    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TCropSelection&) const = default;
};

// The enlarged output preview: the frame panel Panel1 holds the clipping panel Panel2 in the
// selection's proportions, and Panel2 holds the right player's surface panPreview2, a panel-sized
// picture enlarged and moved so that exactly the selection shows through Panel2.
struct TPreviewArea {
    TWidgetRect Panel2;
    TWidgetRect Surface;  // panPreview2, inside Panel2
    bool operator==(const TPreviewArea&) const = default;
};

// The largest side the enlarged surface may have. Small selections (a few pixels, or values typed
// into the boxes) would otherwise ask the player for surfaces of tens of thousands of pixels, more
// than its display library can address; such a selection is shown centred, enlarged as far as this
// allows.
inline constexpr int MaximumPreviewSurfaceSide = 4096;

// The output preview for the selection AEdits, mapped with the right player's aspect setting
// (AMapping, over a panel of the left preview's size) into a frame panel of AFrameWidth x
// AFrameHeight. An empty selection raises EGeometryError.
TPreviewArea PreviewArea(const TCropEdits& AEdits, const TCropMapping& AMapping, int AFrameWidth, int AFrameHeight);

}  // namespace vidorra
