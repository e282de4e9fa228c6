// The hidden folder beside a chunked job's output where its pieces and their record live
// (".film.mp4.vidorra-work" beside "film.mp4"): on the output's file system, so that the output
// is still renamed over its name atomically, and named after the output so that the next run of
// the job finds it. A run holds its job's folder (a lock on a file inside): another process never
// removes a folder that is held, and only ever removes what the program puts there.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ResumeRecord.h"

namespace vidorra {

inline constexpr const char* WorkFolderSuffix = ".vidorra-work";
inline constexpr const char* RecordFileName = "record.json";
// The prefix of a sized job's two-pass statistics ("pass-0.log", "pass-0.log.mbtree", with
// ".temp" while written).
inline constexpr const char* SizedStatsName = "pass";

// "<folder>/.<name>.vidorra-work" for the output "<folder>/<name>".
std::string WorkFolderFor(const std::string& AOutputFile);
// The piece of chunk AIndex (from 0): "chunk-0001.mp4" for ".mp4".
std::string PieceFileName(int AIndex, const std::string& AExtension);

// The record in AFolder: nothing when there is none (AError empty) or when it cannot be read
// (AError says why).
std::optional<TResumeRecord> ReadRecord(const std::string& AFolder, std::string& AError);
// Writes the record into AFolder, atomically (a reader finds the old record or the new one); the
// folder is made when missing. False with AError on failure.
bool WriteRecord(const std::string& AFolder, const TResumeRecord& ARecord, std::string& AError);

// The bytes the files of AFolder take.
std::int64_t FolderBytes(const std::string& AFolder);

// Holds a work folder while a run uses it; the lock goes with the process, however it ends.
class TWorkFolderLock {
public:
    explicit TWorkFolderLock(const std::string& AFolder);
    ~TWorkFolderLock();
    TWorkFolderLock(const TWorkFolderLock&) = delete;
    TWorkFolderLock& operator=(const TWorkFolderLock&) = delete;
    // False when another process holds the folder (or it could not be made).
    bool Held() const { return FDescriptor >= 0; }

private:
    int FDescriptor = -1;
};

// Removes a work folder that no process holds: the record, the pieces, the temporary pieces of a
// run that died and the lock, then the folder once empty (a file the program did not put there
// keeps it). True when it is gone.
bool RemoveWorkFolder(const std::string& AFolder);

// Work folders of jobs no longer in the list are kept this long for a list that comes back.
inline constexpr std::chrono::seconds StaleWorkFolderAge{7 * 24 * 3600};

// The work folders in AFolder that no job of AKeep (its outputs' paths, in AFolder) will go on with, whose
// record is older than AAge and that no process holds: removed. Their names.
std::vector<std::string> RemoveStaleWorkFolders(const std::string& AFolder, const std::vector<std::string>& AKeep,
                                                std::chrono::seconds AAge);

}  // namespace vidorra
