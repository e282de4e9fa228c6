// The jobs' states through a run: converting from its start; converted, failed or waiting again at
// their task's notice; waiting again when the run ended without a notice for them; in a merged
// run every job follows its one task; a list edited during the run (after an error closed the
// progress window) gives each state to the job it belongs to; jobs fitted into a size take their
// state from their second pass, a further attempt changes none, and one that missed its size failed.
#include <gtest/gtest.h>

#include <algorithm>

#include "RunJobStates.h"

namespace vidorra {
namespace {

constexpr TJobState W = TJobState::jsWaiting;
constexpr TJobState C = TJobState::jsConverting;
constexpr TJobState D = TJobState::jsConverted;
constexpr TJobState F = TJobState::jsFailed;

TJobList Jobs(int ACount) {
    TJobList jobs;
    for (int i = 0; i < ACount; ++i) {
        TVideoFile job;
        job.Source = "/v/" + std::to_string(i) + ".mp4";
        job.DestinationTitle = std::to_string(i);
        jobs.push_back(job);
    }
    return jobs;
}

std::vector<TJobState> States(const TJobList& AJobs) {
    std::vector<TJobState> states;
    for (const TVideoFile& job : AJobs) states.push_back(job.State);
    return states;
}

TTerminateInfo Notice(int ATask, bool AFinished, bool AException = false) {
    TTerminateInfo info;
    info.TaskIndex = ATask;
    info.Finished = AFinished;
    info.Exception = AException;
    return info;
}

TEST(RunJobStates, EachTasksNoticeGivesItsJobTheStateItEndedIn) {
    TJobList jobs = Jobs(4);
    jobs[3].State = D;  // converted in an earlier run: converted again now
    TRunJobStates states;
    states.RunStarted(jobs, {}, false);
    EXPECT_EQ(States(jobs), (std::vector<TJobState>{C, C, C, C}));
    // Several at once: the notices come in the order the tasks ended.
    EXPECT_TRUE(states.TaskEnded(jobs, Notice(1, false, true)));  // failed
    EXPECT_TRUE(states.TaskEnded(jobs, Notice(0, true)));          // converted
    EXPECT_EQ(States(jobs), (std::vector<TJobState>{D, F, C, C}));
    EXPECT_TRUE(states.TaskEnded(jobs, Notice(2, false)));         // stopped: waiting again
    EXPECT_FALSE(states.TaskEnded(jobs, Notice(2, true)));         // told once
    EXPECT_FALSE(states.TaskEnded(jobs, Notice(9, true)));         // no such task
    // The run ends without a notice for task 3 (a cancelled run's unstarted task).
    EXPECT_TRUE(states.RunEnded(jobs));
    EXPECT_EQ(States(jobs), (std::vector<TJobState>{D, F, W, W}));
    EXPECT_FALSE(states.RunEnded(jobs));
}

TEST(RunJobStates, AMergedRunsJobsFollowItsOneTask) {
    for (const auto& [notice, state] : {std::pair{Notice(0, true), D}, std::pair{Notice(0, false, true), F},
                                        std::pair{Notice(0, false), W}}) {
        TJobList jobs = Jobs(3);
        TRunJobStates states;
        states.RunStarted(jobs, {}, true);
        EXPECT_EQ(States(jobs), (std::vector<TJobState>{C, C, C}));
        EXPECT_TRUE(states.TaskEnded(jobs, notice));
        EXPECT_EQ(States(jobs), (std::vector<TJobState>{state, state, state}));
    }
}

TEST(RunJobStates, AListEditedDuringTheRunGivesEachStateToItsOwnJob) {
    TJobList jobs = Jobs(4);
    TRunJobStates states;
    states.RunStarted(jobs, {}, false);
    // Task 0 failed and closed the progress window; the user removed job 0, moved job 1 to the end
    // and added the file of job 0 again.
    jobs.erase(jobs.begin());
    std::rotate(jobs.begin(), jobs.begin() + 1, jobs.end());  // 2, 3, 1
    jobs.push_back(Jobs(1)[0]);
    EXPECT_FALSE(states.TaskEnded(jobs, Notice(0, false, true)));  // its job is gone; the new one stays waiting
    EXPECT_TRUE(states.TaskEnded(jobs, Notice(1, true)));
    EXPECT_TRUE(states.TaskEnded(jobs, Notice(3, false, true)));
    EXPECT_TRUE(states.TaskEnded(jobs, Notice(2, false)));
    ASSERT_EQ(jobs[2].Source, "/v/1.mp4");
    EXPECT_EQ(States(jobs), (std::vector<TJobState>{W, F, D, W}));
}

TEST(RunJobStates, TwoJobsOfOneSourceAndTitleKeepTheirOwnTasks) {
    // One source in two formats: the same source and title; their tasks end in either order.
    TJobList jobs = Jobs(3);
    jobs[2].Source = jobs[1].Source;
    jobs[2].DestinationTitle = jobs[1].DestinationTitle;
    TRunJobStates states;
    states.RunStarted(jobs, {}, false);
    EXPECT_TRUE(states.TaskEnded(jobs, Notice(2, false, true)));
    EXPECT_TRUE(states.TaskEnded(jobs, Notice(1, true)));
    EXPECT_EQ(States(jobs), (std::vector<TJobState>{C, D, F}));
}

TEST(RunJobStates, ASizedJobTakesItsStateFromItsSecondPassAndFailsWhenItMissedItsSize) {
    constexpr TTaskKind A = TTaskKind::tkAnalyse;
    constexpr TTaskKind V = TTaskKind::tkConvert;
    TJobList jobs = Jobs(4);
    TRunJobStates states;
    // Jobs 0, 2 and 3 are sized: a first pass, then the pass that writes the output.
    states.RunStarted(jobs, {{0, A}, {0, V}, {1, V}, {2, A}, {2, V}, {3, A}, {3, V}}, false);
    EXPECT_FALSE(states.TaskEnded(jobs, Notice(0, true)));  // a first pass converted: still converting
    EXPECT_EQ(States(jobs), (std::vector<TJobState>{C, C, C, C}));
    EXPECT_TRUE(states.TaskEnded(jobs, Notice(1, true)));
    EXPECT_TRUE(states.TaskEnded(jobs, Notice(2, true)));
    EXPECT_TRUE(states.TaskEnded(jobs, Notice(3, false, true)));  // its first pass failed
    EXPECT_FALSE(states.TaskEnded(jobs, Notice(4, false)));        // its second never started
    EXPECT_FALSE(states.TaskEnded(jobs, Notice(5, true)));
    EXPECT_EQ(States(jobs), (std::vector<TJobState>{D, D, F, C}));
    // Job 3's second pass did not end when the stage did (a notice of the further stage, with
    // task indexes of its own, changes nothing); job 0 tried again and missed its size.
    states.StageEnded();
    EXPECT_FALSE(states.TaskEnded(jobs, Notice(0, false, true)));
    EXPECT_TRUE(states.RunEnded(jobs, {0}));
    EXPECT_EQ(States(jobs), (std::vector<TJobState>{F, D, F, W}));
}

}  // namespace
}  // namespace vidorra
