#include "ConversionEnd.h"

#include <exception>

#include "ActionHistory.h"
#include "CodeLineMarks.h"
#include "ConversionBuilder.h"
#include "ConversionEncoder.h"
#include "ErrorReporter.h"

namespace vidorra {

TConversionEnd::TConversionEnd(TConversionState& AState, TConversionEncoder& AEncoder, TErrorReporter& AReporter,
                               TActionHistory& AHistory, TConversionEndActions& AActions, TPowerOff& APowerOff)
    : FState(AState), FEncoder(AEncoder), FReporter(AReporter), FHistory(AHistory), FActions(AActions),
      FPowerOff(APowerOff) {}

void TConversionEnd::PauseButtonClick() {
    if (!FPaused)
        FEncoder.Pause();
    else
        FEncoder.Resume();
    FPaused = !FPaused;
}

void TConversionEnd::CancelButtonClick() {
    FState.CancelledByUser = true;
    FEncoder.Stop(true);
    FHistory.AddHistoryLine("Conversion cancelled by user.");
    FActions.CloseProgress();
}

bool TConversionEnd::Terminate(const TTerminateInfo& AInfo) {
    if (AInfo.TaskIndex >= 0) {
        // A sized job's attempt is measured when it ends.
        const TTaskRole role = TaskRoleOf(FState, AInfo.TaskIndex);
        if (role.Kind != TTaskKind::tkAnalyse && FState.Sizes.FindJob(role.Job))
            FState.Sizes.AttemptEnded(role.Job, AInfo.Finished, FHistory, FReporter);
    } else if (!FState.CancelledByUser && FState.Sizes.WantsAnotherAttempt() && OnNextStage && OnNextStage()) {
        return false;
    } else {
        FState.Sizes.RemoveStatistics();
    }
    if (AInfo.TaskIndex < 0 && AInfo.Finished) {
        FState.JobInputOptions.clear();
        FState.JobOutputOptions.clear();
        if (!FState.CancelledByUser) {
            if (ShutDownWhenCompleted) {
                FActions.SaveSettings();
                ShutDownComputer();
            } else {
                FHistory.AddHistoryLine("Conversion successfully done.");
            }
            FActions.CloseProgress();
            if (OpenOutputFolder && !ShutDownWhenCompleted) FActions.OpenFolder(FState.ConversionFolder);
        }
    }
    if (AInfo.Exception) {
        FReporter.ReportError("Conversion terminated with error: " + AInfo.ExceptionMsg, CLM_Terminate);
        FHistory.AddHistoryLine(AInfo.ExceptionMsg);
        FActions.CloseProgress();
    }
    return AInfo.TaskIndex < 0;
}

void TConversionEnd::ShutDownComputer() {
    try {
        FPowerOff.PowerOff();
    } catch (const std::exception&) {
        FReporter.ReportError("Error trying shut down the Windows", CLM_Shut);
    }
}

}  // namespace vidorra
