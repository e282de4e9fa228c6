// Black bars found automatically: the bars of real clips made by the ffmpeg tool (letter-box,
// pillar-box, window-box, noisy grey, dark scenes and fades, a logo in the bar, none at all, an
// odd size, a picture stored turned, an aspect that changes; 10-bit, full-range and RGB pictures;
// pictures whose edges are dark without being bar: stripes crossed by bright content, a vignette,
// night scenes), the rule for one picture on small pictures drawn here (noise, a logo against a
// subtitle, bright lines, titles on black, dark stripes and colour), how the pictures are combined
// and compared, the margins turned upright and aligned for the chroma, and the pictures the
// sampler hands out.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "BarDetection.h"
#include "FFDecodeSampler.h"
#include "FFFilterChain.h"
#include "FFPtr.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

std::string Text(const TCropMargins& AMargins) { return MarginsText(AMargins); }

// ---- one picture ---------------------------------------------------------------------------

// A 320x180 picture in 4:2:0 drawn for the rule of one picture: a busy film (levels 60 to 219)
// inside bars. Noise, when asked for, is in the bars' luma and chroma alike.
class TDrawnPicture {
public:
    static constexpr int Width = 320;
    static constexpr int Height = 180;

    explicit TDrawnPicture(const TCropMargins& ABars, int ABarLevel = 16, int ANoise = 0, int ABlack = 16,
                           unsigned ASeed = 7)
        : FLuma(static_cast<std::size_t>(Width) * Height),
          FCb(static_cast<std::size_t>(Width / 2) * (Height / 2), NeutralChroma),
          FCr(FCb),
          FBlack(ABlack) {
        std::mt19937 random(ASeed);
        std::uniform_int_distribution<int> noise(-ANoise, ANoise);
        const auto bar = [&](int AX, int AY) {
            return AX < ABars.Left || AX >= Width - ABars.Right || AY < ABars.Top || AY >= Height - ABars.Bottom;
        };
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                At(x, y) = static_cast<std::uint8_t>(bar(x, y) ? std::clamp(ABarLevel + noise(random), 0, 255)
                                                               : 60 + (x * 7 + y * 3) % 160);
        for (int y = 0; y < Height / 2; ++y)
            for (int x = 0; x < Width / 2; ++x)
                if (bar(2 * x, 2 * y)) {
                    Chroma(FCb, x, y) = static_cast<std::uint8_t>(NeutralChroma + noise(random));
                    Chroma(FCr, x, y) = static_cast<std::uint8_t>(NeutralChroma + noise(random));
                }
    }
    std::uint8_t& At(int AX, int AY) { return FLuma[static_cast<std::size_t>(AY) * Width + AX]; }
    TDrawnPicture& Fill(int AX, int AY, int AWidth, int AHeight, int ALevel) {
        for (int y = AY; y < AY + AHeight; ++y)
            for (int x = AX; x < AX + AWidth; ++x) At(x, y) = static_cast<std::uint8_t>(ALevel);
        return *this;
    }
    // A coloured area (even position and size): its level and chroma.
    TDrawnPicture& Paint(int AX, int AY, int AWidth, int AHeight, int ALevel, int ACb, int ACr) {
        Fill(AX, AY, AWidth, AHeight, ALevel);
        for (int y = AY / 2; y < (AY + AHeight) / 2; ++y)
            for (int x = AX / 2; x < (AX + AWidth) / 2; ++x) {
                Chroma(FCb, x, y) = static_cast<std::uint8_t>(ACb);
                Chroma(FCr, x, y) = static_cast<std::uint8_t>(ACr);
            }
        return *this;
    }
    TSampledPicture Picture() const {
        TSampledPicture picture;
        picture.Luma = {FLuma.data(), Width, Width, Height};
        picture.Cb = {FCb.data(), Width / 2, Width / 2, Height / 2};
        picture.Cr = {FCr.data(), Width / 2, Width / 2, Height / 2};
        picture.ChromaShiftX = picture.ChromaShiftY = 1;
        picture.Black = FBlack;
        return picture;
    }

private:
    static std::uint8_t& Chroma(std::vector<std::uint8_t>& APlane, int AX, int AY) {
        return APlane[static_cast<std::size_t>(AY) * (Width / 2) + AX];
    }

    std::vector<std::uint8_t> FLuma, FCb, FCr;
    int FBlack;
};

struct TPictureCase {
    const char* Name;
    TDrawnPicture Picture;
    TFrameBars Expected;
};

// Letter-box bars of 20 rows with what real bars carry; what must stay bar and what must stay picture.
std::vector<TPictureCase> PictureCases() {
    const TCropMargins letterBox{0, 20, 0, 20};
    std::vector<TPictureCase> cases;
    cases.push_back({"clean black bars", TDrawnPicture(letterBox), {letterBox, true}});
    cases.push_back({"full-range black", TDrawnPicture(letterBox, 0, 0, 0), {letterBox, true}});
    cases.push_back({"noisy dark grey bars", TDrawnPicture(letterBox, 40, 18), {letterBox, true}});
    cases.push_back({"window-boxed", TDrawnPicture({40, 20, 40, 20}), {{40, 20, 40, 20}, true}});
    // A yellow logo of 40x10 standing in the bottom bar is bar.
    cases.push_back(
        {"logo in the bar", TDrawnPicture(letterBox).Paint(270, 164, 40, 10, 210, 16, 146), {letterBox, true}});
    // Text spread over the width of the bottom bar (a subtitle) is picture: the bar ends below it.
    TDrawnPicture subtitle(letterBox);
    for (int x = 40; x < 280; x += 12) subtitle.Fill(x, 166, 6, 8, 235);
    cases.push_back({"subtitle in the bar", subtitle, {{0, 20, 0, 6}, true}});
    // Two bright rows at the picture's top edge (a capture's head-switching line) are passed over.
    cases.push_back({"bright line at the edge", TDrawnPicture(letterBox).Fill(0, 0, 320, 2, 235), {letterBox, true}});
    // A bright line framing the picture at the bar's inner edge is kept.
    cases.push_back({"frame line inside the bar", TDrawnPicture(letterBox).Fill(0, 19, 320, 1, 235),
                     {{0, 19, 0, 20}, true}});
    // Compression ringing: the bar's rows next to the picture a little lighter.
    cases.push_back({"ringing", TDrawnPicture(letterBox).Fill(0, 18, 320, 2, 38).Fill(0, 160, 320, 2, 40),
                     {letterBox, true}});
    cases.push_back({"no bars", TDrawnPicture({}), {{}, true}});
    // Almost black (a fade's end, a night without light) and a title on black say nothing.
    cases.push_back({"almost black", TDrawnPicture({0, 90, 0, 90}).Fill(150, 80, 20, 20, 40), {{}, false}});
    cases.push_back({"title on black", TDrawnPicture({0, 90, 0, 90}).Fill(110, 84, 100, 12, 235), {{}, false}});

    // Dark edges of the picture that are not bar. A black stripe along the picture's top that a
    // bright strip crosses from the picture (as wide as a logo, but it runs on into the picture).
    cases.push_back({"black stripe crossed beside bars",
                     TDrawnPicture(letterBox).Fill(0, 20, 320, 16, 16).Fill(100, 20, 40, 40, 230), {letterBox, true}});
    cases.push_back({"black stripe crossed without bars",
                     TDrawnPicture({}).Fill(0, 0, 30, 180, 16).Fill(0, 120, 80, 12, 230), {{}, true}});
    // A dark red stripe at the left and a dark blue one at the bottom: colour is picture.
    cases.push_back({"dark colour stripes",
                     TDrawnPicture({}).Paint(0, 0, 30, 180, 34, 118, 158).Paint(0, 164, 320, 16, 30, 150, 120),
                     {{}, true}});
    // A faint colour over a whole dark stripe is picture too.
    cases.push_back({"dark stripe of faint colour beside bars",
                     TDrawnPicture(letterBox).Paint(0, 144, 320, 16, 30, 122, 137), {letterBox, true}});
    // Dark grey bars beside a black stripe at the picture's edge: the bar ends where its level does.
    cases.push_back({"grey bars beside a black stripe", TDrawnPicture({50, 0, 50, 0}, 40, 6).Fill(50, 0, 30, 180, 16),
                     {{50, 0, 50, 0}, true}});
    // A vignette: the level rises line by line from the edge in; the picture says nothing.
    TDrawnPicture vignette({});
    for (int x = 0; x < 60; ++x) vignette.Fill(x, 0, 1, 180, 20 + x / 2).Fill(319 - x, 0, 1, 180, 20 + x / 2);
    cases.push_back({"vignette", vignette, {{}, false}});
    // A dark grey edge that ends in a line much like it (a faint colour, the same level): the
    // picture's edge fading out, not a bar; the picture says nothing.
    cases.push_back({"dark edge fading into the picture",
                     TDrawnPicture({}).Fill(0, 0, 30, 180, 24).Paint(30, 0, 30, 180, 26, 134, 131), {{}, false}});
    // A night: the whole picture dark, in colour, inside black bars; it tells the bars.
    TDrawnPicture night(letterBox);
    night.Paint(0, 20, 160, 140, 28, 150, 118).Paint(160, 20, 160, 140, 40, 112, 140);
    cases.push_back({"night inside bars", night, {letterBox, true}});
    return cases;
}

TEST(BarDetectionTest, OnePictureBarsAndWhatTheyTolerate) {
    for (const TPictureCase& c : PictureCases()) {
        const TFrameBars found = FindPictureBars(c.Picture.Picture());
        EXPECT_EQ(found.Informative, c.Expected.Informative) << c.Name;
        if (c.Expected.Informative) {
            EXPECT_EQ(Text(found.Bars), Text(c.Expected.Bars)) << c.Name;
        }
    }
}

// The stored picture's bars, turned by the very filters that show it upright, are the margins
// UprightMargins gives, for every quarter turn with and without a mirror.
TEST(BarDetectionTest, UprightMarginsFollowThePlayersTurn) {
    test::LoadEngineLibraries();
    const TCropMargins stored{10, 20, 30, 40};
    const TDrawnPicture picture(stored);
    const TSamplePlane plane = picture.Picture().Luma;
    for (const int rotation : {0, 90, 180, 270})
        for (const bool mirrored : {false, true}) {
            const TPictureOrientation orientation{rotation, mirrored};
            SCOPED_TRACE(::testing::Message() << rotation << (mirrored ? " mirrored" : ""));
            TFramePtr frame = MakeFrame();
            frame->format = AV_PIX_FMT_GRAY8;
            frame->width = plane.Width;
            frame->height = plane.Height;
            ASSERT_EQ(av::av_frame_get_buffer(frame.get(), 0), 0);
            for (int y = 0; y < plane.Height; ++y)
                std::copy_n(plane.Data + y * plane.Stride, plane.Width, frame->data[0] + y * frame->linesize[0]);
            TFilterChain chain;
            TVideoFormat input;
            input.Width = plane.Width;
            input.Height = plane.Height;
            input.PixFmt = AV_PIX_FMT_GRAY8;
            ASSERT_EQ(chain.Configure(orientation.Filters(), input, {AV_PIX_FMT_GRAY8}), 0) << chain.LastErrMsg();
            ASSERT_EQ(chain.Push(frame.get()), 0);
            TFramePtr turned = MakeFrame();
            ASSERT_EQ(chain.Pull(turned.get()), 0);
            TSampledPicture upright;
            upright.Luma = {turned->data[0], turned->linesize[0], turned->width, turned->height};
            EXPECT_EQ(Text(FindPictureBars(upright).Bars), Text(UprightMargins(stored, orientation)));
        }
}

// ---- pictures together -----------------------------------------------------------------------

TEST(BarDetectionTest, PicturesCombinedSoThatNoneIsCut) {
    const TFrameBars scope{{0, 46, 0, 46}, true};
    struct TCase {
        const char* Name;
        std::vector<TFrameBars> Pictures;
        TCropMargins Margins;
        int Informative, Agreeing;
        bool Changes;
    };
    const TCase cases[] = {
        {"all agree, one pixel apart", {scope, scope, {{0, 45, 0, 47}, true}}, {0, 45, 0, 46}, 3, 3, false},
        // Dark pictures overshoot: the smallest bar wins and they do not agree.
        {"dark pictures overshoot", {scope, scope, scope, {{0, 60, 0, 52}, true}, {{4, 80, 2, 46}, true}},
         {0, 46, 0, 46}, 5, 3, false},
        // Pictures that say nothing do not pull the bars in.
        {"silent pictures left out", {scope, {{}, false}, scope, {{0, 10, 0, 0}, false}}, {0, 46, 0, 46}, 2, 2, false},
        // A subtitle in one picture's bar keeps the bottom short of it; that the others have more is told.
        {"one picture with less bar", {scope, scope, scope, scope, {{0, 46, 0, 30}, true}}, {0, 46, 0, 30}, 5, 1, true},
        // Two parts with their own bars: only what both have.
        {"aspect change", {scope, scope, scope, {{0, 7, 0, 7}, true}, {{0, 7, 0, 7}, true}, {{0, 6, 0, 7}, true}},
         {0, 6, 0, 7}, 6, 3, true},
        {"nothing told", {{{}, false}, {{0, 90, 0, 90}, false}}, {}, 0, 0, false},
    };
    for (const TCase& c : cases) {
        const TBarsVerdict verdict = CombineBars(c.Pictures);
        EXPECT_EQ(Text(verdict.Margins), Text(c.Margins)) << c.Name;
        EXPECT_EQ(verdict.Informative, c.Informative) << c.Name;
        EXPECT_EQ(verdict.Agreeing, c.Agreeing) << c.Name;
        EXPECT_EQ(verdict.Changes, c.Changes) << c.Name;
    }
    const TBarsVerdict change = CombineBars(cases[4].Pictures);
    EXPECT_EQ(Text(change.OtherBars), "0:46:0:46");
    EXPECT_EQ(change.OtherCount, 3);
}

// A bar is the same in every picture: noise that differs from picture to picture leaves the bars
// whole, while dark grey blobs along the picture's bottom rows (no colour, nothing bright, the
// rows' typical level black: each picture alone takes them for bar) move between pictures and are
// kept.
TEST(BarDetectionTest, PicturesComparedKeepWhatChanges) {
    const TCropMargins letterBox{0, 20, 0, 20};
    const auto noisy = [&](unsigned ASeed) {
        return FindPictureBars(TDrawnPicture(letterBox, 30, 20, 16, ASeed).Picture());
    };
    const auto blobs = [&](int AShift) {
        TDrawnPicture picture(letterBox);
        picture.Fill(0, 140, 320, 20, 16);
        for (int x = 0; x < 320; ++x)
            if ((x + AShift) % 40 < 14) picture.Fill(x, 140, 1, 20, 46);
        return FindPictureBars(picture.Picture());
    };
    ASSERT_EQ(Text(blobs(0).Bars), "0:20:0:40");
    struct TCase {
        const char* Name;
        std::vector<TFrameBars> Pictures;
        TCropMargins Margins;
        bool EdgesChange;
    };
    const TCase cases[] = {
        {"noise", {noisy(1), noisy(2), noisy(3), noisy(4)}, letterBox, false},
        {"blobs", {blobs(0), blobs(10), blobs(20), blobs(30)}, letterBox, true},
    };
    for (const TCase& c : cases) {
        const TBarsVerdict verdict = CombineBars(c.Pictures);
        EXPECT_EQ(Text(verdict.Margins), Text(c.Margins)) << c.Name;
        EXPECT_EQ(verdict.EdgesChange, c.EdgesChange) << c.Name;
    }
    TBarDetection told;
    told.Sampled = told.Informative = told.Agreeing = 4;
    told.EdgesChange = true;
    EXPECT_EQ(AgreementText(told),
              "4 of 4 pictures agree; lines at the edges change from picture to picture, so they are kept");
}

// Margins made to start and end on whole chroma samples only ever cut less.
TEST(BarDetectionTest, MarginsAlignedForTheChroma) {
    struct TCase {
        TCropMargins Margins;
        int Width, Height, ShiftX, ShiftY;
        TCropMargins Aligned;
    };
    const TCase cases[] = {
        {{0, 46, 0, 46}, 640, 360, 1, 1, {0, 46, 0, 46}},
        {{81, 45, 80, 45}, 640, 360, 1, 1, {80, 44, 80, 44}},  // 480x272 kept
        {{0, 30, 0, 30}, 321, 241, 1, 1, {0, 30, 0, 29}},      // odd height: the bottom gives way
        {{3, 0, 0, 0}, 321, 240, 1, 1, {2, 0, 0, 0}},          // odd width without a right bar: as near as can be
        {{81, 45, 80, 45}, 640, 360, 0, 0, {81, 45, 80, 45}},  // 4:4:4 keeps every pixel
        {{80, 45, 80, 45}, 640, 360, 1, 0, {80, 45, 80, 45}},  // 4:2:2: only the width
        {{0, 0, 0, 0}, 321, 241, 1, 1, {0, 0, 0, 0}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Text(AlignedMargins(c.Margins, c.Width, c.Height, c.ShiftX, c.ShiftY)), Text(c.Aligned))
            << Text(c.Margins) << " of " << c.Width << "x" << c.Height;
}

TEST(BarDetectionTest, SampleTimesSpreadLeavingOutTheEnds) {
    const std::vector<std::int64_t> times = BarSampleTimes(100'000'000, 24);
    ASSERT_EQ(times.size(), 24u);
    EXPECT_GE(times.front(), 2'000'000);
    EXPECT_LE(times.back(), 98'000'000);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_NEAR(times[12] - times[11], 4'000'000, 1);
    EXPECT_TRUE(BarSampleTimes(-1, 24).empty());
}

// ---- whole files ----------------------------------------------------------------------------

struct TClipCase {
    const char* Clip;
    TCropMargins Bars;  // the bars the clip was made with, upright
    int Width, Height;  // upright
    bool Exact = false;  // the margins must be the bars exactly
    bool Told = false;   // by most pictures
};

void PrintTo(const TClipCase& ACase, std::ostream* AOut) { *AOut << ACase.Clip; }

class BarClipTest : public ::testing::TestWithParam<TClipCase> {
protected:
    static void SetUpTestSuite() { test::LoadEngineLibraries(); }
};

// Every side within two pixels of the bar it was made with and never beyond it (no picture cut);
// the cut starts on even pixels and keeps an even size, as 4:2:0 needs. Clips whose picture has
// dark edges give exactly their bars, and most of their pictures tell (but where the picture's
// edge fades out into dark grey, which tells nothing).
TEST_P(BarClipTest, FindsTheBarsWithoutCuttingPicture) {
    const TClipCase& c = GetParam();
    const TBarDetection found = DetectBars(test::TestMedia(std::string("bars/") + c.Clip));
    ASSERT_TRUE(found.Found) << found.Error;
    const std::string seen = Text(found.Margins) + " (" + AgreementText(found) + ")";
    EXPECT_EQ(found.Width, c.Width);
    EXPECT_EQ(found.Height, c.Height);
    const int made[] = {c.Bars.Left, c.Bars.Top, c.Bars.Right, c.Bars.Bottom};
    const int got[] = {found.Margins.Left, found.Margins.Top, found.Margins.Right, found.Margins.Bottom};
    for (int side = 0; side < 4; ++side) {
        EXPECT_LE(got[side], made[side]) << "side " << side << " cuts picture: " << seen;
        EXPECT_GE(got[side], made[side] - (c.Exact ? 0 : 2)) << "side " << side << ": " << seen;
    }
    EXPECT_EQ(found.Margins.Left % 2, 0) << seen;
    EXPECT_EQ(found.Margins.Top % 2, 0) << seen;
    if (found.Margins.Right > 0) {
        EXPECT_EQ((c.Width - found.Margins.Left - found.Margins.Right) % 2, 0) << seen;
    }
    if (found.Margins.Bottom > 0) {
        EXPECT_EQ((c.Height - found.Margins.Top - found.Margins.Bottom) % 2, 0) << seen;
    }
    EXPECT_GE(found.Sampled, 20) << seen;
    EXPECT_FALSE(found.Changes) << seen;
    EXPECT_GE(found.Agreeing * 2, found.Informative) << seen;
    if (c.Told) {
        EXPECT_GE(found.Informative * 4, found.Sampled * 3) << seen;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, BarClipTest,
    ::testing::Values(TClipCase{"scope_in_16x9.mp4", {0, 46, 0, 46}, 640, 360},
                      TClipCase{"pillar_4x3_in_16x9.mp4", {80, 0, 80, 0}, 640, 360},
                      TClipCase{"letter_16x9_in_4x3.mp4", {0, 60, 0, 60}, 640, 480},
                      TClipCase{"window_boxed.mp4", {80, 45, 80, 45}, 640, 360},
                      TClipCase{"noisy_grey_bars.mp4", {0, 46, 0, 46}, 640, 360},
                      TClipCase{"dark_scene_fade.mp4", {0, 46, 0, 46}, 640, 360},
                      TClipCase{"logo_in_bar.mp4", {0, 46, 0, 46}, 640, 360},
                      TClipCase{"no_bars.mp4", {0, 0, 0, 0}, 640, 360},
                      TClipCase{"odd_321x241.mkv", {0, 30, 0, 30}, 321, 241},
                      TClipCase{"turned_90.mp4", {40, 0, 60, 0}, 360, 640},
                      TClipCase{"scope_10bit.mkv", {0, 46, 0, 46}, 640, 360},
                      TClipCase{"scope_full_range.avi", {0, 46, 0, 46}, 640, 360},
                      TClipCase{"scope_rgb.mkv", {0, 46, 0, 46}, 640, 360},
                      // Dark edges of the picture beside bars and without them.
                      TClipCase{"stripes_in_letterbox.mp4", {0, 46, 0, 46}, 640, 360, true, true},
                      TClipCase{"stripes_in_pillarbox.mp4", {64, 0, 64, 0}, 640, 360, true, true},
                      TClipCase{"stripes_no_bars.mp4", {0, 0, 0, 0}, 640, 360, true, true},
                      TClipCase{"vignette_no_bars.mp4", {0, 0, 0, 0}, 640, 360, true, true},
                      TClipCase{"fractal_vignette_no_bars.mp4", {0, 0, 0, 0}, 640, 360, true},
                      TClipCase{"night_letterbox.mp4", {0, 70, 0, 70}, 640, 480, true, true},
                      TClipCase{"night_no_bars.mp4", {0, 0, 0, 0}, 640, 360, true, true}),
    [](const ::testing::TestParamInfo<TClipCase>& AInfo) {
        std::string name = AInfo.param.Clip;
        name = name.substr(0, name.find('.'));
        return name;
    });

// 2 s of 2.39:1 (bars of 46 rows), then 2 s of 1.85:1 (bars of 7 rows): only the bars of the wider
// picture are cut, and the change is told.
TEST(BarDetectionTest, AnAspectChangeKeepsTheBarsOfEveryPart) {
    test::LoadEngineLibraries();
    const TBarDetection found = DetectBars(test::TestMedia("bars/aspect_change.mp4"));
    ASSERT_TRUE(found.Found) << found.Error;
    const std::string seen = Text(found.Margins) + " (" + AgreementText(found) + ")";
    EXPECT_EQ(found.Margins.Left, 0) << seen;
    EXPECT_EQ(found.Margins.Right, 0) << seen;
    for (const int side : {found.Margins.Top, found.Margins.Bottom}) {
        EXPECT_LE(side, 7) << seen;
        EXPECT_GE(side, 5) << seen;
    }
    ASSERT_TRUE(found.Changes) << seen;
    EXPECT_GE(found.OtherCount, 8) << seen;
    EXPECT_GE(found.Agreeing, 8) << seen;
    EXPECT_NEAR(found.OtherBars.Top, 46, 2) << seen;
    EXPECT_NEAR(found.OtherBars.Bottom, 46, 2) << seen;
    EXPECT_NE(AgreementText(found).find("the bars change inside the file"), std::string::npos) << seen;
}

// Files the bars cannot be found in, and a search cancelled before it starts.
TEST(BarDetectionTest, FilesWithoutBarsToFind) {
    test::LoadEngineLibraries();
    for (const char* clip : {"garbage.mp4", "audio.mp3", "no such file.mp4"}) {
        const TBarDetection found = DetectBars(test::TestMedia(clip));
        EXPECT_FALSE(found.Found) << clip;
        EXPECT_FALSE(found.Error.empty()) << clip;
    }
    EXPECT_NE(DetectBars(test::TestMedia("audio.mp3")).Error.find("has no picture"), std::string::npos);
    const std::atomic<bool> cancelled{true};
    const TBarDetection stopped = DetectBars(test::TestMedia("bars/scope_in_16x9.mp4"), &cancelled);
    EXPECT_FALSE(stopped.Found);
    EXPECT_EQ(stopped.Error, "The search for black bars was cancelled.");
    // A still picture and a stream without a length: the pictures there are.
    const TBarDetection still = DetectBars(test::TestMedia("still.png"));
    ASSERT_TRUE(still.Found) << still.Error;
    EXPECT_EQ(still.Sampled, 1);
    const TBarDetection raw = DetectBars(test::TestMedia("raw.h264"));
    ASSERT_TRUE(raw.Found) << raw.Error;
    EXPECT_EQ(raw.Sampled, BarSampleCount);
}

// ---- the pictures looked at ------------------------------------------------------------------

// A short file with a key frame every second: a picture near every time, decoded on from the key
// frame before it; without a budget for that, the key frames alone, each once.
TEST(PictureSamplerTest, APictureNearEveryTimeOrTheKeyFramesAlone) {
    test::LoadEngineLibraries();
    const std::string clip = test::TestMedia("bars/scope_in_16x9.mp4");
    TPictureSampler sampler;
    ASSERT_TRUE(sampler.Open(clip)) << sampler.LastErrMsg();
    EXPECT_EQ(sampler.Width(), 640);
    EXPECT_EQ(sampler.Height(), 360);
    EXPECT_EQ(sampler.ChromaShiftX(), 1);
    EXPECT_EQ(sampler.ChromaShiftY(), 1);
    EXPECT_NEAR(sampler.Duration(), 4'000'000, 40'000);
    const std::vector<std::int64_t> times = BarSampleTimes(sampler.Duration(), 24);
    std::vector<std::int64_t> handed;
    const auto keep = [&](const TSampledPicture& APicture, std::int64_t ATime) {
        EXPECT_EQ(APicture.Luma.Width, 640);
        EXPECT_EQ(APicture.Luma.Height, 360);
        EXPECT_EQ(APicture.Black, 16);
        handed.push_back(ATime);
    };
    EXPECT_EQ(sampler.Sample(times, keep), 24);
    ASSERT_EQ(handed.size(), times.size());
    // Each picture within its time's share of the file (times are 160 ms apart), each one new.
    for (std::size_t i = 0; i < times.size(); ++i) EXPECT_NEAR(handed[i], times[i], 80'000) << i;
    EXPECT_TRUE(std::adjacent_find(handed.begin(), handed.end(), std::greater_equal<>()) == handed.end());

    TPictureSampler keyFrames;
    keyFrames.SetForwardBudget(0);
    ASSERT_TRUE(keyFrames.Open(clip));
    handed.clear();
    keyFrames.Sample(times, keep);
    EXPECT_EQ(handed, (std::vector<std::int64_t>{0, 1'000'000, 2'000'000, 3'000'000}));
}

// The planes of each way a picture is stored, read where the clips have black bar (top left) and
// the film's red (the left of the picture): level and colour in place, black and no colour as the
// storage has them.
TEST(PictureSamplerTest, PlanesOfEveryStorage) {
    test::LoadEngineLibraries();
    struct TCase {
        const char* Clip;
        int Black, ShiftX, ShiftY;
    };
    const TCase cases[] = {
        {"bars/scope_in_16x9.mp4", 16, 1, 1},    // 8-bit 4:2:0, read as decoded
        {"bars/scope_10bit.mkv", 16, 1, 1},      // 10 bits shifted down
        {"bars/scope_full_range.avi", 0, 1, 1},  // full range
        {"bars/scope_rgb.mkv", 0, 0, 0},         // RGB converted to full-range 4:4:4
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Clip);
        TPictureSampler sampler;
        ASSERT_TRUE(sampler.Open(test::TestMedia(c.Clip))) << sampler.LastErrMsg();
        int handed = 0;
        sampler.SampleFromStart(1, [&](const TSampledPicture& APicture, std::int64_t) {
            ++handed;
            ASSERT_TRUE(APicture.HasColour());
            EXPECT_EQ(APicture.Black, c.Black);
            EXPECT_EQ(APicture.ChromaShiftX, c.ShiftX);
            EXPECT_EQ(APicture.ChromaShiftY, c.ShiftY);
            EXPECT_EQ(APicture.Cb.Width, 640 >> c.ShiftX);
            EXPECT_EQ(APicture.Cr.Height, 360 >> c.ShiftY);
            const auto sample = [](const TSamplePlane& APlane, int AX, int AY) {
                return int{APlane.Data[std::ptrdiff_t{AY} * APlane.Stride + AX]};
            };
            EXPECT_NEAR(sample(APicture.Luma, 0, 0), c.Black, 2);
            EXPECT_NEAR(sample(APicture.Cb, 0, 0), NeutralChroma, 3);
            EXPECT_NEAR(sample(APicture.Cr, 0, 0), NeutralChroma, 3);
            const int redX = 20 >> c.ShiftX, redY = 180 >> c.ShiftY;
            EXPECT_GT(sample(APicture.Luma, 20, 180), 60);
            EXPECT_LT(sample(APicture.Cb, redX, redY), 110);
            EXPECT_GT(sample(APicture.Cr, redX, redY), 200);
        });
        EXPECT_EQ(handed, 1);
    }
}

TEST(PictureSamplerTest, CancelledBetweenPictures) {
    test::LoadEngineLibraries();
    std::atomic<bool> cancel{false};
    TPictureSampler sampler(&cancel);
    ASSERT_TRUE(sampler.Open(test::TestMedia("bars/scope_in_16x9.mp4")));
    int handed = 0;
    const int answered = sampler.Sample(BarSampleTimes(sampler.Duration(), 24), [&](const TSampledPicture&, std::int64_t) {
        if (++handed == 3) cancel = true;
    });
    EXPECT_EQ(answered, 3);
    EXPECT_EQ(handed, 3);
}

}  // namespace
}  // namespace vidorra
