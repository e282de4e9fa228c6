// nativeeq and nativehue: arithmetic against the formulas written out independently here,
// argument parsing, clamping and its messages, live values, chroma shifts, registration.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "FFFilterChain.h"
#include "FFNativeFilter.h"
#include "FrameTestSupport.h"
#include "TestSupport.h"
#include "vf_eq.h"
#include "vf_equalizer.h"
#include "vf_hue.h"

using namespace vidorra;
using namespace vidorra::test;

namespace {

// Works in long long so the products from the formulas below can leave 0..255 before being limited
// instead of overflowing int.
int Clamp255(long long v) { return v < 0 ? 0 : v > 255 ? 255 : static_cast<int>(v); }

// Brightness and contrast on one luma sample, as written in the filter's definition.
int ExpectedLuma(int y, int brightness, int contrast) {
    // Contrast becomes a 16.16 fixed-point scale: -100 gives 0, 0 gives 65536 (1.0) and 100 gives
    // 131072 (2.0); the division truncates, so 10:-20 yields 52428 rather than 52428.8.
    const long long c = ((contrast + 100) * 65536LL) / 100;
    // Offset with integer truncation at each step: brightness 0 gives 51100/200 = 255, so at 0:0 B
    // = 255 - 128 - 128 = -1 and the formula alone would lower every sample by one.
    const long long b = ((brightness + 100) * 511LL) / 200 - 128 - c / 512;
    // Both terms are never negative for contrast >= -100, so the division truncates downward; e.g.
    // Y=100 at 0:100 gives 200 - 129 = 71.
    return Clamp255((y * c) / 65536 + b);
}

// Hue and saturation on one chroma pair, in floating point with explicit floors.
std::pair<int, int> ExpectedChroma(int U, int V, int hue, int saturation) {
    // Hue 100 maps to an angle of pi and -100 to -pi.
    const long double angle = hue * std::numbers::pi_v<long double> / 100;
    // Saturation scales the chroma vector by k/100: -100 gives 0 and 100 doubles it.
    const long double k = saturation + 100;
    // floor(x + 0.5) rounds the 16.16 sine and cosine to the nearest integer, so sin(pi) comes out
    // as exactly 0.
    const long double s = std::floor(std::sin(angle) * 65536 * k / 100 + 0.5L);
    const long double c = std::floor(std::cos(angle) * 65536 * k / 100 + 0.5L);
    // Chroma is rotated around 128, its neutral value.
    const long double u = U - 128, v = V - 128;
    // 8421376 is 128 * 65536 + 32768: it adds the 128 back and half a step so the floor rounds;
    // e.g. hue 100 turns U=0 into 256, which the clamp makes 255.
    return {Clamp255(static_cast<long long>(std::floor((c * u - s * v + 8421376) / 65536))),
            Clamp255(static_cast<long long>(std::floor((s * u + c * v + 8421376) / 65536)))};
}

// Each case starts with an empty log, so message counts below see only that case's filtering.
class NativeFilterTest : public ::testing::Test {
protected:
    // Runs once for the suite; the libraries are loaded first because registration throws without
    // them (see the last test).
    static void SetUpTestSuite() {
        LoadEngineLibraries();
        RegisterNativeEq();
        RegisterNativeHue();
    }

    // Runs one frame through ADescription; the result has the same size and format. AShared: the
    // caller keeps its reference to the input (filtered into new pictures), else it hands over a
    // private copy (filtered in place).
    TFramePtr Run(const std::string& ADescription, const AVFrame* AInput, bool AShared = true) {
        // A fresh chain per call, so no setting carries over between runs.
        TFilterChain chain;
        TVideoFormat format;
        format.Width = AInput->width;
        format.Height = AInput->height;
        format.PixFmt = static_cast<AVPixelFormat>(AInput->format);
        // The format list holds only the input's own format.
        EXPECT_EQ(chain.Configure(ADescription, format, {format.PixFmt}), 0) << chain.LastErrMsg();
        TFramePtr in = MakeFrame();
        // The new frame shares AInput's buffers, so the filter sees a buffer that is not writable.
        av::av_frame_ref(in.get(), AInput);
        if (!AShared) {
            // With AInput still holding a reference, this gives the frame its own copy, which the
            // filter may then change in place.
            EXPECT_EQ(av::av_frame_make_writable(in.get()), 0);
        }
        // Taken before Push, since the chain may take over or reset the frame's pointers.
        uint8_t* const pushed = in->data[0];
        EXPECT_EQ(chain.Push(in.get()), 0) << chain.LastErrMsg();
        TFramePtr out = MakeFrame();
        EXPECT_EQ(chain.Pull(out.get()), 0);
        if (!AShared) {
            // In place means the pulled frame still points at the buffer that was pushed.
            EXPECT_EQ(out->data[0], pushed) << "not filtered in place";
        }
        return out;
    }

    // A 4:4:4 frame holding every (U, V) pair once: U = x, V = y; luma = (x + y) & 255.
    static TFramePtr AllChromaPairs() {
        // 256 by 256 in 4:4:4 puts chroma sample (x, y) at the same spot as luma, so U and V can
        // be read back by position.
        return MakeVideoFrame(256, 256, AV_PIX_FMT_YUV444P, [](int p, int x, int y) {
            return p == 0 ? (x + y) & 255 : p == 1 ? x : y;
        });
    }

    TLogRecorder Log;
};

TEST_F(NativeFilterTest, ZeroValuesLeaveEverySampleAndTheBufferUntouched) {
    TFramePtr input = AllChromaPairs();
    // A bare "nativeeq" means 0:0, and the last entry checks that two skipped filters in a row
    // still copy nothing.
    for (const char* description : {"nativeeq=0:0", "nativehue=0:0", "nativeeq", "nativeeq=0:0,nativehue=0:0"}) {
        TFramePtr out = Run(description, input.get());
        // Skipped, not recomputed: the frame is not even copied.
        EXPECT_EQ(out->data[0], input->data[0]) << description;
        // Needed as well as the pointer check: at 0:0 the formula itself would give Y - 1, so any
        // recomputation would show here.
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < 256; ++y)
                ASSERT_EQ(std::memcmp(out->data[p] + y * out->linesize[p], input->data[p] + y * input->linesize[p], 256), 0)
                    << description << " plane " << p << " row " << y;
    }
}

TEST_F(NativeFilterTest, EqMatchesTheFormulaForEveryLumaValue) {
    // Fixed points worked out by hand: contrast 100 gives C = 131072, B = -129; contrast -100 a flat
    // plane of B; 10:-20 gives C = 52428, B = 51.
    struct TCase { int Brightness, Contrast, Y, Expected; };
    // More worked points: -100:0 gives B = -256, so 255 becomes -1 and clamps to 0; 100:100 gives
    // B = 127, so 510 + 127 clamps to 255.
    const TCase fixed[] = {{0, 100, 100, 71}, {0, 100, 0, 0}, {0, -100, 0, 127}, {0, -100, 255, 127},
                           {10, -20, 200, 210}, {-100, 0, 255, 0}, {100, 100, 255, 255}, {-100, 100, 64, 0}};
    // The helper is first checked against the hand values before it is used as the reference.
    for (const TCase& c : fixed) EXPECT_EQ(ExpectedLuma(c.Y, c.Brightness, c.Contrast), c.Expected);

    // Each luma row holds 0..255 once (Y = x); chroma is a constant 99 so any change to it would
    // show.
    TFramePtr input = MakeVideoFrame(256, 4, AV_PIX_FMT_YUV420P, [](int p, int x, int) { return p == 0 ? x : 99; });
    // Steps of 15 reach -100..95, i.e. 14 by 14 settings; 100 itself comes from the fixed cases
    // below.
    for (int brightness = -100; brightness <= 100; brightness += 15) {
        for (int contrast = -100; contrast <= 100; contrast += 15) {
            // Parity alternates with each step of 15; C++ % keeps the sign, so odd negative sums
            // give -1 and count as not shared.
            const bool shared = (brightness + contrast) % 2 == 0;  // both ways of filtering
            TFramePtr out = Run("nativeeq=" + std::to_string(brightness) + ":" + std::to_string(contrast), input.get(), shared);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 256; ++x)
                    ASSERT_EQ(Sample(out.get(), 0, x, y), ExpectedLuma(x, brightness, contrast))
                        << brightness << ":" << contrast << " Y=" << x;
            // For a 256x4 4:2:0 frame the chroma planes are 128x2, so (0,0) and (127,1) are their
            // first and last samples.
            EXPECT_EQ(Sample(out.get(), 1, 0, 0), 99);  // chroma untouched
            EXPECT_EQ(Sample(out.get(), 2, 127, 1), 99);
        }
    }
    for (const TCase& c : fixed) {
        // The hand-worked points are also run through the real filter, read on row 2.
        TFramePtr out = Run("nativeeq=" + std::to_string(c.Brightness) + ":" + std::to_string(c.Contrast), input.get());
        EXPECT_EQ(Sample(out.get(), 0, c.Y, 2), c.Expected) << c.Brightness << ":" << c.Contrast;
    }
}

TEST_F(NativeFilterTest, HueMatchesTheFormulaForEveryChromaPair) {
    TFramePtr input = AllChromaPairs();
    // Covers both hue extremes, full saturation and a non-round pair.
    const std::pair<int, int> settings[] = {{0, 50}, {100, 0}, {-100, 0}, {35, -40}, {-70, 100}, {50, 100}, {13, 7}};
    for (auto [hue, saturation] : settings) {
        for (bool shared : {true, false}) {
            const std::string description = "nativehue=" + std::to_string(hue) + ":" + std::to_string(saturation);
            TFramePtr out = Run(description, input.get(), shared);
            for (int v = 0; v < 256; ++v) {
                for (int u = 0; u < 256; ++u) {
                    auto [eu, ev] = ExpectedChroma(u, v, hue, saturation);
                    // Because U = x and V = y in the input, the sample at (u, v) is the result for
                    // that exact pair.
                    ASSERT_EQ(Sample(out.get(), 1, u, v), eu) << description << " U=" << u << " V=" << v;
                    ASSERT_EQ(Sample(out.get(), 2, u, v), ev) << description << " U=" << u << " V=" << v;
                    // The hue filter must leave luma alone.
                    ASSERT_EQ(Sample(out.get(), 0, u, v), (u + v) & 255);
                }
            }
        }
    }
}

TEST_F(NativeFilterTest, HueEdgeCases) {
    TFramePtr input = AllChromaPairs();
    // Saturation -100: grey, both chroma planes 128 everywhere.
    TFramePtr grey = Run("nativehue=0:-100", input.get());
    // Hue 100: U' = 256 - U and V' = 256 - V, limited to 255 (0 and 1 both give 255).
    TFramePtr inverted = Run("nativehue=100:0", input.get());
    // Saturation 100: the distance from 128 doubles and stops at 0 and 255 instead of wrapping.
    TFramePtr saturated = Run("nativehue=0:100", input.get());
    for (int v = 0; v < 256; ++v) {
        for (int u = 0; u < 256; ++u) {
            ASSERT_EQ(Sample(grey.get(), 1, u, v), 128);
            ASSERT_EQ(Sample(grey.get(), 2, u, v), 128);
            ASSERT_EQ(Sample(inverted.get(), 1, u, v), std::min(256 - u, 255)) << u;
            ASSERT_EQ(Sample(inverted.get(), 2, u, v), std::min(256 - v, 255)) << v;
            ASSERT_EQ(Sample(saturated.get(), 1, u, v), Clamp255(128 + 2 * (u - 128))) << u;
            ASSERT_EQ(Sample(saturated.get(), 2, u, v), Clamp255(128 + 2 * (v - 128))) << v;
        }
    }
}

TEST_F(NativeFilterTest, EveryAcceptedFormatWithOddSizesIsCoveredToTheLastRowAndColumn) {
    // The list ends at AV_PIX_FMT_NONE, so every format the filters accept is visited.
    for (const AVPixelFormat* f = EqualizerPixFmts; *f != AV_PIX_FMT_NONE; ++f) {
        // Odd sizes give subsampled planes a partial last column and row; every value stays below
        // 255 so none is clamped.
        TFramePtr input = MakeVideoFrame(17, 13, *f, [](int p, int x, int y) { return p == 0 ? 60 + x + y : 10 + x * 3 + y; });
        TFramePtr grey = Run("nativehue=0:-100", input.get());
        TFramePtr flat = Run("nativeeq=0:-100", input.get());
        const char* name = av::av_get_pix_fmt_name(*f);
        for (int p = 0; p < 3; ++p) {
            // PlaneSize gives the plane's own size after subsampling, so the loops reach its last
            // sample.
            auto [w, h] = PlaneSize(input.get(), p);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const int original = Sample(input.get(), p, x, y);
                    ASSERT_EQ(Sample(grey.get(), p, x, y), p == 0 ? original : 128) << name << " plane " << p << " " << x << "," << y;
                    // Brightness 0 with contrast -100 gives C = 0 and B = 127, hence a flat 127
                    // luma.
                    ASSERT_EQ(Sample(flat.get(), p, x, y), p == 0 ? 127 : original) << name << " plane " << p << " " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(NativeFilterTest, OutOfRangeValuesAreClampedAndLogged) {
    TFramePtr input = MakeVideoFrame(64, 2, AV_PIX_FMT_YUV420P, [](int, int x, int) { return x * 4; });
    // 150 is forced to 100, so both must produce identical luma.
    TFramePtr clamped = Run("nativeeq=150:0", input.get());
    TFramePtr limit = Run("nativeeq=100:0", input.get());
    for (int x = 0; x < 64; ++x) EXPECT_EQ(Sample(clamped.get(), 0, x, 1), Sample(limit.get(), 0, x, 1));
    EXPECT_EQ(Log.Count(TLogLevel::llError, "Invalid brightness value 150, force to 100"), 1) << Log.All();

    const std::pair<const char*, const char*> messages[] = {
        {"nativeeq=0:-101", "Invalid contrast value -101, force to -100"},
        {"nativehue=-300:0", "Invalid hue value -300, force to -100"},
        {"nativehue=0:2147483647", "Invalid saturation value 2147483647, force to 100"}};
    for (auto [description, message] : messages) {
        Run(description, input.get());
        EXPECT_EQ(Log.Count(TLogLevel::llError, message), 1) << description << "\n" << Log.All();
    }
}

TEST_F(NativeFilterTest, ArgumentFields) {
    // A registered live value holding -7; its key is used as the third or fourth field.
    TLiveValue live(-7);
    const std::string key = std::to_string(live.Key());
    struct TCase { std::string Args; bool Ok; int Value1, Value2; };
    // Fields three and four are live keys for the first and second value; 0 or an empty field
    // means none, and a live value replaces the number typed before it.
    const TCase cases[] = {
        {"10:-20", true, 10, -20},
        {"  10 :\t-20 ", true, 10, -20},
        {":5", true, 0, 5},
        {"7", true, 7, 0},
        {"", true, 0, 0},
        {"+3:-0", true, 3, 0},
        {"1:2:0:0", true, 1, 2},
        {"1:2::", true, 1, 2},
        {"1:2:" + key, true, -7, 2},
        {"1:2:0:" + key, true, 1, -7},
        {"abc", false, 0, 0},
        {"1:2x", false, 0, 0},
        {"1.5:0", false, 0, 0},
        {"0x10:0", false, 0, 0},
        {"99999999999:0", false, 0, 0},
        {"1:2:3:4:5", false, 0, 0},  // the fourth field is everything after the third ':'
    };
    for (const TCase& c : cases) {
        auto filter = NativeEqFilter.Create();
        std::string reason;
        // Init is called directly, without a chain, so parsing is tested on its own.
        const int ret = filter->Init(c.Args.c_str(), reason);
        if (!c.Ok) {
            EXPECT_EQ(ret, AVERROR(EINVAL)) << c.Args;
            EXPECT_NE(reason.find("Invalid value"), std::string::npos) << c.Args << ": " << reason;
            continue;
        }
        ASSERT_EQ(ret, 0) << c.Args << ": " << reason;
        // Create returns the base type; the object is known to be the equalizer filter.
        auto* eq = static_cast<TEqualizerFilter*>(filter.get());
        EXPECT_EQ(eq->Value1(), c.Value1) << c.Args;
        EXPECT_EQ(eq->Value2(), c.Value2) << c.Args;
    }
    auto filter = NativeHueFilter.Create();
    std::string reason;
    // A null argument text is accepted just like an empty one.
    EXPECT_EQ(filter->Init(nullptr, reason), 0);  // no argument text at all: both 0
    EXPECT_EQ(static_cast<TEqualizerFilter*>(filter.get())->Value1(), 0);
    EXPECT_EQ(Log.Count(TLogLevel::llDebug, "hue:0, saturation 0"), 1) << Log.All();
}

TEST_F(NativeFilterTest, LiveValuesAreReadEveryFrameAndClampedInTheHostsVariable) {
    // Held by pointer so it can be destroyed while the chain still runs.
    auto brightness = std::make_unique<TLiveValue>(0);
    TLiveValue contrast(0);
    TFilterChain chain;
    TVideoFormat format{.Width = 32, .Height = 2, .PixFmt = AV_PIX_FMT_YUV420P};
    const std::string description =
        "nativeeq=0:0:" + std::to_string(brightness->Key()) + ":" + std::to_string(contrast.Key());
    // An empty format list here, unlike in Run.
    ASSERT_EQ(chain.Configure(description, format, {}), 0) << chain.LastErrMsg();
    EXPECT_EQ(Log.Count(TLogLevel::llDebug, "brightness:0, contrast 0"), 1) << Log.All();

    TFramePtr input = MakeVideoFrame(32, 2, AV_PIX_FMT_YUV420P, [](int, int x, int) { return x * 8; });
    auto runFrame = [&] {
        TFramePtr in = MakeFrame();
        av::av_frame_ref(in.get(), input.get());
        EXPECT_EQ(chain.Push(in.get()), 0) << chain.LastErrMsg();
        TFramePtr out = MakeFrame();
        EXPECT_EQ(chain.Pull(out.get()), 0);
        return out;
    };
    // x=5 holds 40, which 0:0 leaves as it is.
    EXPECT_EQ(Sample(runFrame().get(), 0, 5, 0), 40);  // both 0: untouched

    // Set from outside between frames; the filter picks them up when the next frame arrives.
    brightness->SetValue(120);
    contrast.SetValue(-100);
    TFramePtr out = runFrame();
    // 120 is outside -100..100, and the filter writes the limit back into the shared variable.
    EXPECT_EQ(brightness->Value(), 100);  // clamped in the host's variable
    EXPECT_EQ(Log.Count(TLogLevel::llError, "Invalid brightness value 120, force to 100"), 1) << Log.All();
    EXPECT_EQ(Log.Count(TLogLevel::llDebug, "brightness:100, contrast -100"), 1) << Log.All();
    // With contrast -100, C is 0 and B = 511 - 128 = 383, so every sample comes out 255.
    for (int x = 0; x < 32; ++x) ASSERT_EQ(Sample(out.get(), 0, x, 1), ExpectedLuma(x * 8, 100, -100));

    // The window goes away while the graph still runs: the filter keeps the last value.
    brightness.reset();
    contrast.SetValue(0);
    out = runFrame();
    for (int x = 0; x < 32; ++x) ASSERT_EQ(Sample(out.get(), 0, x, 1), ExpectedLuma(x * 8, 100, 0));
}

TEST_F(NativeFilterTest, AnUnregisteredLiveKeyFailsInitialisation) {
    // The key is taken from a live value already destroyed, so it names nothing registered; -5 was
    // never issued at all.
    int key = 0;
    {
        TLiveValue gone;
        key = gone.Key();
    }
    TFilterChain chain;
    TVideoFormat format{.Width = 16, .Height = 16, .PixFmt = AV_PIX_FMT_YUV420P};
    for (const std::string& args : {"0:0:" + std::to_string(key), "0:0:0:" + std::to_string(key), std::string("0:0:-5")}) {
        // The same chain is reused after each failure, and each attempt must leave it
        // unconfigured.
        EXPECT_EQ(chain.Configure("nativehue=" + args, format, {}), AVERROR(EINVAL)) << args;
        EXPECT_NE(chain.LastErrMsg().find("is not registered"), std::string::npos) << chain.LastErrMsg();
        // The message names the failing filter.
        EXPECT_NE(chain.LastErrMsg().find("nativehue"), std::string::npos) << chain.LastErrMsg();
        EXPECT_FALSE(chain.Configured());
    }
}

TEST_F(NativeFilterTest, RgbInputIsConvertedToAnAcceptedFormat) {
    TFilterChain chain;
    TVideoFormat format{.Width = 16, .Height = 8, .PixFmt = AV_PIX_FMT_RGB24};
    // RGB24 is not in the accepted list, so the chain converts the input to a format the filter
    // takes.
    ASSERT_EQ(chain.Configure("nativeeq=0:-100", format, {}), 0) << chain.LastErrMsg();
    const AVPixelFormat out = chain.Output().PixFmt;
    bool accepted = false;
    for (const AVPixelFormat* f = EqualizerPixFmts; *f != AV_PIX_FMT_NONE; ++f) accepted |= *f == out;
    EXPECT_TRUE(accepted) << av::av_get_pix_fmt_name(out);

    TFramePtr input = MakeVideoFrame(16, 8, AV_PIX_FMT_RGB24, [](int, int x, int) { return x * 16; });
    ASSERT_EQ(chain.Push(input.get()), 0) << chain.LastErrMsg();
    TFramePtr result = MakeFrame();
    ASSERT_EQ(chain.Pull(result.get()), 0);
    EXPECT_EQ(result->format, out);
    // Contrast -100 gives 127, as in the odd-size test.
    EXPECT_EQ(Sample(result.get(), 0, 3, 3), 127);  // contrast -100 made the luma plane flat
}

TEST_F(NativeFilterTest, RegisteringTwiceKeepsOneEntryPerDefinition) {
    // SetUpTestSuite has already registered both, so these calls are repeats.
    RegisterNativeEq();
    RegisterNativeEq();
    RegisterNativeHue();
    int eq = 0, hue = 0;
    // Entries are counted by name text, so a duplicate under another pointer would also be seen.
    for (const TNativeFilterDef* def : RegisteredNativeFilters()) {
        eq += std::string(def->Name) == "nativeeq";
        hue += std::string(def->Name) == "nativehue";
    }
    EXPECT_EQ(eq, 1);
    EXPECT_EQ(hue, 1);
    EXPECT_EQ(FindNativeFilter("nativeeq"), &NativeEqFilter);
    EXPECT_EQ(FindNativeFilter("nativeeq")->Description, std::string("Software video equalizer(brightness and contrast)"));
    EXPECT_EQ(FindNativeFilter("nativehue")->Description, std::string("Software video equalizer(hue and saturation)"));
}

TEST(NativeFilterRegistryTest, IdentityNotEqualTextDecides) {
    // Static because the registry keeps their addresses (FindNativeFilter returns &first) beyond
    // this test.
    static const char name[] = "testfilter";
    static std::string copy = name;
    static const TNativeFilterDef first = {name, "first", EqualizerPixFmts, nullptr};
    static const TNativeFilterDef same = {name, "same name object", EqualizerPixFmts, nullptr};
    static const TNativeFilterDef other = {copy.c_str(), "equal text, other object", EqualizerPixFmts, nullptr};
    const size_t before = RegisteredNativeFilters().size();
    RegisterFilterOnce(&first);
    // Same name pointer as first, so it is not added.
    RegisterFilterOnce(&same);
    EXPECT_EQ(RegisteredNativeFilters().size(), before + 1);
    // Equal text but another pointer: a second entry.
    RegisterFilterOnce(&other);
    EXPECT_EQ(RegisteredNativeFilters().size(), before + 2);
    // A lookup by text finds the first one registered.
    EXPECT_EQ(FindNativeFilter("testfilter"), &first);
}

TEST(NativeFilterRegistryTest, LiveKeysAreNeverZeroNorReused) {
    int previous = 0;
    for (int i = 0; i < 3; ++i) {
        TLiveValue value(i);
        // Keys rise with each new value and start above 0, so 0 can mean "no live value".
        EXPECT_GT(value.Key(), previous);
        EXPECT_EQ(FindLiveValue(value.Key())->load(), i);
        previous = value.Key();
    }
    // The last value's scope has ended, so its key no longer resolves.
    EXPECT_EQ(FindLiveValue(previous), nullptr);
    EXPECT_EQ(FindLiveValue(0), nullptr);
}

TEST(NativeFilterRegistryTest, RegistrationNeedsTheUtilityLibrary) {
    // Nothing loaded in this test program before this case runs on its own process.
    if (av::av_log) GTEST_SKIP() << "libraries already bound";
    EXPECT_THROW(
        {
            try {
                RegisterNativeEq();
            } catch (const std::logic_error& e) {
                // The error names vf_eq, and it is rethrown so EXPECT_THROW still sees it.
                EXPECT_NE(std::string(e.what()).find("vf_eq"), std::string::npos);
                throw;
            }
        },
        std::logic_error);
    EXPECT_THROW(RegisterNativeHue(), std::logic_error);
}

}  // namespace
