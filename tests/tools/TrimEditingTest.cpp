// The trim window's rules without the window: what a reported position does with the flags that a
// held, released or looping marker sets, "Set start"/"Set end", typed times, "Reset", the bar and
// "Stop", each as the change it answers; and how the window's player loads.
#include <gtest/gtest.h>

#include "CodeLineMarks.h"
#include "TrimEditing.h"

namespace vidorra {
namespace {

// Every time in these tests is in microseconds. D is the duration that FileOpened reports, so the
// bar values, the labels and the marker places all scale against it.
constexpr std::int64_t D = 4000000;  // a 4 s file

// Show comes before FileOpened because Show clears the duration (see the Reset test). Markers
// placed for a range only take their real places once FileOpened gives the file's length.
TTrimEditing Opened(std::int64_t AStart = 0, std::int64_t AEnd = D) {
    TTrimEditing trim;
    trim.Show(AStart, AEnd);
    trim.FileOpened(D);
    return trim;
}

// Each case starts from the 0.5 s .. 3 s range and sets the flags of one set-up. It then reports
// one position and checks which of the range, the seek-back, the bar and the label that position
// changed.
TEST(TrimEditing, APositionMovesTheBarAndTheLabelAndSetsWhatTheFlagsAsk) {
    enum TSetUp { Playing, StartHeld, StartLetGo, EndHeld, EndLetGo, BarHeld, Looping };
    struct TCase {
        const char* Name;
        TSetUp SetUp;
        std::int64_t Position;
        std::int64_t Start, End;  // afterwards
        // LineChanged is not listed per case: it must follow whichever time moved (checked below).
        bool StartChanged, EndChanged, SeekBack, BarMoves;
    };
    const TCase cases[] = {
        {"playing", Playing, 1000000, 500000, 3000000, false, false, false, true},
        {"the start marker held", StartHeld, 1000000, 1000000, 3000000, true, false, false, true},
        {"the start marker let go", StartLetGo, 1200000, 1200000, 3000000, true, false, false, true},
        {"the end marker held", EndHeld, 2000000, 500000, 2000000, false, true, false, true},
        {"the end marker let go", EndLetGo, 2200000, 500000, 2200000, false, true, false, true},
        {"the bar held", BarHeld, 1000000, 500000, 3000000, false, false, false, false},
        {"looping before the end time", Looping, 2999999, 500000, 3000000, false, false, false, true},
        {"looping at the end time", Looping, 3000000, 500000, 3000000, false, false, true, true},
        {"looping past the end time", Looping, 3500000, 500000, 3000000, false, false, true, true},
    };
    // A fresh editor per case, so no marker or loop flag carries over from the case before.
    for (const TCase& c : cases) {
        TTrimEditing trim = Opened(500000, 3000000);
        switch (c.SetUp) {
            case Playing: break;
            case StartHeld: trim.MarkerPressed(true); break;
            case StartLetGo:
                trim.MarkerPressed(true);
                // MarkerReleased answers true for the first release of a drag. MarkerSettled then
                // marks the seek as ended, so the next position becomes the marker's time.
                ASSERT_TRUE(trim.MarkerReleased(true));
                trim.MarkerSettled(true);
                break;
            case EndHeld: trim.MarkerPressed(false); break;
            case EndLetGo:
                trim.MarkerPressed(false);
                ASSERT_TRUE(trim.MarkerReleased(false));
                trim.MarkerSettled(false);
                break;
            case BarHeld: trim.BarPressed(); break;
            case Looping: trim.SetLooping(true); break;
        }
        // The looping cases seek back only once the position reaches End (3000000). 2999999 plays
        // on, while 3000000 and 3500000 both ask for SeekToStartAndWait.
        const TTrimChange change = trim.Position(c.Position);
        EXPECT_EQ(trim.Start(), c.Start) << c.Name;
        EXPECT_EQ(trim.End(), c.End) << c.Name;
        EXPECT_EQ(change.StartChanged, c.StartChanged) << c.Name;
        EXPECT_EQ(change.EndChanged, c.EndChanged) << c.Name;
        EXPECT_EQ(change.LineChanged, c.StartChanged || c.EndChanged) << c.Name;
        EXPECT_EQ(change.SeekToStartAndWait, c.SeekBack) << c.Name;
        // While the bar is held it gets no value, so it never jumps under the user's hand.
        // Otherwise, for example, 1000000 of D gives 1000000 x 1000 / 4000000 = 250.
        EXPECT_EQ(change.BarValue, c.BarMoves ? std::optional<int>(PositionToBarValue(c.Position, D)) : std::nullopt)
            << c.Name;
        EXPECT_EQ(change.PlayTime, PlayTimeLabel(c.Position, D)) << c.Name;
        // The current position follows every report, even the looping ones that ask to seek back.
        EXPECT_EQ(trim.CurrentPosition(), c.Position) << c.Name;
    }
}

TEST(TrimEditing, ALetGoMarkerTakesOnlyTheFirstPositionAHeldOneFollowsEvery) {
    TTrimEditing trim = Opened();
    trim.MarkerPressed(true);
    // A held marker takes each position: 700000 and then 800000, which leaves Start at 800000.
    trim.Position(700000);
    trim.Position(800000);
    EXPECT_EQ(trim.Start(), 800000);
    ASSERT_TRUE(trim.MarkerReleased(true));
    EXPECT_FALSE(trim.MarkerReleased(true));  // one release per drag
    trim.Position(900000);                     // before the seek ended: still following
    trim.MarkerSettled(true);
    // After the seek settles, only the first position (1000000) is taken. The 1100000 after it
    // leaves Start alone.
    trim.Position(1000000);  // the first picture after the seek
    trim.Position(1100000);
    EXPECT_EQ(trim.Start(), 1000000);
    EXPECT_EQ(trim.End(), D);

    // Position 0 and negative ones set no time and no current position; the loop still checks.
    TTrimEditing zero = Opened();
    zero.MarkerPressed(false);
    // Position 0 still puts the bar at 0 but gives no label. Position -1 gives no bar value at
    // all, and neither moves the held end marker.
    const TTrimChange change = zero.Position(0);
    EXPECT_FALSE(change.EndChanged);
    EXPECT_FALSE(change.PlayTime);
    EXPECT_EQ(change.BarValue, 0);
    EXPECT_FALSE(zero.Position(-1).BarValue);
    EXPECT_EQ(zero.End(), D);
}

TEST(TrimEditing, TheEndOfTheFileLoopsOrStopsAndStopClearsTheLoop) {
    // The end lies beyond the file. Without a loop, the file's end asks to stop; with a loop, it
    // asks to seek back to the start instead.
    TTrimEditing trim = Opened(1000000, 5000000);  // a part that ends beyond the file
    EXPECT_TRUE(trim.EndReached().Stop);
    trim.SetLooping(true);
    EXPECT_TRUE(trim.EndReached().SeekToStartAndWait);
    EXPECT_FALSE(trim.EndReached().Stop);
    // Stopping clears the loop and shows the bar and the label at the file's full length, even
    // though the range ends at 5 s.
    const TTrimChange stopped = trim.Stopped();
    EXPECT_FALSE(trim.Looping());
    EXPECT_EQ(stopped.BarValue, TrimBarMax);
    EXPECT_EQ(stopped.PlayTime, "00:00:04 / 00:00:04");
    // Holding a marker or the bar ends the loop too.
    trim.SetLooping(true);
    trim.MarkerPressed(false);
    EXPECT_FALSE(trim.Looping());
    trim.SetLooping(true);
    trim.BarPressed();
    EXPECT_FALSE(trim.Looping());
    // Releasing the bar at 500 seeks to 500 / 1000 of D, that is 2000000, and ends the bar drag.
    EXPECT_EQ(trim.BarReleased(500).SeekTo, 2000000);
    EXPECT_FALSE(trim.DraggingBar());
}

// The markers come from the bar value, and the time from the current position set just before. For
// example, bar 875 gives 10 + 875 x 464 / 1000 = 416. A start placed after the end drags the end
// along, TrimMarkerGap apart; an end placed before the start drags the start along.
TEST(TrimEditing, SetStartAndSetEndTakeTheCurrentPositionAndMeetWhenTheyCross) {
    struct TCase {
        const char* Name;
        bool Start;  // "Set start", else "Set end"
        std::int64_t Position;
        int BarValue;
        std::int64_t NewStart, NewEnd;
        TTrimMarkers Markers;
    };
    // The range 1 s .. 3 s, markers at 126 and 358.
    const TCase cases[] = {
        {"start inside the range", true, 2000000, 500, 2000000, 3000000, {242, 358}},
        {"start after the end", true, 3500000, 875, 3500000, 3500000, {416 - TrimMarkerGap, 416}},
        {"end inside the range", false, 2000000, 500, 1000000, 2000000, {126, 242}},
        {"end before the start", false, 500000, 125, 500000, 500000, {68, 68 + TrimMarkerGap}},
    };
    for (const TCase& c : cases) {
        TTrimEditing trim = Opened(1000000, 3000000);
        // The current position set here is the time that SetStart or SetEnd takes.
        trim.Position(c.Position);
        const TTrimMarkers before{126, 358};
        const TTrimChange change = c.Start ? trim.SetStart(c.BarValue, before) : trim.SetEnd(c.BarValue, before);
        EXPECT_EQ(trim.Start(), c.NewStart) << c.Name;
        EXPECT_EQ(trim.End(), c.NewEnd) << c.Name;
        EXPECT_EQ(change.Markers, c.Markers) << c.Name;
        EXPECT_TRUE(change.LineChanged) << c.Name;
        // Set start always reports the start. It also reports the end when the end had to move
        // with it, and the reverse holds for Set end.
        EXPECT_EQ(change.StartChanged, c.Start || c.NewStart != 1000000) << c.Name;
        EXPECT_EQ(change.EndChanged, !c.Start || c.NewEnd != 3000000) << c.Name;
    }
}

// Typed times go through the same marker places as the times they parse to. For example,
// "00:01:00" against the 4 s file gives a step of 15000, and 15000 x 464 / 1000 + 10 = 6970, which
// is not limited to the bar. A refused text changes neither time.
TEST(TrimEditing, TypedTimesPlaceTheirMarkerOrAreRefusedWithoutAChange) {
    struct TCase {
        const char* Name;
        bool Start;
        const char* Text;
        std::int64_t NewStart, NewEnd;
        std::optional<TTrimMarkers> Markers;
        std::optional<std::string> Refused;
    };
    const TCase cases[] = {
        {"a start", true, "00:00:02", 2000000, 3000000, TTrimMarkers{242, 358}, std::nullopt},
        {"a start after the end", true, "00:00:04", 4000000, 4000000, TTrimMarkers{474 - TrimMarkerGap, 474},
         std::nullopt},
        {"an end", false, "00:00:02", 1000000, 2000000, TTrimMarkers{126, 242}, std::nullopt},
        {"an end before the start", false, "00:00:00", 0, 0, TTrimMarkers{10, 10 + TrimMarkerGap}, std::nullopt},
        {"an end beyond the file", false, "00:01:00", 1000000, 60000000, TTrimMarkers{126, 6970}, std::nullopt},
        {"an impossible start", true, "24:00:00", 1000000, 3000000, std::nullopt, InvalidTimeMessage("24:00:00")},
        {"an impossible end", false, "12:61:00", 1000000, 3000000, std::nullopt, InvalidTimeMessage("12:61:00")},
    };
    for (const TCase& c : cases) {
        TTrimEditing trim = Opened(1000000, 3000000);
        const TTrimMarkers before{126, 358};
        const TTrimChange change = c.Start ? trim.TypedStart(c.Text, before) : trim.TypedEnd(c.Text, before);
        EXPECT_EQ(trim.Start(), c.NewStart) << c.Name;
        EXPECT_EQ(trim.End(), c.NewEnd) << c.Name;
        EXPECT_EQ(change.Markers, c.Markers) << c.Name;
        EXPECT_EQ(change.Refused, c.Refused) << c.Name;
        if (c.Refused) {
            // A refusal carries its message and nothing else, so the window moves no marker and
            // seeks nowhere.
            EXPECT_EQ(change, TTrimChange{.Refused = c.Refused}) << c.Name;
        }
    }
}

// A drag counts only for a pressed marker. It clamps the x with the drag limits and seeks to that
// x's time. Asking for 500 stops at 357, one short of the end marker; the end marker stops at
// TrimBarWidth + 9. A drag that ends where the marker already is returns an empty change.
TEST(TrimEditing, DraggingStaysOnTheBarAndSeeksToTheMarkersTime) {
    TTrimEditing trim = Opened(1000000, 3000000);
    const TTrimMarkers markers{126, 358};
    EXPECT_EQ(trim.MarkerDragged(true, 200, markers), TTrimChange{}) << "not held";
    trim.MarkerPressed(true);
    TTrimChange change = trim.MarkerDragged(true, 242, markers);
    EXPECT_EQ(change.Markers, (TTrimMarkers{242, 358}));
    EXPECT_EQ(change.SeekTo, MarkerXToTime(242, D, TrimBarWidth));
    EXPECT_TRUE(change.LineChanged);
    EXPECT_EQ(trim.MarkerDragged(true, 500, markers).Markers, (TTrimMarkers{357, 358}));  // one short of the end
    EXPECT_EQ(trim.MarkerDragged(true, 126, markers), TTrimChange{}) << "no move";
    trim.MarkerPressed(false);
    EXPECT_EQ(trim.MarkerDragged(false, 900, markers).Markers, (TTrimMarkers{126, TrimBarWidth + 9}));
}

// Reset takes 0 .. D with the reset marker places and puts the bar at 0. A new Show then clears
// the duration, the current position, the loop and any held marker. Until FileOpened, both markers
// sit at the bar's origin.
TEST(TrimEditing, ResetTakesTheWholeFileAndShowingStartsAfresh) {
    TTrimEditing trim = Opened(1000000, 3000000);
    const TTrimChange change = trim.Reset();
    EXPECT_EQ(trim.Start(), 0);
    EXPECT_EQ(trim.End(), D);
    EXPECT_EQ(change.Markers, ResetMarkers(TrimBarWidth));
    EXPECT_EQ(change.BarValue, 0);
    EXPECT_TRUE(change.StartChanged && change.EndChanged && change.LineChanged);

    trim.SetLooping(true);
    trim.MarkerPressed(true);
    trim.Position(2000000);
    trim.Show(500000, 1500000);
    EXPECT_EQ(trim.Duration(), 0);
    EXPECT_EQ(trim.CurrentPosition(), 0);
    EXPECT_FALSE(trim.Looping());
    EXPECT_FALSE(trim.Dragging(true));
    EXPECT_EQ(trim.RangeMarkers(), (TTrimMarkers{TrimMarkerOrigin, TrimMarkerOrigin}))
        << "no duration yet: both at the bar's start";
    // The start marker was held before Show. After Show it no longer follows positions, so Start
    // stays at the newly shown 500000.
    trim.Position(700000);
    EXPECT_EQ(trim.Start(), 500000) << "no marker follows after a new showing";
    trim.FileOpened(D);
    EXPECT_EQ(trim.RangeMarkers(), MarkersForRange(500000, 1500000, D, TrimBarWidth));
}

// These are the settings that TrimPlayerRuntime hands to the trim window's player: its SDL copy
// number, no native filters and no library loading here, and the texts and code-line marks used
// when loading fails.
TEST(TrimEditing, ThePlayerLoadsItsOwnSDLCopyAndReportsAsTheWindowDoes) {
    const TPlayerRuntime runtime = TrimPlayerRuntime();
    EXPECT_EQ(runtime.SDLCopyNumber, 3);
    EXPECT_FALSE(runtime.RegistersNativeFilters);
    EXPECT_FALSE(runtime.LoadLibraries);
    EXPECT_EQ(runtime.LoadAVLibPrefix, "Error Loading AV Lib: ");
    EXPECT_STREQ(runtime.LoadAVLibMark, CLM_FFPlayer2LoadAVLib);
    EXPECT_STREQ(runtime.SDLLoadText, "Error loading SDL library");
    EXPECT_STREQ(runtime.SDLLoadMark, CLM_SDlLibLoad);
}

}  // namespace
}  // namespace vidorra
