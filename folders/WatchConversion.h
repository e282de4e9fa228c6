// A watcher's conversions: a batch of jobs goes through the shared conversion building to an
// encoder of the watcher's own and is followed without waiting (the window and vidorra-cli watch
// keep their event loops running), each job's end told as it comes. Stopped tasks never leave
// what they converted under the output's name: a file the watcher did not finish is converted
// again, whole, when it is taken next.
#pragma once

#include <QObject>

#include <functional>
#include <string>

#include "ConversionBuilder.h"
#include "ConversionEnd.h"
#include "EncoderAdapter.h"
#include "RunJobStates.h"

namespace vidorra {

class TActionHistory;
class TCatalogue;
class TErrorReporter;
class TFFEncoder;
class TUserMessages;

class TWatchConversion : private TConversionEndActions, private TPowerOff {
public:
    // AEncoder has its libraries loaded and outlives this object.
    TWatchConversion(TFFEncoder& AEncoder, const TCatalogue& ACatalogue, TErrorReporter& AReporter,
                     TActionHistory& AHistory, TUserMessages& AMessages);
    ~TWatchConversion() override;

    // A job of the run has ended: converted, failed, or waiting (stopped before it finished),
    // with the file it was written to.
    std::function<void(std::size_t AJob, TJobState AState, const std::string& AOutput)> OnJobEnded;
    // The run has ended and the encoder is free for the next one (called from the event loop).
    std::function<void()> OnRunEnded;

    // Builds and starts the conversion of AJobs, which stay in place until the run has ended;
    // false when the building refused (reported), after which every job counts as failed.
    bool Start(TJobList& AJobs, const TConversionChoices& AChoices);
    bool Running() const { return FRunning; }
    // Stops the run and waits until it has ended, its notices handled (keeping the event loop
    // running); OnRunEnded is called before it returns.
    void Stop();

private:
    void CloseProgress() override {}
    void SaveSettings() override {}
    void OpenFolder(const std::string&) override {}
    void PowerOff() override {}

    void Notice(const TTerminateInfo& AInfo);
    void StageEnded(bool ARunEnded);
    // Tells the jobs whose state left "converting" since the last call (a sized job's only at the
    // run's end, ARunEnded, when its attempts are over).
    void TellEndedJobs(bool ARunEnded);

    TFFEncoder& FEncoder;
    TFFEncoderConversion FAdapter;
    const TCatalogue& FCatalogue;
    QObject FPosts;
    TConversionState FState;
    TConversionBuilder FBuilder;
    TConversionEnd FEnd;
    TRunJobStates FStates;
    TJobList* FJobs = nullptr;
    std::vector<std::string> FOutputs;  // per job, the file its task writes
    std::vector<bool> FTold;            // per job, its end was told
    bool FRunning = false;
    bool FFirstStage = true;
};

}  // namespace vidorra
