#include "FFVariableRate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace vidorra {

namespace {

// Kept pictures are at least this share of a frame apart: a source faster than the format's rate
// loses pictures, one at the format's rate keeps every picture whatever its jitter.
constexpr double MinPictureSpacing = 0.75;

}  // namespace

bool VariableFrameRate(AVRational ARealRate, AVRational AAverageRate) {
    if (ARealRate.num <= 0 || ARealRate.den <= 0 || AAverageRate.num <= 0 || AAverageRate.den <= 0) return false;
    const double ratio = av_q2d(ARealRate) / av_q2d(AAverageRate);
    return std::fabs(ratio - 1) > 0.01 && std::fabs(ratio - 2) > 0.01;
}

bool VariableFrameRate(const AVStream* AStream) {
    return AStream && VariableFrameRate(AStream->r_frame_rate, AStream->avg_frame_rate);
}

bool KeepsPictureTimes(const AVOutputFormat* AFormat) {
    if (!AFormat || !AFormat->name) return false;
    for (const char* name : {"mp4", "mov", "ipod", "matroska", "webm"})
        if (std::strcmp(AFormat->name, name) == 0) return true;
    return false;
}

AVRational PictureTimesBase(AVRational AInputTimeBase) {
    if (AInputTimeBase.num == 1 && AInputTimeBase.den >= 1000 && AInputTimeBase.den <= 65535) return AInputTimeBase;
    return AVRational{1, 1000};
}

TPicturePlace KeptTimePlace(double ATime, std::int64_t AClock, int AFrameNumber, double ATicksPerFrame) {
    TPicturePlace place;
    const std::int64_t at = std::llround(ATime);
    if (AFrameNumber == 0) {
        place.At = at;
        return place;
    }
    const std::int64_t last = AClock - 1;
    if (at <= last || static_cast<double>(at - last) < MinPictureSpacing * ATicksPerFrame) {
        place.Count = 0;
        place.At = AClock;
        return place;
    }
    place.At = at;
    return place;
}

std::int64_t ConstantRateCopies(double ANextTime, std::int64_t AClock) {
    // The next picture's first frame: the first whose middle (frame + 0.5) it is shown at.
    const auto first = static_cast<std::int64_t>(std::ceil(ANextTime - 0.5 - 1e-9));
    return std::max<std::int64_t>(0, first - AClock);
}

}  // namespace vidorra
