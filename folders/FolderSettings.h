// The settings of adding folders and of watch folders, in the program's settings store
// (QSettings "Kestrune", "Vidorra"): "KeepFolderTree" (off by default) and "KeepDates" (on by
// default) for every conversion, and the watch folder list, each with its folder, output folder,
// format (kept by name, FormatName.h) and options.
#pragma once

#include <string>
#include <vector>

#include "FormatName.h"

class QSettings;

namespace vidorra {

class TCatalogue;

struct TFolderChoices {
    bool KeepTree = false;   // outputs mirror the folders their sources were added from
    bool KeepDates = true;   // outputs keep their sources' dates
    bool operator==(const TFolderChoices&) const = default;
};

TFolderChoices LoadFolderChoices(QSettings& AStore);
void SaveFolderChoices(QSettings& AStore, const TFolderChoices& AChoices);

// One watch folder as the list keeps it.
struct TWatchFolder {
    std::string Folder;
    std::string OutputFolder;
    TFormatName Format;        // empty: the current format when watching starts
    bool KeepTree = false;
    bool KeepDates = true;
    bool MoveToDone = false;   // sources go into "Done" inside the watch folder once converted
    bool TakeExisting = true;  // files there when watching starts are taken
    bool operator==(const TWatchFolder&) const = default;
};
using TWatchFolderList = std::vector<TWatchFolder>;

TWatchFolderList LoadWatchFolders(QSettings& AStore);
void SaveWatchFolders(QSettings& AStore, const TWatchFolderList& AList);

}  // namespace vidorra
