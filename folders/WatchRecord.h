// What a watch folder's watcher has done with its files, kept on disk so that it holds across
// restarts: each file by its path, size and modification time, taken (its conversion started),
// converted or failed. A file the record gives as converted or failed with the same size and
// time is not taken again; one that changed since is a new file. A file taken but neither
// converted nor failed was being converted when the watcher stopped: it is taken again.
//
// The file is a journal of lines "T|C|F <TAB> size <TAB> modified ns <TAB> path" (tabs,
// newlines and backslashes in the path escaped), written through at once, so that a watcher that
// is killed loses nothing it had noted; it is compacted to one line per path when opened.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidorra {

enum class TWatchOutcome { woTaken, woConverted, woFailed };

// A file's identity for the record: size and modification time (nanoseconds since 1970).
struct TFileStamp {
    std::int64_t Size = 0;
    std::int64_t Modified = 0;
    bool operator==(const TFileStamp&) const = default;
};
std::optional<TFileStamp> StampOf(const std::string& APath);

class TWatchRecord {
public:
    // Opens (and compacts) the record in AFile, making its folder; Error() tells a failure, after
    // which the record works in memory only.
    explicit TWatchRecord(std::string AFile);
    ~TWatchRecord();
    TWatchRecord(const TWatchRecord&) = delete;
    TWatchRecord& operator=(const TWatchRecord&) = delete;

    // What the record says of APath as it is now (AStamp): nothing when it never saw it or the
    // file changed since.
    std::optional<TWatchOutcome> OutcomeOf(const std::string& APath, const TFileStamp& AStamp) const;
    // Notes an outcome for APath as it was (AStamp), on disk at once.
    void Note(TWatchOutcome AOutcome, const std::string& APath, const TFileStamp& AStamp);
    // Forgets APath (moved away).
    void Forget(const std::string& APath);
    // The files taken but not ended (a watcher that stopped while converting them).
    std::vector<std::string> Unfinished() const;

    const std::string& Error() const { return FError; }
    const std::string& File() const { return FFile; }

private:
    struct TEntry {
        TWatchOutcome Outcome;
        TFileStamp Stamp;
    };
    void Load();
    void Append(const std::string& ALine);

    std::string FFile;
    std::map<std::string, TEntry> FEntries;
    int FFd = -1;
    std::string FError;
};

// Where a watch folder's record is kept: ~/.local/share/Vidorra/watch/<hash of the folder>.record.
std::string DefaultWatchRecordFile(const std::string& AFolder);

}  // namespace vidorra
