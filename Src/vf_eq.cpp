/*
 * Implements nativeeq, a brightness and contrast filter on the luma plane only. The shared
 * TEqualizerFilter base reads and clamps the two values once per frame and chooses between
 * changing the frame in place or filling a new one, then calls Process here. EqCoefficients turns
 * the two values into fixed-point C and B. EqualizePlane splits C into bytes and runs one of two
 * row kernels, both built as vector clones.
 */
#include "vf_eq.h"

#include <stdexcept>

#include "FFLoadEntryPoints.h"
#include "vf_equalizer.h"

namespace vidorra {

namespace {

// (Y * C) / 65536 with C < 2^18 split into bytes C = ch * 65536 + cm * 256 + cl, so that every step
// stays within 16 bits and vectorises: (Y * C) >> 16 = Y * ch + ((Y * cm + ((Y * cl) >> 8)) >> 8).
struct TRowCoefficients {
    // With contrast in -100..100, C is 0..131072, so Ch is 0..2 while Cm and Cl are 0..255; B fits
    // 16 bits because it stays within -384..383.
    std::uint16_t Ch, Cm, Cl;
    std::int16_t B;
};

// Example, contrast 50 and brightness 0: C = 98304, so Ch = 1, Cm = 128, Cl = 0, and B = -65; Y =
// 200 gives low 0, mid 100, value 200 + 100 - 65 = 235.
inline __attribute__((always_inline)) std::uint8_t Equalize(std::uint16_t AY, TRowCoefficients AC) {
    const std::uint16_t low = static_cast<std::uint16_t>(AY * AC.Cl) >> 8;
    const std::uint16_t mid = static_cast<std::uint16_t>(static_cast<std::uint16_t>(AY * AC.Cm) + low) >> 8;
    const std::int16_t value = static_cast<std::int16_t>(AY * AC.Ch + mid + AC.B);
    // Rounding toward zero is harmless here, because values outside 0..255 are clamped before the
    // cast.
    return static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

VIDORRA_VECTOR_CLONES
void EqualizeRow(std::uint8_t* __restrict ARow, int AWidth, TRowCoefficients AC) {
    for (int x = 0; x < AWidth; ++x) ARow[x] = Equalize(ARow[x], AC);
}

VIDORRA_VECTOR_CLONES
void EqualizeRowTo(const std::uint8_t* __restrict ASrc, std::uint8_t* __restrict ADst, int AWidth, TRowCoefficients AC) {
    for (int x = 0; x < AWidth; ++x) ADst[x] = Equalize(ASrc[x], AC);
}

// The item name is what av_log prints for this filter's log context.
const char* EqItemName(void*) { return "nativeeq"; }
const AVClass EqClass = {.class_name = "nativeeq",
                         .item_name = EqItemName,
                         .option = nullptr,
                         .version = LIBAVUTIL_VERSION_INT,
                         .category = AV_CLASS_CATEGORY_FILTER};

class TNativeEq final : public TEqualizerFilter {
public:
    TNativeEq() : TEqualizerFilter(&EqClass, "brightness", "contrast") {}
    // Only the luma plane changes, at full resolution, so no per-format setup is needed.
    int ConfigInput(int, int, AVPixelFormat) override { return 0; }

protected:
    void Process(const AVFrame* ASrc, AVFrame* ADst, int ABrightness, int AContrast) override {
        EqualizePlane(ASrc->data[0], ASrc->linesize[0], ADst->data[0], ADst->linesize[0], ASrc->width, ASrc->height,
                      EqCoefficients(ABrightness, AContrast));
        // A new output frame starts with empty chroma planes, so they are copied unchanged; in
        // place they already hold the right samples.
        if (ASrc != ADst) {
            CopyPlane(ASrc, ADst, 1);
            CopyPlane(ASrc, ADst, 2);
        }
    }
};

std::unique_ptr<TNativeFilter> CreateNativeEq() { return std::make_unique<TNativeEq>(); }

}  // namespace

const TNativeFilterDef NativeEqFilter = {"nativeeq", "Software video equalizer(brightness and contrast)",
                                         EqualizerPixFmts, CreateNativeEq};

void RegisterNativeEq() {
    // The check comes before registration, so an unbound library never leaves a registered filter
    // that cannot run.
    if (!EqualizerEntryPointsBound())
        throw std::logic_error("Assertion failed (vf_eq): the utility library is not loaded");
    RegisterFilterOnce(&NativeEqFilter);
}

TEqCoefficients EqCoefficients(int ABrightness, int AContrast) {
    // Contrast -100, 0 and 100 give C = 0, 65536 and 131072, a gain of 0x, 1x and 2x.
    const std::int32_t c = ((AContrast + 100) * 65536) / 100;
    // C / 512 equals 128 * C / 65536, the scaled centre of the range; subtracting it makes
    // contrast pivot around mid-grey.
    const std::int32_t b = ((ABrightness + 100) * 511) / 200 - 128 - c / 512;
    return {c, b};
}

void EqualizePlane(const std::uint8_t* ASrc, int ASrcLineSize, std::uint8_t* ADst, int ADstLineSize, int AWidth,
                   int AHeight, TEqCoefficients ACoef) {
    // Ch, Cm and Cl are the three bytes of C, as Equalize expects.
    const TRowCoefficients c{static_cast<std::uint16_t>(ACoef.C >> 16), static_cast<std::uint16_t>((ACoef.C >> 8) & 0xFF),
                             static_cast<std::uint16_t>(ACoef.C & 0xFF), static_cast<std::int16_t>(ACoef.B)};
    for (int y = 0; y < AHeight; ++y) {
        // The row offset is computed in ptrdiff_t so that y * line size does not overflow int on
        // large planes.
        const std::uint8_t* src = ASrc + static_cast<std::ptrdiff_t>(y) * ASrcLineSize;
        std::uint8_t* dst = ADst + static_cast<std::ptrdiff_t>(y) * ADstLineSize;
        // EqualizeRowTo marks both pointers __restrict, a promise that they never overlap, so rows
        // shared by source and destination must go through EqualizeRow.
        if (src == dst)
            EqualizeRow(dst, AWidth, c);
        else
            EqualizeRowTo(src, dst, AWidth, c);
    }
}

}  // namespace vidorra
