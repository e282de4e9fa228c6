// What the crop window shows and reports without its widgets: the aspect list and settings, the
// right preview's filter text, the position bar's arithmetic, the report texts, and the selection
// mapped between the boxes and the panels with its failures reported.
#include <gtest/gtest.h>

#include <optional>

#include "CodeLineMarks.h"
#include "CropEditing.h"
#include "RecordingReporter.h"

namespace vidorra {
namespace {

TEST(CropEditing, AspectItemsAndTheRightPreviewsSettings) {
    EXPECT_EQ(AspectRatioItems(), (std::vector<std::string>{"Keep Original", "Full Screen", "4:3", "16:9"}));
    EXPECT_EQ(AspectSetting(0), 0.0f);
    EXPECT_EQ(AspectSetting(1), -1.0f);
    EXPECT_EQ(AspectSetting(2), 1.3333334f);
    EXPECT_EQ(AspectSetting(3), 1.7777778f);
    EXPECT_EQ(AspectSetting(4), 0.0f);
    EXPECT_EQ(AspectSetting(-1), 0.0f);
}

TEST(CropEditing, PreviewFiltersNameTheLiveValuesByKey) {
    TPreviewFilterValues values;
    values.Brightness = 10;
    values.Contrast = -20;
    values.Saturation = 35;
    values.BrightnessKey = 7;
    values.ContrastKey = 8;
    values.HueKey = 9;
    values.SaturationKey = 10;
    EXPECT_EQ(PreviewFilterText(values), "nativeeq=10:-20:7:8, nativehue=0:35:9:10");
}

TEST(CropEditing, PositionBar) {
    EXPECT_EQ(PositionBarValue(1'000'000, 4'000'000, 300), 75);
    EXPECT_EQ(PositionBarValue(3'999'999, 4'000'000, 300), 299);  // truncated
    EXPECT_EQ(PositionBarValue(3'600'000'000LL, 7'200'000'000LL, 1000), 500);  // 64-bit products
    EXPECT_EQ(PositionBarValue(5, 0, 300), 0);
    EXPECT_EQ(PositionBarTime(75, 4'000'000, 300), 1'000'000);
    EXPECT_EQ(PositionBarTime(1000, 7'200'000'000LL, 1000), 7'200'000'000LL);
    EXPECT_EQ(PositionBarTime(10, 4'000'000, 0), 0);
}

TEST(CropEditing, TypedCropValuesAreHeldWithinTheBoxsRange) {
    struct TCase {
        const char* Text;
        std::optional<int> Value;  // in a box of 0..320
    };
    const TCase cases[] = {
        {"40", 40},      {" 7 ", 7},   {"+12", 12},   {"007", 7},  {"320", 320},         {"999", 320},
        {"99999999999999999999", 320}, {"-5", 0},     {"-99999999999999999999", 0},
        {"", std::nullopt}, {"-", std::nullopt}, {"12a", std::nullopt}, {"1 2", std::nullopt}, {"4.5", std::nullopt},
    };
    for (const TCase& c : cases) EXPECT_EQ(TypedCropValue(c.Text, 0, 320), c.Value) << '"' << c.Text << '"';
}

TEST(CropEditing, ReportTexts) {
    EXPECT_EQ(AspectText(0.0f), "0");
    EXPECT_EQ(AspectText(-1.0f), "-1");
    EXPECT_EQ(AspectText(1.3333334f), "1.33333337306976");
    EXPECT_EQ(AspectText(1.7777778f), "1.77777779102325");
    EXPECT_EQ(SelectionAreaErrorText(true, 720, 576, 0.0f),
              "Error painting Selection Area with edited values. BitmapWidth=720; BitmapHeight=576; AspectRatio=0");
    EXPECT_EQ(SelectionAreaErrorText(false, 0, 0, 0.0f),
              "Error painting Selection Area. BitmapWidth=0; BitmapHeight=0; AspectRatio=0");
    EXPECT_EQ(PreviewAreaErrorText(320, 240, -1.0f, 319, 222),
              "Error painting Preview Area with edited values. BitmapWidth=320; BitmapHeight=240; AspectRatio=-1; "
              "panPreview2.Width=319; panPreview2.Height=222");
    EXPECT_STREQ(CropAudioWarningText, "Can't edit audio formats. You can click \"Trim\" button.");

    const TPlayerRuntime left = PreviewPlayerRuntime(1);
    EXPECT_EQ(left.SDLCopyNumber, 1);
    EXPECT_TRUE(left.RegistersNativeFilters);
    EXPECT_EQ(left.LoadAVLibPrefix, "");
    EXPECT_STREQ(left.SDLLoadText, "Error loading SDL library for player1");
    EXPECT_STREQ(left.LoadAVLibMark, CLM_FFPlayer1LoadAVLib);
    EXPECT_STREQ(left.SDLLoadMark, CLM_SDlLibLoad1);
    EXPECT_STREQ(PreviewPlayerOpenMark(1), CLM_FFPlayer1Open);
    const TPlayerRuntime right = PreviewPlayerRuntime(2);
    EXPECT_EQ(right.SDLCopyNumber, 2);
    EXPECT_TRUE(right.RegistersNativeFilters);
    EXPECT_STREQ(right.SDLLoadText, "Error loading SDL library for player2");
    EXPECT_STREQ(right.LoadAVLibMark, CLM_FFPlayer2LoadAVLib);
    EXPECT_STREQ(right.SDLLoadMark, CLM_SDlLibLoad2);
    EXPECT_STREQ(PreviewPlayerOpenMark(2), CLM_FFPlayer2Open);
}

// The window's 319 x 222 previews.
constexpr TPanelSize Panel{319, 222};
constexpr float Aspect16x9 = 1.7777778f;

TEST(CropArea, EachMappingUsesTheAspectSettingItIsGiven) {
    struct TCase {
        float Aspect;  // the same setting for both players here
        TCropEdits Edits;
        TCropSelection Handles;
        TCropEdits BackFromHandles;
        TPreviewArea Preview;
    };
    const TCase cases[] = {
        // The picture's own proportions: the frame pillarboxed, the handles at the picture's edges
        // (its left edge lies half a panel pixel inside, so the left box comes back as 1).
        {0, {0, 0, 320, 240}, {8, -4, 304, 218}, {1, 0, 320, 240}, {{12, 0, 296, 222}, {-12, 0, 319, 222}}},
        // Stretched to the panel: the handles at the panel's edges, the preview fills its frame.
        {-1, {0, 0, 320, 240}, {-4, -4, 315, 218}, {0, 0, 320, 240}, {{0, 0, 319, 222}, {0, 0, 319, 222}}},
        // The middle quarter at 16:9.
        {Aspect16x9, {80, 60, 160, 120}, {76, 62, 235, 152}, {80, 60, 160, 120},
         {{0, 22, 319, 179}, {-160, -132, 638, 444}}},
    };
    for (const TCase& c : cases) {
        test::TRecordingReporter reporter;
        TCropArea area(reporter);
        area.FrameOpened(320, 240, Panel);
        EXPECT_EQ(area.PictureRect(), (TPanelRect{12, 0, 308, 222})) << c.Aspect;
        ASSERT_TRUE(area.SelectEdits(c.Edits, Panel, c.Aspect)) << c.Aspect;
        EXPECT_EQ(area.Selection(), c.Handles) << c.Aspect;
        EXPECT_EQ(area.Edits(Panel, c.Aspect), c.BackFromHandles) << c.Aspect;
        EXPECT_EQ(area.Preview(c.Edits, Panel, c.Aspect, Panel, {318, 221}), c.Preview) << c.Aspect;
        EXPECT_TRUE(reporter.Reports.empty()) << c.Aspect;
    }
}

TEST(CropArea, AHandleDraggedOutOfThePictureSnapsBackToItsEdge) {
    test::TRecordingReporter reporter;
    TCropArea area(reporter);
    area.FrameOpened(320, 240, Panel);
    ASSERT_TRUE(area.SelectEdits({80, 60, 160, 120}, Panel, 0));
    const TCropSelection before = area.Selection();
    ASSERT_TRUE(area.Drag(szLeftTop, -200, 0));
    area.Adjust(szLeftTop);
    EXPECT_EQ(area.Selection().Left, 12 - CropHandleCentre);  // the picture's left edge
    EXPECT_EQ(area.Selection().Top, before.Top);
    // The boxes follow through the panel's whole pixels.
    EXPECT_EQ(area.Edits(Panel, 0), (TCropEdits{1, 61, 240, 118}));
    // Onto the opposite handle: refused, nothing moves.
    const TCropSelection dragged = area.Selection();
    EXPECT_FALSE(area.Drag(szLeftTop, dragged.Right - dragged.Left, 0));
    EXPECT_EQ(area.Selection(), dragged);
}

TEST(CropArea, AFailedMappingIsReportedWithItsMarkAndChangesNothing) {
    test::TRecordingReporter reporter;
    TCropArea area(reporter);
    area.FrameOpened(320, 240, Panel);
    ASSERT_TRUE(area.SelectEdits({80, 60, 160, 120}, Panel, 0));
    const TCropSelection placed = area.Selection();

    // A new showing forgets the frame: nothing can be placed until the file reports its size.
    area.Clear();
    EXPECT_EQ(area.FrameWidth(), 0);
    EXPECT_EQ(area.PictureRect(), TPanelRect{});
    EXPECT_FALSE(area.SelectEdits({0, 0, 100, 100}, Panel, -1));
    EXPECT_EQ(area.Edits(Panel, 0), std::nullopt);
    EXPECT_EQ(area.Preview({0, 0, 100, 100}, Panel, Aspect16x9, Panel, {318, 221}), std::nullopt);
    EXPECT_EQ(area.Selection(), placed);
    using TReport = std::pair<std::string, std::string>;
    const std::vector<TReport> expected = {
        {"Error painting Selection Area with edited values. BitmapWidth=0; BitmapHeight=0; AspectRatio=-1",
         CLM_ValuesToCropArea},
        {"Error painting Selection Area. BitmapWidth=0; BitmapHeight=0; AspectRatio=0", CLM_PaintCropArea},
        {"Error painting Preview Area with edited values. BitmapWidth=0; BitmapHeight=0; "
         "AspectRatio=1.77777779102325; panPreview2.Width=318; panPreview2.Height=221",
         CLM_ValuesToPreviewArea},
    };
    EXPECT_EQ(reporter.Reports, expected);

    // With a frame, an empty selection has no preview; a frame without pixels no picture rectangle.
    reporter.Reports.clear();
    area.FrameOpened(320, 240, Panel);
    EXPECT_EQ(area.Preview({10, 10, 0, 0}, Panel, 0, Panel, {318, 221}), std::nullopt);
    ASSERT_EQ(reporter.Reports.size(), 1u);
    EXPECT_EQ(reporter.Reports[0].second, CLM_ValuesToPreviewArea);
    area.FrameOpened(0, 0, Panel);
    EXPECT_EQ(area.PictureRect(), TPanelRect{});
}

}  // namespace
}  // namespace vidorra
