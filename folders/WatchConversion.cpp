#include "WatchConversion.h"

#include <chrono>
#include <thread>

#include "FFEncoder.h"
#include "FFUtilsThread.h"
#include "TrackChoice.h"

namespace vidorra {

TWatchConversion::TWatchConversion(TFFEncoder& AEncoder, const TCatalogue& ACatalogue, TErrorReporter& AReporter,
                                   TActionHistory& AHistory, TUserMessages& AMessages)
    : FEncoder(AEncoder), FAdapter(AEncoder), FCatalogue(ACatalogue),
      FBuilder(FState, FAdapter, AReporter, AHistory, AMessages),
      FEnd(FState, FAdapter, AReporter, AHistory, *this, *this) {
    FEnd.OpenOutputFolder = false;
    FEnd.ShutDownWhenCompleted = false;
    // What a stopped task converted is dropped: the file is converted again when taken next.
    FEncoder.SetKeepStoppedOutputs(false);
    // A sized job that wants another attempt: its tasks queued and the encoder started again.
    FEnd.OnNextStage = [this] { return FBuilder.QueueSizeAttempts(); };
    FAdapter.OnTerminate = [this](TConversionEncoder&, const TTerminateInfo& AInfo) {
        CallInMainThread([this, AInfo] { Notice(AInfo); });
    };
}

TWatchConversion::~TWatchConversion() {
    Stop();
    FAdapter.OnTerminate = nullptr;
}

bool TWatchConversion::Start(TJobList& AJobs, const TConversionChoices& AChoices) {
    if (FRunning) return false;
    FJobs = &AJobs;
    FFirstStage = true;
    FTold.assign(AJobs.size(), false);
    FOutputs.assign(AJobs.size(), {});
    if (FAdapter.TasksCount() > 0 && (!FAdapter.Working() || FAdapter.Terminated())) FAdapter.ClearTasks();
    if (!FBuilder.BuildConversion(AJobs, FCatalogue, AChoices)) return false;
    for (std::size_t task = 0; task < FState.TaskOutputFiles.size(); ++task) {
        const TTaskRole role = TaskRoleOf(FState, static_cast<int>(task));
        if (role.Job >= 0 && static_cast<std::size_t>(role.Job) < FOutputs.size() && !FState.TaskOutputFiles[task].empty())
            FOutputs[static_cast<std::size_t>(role.Job)] = FState.TaskOutputFiles[task].front();
    }
    FStates.RunStarted(AJobs, FState.TaskRoles, FState.Merged);
    FRunning = true;
    return true;
}

void TWatchConversion::Stop() {
    if (!FRunning) return;
    FEnd.CancelButtonClick();
    // The tasks' notices and the run's final one reach this thread through its event loop, and
    // hold this object: the run ends here, before anything goes.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (FRunning && std::chrono::steady_clock::now() < give_up) {
        ProcessPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void TWatchConversion::Notice(const TTerminateInfo& AInfo) {
    if (!FJobs) return;
    if (AInfo.TaskIndex >= 0 && FFirstStage) FStates.TaskEnded(*FJobs, AInfo);
    const bool ended = FEnd.Terminate(AInfo);
    if (AInfo.TaskIndex >= 0) {
        if (FFirstStage) TellEndedJobs(false);
        return;
    }
    StageEnded(ended);
}

void TWatchConversion::StageEnded(bool ARunEnded) {
    if (!ARunEnded) {
        if (FFirstStage) FStates.StageEnded();
        FFirstStage = false;
        return;
    }
    std::vector<int> missed;
    for (const TSizedJob& job : FState.Sizes.Jobs())
        if (job.Missed) missed.push_back(job.Job);
    FStates.RunEnded(*FJobs, missed);
    TellEndedJobs(true);
    // The encoder lets go of its tasks once this notice has returned: the next run starts later.
    PostToThreadOf(&FPosts, [this] {
        if (FAdapter.TasksCount() > 0 && (!FAdapter.Working() || FAdapter.Terminated())) FAdapter.ClearTasks();
        FRunning = false;
        FJobs = nullptr;
        if (OnRunEnded) OnRunEnded();
    });
}

void TWatchConversion::TellEndedJobs(bool ARunEnded) {
    for (std::size_t i = 0; i < FJobs->size() && i < FTold.size(); ++i) {
        const TJobState state = (*FJobs)[i].State;
        if (FTold[i] || state == TJobState::jsConverting) continue;
        // A sized job's state is final only at the run's end.
        if (FState.Sizes.FindJob(static_cast<int>(i)) && !ARunEnded) continue;
        FTold[i] = true;
        if (OnJobEnded) OnJobEnded(i, state, FOutputs[i]);
    }
}

}  // namespace vidorra
