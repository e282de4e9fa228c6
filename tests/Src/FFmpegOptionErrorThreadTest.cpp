// Two tasks built at once on different threads keep their own option errors.
#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "FFmpegOptions.h"
#include "TestSupport.h"

using namespace vidorra;

TEST(OptionErrorThreadTest, EachThreadReadsItsOwnError) {
    test::LoadEngineLibraries();
    std::barrier bothFailed(2);
    std::string seen[2];
    auto build = [&](int AIndex, const std::string& AName) {
        TFFmpegOptionState task;
        const bool accepted = task.SetLibraryOption(AName, "1");
        bothFailed.arrive_and_wait();  // the other thread has failed too before this one reads
        seen[AIndex] = accepted ? "(accepted)" : LastOptionError();
        try {
            task.SetExtOption(AName, "1");
        } catch (const std::exception& e) {
            seen[AIndex] += std::string(" / ") + e.what();
        }
    };
    std::thread first(build, 0, "no_such_option_a");
    std::thread second(build, 1, "no_such_option_b");
    first.join();
    second.join();
    EXPECT_EQ(seen[0], "Unrecognized option \"no_such_option_a\" / Unrecognized option \"no_such_option_a\"");
    EXPECT_EQ(seen[1], "Unrecognized option \"no_such_option_b\" / Unrecognized option \"no_such_option_b\"");
}
