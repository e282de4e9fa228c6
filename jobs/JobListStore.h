// The job list kept on disk while the program runs, so that a crash, a power cut or a kill loses
// nothing: every job with every value its record holds, the output folder, the merge and
// apply-to-all choices and the current row, as readable versioned JSON in the user's data folder.
//
// - Writing: the complete text goes to a new file that is renamed over the old one (QSaveFile),
//   so a reader finds either the old list or the new one, never a part.
// - Reading: a file that cannot be read (not JSON, not a job list, a value of the wrong type, a
//   newer version) is moved aside under another name and never written over; the program starts
//   with an empty list and tells the user once.
// - One keeper: a lock beside the file keeps a second program of the same user from reading and
//   writing it at the same time; a lock left by a dead process is taken over.
// - What comes back at start-up (JobsToRestore): after a crash every job; after a normal exit the
//   jobs not converted yet; a job that was converting is waiting again; a job whose source is gone
//   is left out and named.
//
// A value added to TVideoFile later is one line of the field table in JobListStore.cpp (the
// record's own member and its key); a file written before it existed still reads, the value
// taking the record's default.
//
// Each job's format is kept by its name (FormatName.h) beside the catalogue positions it had when
// written; at start-up the name decides (ResolveFormatNames), so a changed catalogue never hands
// a job another format. A list written before names were kept goes by the positions.
#pragma once

#include <QByteArray>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "VideoFile.h"

class QLockFile;

namespace vidorra {

// What is saved besides the jobs: the window's choices that belong to the list.
struct TSavedJobList {
    TJobList Jobs;
    std::string OutputFolder;  // the output folder box
    bool Merge = false;        // "Merge into one file"
    bool ApplyToAll = true;    // "Apply to all"
    int CurrentRow = 0;        // the grid's current row (row r shows job r - 1)
    // Written true only by the last save of a normal close: a list that says false was left by a
    // program that did not close (a crash, a kill, a power cut).
    bool ClosedNormally = false;
    // The name of each job's format, in the order of Jobs (an entry missing or empty: the list
    // names no format for that job, or the job has none of the catalogue; see JobListText).
    std::vector<TFormatName> FormatNames;

    bool operator==(const TSavedJobList&) const = default;
};

inline constexpr int JobListVersion = 1;
inline constexpr const char* JobListFormatName = "Vidorra job list";
// The file in the user's data folder.
inline constexpr const char* JobListFileName = "joblist.json";

// The list as the file holds it (indented JSON, UTF-8). A job's format is named by its entry of
// FormatNames, else by its MissingFormat; a job with neither is written with its positions only.
QByteArray JobListText(const TSavedJobList& AList);

// FormatNames for AList's jobs, from the catalogue they point into.
std::vector<TFormatName> FormatNamesOf(const TJobList& AJobs, const TCatalogue& ACatalogue);

// Points every job of AList that has a name in FormatNames at the format it names, or at none
// with the name kept in its MissingFormat (ResolveFormatName); the names are used up.
void ResolveFormatNames(TSavedJobList& AList, TCatalogue& ACatalogue);

enum class TJobListRead { lrRead, lrMissing, lrDamaged, lrNewer };

struct TJobListReading {
    TJobListRead Result = TJobListRead::lrMissing;
    TSavedJobList List;         // lrRead: what the file holds
    std::string Problem;        // lrDamaged: what is wrong with it
    int Version = 0;            // lrNewer: the version the file carries
    std::string KeptAs;         // lrDamaged, lrNewer: where the file was moved aside ("" when it could not be)
    std::string MoveError;      // why it could not be moved aside
};

// Reads the text of a saved list: lrRead with the list, lrDamaged with the problem, or lrNewer
// with the version.
TJobListReading ParseJobList(const QByteArray& AText);

// The saved list's file in the user's data folder (QStandardPaths::AppDataLocation).
std::string DefaultJobListFile();

class TJobListFile {
public:
    explicit TJobListFile(std::string APath);
    ~TJobListFile();
    TJobListFile(const TJobListFile&) = delete;
    TJobListFile& operator=(const TJobListFile&) = delete;

    const std::string& Path() const { return FPath; }

    // Takes the lock beside the file (creating the folder); false when another running program
    // holds it: then nothing is read or written.
    bool Claim();
    bool Claimed() const { return FClaimed; }

    // Reads the list. A file that cannot be read is moved aside (KeptAs); when that fails the file
    // stays where it is and Writable() turns false, so it is never written over.
    TJobListReading Read();

    // Writes the list (or its text, JobListText) atomically: the complete text goes to a new file
    // renamed over the old one. False with the reason in AError; the old file stays as it was.
    bool Write(const TSavedJobList& AList, std::string& AError);
    bool WriteText(const QByteArray& AText, std::string& AError);
    bool Writable() const { return FClaimed && FWritable; }

private:
    std::string FPath;
    std::unique_ptr<QLockFile> FLock;
    bool FClaimed = false;
    bool FWritable = true;
};

// The name an unreadable list is kept under: "joblist.damaged-YYYYMMDD-HHMMSS.json" (or
// "newer-version") beside it, numbered "-2", "-3", ... when that name is taken.
std::string KeptAsideName(const std::string& APath, TJobListRead AWhy, const std::string& AStamp);

// What comes back of a saved list at start-up.
struct TRestoredJobList {
    TSavedJobList List;                 // the jobs that come back and the window's choices
    std::vector<std::string> LeftOut;   // the sources of jobs left out because they are gone
};

// After a crash (the list not ClosedNormally) every job comes back, after a normal exit the jobs
// not converted; a job that was converting is waiting again. A job whose source is no longer usable
// (ASourceUsable false) is left out and named. The current row follows its job (the nearest row
// when that job was left out). Nothing comes back (an empty list) when no job remains.
TRestoredJobList JobsToRestore(const TSavedJobList& ASaved,
                               const std::function<bool(const std::string& ASource)>& ASourceUsable);

// The one message naming the jobs left out; "" when none was.
std::string LeftOutMessage(const std::vector<std::string>& ALeftOut);
// The one message about a list that could not be read; "" when it was read or there was none.
std::string UnreadableListMessage(const TJobListReading& AReading);

// The state's name in the file ("waiting", "converting", "converted", "failed", "stopped", "interrupted").
const char* JobStateName(TJobState AState);

}  // namespace vidorra
