/*
 * Watches a folder tree with one inotify descriptor, read through a socket notifier on the owning
 * thread's event loop. Start watches the root and every folder below it. Read turns each event
 * into a call of OnFile, a new watch for a folder that appeared, or OnOverflow. FFolders maps each
 * watch descriptor to its folder's path and is the only way back from an event to a full path.
 */
#include "FolderWatcher.h"

#include <QSocketNotifier>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "FolderScan.h"

namespace vidorra {

namespace {
// IN_ONLYDIR makes a watch fail on anything but a folder, and IN_DONT_FOLLOW keeps it from
// following a link.
constexpr std::uint32_t FolderEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ATTRIB | IN_ONLYDIR | IN_DONT_FOLLOW;

std::string WithoutTrailingSlash(std::string APath) {
    while (APath.size() > 1 && APath.back() == '/') APath.pop_back();
    return APath;
}
}  // namespace

TFolderWatcher::TFolderWatcher(std::string AFolder, std::vector<std::string> AExcluded)
    : FFolder(WithoutTrailingSlash(std::move(AFolder))) {
    for (const std::string& folder : AExcluded) FExcluded.insert(WithoutTrailingSlash(folder));
}

TFolderWatcher::~TFolderWatcher() {
    delete FNotifier;
    if (FFd >= 0) ::close(FFd);
}

bool TFolderWatcher::Start(std::string& AError) {
    FFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd < 0) {
        AError = std::string("the folder cannot be watched: ") + std::strerror(errno);
        return false;
    }
    const int wd = ::inotify_add_watch(FFd, FFolder.c_str(), FolderEvents);
    if (wd < 0) {
        AError = "the folder " + FFolder + " cannot be watched: " + std::strerror(errno);
        return false;
    }
    FFolders[wd] = FFolder;
    // Existing subfolders are watched without naming the files already in them.
    AddTree(FFolder, false);
    FNotifier = new QSocketNotifier(FFd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] { Read(); });
    return true;
}

bool TFolderWatcher::Excluded(const std::string& APath) const { return FExcluded.count(APath) > 0; }

void TFolderWatcher::AddTree(const std::string& AFolder, bool ANameFiles) {
    DIR* dir = ::opendir(AFolder.c_str());
    if (!dir) return;
    std::vector<std::string> folders;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || IsHiddenName(name)) continue;
        const std::string path = AFolder + "/" + name;
        struct stat info{};
        // lstat rather than stat, so a link to a folder is not descended into.
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            if (!Excluded(path)) folders.push_back(path);
        } else if (ANameFiles && S_ISREG(info.st_mode) && !IsPartialDownload(name) && OnFile) {
            OnFile(path);
        }
    }
    ::closedir(dir);
    for (const std::string& folder : folders) {
        // A folder already watched (reached again) gives the descriptor it has: no loop.
        const int wd = ::inotify_add_watch(FFd, folder.c_str(), FolderEvents);
        if (wd < 0 || FFolders.count(wd)) continue;
        FFolders[wd] = folder;
        AddTree(folder, ANameFiles);
    }
}

void TFolderWatcher::Read() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(FFd, buffer, sizeof buffer);
        // The descriptor is non-blocking, so reading until nothing is left empties the queue each
        // time the notifier fires.
        if (length <= 0) return;  // EAGAIN: all read
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Each record is the fixed header plus len bytes of name, so the next record starts
            // right after it.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                if (OnOverflow) OnOverflow();
                continue;
            }
            if (event->mask & IN_IGNORED) {
                // The kernel sends IN_IGNORED when a watch ends, for example when its folder is
                // deleted, and that descriptor number may be handed out again.
                FFolders.erase(event->wd);
                continue;
            }
            const auto folder = FFolders.find(event->wd);
            // An event with len 0 is about the watched folder itself and has no name to look at.
            if (folder == FFolders.end() || event->len == 0) continue;
            const std::string name = event->name;
            if (IsHiddenName(name)) continue;
            const std::string path = folder->second + "/" + name;
            if (event->mask & IN_ISDIR) {
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && !Excluded(path)) {
                    const int wd = ::inotify_add_watch(FFd, path.c_str(), FolderEvents);
                    // A descriptor already known means that folder is being watched already.
                    if (wd >= 0 && !FFolders.count(wd)) {
                        FFolders[wd] = path;
                        // Files may have come in before the folder was watched.
                        AddTree(path, true);
                    }
                }
                continue;
            }
            if (IsPartialDownload(name)) continue;
            // Creation, close after writing, moving in and an attribute change all name the file,
            // so the same file may be named several times.
            if (OnFile) OnFile(path);
        }
    }
}

}  // namespace vidorra
