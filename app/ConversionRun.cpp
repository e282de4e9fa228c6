#include "ConversionRun.h"

#include <QCheckBox>

#include "ActionHistory.h"
#include "ConvForm.h"
#include "ErrorReport.h"
#include "FFEncoder.h"
#include "FFUtilsThread.h"

namespace vidorra {

TConversionRun::TConversionRun(const TLinks& ALinks)
    : F(ALinks),
      FAdapter(ALinks.Encoder),
      FBuilder(FState, FAdapter, ALinks.Reporter, ALinks.History, ALinks.Messages),
      FEnd(FState, FAdapter, ALinks.Reporter, ALinks.History, *this, ALinks.PowerOff) {
    FBuilder.OnStopPreview = [this] {
        if (OnStopPreview) OnStopPreview();
    };
    FBuilder.OnTitlesNumbered = [this] {
        if (OnJobsRetitled) OnJobsRetitled();
    };
    FBuilder.OnStarting = [this] {
        FJobStates.RunStarted(F.Jobs, FState.Merged);
        if (OnJobStatesChanged) OnJobStatesChanged();
    };
    FAdapter.OnProgress = [this](TConversionEncoder&, const TProgressInfo& AInfo) { MavexProgress(AInfo); };
    // Notices come on the encoder's notice threads, one after another; each is handled on the
    // user-interface thread, in that order, before the next is delivered.
    FAdapter.OnTerminate = [this](TConversionEncoder&, const TTerminateInfo& AInfo) {
        CallInMainThread([this, AInfo] { MavexTerminate(AInfo); });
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
    if (AInfo.TaskIndex >= 0) FCounts.Count(AInfo.Finished, AInfo.Exception);
    if ((AInfo.TaskIndex >= 0 ? FJobStates.TaskEnded(F.Jobs, AInfo) : FJobStates.RunEnded(F.Jobs)) && OnJobStatesChanged)
        OnJobStatesChanged();
    // The run's end is told while the progress window is still up: whichever window is active
    // now is the one the user had while it ran.
    if (AInfo.TaskIndex < 0 && OnRunEnded) OnRunEnded(FCounts, FState.CancelledByUser, FState.ConversionFolder);
    FEnd.Terminate(AInfo);
    if (AInfo.TaskIndex < 0) {
        FRunning = false;
        CloseProgress();
        if (OnRunProgress) OnRunProgress(-1);
    }
}

void TConversionRun::CloseProgress() { F.Form.CloseProgress(); }

void TConversionRun::SaveSettings() {
    if (OnSaveSettings) OnSaveSettings();
}

void TConversionRun::OpenFolder(const std::string& AFolder) { F.Shell.Open(AFolder); }

}  // namespace vidorra
