// Which jobs are cut into chunks, and the windows of their chunks.
#include <gtest/gtest.h>

#include "ChunkPlan.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using test::LoadEngineLibraries;

// Defaults: the given video codec with aac sound at 30 pictures a second; the cases change one
// setting from it.
TOutputOptions VideoOutput(const std::string& ACodec = "libx264") {
    TOutputOptions output;
    output.VideoCodec = ACodec;
    output.AudioCodec = "aac";
    output.FrameRate = "30";
    return output;
}

// One planning case: Length is in microseconds (60'000'000 is a minute), Picture tells whether
// there is video, Sized whether a size is set, and the last three give the expected plan.
struct TPlanCase {
    const char* Name;
    TOutputOptions Output;
    std::int64_t Length;
    bool Picture;
    bool Sized;
    bool Chunked;
    const char* Reason;
    std::size_t Chunks;
};

TEST(ChunkPlanTest, WhichJobsAreCutAndWhy) {
    LoadEngineLibraries();
    TOutputOptions burned = VideoOutput();
    burned.BurnSubtitle = 2;
    TOutputOptions deinterlaced = VideoOutput();
    deinterlaced.ExtOptions = "pix_fmt=yuv420p<CRLF>deinterlace=1";
    TOutputOptions longGop = VideoOutput();
    // 900 pictures at 30 per second put key frames 30 s apart.
    longGop.ExtOptions = "g=900";  // 30 s between key frames at 30 pictures a second
    TOutputOptions joined = VideoOutput();
    joined.Join = true;
    // With 20 s chunks, 39'999'999 stays whole while 40'000'001 and 60'000'000 give 3 chunks; 90 s
    // with 30 s between key frames also gives 3.
    const TPlanCase cases[] = {
        {"a minute of H.264", VideoOutput(), 60'000'000, true, false, true, "", 3},
        {"just over two chunks", VideoOutput(), 40'000'001, true, false, true, "", 3},
        {"just under two chunks", VideoOutput(), 39'999'999, true, false, false, "", 0},
        {"VP9", VideoOutput("libvpx-vp9"), 60'000'000, true, false, true, "", 3},
        {"VP8 (pieces in Matroska)", VideoOutput("libvpx"), 60'000'000, true, false, true, "", 3},
        {"sound only", VideoOutput(), 600'000'000, false, false, false, "", 0},
        {"sized", VideoOutput(), 600'000'000, true, true, false, "", 0},
        {"merged", joined, 600'000'000, true, false, false, "", 0},
        {"length unknown", VideoOutput(), 0, true, false, false, "its length is not known", 0},
        {"burned subtitles", burned, 600'000'000, true, false, false, "a subtitle track is drawn into its picture", 0},
        {"deinterlaced", deinterlaced, 600'000'000, true, false, false, "its pictures are deinterlaced", 0},
        {"an encoder the libraries lack", VideoOutput("nonesuch"), 600'000'000, true, false, false,
         "the pictures of nonesuch cannot be joined", 0},
        {"key frames 30 s apart: chunks of 30 s", longGop, 90'000'000, true, false, true, "", 3},
    };
    for (const TPlanCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TInputOptions input;
        // The request holds pointers to input and output, which outlive the call.
        TChunkRequest request{&input, &c.Output, c.Length, c.Picture, c.Sized};
        const TChunkPlan plan = PlanChunks(request);
        EXPECT_EQ(plan.Chunked, c.Chunked);
        EXPECT_EQ(plan.Reason, c.Reason);
        EXPECT_EQ(plan.Chunks.size(), c.Chunks);
    }
}

TEST(ChunkPlanTest, ChunksCoverTheJobWithoutGapOrOverlap) {
    LoadEngineLibraries();
    const TOutputOptions output = VideoOutput();
    TInputOptions input;
    // 65 s with 20 s chunks gives three full windows plus one for the last 5 s.
    const TChunkPlan plan = PlanChunks({&input, &output, 65'000'000, true, false});
    ASSERT_TRUE(plan.Chunked);
    EXPECT_EQ(plan.ChunkLength, DefaultChunkLength);
    EXPECT_EQ(plan.PieceMuxer, "mp4");
    EXPECT_EQ(plan.PieceExtension, ".mp4");
    const std::vector<TChunkWindow> expected{
        {0, 20'000'000}, {20'000'000, 40'000'000}, {40'000'000, 60'000'000}, {60'000'000, AV_NOPTS_VALUE}};
    EXPECT_EQ(plan.Chunks, expected);
}

TEST(ChunkPlanTest, KeyFrameIntervalFromTheOptions) {
    TOutputOptions output = VideoOutput();
    // 250 pictures at 30 per second is 8'333'333 microseconds after integer division.
    EXPECT_EQ(KeyFrameInterval(output), 250'000'000 / 30);  // the encoder's default of 250 pictures
    output.GroupPictureSize = 60;
    // 60 pictures at 30 per second is 2 s.
    EXPECT_EQ(KeyFrameInterval(output), 2'000'000);
    output.ExtOptions = "g=90";  // the option text has the last word
    // g=90 overrides the 60 set above, giving 3 s.
    EXPECT_EQ(KeyFrameInterval(output), 3'000'000);
    output.FrameRate.clear();
    // With no frame rate the interval cannot be worked out, so 0 is returned.
    EXPECT_EQ(KeyFrameInterval(output), 0);
}

}  // namespace
}  // namespace vidorra
