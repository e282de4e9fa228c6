/*
 * Guarded picture arithmetic: rounding and division that raise EGeometryError rather than yield
 * infinities or invalid integers, the display height for a player aspect choice, the bars that fit
 * a picture into a frame's proportions, and the padded frame holding picture plus bars.
 */
#include "PictureGeometry.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "VideoFile.h"

namespace vidorra {

namespace {

// A 32-bit product: wraps around on overflow like the frame arithmetic always has.
std::int32_t Product32(int A, int B) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(A) * static_cast<std::int64_t>(B));
}

}  // namespace

int NearestInt(double AValue) {
    // Values that are not finite or lie more than half beyond the int range raise.
    if (!std::isfinite(AValue) || AValue < INT_MIN - 0.5 || AValue > INT_MAX + 0.5)
        throw EGeometryError("Invalid floating point operation");
    const double floor = std::floor(AValue);
    const double fraction = AValue - floor;
    double nearest = fraction < 0.5 ? floor : floor + 1;
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 (floor -3, odd) gives
    // -2.
    if (fraction == 0.5) nearest = std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
    return static_cast<int>(nearest);
}

double CheckedDivide(double ANumerator, double ADenominator) {
    // 0 / 0 and NaN / 0 report an invalid operation, any other zero denominator a division by
    // zero.
    if (ADenominator == 0)
        throw EGeometryError(ANumerator == 0 || std::isnan(ANumerator) ? "Invalid floating point operation"
                                                                       : "Floating point division by zero");
    return ANumerator / ADenominator;
}

int DisplayHeight(int AAspectChoice, int AWidth, int AHeight, int AFrameWidth, int AFrameHeight) {
    switch (AAspectChoice) {
        case acFullScreen:
            // Width 1280 with a 720 x 576 frame gives 1280 / 1.25 = 1024; 16:9 turns 1280 into
            // 720.
            return NearestInt(CheckedDivide(AWidth, CheckedDivide(AFrameWidth, AFrameHeight)));
        case acAspect4x3:
            return NearestInt(AWidth / (4.0 / 3.0));
        case acAspect16x9:
            return NearestInt(AWidth / (16.0 / 9.0));
        default:
            return AHeight;
    }
}

TPictureBars PictureBars(int AWidth, int ADisplayHeight, int AFrameWidth, int AFrameHeight) {
    TPictureBars bars;
    const double frameProportions = CheckedDivide(AFrameWidth, AFrameHeight);
    const double pictureProportions = CheckedDivide(AWidth, ADisplayHeight);
    // Left cancels to (FW * DH / FH - W) / 2: W 720, DH 576 in a 1920 x 1080 frame gives q 1350
    // and 512 - 360 = 152 per side.
    if (frameProportions >= pictureProportions) {
        const double q = CheckedDivide(Product32(AWidth, AFrameHeight), ADisplayHeight);
        bars.Left = bars.Right = NearestInt(CheckedDivide(Product32(AFrameWidth, AWidth), 2 * q) - AWidth / 2.0);
    } else {
        const double q = CheckedDivide(Product32(ADisplayHeight, AFrameWidth), AWidth);
        bars.Top = bars.Bottom =
            NearestInt(CheckedDivide(Product32(AFrameHeight, ADisplayHeight), 2 * q) - ADisplayHeight / 2.0);
    }
    return bars;
}

TPadFrame EvenPadFrame(int AWidth, int AHeight, const TPictureBars& ABars) {
    TPadFrame frame;
    frame.Left = ABars.Left;
    frame.Top = ABars.Top;
    // The offsets stay the bars, so whatever EvenUp adds lands at the right and bottom.
    frame.Width = EvenUp(AWidth + ABars.Left + ABars.Right);
    frame.Height = EvenUp(AHeight + ABars.Top + ABars.Bottom);
    return frame;
}

}  // namespace vidorra
