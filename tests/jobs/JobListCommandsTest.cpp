// The job list's commands on grid rows: remove, move, apply to all, a row click.
#include <gtest/gtest.h>

#include "Catalogue.h"
#include "ConversionTestSupport.h"
#include "JobListCommands.h"
#include "RecordingReporter.h"

namespace vidorra {
namespace {

// Jobs named "a", "b", ... each with its own trim, crop and format, so that a move or removal that
// loses a field shows.
TJobList Jobs(const std::string& ATitles) {
    TJobList jobs;
    // Each job's values come from its position n: job n gets trim n*10 to n*10+5, crop n, profile
    // n % 2 and format n. For "abc", job c has trim 20 to 25, profile 0 and format 2, so a move or
    // removal that mixes up fields between jobs shows.
    int n = 0;
    for (char c : ATitles) {
        TVideoFile job;
        job.DestinationTitle = std::string(1, c);
        job.TimeStart = n * 10;
        job.TimeEnd = n * 10 + 5;
        job.CropLeft = n;
        job.ProfileInd = n % 2;
        job.FormatInd = n;
        jobs.push_back(job);
        ++n;
    }
    return jobs;
}

std::string Titles(const TJobList& AJobs) {
    // Joins the one-letter titles so the order of a list can be compared as a string such as "bc".
    std::string titles;
    for (const TVideoFile& job : AJobs) titles += job.DestinationTitle;
    return titles;
}

TEST(JobListCommands, RemoveOnTheCurrentRow) {
    // Grid rows count from 1 and row 0 is the header, so row 2 of "abc" is job b; RemoveOutcome
    // only classifies the row and leaves the list alone.
    struct TCase {
        const char* Jobs;
        int Row;
        TRemoveResult Result;
        const char* After;
    };
    const TCase cases[] = {
        {"", 1, TRemoveResult::rrNothing, ""},
        {"a", 1, TRemoveResult::rrClearAll, "a"},  // the only job: Clear All
        {"abc", 1, TRemoveResult::rrRemoveJob, "bc"},
        {"abc", 2, TRemoveResult::rrRemoveJob, "ac"},
        {"abc", 3, TRemoveResult::rrRemoveJob, "ab"},
        {"abc", 4, TRemoveResult::rrNothing, "abc"},  // a row beyond the jobs
        {"abc", 0, TRemoveResult::rrNothing, "abc"},  // the header row
    };
    for (const TCase& c : cases) {
        TJobList jobs = Jobs(c.Jobs);
        EXPECT_EQ(RemoveOutcome(jobs, c.Row), c.Result) << c.Jobs << " row " << c.Row;
        // Only an rrRemoveJob outcome is carried out here, which is why the single-job case still
        // reads "a" afterwards.
        if (c.Result == TRemoveResult::rrRemoveJob) RemoveJobOfRow(jobs, c.Row);
        EXPECT_EQ(Titles(jobs), c.After) << c.Jobs << " row " << c.Row;
    }
}

TEST(JobListCommands, RemovingAMiddleJobKeepsEveryLaterJobWhole) {
    // Row 2 is job b at index 1, so c and d must each move down one place with every field intact,
    // not just their titles.
    TJobList jobs = Jobs("abcd");
    const TVideoFile c = jobs[2], d = jobs[3];
    RemoveJobOfRow(jobs, 2);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[1], c);
    EXPECT_EQ(jobs[2], d);
}

TEST(JobListCommands, MoveUpAndDown) {
    struct TCase {
        const char* Jobs;
        bool Down;
        int Row;
        int NewRow;
        const char* After;
    };
    const TCase cases[] = {
        {"abc", true, 1, 2, "bac"},  {"abc", true, 2, 3, "acb"},   {"abc", true, 3, 3, "abc"},  // last row
        {"abc", false, 3, 2, "acb"}, {"abc", false, 2, 1, "bac"},  {"abc", false, 1, 1, "abc"},  // row 1
        {"a", true, 1, 1, "a"},      {"a", false, 1, 1, "a"},      {"", true, 1, 1, ""},
    };
    for (const TCase& c : cases) {
        // Moving down from row 1 of "abc" swaps a and b and returns 2. At the last row going down,
        // or at row 1 going up, nothing moves and the same row comes back; an empty list returns
        // the row it was given.
        TJobList jobs = Jobs(c.Jobs);
        const TJobList before = jobs;
        const int row = c.Down ? MoveJobDown(jobs, c.Row) : MoveJobUp(jobs, c.Row);
        EXPECT_EQ(row, c.NewRow) << c.Jobs << (c.Down ? " down " : " up ") << c.Row;
        EXPECT_EQ(Titles(jobs), c.After) << c.Jobs << (c.Down ? " down " : " up ") << c.Row;
        if (row != c.Row) {  // the two jobs exchanged every field
            // The whole records are compared with the copy taken before the move, so trim, crop
            // and format must travel with the title in both directions.
            EXPECT_EQ(jobs[JobIndexOfRow(row)], before[JobIndexOfRow(c.Row)]);
            EXPECT_EQ(jobs[JobIndexOfRow(c.Row)], before[JobIndexOfRow(row)]);
        }
    }
}

TEST(JobListCommands, ApplyToAllGivesEveryJobTheCurrentFormatAndItsEstimate) {
    test::TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    TFormat cheap = test::VideoFormat(), rich = test::VideoFormat();
    cheap.VideoBitRate = "1024000";
    cheap.AudioBitRate = "";
    rich.VideoBitRate = "8192000";
    test::FillCatalogue(catalogue, {cheap, rich});
    TJobList jobs = Jobs("abc");
    // Every job starts on pair (0, 0) with 60 whole seconds of length, so only the switch to the
    // current pair can change its estimate.
    for (TVideoFile& job : jobs) {
        job.ProfileInd = 0;
        job.FormatInd = 0;
        job.TrimmedLength = 60 * 1000000;
    }
    catalogue.CurrentProfileIndex = 1;
    catalogue.CurrentFormatIndex = 1;

    ApplyCurrentFormatToAll(jobs, catalogue);
    for (const TVideoFile& job : jobs) {
        EXPECT_EQ(job.ProfileInd, 1);
        EXPECT_EQ(job.FormatInd, 1);
        // 8192000 / 8000 gives 1024 KB/s for the rich format's video, plus an audio part of 16,
        // times 60 s over 1024, which is 60.9375 MB. cheap's video would give only 128, so the
        // estimate must come from the newly current format.
        EXPECT_DOUBLE_EQ(job.EstimatedSize, (1024.0 + 16.0) * 60 / 1024);
    }
}

TEST(JobListCommands, ARowClickMakesTheJobsFormatCurrent) {
    test::TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    test::FillCatalogue(catalogue, {test::VideoFormat(), test::VideoFormat(), test::VideoFormat()});
    const TJobList jobs = Jobs("abcd");  // the last job's pair (1, 3) is not in the catalogue
    // Row 2 is job b (n = 1), so its pair is profile 1, format 1.
    EXPECT_TRUE(TakeFormatOfRow(jobs, 2, catalogue));
    EXPECT_EQ(catalogue.CurrentProfileIndex, jobs[1].ProfileInd);
    EXPECT_EQ(catalogue.CurrentFormatIndex, jobs[1].FormatInd);
    // A distinct format index shows that the refused rows below leave the current pair as it is.
    catalogue.CurrentFormatIndex = 2;
    EXPECT_FALSE(TakeFormatOfRow(jobs, 0, catalogue));
    EXPECT_FALSE(TakeFormatOfRow(jobs, 5, catalogue));
    // Row 4 is job d with pair (1, 3), which is refused just like header row 0 and row 5 beyond
    // the four jobs.
    EXPECT_FALSE(TakeFormatOfRow(jobs, 4, catalogue));
    EXPECT_EQ(std::make_pair(catalogue.CurrentProfileIndex, catalogue.CurrentFormatIndex), std::make_pair(1, 2));
}

}  // namespace
}  // namespace vidorra
