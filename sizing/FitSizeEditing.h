// What the "Fit into size..." command and its window show and store, without widgets: whether the
// command is offered for the current job (and the hint when it is not), the window's choice (off,
// or a size in megabytes) read from and written to the job, and the line that tells how a size
// divides between picture and sound, or why it cannot be met.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VideoFile.h"

namespace vidorra {

class TCatalogue;
struct TFormat;
struct TSourceTrack;

// The command's state for the current job (none: nullptr).
struct TFitSizeCommand {
    bool Enabled = false;
    std::string Hint;  // why it is disabled; empty otherwise
};
// Offered when the job items are (AJobItemsEnabled) and the job's format can take a size; a job
// that has a size keeps the command, so that its size can be set off.
TFitSizeCommand FitSizeCommandState(const TVideoFile* AJob, const TCatalogue& ACatalogue, bool AJobItemsEnabled);

// The window's choice.
struct TFitSizeChoice {
    bool On = false;
    double Megabytes = 0;  // of 1,000,000 bytes

    bool operator==(const TFitSizeChoice&) const = default;
};

// Sizes the window offers with one click: the usual limits of mail and chat services.
const std::vector<int>& CommonSizeLimits();
// The megabytes the window starts with for a job without a size.
inline constexpr double DefaultTargetMegabytes = 25;
// The box's range and step, in megabytes.
inline constexpr double SmallestTargetMegabytes = 0.1;
inline constexpr double LargestTargetMegabytes = 100000;

// The job's size as the window shows it (off: the default size, ready to be switched on).
TFitSizeChoice FitSizeChoiceOf(const TVideoFile& AJob);
// The job's TargetSize for a choice: bytes, or TargetSizeOff.
std::int64_t TargetSizeOf(const TFitSizeChoice& AChoice);

// The line under the size, and whether "OK" may store the choice.
struct TFitSizePreview {
    bool Acceptable = false;
    std::string Text;
};
// Off is always acceptable. A size is when the job's format can take one and the size holds the
// sound: then the line gives the picture's and the sound's bit rates over the converted length
// (and says so when that is far more than the format's own rate, which the picture may not need).
// With the source's tracks (ATracks) the sound is every track the output keeps, as the conversion
// plans it; without them the format's one track.
TFitSizePreview PreviewFitSize(const TVideoFile& AJob, const TFormat* AFormat, const TFitSizeChoice& AChoice,
                               const std::vector<TSourceTrack>* ATracks = nullptr);

// The caption line of the window: the source, its format and the length converted.
std::string FitSizeJobText(const TVideoFile& AJob, const TFormat* AFormat);

}  // namespace vidorra
