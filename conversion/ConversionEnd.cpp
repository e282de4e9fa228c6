/*
 * Handles the end of a conversion run: the Pause and Cancel buttons and each termination notice
 * from the encoder. Terminate is called once per notice and works on the shared TConversionState.
 * It writes history lines about what a stopped task left in its output files and passes loudness
 * notes on. It advances the chunk and sized-job records. At the final notice (TaskIndex -1) it
 * either starts a further stage through OnNextStage or clears the run's state and closes the
 * progress display. Cancel sets CancelledByUser before stopping the encoder, so later notices skip
 * the success and next-stage paths.
 */
#include "ConversionEnd.h"

#include <algorithm>
#include <exception>

#include "ActionHistory.h"
#include "CodeLineMarks.h"
#include "ConversionBuilder.h"
#include "ConversionEncoder.h"
#include "ErrorReporter.h"

namespace vidorra {

// A name found in both lists counts as kept, since the delivered list is searched first; a name in
// neither list is untouched.
TUnfinishedOutput UnfinishedOutputOf(const std::string& AFile, const std::vector<std::string>& ADelivered,
                                     const std::vector<std::string>& ADropped) {
    if (std::find(ADelivered.begin(), ADelivered.end(), AFile) != ADelivered.end()) return TUnfinishedOutput::uoKept;
    if (std::find(ADropped.begin(), ADropped.end(), AFile) != ADropped.end()) return TUnfinishedOutput::uoDropped;
    return TUnfinishedOutput::uoUntouched;
}

std::string UnfinishedOutputText(const std::string& AFile, TUnfinishedOutput AWhat) {
    switch (AWhat) {
        case TUnfinishedOutput::uoKept: return "kept " + AFile + " (the part converted before the stop)";
        case TUnfinishedOutput::uoDropped:
            return "left " + AFile +
                   " as it was (the part converted before the stop was dropped: a file of that name was there "
                   "before)";
        default: return "left " + AFile + " as it was (nothing of this run was written to it)";
    }
}

TConversionEnd::TConversionEnd(TConversionState& AState, TConversionEncoder& AEncoder, TErrorReporter& AReporter,
                               TActionHistory& AHistory, TConversionEndActions& AActions, TPowerOff& APowerOff)
    : FState(AState), FEncoder(AEncoder), FReporter(AReporter), FHistory(AHistory), FActions(AActions),
      FPowerOff(APowerOff) {}

// FPaused flips only after the encoder call returns, so if Pause or Resume raises, the flag and
// the caption stay as they were.
void TConversionEnd::PauseButtonClick() {
    if (!FPaused)
        FEncoder.Pause();
    else
        FEncoder.Resume();
    FPaused = !FPaused;
}

void TConversionEnd::CancelButtonClick() {
    // Set first, so the notices that follow this click see the cancel: WantsNextStage turns false
    // and the final notice skips the success path.
    FState.CancelledByUser = true;
    FState.Chunks.Stop();  // chunks waiting for the one before them go at once
    FEncoder.Stop(true);
    FHistory.AddHistoryLine("Conversion cancelled by user.");
    FActions.CloseProgress();
}

// OnNextStage takes part as a bool, so an unset callback never asks for another stage.
bool TConversionEnd::WantsNextStage() const {
    return !FState.CancelledByUser && FState.Sizes.WantsAnotherAttempt() && OnNextStage;
}

bool TConversionEnd::Terminate(const TTerminateInfo& AInfo) {
    // The cast turns -1 into a huge value, but every use below first checks that TaskIndex is not
    // negative.
    const auto task = static_cast<std::size_t>(AInfo.TaskIndex);
    // Only a task notice that neither finished nor raised is described. Files it left untouched
    // get no line; only kept or dropped parts are written to the history.
    if (AInfo.TaskIndex >= 0 && !AInfo.Finished && !AInfo.Exception && task < FState.TaskOutputFiles.size()) {
        const std::vector<std::string> delivered = FEncoder.DeliveredOutputs(AInfo.TaskIndex);
        const std::vector<std::string> dropped = FEncoder.DroppedOutputs(AInfo.TaskIndex);
        for (const std::string& file : FState.TaskOutputFiles[task])
            if (const TUnfinishedOutput what = UnfinishedOutputOf(file, delivered, dropped);
                what != TUnfinishedOutput::uoUntouched)
                FHistory.AddHistoryLine(UnfinishedOutputText(file, what));
    }
    if (AInfo.TaskIndex >= 0) {
        for (const std::string& note : FEncoder.LoudnessNotes(AInfo.TaskIndex)) {
            FHistory.AddHistoryLine(note);
            if (OnNote) OnNote(note);
        }
    }
    // Each task notice is passed, by the task's role, to the chunk records; a convert task counts
    // only when its job is split into chunks.
    if (AInfo.TaskIndex >= 0) {
        // A chunk's piece enters its job's record; a chunked job's complete output ends its pieces.
        const TTaskRole role = TaskRoleOf(FState, AInfo.TaskIndex);
        if (role.Kind == TTaskKind::tkChunk)
            FState.Chunks.ChunkEnded(role.Job, role.Chunk, AInfo.Finished, FHistory);
        else if (role.Kind == TTaskKind::tkAnalyse)
            FState.Chunks.FirstPassEnded(role.Job, AInfo.Finished, FHistory);
        else if (role.Kind == TTaskKind::tkConvert && FState.Chunks.Has(role.Job))
            FState.Chunks.OutputEnded(role.Job, AInfo.Finished);
    }
    if (AInfo.TaskIndex >= 0) {
        // A sized job's attempt is measured when it ends.
        const TTaskRole role = TaskRoleOf(FState, AInfo.TaskIndex);
        // An analysing pass is not a size attempt, so it is not measured here.
        if (TSizedJob* job = FState.Sizes.FindJob(role.Job); role.Kind != TTaskKind::tkAnalyse && job) {
            // Its sound's measure goes to the further attempts: it is made once per run.
            if (job->LoudnessMeasures.empty()) job->LoudnessMeasures = FEncoder.LoudnessMeasures(AInfo.TaskIndex);
            FState.Sizes.AttemptEnded(role.Job, AInfo.Finished, AInfo.Exception, FHistory, FReporter);
        }
    } else if (WantsNextStage() && OnNextStage()) {
        return false;
    } else {
        // No further stage, so the size statistics and chunk records of the run are let go.
        FState.Sizes.RemoveStatistics();
        FState.Chunks.Reset();  // the work folders are let go
    }
    // The option lists are cleared whenever the final notice reports Finished, cancelled or not;
    // the closing steps below run only when the run was not cancelled.
    if (AInfo.TaskIndex < 0 && AInfo.Finished) {
        FState.JobInputOptions.clear();
        FState.JobSubtitleInputs.clear();
        FState.JobOutputOptions.clear();
        if (!FState.CancelledByUser) {
            if (ShutDownWhenCompleted) {
                // Settings are saved before the power-off, because that call forces running
                // applications to close.
                FActions.SaveSettings();
                ShutDownComputer();
            } else {
                FHistory.AddHistoryLine("Conversion successfully done.");
            }
            FActions.CloseProgress();
            if (OpenOutputFolder && !ShutDownWhenCompleted) FActions.OpenFolder(FState.ConversionFolder);
        }
    }
    // Any notice, of a task or the final one, that carries an exception is reported and closes the
    // progress display.
    if (AInfo.Exception) {
        FReporter.ReportError("Conversion terminated with error: " + AInfo.ExceptionMsg, CLM_Terminate);
        FHistory.AddHistoryLine(AInfo.ExceptionMsg);
        FActions.CloseProgress();
    }
    // True for the final notice; the early return above is the only case where a final notice
    // yields false.
    return AInfo.TaskIndex < 0;
}

void TConversionEnd::ShutDownComputer() {
    // PowerOff raises on failure; only std::exception is caught here, and it is turned into an
    // error report.
    try {
        FPowerOff.PowerOff();
    } catch (const std::exception&) {
        FReporter.ReportError("Error trying shut down the Windows", CLM_Shut);
    }
}

}  // namespace vidorra
