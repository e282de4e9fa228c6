// The rules of the Watch Folders window (Tools > "Watch Folders..."), without widgets: the formats
// a watch can convert to, a new watch's values, what a watch's row shows, and the check of a watch
// before the list is kept (OK). The window (WatchFoldersForm.h) lays out and forwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "FolderSettings.h"

namespace vidorra {

class TCatalogue;

// One format of the choice list: its catalogue pair and its caption "Profile / Format".
struct TWatchFormatChoice {
    int Profile = 0;
    int Format = 0;
    std::string Caption;
};
// Every format of every profile but "All Profiles", in catalogue order.
std::vector<TWatchFormatChoice> WatchFormatChoices(const TCatalogue& ACatalogue);
// The choice that AName names (FormatName.h), or the current format's when it names none the
// catalogue has; -1 when the list is empty.
int WatchFormatChoiceOf(const std::vector<TWatchFormatChoice>& AChoices, TCatalogue& ACatalogue,
                        const TFormatName& AName);

// A new watch: no folder yet, the output folder and the current format given.
TWatchFolder NewWatchFolder(const std::string& AOutputFolder, const TCatalogue& ACatalogue);

// The options of a watch as its row shows them: "tree kept, dates kept, to Done, existing files".
std::string WatchOptionsText(const TWatchFolder& AWatch);

// What keeps the watch AIndex of AList from being kept; "" when nothing does. The folder and the
// output folder must exist and differ (an output folder inside the watched one is passed over by
// the watcher), and one folder is watched once.
std::string WatchFolderProblem(const TWatchFolderList& AList, std::size_t AIndex);

}  // namespace vidorra
