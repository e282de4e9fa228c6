// When a file that appeared or changed in a watch folder is complete: no process holds it open
// for writing, and its size and modification time have not changed for the settling time. The
// event (inotify) only says where to look; the check decides. A copy in progress, a download
// under its final name and a recording are held open for writing and so never taken; a writer
// that opens and closes the file for each piece changes its size or time within the settling
// time, and the file waits until it has been quiet that long after its last write.
//
// TFileSettling holds the files waiting and says when to look at them next; it has no clock and
// no file system of its own (the watcher passes them in), so that its rule is tested as a table.
// Nothing is waiting: no check is due, and the watcher's timer stops (an idle watcher costs no
// processor time). A file learnt of without its stamp waits the settling time again after the
// first look.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "WatchRecord.h"

namespace vidorra {

using TWatchClock = std::chrono::steady_clock;

class TFileSettling {
public:
    explicit TFileSettling(std::chrono::milliseconds ASettle) : FSettle(ASettle) {}

    // An event for APath at ANow, when the file's stamp was AStamp (none: not known): it waits
    // (again) from ANow on, and is complete when it still has that stamp at the end of it.
    void Touch(const std::string& APath, const std::optional<TFileStamp>& AStamp, TWatchClock::time_point ANow);
    // The files whose quiet time is over at ANow: the watcher looks at them (Observe).
    std::vector<std::string> Due(TWatchClock::time_point ANow) const;
    // What the watcher saw of a due file at ANow: its stamp (none: it is gone) and whether a
    // process holds it open for writing. True when the file is complete: it leaves the waiting
    // files and is taken. A file that changed since it was last seen waits the settling time from
    // ANow; one held open for writing is looked at again a second later.
    bool Observe(const std::string& APath, const std::optional<TFileStamp>& AStamp, bool AOpenForWriting,
                 TWatchClock::time_point ANow);
    // When the next file is due; nothing when none waits.
    std::optional<TWatchClock::time_point> NextDue() const;

    bool Waiting(const std::string& APath) const { return FFiles.count(APath) > 0; }
    std::size_t Count() const { return FFiles.size(); }
    std::chrono::milliseconds Settle() const { return FSettle; }

private:
    struct TWaiting {
        TWatchClock::time_point Due;
        std::optional<TFileStamp> Seen;  // the stamp at the last look; none before the first
    };
    std::chrono::milliseconds FSettle;
    std::map<std::string, TWaiting> FFiles;
};

// The files among ACandidates that some process holds open for writing (or for reading and
// writing), found in /proc: each process's open files whose device and inode are a candidate's.
// Only processes this user may look into are seen, which are those that write the user's files.
struct TFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    bool operator<(const TFileIdentity& A) const { return Device != A.Device ? Device < A.Device : Inode < A.Inode; }
    bool operator==(const TFileIdentity&) const = default;
};
std::optional<TFileIdentity> IdentityOf(const std::string& APath);
std::set<TFileIdentity> OpenForWriting(const std::set<TFileIdentity>& ACandidates);

}  // namespace vidorra
