// TFilterChain: native and library filters mixed, sizes and pixels that come out, conversions into
// accepted formats, end of stream, and failures with their messages.
#include <gtest/gtest.h>

#include "FFFilterChain.h"
#include "FrameTestSupport.h"
#include "TestSupport.h"
#include "vf_eq.h"
#include "vf_hue.h"

using namespace vidorra;
using namespace vidorra::test;

namespace {

// Loads the engine libraries and registers the native eq and hue filters once for the suite,
// before any description names nativeeq or nativehue.
class FilterChainTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LoadEngineLibraries();
        RegisterNativeEq();
        RegisterNativeHue();
    }

    // Builds an input format with a 1/25 time base and square pixels, in YUV 4:2:0 unless another
    // format is given.
    static TVideoFormat Yuv(int AWidth, int AHeight, AVPixelFormat AFormat = AV_PIX_FMT_YUV420P) {
        TVideoFormat f;
        f.Width = AWidth;
        f.Height = AHeight;
        f.PixFmt = AFormat;
        f.TimeBase = {1, 25};
        f.SampleAspect = {1, 1};
        return f;
    }

    // Pushes the frames, ends the stream and collects everything that comes out.
    static std::vector<TFramePtr> RunAll(TFilterChain& AChain, std::vector<TFramePtr> AFrames) {
        // After each push, pulling must stop with EAGAIN because the chain needs more input. After
        // the null push that ends the stream, pulling must stop with AVERROR_EOF. A fresh frame is
        // made for each pull because every output is kept.
        std::vector<TFramePtr> out;
        auto pull = [&] {
            for (;;) {
                TFramePtr f = MakeFrame();
                const int ret = AChain.Pull(f.get());
                if (ret < 0) return ret;
                out.push_back(std::move(f));
            }
        };
        for (TFramePtr& frame : AFrames) {
            EXPECT_EQ(AChain.Push(frame.get()), 0) << AChain.LastErrMsg();
            EXPECT_EQ(pull(), AVERROR(EAGAIN));
        }
        EXPECT_EQ(AChain.Push(nullptr), 0) << AChain.LastErrMsg();
        EXPECT_EQ(pull(), AVERROR_EOF);
        return out;
    }

    TLogRecorder Log;  // keeps the library's messages out of the test output
};

// The native eq and hue run first. Then 720x576 is cropped to 704x560, padded to 768x576 and
// scaled to 640x480. Each frame's pts must come out unchanged.
TEST_F(FilterChainTest, TheConversionChainGivesTheFormatsFrameSize) {
    TFilterChain chain;
    ASSERT_EQ(chain.Configure("nativeeq=10:0,nativehue=0:5,crop=704:560:8:8,pad=768:576:32:8:black,scale=640:480",
                              Yuv(720, 576), {AV_PIX_FMT_YUV420P}),
              0)
        << chain.LastErrMsg();
    EXPECT_EQ(chain.Output().Width, 640);
    EXPECT_EQ(chain.Output().Height, 480);
    EXPECT_EQ(chain.Output().PixFmt, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(chain.Output().TimeBase.den, 25);

    std::vector<TFramePtr> in;
    for (int i = 0; i < 3; ++i) in.push_back(MakeVideoFrame(720, 576, AV_PIX_FMT_YUV420P, [](int, int, int) { return 128; }, i));
    std::vector<TFramePtr> out = RunAll(chain, std::move(in));
    ASSERT_EQ(out.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(out[i]->width, 640);
        EXPECT_EQ(out[i]->height, 480);
        EXPECT_EQ(out[i]->pts, i);
    }
}

TEST_F(FilterChainTest, NativeFiltersRunBetweenLibraryRunsOnTheRightPixels) {
    // 32x32 luma ramp; crop the centre 16x16, flatten it with contrast -100 (luma 127), pad it back
    // with black (luma 16) and grey its chroma.
    TFilterChain chain;
    ASSERT_EQ(chain.Configure("crop=16:16:8:8,nativeeq=0:-100,pad=32:32:8:8:black,nativehue=0:-100", Yuv(32, 32),
                              {AV_PIX_FMT_YUV420P}),
              0)
        << chain.LastErrMsg();
    std::vector<TFramePtr> in;
    in.push_back(MakeVideoFrame(32, 32, AV_PIX_FMT_YUV420P, [](int p, int x, int y) { return p == 0 ? 40 + x + y : 200; }));
    std::vector<TFramePtr> out = RunAll(chain, std::move(in));
    ASSERT_EQ(out.size(), 1u);
    const AVFrame* f = out[0].get();
    ASSERT_EQ(f->width, 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool inside = x >= 8 && x < 24 && y >= 8 && y < 24;
            // Inside the cropped square, contrast -100 gives 127, and the black padding gives 16.
            ASSERT_EQ(Sample(f, 0, x, y), inside ? 127 : 16) << x << "," << y;
        }
    }
    // The 4:2:0 chroma of a 32x32 frame is 16x16, and nativehue=0:-100 turns all of it, padding
    // included, to 128.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(Sample(f, 1, x, y), 128) << x << "," << y;
}

// An empty description with an accepted input format hands out the very same buffer and pts. A
// blank description with RGB24 input still converts to the only accepted format, so RGB white
// becomes luma 235.
TEST_F(FilterChainTest, AnEmptyDescriptionPassesFramesOrOnlyConvertsThem) {
    TFilterChain same;
    ASSERT_EQ(same.Configure("", Yuv(16, 16), {AV_PIX_FMT_YUV420P}), 0);
    TFramePtr frame = MakeVideoFrame(16, 16, AV_PIX_FMT_YUV420P, [](int, int x, int) { return x; }, 7);
    uint8_t* const data = frame->data[0];
    ASSERT_EQ(same.Push(frame.get()), 0);
    TFramePtr out = MakeFrame();
    ASSERT_EQ(same.Pull(out.get()), 0);
    EXPECT_EQ(out->data[0], data);  // the very same buffer
    EXPECT_EQ(out->pts, 7);

    TFilterChain convert;
    ASSERT_EQ(convert.Configure("  ", Yuv(16, 16, AV_PIX_FMT_RGB24), {AV_PIX_FMT_YUV420P}), 0) << convert.LastErrMsg();
    EXPECT_EQ(convert.Output().PixFmt, AV_PIX_FMT_YUV420P);
    std::vector<TFramePtr> in;
    in.push_back(MakeVideoFrame(16, 16, AV_PIX_FMT_RGB24, [](int, int, int) { return 255; }));
    std::vector<TFramePtr> converted = RunAll(convert, std::move(in));
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0]->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(Sample(converted[0].get(), 0, 5, 5), 235);  // white in limited range
}

TEST_F(FilterChainTest, FramesHeldByTheLibraryComeOutAtTheEndOfTheStream) {
    // "reverse" keeps every frame until the stream ends; the native filters on both sides still run.
    TFilterChain chain;
    ASSERT_EQ(chain.Configure("nativeeq=0:-100,reverse,nativehue=0:-100", Yuv(8, 8), {}), 0) << chain.LastErrMsg();
    std::vector<TFramePtr> in;
    // Four frames with luma 30 go in. Contrast -100 brings luma to 127 and nativehue=0:-100 brings
    // chroma to 128, whatever the input.
    for (int i = 0; i < 4; ++i) in.push_back(MakeVideoFrame(8, 8, AV_PIX_FMT_YUV420P, [](int, int, int) { return 30; }, i));
    std::vector<TFramePtr> out = RunAll(chain, std::move(in));
    ASSERT_EQ(out.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i]->pts, i);  // reverse hands out the frames' contents backwards, times ascending
        EXPECT_EQ(Sample(out[i].get(), 0, 1, 1), 127);
        EXPECT_EQ(Sample(out[i].get(), 2, 1, 1), 128);
    }
    TFramePtr late = MakeVideoFrame(8, 8, AV_PIX_FMT_YUV420P, [](int, int, int) { return 0; });
    // Once the stream has ended, the chain turns away further frames with AVERROR_EOF.
    EXPECT_EQ(chain.Push(late.get()), AVERROR_EOF);
}

TEST_F(FilterChainTest, ALabelledGraphRunsWholeInTheLibrary) {
    TFilterChain chain;
    // With labels the description goes to the library as one graph: each half is cropped to 8x8
    // and hstack puts the halves side by side, giving 16x8.
    ASSERT_EQ(chain.Configure("[in]split[a][b];[a]crop=8:8:0:0[c];[b]crop=8:8:8:8[d];[c][d]hstack[out]", Yuv(16, 16), {}),
              0)
        << chain.LastErrMsg();
    EXPECT_EQ(chain.Output().Width, 16);
    EXPECT_EQ(chain.Output().Height, 8);

    // Native filters are refused inside a labelled graph with EINVAL.
    EXPECT_EQ(chain.Configure("[in]nativeeq=1:1[out]", Yuv(16, 16), {}), AVERROR(EINVAL));
    EXPECT_NE(chain.LastErrMsg().find("nativeeq cannot be used in a graph with labels"), std::string::npos)
        << chain.LastErrMsg();
}

TEST_F(FilterChainTest, QuotedArgumentsWithCommasStayInOneFilter) {
    TFilterChain chain;
    // Quotes keep "min(16,iw)" and "5:5" whole, and a space after the comma is allowed. min(16,32)
    // gives width 16, and -1 keeps the 2:1 shape, so the height is 8.
    ASSERT_EQ(chain.Configure("scale='min(16,iw)':-1, nativeeq='5:5'", Yuv(32, 16), {}), 0) << chain.LastErrMsg();
    EXPECT_EQ(chain.Output().Width, 16);
    EXPECT_EQ(chain.Output().Height, 8);
}

TEST_F(FilterChainTest, ConfigurationFailuresExplainThemselves) {
    struct TCase {
        const char* Description;
        int Code;
        const char* Message;
    };
    // "crop=64:64" asks for more than the 16x16 input, so it fails only when the graph is
    // configured, not when it is parsed.
    const TCase cases[] = {
        {"crop=8:8,nosuchfilter=1", AVERROR_FILTER_NOT_FOUND, "No such filter: 'nosuchfilter'"},
        {"crop=8:8,,scale=4:4", AVERROR(EINVAL), "Missing filter name"},
        {"crop=w=8:nonsense=1", AVERROR_OPTION_NOT_FOUND, "Cannot parse the filters \"crop=w=8:nonsense=1\": Option not found"},
        {"crop=64:64", AVERROR(EINVAL), "Cannot configure the filters \"crop=64:64\": Invalid argument"},
        {"nativeeq=bright", AVERROR(EINVAL), "Cannot initialize the filter nativeeq with \"bright\": Invalid value \"bright\""},
        {"split", AVERROR(EINVAL), "Cannot configure the filters \"split\""},
    };
    // Each failure must return the listed code and leave a message containing the listed text. It
    // must also leave the chain unconfigured, so that a following Push fails with EINVAL.
    for (const TCase& c : cases) {
        TFilterChain chain;
        EXPECT_EQ(chain.Configure(c.Description, Yuv(16, 16), {AV_PIX_FMT_YUV420P}), c.Code) << c.Description;
        EXPECT_NE(chain.LastErrMsg().find(c.Message), std::string::npos) << c.Description << ": " << chain.LastErrMsg();
        EXPECT_FALSE(chain.Configured());
        TFramePtr frame = MakeVideoFrame(16, 16, AV_PIX_FMT_YUV420P, [](int, int, int) { return 0; });
        EXPECT_EQ(chain.Push(frame.get()), AVERROR(EINVAL));
    }
}

TEST_F(FilterChainTest, AFrameOfAnotherSizeIsRefused) {
    TFilterChain chain;
    ASSERT_EQ(chain.Configure("nativeeq=3:3", Yuv(16, 16), {}), 0);
    TFramePtr frame = MakeVideoFrame(18, 16, AV_PIX_FMT_YUV420P, [](int, int, int) { return 0; });
    // A frame whose size differs from the configured input fails with EINVAL and a message naming
    // both sizes and formats.
    EXPECT_EQ(chain.Push(frame.get()), AVERROR(EINVAL));
    EXPECT_NE(chain.LastErrMsg().find("Frame of 18x16 yuv420p given to filters configured for 16x16 yuv420p"),
              std::string::npos)
        << chain.LastErrMsg();
    EXPECT_EQ(frame->data[0], nullptr);  // the chain took (and dropped) the reference
}

TEST_F(FilterChainTest, ReconfiguringDropsTheOldChain) {
    TFilterChain chain;
    ASSERT_EQ(chain.Configure("reverse", Yuv(8, 8), {}), 0);
    TFramePtr frame = MakeVideoFrame(8, 8, AV_PIX_FMT_YUV420P, [](int, int, int) { return 0; });
    ASSERT_EQ(chain.Push(frame.get()), 0);
    // Reconfiguring while reverse still holds a frame discards that frame. The new chain has
    // nothing to give, so Pull asks for more input instead of returning the old frame.
    ASSERT_EQ(chain.Configure("scale=4:4", Yuv(8, 8), {}), 0);
    EXPECT_EQ(chain.Output().Width, 4);
    TFramePtr out = MakeFrame();
    EXPECT_EQ(chain.Pull(out.get()), AVERROR(EAGAIN));
}

}  // namespace
