// Subtitles drawn into pictures: bitmap subtitles blended into planar YUV pictures inside their
// time and nowhere else, scaled from their canvas, in the picture's depth; the text subtitles'
// filter text with an awkward file name, run by the filter chain.
#include <gtest/gtest.h>

#include <filesystem>

#include "FFFilterChain.h"
#include "FFLoadEntryPoints.h"
#include "FFPtr.h"
#include "FFSubtitleBurn.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

constexpr std::int64_t Second = 1000000;

// A grey picture of AFormat, AWidth x AHeight.
TFramePtr GreyPicture(AVPixelFormat AFormat, int AWidth, int AHeight, std::int64_t APts) {
    TFramePtr frame = MakeFrame();
    frame->format = AFormat;
    frame->width = AWidth;
    frame->height = AHeight;
    frame->pts = APts;
    EXPECT_GE(av::av_frame_get_buffer(frame.get(), 0), 0);
    const AVPixFmtDescriptor* desc = av::av_pix_fmt_desc_get(AFormat);
    for (int p = 0; p < 3; ++p) {
        const int rows = p ? AV_CEIL_RSHIFT(AHeight, desc->log2_chroma_h) : AHeight;
        const int columns = p ? AV_CEIL_RSHIFT(AWidth, desc->log2_chroma_w) : AWidth;
        const int value = 128 << (desc->comp[p].depth - 8);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                if (desc->comp[p].depth > 8)
                    reinterpret_cast<std::uint16_t*>(frame->data[p] + y * frame->linesize[p])[x] = static_cast<std::uint16_t>(value);
                else
                    frame->data[p][y * frame->linesize[p] + x] = static_cast<std::uint8_t>(value);
            }
    }
    return frame;
}

int Luma(const AVFrame* AFrame, int AX, int AY) {
    const AVPixFmtDescriptor* desc = av::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(AFrame->format));
    if (desc->comp[0].depth > 8) return reinterpret_cast<const std::uint16_t*>(AFrame->data[0] + AY * AFrame->linesize[0])[AX];
    return AFrame->data[0][AY * AFrame->linesize[0] + AX];
}

// A subtitle of one opaque white rectangle at AX, AY of AWidth x AHeight, shown from AStartMs to
// AEndMs after its packet (no end: 0).
struct TBox {
    std::vector<std::uint8_t> Indices;
    std::uint32_t Palette[2] = {0x00000000, 0xFFFFFFFF};
    AVSubtitleRect Rect{};
    AVSubtitleRect* Rects[1] = {&Rect};
    AVSubtitle Subtitle{};
    TBox(int AX, int AY, int AWidth, int AHeight, std::uint32_t AStartMs, std::uint32_t AEndMs)
        : Indices(static_cast<size_t>(AWidth) * AHeight, 1) {
        Rect.type = SUBTITLE_BITMAP;
        Rect.x = AX;
        Rect.y = AY;
        Rect.w = AWidth;
        Rect.h = AHeight;
        Rect.nb_colors = 2;
        Rect.data[0] = Indices.data();
        Rect.linesize[0] = AWidth;
        Rect.data[1] = reinterpret_cast<std::uint8_t*>(Palette);
        Subtitle.start_display_time = AStartMs;
        Subtitle.end_display_time = AEndMs;
        Subtitle.num_rects = 1;
        Subtitle.rects = Rects;
    }
};

class SubtitleBurnTest : public ::testing::Test {
protected:
    void SetUp() override { test::LoadEngineLibraries(); }
};

TEST_F(SubtitleBurnTest, ABitmapSubtitleIsDrawnInsideItsTimeAndNowhereElse) {
    TSubtitleBurner burner;
    // Shown from 1 s (a packet at 0.9 s, 100 ms in) to 2 s.
    TBox box(10, 20, 8, 4, 100, 1100);
    burner.Add(box.Subtitle, 900000, 0, 0);
    const struct {
        std::int64_t Pts;
        bool Drawn;
    } cases[] = {{0, false}, {Second - 1, false}, {Second, true}, {Second * 3 / 2, true}, {2 * Second, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pts);
        TFramePtr picture = GreyPicture(AV_PIX_FMT_YUV420P, 64, 48, c.Pts);
        EXPECT_EQ(burner.Draw(picture.get()), c.Drawn);
        // White in limited range inside the box, the grey untouched beside it.
        EXPECT_EQ(Luma(picture.get(), 10, 20), c.Drawn ? 235 : 128);
        EXPECT_EQ(Luma(picture.get(), 17, 23), c.Drawn ? 235 : 128);
        EXPECT_EQ(Luma(picture.get(), 18, 23), 128);
        EXPECT_EQ(Luma(picture.get(), 9, 20), 128);
        EXPECT_EQ(Luma(picture.get(), 10, 24), 128);
    }
    EXPECT_EQ(burner.Pending(), 0u);  // over once a picture after it came
}

TEST_F(SubtitleBurnTest, ASubtitleWithoutAnEndLastsUntilTheNextOneOrAnEmptyOne) {
    TSubtitleBurner burner;
    TBox first(0, 0, 4, 4, 0, 0);
    burner.Add(first.Subtitle, Second, 0, 0);
    TFramePtr picture = GreyPicture(AV_PIX_FMT_YUV420P, 32, 32, 5 * Second);
    EXPECT_TRUE(burner.Draw(picture.get()));
    TBox second(16, 16, 4, 4, 0, 0);
    burner.Add(second.Subtitle, 6 * Second, 0, 0);
    picture = GreyPicture(AV_PIX_FMT_YUV420P, 32, 32, 7 * Second);
    EXPECT_TRUE(burner.Draw(picture.get()));
    EXPECT_EQ(Luma(picture.get(), 0, 0), 128);  // the first one ended where the second began
    EXPECT_EQ(Luma(picture.get(), 16, 16), 235);
    AVSubtitle clear{};
    burner.Add(clear, 8 * Second, 0, 0);  // a subtitle without rectangles only ends what is shown
    picture = GreyPicture(AV_PIX_FMT_YUV420P, 32, 32, 9 * Second);
    EXPECT_FALSE(burner.Draw(picture.get()));
    EXPECT_EQ(Luma(picture.get(), 16, 16), 128);
}

TEST_F(SubtitleBurnTest, TheCanvasIsScaledToThePictureInItsDepthAndRange) {
    // A 720x576 canvas on a 360x288 picture: the box at 100,200 of 40x20 lands at 50,100 of 20x10.
    TSubtitleBurner burner;
    TBox box(100, 200, 40, 20, 0, 5000);
    burner.Add(box.Subtitle, 0, 720, 576);
    for (const AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_YUVJ422P}) {
        SCOPED_TRACE(av::av_get_pix_fmt_name(format));
        TFramePtr picture = GreyPicture(format, 360, 288, Second);
        ASSERT_TRUE(burner.Draw(picture.get()));
        const int white = format == AV_PIX_FMT_YUV420P10LE ? 940 : format == AV_PIX_FMT_YUVJ422P ? 255 : 235;
        const int grey = format == AV_PIX_FMT_YUV420P10LE ? 512 : 128;
        EXPECT_EQ(Luma(picture.get(), 50, 100), white);
        EXPECT_EQ(Luma(picture.get(), 69, 109), white);
        EXPECT_EQ(Luma(picture.get(), 70, 109), grey);
        EXPECT_EQ(Luma(picture.get(), 69, 110), grey);
        EXPECT_EQ(Luma(picture.get(), 49, 100), grey);
    }
    // A picture that is not planar YUV is left as it is, and said so once.
    TFramePtr rgb = MakeFrame();
    rgb->format = AV_PIX_FMT_RGB24;
    rgb->width = 360;
    rgb->height = 288;
    rgb->pts = Second;
    ASSERT_GE(av::av_frame_get_buffer(rgb.get(), 0), 0);
    EXPECT_FALSE(burner.Draw(rgb.get()));
    EXPECT_EQ(burner.TakeWarning(), "subtitles cannot be drawn into pictures of the pixel format rgb24");
    EXPECT_FALSE(burner.Draw(rgb.get()));
    EXPECT_EQ(burner.TakeWarning(), "");
}

TEST_F(SubtitleBurnTest, ADecoderStillHoldingThePictureKeepsItsOwnCopy) {
    TSubtitleBurner burner;
    TBox box(0, 0, 4, 4, 0, 5000);
    burner.Add(box.Subtitle, 0, 0, 0);
    TFramePtr picture = GreyPicture(AV_PIX_FMT_YUV420P, 16, 16, Second);
    TFramePtr held = MakeFrame();
    ASSERT_GE(av::av_frame_ref(held.get(), picture.get()), 0);
    ASSERT_TRUE(burner.Draw(picture.get()));
    EXPECT_EQ(Luma(picture.get(), 0, 0), 235);
    EXPECT_EQ(Luma(held.get(), 0, 0), 128);
}

TEST_F(SubtitleBurnTest, TheTextFilterReadsAFileWhoseNameHoldsTheSyntaxCharacters) {
    test::TTempDir folder;
    const std::string name = folder.Path() + "/it's, a [test]; with: colons\\.mkv";
    std::filesystem::copy_file(test::TestMedia("tracks.mkv"), name);
    const std::string text = SubtitlesFilterText(name, 0, 0);
    EXPECT_EQ(text.rfind("subtitles=filename=", 0), 0u) << text;
    TVideoFormat input;
    input.Width = 320;
    input.Height = 240;
    input.PixFmt = AV_PIX_FMT_YUV420P;
    TFilterChain chain;
    EXPECT_EQ(chain.Configure(text, input, {AV_PIX_FMT_YUV420P}), 0) << chain.LastErrMsg() << "\n" << text;
    // Pictures stamped from 0 while the file's own times run 1.5 s ahead: moved there and back.
    EXPECT_EQ(SubtitlesFilterText("a.mkv", 2, 1500000), "setpts=PTS+1500000,subtitles=filename=a.mkv:si=2,setpts=PTS-1500000");
}

}  // namespace
}  // namespace vidorra
