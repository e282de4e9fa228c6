// nativeeq, "Software video equalizer(brightness and contrast)": changes the luma plane.
// Arguments: brightness:contrast[:live key of brightness[:live key of contrast]], each -100..100.
#pragma once

#include <cstdint>

#include "FFNativeFilter.h"

namespace vidorra {

extern const TNativeFilterDef NativeEqFilter;

// Registers nativeeq (again is harmless). Throws std::logic_error naming "vf_eq" when the
// utility library the filter runs on is not bound.
void RegisterNativeEq();

// Y' = ((Y * C) / 65536) + B, limited to 0..255, with
// C = ((contrast + 100) * 65536) / 100 and B = ((brightness + 100) * 511) / 200 - 128 - C / 512.
struct TEqCoefficients {
    std::int32_t C;
    std::int32_t B;
};
TEqCoefficients EqCoefficients(int ABrightness, int AContrast);
// Luma from ASrc into ADst (the same plane for in place), for values in -100..100.
void EqualizePlane(const std::uint8_t* ASrc, int ASrcLineSize, std::uint8_t* ADst, int ADstLineSize, int AWidth,
                   int AHeight, TEqCoefficients ACoef);

}  // namespace vidorra
