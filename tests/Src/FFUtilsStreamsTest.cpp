// The stream rules shared by the engine, the probe and the players: the orientation a display
// matrix or a "rotate" tag describes and the filters that turn a picture upright, the video
// stream a conversion takes, and when a file is to be looked at for longer.
#include <gtest/gtest.h>

#include <cstdint>

#include "FFPtr.h"
#include "FFUtilsStreams.h"
#include "TestSupport.h"
#include "UnicodeProtocol.h"

using namespace vidorra;
using namespace vidorra::test;

namespace {

constexpr std::int32_t One = 1 << 16;  // 1.0 in the matrix's 16.16 fixed point

struct TMatrixCase {
    const char* Name;
    std::int32_t A, B, C, D;  // the matrix's 2x2 part: a point (p, q) is shown at (a p + c q, b p + d q)
    TPictureOrientation Expected;
    const char* Filters;
};

void PrintTo(const TMatrixCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class OrientationTest : public ::testing::TestWithParam<TMatrixCase> {};

// The eight quarter-turn pictures, as the libraries write them (a counterclockwise rotation by
// an angle is cos, -sin / sin, cos; a horizontal flip negates the first column).
TEST_P(OrientationTest, MatrixGivesTheTurnAndTheFiltersThatUndoIt) {
    const TMatrixCase& c = GetParam();
    const std::int32_t matrix[9] = {c.A, c.B, 0, c.C, c.D, 0, 0, 0, 1 << 30};
    const TPictureOrientation o = OrientationOfMatrix(matrix);
    EXPECT_EQ(o.Rotation, c.Expected.Rotation);
    EXPECT_EQ(o.Mirrored, c.Expected.Mirrored);
    EXPECT_EQ(o.Filters(), c.Filters);
    EXPECT_EQ(o.SwapsSides(), c.Expected.Rotation == 90 || c.Expected.Rotation == 270);
}

INSTANTIATE_TEST_SUITE_P(
    Matrices, OrientationTest,
    ::testing::Values(TMatrixCase{"Identity", One, 0, 0, One, {0, false}, ""},
                      TMatrixCase{"Counterclockwise90", 0, -One, One, 0, {270, false}, "transpose=cclock"},
                      TMatrixCase{"Clockwise90", 0, One, -One, 0, {90, false}, "transpose=clock"},
                      TMatrixCase{"HalfTurn", -One, 0, 0, -One, {180, false}, "hflip,vflip"},
                      TMatrixCase{"MirroredLeftToRight", -One, 0, 0, One, {0, true}, "hflip"},
                      TMatrixCase{"MirroredTopToBottom", One, 0, 0, -One, {180, true}, "vflip"},
                      TMatrixCase{"Transposed", 0, One, One, 0, {90, true}, "transpose=cclock_flip"},
                      TMatrixCase{"AntiTransposed", 0, -One, -One, 0, {270, true}, "transpose=clock_flip"},
                      // A turn a little off a quarter (rounding in the file) is the quarter turn.
                      TMatrixCase{"NearlyCounterclockwise90", 1143, -One, One, 1143, {270, false}, "transpose=cclock"}),
    [](const ::testing::TestParamInfo<TMatrixCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(RotateTagTest, DegreesClockwiseInQuarterTurns) {
    EXPECT_EQ(OrientationOfRotateTag("90"), (TPictureOrientation{90, false}));
    EXPECT_EQ(OrientationOfRotateTag("-90"), (TPictureOrientation{270, false}));
    EXPECT_EQ(OrientationOfRotateTag("540"), (TPictureOrientation{180, false}));
    EXPECT_TRUE(OrientationOfRotateTag("0").Upright());
    EXPECT_TRUE(OrientationOfRotateTag("45").Upright());
    EXPECT_TRUE(OrientationOfRotateTag("ninety").Upright());
    EXPECT_TRUE(OrientationOfRotateTag(nullptr).Upright());
}

// The probe's view of a fixture, opened the way the libraries' usual look opens it.
class StreamRuleTest : public ::testing::Test {
protected:
    void SetUp() override { LoadEngineLibraries(); }
    TInputContextPtr Open(const std::string& AClip) {
        AVFormatContext* raw = nullptr;
        EXPECT_GE(OpenInputContext(&raw, TestMedia(AClip), nullptr, nullptr), 0);
        TInputContextPtr context(raw);
        if (context) {
            EXPECT_GE(av::avformat_find_stream_info(context.get(), nullptr), 0);
        }
        return context;
    }
};

TEST_F(StreamRuleTest, TheConvertedVideoStream) {
    struct TCase {
        const char* Clip;
        int Stream;
    };
    for (const TCase& c : {TCase{"h264_aac.mp4", 0},
                           // Two video tracks: the one with the most pictures, not stream 0.
                           TCase{"real/two_video_tracks.mp4", 1},
                           // A cover picture beside sound is no video to convert.
                           TCase{"real/cover.mp3", -1},
                           // A still picture alone is.
                           TCase{"still.png", 0}, TCase{"audio.wav", -1}}) {
        SCOPED_TRACE(c.Clip);
        TInputContextPtr context = Open(c.Clip);
        ASSERT_TRUE(context);
        EXPECT_EQ(ConversionVideoStream(context.get()), c.Stream);
    }
}

TEST_F(StreamRuleTest, AStoredTurnedPictureIsShownWithItsSidesSwapped) {
    for (const char* clip : {"real/rotated_90.mp4", "real/rotated_270.mp4"}) {
        SCOPED_TRACE(clip);
        TInputContextPtr context = Open(clip);
        ASSERT_TRUE(context);
        const AVStream* video = context->streams[0];
        // The tool's "rotate" tag 90 is written as a counterclockwise turn, 270 as a clockwise one.
        EXPECT_EQ(PictureOrientation(video).Rotation, std::string(clip) == "real/rotated_90.mp4" ? 270 : 90);
        int width = 0;
        int height = 0;
        DisplayedSize(video, width, height);
        EXPECT_EQ(width, 180);
        EXPECT_EQ(height, 320);
    }
}

TEST_F(StreamRuleTest, MissingParametersAskForALongerLook) {
    TInputContextPtr late = Open("real/late_video.ts");
    ASSERT_TRUE(late);
    EXPECT_TRUE(StreamParametersMissing(late.get()));  // pictures begin after the usual look ends
    TInputContextPtr complete = Open("h264_aac.ts");
    ASSERT_TRUE(complete);
    EXPECT_FALSE(StreamParametersMissing(complete.get()));
}

}  // namespace
