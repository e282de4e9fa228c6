// The watch folders at work in the window (Tools > "Watch Folders..."): one watcher
// (WatchService.h) per folder of the list, started with the window and again whenever the list
// is kept. A watcher's jobs join the job list as they are taken, converting, and show converted or
// failed when their conversion ends; its lines go to the events log. A watch that cannot start is
// reported with its mark. The title says how many folders are watched.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FolderSettings.h"
#include "UserMessages.h"

namespace vidorra {

class TActionHistory;
class TCatalogue;
class TErrorReporter;
class TJobListModel;
class TWatchService;
struct TVideoFile;
using TJobList = std::vector<TVideoFile>;

class TFolderWatching {
public:
    struct TLinks {
        TJobList& Jobs;
        TJobListModel& Model;
        TCatalogue& Catalogue;
        TErrorReporter& Reporter;
        TActionHistory& History;
        std::string LibraryFolder;
    };
    explicit TFolderWatching(const TLinks& ALinks);
    ~TFolderWatching();

    // The first job joined an empty list (the window shows the list); the number watched changed.
    std::function<void()> OnFirstJob;
    std::function<void(int AWatching)> OnWatchingChanged;
    // The simultaneous conversions setting when a watch starts.
    std::function<int()> Simultaneous;

    // Stops every watch and starts those of AList.
    void Apply(const TWatchFolderList& AList);
    void StopAll();
    // The simultaneous conversions setting changed: every watch's next run follows it.
    void SimultaneousChanged(int ASetting);
    int Watching() const { return static_cast<int>(FServices.size()); }
    // The setting each watch's next run converts with (-1 for a watch that is not there).
    int SimultaneousOf(int AWatch) const;

private:
    // The watchers' messages (a conversion's refusal, a warning) go to the events log: nobody
    // is asked, nothing waits for a click.
    class THistoryMessages : public TUserMessages {
    public:
        explicit THistoryMessages(TActionHistory& AHistory) : FHistory(AHistory) {}
        void ShowInformation(const std::string& AText) override;
        void ShowWarning(const std::string& AText) override;
        void ShowError(const std::string& AText) override;
        bool Confirm(const std::string& AText) override;

    private:
        TActionHistory& FHistory;
    };

    void Taken(const TVideoFile& AJob);
    void Ended(const TVideoFile& AJob, int AState);

    TLinks F;
    THistoryMessages FMessages;
    std::vector<std::unique_ptr<TWatchService>> FServices;
};

}  // namespace vidorra
