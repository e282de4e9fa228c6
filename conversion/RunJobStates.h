// The jobs' states through a conversion run. When the run starts every job of it is converting; a
// task's termination notice gives the jobs it converts (the job of its role, or every job of a
// merged run) converted, failed, or waiting again (stopped, never started; "stopped" when a job
// converted in chunks keeps pieces for the next run); a chunk only fails its job; the first pass of a
// job fitted into a size only fails it or sends it back to waiting, its second pass gives the
// state. A run's further stages (new attempts of sized jobs, whose output is already written)
// change no state; at the run's end a job still converting is waiting again and a job that missed
// its size failed. A task's jobs are found by their source and destination title, so that editing
// the list while the run goes on (possible after an error closed the progress window) never gives
// a state to another job.
#pragma once

#include <string>
#include <vector>

#include "ConversionBuilder.h"
#include "FFEncoderTypes.h"
#include "VideoFile.h"

namespace vidorra {

// The state a converting task's termination notice gives its jobs.
TJobState StateAfterTask(const TTerminateInfo& AInfo);

class TRunJobStates {
public:
    // After the conversion was built and queued (the destination titles are final): ARoles says
    // which job each task works on (none: task i converts job i); a merged run's task 0 converts
    // every job.
    void RunStarted(TJobList& AJobs, const std::vector<TTaskRole>& ARoles, bool AMerged);
    // A task's notice (TaskIndex 0 or more) of the run's first stage; true when a job's state changed.
    bool TaskEnded(TJobList& AJobs, const TTerminateInfo& AInfo);
    // The job AJob (its index when the run started) has APercent of it done (a chunk's end, a
    // progress report); true when that changed its cell.
    bool Progressed(TJobList& AJobs, int AJob, int APercent);
    // The first stage ended and a further one follows: its notices change no state.
    void StageEnded();
    // The run is over; AMissed: the jobs (indexes at the start) whose output missed its size.
    // True when a job's state changed.
    bool RunEnded(TJobList& AJobs, const std::vector<int>& AMissed = {});

private:
    struct TRunJob {
        std::size_t Index;  // where the job was when the run started
        std::string Source;
        std::string DestinationTitle;
    };
    struct TRunTask {
        std::vector<std::size_t> Jobs;  // indexes into FJobs
        TTaskKind Kind = TTaskKind::tkConvert;
        bool Ended = false;
    };
    // The run's job, when it is still in the list in the state AState.
    TVideoFile* Find(TJobList& AJobs, const TRunJob& AJob, TJobState AState) const;
    // A job sent back to waiting with pieces kept is stopped; a failed one keeps AReason.
    bool SetState(TJobList& AJobs, std::size_t AJob, TJobState AFrom, TJobState ATo, const std::string& AReason = {});

    std::vector<TRunJob> FJobs;    // index = the job's index when the run started
    std::vector<TRunTask> FTasks;  // index = task index of the first stage
};

}  // namespace vidorra
