/*
 * Keeps the trim window's editing state and answers each event with a TTrimChange for the window
 * to show and pass to the player. Show resets everything, and FileOpened supplies the duration.
 * Position is where reported positions land: it moves the bar unless the bar is held, updates the
 * label, and writes the start or end while a marker follows. A marker drag never sets a time
 * directly: MarkerDragged asks for a seek, the window calls MarkerReleased and then MarkerSettled
 * once the seek is done, and the next position becomes the time. StartAt and EndAt keep start ≤
 * end.
 */
#include "TrimEditing.h"

#include "CodeLineMarks.h"
#include "KeepAsIs.h"

namespace vidorra {

// "" when the format encodes; the error text when the key frame is unknown.
std::string CutNoteText(bool AKeepsAsIs, std::optional<std::int64_t> AKeyPicture, const std::string& AError) {
    if (!AKeepsAsIs) return {};
    if (!AKeyPicture) return "Cut without encoding: the key frame before the start is not known (" + AError + ")";
    return "Cut without encoding: " + KeyPictureNote(*AKeyPicture);
}

TPlayerRuntime TrimPlayerRuntime() {
    TPlayerRuntime runtime;
    runtime.SDLCopyNumber = 3;
    runtime.LoadAVLibPrefix = "Error Loading AV Lib: ";
    runtime.LoadAVLibMark = CLM_FFPlayer2LoadAVLib;
    runtime.SDLLoadText = "Error loading SDL library";
    runtime.SDLLoadMark = CLM_SDlLibLoad;
    return runtime;
}

// Assigning a fresh object clears every flag, the duration and the position before the range is
// set.
void TTrimEditing::Show(std::int64_t AStart, std::int64_t AEnd) {
    *this = TTrimEditing();
    FStart = AStart;
    FEnd = AEnd;
}

TTrimMarkers TTrimEditing::RangeMarkers() const { return MarkersForRange(FStart, FEnd, FDuration, TrimBarWidth); }

TTrimChange TTrimEditing::Position(std::int64_t APosition) {
    TTrimChange change;
    // The bar moves only for a non-negative position with a known duration, and never while the
    // user holds it.
    if (APosition >= 0 && FDuration > 0 && !FDraggingBar) change.BarValue = PositionToBarValue(APosition, FDuration);
    // A position of 0 or less leaves the label, the current position and the times unchanged.
    if (APosition > 0) {
        change.PlayTime = PlayTimeLabel(APosition, FDuration);
        FCurrentPosition = APosition;
        // The times come from positions the player reached, not from the markers' pixels.
        if (FStartFollows || FStartAfterDrag) {
            FStart = APosition;
            if (FStartAfterDrag) FStartAfterDrag = FStartFollows = false;
            change.StartChanged = change.LineChanged = true;
        }
        if (FEndFollows || FEndAfterDrag) {
            FEnd = APosition;
            if (FEndAfterDrag) FEndAfterDrag = FEndFollows = false;
            change.EndChanged = change.LineChanged = true;
        }
    }
    // With the loop on, reaching the end asks to go back, so end 10 s and position 10.02 s seek to
    // the start.
    change.SeekToStartAndWait = FLoop && APosition >= FEnd;
    return change;
}

TTrimChange TTrimEditing::EndReached() const {
    // A trimmed part that runs on to the file's end (or ends beyond it) plays again, as the loop
    // does at the end time.
    TTrimChange change;
    (FLoop ? change.SeekToStartAndWait : change.Stop) = true;
    return change;
}

void TTrimEditing::MarkerPressed(bool AStart) {
    // Holding a marker ends the loop, so playback does not jump away while a time is being chosen.
    FLoop = false;
    (AStart ? FStartFollows : FEndFollows) = true;
    (AStart ? FDraggingStart : FDraggingEnd) = true;
}

TTrimChange TTrimEditing::MarkerDragged(bool AStart, int AWantedX, const TTrimMarkers& AMarkers) const {
    TTrimChange change;
    // A drag without a press on this marker changes nothing.
    if (!Dragging(AStart)) return change;
    const int x = AStart ? StartMarkerDragX(AWantedX, AMarkers, TrimBarWidth)
                         : EndMarkerDragX(AWantedX, AMarkers, TrimBarWidth);
    // An unchanged x returns an empty change, so no seek is asked for.
    if (x == (AStart ? AMarkers.StartX : AMarkers.EndX)) return change;
    TTrimMarkers markers = AMarkers;
    (AStart ? markers.StartX : markers.EndX) = x;
    change.Markers = markers;
    change.LineChanged = true;
    // The paused player shows that picture and reports its position, which becomes the time.
    change.SeekTo = MarkerXToTime(x, FDuration, TrimBarWidth);
    return change;
}

bool TTrimEditing::MarkerReleased(bool AStart) {
    bool& dragging = AStart ? FDraggingStart : FDraggingEnd;
    // False when this marker was not being dragged, so the window waits for no seek.
    if (!dragging) return false;
    dragging = false;
    return true;
}

// The next position from Position becomes this marker's time.
void TTrimEditing::MarkerSettled(bool AStart) { (AStart ? FStartAfterDrag : FEndAfterDrag) = true; }

TTrimChange TTrimEditing::StartAt(std::int64_t ATime, int AMarkerX, const TTrimMarkers& AMarkers) {
    TTrimChange change;
    FStart = ATime;
    change.StartChanged = change.LineChanged = true;
    // A start at or past the end pulls the end along: start 5 s with end 3 s gives both 5 s, and
    // the marker is placed as an empty range.
    const bool empty = FStart >= FEnd;
    if (empty) {
        FEnd = FStart;
        change.EndChanged = true;
    }
    change.Markers = PlaceStartMarker(AMarkers, AMarkerX, empty);
    return change;
}

TTrimChange TTrimEditing::EndAt(std::int64_t ATime, int AMarkerX, const TTrimMarkers& AMarkers) {
    TTrimChange change;
    FEnd = ATime;
    change.EndChanged = change.LineChanged = true;
    // An end at or before the start pulls the start along in the same way.
    const bool empty = FEnd <= FStart;
    if (empty) {
        FStart = FEnd;
        change.StartChanged = true;
    }
    change.Markers = PlaceEndMarker(AMarkers, AMarkerX, empty);
    return change;
}

TTrimChange TTrimEditing::SetStart(int ABarValue, const TTrimMarkers& AMarkers) {
    // The time is the last position the player reported above 0, not the bar value; the bar value
    // only places the marker.
    return StartAt(FCurrentPosition, BarValueToMarkerX(ABarValue, TrimBarWidth), AMarkers);
}

TTrimChange TTrimEditing::SetEnd(int ABarValue, const TTrimMarkers& AMarkers) {
    return EndAt(FCurrentPosition, BarValueToMarkerX(ABarValue, TrimBarWidth), AMarkers);
}

TTrimChange TTrimEditing::TypedStart(const std::string& AText, const TTrimMarkers& AMarkers) {
    const std::optional<std::int64_t> time = BoxTimeToMicroseconds(AText);
    // Unreadable text returns only the message, and the range stays as it was.
    if (!time) {
        TTrimChange refused;
        refused.Refused = InvalidTimeMessage(AText);
        return refused;
    }
    return StartAt(*time, TimeToMarkerX(*time, FDuration, TrimBarWidth), AMarkers);
}

TTrimChange TTrimEditing::TypedEnd(const std::string& AText, const TTrimMarkers& AMarkers) {
    const std::optional<std::int64_t> time = BoxTimeToMicroseconds(AText);
    if (!time) {
        TTrimChange refused;
        refused.Refused = InvalidTimeMessage(AText);
        return refused;
    }
    return EndAt(*time, TimeToMarkerX(*time, FDuration, TrimBarWidth), AMarkers);
}

// The whole file, from 0 to the duration, with the bar back at 0.
TTrimChange TTrimEditing::Reset() {
    TTrimChange change;
    change.Markers = ResetMarkers(TrimBarWidth);
    change.LineChanged = true;
    change.BarValue = 0;
    FStart = 0;
    FEnd = FDuration;
    change.StartChanged = change.EndChanged = true;
    return change;
}

void TTrimEditing::BarPressed() {
    FLoop = false;
    FDraggingBar = true;
}

TTrimChange TTrimEditing::BarReleased(int AValue) {
    TTrimChange change;
    // The seek goes out only on release, because Position leaves the bar alone while it is held.
    change.SeekTo = BarValueToPosition(AValue, FDuration);
    FDraggingBar = false;
    return change;
}

// The label shows the duration over itself, and the bar is at TrimBarMax.
TTrimChange TTrimEditing::Stopped() {
    FLoop = false;
    TTrimChange change;
    change.BarValue = TrimBarMax;
    change.PlayTime = PlayTimeLabel(FDuration, FDuration);
    return change;
}

}  // namespace vidorra
