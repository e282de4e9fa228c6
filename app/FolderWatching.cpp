/*
 * Runs one TWatchService per watched folder and mirrors each service's jobs in the main job list:
 * a taken file is appended as converting, and its end updates the newest still-converting entry of
 * that source. The services' messages go into the action history prefixed "Watch: " instead of
 * dialogs. Apply replaces all services; StopAll and the destructor drop them, and
 * OnWatchingChanged reports how many run.
 */
#include "FolderWatching.h"

#include "ActionHistory.h"
#include "Catalogue.h"
#include "CodeLineMarks.h"
#include "ErrorReporter.h"
#include "JobListModel.h"
#include "WatchService.h"

namespace vidorra {

void TFolderWatching::THistoryMessages::ShowInformation(const std::string& AText) { FHistory.AddHistoryLine("Watch: " + AText); }
void TFolderWatching::THistoryMessages::ShowWarning(const std::string& AText) { FHistory.AddHistoryLine("Watch: " + AText); }
void TFolderWatching::THistoryMessages::ShowError(const std::string& AText) { FHistory.AddHistoryLine("Watch: " + AText); }
// Questions always answer yes, so a watcher never waits for the user.
bool TFolderWatching::THistoryMessages::Confirm(const std::string& AText) {
    // A question about free space: a watcher converts on, as vidorra-cli does.
    FHistory.AddHistoryLine("Watch: " + AText + " (converting)");
    return true;
}

TFolderWatching::TFolderWatching(const TLinks& ALinks) : F(ALinks), FMessages(ALinks.History) {}

TFolderWatching::~TFolderWatching() { StopAll(); }

void TFolderWatching::StopAll() {
    // OnWatchingChanged(0) only when something was watching, so stopping twice reports once.
    const bool any = !FServices.empty();
    FServices.clear();
    if (any && OnWatchingChanged) OnWatchingChanged(0);
}

void TFolderWatching::SimultaneousChanged(int ASetting) {
    for (const std::unique_ptr<TWatchService>& service : FServices) service->SetSimultaneous(ASetting);
}

int TFolderWatching::SimultaneousOf(int AWatch) const {
    // Indexes follow FServices, which leaves out folders that failed to start, so they may differ
    // from positions in the applied list; out of range gives -1.
    if (AWatch < 0 || AWatch >= Watching()) return -1;
    return FServices[static_cast<std::size_t>(AWatch)]->Setup().Simultaneous;
}

void TFolderWatching::Apply(const TWatchFolderList& AList) {
    // The old services are destroyed before any new one starts, possibly on the same folders.
    FServices.clear();
    for (const TWatchFolder& watch : AList) {
        TWatchSetup setup;
        setup.Folder = watch.Folder;
        setup.OutputFolder = watch.OutputFolder;
        const std::optional<std::pair<int, int>> format = FindNamedFormat(F.Catalogue, watch.Format);
        // A format name the catalogue lacks falls back to its current profile and format.
        setup.Profile = format ? format->first : F.Catalogue.CurrentProfileIndex;
        setup.Format = format ? format->second : F.Catalogue.CurrentFormatIndex;
        setup.KeepTree = watch.KeepTree;
        setup.KeepDates = watch.KeepDates;
        setup.MoveToDone = watch.MoveToDone;
        setup.TakeExisting = watch.TakeExisting;
        // Without a Simultaneous callback the TWatchSetup default stays.
        setup.Simultaneous = Simultaneous ? Simultaneous() : setup.Simultaneous;
        setup.LibraryFolder = F.LibraryFolder;
        auto service = std::make_unique<TWatchService>(setup, F.Catalogue, F.Reporter, F.History, FMessages);
        service->OnTaken = [this](const TVideoFile& AJob) { Taken(AJob); };
        service->OnEnded = [this](const TVideoFile& AJob, TJobState AState, const std::string&) {
            Ended(AJob, static_cast<int>(AState));
        };
        std::string error;
        if (!service->Start(error)) {
            // A folder that cannot start is reported and skipped; the others still start.
            F.Reporter.ReportError("The folder \"" + watch.Folder + "\" cannot be watched: " + error, CLM_WatchFolder);
            continue;
        }
        FServices.push_back(std::move(service));
    }
    // Counts the started services only: three folders with one failing report 2.
    if (OnWatchingChanged) OnWatchingChanged(Watching());
}

void TFolderWatching::Taken(const TVideoFile& AJob) {
    // The size before appending is the new job's row, so JobsAppended(index, index) adds one row;
    // index 0 means the list was empty.
    const int index = static_cast<int>(F.Jobs.size());
    TVideoFile& job = F.Jobs.emplace_back(AJob);
    job.State = TJobState::jsConverting;
    F.Model.JobsAppended(index, index);
    if (index == 0 && OnFirstJob) OnFirstJob();
}

void TFolderWatching::Ended(const TVideoFile& AJob, int AState) {
    // The watcher's job in the list: the latest one of that source still converting.
    for (int i = static_cast<int>(F.Jobs.size()) - 1; i >= 0; --i) {
        TVideoFile& job = F.Jobs[static_cast<std::size_t>(i)];
        if (job.Source != AJob.Source || job.State != TJobState::jsConverting) continue;
        // The state went through an int in the callback and is cast back here.
        job.State = static_cast<TJobState>(AState);
        job.DestinationTitle = AJob.DestinationTitle;
        F.Model.JobsChanged(i, i);
        return;
    }
}

}  // namespace vidorra
