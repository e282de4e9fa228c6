/*
 * Runs one convert plan. The constructor connects the builder's, end handler's and adapter's
 * callbacks to this object, and Run builds the tasks, starts the first stage and runs a Qt event
 * loop. Progress reports move the display and the run clock. Each task's termination notice
 * records its result, prints an end line and keeps its delivered and dropped outputs. The notice
 * without a task index goes to the shared end handling, which starts another stage or ends the run
 * and quits the loop. A signal cancels the encoder, and the exit status comes from the
 * interruption and the stages' results.
 */
#include "CliConversion.h"

#include <QEventLoop>

#include <sys/ioctl.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <stdexcept>

#include "CliConsole.h"
#include "CliSignals.h"
#include "FFUtilsThread.h"
#include "TrackChoice.h"
#include "UserMessages.h"

namespace vidorra::cli {

namespace {

// Only SIGTERM and SIGINT are named; any other number reads "a signal".
const char* SignalName(int ASignal) { return ASignal == SIGTERM ? "SIGTERM" : ASignal == SIGINT ? "SIGINT" : "a signal"; }

}  // namespace

int TerminalColumns(int AFileDescriptor) {
    winsize size{};
    // The window size query fails when the descriptor is not a terminal, for example when output
    // is piped, and it can also report zero columns. Both cases fall back to 80.
    if (::ioctl(AFileDescriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// FBuilder and FEnd are built over FState and FAdapter, so those members must be declared before
// them. The header's member order keeps that rule.
TConsoleConversion::TConsoleConversion(TFFEncoder& AEncoder, const TCatalogue& ACatalogue, TErrorReporter& AReporter,
                                       TActionHistory& AHistory, TUserMessages& AMessages, TProgressView& AView,
                                       std::ostream& AErr)
    : FEncoder(AEncoder), FAdapter(AEncoder), FCatalogue(ACatalogue), FHistory(AHistory), FMessages(AMessages),
      FView(AView), FErr(AErr), FBuilder(FState, FAdapter, AReporter, AHistory, AMessages),
      FEnd(FState, FAdapter, AReporter, AHistory, *this, *this) {
    // A terminal has no output folder to open and the command line never powers the machine off.
    FEnd.OpenOutputFolder = false;
    FEnd.ShutDownWhenCompleted = false;
    // Tracks a format's container leaves out are told as warnings.
    FBuilder.ProbeTracks = [this](const std::string& ASource) {
        std::string error;
        // The error text is not used: a source that cannot be probed gives whatever
        // ProbeSourceTracks returns for it.
        return ProbeSourceTracks(ASource, FEncoder.Decoder(), error);
    };
    FBuilder.OnTrackNote = [this](const std::string& ANote) { FMessages.ShowWarning(ANote); };
    // After a stage ends, the end handling asks the builder to queue the next size attempts, and
    // this is how a run gains further stages.
    FEnd.OnNextStage = [this] { return FBuilder.QueueSizeAttempts(); };
    FBuilder.OnResuming = [this](int AJob, int APercent, int ADone, int ACount) {
        // The index comes from the builder, so it is checked against the job list before it is
        // used. A report that arrives before Run has set FJobs is ignored.
        if (!FJobs || AJob < 0 || static_cast<std::size_t>(AJob) >= FJobs->size()) return;
        FView.Print("resuming \"" + (*FJobs)[static_cast<std::size_t>(AJob)].SourceTitleExt + "\" at " +
                    std::to_string(APercent) + " % (" + std::to_string(ADone) + " of " + std::to_string(ACount) +
                    " chunks done)");
    };
    FState.Sizes.OnNote = [this](const std::string& ANote) { FView.Print(ANote); };
    FState.Chunks.OnNote = [this](const std::string& ANote) { FView.Print(ANote); };
    FEnd.OnNote = [this](const std::string& ANote) { FView.Print(ANote); };
    FAdapter.OnProgress = [this](TConversionEncoder&, const TProgressInfo& AInfo) { Progress(AInfo); };
    // Notices come on the encoder's notice threads, one after another; each is handled on the
    // user-interface thread, in that order, before the next is delivered.
    FAdapter.OnTerminate = [this](TConversionEncoder&, const TTerminateInfo& AInfo) {
        // The copied AInfo outlives the notice thread's call. Handling the notice on the main
        // thread keeps FResults and the display off the encoder's threads.
        CallInMainThread([this, AInfo] { Notice(AInfo); });
    };
}

// The callbacks capture this. They are cleared so that a late report or notice from the adapter
// cannot reach a destroyed object.
TConsoleConversion::~TConsoleConversion() {
    FAdapter.OnProgress = nullptr;
    FAdapter.OnTerminate = nullptr;
}

// Run may be called once per object: FJobs, FLoop and FEnded are set here and are not reset for a
// second plan.
int TConsoleConversion::Run(TConvertPlan& APlan) {
    FJobs = &APlan.Jobs;
    // The signal handlers last only for this run. They are restored when stopSignals leaves scope
    // after the loop.
    TStopSignals stopSignals;
    stopSignals.OnSignal = [this](int ASignal) { Interrupt(ASignal); };

    // Tasks queued before a refusal are freed by the building.
    if (!FBuilder.BuildConversion(APlan.Jobs, FCatalogue, APlan.Choices)) return ExitFailed;
    StartStage();

    QEventLoop loop;
    FLoop = &loop;
    // If the final notice was handled before the loop started, FEnded is already set and nobody
    // would call quit, so exec is skipped.
    if (!FEnded) loop.exec();
    FLoop = nullptr;
    FView.Close();

    // Freeing the tasks removes the temporary files of those that never started.
    if (!FAdapter.Working() || FAdapter.Terminated()) FAdapter.ClearTasks();
    if (FInterrupted) FErr << ConsoleLine("", "interrupted: the conversion was stopped") << std::flush;
    return ExitStatus();
}

void TConsoleConversion::Progress(const TProgressInfo& AInfo) {
    // A report marks its task as having started even after the run has ended or been interrupted.
    // Notice relies on this mark to tell "stopped" from "not started".
    if (AInfo.TaskIndex >= 0 && static_cast<std::size_t>(AInfo.TaskIndex) < FReported.size())
        FReported[static_cast<std::size_t>(AInfo.TaskIndex)] = true;
    if (FEnded || FInterrupted || !FJobs) return;
    // The output task of a chunked job waits for its chunks, and those chunk tasks move the
    // display instead.
    if (AwaitsItsPieces(FState, AInfo.TaskIndex)) return;  // its chunks report the progress
    const TClock::time_point now = TClock::now();
    const int tasks = FAdapter.TasksCount();
    FDisplay.Update(AInfo, tasks, *FJobs, FCatalogue, FState);
    // A whole-run fraction and per-task running counts only make sense when several tasks run at
    // once on separate outputs. A merge has one output, so it counts as a single run.
    const bool several = FState.SimultaneousTasks > 1 && !FState.Merged;
    FClock.Report(AInfo, now, several ? std::optional<double>(FDisplay.RunFraction()) : std::nullopt);
    // With several tasks, a report without a file index is taken as the task's end, and the clock
    // stops counting that task.
    if (several && AInfo.FileIndex < 0) FClock.TaskEnded(AInfo.TaskIndex);
    TProgressFigures figures;
    figures.Current = FDisplay.Current;
    figures.Total = FDisplay.Total;
    figures.Title = FDisplay.Title;
    // The display position follows the order in which tasks end, not their raw index; see
    // TaskLabel.
    figures.TaskIndex = ProgressOrder(FState, AInfo.TaskIndex);
    figures.TaskCount = tasks;
    if (several) figures.RunningTasks = FDisplay.RunningTasks();
    figures.Speed = FClock.Speed();
    figures.TaskLeft = FClock.TaskSecondsLeft();
    figures.RunLeft = FClock.RunSecondsLeft();
    FView.Show(figures, now);
}

void TConsoleConversion::Notice(const TTerminateInfo& AInfo) {
    if (AInfo.TaskIndex >= 0 && static_cast<std::size_t>(AInfo.TaskIndex) < FResults.size()) {
        const auto index = static_cast<std::size_t>(AInfo.TaskIndex);
        TTaskResult& result = FResults[index];
        // Every task that converted sent at least its final report; one stopped without any
        // never started.
        result = AInfo.Finished ? TTaskResult::trConverted
                 : AInfo.Exception ? TTaskResult::trFailed
                 : FReported[index] ? TTaskResult::trStopped
                                    : TTaskResult::trNotStarted;
        const bool analysis = TaskRoleOf(FState, AInfo.TaskIndex).Kind == TTaskKind::tkAnalyse;
        const char* status = result == TTaskResult::trConverted ? (analysis ? "analysed" : "converted")
                             : result == TTaskResult::trFailed  ? "failed"
                             : result == TTaskResult::trStopped ? "stopped"
                                                                : "not started";
        FView.Print(std::string(status) + " " + TaskLabel(AInfo.TaskIndex) + " " + OutputsOf(AInfo.TaskIndex));
        FDisplay.TaskEnded(AInfo.TaskIndex);
        FClock.TaskEnded(AInfo.TaskIndex);
        // The task has let go of its outputs before its notice: the lists are final.
        FDelivered[index] = FAdapter.DeliveredOutputs(AInfo.TaskIndex);
        FDropped[index] = FAdapter.DroppedOutputs(AInfo.TaskIndex);
    }
    // The report of a failure goes to the error stream: the display makes way for it first.
    if (AInfo.Exception) FView.Close();
    // The notice without a task index closes the stage. The outputs of the tasks that did not
    // convert are named before the end handling runs.
    if (AInfo.TaskIndex < 0) ReportUnfinishedOutputs();
    const bool ended = FEnd.Terminate(AInfo);
    // Per-task notices are also passed to FEnd, but only the stage notice decides whether the run
    // goes on or stops.
    if (AInfo.TaskIndex >= 0) return;
    StageEnded(ended);
}

void TConsoleConversion::StageEnded(bool ARunEnded) {
    if (!ARunEnded) {
        StartStage();
        // A new stage brings new tasks, so the display takes the jobs again.
        if (FJobs) FDisplay.StageStarted(*FJobs, FCatalogue, FState);
        return;
    }
    FEnded = true;
    if (FLoop) FLoop->quit();
}

void TConsoleConversion::StartStage() {
    // Any result short of converted in the stage being closed, including a task still pending,
    // makes the run fail later, even if a further stage succeeds.
    for (TTaskResult result : FResults)
        if (result != TTaskResult::trConverted) FEarlierStageFailed = true;
    // The vectors are indexed by task, so they are resized to this stage's count. Stale results
    // from the previous stage would otherwise be misread.
    FResults.assign(static_cast<std::size_t>(FAdapter.TasksCount()), TTaskResult::trPending);
    FReported.assign(FResults.size(), false);
    FDelivered.assign(FResults.size(), {});
    FDropped.assign(FResults.size(), {});
    FClock.Start(FAdapter.TasksCount(), TClock::now(), FState.SimultaneousTasks);
}

void TConsoleConversion::Interrupt(int ASignal) {
    // The flag is set before cancelling, so a repeated signal neither cancels twice nor prints a
    // second note.
    if (FInterrupted) return;  // a second Ctrl+C while the encoder stops changes nothing
    FInterrupted = true;
    FView.Close();
    FErr << ConsoleLine("", std::string("interrupted by ") + SignalName(ASignal) + ": stopping the conversion")
         << std::flush;
    // Cancel is sent only while tasks are running. An interruption before the build, or after the
    // end, just sets the exit status to 130.
    if (FAdapter.Working() && !FAdapter.Terminated()) FEnd.CancelButtonClick();
}

void TConsoleConversion::CloseProgress() { FView.Close(); }

// ShutDownWhenCompleted is false, so the end handling is not expected to call this. Throwing makes
// any such call visible.
void TConsoleConversion::PowerOff() { throw std::logic_error("vidorra-cli does not shut the computer down"); }

void TConsoleConversion::ReportUnfinishedOutputs() {
    for (std::size_t i = 0; i < FResults.size(); ++i) {
        // Converted tasks, and task indexes with no recorded output list, have nothing to report.
        if (FResults[i] == TTaskResult::trConverted || i >= FState.TaskOutputFiles.size()) continue;
        for (const std::string& file : FState.TaskOutputFiles[i]) {
            const TUnfinishedOutput what = UnfinishedOutputOf(file, FDelivered[i], FDropped[i]);
            std::error_code error;
            // An untouched output is named only when a file exists under its name. Otherwise there
            // is nothing on disk to talk about.
            if (what != TUnfinishedOutput::uoUntouched || std::filesystem::exists(file, error))
                FView.Print(UnfinishedOutputText(file, what));
        }
    }
}

// For example, a task whose progress order is 2 in a stage of 5 tasks is labelled "3/5".
std::string TConsoleConversion::TaskLabel(int ATaskIndex) const {
    // A chunked job's output task is counted after its chunks, as it ends after them.
    return std::to_string(ProgressOrder(FState, ATaskIndex) + 1) + "/" + std::to_string(FResults.size());
}

std::string TConsoleConversion::OutputsOf(int ATaskIndex) const {
    // A sized job's first pass and its further attempts, and a chunk, are named by the job's output.
    const TTaskRole role = TaskRoleOf(FState, ATaskIndex);
    if (role.Kind == TTaskKind::tkChunk) {
        const int count = FState.Chunks.ChunkCount(role.Job);
        std::string output;
        // A chunk has no output of its own, so it borrows the first output of the convert task of
        // the same job. If there is none, the text starts with " (chunk".
        for (std::size_t t = 0; t < FState.TaskRoles.size() && output.empty(); ++t)
            if (FState.TaskRoles[t].Job == role.Job && FState.TaskRoles[t].Kind == TTaskKind::tkConvert &&
                t < FState.TaskOutputFiles.size() && !FState.TaskOutputFiles[t].empty())
                output = FState.TaskOutputFiles[t].front();
        return output + " (chunk " + std::to_string(role.Chunk + 1) + " of " + std::to_string(count) + ")";
    }
    // The remaining kinds, analysis and size attempts, are looked up among the sized jobs. A job
    // that is not found gives an empty text.
    if (role.Kind != TTaskKind::tkConvert) {
        const TSizedJob* job = FState.Sizes.FindJob(role.Job);
        if (!job) return {};
        return job->OutputFile + (role.Kind == TTaskKind::tkAnalyse
                                      ? " (pass 1 of 2)"
                                      : " (attempt " + std::to_string(job->Attempts) + " of " +
                                            std::to_string(MaximumSizeAttempts) + " to fit " +
                                            MegabytesText(job->Request.TargetBytes) + ")");
    }
    std::string text;
    // A convert task lists all its outputs, separated by spaces.
    if (static_cast<std::size_t>(ATaskIndex) < FState.TaskOutputFiles.size())
        for (const std::string& file : FState.TaskOutputFiles[static_cast<std::size_t>(ATaskIndex)])
            text += (text.empty() ? "" : " ") + file;
    return text;
}

int TConsoleConversion::ExitStatus() const {
    // An interruption gives 130 even when every task had already converted.
    if (FInterrupted) return ExitInterrupted;
    // A failure in an earlier stage, or a sized job that never met its target, gives 1 even when
    // the last stage converted everything.
    if (FEarlierStageFailed || FState.Sizes.AnyMissed()) return ExitFailed;
    for (TTaskResult result : FResults)
        if (result != TTaskResult::trConverted) return ExitFailed;
    return ExitConverted;
}

}  // namespace vidorra::cli
