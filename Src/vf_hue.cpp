/*
 * Implements nativehue. It rotates each chroma pair (U, V) around 128 by an angle set by the hue
 * value and scales it by the saturation value. It works on the chroma planes at their subsampled
 * size, and copies luma only when writing into a new frame. ConfigInput stores the subsampling
 * shifts of the input format, which Process uses on every frame. HueCoefficients computes the
 * rotation once per frame in long double, and the row kernels apply it in 32-bit fixed point.
 */
#include "vf_hue.h"

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "FFLoadEntryPoints.h"
#include "vf_equalizer.h"

namespace vidorra {

namespace {

// |Cos|, |Sin| <= 131072 and |u|, |v| <= 128, so every sum fits 32 bits; >> 16 is the floor.
inline __attribute__((always_inline)) void Rotate(std::uint8_t AU, std::uint8_t AV, std::int32_t ASin, std::int32_t ACos,
                                                  std::uint8_t& ANewU, std::uint8_t& ANewV) {
    // 128 * 65536 puts the centre back after the rotation, and 32768 turns the flooring shift into
    // rounding to nearest. Example, hue 0 and saturation 0: Cos 65536 and Sin 0, U 200 gives u 72
    // and (65536 * 72 + 8421376) >> 16 = 200, so U is unchanged.
    constexpr std::int32_t Offset = 128 * 65536 + 32768;  // 8421376
    const std::int32_t u = AU - 128;
    const std::int32_t v = AV - 128;
    const std::int32_t nu = (ACos * u - ASin * v + Offset) >> 16;
    const std::int32_t nv = (ASin * u + ACos * v + Offset) >> 16;
    ANewU = static_cast<std::uint8_t>(nu < 0 ? 0 : nu > 255 ? 255 : nu);
    ANewV = static_cast<std::uint8_t>(nv < 0 ? 0 : nv > 255 ? 255 : nv);
}

// U and V are separate planes, so __restrict holds even in place.
VIDORRA_VECTOR_CLONES
void RotateChromaRow(std::uint8_t* __restrict AU, std::uint8_t* __restrict AV, int AWidth, std::int32_t ASin,
                     std::int32_t ACos) {
    for (int x = 0; x < AWidth; ++x) Rotate(AU[x], AV[x], ASin, ACos, AU[x], AV[x]);
}

VIDORRA_VECTOR_CLONES
void RotateChromaRowTo(const std::uint8_t* __restrict ASrcU, const std::uint8_t* __restrict ASrcV,
                       std::uint8_t* __restrict ADstU, std::uint8_t* __restrict ADstV, int AWidth, std::int32_t ASin,
                       std::int32_t ACos) {
    for (int x = 0; x < AWidth; ++x) Rotate(ASrcU[x], ASrcV[x], ASin, ACos, ADstU[x], ADstV[x]);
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
        // The result is negative for a format without a descriptor. For YUV420P both shifts become
        // 1.
        return av::av_pix_fmt_get_chroma_sub_sample(APixFmt, &FHShift, &FVShift);
    }

protected:
    void Process(const AVFrame* ASrc, AVFrame* ADst, int AHue, int ASaturation) override {
        // Rounded up, so the last chroma row and column of an odd-sized picture are included.
        const int width = -((-ASrc->width) >> FHShift);
        const int height = -((-ASrc->height) >> FVShift);
        RotateChroma({ASrc->data[1], ASrc->linesize[1], ASrc->data[2], ASrc->linesize[2]},
                     {ADst->data[1], ADst->linesize[1], ADst->data[2], ADst->linesize[2]}, width, height,
                     HueCoefficients(AHue, ASaturation));
        if (ASrc != ADst) CopyPlane(ASrc, ADst, 0);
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
    if (!EqualizerEntryPointsBound())
        throw std::logic_error("Assertion failed (vf_hue): the utility library is not loaded");
    RegisterFilterOnce(&NativeHueFilter);
}

THueCoefficients HueCoefficients(int AHue, int ASaturation) {
    // Example: hue 50 gives an angle of pi/2, so with saturation 0, Sin is 65536 and Cos rounds to
    // 0: U' = 128 - v and V' = 128 + u, a quarter turn. Saturation -100 gives k 0, so every sample
    // becomes 128.
    const long double angle = AHue * std::numbers::pi_v<long double> / 100;
    const int k = ASaturation + 100;
    return {static_cast<std::int32_t>(std::floor(std::sin(angle) * 65536 * k / 100 + 0.5L)),
            static_cast<std::int32_t>(std::floor(std::cos(angle) * 65536 * k / 100 + 0.5L))};
}

void RotateChroma(const TChromaPlanes& ASrc, const TChromaPlanes& ADst, int AWidth, int AHeight, THueCoefficients ACoef) {
    for (int y = 0; y < AHeight; ++y) {
        const std::ptrdiff_t row = y;
        // In place only when both planes coincide; otherwise each row goes from source to
        // destination.
        if (ASrc.U == ADst.U && ASrc.V == ADst.V)
            RotateChromaRow(ADst.U + row * ADst.ULineSize, ADst.V + row * ADst.VLineSize, AWidth, ACoef.Sin, ACoef.Cos);
        else
            RotateChromaRowTo(ASrc.U + row * ASrc.ULineSize, ASrc.V + row * ASrc.VLineSize, ADst.U + row * ADst.ULineSize,
                              ADst.V + row * ADst.VLineSize, AWidth, ACoef.Sin, ACoef.Cos);
    }
}

}  // namespace vidorra
