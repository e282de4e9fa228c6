// The trim window's arithmetic: bar values, marker places and their inverse, the placement rules
// when start and end meet, the drag limits, the line between the markers, and the time texts.
#include <gtest/gtest.h>

#include "TrimRange.h"

namespace vidorra {
namespace {

// The bar begins 10 px in, so marker places run from 10 (time 0) to B + 10 = 474 (the whole
// duration).
constexpr int B = TrimBarWidth;  // 464

// A time first becomes a bar step, time x 1000 / duration truncated. That step becomes pixels,
// step x 464 / 1000 truncated, plus 10. For example, 1 s of 3 s gives step 333, then 154.5 becomes
// 154, then 164. A zero or negative duration always gives 10.
TEST(TrimRange, TimeToMarkerXTruncatesEachDivision) {
    struct TCase {
        std::int64_t Time, Duration;
        int X;
    };
    const TCase cases[] = {
        {0, 4000000, 10},              // a new job's start
        {4000000, 4000000, 474},       // and its end: B + 10
        {2000000, 4000000, 242},       // 500 x 464 / 1000 = 232
        {1000000, 3000000, 164},       // 333 (1000/3 truncated), then 154.5 truncated
        {1999999, 4000000, 241},       // 499 x 464 / 1000 = 231.5 truncated
        {5000000, 0, 10},              // no duration: at the bar's start
        {5000000, -1, 10},             // an unknown duration as well
        {8000000, 4000000, 938},       // a time beyond the file is not limited
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TimeToMarkerX(c.Time, c.Duration, B), c.X) << c.Time << " of " << c.Duration;
}

// The inverse takes (x - 10) x 1000 / 464 and rounds halves to even, then multiplies the duration
// by that step and divides by 1000. For example, x 39 gives 62.5, which becomes 62, so 62000.
TEST(TrimRange, MarkerXToTimeRoundsTheBarStepHalvesToEven) {
    struct TCase {
        int X;
        std::int64_t Duration, Time;
    };
    const TCase cases[] = {
        {10, 4000000, 0},
        {474, 4000000, 4000000},
        {242, 4000000, 2000000},  // exactly step 500
        {11, 1000000, 2000},      // 2.155 -> 2
        {12, 1000000, 4000},      // 4.310 -> 4
        {13, 1000000, 6000},      // 6.466 -> 6
        {14, 1000000, 9000},      // 8.621 -> 9
        {39, 1000000, 62000},     // 62.5 -> 62 (even)
        {97, 1000000, 188000},    // 187.5 -> 188 (even)
        {473, 3000000, 2994000},  // 997.84 -> 998, then 3 000 000 x 998 div 1000
        {5, 1000000, -11000},     // left of the bar: -10.78 -> -11
    };
    for (const TCase& c : cases) EXPECT_EQ(MarkerXToTime(c.X, c.Duration, B), c.Time) << "x " << c.X;
}

// Bar values are position x 1000 / duration truncated, so 3999999 gives 999 and a zero duration
// gives 0. Going back, duration x value / 1000 is exact at 1000. A bar value's marker is 10 +
// value x 464 / 1000.
TEST(TrimRange, BarValuesPositionsAndTheMarkerAtTheHandle) {
    EXPECT_EQ(PositionToBarValue(2000000, 4000000), 500);
    EXPECT_EQ(PositionToBarValue(3999999, 4000000), 999);
    EXPECT_EQ(PositionToBarValue(4000000, 4000000), 1000);
    EXPECT_EQ(PositionToBarValue(1000000, 0), 0);
    EXPECT_EQ(BarValueToPosition(250, 4000000), 1000000);
    EXPECT_EQ(BarValueToPosition(1000, 7777777), 7777777);
    EXPECT_EQ(BarValueToPosition(333, 1000), 333);
    EXPECT_EQ(BarValueToMarkerX(0, B), 10);
    EXPECT_EQ(BarValueToMarkerX(1000, B), 474);
    EXPECT_EQ(BarValueToMarkerX(501, B), 242);  // 232.46 truncated
}

// Both times are placed with TimeToMarkerX. When start is not before end, the end marker goes 11
// px right of the start marker: with start after end, the start marker takes 126, the place of the
// 1 s end time. With no duration, both markers stay at 10, unpushed.
TEST(TrimRange, MarkersForARangeKeepElevenPixelsWhenStartAndEndMeet) {
    struct TCase {
        const char* Name;
        std::int64_t Start, End, Duration;
        TTrimMarkers Markers;
    };
    const TCase cases[] = {
        {"new job", 0, 4000000, 4000000, {10, 474}},
        {"part", 1000000, 3000000, 4000000, {126, 358}},
        {"start equals end", 2000000, 2000000, 4000000, {242, 253}},
        {"start after end", 3000000, 1000000, 4000000, {126, 137}},
        {"both at the file's end", 4000000, 4000000, 4000000, {474, 485}},
        {"no duration", 0, 4000000, 0, {10, 10}},
    };
    for (const TCase& c : cases) EXPECT_EQ(MarkersForRange(c.Start, c.End, c.Duration, B), c.Markers) << c.Name;
    EXPECT_EQ(ResetMarkers(B), (TTrimMarkers{10, 474}));
}

// Without the push flag a marker simply moves. With it, a start placed past the end puts the end
// at that x and the start 11 px left (339, 350); an end placed before the start puts the start at
// x and the end 11 px right.
TEST(TrimRange, PlacingOneMarkerOnTheOtherPushesThemElevenPixelsApart) {
    const TTrimMarkers markers{100, 300};
    EXPECT_EQ(PlaceStartMarker(markers, 200, false), (TTrimMarkers{200, 300}));
    EXPECT_EQ(PlaceStartMarker(markers, 350, true), (TTrimMarkers{339, 350}));  // "Set start" after the end
    EXPECT_EQ(PlaceEndMarker(markers, 250, false), (TTrimMarkers{100, 250}));
    EXPECT_EQ(PlaceEndMarker(markers, 50, true), (TTrimMarkers{50, 61}));       // "Set end" before the start
}

// A dragged start stays between 11 and one short of the end marker. A dragged end stays between
// the larger of 11 and one past the start, and B + 9 = 473. When the other marker leaves no room,
// the dragged marker keeps its current x (30, 480).
TEST(TrimRange, DraggedMarkersStayInsideTheBarAndShortOfEachOther) {
    struct TCase {
        const char* Name;
        bool Start;
        int Wanted;
        TTrimMarkers Markers;
        int X;
    };
    const TCase cases[] = {
        {"start within", true, 200, {10, 474}, 200},
        {"start onto the end marker", true, 300, {100, 300}, 299},
        {"start past the end marker", true, 400, {100, 300}, 299},
        {"start left of the bar", true, -50, {100, 300}, 11},
        {"start at the bar's start", true, 10, {100, 300}, 11},
        {"start at the bar's end", true, 600, {100, 480}, B + 9},
        {"end within", false, 200, {10, 474}, 200},
        {"end onto the start marker", false, 100, {100, 300}, 101},
        {"end right of the bar", false, 900, {100, 300}, B + 9},
        {"end at the bar's start", false, 0, {5, 300}, 11},
        {"start with no room", true, 50, {30, 11}, 30},
        {"end with no room", false, 50, {B + 9, 480}, 480},
    };
    for (const TCase& c : cases) {
        const int x = c.Start ? StartMarkerDragX(c.Wanted, c.Markers, B) : EndMarkerDragX(c.Wanted, c.Markers, B);
        EXPECT_EQ(x, c.X) << c.Name;
    }
}

// With the default width, a centre is the left edge + 6. The line starts at start + 12 and is as
// wide as the end's left edge minus that start, floored at 0. For example, {242, 253} gives left
// 254 and width 0. A width of 13 also gives 6, since 13 / 2 truncates.
TEST(TrimRange, TheLineRunsBetweenTheMarkersInnerEdges) {
    // Centres at left edge + 6; the line starts 6 right of the start's centre and ends 6 left of
    // the end's centre.
    EXPECT_EQ(TrimmedLineSpan({10, 474}), (TLineSpan{22, 452}));
    EXPECT_EQ(TrimmedLineSpan({100, 150}), (TLineSpan{112, 38}));
    EXPECT_EQ(TrimmedLineSpan({100, 112}), (TLineSpan{112, 0}));
    EXPECT_EQ(TrimmedLineSpan({242, 253}), (TLineSpan{254, 0}));  // start and end equal: no line
    EXPECT_EQ(TrimmedLineSpan({100, 150}, 13), (TLineSpan{112, 38}));  // a centre is truncated
}

// Times are cut to whole seconds, hours grow without limit, and a negative time shows as zero.
// PlayTimeLabel joins the position and the duration with " / ".
TEST(TrimRange, PlayTimeTexts) {
    struct TCase {
        std::int64_t Time;
        const char* Text;
    };
    const TCase cases[] = {
        {0, "00:00:00"},
        {999999, "00:00:00"},
        {59999999, "00:00:59"},
        {61000000, "00:01:01"},
        {3600000000, "01:00:00"},
        {4800000000, "01:20:00"},
        {90061000000, "25:01:01"},     // hours are not limited to 24
        {360000000000, "100:00:00"},   // nor to two digits
        {-1, "00:00:00"},              // an unknown duration
    };
    for (const TCase& c : cases) EXPECT_EQ(FormatPlayTime(c.Time), c.Text) << c.Time;
    EXPECT_EQ(PlayTimeLabel(61000000, 7200000000), "00:01:01 / 02:00:00");
}

// A box time needs exactly three colon-separated fields of one or two digits, with hours below 24
// and minutes and seconds below 60. A leading space is allowed. Empty, short, long, signed,
// lettered or three-digit fields are refused.
TEST(TrimRange, TimesOfDayInMicroseconds) {
    EXPECT_EQ(TimeToMicroseconds(1, 20, 0), 4800000000);
    EXPECT_EQ(TimeToMicroseconds(0, 0, 0, 1), 1000);
    EXPECT_EQ(TimeToMicroseconds(23, 59, 59, 999), 86399999000);

    struct TCase {
        const char* Text;
        std::int64_t Time;  // -1: refused
    };
    const TCase cases[] = {
        {"01:20:00", 4800000000},
        {"00:00:10", 10000000},
        {"00:00:40", 40000000},
        {"23:59:59", 86399000000},
        {"1:2:3", 3723000000},
        {" 1:20:00", 4800000000},
        {"24:00:00", -1},
        {"99:00:00", -1},
        {"00:60:00", -1},
        {"00:00:60", -1},
        {"01:20:", -1},
        {"::", -1},
        {"", -1},
        {"01:20", -1},
        {"01:20:00:00", -1},
        {"ab:cd:ef", -1},
        {"001:20:00", -1},
        {"-1:20:00", -1},
    };
    for (const TCase& c : cases) {
        const std::optional<std::int64_t> time = BoxTimeToMicroseconds(c.Text);
        // In this table -1 marks a refused text. value_or(-1) makes a wrongly refused valid text
        // show as -1 in the failure.
        if (c.Time < 0)
            EXPECT_FALSE(time.has_value()) << c.Text;
        else
            EXPECT_EQ(time.value_or(-1), c.Time) << c.Text;
    }
    // The message quotes the text exactly as typed.
    EXPECT_EQ(InvalidTimeMessage("25:00:00"), "'25:00:00' is not a valid time");
}

}  // namespace
}  // namespace vidorra
