/*
 * Implements the trim window's arithmetic declared in TrimRange.h. A time becomes a bar value
 * (0..TrimBarMax) and then a marker x, while a marker x goes back to a time by rounding to the
 * nearest bar step. The placement functions set the markers TrimMarkerGap apart when the range is
 * empty, and drag clamping keeps them ordered and inside the bar. Time-box text is parsed into
 * microseconds.
 */
#include "TrimRange.h"

#include <algorithm>
#include <cctype>

#include "FFUtils.h"

namespace vidorra {

int PositionToBarValue(std::int64_t APosition, std::int64_t ADuration) {
    if (ADuration <= 0) return 0;
    // Truncates: position 2,500,000 of duration 10,000,000 gives 250.
    return static_cast<int>(APosition * TrimBarMax / ADuration);
}

std::int64_t BarValueToPosition(int ABarValue, std::int64_t ADuration) {
    return static_cast<std::int64_t>(ABarValue) * ADuration / TrimBarMax;
}

int TimeToMarkerX(std::int64_t ATime, std::int64_t ADuration, int ABarWidth) {
    if (ADuration <= 0) return TrimMarkerOrigin;  // no duration, or an unknown one (-1)
    // Example: time 5 s of 20 s on a 464-pixel bar gives step 250, then 250 x 464 / 1000 = 116,
    // plus 10 = 126.
    const std::int64_t step = ATime * TrimBarMax / ADuration;
    return static_cast<int>(step * ABarWidth / 1000) + TrimMarkerOrigin;
}

std::int64_t MarkerXToTime(int AX, std::int64_t ADuration, int ABarWidth) {
    // nearest((AX - 10) x 1000 / B) with halves to even, on integers: q rounded down, r >= 0.
    const std::int64_t numerator = static_cast<std::int64_t>(AX - TrimMarkerOrigin) * 1000;
    // Integer division truncates toward zero, so for AX left of the origin q and r are adjusted to
    // floor division before rounding.
    std::int64_t q = numerator / ABarWidth;
    std::int64_t r = numerator % ABarWidth;
    // Example: AX = 9, B = 464 gives -1000 / 464 as q = -2, r = -72, adjusted to q = -3, r = 392.
    // Then 2r > 464 rounds back to -2.
    if (r < 0) {
        --q;
        r += ABarWidth;
    }
    // An exact half goes to the even step: AX = 39 on 464 pixels gives 29000 / 464 = 62.5, and q =
    // 62 stays.
    if (2 * r > ABarWidth || (2 * r == ABarWidth && q % 2 != 0)) ++q;
    return ADuration * q / TrimBarMax;
}

int BarValueToMarkerX(int ABarValue, int ABarWidth) { return ABarWidth * ABarValue / 1000 + TrimMarkerOrigin; }

// The start marker sits at the origin and the end marker at the bar's far end.
TTrimMarkers ResetMarkers(int ABarWidth) { return {TrimMarkerOrigin, ABarWidth + TrimMarkerOrigin}; }

TTrimMarkers PlaceStartMarker(TTrimMarkers AMarkers, int AStartX, bool AEmpty) {
    AMarkers.StartX = AStartX;
    if (AEmpty) {
        AMarkers.EndX = AStartX;
        AMarkers.StartX = AStartX - TrimMarkerGap;
    }
    return AMarkers;
}

TTrimMarkers PlaceEndMarker(TTrimMarkers AMarkers, int AEndX, bool AEmpty) {
    AMarkers.EndX = AEndX;
    if (AEmpty) {
        AMarkers.StartX = AEndX;
        AMarkers.EndX = AEndX + TrimMarkerGap;
    }
    return AMarkers;
}

TTrimMarkers MarkersForRange(std::int64_t AStart, std::int64_t AEnd, std::int64_t ADuration, int ABarWidth) {
    TTrimMarkers markers;
    // The end marker is placed second and wins. For an empty range both flags are set, so the
    // result is StartX = x(AEnd) and EndX = x(AEnd) + 11, whatever the start placement did.
    markers = PlaceStartMarker(markers, TimeToMarkerX(AStart, ADuration, ABarWidth), AStart >= AEnd);
    markers = PlaceEndMarker(markers, TimeToMarkerX(AEnd, ADuration, ABarWidth), AEnd <= AStart);
    return markers;
}

namespace {
int ClampDrag(int AX, int ALowest, int AHighest, int ACurrent) {
    // std::clamp requires lowest <= highest. With no room, for example the end marker at x = 11,
    // the marker keeps its own x.
    if (AHighest < ALowest) return ACurrent;
    return std::clamp(AX, ALowest, AHighest);
}
}  // namespace

int StartMarkerDragX(int AX, const TTrimMarkers& AMarkers, int ABarWidth) {
    // Example: bar 464 with the end marker at 200 lets the start marker move within 11..199.
    return ClampDrag(AX, TrimMarkerOrigin + 1, std::min(AMarkers.EndX - 1, ABarWidth + TrimMarkerOrigin - 1),
                     AMarkers.StartX);
}

int EndMarkerDragX(int AX, const TTrimMarkers& AMarkers, int ABarWidth) {
    return ClampDrag(AX, std::max(AMarkers.StartX + 1, TrimMarkerOrigin + 1), ABarWidth + TrimMarkerOrigin - 1,
                     AMarkers.EndX);
}

TLineSpan TrimmedLineSpan(const TTrimMarkers& AMarkers, int AMarkerWidth) {
    const int left = AMarkers.StartX + AMarkerWidth / 2 + TrimLineInset;
    const int right = AMarkers.EndX + AMarkerWidth / 2 - TrimLineInset;
    // Example: markers at 126 and 137 with width 12 give left 138 and right 137, so the width is
    // clamped to 0.
    return {left, std::max(0, right - left)};
}

std::string FormatPlayTime(std::int64_t ATime) { return PlayTimeText(ATime); }

std::string PlayTimeLabel(std::int64_t APosition, std::int64_t ADuration) {
    return FormatPlayTime(APosition) + " / " + FormatPlayTime(ADuration);
}

std::int64_t TimeToMicroseconds(int AHours, int AMinutes, int ASeconds, int AMilliseconds) {
    return (static_cast<std::int64_t>(AHours) * 3600000 + static_cast<std::int64_t>(AMinutes) * 60000 +
            static_cast<std::int64_t>(ASeconds) * 1000 + AMilliseconds) *
           1000;
}

namespace {

// One part of "hh:mm:ss": one or two digits with blanks around them.
std::optional<int> TimePart(const std::string& AText) {
    // Only spaces are trimmed; tabs or other blanks make the part invalid.
    std::size_t first = AText.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    const std::size_t last = AText.find_last_not_of(' ');
    const std::string digits = AText.substr(first, last - first + 1);
    if (digits.empty() || digits.size() > 2) return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    // At most two digits, so stoi cannot overflow here.
    return std::stoi(digits);
}

}  // namespace

std::optional<std::int64_t> BoxTimeToMicroseconds(const std::string& AText) {
    const std::size_t first = AText.find(':');
    const std::size_t second = first == std::string::npos ? first : AText.find(':', first + 1);
    // Requires exactly two colons: none, one or a third all fail.
    if (second == std::string::npos || AText.find(':', second + 1) != std::string::npos) return std::nullopt;
    const auto hours = TimePart(AText.substr(0, first));
    const auto minutes = TimePart(AText.substr(first + 1, second - first - 1));
    const auto seconds = TimePart(AText.substr(second + 1));
    // Each part is range-checked only after all three parsed.
    if (!hours || !minutes || !seconds || *hours >= 24 || *minutes >= 60 || *seconds >= 60) return std::nullopt;
    return TimeToMicroseconds(*hours, *minutes, *seconds);
}

std::string InvalidTimeMessage(const std::string& AText) { return "'" + AText + "' is not a valid time"; }

}  // namespace vidorra
