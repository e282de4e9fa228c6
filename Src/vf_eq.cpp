#include "vf_eq.h"

#include <stdexcept>

#include "FFLoadEntryPoints.h"
#include "vf_equalizer.h"

// The row kernels are built for AVX2 as well where the compiler can pick the variant at load time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VIDORRA_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VIDORRA_VECTOR_CLONES
#endif

namespace vidorra {

namespace {

// (Y * C) / 65536 with C < 2^18 split into bytes C = ch * 65536 + cm * 256 + cl, so that every step
// stays within 16 bits and vectorises: (Y * C) >> 16 = Y * ch + ((Y * cm + ((Y * cl) >> 8)) >> 8).
VIDORRA_VECTOR_CLONES
void EqualizeRow(std::uint8_t* __restrict ARow, int AWidth, std::uint16_t ACh, std::uint16_t ACm,
                 std::uint16_t ACl, std::int16_t AB) {
    for (int x = 0; x < AWidth; ++x) {
        const std::uint16_t y = ARow[x];
        const std::uint16_t low = static_cast<std::uint16_t>(y * ACl) >> 8;
        const std::uint16_t mid = static_cast<std::uint16_t>(static_cast<std::uint16_t>(y * ACm) + low) >> 8;
        const std::int16_t value = static_cast<std::int16_t>(y * ACh + mid + AB);
        ARow[x] = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
    }
}

const char* EqItemName(void*) { return "nativeeq"; }
const AVClass EqClass = {.class_name = "nativeeq",
                         .item_name = EqItemName,
                         .option = nullptr,
                         .version = LIBAVUTIL_VERSION_INT,
                         .category = AV_CLASS_CATEGORY_FILTER};

class TNativeEq final : public TEqualizerFilter {
public:
    TNativeEq() : TEqualizerFilter(&EqClass, "brightness", "contrast") {}
    int ConfigInput(int, int, AVPixelFormat) override { return 0; }

protected:
    void Process(AVFrame* AFrame, int ABrightness, int AContrast) override {
        EqualizePlane(AFrame->data[0], AFrame->linesize[0], AFrame->width, AFrame->height,
                      EqCoefficients(ABrightness, AContrast));
    }
};

std::unique_ptr<TNativeFilter> CreateNativeEq() { return std::make_unique<TNativeEq>(); }

}  // namespace

const TNativeFilterDef NativeEqFilter = {"nativeeq", "Software video equalizer(brightness and contrast)",
                                         EqualizerPixFmts, CreateNativeEq};

void RegisterNativeEq() {
    if (!av::av_log || !av::av_frame_make_writable)
        throw std::logic_error("Assertion failed (vf_eq): the utility library is not loaded");
    RegisterFilterOnce(&NativeEqFilter);
}

TEqCoefficients EqCoefficients(int ABrightness, int AContrast) {
    const std::int32_t c = ((AContrast + 100) * 65536) / 100;
    const std::int32_t b = ((ABrightness + 100) * 511) / 200 - 128 - c / 512;
    return {c, b};
}

void EqualizePlane(std::uint8_t* AData, int ALineSize, int AWidth, int AHeight, TEqCoefficients ACoef) {
    const auto ch = static_cast<std::uint16_t>(ACoef.C >> 16);
    const auto cm = static_cast<std::uint16_t>((ACoef.C >> 8) & 0xFF);
    const auto cl = static_cast<std::uint16_t>(ACoef.C & 0xFF);
    const auto b = static_cast<std::int16_t>(ACoef.B);
    for (int y = 0; y < AHeight; ++y) EqualizeRow(AData + static_cast<std::ptrdiff_t>(y) * ALineSize, AWidth, ch, cm, cl, b);
}

}  // namespace vidorra
