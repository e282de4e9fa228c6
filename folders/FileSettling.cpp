/*
 * Decides when files in a watched folder have settled. Touch starts or restarts a path's wait; Due
 * lists paths whose time is up; the caller passes each one's current stamp and whether it is open
 * for writing to Observe, which answers true once, and drops the path, when the stamp held since
 * the last look and no writer remains. NextDue gives the earliest deadline for a timer, and
 * OpenForWriting finds writers by matching device and inode across every process's open
 * descriptors under /proc.
 */
#include "FileSettling.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace vidorra {

namespace {
// A file held open for writing is looked at again after this long.
constexpr std::chrono::milliseconds OpenRecheck{1000};

bool AllDigits(const char* AName) {
    // An empty name is not a number; this filters ".", ".." and the named /proc entries.
    if (!*AName) return false;
    for (const char* c = AName; *c; ++c)
        if (*c < '0' || *c > '9') return false;
    return true;
}

// The open flags of descriptor AFd of process APid (octal "flags:" of its fdinfo); -1 unknown.
long DescriptorFlags(const std::string& APid, const std::string& AFd) {
    std::ifstream info("/proc/" + APid + "/fdinfo/" + AFd);
    std::string key;
    while (info >> key) {
        // Each fdinfo line starts with a key and other lines are skipped whole; the value is
        // octal, so "02" parses to 2.
        if (key == "flags:") {
            std::string value;
            info >> value;
            return std::strtol(value.c_str(), nullptr, 8);
        }
        std::string rest;
        std::getline(info, rest);
    }
    return -1;
}
}  // namespace

void TFileSettling::Touch(const std::string& APath, const std::optional<TFileStamp>& AStamp,
                          TWatchClock::time_point ANow) {
    // operator[] creates the entry or resets an existing one, so repeated touches push the due
    // time a full settling time past the latest.
    TWaiting& waiting = FFiles[APath];
    waiting.Due = ANow + FSettle;
    waiting.Seen = AStamp;
}

std::vector<std::string> TFileSettling::Due(TWatchClock::time_point ANow) const {
    std::vector<std::string> due;
    for (const auto& [path, waiting] : FFiles)
        if (waiting.Due <= ANow) due.push_back(path);
    return due;
}

bool TFileSettling::Observe(const std::string& APath, const std::optional<TFileStamp>& AStamp, bool AOpenForWriting,
                            TWatchClock::time_point ANow) {
    const auto found = FFiles.find(APath);
    if (found == FFiles.end()) return false;
    TWaiting& waiting = found->second;
    if (!AStamp) {  // gone (moved away, deleted)
        FFiles.erase(found);
        return false;
    }
    const bool changed = !waiting.Seen || !(*waiting.Seen == *AStamp);
    waiting.Seen = AStamp;
    if (AOpenForWriting) {
        // A writer is rechecked after the shorter of one second and the settling time: with 5 s
        // settling that is 1 s, with 300 ms it is 300 ms.
        waiting.Due = ANow + std::min<std::chrono::milliseconds>(OpenRecheck, FSettle);
        return false;
    }
    if (changed) {
        // Written since the last look (or its stamp unknown until now): it must keep this stamp
        // for the settling time.
        waiting.Due = ANow + FSettle;
        return false;
    }
    // Unchanged and unwritten since the last look: settled, reported once and forgotten.
    FFiles.erase(found);
    return true;
}

std::optional<TWatchClock::time_point> TFileSettling::NextDue() const {
    std::optional<TWatchClock::time_point> next;
    for (const auto& [path, waiting] : FFiles)
        if (!next || waiting.Due < *next) next = waiting.Due;
    return next;
}

std::optional<TFileIdentity> IdentityOf(const std::string& APath) {
    struct stat info{};
    if (::stat(APath.c_str(), &info) != 0) return std::nullopt;
    return TFileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::set<TFileIdentity> OpenForWriting(const std::set<TFileIdentity>& ACandidates) {
    std::set<TFileIdentity> writing;
    // No candidates skips the scan; without /proc nothing counts as open.
    if (ACandidates.empty()) return writing;
    DIR* proc = ::opendir("/proc");
    if (!proc) return writing;
    while (const dirent* process = ::readdir(proc)) {
        if (!AllDigits(process->d_name)) continue;
        const std::string pid = process->d_name;
        const std::string fdFolder = "/proc/" + pid + "/fd";
        DIR* fds = ::opendir(fdFolder.c_str());
        if (!fds) continue;  // gone, or another user's
        while (const dirent* fd = ::readdir(fds)) {
            if (!AllDigits(fd->d_name)) continue;
            struct stat info{};
            // stat follows the descriptor's link to the open file itself.
            if (::stat((fdFolder + "/" + fd->d_name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            const TFileIdentity identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
            // Non-candidates and identities already found skip the fdinfo read; unreadable flags
            // (-1) never count as writing.
            if (!ACandidates.count(identity) || writing.count(identity)) continue;
            const long flags = DescriptorFlags(pid, fd->d_name);
            if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) writing.insert(identity);
        }
        ::closedir(fds);
    }
    ::closedir(proc);
    return writing;
}

}  // namespace vidorra
