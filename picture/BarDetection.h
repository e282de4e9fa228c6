// Black bars found automatically: the margins of a film's letter-box or pillar-box bars (or both),
// so that cropping them never cuts picture. A couple of dozen pictures spread over the file are
// looked at; on each, the lines at every edge that are bar are found: dark, without colour (the
// chroma at the middle, within noise), uniform and at one level, tolerating noise, compression
// ringing, a thin bright line and a small logo standing in the bar. What stands out in the bar's
// innermost lines runs on from the picture (a strip or a line crossing a dark edge of the
// picture), so the bar ends where it begins; where the level steps the bar ends, and where it
// drifts line by line into the picture (a vignette, a fade) or ends in a line much like its own,
// the picture says nothing. Pictures
// that say nothing (almost black, fading, a title on black) are left out, each side takes the
// smallest bar that the others agree on, and of that only the lines that are the same in every
// picture (a bar does not change; picture does). When in doubt the picture is kept. Shared by the
// crop window's "Detect" button and vidorra-cli (detect-bars, convert --crop auto); margins are
// the job's: in the upright picture.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "CropGeometry.h"
#include "FFDecodeSampler.h"

namespace vidorra {

// A whole row or column of a picture, in short: the mean luma of each sixteenth of it, and its
// grain (the mean step from a sample to the next: noise in a bar).
inline constexpr int LineStretches = 16;
struct TLineProfile {
    std::array<std::uint8_t, LineStretches> Levels{};
    int Grain = 0;
    bool operator==(const TLineProfile&) const = default;
};

// The bars of one picture, in its own (stored) coordinates. Not informative: too dark to tell, a
// side whose bar would cut more than a third of the picture (a title on black, a fade), or a bar
// that fades into the picture (a vignette). Lines:
// for an informative picture, each side's bar lines (left, top, right, bottom; from the edge in).
struct TFrameBars {
    TCropMargins Bars;
    bool Informative = false;
    std::array<std::vector<TLineProfile>, 4> Lines;
    bool operator==(const TFrameBars&) const = default;
};
TFrameBars FindPictureBars(const TSampledPicture& APicture);

// What the pictures say together. Margins: each side's smallest bar among the informative
// pictures, and of that the lines from the edge in that are the same in every informative picture
// that has its lines (EdgesChange: fewer than the smallest bar). Agreeing: informative pictures
// within two pixels of the smallest bars on every side. When a group of the others (at least two
// and a quarter of the informative ones) shares bars of its own, the bars change inside the file:
// OtherBars are that group's, OtherCount its size.
struct TBarsVerdict {
    TCropMargins Margins;
    int Informative = 0;
    int Agreeing = 0;
    bool EdgesChange = false;
    bool Changes = false;
    TCropMargins OtherBars;
    int OtherCount = 0;
};
TBarsVerdict CombineBars(const std::vector<TFrameBars>& APictures);

// Margins of a stored picture as the margins of the picture shown upright (turned, then mirrored).
TCropMargins UprightMargins(const TCropMargins& AStored, const TPictureOrientation& AOrientation);
// Margins that a crop of a subsampled picture (chroma reduced by 2^AShiftX across, 2^AShiftY down)
// keeps exactly: the cut starts on a whole chroma sample and the kept size is whole chroma samples.
// Sides only ever shrink, so the aligned crop cuts no more than the bars.
TCropMargins AlignedMargins(const TCropMargins& AMargins, int AWidth, int AHeight, int AShiftX, int AShiftY);

// The times of the pictures looked at: ACount spread evenly over a file of ADuration
// microseconds, leaving out its first and last 2 %.
std::vector<std::int64_t> BarSampleTimes(std::int64_t ADuration, int ACount);
inline constexpr int BarSampleCount = 24;

// The bars of a file. Margins are in the upright picture (Width x Height), aligned for its
// chroma; the counts say how many pictures were looked at, told something, and agree.
struct TBarDetection {
    bool Found = false;  // false: the file could not be looked at (Error says why)
    std::string Error;
    TCropMargins Margins;
    int Width = 0;
    int Height = 0;
    int Sampled = 0;
    int Informative = 0;
    int Agreeing = 0;
    bool EdgesChange = false;  // lines found as bar in every picture change between them: kept
    bool Changes = false;
    TCropMargins OtherBars;  // upright, as found (not aligned)
    int OtherCount = 0;
};
// The decoder's libraries must be loaded. ACancel, when set, ends the work early (not Found).
TBarDetection DetectBars(const std::string& AFileName, const std::atomic<bool>* ACancel = nullptr);

// "L:T:R:B", the form --crop takes.
std::string MarginsText(const TCropMargins& AMargins);
// One line on how many pictures agreed, which were left out, whether edges that change were kept
// and whether the bars change.
std::string AgreementText(const TBarDetection& ADetection);

}  // namespace vidorra
