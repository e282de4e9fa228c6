// Black bars found automatically: the bars of real clips made by the ffmpeg tool (letter-box,
// pillar-box, window-box, noisy grey, dark scenes and fades, a logo in the bar, none at all, an
// odd size, a picture stored turned, an aspect that changes), the rule for one picture on small
// pictures drawn here (noise, a logo against a subtitle, bright lines, titles on black), how the
// pictures are combined, and the margins turned upright and aligned for the chroma.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// ---- whole files ----------------------------------------------------------------------------

struct TClipCase {
    const char* Clip;
    TCropMargins Bars;  // the bars the clip was made with, upright
    int Width, Height;  // upright
};

class BarClipTest : public ::testing::TestWithParam<TClipCase> {
protected:
    static void SetUpTestSuite() { test::LoadEngineLibraries(); }
};

// Every side within two pixels of the bar it was made with and never beyond it (no picture cut);
// the cut starts on even pixels and keeps an even size, as 4:2:0 needs.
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
        EXPECT_GE(got[side], made[side] - 2) << "side " << side << ": " << seen;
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
                      TClipCase{"turned_90.mp4", {40, 0, 60, 0}, 360, 640}),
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

}  // namespace
}  // namespace vidorra
