// The jobs' states through a conversion run. When the run starts every job of it is converting; a
// task's termination notice gives the jobs it converted (the job of its index, or every job of a
// merged run) converted, failed, or waiting again (stopped, never started); at the run's end a job
// still converting is waiting again. A task's jobs are found by their source and destination
// title, so that editing the list while the run goes on (possible after an error closed the
// progress window) never gives a state to another job.
#pragma once

#include <string>
#include <vector>

#include "FFEncoderTypes.h"
#include "VideoFile.h"

namespace vidorra {

// The state a task's termination notice gives its jobs.
TJobState StateAfterTask(const TTerminateInfo& AInfo);

class TRunJobStates {
public:
    // After the conversion was built and started (the destination titles are final): one task per
    // job, or one task for every job when AMerged.
    void RunStarted(TJobList& AJobs, bool AMerged);
    // A task's notice (TaskIndex 0 or more); true when a job's state changed.
    bool TaskEnded(TJobList& AJobs, const TTerminateInfo& AInfo);
    // The run's final notice; true when a job's state changed.
    bool RunEnded(TJobList& AJobs);

private:
    struct TRunJob {
        std::size_t Index;  // where the job was when the run started
        std::string Source;
        std::string DestinationTitle;
    };
    TVideoFile* Find(TJobList& AJobs, const TRunJob& AJob) const;

    std::vector<std::vector<TRunJob>> FTasks;  // index = task index
};

}  // namespace vidorra
