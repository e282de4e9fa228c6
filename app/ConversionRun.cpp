#include "ConversionRun.h"

#include <QCheckBox>

#include "ActionHistory.h"
#include "ConvForm.h"
#include "ErrorReport.h"
#include "FFEncoder.h"
#include "FFUtilsThread.h"
#include "PlayerRuntime.h"
#include "TrackChoice.h"

namespace vidorra {

TConversionRun::TConversionRun(const TLinks& ALinks)
    : F(ALinks),
      FAdapter(ALinks.Encoder),
      FBuilder(FState, FAdapter, ALinks.Reporter, ALinks.History, ALinks.Messages),
      FEnd(FState, FAdapter, ALinks.Reporter, ALinks.History, *this, ALinks.PowerOff) {
    FBuilder.OnStopPreview = [this] {
        if (OnStopPreview) OnStopPreview();
    };
    // Tracks a format's container leaves out are named in the events log.
    FBuilder.ProbeTracks = [this](const std::string& ASource) {
        std::string error;
        return ProbeSourceTracks(ASource, F.Encoder.Decoder(), error);
    };
    FBuilder.OnTitlesNumbered = [this] {
        if (OnJobsRetitled) OnJobsRetitled();
    };
    FBuilder.OnStarting = [this] {
        // A job converted in chunks starts from the share its kept pieces stand for.
        for (std::size_t i = 0; i < F.Jobs.size(); ++i)
            F.Jobs[i].DonePercent = FState.Chunks.Has(static_cast<int>(i)) ? FState.Chunks.DonePercent(static_cast<int>(i)) : 0;
        FJobStates.RunStarted(F.Jobs, FState.TaskRoles, FState.Merged);
        if (OnJobStatesChanged) OnJobStatesChanged();
    };
    FEnd.OnNextStage = [this] { return FBuilder.QueueSizeAttempts(); };
    FAdapter.OnProgress = [this](TConversionEncoder&, const TProgressInfo& AInfo) { MavexProgress(AInfo); };
    // Notices come on the encoder's notice threads, one after another; each is handled on the
    // user-interface thread, in that order, before the next is delivered.
    FAdapter.OnTerminate = [this](TConversionEncoder&, const TTerminateInfo& AInfo) {
        // A notice that reaches the user-interface thread after this object went (the encoder
        // delivers what is left when it is destroyed) is dropped.
        CallInMainThread([this, alive = std::weak_ptr<bool>(FAlive), AInfo] {
            if (!alive.expired()) MavexTerminate(AInfo);
        });
    };
    TConvForm& form = F.Form;
    form.OnPause = [this] {
        FEnd.PauseButtonClick();
        F.Form.SetPauseCaption(FEnd.PauseButtonCaption());
    };
    form.OnCancel = [this] { FEnd.CancelButtonClick(); };
    QObject::connect(form.cbOpenOutput, &QCheckBox::toggled, [this](bool AOn) { FEnd.OpenOutputFolder = AOn; });
    QObject::connect(form.cbShutdownPC, &QCheckBox::toggled, [this](bool AOn) { FEnd.ShutDownWhenCompleted = AOn; });
    FEnd.OpenOutputFolder = form.cbOpenOutput->isChecked();
    FEnd.ShutDownWhenCompleted = form.cbShutdownPC->isChecked();
}

TConversionRun::~TConversionRun() {
    FAdapter.OnProgress = nullptr;
    FAdapter.OnTerminate = nullptr;
    F.Form.OnPause = nullptr;
    F.Form.OnCancel = nullptr;
}

void TConversionRun::StartButtonClick() {
    if (F.Jobs.empty()) return;
    const TConversionChoices choices = Choices ? Choices() : TConversionChoices{};
    if (!FBuilder.BuildConversion(F.Jobs, F.Catalogue, choices)) return;
    FRunning = true;
    FCounts = {};
    FDisplay.Reset();
    F.Form.SetGauges(0, 0);
    F.Form.SetTitle(ConvertingText);
    // The final notice may already have been handled while the encoder started.
    if (FRunning) F.Form.exec();
}

void TConversionRun::Stop() {
    if (!FRunning) return;
    FEnd.CancelButtonClick();
    // The tasks' notices come after their threads ended: the jobs' states are final once the
    // run's last notice was handled.
    WaitKeepingEventLoop([this] { return !FRunning; }, std::chrono::seconds(20));
}

void TConversionRun::MavexProgress(const TProgressInfo& AInfo) {
    if (!FRunning) return;
    // The job at the task's index may be gone after an error closed the window and the list was
    // edited: the title then stays as it was.
    FDisplay.Update(AInfo, FAdapter.TasksCount(), F.Jobs, F.Catalogue, FState);
    F.Form.SetGauges(FDisplay.Current, FDisplay.Total);
    F.Form.SetTitle(FDisplay.Title);
    if (OnRunProgress) OnRunProgress(FDisplay.Total);
}

void TConversionRun::MavexTerminate(const TTerminateInfo& AInfo) {
    // The files of a run: a sized job counts once, by its second pass (its first writes no file,
    // and a further attempt replaces that file); one that missed its size failed.
    if (AInfo.TaskIndex >= 0 && TaskRoleOf(FState, AInfo.TaskIndex).Kind == TTaskKind::tkConvert)
        FCounts.Count(AInfo.Finished, AInfo.Exception);
    if (AInfo.TaskIndex >= 0) FDisplay.TaskEnded(AInfo.TaskIndex);  // counted in full from now on
    // A run whose sized jobs want another attempt goes on with a further stage: its end is told
    // only once no stage follows, and while the progress window is still up (whichever window is
    // active then is the one the user had while it ran).
    const bool mayGoOn = AInfo.TaskIndex < 0 && FEnd.WantsNextStage();
    // The jobs' states are final before the end is told (the settings and the list are saved
    // before a shutdown).
    if (AInfo.TaskIndex >= 0)
        JobStatesChanged(FJobStates.TaskEnded(F.Jobs, AInfo));
    else if (!mayGoOn)
        JobStatesChanged(FJobStates.RunEnded(F.Jobs, MissedSizes()));
    else
        FJobStates.StageEnded();
    if (AInfo.TaskIndex < 0 && !mayGoOn) TellRunEnded();
    const bool ended = FEnd.Terminate(AInfo);
    if (AInfo.TaskIndex >= 0) {
        // A finished chunk is kept: its job's share grows.
        const TTaskRole role = TaskRoleOf(FState, AInfo.TaskIndex);
        if (role.Kind == TTaskKind::tkChunk)
            JobStatesChanged(FJobStates.Progressed(F.Jobs, role.Job, FState.Chunks.DonePercent(role.Job)));
    }
    if (ended) {
        if (mayGoOn) {  // the further stage could not be started
            JobStatesChanged(FJobStates.RunEnded(F.Jobs, MissedSizes()));
            TellRunEnded();
        }
        FRunning = false;
        CloseProgress();
        if (OnRunProgress) OnRunProgress(-1);
    } else if (mayGoOn) {
        // The further stage has started: its title names it from now on, not the task that ended.
        FDisplay.StageStarted(F.Jobs, F.Catalogue, FState);
        F.Form.SetGauges(FDisplay.Current, FDisplay.Total);
        F.Form.SetTitle(FDisplay.Title);
    }
}

void TConversionRun::TellRunEnded() {
    if (!OnRunEnded) return;
    TRunCounts counts = FCounts;
    for (const TSizedJob& job : FState.Sizes.Jobs())
        if (job.Missed && counts.Converted > 0) {
            --counts.Converted;
            ++counts.Failed;
        }
    OnRunEnded(counts, FState.CancelledByUser, FState.ConversionFolder);
}

void TConversionRun::JobStatesChanged(bool AChanged) {
    if (AChanged && OnJobStatesChanged) OnJobStatesChanged();
}

std::vector<int> TConversionRun::MissedSizes() const {
    std::vector<int> missed;
    for (const TSizedJob& job : FState.Sizes.Jobs())
        if (job.Missed) missed.push_back(job.Job);
    return missed;
}

void TConversionRun::CloseProgress() { F.Form.CloseProgress(); }

void TConversionRun::SaveSettings() {
    if (OnSaveSettings) OnSaveSettings();
}

void TConversionRun::OpenFolder(const std::string& AFolder) { F.Shell.Open(AFolder); }

}  // namespace vidorra
