// What the desktop learns of a conversion run, without the desktop: the counts of a run, the
// notification shown when a run ends while none of the program's windows is active (how many
// files were converted, how many failed, an action that opens the output folder), and the rules of
// when the launcher shows progress and when a notice goes out. The senders (D-Bus) sit behind
// the two interfaces, so tests record what would be sent.
#pragma once

#include <functional>
#include <string>

namespace vidorra {

// The tasks of one run by how they ended.
struct TRunCounts {
    int Converted = 0;
    int Failed = 0;
    int Stopped = 0;  // stopped before their end (a cancelled run)

    // One task's termination notice: ran to its end, or ended with an error, or neither.
    void Count(bool AFinished, bool AException);
};

struct TDesktopNotice {
    std::string Summary;
    std::string Body;
    std::string Folder;  // what the notice's action opens
    bool Failure = false;
};

inline constexpr const char* OpenFolderActionKey = "open-folder";
inline constexpr const char* OpenFolderActionLabel = "Open output folder";

// The notice for the end of a run that converted into AOutputFolder.
TDesktopNotice RunEndNotice(const TRunCounts& ACounts, const std::string& AOutputFolder);

// Shows a notification on the desktop; a desktop without a notification service shows nothing,
// and that is no error.
class TDesktopNotifier {
public:
    virtual ~TDesktopNotifier() = default;
    virtual void Notify(const TDesktopNotice& ANotice) = 0;
};

// The progress the desktop's launcher (dock, task manager) shows on the program's entry.
class TLauncherProgress {
public:
    virtual ~TLauncherProgress() = default;
    // APercent 0 to 100 shows the progress; below 0 hides it.
    virtual void SetProgress(int APercent) = 0;
};

// Follows a run for the desktop: its whole-run percentage to the launcher, and its end to the
// notifier when none of the program's windows is active and the user did not cancel the run.
class TRunDesktopReport {
public:
    TRunDesktopReport(TDesktopNotifier& ANotifier, TLauncherProgress& ALauncher)
        : FNotifier(ANotifier), FLauncher(ALauncher) {}

    // Whether one of the program's windows is the active window of the desktop.
    std::function<bool()> IsActive;

    // The run's percentage while it runs (below 0 once it has ended).
    void Progress(int APercent);
    void Ended(const TRunCounts& ACounts, bool ACancelledByUser, const std::string& AOutputFolder);

private:
    TDesktopNotifier& FNotifier;
    TLauncherProgress& FLauncher;
    int FShown = -1;
};

}  // namespace vidorra
