/*
 * Maps each first-stage task to the jobs it converts and turns termination notices into job
 * states. RunStarted records each job's index, source and title and builds FTasks. TaskEnded,
 * Progressed and RunEnded then find the jobs again through Find, and change their states only
 * through SetState, starting from an expected state.
 */
#include "RunJobStates.h"

namespace vidorra {

TJobState StateAfterTask(const TTerminateInfo& AInfo) {
    // An exception gives failure even when the task also reports it finished.
    if (AInfo.Exception) return TJobState::jsFailed;
    return AInfo.Finished ? TJobState::jsConverted : TJobState::jsWaiting;
}

void TRunJobStates::RunStarted(TJobList& AJobs, const std::vector<TTaskRole>& ARoles, bool AMerged) {
    FJobs.clear();
    FTasks.clear();
    for (std::size_t i = 0; i < AJobs.size(); ++i) {
        AJobs[i].State = TJobState::jsConverting;
        AJobs[i].FailReason.clear();
        FJobs.push_back({i, AJobs[i].Source, AJobs[i].DestinationTitle});
    }
    if (AMerged) {
        FTasks.push_back({});
        for (std::size_t i = 0; i < FJobs.size(); ++i) FTasks[0].Jobs.push_back(i);
    } else if (ARoles.empty()) {
        for (std::size_t i = 0; i < FJobs.size(); ++i) FTasks.push_back({{i}, TTaskKind::tkConvert});
    } else {
        for (const TTaskRole& role : ARoles) {
            FTasks.push_back({{}, role.Kind});
            // A role whose job is out of range still gets a task with no jobs, so that task
            // indexes stay aligned with the encoder's.
            if (role.Job >= 0 && static_cast<std::size_t>(role.Job) < FJobs.size())
                FTasks.back().Jobs.push_back(static_cast<std::size_t>(role.Job));
        }
    }
}

TVideoFile* TRunJobStates::Find(TJobList& AJobs, const TRunJob& AJob, TJobState AState) const {
    auto same = [&](const TVideoFile& ACandidate) {
        return ACandidate.State == AState && ACandidate.Source == AJob.Source &&
               ACandidate.DestinationTitle == AJob.DestinationTitle;
    };
    // Where it was, unless the list changed; then the first such job.
    if (AJob.Index < AJobs.size() && same(AJobs[AJob.Index])) return &AJobs[AJob.Index];
    for (TVideoFile& job : AJobs)
        if (same(job)) return &job;
    return nullptr;
}

bool TRunJobStates::SetState(TJobList& AJobs, std::size_t AJob, TJobState AFrom, TJobState ATo,
                             const std::string& AReason) {
    TVideoFile* job = Find(AJobs, FJobs[AJob], AFrom);
    // A job no longer in state AFrom, or a request that changes nothing, leaves the job untouched
    // and gives false.
    if (!job || AFrom == ATo) return false;
    // A job that stops with pieces kept goes on from them next time; a converted one keeps none.
    if (ATo == TJobState::jsWaiting && job->DonePercent > 0) ATo = TJobState::jsStopped;
    if (ATo == TJobState::jsConverted) job->DonePercent = 0;
    if (ATo == TJobState::jsFailed) job->FailReason = AReason;
    job->State = ATo;
    return true;
}

bool TRunJobStates::Progressed(TJobList& AJobs, int AJob, int APercent) {
    if (AJob < 0 || static_cast<std::size_t>(AJob) >= FJobs.size()) return false;
    TVideoFile* job = Find(AJobs, FJobs[static_cast<std::size_t>(AJob)], TJobState::jsConverting);
    // A repeated percentage reports no change.
    if (!job || job->DonePercent == APercent) return false;
    job->DonePercent = APercent;
    return true;
}

bool TRunJobStates::TaskEnded(TJobList& AJobs, const TTerminateInfo& AInfo) {
    if (AInfo.TaskIndex < 0 || static_cast<std::size_t>(AInfo.TaskIndex) >= FTasks.size()) return false;
    TRunTask& task = FTasks[static_cast<std::size_t>(AInfo.TaskIndex)];
    // A second notice for the same task is ignored.
    if (task.Ended) return false;
    task.Ended = true;
    TJobState state = StateAfterTask(AInfo);
    // A first pass that converted to its end leaves its job to the second.
    if (task.Kind == TTaskKind::tkAnalyse && state == TJobState::jsConverted) return false;
    if (task.Kind == TTaskKind::tkFitAgain) return false;
    // A chunk only fails its job; the task that writes the output gives the state.
    if (task.Kind == TTaskKind::tkChunk && state != TJobState::jsFailed) return false;
    bool changed = false;
    for (std::size_t job : task.Jobs)
        changed = SetState(AJobs, job, TJobState::jsConverting, state, AInfo.ExceptionMsg) || changed;
    return changed;
}

// With FTasks empty, TaskEnded's index check refuses every later notice.
void TRunJobStates::StageEnded() { FTasks.clear(); }

bool TRunJobStates::RunEnded(TJobList& AJobs, const std::vector<int>& AMissed) {
    bool changed = false;
    for (int missed : AMissed)
        if (missed >= 0 && static_cast<std::size_t>(missed) < FJobs.size())
            changed = SetState(AJobs, static_cast<std::size_t>(missed), TJobState::jsConverted, TJobState::jsFailed) ||
                      changed;
    for (std::size_t job = 0; job < FJobs.size(); ++job)
        changed = SetState(AJobs, job, TJobState::jsConverting, TJobState::jsWaiting) || changed;
    // Both lists are emptied, so notices arriving after the run change nothing.
    FJobs.clear();
    FTasks.clear();
    return changed;
}

}  // namespace vidorra
