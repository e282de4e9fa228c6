// Frame hooks: sample modules built with the tests change pictures in list order; every refusal
// answers its code and logs its message.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "FFUtilsFrameHook.h"
#include "FrameTestSupport.h"
#include "TestSupport.h"

using namespace vidorra;
using namespace vidorra::test;

namespace {

std::string HookModule(const std::string& AName) { return std::string(VIDORRA_HOOK_DIR) + "/lib" + AName + ".so"; }

// A variable the box module exports.
template <class T>
T& BoxVariable(const char* AName) {
    // RTLD_NOLOAD hands back a handle only to a module that is already loaded, so the counters
    // read here are those of the copy that AddFrameHook loaded, not a fresh one starting from
    // zero.
    void* handle = ::dlopen(HookModule("vidorra_box_hook").c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << "the module is not loaded";
    T* variable = static_cast<T*>(::dlsym(handle, AName));
    ::dlclose(handle);
    return *variable;
}

class FrameHookTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadEngineLibraries(); }
    TLogRecorder Log;
};

TEST_F(FrameHookTest, HooksChangePicturesInTheOrderTheyWereAdded) {
    // Luma runs 0..31 across each row and both chroma planes are 128, so after the hooks each
    // pixel tells which of them touched it.
    TFramePtr frame = MakeVideoFrame(32, 16, AV_PIX_FMT_YUV420P, [](int p, int x, int) { return p == 0 ? x : 128; });
    TFrameHookList hooks;
    // The five numbers draw a box at 4,2 of 8x6 pixels with luma 200, as the check below reads
    // them.
    ASSERT_EQ(AddFrameHook(hooks, {HookModule("vidorra_box_hook"), "4", "2", "8", "6", "200"}), 0) << Log.All();
    ASSERT_EQ(AddFrameHook(hooks, {HookModule("vidorra_invert_hook")}), 0) << Log.All();
    ASSERT_EQ(hooks.Entries.size(), 2u);

    TPicture picture = PictureOf(frame.get());
    ProcessFrameHooks(hooks, picture, AV_PIX_FMT_YUV420P, 32, 16, 123456);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            const bool box = x >= 4 && x < 12 && y >= 2 && y < 8;
            // Box first, then invert: inside the box 255 - 200 = 55, and at x = 3 outside it 255 -
            // 3 = 252. In the other order the box would show 200.
            ASSERT_EQ(Sample(frame.get(), 0, x, y), 255 - (box ? 200 : x)) << x << "," << y;
        }
    }
    // Chroma stays at 128 rather than 127, so neither hook wrote the chroma planes.
    EXPECT_EQ(Sample(frame.get(), 1, 3, 3), 128);
    EXPECT_EQ(BoxVariable<int>("BoxHookProcessed"), 1);
    EXPECT_EQ(BoxVariable<int64_t>("BoxHookLastPts"), 123456);

    ReleaseFrameHooks(hooks);
    EXPECT_TRUE(hooks.Empty());
    EXPECT_EQ(BoxVariable<int>("BoxHookReleased"), 1);
    // After the release the list is empty, so this call reaches no module and the counter stays at
    // 1.
    ProcessFrameHooks(hooks, picture, AV_PIX_FMT_YUV420P, 32, 16, 0);  // nothing left to call
    EXPECT_EQ(BoxVariable<int>("BoxHookProcessed"), 1);
}

TEST_F(FrameHookTest, EachHookOfOneModuleHasItsOwnContextAndIsReleasedWithTheList) {
    TFramePtr frame = MakeVideoFrame(16, 16, AV_PIX_FMT_YUV420P, [](int, int, int) { return 0; });
    {
        TFrameHookList hooks;
        ASSERT_EQ(AddFrameHook(hooks, {HookModule("vidorra_box_hook"), "0", "0", "2", "2", "50"}), 0);
        ASSERT_EQ(AddFrameHook(hooks, {HookModule("vidorra_box_hook"), "8", "8", "2", "2", "60"}), 0);
        TPicture picture = PictureOf(frame.get());
        ProcessFrameHooks(hooks, picture, AV_PIX_FMT_YUV420P, 16, 16, 0);
        // Each box drew its own value, so the two hooks of one module were configured separately.
        EXPECT_EQ(Sample(frame.get(), 0, 1, 1), 50);
        EXPECT_EQ(Sample(frame.get(), 0, 9, 9), 60);
        EXPECT_EQ(Sample(frame.get(), 0, 5, 5), 0);
    }
    // Leaving the scope destroyed the list, and that released both hooks without a
    // ReleaseFrameHooks call.
    EXPECT_EQ(BoxVariable<int>("BoxHookReleased"), 2);
}

TEST_F(FrameHookTest, RefusalsAnswerTheirCodeAndLogTheirMessage) {
    struct TCase {
        std::vector<std::string> Args;
        int Code;
        std::string Message;
    };
    // The cases run from no arguments and a module that cannot be opened to missing entry points,
    // too few numbers and a value that is not a number.
    const TCase cases[] = {
        {{}, -2, ""},
        {{HookModule("no_such_hook")}, -1, "no_such_hook.so"},
        {{HookModule("vidorra_no_process_hook")}, -2,
         "Failed to find Process entrypoint in " + HookModule("vidorra_no_process_hook")},
        {{HookModule("vidorra_invert_hook"), "1"}, -2,
         "Failed to find Configure entrypoint in " + HookModule("vidorra_invert_hook")},
        {{HookModule("vidorra_box_hook"), "1", "2"}, -22, "Failed to Configure " + HookModule("vidorra_box_hook")},
        {{HookModule("vidorra_box_hook"), "1", "2", "3", "4", "x"}, -22, "Failed to Configure"},
    };
    for (const TCase& c : cases) {
        TFrameHookList hooks;
        EXPECT_EQ(AddFrameHook(hooks, c.Args), c.Code) << (c.Args.empty() ? "" : c.Args.back());
        // A refused hook is never kept in the list.
        EXPECT_TRUE(hooks.Empty());
        if (!c.Message.empty()) {
            // Each refusal logs its message exactly once as an error.
            EXPECT_EQ(Log.Count(TLogLevel::llError, c.Message), 1) << c.Message << "\n" << Log.All();
        }
    }
}

}  // namespace
