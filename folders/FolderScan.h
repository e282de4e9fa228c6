// Finding the files below a folder that the user adds (the window's "Add Folder...", a folder
// dropped on it, folders given to vidorra-cli convert) or that a watch folder holds. Left out,
// with their reason: hidden files and folders (a name starting with "."), partial downloads
// (".part", ".crdownload", ".!qB", ".partial", ".download"), folders reached again through a
// symbolic link (a link loop), folders that cannot be read and excluded folders (a watch
// folder's output and Done folders). What is media is for the probe to say: every other file is
// found. A folder's own files come first, then each subfolder's in turn, names in natural order
// (NaturalOrder.h): "Season 2" before "Season 10", "clip 9" before "clip 10".
#pragma once

#include <string>
#include <vector>

namespace vidorra {

enum class TSkipReason { srHidden, srPartial, srLinkLoop, srUnreadable, srNotMedia };

struct TFoundFile {
    std::string Path;  // the full path, the folder as given followed by the path below it
    std::string Tree;  // the folders between the given folder and the file ("a/b"); "" at its top
};

struct TSkippedEntry {
    TSkipReason Reason;
    std::string Path;  // below the given folder ("a/.cache"); a folder ends with "/"
};

struct TFolderScan {
    std::vector<TFoundFile> Files;
    std::vector<TSkippedEntry> Skipped;
    bool RootReadable = true;  // false: the folder itself could not be read (nothing found)
};

// A name that the scan and the watcher pass over: hidden, or a download still in progress.
bool IsHiddenName(const std::string& AName);
bool IsPartialDownload(const std::string& AName);

// The files below AFolder (ARecursive: in every subfolder too; otherwise only its own files).
// Folders whose path is one of AExcluded (full paths) are passed over silently.
TFolderScan ScanFolder(const std::string& AFolder, bool ARecursive, const std::vector<std::string>& AExcluded = {});

// The folder a file's output goes to below the output folder when the tree is kept: AFile's
// folder relative to AFolder ("" for a file at its top, nothing for a file outside it).
bool TreeBelow(const std::string& AFolder, const std::string& AFile, std::string& ATree);

// The one events-log line for a folder added: "Folder added: F: N files added" then, when
// anything was left out, "; skipped: " and per reason its count and up to three of its paths
// ("2 hidden (.cache/, .x.mp4)", "1 partial download (a.mp4.part)", "1 link loop (b/up/)",
// "1 unreadable folder (locked/)", "3 not media (notes.txt, ...)").
std::string FolderAddedLine(const std::string& AFolder, int AAdded, const std::vector<TSkippedEntry>& ASkipped);

}  // namespace vidorra
