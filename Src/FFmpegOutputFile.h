// Where a task's output file is written while it converts. A file output goes to a temporary,
// hidden name in the folder of its final name and is moved over the final name (an atomic
// rename) only when the task lets it go as done, so a conversion that fails or is stopped never
// destroys the file an earlier one left under that name. Names that are no local file (protocol
// addresses) and existing targets that are no regular file (devices, pipes) are written in place.
//
// The rule at a task's end, for every front end:
// - finished: the output replaces the file of its name (CommitOutput);
// - stopped (Cancel, Ctrl+C) and asked to keep its output: what it converted takes the name only
//   when no file of that name exists and it holds media (CommitStoppedOutput); otherwise it is
//   dropped and an earlier file stays as it was;
// - failed, or never started: the name is never touched.
// No temporary file outlives the task's run: whatever was not moved is removed when the task is
// cleaned up, which a task stopped before it started is at once (DiscardOutput).
//
// A process that dies while it converts (a crash, a kill, a power cut) cannot clean up: its
// temporary names carry its process id, so that a later conversion into the folder removes them
// (RemoveStaleTemporaryOutputs) once that process no longer runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vidorra {

struct TOutputTarget {
    std::string FinalName;    // the local path that receives the output (symbolic links resolved)
    std::string WrittenName;  // the temporary file written meanwhile; empty: written in place
    int Mode = -1;            // permissions the file takes over from the one it replaces; -1: none
    // The modification time (microseconds since 1970) the file gets before it takes the final
    // name, so that it never shows another; INT64_MIN: the time it was written.
    std::int64_t FileTime = INT64_MIN;
};

// The temporary name for AFinalPath with the tag ATag: "." + name + ".vidorra-" + ATag + ".part"
// in the same folder, the name shortened (at a character boundary) to stay within 255 bytes.
std::string TemporaryOutputName(const std::string& AFinalPath, const std::string& ATag);

// The process id a temporary output's name (without folder) carries, or 0 when the name is no
// temporary output's with an id: "." + name + ".vidorra-" + id + "-" + 6 letters or digits + ".part".
long WriterOfTemporaryOutput(const std::string& AName);

// Removes from AFolder the temporary outputs whose writing process no longer runs, only those of
// the user this process runs as, never one of a running process (nor one without an id, left by
// an older version: its writer cannot be known). Answers the names removed.
std::vector<std::string> RemoveStaleTemporaryOutputs(const std::string& AFolder);

// Decides where the output AFileName (a plain path or the libraries' unicode form) is written and
// creates its temporary file under a name no other task uses, carrying this process's id. An existing file the user may not
// write is refused as opening it would be. 0, or a negative error code of the libraries' kind.
int PrepareOutputTarget(const std::string& AFileName, TOutputTarget& ATarget);

// Moves the closed temporary file over the final name, its data on disk first and with the
// permissions of the file it replaces. 0 or a negative error code; the temporary file stays on
// failure.
int CommitOutput(const TOutputTarget& ATarget);

// Moves the closed temporary file of a stopped task to the final name only when no file of that
// name exists (never replacing one, even one that appeared meanwhile), its data on disk first.
// 0; AVERROR(EEXIST) when a file has the name; another negative error code on failure. The
// temporary file stays unless it was moved.
int CommitStoppedOutput(const TOutputTarget& ATarget);

// Removes the temporary file (nothing for an output written in place).
void DiscardOutput(const TOutputTarget& ATarget);

// True when the libraries open AFileName and read at least one packet from it. Needs the format
// library bound.
bool HoldsMedia(const std::string& AFileName);

}  // namespace vidorra
