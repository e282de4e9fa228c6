#include "vf_hue.h"

#include <cmath>
#include <numbers>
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

// |Cos|, |Sin| <= 131072 and |u|, |v| <= 128, so every sum fits 32 bits; >> 16 is the floor.
VIDORRA_VECTOR_CLONES
void RotateChromaRow(std::uint8_t* __restrict AU, std::uint8_t* __restrict AV, int AWidth, std::int32_t ASin,
                     std::int32_t ACos) {
    constexpr std::int32_t Offset = 128 * 65536 + 32768;  // 8421376
    for (int x = 0; x < AWidth; ++x) {
        const std::int32_t u = AU[x] - 128;
        const std::int32_t v = AV[x] - 128;
        const std::int32_t nu = (ACos * u - ASin * v + Offset) >> 16;
        const std::int32_t nv = (ASin * u + ACos * v + Offset) >> 16;
        AU[x] = static_cast<std::uint8_t>(nu < 0 ? 0 : nu > 255 ? 255 : nu);
        AV[x] = static_cast<std::uint8_t>(nv < 0 ? 0 : nv > 255 ? 255 : nv);
    }
}

const char* HueItemName(void*) { return "nativehue"; }
const AVClass HueClass = {.class_name = "nativehue",
                          .item_name = HueItemName,
                          .option = nullptr,
                          .version = LIBAVUTIL_VERSION_INT,
                          .category = AV_CLASS_CATEGORY_FILTER};

class TNativeHue final : public TEqualizerFilter {
public:
    TNativeHue() : TEqualizerFilter(&HueClass, "hue", "saturation") {}
    int ConfigInput(int, int, AVPixelFormat APixFmt) override {
        return av::av_pix_fmt_get_chroma_sub_sample(APixFmt, &FHShift, &FVShift);
    }

protected:
    void Process(AVFrame* AFrame, int AHue, int ASaturation) override {
        // Rounded up, so the last chroma row and column of an odd-sized picture are included.
        const int width = -((-AFrame->width) >> FHShift);
        const int height = -((-AFrame->height) >> FVShift);
        RotateChroma(AFrame->data[1], AFrame->linesize[1], AFrame->data[2], AFrame->linesize[2], width, height,
                     HueCoefficients(AHue, ASaturation));
    }

private:
    int FHShift = 0;
    int FVShift = 0;
};

std::unique_ptr<TNativeFilter> CreateNativeHue() { return std::make_unique<TNativeHue>(); }

}  // namespace

const TNativeFilterDef NativeHueFilter = {"nativehue", "Software video equalizer(hue and saturation)",
                                          EqualizerPixFmts, CreateNativeHue};

void RegisterNativeHue() {
    if (!av::av_log || !av::av_frame_make_writable || !av::av_pix_fmt_get_chroma_sub_sample)
        throw std::logic_error("Assertion failed (vf_hue): the utility library is not loaded");
    RegisterFilterOnce(&NativeHueFilter);
}

THueCoefficients HueCoefficients(int AHue, int ASaturation) {
    const long double angle = AHue * std::numbers::pi_v<long double> / 100;
    const int k = ASaturation + 100;
    return {static_cast<std::int32_t>(std::floor(std::sin(angle) * 65536 * k / 100 + 0.5L)),
            static_cast<std::int32_t>(std::floor(std::cos(angle) * 65536 * k / 100 + 0.5L))};
}

void RotateChroma(std::uint8_t* AU, int AULineSize, std::uint8_t* AV, int AVLineSize, int AWidth, int AHeight,
                  THueCoefficients ACoef) {
    for (int y = 0; y < AHeight; ++y)
        RotateChromaRow(AU + static_cast<std::ptrdiff_t>(y) * AULineSize, AV + static_cast<std::ptrdiff_t>(y) * AVLineSize,
                        AWidth, ACoef.Sin, ACoef.Cos);
}

}  // namespace vidorra
