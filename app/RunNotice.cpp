/*
 * Counts how the tasks of a run ended and turns the counts into a desktop notice's text. It also
 * passes the run's percentage to the launcher only when the shown value changes.
 */
#include "RunNotice.h"

#include <algorithm>

namespace vidorra {

namespace {

// Files(1) gives "1 file"; Files(3) gives "3 files".
std::string Files(int ACount) { return std::to_string(ACount) + (ACount == 1 ? " file" : " files"); }

}  // namespace

// An exception wins over finishing, so a task that both finished and raised counts as failed.
void TRunCounts::Count(bool AFinished, bool AException) {
    if (AException)
        ++Failed;
    else if (AFinished)
        ++Converted;
    else
        ++Stopped;
}

TDesktopNotice RunEndNotice(const TRunCounts& ACounts, const std::string& AOutputFolder) {
    TDesktopNotice notice;
    notice.Folder = AOutputFolder;
    notice.Failure = ACounts.Failed > 0;
    // With 2 converted, 1 failed and 1 stopped: "Conversion completed with errors", "2 files
    // converted, 1 failed. 1 file stopped."
    if (ACounts.Failed == 0)
        notice.Summary = "Conversion completed";
    else if (ACounts.Converted > 0)
        notice.Summary = "Conversion completed with errors";
    else
        notice.Summary = "Conversion failed";
    notice.Body = Files(ACounts.Converted) + " converted, " + std::to_string(ACounts.Failed) + " failed.";
    if (ACounts.Stopped > 0) notice.Body += " " + Files(ACounts.Stopped) + " stopped.";
    return notice;
}

void TRunDesktopReport::Progress(int APercent) {
    // Any negative value becomes -1 (hidden), and values above 100 become 100.
    const int percent = APercent < 0 ? -1 : std::min(APercent, 100);
    if (percent == FShown) return;  // the launcher hears only of changes
    FShown = percent;
    FLauncher.SetProgress(percent);
}

void TRunDesktopReport::Ended(const TRunCounts& ACounts, bool ACancelledByUser, const std::string& AOutputFolder) {
    // The launcher's progress is hidden before the notice decision, so it goes even when no notice
    // is sent.
    Progress(-1);
    if (ACancelledByUser || (IsActive && IsActive())) return;
    FNotifier.Notify(RunEndNotice(ACounts, AOutputFolder));
}

}  // namespace vidorra
