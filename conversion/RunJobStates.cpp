#include "RunJobStates.h"

namespace vidorra {

TJobState StateAfterTask(const TTerminateInfo& AInfo) {
    if (AInfo.Exception) return TJobState::jsFailed;
    return AInfo.Finished ? TJobState::jsConverted : TJobState::jsWaiting;
}

void TRunJobStates::RunStarted(TJobList& AJobs, bool AMerged) {
    FTasks.assign(AMerged ? 1 : AJobs.size(), {});
    for (std::size_t i = 0; i < AJobs.size(); ++i) {
        AJobs[i].State = TJobState::jsConverting;
        FTasks[AMerged ? 0 : i].push_back({i, AJobs[i].Source, AJobs[i].DestinationTitle});
    }
}

TVideoFile* TRunJobStates::Find(TJobList& AJobs, const TRunJob& AJob) const {
    auto same = [&](const TVideoFile& ACandidate) {
        return ACandidate.State == TJobState::jsConverting && ACandidate.Source == AJob.Source &&
               ACandidate.DestinationTitle == AJob.DestinationTitle;
    };
    // Where it was, unless the list changed; then the first such job still converting.
    if (AJob.Index < AJobs.size() && same(AJobs[AJob.Index])) return &AJobs[AJob.Index];
    for (TVideoFile& job : AJobs)
        if (same(job)) return &job;
    return nullptr;
}

bool TRunJobStates::TaskEnded(TJobList& AJobs, const TTerminateInfo& AInfo) {
    if (AInfo.TaskIndex < 0 || static_cast<std::size_t>(AInfo.TaskIndex) >= FTasks.size()) return false;
    bool changed = false;
    for (const TRunJob& runJob : FTasks[static_cast<std::size_t>(AInfo.TaskIndex)])
        if (TVideoFile* job = Find(AJobs, runJob)) {
            job->State = StateAfterTask(AInfo);
            changed = true;
        }
    FTasks[static_cast<std::size_t>(AInfo.TaskIndex)].clear();
    return changed;
}

bool TRunJobStates::RunEnded(TJobList& AJobs) {
    bool changed = false;
    for (const std::vector<TRunJob>& task : FTasks)
        for (const TRunJob& runJob : task)
            if (TVideoFile* job = Find(AJobs, runJob)) {
                job->State = TJobState::jsWaiting;
                changed = true;
            }
    FTasks.clear();
    return changed;
}

}  // namespace vidorra
