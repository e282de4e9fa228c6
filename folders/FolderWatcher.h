// The events of a watch folder and every folder below it (inotify): a file created, written and
// closed, moved in or touched. Each names a file to look at (FileSettling.h decides when it is
// complete); folders created or moved in are watched from then on and their files named at once.
// Hidden files and folders, partial downloads and the excluded folders (the watch's output and
// Done folders) are passed over. When the kernel's queue overflowed, events were lost: OnOverflow
// asks for the folder to be scanned again. Reads on the thread that created it, through its event
// loop; nothing runs while nothing happens.
#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class QSocketNotifier;

namespace vidorra {

class TFolderWatcher : public QObject {
public:
    TFolderWatcher(std::string AFolder, std::vector<std::string> AExcluded);
    ~TFolderWatcher() override;

    std::function<void(const std::string& APath)> OnFile;
    std::function<void()> OnOverflow;

    // Starts watching the folder and its subfolders; false with the reason when it cannot.
    bool Start(std::string& AError);
    // Folders watched.
    std::size_t Watched() const { return FFolders.size(); }

private:
    void Read();
    // Watches AFolder and the folders below it; ANameFiles: names their files as events would.
    void AddTree(const std::string& AFolder, bool ANameFiles);
    bool Excluded(const std::string& APath) const;

    std::string FFolder;
    std::set<std::string> FExcluded;
    int FFd = -1;
    QSocketNotifier* FNotifier = nullptr;
    std::map<int, std::string> FFolders;  // watch descriptor: folder
};

}  // namespace vidorra
