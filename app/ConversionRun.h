// The Start Conversion command as the main window runs it: the jobs go through the shared
// conversion building to the encoder `Mavex`, the progress window is shown modally, progress
// reports move its gauges and title (and the main window's title: "42% - Vidorra"), and each
// termination notice is handed to the user-interface thread, in the order delivered, for the
// shared end handling (history, error reports, closing the window, opening the output folder or
// powering the computer off).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ConversionBuilder.h"
#include "ConversionEnd.h"
#include "ConversionProgress.h"
#include "EncoderAdapter.h"
#include "RunJobStates.h"
#include "RunNotice.h"

namespace vidorra {

class TActionHistory;
class TCatalogue;
class TConvForm;
class TErrorReporter;
class TFFEncoder;
class TShell;
class TUserMessages;

class TConversionRun : private TConversionEndActions {
public:
    struct TLinks {
        TFFEncoder& Encoder;
        TJobList& Jobs;
        const TCatalogue& Catalogue;
        TErrorReporter& Reporter;
        TActionHistory& History;
        TUserMessages& Messages;
        TShell& Shell;
        TPowerOff& PowerOff;
        TConvForm& Form;
    };
    explicit TConversionRun(const TLinks& ALinks);
    ~TConversionRun() override;

    // What the command reads from the main window when it starts.
    std::function<TConversionChoices()> Choices;
    std::function<void()> OnStopPreview;
    // The building numbered destination titles of jobs that would write one file: the grid shows
    // them.
    std::function<void()> OnJobsRetitled;
    // Jobs became converting when the run started, or converted, failed or waiting at its notices.
    std::function<void()> OnJobStatesChanged;
    std::function<void()> OnSaveSettings;
    // The whole run's percentage while it runs, -1 when it has ended.
    std::function<void(int APercent)> OnRunProgress;
    // At the run's final notice, before the end handling closes the progress window: its tasks by
    // how they ended, whether the user cancelled it, and the folder it converted into.
    std::function<void(const TRunCounts& ACounts, bool ACancelledByUser, const std::string& AFolder)> OnRunEnded;

    // StartButtonClick: builds and starts the conversion, then shows the progress window until it
    // closes (the run may go on after an error closed it).
    void StartButtonClick();

    // Stops a running run as its Cancel button does (the tasks' outputs under the engine's rule for
    // stopped tasks, the progress window closed); the program is closing.
    void Stop();

    bool Running() const { return FRunning; }
    TConversionState& State() { return FState; }
    TConversionEnd& End() { return FEnd; }
    TConversionBuilder& Builder() { return FBuilder; }
    TConversionEncoder& Encoder() { return FAdapter; }

private:
    // TConversionEndActions
    void CloseProgress() override;
    void SaveSettings() override;
    void OpenFolder(const std::string& AFolder) override;

    void MavexProgress(const TProgressInfo& AInfo);
    void MavexTerminate(const TTerminateInfo& AInfo);
    // OnRunEnded with the run's counts (a sized job that missed its size counted as failed).
    void TellRunEnded();
    // OnJobStatesChanged when AChanged.
    void JobStatesChanged(bool AChanged);
    // The jobs (indexes at the run's start) whose attempts missed their size.
    std::vector<int> MissedSizes() const;

    TLinks F;
    TFFEncoderConversion FAdapter;
    TConversionState FState;
    TConversionBuilder FBuilder;
    TConversionEnd FEnd;
    TProgressDisplay FDisplay;
    TRunCounts FCounts;
    TRunJobStates FJobStates;
    bool FRunning = false;
    // Expires with this object: notices still on their way to the user-interface thread then go
    // nowhere.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace vidorra
