// The watcher's rules without a watcher: when a file is complete (its stamp quiet for the
// settling time, no writer holding it open), what is open for writing on this machine, and the
// record that keeps each file converted once across restarts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "FileSettling.h"
#include "TestSupport.h"
#include "WatchRecord.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

TEST(FileSettlingTest, AFileIsTakenOnlyAfterItsStampWasQuietForTheSettlingTime) {
    const TWatchClock::time_point t0{};
    const TFileStamp a{100, 1}, b{200, 2};
    // Each step: a look at "f" at a time (ms after t0) with what is seen; whether it is taken,
    // and when the next look is due (ms; -1 none).
    struct TStep {
        int At;
        std::optional<TFileStamp> Stamp;
        bool Open;
        bool Taken;
        int NextDue;
    };
    struct TCase {
        const char* Name;
        std::optional<TFileStamp> TouchedWith;
        std::vector<TStep> Steps;
    };
    const TCase cases[] = {
        {"quiet since its event", a, {{3000, a, false, true, -1}}},
        {"written after its event", a, {{3000, b, false, false, 6000}, {6000, b, false, true, -1}}},
        {"held open for writing", a, {{3000, a, true, false, 4000}, {4000, a, true, false, 5000}, {5000, a, false, true, -1}}},
        {"gone meanwhile", a, {{3000, std::nullopt, false, false, -1}}},
        {"event without a stamp", std::nullopt, {{3000, a, false, false, 6000}, {6000, a, false, true, -1}}},
        {"grows while open, then closes", a,
         {{3000, b, true, false, 4000}, {4000, TFileStamp{300, 3}, false, false, 7000}, {7000, TFileStamp{300, 3}, false, true, -1}}},
    };
    for (const TCase& c : cases) {
        TFileSettling settling(3000ms);
        settling.Touch("f", c.TouchedWith, t0);
        EXPECT_TRUE(settling.Due(t0 + 2999ms).empty()) << c.Name;
        ASSERT_EQ(settling.NextDue(), t0 + 3000ms) << c.Name;
        for (const TStep& step : c.Steps) {
            const auto at = t0 + std::chrono::milliseconds(step.At);
            ASSERT_EQ(settling.Due(at), std::vector<std::string>{"f"}) << c.Name << " at " << step.At;
            EXPECT_EQ(settling.Observe("f", step.Stamp, step.Open, at), step.Taken) << c.Name << " at " << step.At;
            if (step.NextDue < 0) {
                EXPECT_FALSE(settling.NextDue()) << c.Name << " at " << step.At;
            } else {
                EXPECT_EQ(settling.NextDue(), t0 + std::chrono::milliseconds(step.NextDue)) << c.Name << " at " << step.At;
                EXPECT_TRUE(settling.Due(t0 + std::chrono::milliseconds(step.NextDue) - 1ms).empty()) << c.Name;
            }
        }
    }
    // Another event while waiting starts the quiet time again.
    TFileSettling settling(3000ms);
    settling.Touch("f", a, t0);
    settling.Touch("f", b, t0 + 2000ms);
    EXPECT_TRUE(settling.Due(t0 + 3000ms).empty());
    EXPECT_TRUE(settling.Observe("f", b, false, t0 + 5000ms));
}

TEST(FileSettlingTest, FindsTheFilesThatAProcessHoldsOpenForWriting) {
    test::TTempDir dir;
    test::WriteFile(dir.File("written"), "x");
    test::WriteFile(dir.File("read"), "x");
    test::WriteFile(dir.File("closed"), "x");
    const int writer = ::open(dir.File("written").c_str(), O_WRONLY | O_APPEND);
    const int reader = ::open(dir.File("read").c_str(), O_RDONLY);
    ASSERT_GE(writer, 0);
    ASSERT_GE(reader, 0);
    const std::set<TFileIdentity> candidates{*IdentityOf(dir.File("written")), *IdentityOf(dir.File("read")),
                                             *IdentityOf(dir.File("closed"))};
    EXPECT_EQ(OpenForWriting(candidates), std::set<TFileIdentity>{*IdentityOf(dir.File("written"))});
    ::close(writer);
    EXPECT_TRUE(OpenForWriting(candidates).empty());
    ::close(reader);
    EXPECT_TRUE(OpenForWriting({}).empty());
}

TEST(WatchRecordTest, KeepsEachFilesOutcomeAcrossRestartsUntilTheFileChanges) {
    test::TTempDir dir;
    const std::string file = dir.File("sub/watch.record");
    const TFileStamp a{100, 1000}, changed{100, 2000};
    const std::string odd = "/in/tab\there\nand\\back.mp4";
    {
        TWatchRecord record(file);
        ASSERT_EQ(record.Error(), "");
        record.Note(TWatchOutcome::woTaken, "/in/a.mp4", a);
        record.Note(TWatchOutcome::woConverted, "/in/a.mp4", a);
        record.Note(TWatchOutcome::woTaken, "/in/b.mp4", a);  // converting when the watcher stopped
        record.Note(TWatchOutcome::woFailed, odd, a);
        record.Note(TWatchOutcome::woConverted, "/in/moved.mp4", a);
        record.Forget("/in/moved.mp4");
    }
    // A kill in the middle of a line leaves a part that is passed over.
    {
        std::string text = test::ReadFile(file);
        test::WriteFile(file, text + "C\t100\t10");
    }
    TWatchRecord record(file);
    EXPECT_EQ(record.OutcomeOf("/in/a.mp4", a), TWatchOutcome::woConverted);
    EXPECT_EQ(record.OutcomeOf("/in/a.mp4", changed), std::nullopt);
    EXPECT_EQ(record.OutcomeOf(odd, a), TWatchOutcome::woFailed);
    EXPECT_EQ(record.OutcomeOf("/in/moved.mp4", a), std::nullopt);
    EXPECT_EQ(record.Unfinished(), std::vector<std::string>{"/in/b.mp4"});
    // Compacted on opening: one line per path.
    const std::string compacted = test::ReadFile(file);
    EXPECT_EQ(std::count(compacted.begin(), compacted.end(), '\n'), 3);
    // A record that cannot be written is told, and works in memory.
    test::WriteFile(dir.File("plain"), "");
    TWatchRecord broken(dir.File("plain/watch.record"));
    EXPECT_NE(broken.Error(), "");
    broken.Note(TWatchOutcome::woConverted, "/in/c.mp4", a);
    EXPECT_EQ(broken.OutcomeOf("/in/c.mp4", a), TWatchOutcome::woConverted);
}

}  // namespace
}  // namespace vidorra
