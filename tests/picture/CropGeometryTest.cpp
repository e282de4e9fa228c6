// The crop window's arithmetic over its 319 x 222 previews: the picture rectangle, the handles for
// the boxes' values and back, dragging and snapping handles, the enlarged output preview and the
// margins "Apply" stores.
#include <gtest/gtest.h>

#include "CropGeometry.h"

namespace vidorra {
namespace {

constexpr int PW = 319;
constexpr int PH = 222;
constexpr float Aspect4x3 = 1.3333334f;
constexpr float Aspect16x9 = 1.7777778f;

TEST(CropGeometry, PictureRectangleFitsTheFrameAtItsOwnProportions) {
    struct TCase {
        int W, H;
        TPanelRect Expected;
    };
    const TCase cases[] = {
        {320, 240, {12, 0, 308, 222}},   // pillarbox: 296 wide, 11.5 each side (half to even)
        {720, 576, {21, 0, 298, 222}},   // 277.5 wide
        {100, 400, {132, 0, 187, 222}},  // a tall frame
        {1920, 1080, {0, 21, 319, 201}},  // letterbox: 179.4 high
        {642, 360, {0, 22, 319, 200}},
        {319, 222, {0, 0, 319, 222}},  // the panel's own proportions fill it
    };
    for (const TCase& c : cases) EXPECT_EQ(PictureRectangle(PW, PH, c.W, c.H), c.Expected) << c.W << "x" << c.H;
}

TEST(CropGeometry, MappingFitsTheFrameForEachAspectSetting) {
    struct TCase {
        float A;
        double X0, Y0, X1, Y1;  // the frame's corners 0,0 and W,H in the panel
    };
    // A 320 x 240 frame.
    const TCase cases[] = {
        {0, 11.5, 0, 307.5, 222},                      // its own 4:3, pillarboxed
        {-1, 0, 0, 319, 222},                          // stretched to the panel
        {Aspect16x9, 0, 21.28125, 319, 200.71875},     // 16:9, letterboxed
        {Aspect4x3, 11.5, 0, 307.5, 222},              // 4:3 as the frame's own
    };
    for (const TCase& c : cases) {
        const TCropMapping mapping(320, 240, PW, PH, c.A);
        EXPECT_NEAR(mapping.ToPanelX(0), c.X0, 1e-4) << c.A;
        EXPECT_NEAR(mapping.ToPanelY(0), c.Y0, 1e-4) << c.A;
        EXPECT_NEAR(mapping.ToPanelX(320), c.X1, 1e-4) << c.A;
        EXPECT_NEAR(mapping.ToPanelY(240), c.Y1, 1e-4) << c.A;
    }
    // Back to source pixels, rounded to the nearest.
    const TCropMapping mapping(320, 240, PW, PH, 0);
    EXPECT_EQ(mapping.ToSourceX(11.5), 0);
    EXPECT_EQ(mapping.ToSourceX(307.5), 320);
    EXPECT_EQ(mapping.ToSourceX(12), 1);  // (12 - 11.5) x 320 / 296 = 0.54
    EXPECT_EQ(mapping.ToSourceY(111), 120);
    EXPECT_THROW(TCropMapping(0, 0, PW, PH, 0), EGeometryError);  // no frame yet
}

TEST(CropGeometry, MarginsAndBoxes) {
    // No margins: the whole frame.
    EXPECT_EQ(EditsFromMargins({0, 0, 0, 0}, 1920, 1080), (TCropEdits{0, 0, 1920, 1080}));
    EXPECT_EQ(EditsFromMargins({8, 10, 16, 20}, 720, 576), (TCropEdits{8, 10, 696, 546}));
    EXPECT_EQ(MarginsFromEdits({8, 10, 696, 546}, 720, 576), (TCropMargins{8, 10, 16, 20}));
    // A selection typed past the frame's right edge stores a negative right margin.
    EXPECT_EQ(MarginsFromEdits({100, 0, 320 - 50, 240}, 320, 240), (TCropMargins{100, 0, -50, 0}));
}

TEST(CropGeometry, HandlesAndLinesForTheBoxes) {
    struct TCase {
        int W, H;
        TCropEdits Edits;
        TCropSelection Expected;
    };
    const TCase cases[] = {
        {320, 240, {0, 0, 320, 240}, {8, -4, 304, 218}},       // the whole pillarboxed frame
        {1920, 1080, {0, 0, 1920, 1080}, {-4, 17, 315, 197}},  // the whole letterboxed frame
        {1920, 1080, {480, 270, 960, 540}, {76, 62, 235, 152}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TCropSelection::FromEdits(c.Edits, TCropMapping(c.W, c.H, PW, PH, 0)), c.Expected)
            << c.W << "x" << c.H;

    // Corners share coordinates, middle handles sit at the truncated half, lines join the centres.
    const TCropSelection s{8, -4, 303, 218};
    EXPECT_EQ(s.Handle(szLeftTop), (TPanelPoint{8, -4}));
    EXPECT_EQ(s.Handle(szRightBottom), (TPanelPoint{303, 218}));
    EXPECT_EQ(s.Handle(szLeftBottom), (TPanelPoint{8, 218}));
    EXPECT_EQ(s.Handle(szRightTop), (TPanelPoint{303, -4}));
    EXPECT_EQ(s.Handle(szTopMiddle), (TPanelPoint{8 + 147, -4}));  // 295 / 2 truncated
    EXPECT_EQ(s.Handle(szBottomMiddle), (TPanelPoint{155, 218}));
    EXPECT_EQ(s.Handle(szLeftMiddle), (TPanelPoint{8, -4 + 111}));
    EXPECT_EQ(s.Handle(szRightMiddle), (TPanelPoint{303, 107}));
    EXPECT_EQ(s.Line(lntop), (TWidgetRect{12, 0, 295, 1}));
    EXPECT_EQ(s.Line(lnBottom), (TWidgetRect{12, 222, 295, 1}));
    EXPECT_EQ(s.Line(lnleft), (TWidgetRect{12, 0, 1, 222}));
    EXPECT_EQ(s.Line(lnright), (TWidgetRect{307, 0, 1, 222}));
}

TEST(CropGeometry, HandlesBackToTheBoxes) {
    struct TCase {
        int W, H;
        TCropSelection Selection;
        TCropEdits Expected;
    };
    const TCase cases[] = {
        // The picture rectangle's own edges: its left edge at 12 is half a panel pixel inside.
        {320, 240, {8, -4, 304, 218}, {1, 0, 320, 240}},
        {320, 240, {82, 52, 230, 162}, {81, 61, 160, 118}},
        // Above the letterboxed picture: the boxes limit what comes back.
        {1920, 1080, {-4, 17, 315, 197}, {0, -2, 1920, 1084}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Selection.ToEdits(TCropMapping(c.W, c.H, PW, PH, 0)), c.Expected) << c.W << "x" << c.H;
}

TEST(CropGeometry, DraggingAHandleOntoTheOppositeOneStopsEightPixelsShort) {
    const TPanelRect picture = PictureRectangle(PW, PH, 320, 240);  // 12, 0, 308, 222
    const TCropSelection start{8, -4, 304, 218};

    // Just short of szRightBottom: allowed, then kept 8 pixels from it in each direction.
    TCropSelection s = start;
    ASSERT_TRUE(s.Drag(szLeftTop, 304 - 8 - 1, 218 + 4 - 1));
    s.Adjust(szLeftTop, picture);
    EXPECT_EQ(s, (TCropSelection{304 - 8, 218 - 8, 304, 218}));

    // Reaching or passing it: the whole move is ignored.
    for (const auto& [dx, dy] : {std::pair{296, 222}, std::pair{400, 100}, std::pair{100, 400}, std::pair{296, 10}}) {
        s = start;
        EXPECT_FALSE(s.Drag(szLeftTop, dx, dy)) << dx << "," << dy;
        EXPECT_EQ(s, start);
    }

    // The same rules for the other corners and the edges, each against its opposite.
    struct TCase {
        TCropHandle Handle;
        int Dx, Dy;
        bool Allowed;
        TCropSelection Expected;  // after the adjustment
    };
    const TCase cases[] = {
        {szRightBottom, -295, -221, true, {8, -4, 16, 4}},
        {szRightBottom, -296, -100, false, start},
        {szLeftBottom, 295, -221, true, {296, -4, 304, 4}},
        {szLeftBottom, 10, -222, false, start},
        {szRightTop, -295, 221, true, {8, 210, 16, 218}},
        {szRightTop, -296, 10, false, start},
        {szTopMiddle, 50, 221, true, {8, 210, 304, 218}},  // edge handles move only across the edge
        {szTopMiddle, 0, 222, false, start},
        {szBottomMiddle, 50, -221, true, {8, -4, 304, 4}},
        {szLeftMiddle, 295, 50, true, {296, -4, 304, 218}},
        {szLeftMiddle, 296, 0, false, start},
        {szRightMiddle, -295, 50, true, {8, -4, 16, 218}},
        {szRightMiddle, -300, 0, false, start},
    };
    for (const TCase& c : cases) {
        s = start;
        EXPECT_EQ(s.Drag(c.Handle, c.Dx, c.Dy), c.Allowed) << "handle " << c.Handle;
        if (c.Allowed) s.Adjust(c.Handle, picture);
        EXPECT_EQ(s, c.Expected) << "handle " << c.Handle << " by " << c.Dx << "," << c.Dy;
    }
}

TEST(CropGeometry, AHandleDraggedIntoTheBarsSnapsToThePictureEdge) {
    // 1920 x 1080 in the panel: bands above 21 and below 201. 16:9 at 4:3 in a pillarbox: 12..308.
    const TPanelRect letterbox = PictureRectangle(PW, PH, 1920, 1080);
    TCropSelection s{76, 62, 235, 152};
    ASSERT_TRUE(s.Drag(szLeftTop, -70, -60));
    s.Adjust(szLeftTop, letterbox);
    EXPECT_EQ(s.Handle(szLeftTop), (TPanelPoint{6, letterbox.Top - CropHandleCentre}));
    ASSERT_TRUE(s.Drag(szBottomMiddle, 0, 100));
    s.Adjust(szBottomMiddle, letterbox);
    EXPECT_EQ(s.Bottom, letterbox.Bottom - CropHandleCentre);
    ASSERT_TRUE(s.Drag(szRightTop, 200, 0));
    s.Adjust(szRightTop, letterbox);
    EXPECT_EQ(s.Right, letterbox.Right - CropHandleCentre);

    const TPanelRect pillarbox = PictureRectangle(PW, PH, 320, 240);
    TCropSelection p{82, 52, 230, 162};
    ASSERT_TRUE(p.Drag(szLeftMiddle, -200, 0));
    p.Adjust(szLeftMiddle, pillarbox);
    EXPECT_EQ(p.Left, pillarbox.Left - CropHandleCentre);
    EXPECT_EQ(p.Top, 52);  // the other edges stay
    EXPECT_EQ(p.Right, 230);
}

TEST(CropGeometry, PreviewAreaShowsExactlyTheSelectionEnlarged) {
    struct TCase {
        int W, H;
        float A;
        TCropEdits Edits;
        TPreviewArea Expected;  // Panel2 inside Panel1, the surface inside Panel2
    };
    const TCase cases[] = {
        // The whole frame at its own proportions: the pillarboxed picture, not enlarged.
        {320, 240, 0, {0, 0, 320, 240}, {{12, 0, 296, 222}, {-12, 0, 319, 222}}},
        // "Full Screen" with the whole frame fills the frame panel, whatever the proportions.
        {320, 240, -1, {0, 0, 320, 240}, {{0, 0, 319, 222}, {0, 0, 319, 222}}},
        {1920, 1080, -1, {0, 0, 1920, 1080}, {{0, 0, 319, 222}, {0, 0, 319, 222}}},
        {100, 400, -1, {0, 0, 100, 400}, {{0, 0, 319, 222}, {0, 0, 319, 222}}},
        // The middle quarter at 16:9: twice as large, moved so that the selection fills Panel2.
        {320, 240, Aspect16x9, {80, 60, 160, 120}, {{0, 22, 319, 179}, {-160, -132, 638, 444}}},
        {1920, 1080, 0, {480, 270, 960, 540}, {{0, 22, 319, 179}, {-160, -132, 638, 444}}},
        // The left half: a tall Panel2, the surface at its own size.
        {320, 240, 0, {0, 0, 160, 240}, {{86, 0, 148, 222}, {-12, 0, 319, 222}}},
        {1920, 1080, Aspect4x3, {0, 0, 1920, 1080}, {{12, 0, 296, 222}, {-11, 0, 319, 222}}},
    };
    for (const TCase& c : cases) {
        const TCropMapping mapping(c.W, c.H, PW, PH, c.A);
        EXPECT_EQ(PreviewArea(c.Edits, mapping, PW, PH), c.Expected) << c.W << "x" << c.H << " aspect " << c.A;
    }
    // An empty selection cannot be enlarged.
    EXPECT_THROW(PreviewArea({10, 10, 0, 0}, TCropMapping(320, 240, PW, PH, 0), PW, PH), EGeometryError);
    EXPECT_THROW(PreviewArea({10, 10, 50, 0}, TCropMapping(320, 240, PW, PH, 0), PW, PH), EGeometryError);
}

TEST(CropGeometry, ATinySelectionKeepsTheSurfaceWithinTheLargestSize) {
    // One source pixel would need a surface 240 times the panel; it is enlarged as far as allowed
    // and its centre shows at Panel2's centre.
    const TCropMapping mapping(320, 240, PW, PH, 0);
    for (const TCropEdits& edits : {TCropEdits{0, 0, 1, 1}, TCropEdits{160, 120, 1, 1}, TCropEdits{319, 239, 1, 1},
                                    TCropEdits{100, 100, 2, 1}}) {
        const TPreviewArea area = PreviewArea(edits, mapping, PW, PH);
        EXPECT_LE(area.Surface.Width, MaximumPreviewSurfaceSide);
        EXPECT_LE(area.Surface.Height, MaximumPreviewSurfaceSide);
        EXPECT_GE(area.Surface.Width, MaximumPreviewSurfaceSide - 1);
        const double zoom = double(area.Surface.Width) / PW;
        const double centreX = (mapping.ToPanelX(edits.Left + edits.Width / 2.0)) * zoom + area.Surface.Left;
        const double centreY = (mapping.ToPanelY(edits.Top + edits.Height / 2.0)) * zoom + area.Surface.Top;
        EXPECT_NEAR(centreX, area.Panel2.Width / 2.0, 1.0) << edits.Left;
        EXPECT_NEAR(centreY, area.Panel2.Height / 2.0, 1.0) << edits.Top;
    }
    // A selection of about 20 panel pixels still shows exactly, enlarged 11 times.
    const TPreviewArea area = PreviewArea({960, 540, 120, 120}, TCropMapping(1920, 1080, PW, PH, 0), PW, PH);
    EXPECT_EQ(area, (TPreviewArea{{48, 0, 222, 222}, {-1776, -1236, 3552, 2472}}));
}

}  // namespace
}  // namespace vidorra
