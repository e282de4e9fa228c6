// Live values change on the user-interface thread while a worker filters: every frame is filtered
// with one setting (each value is read once per frame), and the change shows in later frames.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "FFFilterChain.h"
#include "FFNativeFilter.h"
#include "FrameTestSupport.h"
#include "TestSupport.h"
#include "vf_eq.h"

using namespace vidorra;
using namespace vidorra::test;

TEST(NativeFilterThreadTest, AFrameNeverMixesTwoSettings) {
    LoadEngineLibraries();
    RegisterNativeEq();
    TLogRecorder log;
    TLiveValue brightness(0);
    TLiveValue contrast(-100);  // a flat luma plane whose level is the brightness's offset
    TFilterChain chain;
    TVideoFormat format{.Width = 256, .Height = 64, .PixFmt = AV_PIX_FMT_YUV420P};
    ASSERT_EQ(chain.Configure("nativeeq=0:0:" + std::to_string(brightness.Key()) + ":" + std::to_string(contrast.Key()),
                              format, {}),
              0)
        << chain.LastErrMsg();

    std::atomic<bool> stop{false};
    std::thread window([&] {
        for (int i = 0; !stop.load(); ++i) brightness.SetValue(i % 201 - 100);
    });
    std::set<int> levels;
    for (int n = 0; n < 300; ++n) {
        TFramePtr frame = MakeVideoFrame(256, 64, AV_PIX_FMT_YUV420P, [](int, int x, int y) { return x ^ y; });
        ASSERT_EQ(chain.Push(frame.get()), 0) << chain.LastErrMsg();
        ASSERT_EQ(chain.Pull(frame.get()), 0);
        const int level = Sample(frame.get(), 0, 0, 0);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x) ASSERT_EQ(Sample(frame.get(), 0, x, y), level) << "frame " << n;
        levels.insert(level);
    }
    stop = true;
    window.join();
    EXPECT_GT(levels.size(), 1u) << "the live value never took effect";
}
