// The end of a conversion without its windows: the Pause and Cancel buttons of the progress
// display and the handling of the encoder's termination notices (history lines, error reports,
// closing the progress display, opening the output folder or shutting the computer down).
// Everything here runs on the user-interface thread: the front end hands each notice over to that
// thread, in the order the encoder delivered them, before calling Terminate.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FFEncoderTypes.h"

namespace vidorra {

class TActionHistory;
class TConversionEncoder;
class TErrorReporter;
struct TConversionState;

// What the front end does at the end of a run.
class TConversionEndActions {
public:
    virtual ~TConversionEndActions() = default;
    virtual void CloseProgress() = 0;
    virtual void SaveSettings() = 0;
    virtual void OpenFolder(const std::string& AFolder) = 0;
};

// Turns the computer off, forcing running applications to close; raises on failure.
class TPowerOff {
public:
    virtual ~TPowerOff() = default;
    virtual void PowerOff() = 0;
};

// What the end of a task that did not finish did to a file it was to write (the engine's rule,
// Src/FFmpegOutputFile.h): the part converted before a stop took the name; it was dropped, since
// a file of that name was there before; or nothing of the run reached the name.
enum class TUnfinishedOutput { uoKept, uoDropped, uoUntouched };
TUnfinishedOutput UnfinishedOutputOf(const std::string& AFile, const std::vector<std::string>& ADelivered,
                                     const std::vector<std::string>& ADropped);
// "kept F (the part converted before the stop)", "left F as it was (the part converted before the
// stop was dropped: a file of that name was there before)", "left F as it was (nothing of this run
// was written to it)".
std::string UnfinishedOutputText(const std::string& AFile, TUnfinishedOutput AWhat);

inline constexpr const char* PauseCaption = "Pause";
inline constexpr const char* ResumeCaption = "Resume";

class TConversionEnd {
public:
    TConversionEnd(TConversionState& AState, TConversionEncoder& AEncoder, TErrorReporter& AReporter,
                   TActionHistory& AHistory, TConversionEndActions& AActions, TPowerOff& APowerOff);

    // The two check boxes of the progress display; they keep their state between conversions.
    bool OpenOutputFolder = true;      // "Open output folder when conversion completed"
    bool ShutDownWhenCompleted = false; // "Shut down computer when conversion completed"

    // The Pause button: pauses the encoder when its caption reads "Pause", else resumes it; the
    // caption alternates and keeps its state between conversions.
    void PauseButtonClick();
    const char* PauseButtonCaption() const { return FPaused ? ResumeCaption : PauseCaption; }

    // The Cancel button: stops the encoder (waiting for its tasks), writes the history and closes
    // the progress display. The run's final notice then only empties the option lists.
    void CancelButtonClick();

    // Starts the next stage of the run at its final notice (sized jobs that want another attempt:
    // TConversionBuilder::QueueSizeAttempts); true when one has started.
    std::function<bool()> OnNextStage;
    // Each line a task's notice adds to the history about its sound's loudness, also given here
    // (vidorra-cli prints them).
    std::function<void(const std::string& ANote)> OnNote;
    // At a run's final notice: whether Terminate will try to start a further stage (the run was
    // not cancelled and a sized job wants another attempt).
    bool WantsNextStage() const;

    // One termination notice of the encoder. A task stopped before it finished writes to the
    // history what became of its files (the part kept, or dropped). True when the notice ended
    // the run: the final one, unless a further stage has started and the run goes on.
    bool Terminate(const TTerminateInfo& AInfo);

    // Powers the computer off; a failure is reported ("Error trying shut down the Windows").
    void ShutDownComputer();

private:
    TConversionState& FState;
    TConversionEncoder& FEncoder;
    TErrorReporter& FReporter;
    TActionHistory& FHistory;
    TConversionEndActions& FActions;
    TPowerOff& FPowerOff;
    bool FPaused = false;
};

}  // namespace vidorra
