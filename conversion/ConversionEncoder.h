// The encoder calls that conversion building and progress handling make, as an interface: the
// application's encoder component is wrapped by an adapter, and tests use a recording fake.
//
// Semantics (those of the encoder component):
// - Building calls (AddTask, AddInputFile, SetOutputFile) raise an exception with the text
//   "Cannot %s while working." (%s the call's name) while a run is active (Working); an invalid
//   task index raises too. Every other failure is answered by the result (-1 or false) with the
//   reason in LastErrMsg.
// - ClearTasks raises "Cannot ClearTasks while working." while Working and not Terminated;
//   otherwise it frees every task, clears LastErrMsg and ends the Working state.
// - Start(N) starts the queued tasks, at most N at once on worker threads; Working stays true
//   until the next ClearTasks, Terminated becomes true after the last task's end.
// - Pause, Resume and Stop(AWaitForStop) act on a running run; after Stop the remaining tasks end
//   with notices too, and the final notice (TaskIndex -1) follows.
// - OnProgress is delivered on the user-interface thread, OnTerminate on short-lived threads of
//   the encoder: once per task and once more, with TaskIndex -1, after the last.
// File names are UTF-8.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FFEncoderOptions.h"
#include "FFEncoderTypes.h"

namespace vidorra {

class TConversionEncoder {
public:
    virtual ~TConversionEncoder() = default;

    // Creates a task and opens its first input; the new task's index, or -1.
    virtual int AddTask(const std::string& AFileName, const TInputOptions* AOptions) = 0;
    // Adds a further input to a task.
    virtual bool AddInputFile(int ATaskIndex, const std::string& AFileName, const TInputOptions* AOptions) = 0;
    // Adds one output to a task (each call one more output).
    virtual bool SetOutputFile(int ATaskIndex, const std::string& AFileName, const TOutputOptions* AOptions) = 0;
    // A task of one input and one output built only when it starts (the encoder component's
    // deferred tasks); here built at once. The task's index, or -1.
    virtual int AddDeferredTask(const std::string& AFileName, const TInputOptions& AInput,
                                const std::string& AOutputFile, const TOutputOptions& AOutput) {
        const int task = AddTask(AFileName, &AInput);
        if (task < 0 || !SetOutputFile(task, AOutputFile, &AOutput)) return -1;
        return task;
    }
    virtual void ClearTasks() = 0;
    virtual int TasksCount() const = 0;

    virtual void Start(int AThreadCount) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual void Stop(bool AWaitForStop) = 0;

    virtual std::string LastErrMsg() const = 0;
    virtual bool Working() const = 0;
    virtual bool Terminated() const = 0;
    virtual bool Paused() const = 0;

    // After the notice of task ATaskIndex (until the tasks are cleared): the output names that
    // received its output (finished, or the part a stop kept), and those whose stopped part was
    // dropped because a file of that name was there (the engine's rule, Src/FFmpegOutputFile.h).
    virtual std::vector<std::string> DeliveredOutputs(int /*ATaskIndex*/) const { return {}; }
    virtual std::vector<std::string> DroppedOutputs(int /*ATaskIndex*/) const { return {}; }
    // After the notice of task ATaskIndex: one line per sound track its loudness measure saw
    // (what was measured, the target, the gain, the resulting true peak), when it had a target.
    virtual std::vector<std::string> LoudnessNotes(int /*ATaskIndex*/) const { return {}; }
    // After the notice of task ATaskIndex: what its sound's measure decided, as the text a later
    // task of the same job is given (TOutputOptions::LoudnessMeasures) so as not to measure again.
    virtual std::string LoudnessMeasures(int /*ATaskIndex*/) const { return {}; }

    std::function<void(TConversionEncoder& ASender, const TProgressInfo& AInfo)> OnProgress;
    std::function<void(TConversionEncoder& ASender, const TTerminateInfo& AInfo)> OnTerminate;
};

}  // namespace vidorra
