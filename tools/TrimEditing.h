// The trim window's rules without widgets: the range being edited, the current position and the
// flags that decide what a reported position does (the markers following it while held and once
// after they are let go, the loop of "Play trimmed part"), "Set start"/"Set end", the typed times,
// "Reset" and the bar. Each rule answers what changed (TTrimChange); TClipForm shows that and does
// what it asks of the player. The arithmetic of the bar, markers and texts is TrimRange.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "PlayerRuntime.h"
#include "TrimRange.h"

namespace vidorra {

// How the trim window's player loads: SDL copy 3, and the texts and marks of its failures.
TPlayerRuntime TrimPlayerRuntime();

// What a rule changed, for the window to show, and what it asks of the player.
struct TTrimChange {
    bool StartChanged = false;            // the start box shows the start time again
    bool EndChanged = false;              // the end box shows the end time again
    std::optional<TTrimMarkers> Markers;  // the markers' new places
    bool LineChanged = false;             // the line between the markers is placed again
    std::optional<int> BarValue;          // the position bar's new value
    std::optional<std::string> PlayTime;  // the play time label's new text
    std::optional<std::int64_t> SeekTo;   // seek there without waiting
    bool SeekToStartAndWait = false;      // the loop: back to the start time, waiting for the seek
    bool Stop = false;                    // acts as "Stop"
    std::optional<std::string> Refused;   // a typed time refused with this message; nothing changed

    bool operator==(const TTrimChange&) const = default;
};

// The note under the times when the job's format copies the picture (KeepAsIs.h): where the cut
// really falls, "Cut without encoding: starts at the key frame 00:01:02.35", or why that is not
// known (AError). "" for a format that encodes.
std::string CutNoteText(bool AKeepsAsIs, std::optional<std::int64_t> AKeyPicture, const std::string& AError = {});

class TTrimEditing {
public:
    // A showing for a job's range: every flag cleared, no duration or position yet.
    void Show(std::int64_t AStart, std::int64_t AEnd);
    // The player's file-open event.
    void FileOpened(std::int64_t ADuration) { FDuration = ADuration; }
    // The markers of the range as the window shows it once the file is open.
    TTrimMarkers RangeMarkers() const;

    // A position the player reported (microseconds).
    TTrimChange Position(std::int64_t APosition);
    // The player reached the end of the file: a looping part plays again, otherwise "Stop".
    TTrimChange EndReached() const;

    // A marker held, dragged to the x the mouse asks for (AMarkers: where both are now), let go.
    void MarkerPressed(bool AStart);
    TTrimChange MarkerDragged(bool AStart, int AWantedX, const TTrimMarkers& AMarkers) const;
    // Answers whether a drag ended; the window then waits for the player's seek and calls
    // MarkerSettled, after which the next position reported becomes the marker's time.
    bool MarkerReleased(bool AStart);
    void MarkerSettled(bool AStart);
    bool Dragging(bool AStart) const { return AStart ? FDraggingStart : FDraggingEnd; }

    // "Set start" and "Set end" at the current position, the marker placed at the bar's value.
    TTrimChange SetStart(int ABarValue, const TTrimMarkers& AMarkers);
    TTrimChange SetEnd(int ABarValue, const TTrimMarkers& AMarkers);
    // The "OK" beside a time box with the box's text.
    TTrimChange TypedStart(const std::string& AText, const TTrimMarkers& AMarkers);
    TTrimChange TypedEnd(const std::string& AText, const TTrimMarkers& AMarkers);
    // "Reset": the whole file.
    TTrimChange Reset();

    // The position bar held and let go at AValue (seeks there).
    void BarPressed();
    TTrimChange BarReleased(int AValue);
    bool DraggingBar() const { return FDraggingBar; }

    // "Play trimmed part" sets the loop; the other playback commands and closing clear it.
    void SetLooping(bool ALoop) { FLoop = ALoop; }
    // "Stop": the loop cleared, the bar at its end, the label at the duration.
    TTrimChange Stopped();

    void SetStart(std::int64_t ATime) { FStart = ATime; }
    void SetEnd(std::int64_t ATime) { FEnd = ATime; }
    std::int64_t Start() const { return FStart; }
    std::int64_t End() const { return FEnd; }
    std::int64_t Duration() const { return FDuration; }
    std::int64_t CurrentPosition() const { return FCurrentPosition; }
    bool Looping() const { return FLoop; }

private:
    TTrimChange StartAt(std::int64_t ATime, int AMarkerX, const TTrimMarkers& AMarkers);
    TTrimChange EndAt(std::int64_t ATime, int AMarkerX, const TTrimMarkers& AMarkers);

    std::int64_t FDuration = 0;
    std::int64_t FStart = 0;
    std::int64_t FEnd = 0;
    std::int64_t FCurrentPosition = 0;
    bool FLoop = false;
    bool FStartFollows = false;
    bool FEndFollows = false;
    bool FStartAfterDrag = false;
    bool FEndAfterDrag = false;
    bool FDraggingStart = false;
    bool FDraggingEnd = false;
    bool FDraggingBar = false;
};

}  // namespace vidorra
