// convert's run: the planned jobs go through the shared conversion building to the engine's
// encoder, and the run is followed on the event loop to its final notice, as the window follows
// it: progress reports move the display, termination notices go through the shared end handling
// (failures reported with their text), and Ctrl+C or SIGTERM stops the encoder as Cancel does.
// The engine writes each output under a temporary name and moves it over its name only when its
// task finishes; a stopped task keeps what it converted when that plays and no file had the name
// (Src/FFmpegOutputFile.h). At the end the outputs of the tasks that did not finish are named:
// kept, or left as they were (and whether the part converted before the stop was dropped).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "ConversionBuilder.h"
#include "ConversionEnd.h"
#include "ConversionProgress.h"
#include "CliProgress.h"
#include "EncoderAdapter.h"
#include "FFEncoder.h"

class QEventLoop;

namespace vidorra {
class TActionHistory;
class TCatalogue;
class TErrorReporter;
class TUserMessages;
}  // namespace vidorra

namespace vidorra::cli {

// The result of one task as its termination notice gave it.
enum class TTaskResult { trPending, trConverted, trFailed, trStopped, trNotStarted };

class TConsoleConversion : private TConversionEndActions, private TPowerOff {
public:
    // AEncoder has its libraries loaded; its decoder may have probed the jobs. AView shows the
    // progress and the tasks' end lines; AErr gets the interruption notes.
    TConsoleConversion(TFFEncoder& AEncoder, const TCatalogue& ACatalogue, TErrorReporter& AReporter,
                       TActionHistory& AHistory, TUserMessages& AMessages, TProgressView& AView, std::ostream& AErr);
    ~TConsoleConversion() override;

    // Builds and runs the conversion of APlan; the exit status (ExitConverted, ExitFailed or
    // ExitInterrupted). Returns when the run has ended and its tasks are freed.
    // The jobs' destination titles may be numbered (two jobs that would write one file).
    int Run(TConvertPlan& APlan);

    const std::vector<TTaskResult>& Results() const { return FResults; }

private:
    // TConversionEndActions
    void CloseProgress() override;
    void SaveSettings() override {}
    void OpenFolder(const std::string&) override {}
    // TPowerOff: the command line never shuts the computer down.
    void PowerOff() override;

    void Progress(const TProgressInfo& AInfo);
    void Notice(const TTerminateInfo& AInfo);
    // A stage's final notice was handled: the run goes on with the next stage, or has ended.
    void StageEnded(bool ARunEnded);
    void Interrupt(int ASignal);
    // At the end of each stage of the run: what became of the outputs of unfinished tasks.
    void ReportUnfinishedOutputs();
    // A run whose sized jobs need another attempt goes on with a further stage of tasks.
    void StartStage();
    std::string TaskLabel(int ATaskIndex) const;
    std::string OutputsOf(int ATaskIndex) const;
    int ExitStatus() const;

    TFFEncoder& FEncoder;
    TFFEncoderConversion FAdapter;
    const TCatalogue& FCatalogue;
    TActionHistory& FHistory;
    TUserMessages& FMessages;
    TProgressView& FView;
    std::ostream& FErr;
    TConversionState FState;
    TConversionBuilder FBuilder;
    TConversionEnd FEnd;

    const TJobList* FJobs = nullptr;
    TProgressDisplay FDisplay;
    TRunClock FClock;
    std::vector<TTaskResult> FResults;
    std::vector<bool> FReported;  // a task has sent a progress report: it was converting
    std::vector<std::vector<std::string>> FDelivered;  // per task, the outputs its end put in place
    std::vector<std::vector<std::string>> FDropped;    // per task, the outputs whose stopped part was dropped
    QEventLoop* FLoop = nullptr;
    bool FEnded = false;
    bool FEarlierStageFailed = false;
    bool FInterrupted = false;
};

// The columns of the terminal on AFileDescriptor (80 when it does not tell).
int TerminalColumns(int AFileDescriptor);

}  // namespace vidorra::cli
