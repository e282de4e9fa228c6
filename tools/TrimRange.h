// The trim window's arithmetic without widgets: where the position bar and the two range markers
// under it stand for a time, the line between the markers, and the time texts of the window.
//
// Marker coordinates are the markers' left edges in pixels, in a frame in which a marker at time 0
// stands at x = 10 and one at the end of a bar B pixels long at x = B + 10; the window lines its
// markers up with its position bar in that frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vidorra {

inline constexpr int TrimBarMax = 1000;     // the position bar's range is 0 .. TrimBarMax
inline constexpr int TrimBarWidth = 464;    // the window's bar, in pixels
inline constexpr int TrimMarkerOrigin = 10; // a marker's left edge at time 0
inline constexpr int TrimMarkerGap = 11;    // the markers' distance when start and end coincide
inline constexpr int TrimMarkerSize = 12;   // the marker pictures are square
inline constexpr int TrimLineInset = 6;     // the line starts and ends this far from the markers' centres

// ---- the position bar ----

// The bar value of a position: APosition x TrimBarMax div ADuration (0 without a duration).
int PositionToBarValue(std::int64_t APosition, std::int64_t ADuration);
// The position a bar value stands for: ABarValue x ADuration div TrimBarMax.
std::int64_t BarValueToPosition(int ABarValue, std::int64_t ADuration);

// ---- the markers ----

// A marker's x for ATime: ((ATime x TrimBarMax) div ADuration) x ABarWidth div 1000 + 10, every
// division truncating; TrimMarkerOrigin when the duration is 0 or unknown (negative).
int TimeToMarkerX(std::int64_t ATime, std::int64_t ADuration, int ABarWidth);
// The time of a marker at AX: ADuration x nearest((AX - 10) x 1000 / ABarWidth) div TrimBarMax,
// the nearest bar step with halves going to the even neighbour.
std::int64_t MarkerXToTime(int AX, std::int64_t ADuration, int ABarWidth);
// A marker placed at the bar's handle: ABarWidth x ABarValue div 1000 + 10.
int BarValueToMarkerX(int ABarValue, int ABarWidth);

struct TTrimMarkers {
    int StartX = TrimMarkerOrigin;
    int EndX = TrimMarkerOrigin;
    bool operator==(const TTrimMarkers&) const = default;
};

// Both markers at the bar's ends.
TTrimMarkers ResetMarkers(int ABarWidth);
// The start marker placed at AStartX. AEmpty (start at or after end): the end marker goes where
// the start marker was put and the start marker moves TrimMarkerGap pixels left of it.
TTrimMarkers PlaceStartMarker(TTrimMarkers AMarkers, int AStartX, bool AEmpty);
// The end marker placed at AEndX. AEmpty: the start marker goes where the end marker was put and
// the end marker moves TrimMarkerGap pixels right of it.
TTrimMarkers PlaceEndMarker(TTrimMarkers AMarkers, int AEndX, bool AEmpty);
// The markers of a range as the window shows it: the start marker placed, then the end marker.
TTrimMarkers MarkersForRange(std::int64_t AStart, std::int64_t AEnd, std::int64_t ADuration, int ABarWidth);

// Where a dragged marker goes when the mouse asks for AX: the start marker stays left of the end
// marker, the end marker right of the start marker, and both strictly inside the bar
// (10 < x < ABarWidth + 10); a wish beyond those limits stops at the limit. The marker's own x
// (AMarkers) when it has no room at all.
int StartMarkerDragX(int AX, const TTrimMarkers& AMarkers, int ABarWidth);
int EndMarkerDragX(int AX, const TTrimMarkers& AMarkers, int ABarWidth);

// The line between the markers: from TrimLineInset right of the start marker's centre to
// TrimLineInset left of the end marker's centre (centre = left edge + half the marker width,
// truncated); zero wide when the markers are closer than that.
struct TLineSpan {
    int Left = 0;
    int Width = 0;
    bool operator==(const TLineSpan&) const = default;
};
TLineSpan TrimmedLineSpan(const TTrimMarkers& AMarkers, int AMarkerWidth = TrimMarkerSize);

// ---- times ----

// "%.2d:%.2d:%.2d": whole hours (not limited to 24), minutes within the hour, seconds within the
// minute, each truncated; a negative time (an unknown duration) shows as 00:00:00.
std::string FormatPlayTime(std::int64_t ATime);
// The play time label: position + " / " + duration.
std::string PlayTimeLabel(std::int64_t APosition, std::int64_t ADuration);

// A time of day in microseconds: (hours x 3 600 000 + minutes x 60 000 + seconds x 1000 +
// milliseconds) x 1000, in 64-bit arithmetic.
std::int64_t TimeToMicroseconds(int AHours, int AMinutes, int ASeconds, int AMilliseconds = 0);
// The time typed into a time box ("hh:mm:ss", one or two digits per part, blanks around them
// ignored) in microseconds; nothing when it is not a time of day (hours of 24 or more, minutes
// or seconds of 60 or more, a missing part).
std::optional<std::int64_t> BoxTimeToMicroseconds(const std::string& AText);
// The message refusing a box's text.
std::string InvalidTimeMessage(const std::string& AText);

}  // namespace vidorra
