// nativehue, "Software video equalizer(hue and saturation)": rotates and scales the chroma planes.
// Arguments: hue:saturation[:live key of hue[:live key of saturation]], each -100..100.
#pragma once

#include <cstdint>

#include "FFNativeFilter.h"

namespace vidorra {

extern const TNativeFilterDef NativeHueFilter;

// Registers nativehue (again is harmless). Throws std::logic_error naming "vf_hue" when the
// utility library the filter runs on is not bound.
void RegisterNativeHue();

// With angle = hue * pi / 100 and k = saturation + 100 (computed in extended precision, once per
// frame): S = floor(sin(angle) * 65536 * k / 100 + 0.5), Cc = floor(cos(angle) * 65536 * k / 100 + 0.5);
// for u = U - 128 and v = V - 128:
//   U' = floor((Cc * u - S * v + 8421376) / 65536), V' = floor((S * u + Cc * v + 8421376) / 65536),
// both limited to 0..255.
struct THueCoefficients {
    std::int32_t Sin;
    std::int32_t Cos;
};
THueCoefficients HueCoefficients(int AHue, int ASaturation);
// Two chroma planes; AWidth and AHeight below count chroma samples.
struct TChromaPlanes {
    std::uint8_t* U;
    int ULineSize;
    std::uint8_t* V;
    int VLineSize;
};
// Chroma from ASrc into ADst (the same planes for in place), for values in -100..100.
void RotateChroma(const TChromaPlanes& ASrc, const TChromaPlanes& ADst, int AWidth, int AHeight, THueCoefficients ACoef);

}  // namespace vidorra
