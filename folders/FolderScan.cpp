/*
 * Walks a folder tree into a list of files and a list of entries left out with their reason, and
 * turns that result into one log line. TScanner keeps the state of a walk: the excluded folders,
 * the identities of the folders entered so that no folder is entered twice, and the result built
 * up. ScanFolder sets it up and marks the root as entered. TreeBelow and FolderAddedLine work on
 * paths and entries alone.
 */
#include "FolderScan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "NaturalOrder.h"

namespace vidorra {

namespace {

std::string Joined(const std::string& AFolder, const std::string& AName) {
    // An empty folder gives the name alone, which the tree below the root relies on: "" and a give
    // a, while a and b give a/b.
    if (AFolder.empty()) return AName;
    return AFolder.back() == '/' ? AFolder + AName : AFolder + "/" + AName;
}

// A lone slash is kept because the loop stops at size 1: "/" stays "/", while "a//" becomes "a".
std::string WithoutTrailingSlash(std::string APath) {
    while (APath.size() > 1 && APath.back() == '/') APath.pop_back();
    return APath;
}

bool EndsWith(const std::string& AText, const std::string& AEnd) {
    return AText.size() >= AEnd.size() && AText.compare(AText.size() - AEnd.size(), AEnd.size(), AEnd) == 0;
}

struct TScanner {
    bool Recursive = true;
    std::set<std::string> Excluded;
    std::set<std::pair<dev_t, ino_t>> Visited;  // every folder entered, by its identity
    TFolderScan Result;

    // Reads AFolder (full path; ATree below the root) and descends. False when it cannot be read.
    bool Walk(const std::string& AFolder, const std::string& ATree) {
        DIR* dir = ::opendir(AFolder.c_str());
        if (!dir) return false;
        // All names are read and the folder is closed before descending, so only one folder handle
        // is open at any depth.
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end(), NaturalNameLess);

        std::vector<std::pair<std::string, std::string>> folders;  // name, full path
        for (const std::string& name : names) {
            const std::string path = Joined(AFolder, name);
            const std::string below = Joined(ATree, name);
            struct stat info{};
            // stat follows links: a link to a file is that file, one to a folder that folder.
            if (::stat(path.c_str(), &info) != 0) continue;  // a dangling link or a file gone meanwhile
            const bool folder = S_ISDIR(info.st_mode);
            // Exclusion is tested before hiddenness, so an excluded folder is passed over without
            // a skip entry even when its name starts with a dot.
            if (folder && Excluded.count(WithoutTrailingSlash(path))) continue;
            if (IsHiddenName(name)) {
                Result.Skipped.push_back({TSkipReason::srHidden, below + (folder ? "/" : "")});
                continue;
            }
            if (folder) {
                // Without Recursive, subfolders are dropped and leave no entry.
                if (Recursive) folders.emplace_back(name, path);
                continue;
            }
            if (!S_ISREG(info.st_mode)) continue;  // devices, pipes and sockets are no files to convert
            if (IsPartialDownload(name)) {
                Result.Skipped.push_back({TSkipReason::srPartial, below});
                continue;
            }
            // Tree is the folder the file lies in (ATree), not the file's own path below the root.
            Result.Files.push_back({path, ATree});
        }
        // The folder's own files first, then each subfolder's.
        for (const auto& [name, path] : folders) {
            const std::string below = Joined(ATree, name);
            struct stat info{};
            if (::stat(path.c_str(), &info) != 0) continue;
            // ScanFolder inserts the root, so a link leading back to it, or any second way to a
            // folder already entered, is reported as a link loop and not walked again.
            if (!Visited.insert({info.st_dev, info.st_ino}).second) {
                Result.Skipped.push_back({TSkipReason::srLinkLoop, below + "/"});
                continue;
            }
            // A subfolder that cannot be opened is reported here; the root's own failure reaches
            // the caller only through RootReadable.
            if (!Walk(path, below)) Result.Skipped.push_back({TSkipReason::srUnreadable, below + "/"});
        }
        return true;
    }
};

const char* ReasonText(TSkipReason AReason, bool APlural) {
    switch (AReason) {
        case TSkipReason::srHidden: return "hidden";
        case TSkipReason::srPartial: return APlural ? "partial downloads" : "partial download";
        case TSkipReason::srLinkLoop: return APlural ? "link loops" : "link loop";
        case TSkipReason::srUnreadable: return APlural ? "unreadable folders" : "unreadable folder";
        case TSkipReason::srNotMedia: return "not media";
    }
    return "";
}

}  // namespace

bool IsHiddenName(const std::string& AName) { return !AName.empty() && AName[0] == '.'; }

bool IsPartialDownload(const std::string& AName) {
    static const std::array<const char*, 5> endings = {".part", ".crdownload", ".!qB", ".partial", ".download"};
    return std::any_of(endings.begin(), endings.end(), [&](const char* AEnd) { return EndsWith(AName, AEnd); });
}

TFolderScan ScanFolder(const std::string& AFolder, bool ARecursive, const std::vector<std::string>& AExcluded) {
    TScanner scanner;
    scanner.Recursive = ARecursive;
    for (const std::string& excluded : AExcluded) scanner.Excluded.insert(WithoutTrailingSlash(excluded));
    const std::string root = WithoutTrailingSlash(AFolder);
    struct stat info{};
    if (::stat(root.c_str(), &info) == 0) scanner.Visited.insert({info.st_dev, info.st_ino});
    scanner.Result.RootReadable = scanner.Walk(root, "");
    return std::move(scanner.Result);
}

bool TreeBelow(const std::string& AFolder, const std::string& AFile, std::string& ATree) {
    const std::string root = WithoutTrailingSlash(AFolder) + "/";
    // Comparing with the trailing slash keeps /m/video from matching /m/videos/x.mp4.
    if (AFile.compare(0, root.size(), root) != 0) return false;
    const std::string below = AFile.substr(root.size());
    const std::size_t slash = below.rfind('/');
    // For /m/v and /m/v/a/b/x.mp4, below is a/b/x.mp4 and the tree is a/b; for /m/v/x.mp4 the tree
    // is empty.
    ATree = slash == std::string::npos ? std::string() : below.substr(0, slash);
    return true;
}

std::string FolderAddedLine(const std::string& AFolder, int AAdded, const std::vector<TSkippedEntry>& ASkipped) {
    std::string line = "Folder added: " + AFolder + ": " + std::to_string(AAdded) + (AAdded == 1 ? " file" : " files") +
                       " added";
    // The order of the parts in the line. Within each reason, paths keep the order in which the
    // scan found them.
    const TSkipReason reasons[] = {TSkipReason::srNotMedia, TSkipReason::srHidden, TSkipReason::srPartial,
                                   TSkipReason::srLinkLoop, TSkipReason::srUnreadable};
    std::string skipped;
    for (TSkipReason reason : reasons) {
        std::vector<std::string> paths;
        for (const TSkippedEntry& entry : ASkipped)
            if (entry.Reason == reason) paths.push_back(entry.Path);
        if (paths.empty()) continue;
        std::string part = std::to_string(paths.size()) + " " + ReasonText(reason, paths.size() != 1) + " (";
        // At most three paths, then an ellipsis: five hidden entries give "5 hidden (a, b, c,
        // ...)".
        for (std::size_t i = 0; i < paths.size() && i < 3; ++i) part += (i ? ", " : "") + paths[i];
        part += paths.size() > 3 ? ", ...)" : ")";
        skipped += (skipped.empty() ? "" : ", ") + part;
    }
    if (!skipped.empty()) line += "; skipped: " + skipped;
    return line;
}

}  // namespace vidorra
