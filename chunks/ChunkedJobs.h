// The chunked jobs of one conversion run (ChunkPlan.h): for each, its work folder held for the run,
// its record, the seams its chunk tasks hand their picture clocks through, and the source of
// pieces for the task that writes its output. Chunk tasks run one after another within a job (a
// chunk waits for the one before it when they run at once); a finished chunk's piece enters the
// record at its task's notice, so that a run that dies goes on from there next time, and the
// work folder goes once the job's output is complete. The output task is queued before its
// chunks and takes each piece as its chunk finishes, making the sound meanwhile.
//
// Threads: the seams and the piece sources are called on the encoder's workers; everything else
// on the thread that runs the conversion (the user-interface thread, vidorra-cli's main thread).
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ChunkPlan.h"
#include "FFmpegChunks.h"
#include "ResumeRecord.h"
#include "WorkFolder.h"

namespace vidorra {

class TActionHistory;

// Where a chunked job starts in this run.
struct TChunkStart {
    int Done = 0;                 // chunks finished by earlier runs (its pieces are kept)
    int Count = 0;                // chunks in all
    std::string StartedAgain;     // why the job's earlier pieces were thrown away ("" when kept or none)
    std::vector<int> ToConvert;   // the chunks this run converts, in order
    bool Resumes() const { return Done > 0; }
    // The share of the job the kept pieces stand for, 0..100 (by time).
    int Percent = 0;
};

class TChunkedJobs {
public:
    TChunkedJobs();
    ~TChunkedJobs();
    TChunkedJobs(const TChunkedJobs&) = delete;
    TChunkedJobs& operator=(const TChunkedJobs&) = delete;

    // Takes job AJob (its name AName for the history's lines) into the run with APlan: holds its
    // work folder (beside AOutputFile), reads its record and keeps the finished pieces when the
    // source and settings are those they were made with (ARestart: never); otherwise the pieces
    // go and the history says why. Nothing when the work folder cannot be held or made (another
    // process converts the job: the job then converts whole, and the history says so).
    std::optional<TChunkStart> Prepare(int AJob, const std::string& AName, const TChunkPlan& APlan,
                                       const std::string& AOutputFile, const TSourceIdentity& ASource,
                                       const TSettingsPrint& ASettings, bool ARestart, TActionHistory& AHistory);

    // Takes job AJob, fitted into a size, into the run: its work folder holds its two-pass
    // statistics (StatsPrefix) so that a run that dies in its second pass or a further attempt
    // goes on without its first pass. True when that first pass is kept (the history says so);
    // nothing when the work folder cannot be held (the statistics then go to the temporary folder).
    std::optional<bool> PrepareSized(int AJob, const std::string& AName, const std::string& AOutputFile,
                                     const TSourceIdentity& ASource, const TSettingsPrint& ASettings, bool ARestart,
                                     TActionHistory& AHistory);
    // The prefix of a sized job's statistics files in its work folder.
    std::string StatsPrefix(int AJob) const;
    // A sized job's first pass ended: when finished, the record keeps it.
    void FirstPassEnded(int AJob, bool AFinished, TActionHistory& AHistory);

    bool Has(int AJob) const;
    // Some job of the run is converted in chunks (not only sized jobs' statistics).
    bool AnyJoins() const;
    // AJob is converted in chunks and some of them are not finished yet.
    bool PiecesPending(int AJob) const;
    const TChunkPlan* Plan(int AJob) const;
    // The piece chunk AChunk of AJob is written to.
    std::string PieceFile(int AJob, int AChunk) const;
    std::shared_ptr<TChunkSeam> Seam(int AJob, int AChunk);
    // The run converts only AChunks of AJob (another machine's share of it): a chunk whose clock
    // must come from a chunk before it that is neither kept nor among them cannot start.
    void ConvertOnly(int AJob, const std::vector<int>& AChunks);
    std::shared_ptr<TPieceSource> Pieces(int AJob);

    // A chunk task's notice: a finished chunk's piece enters the record (written at once); one
    // that did not finish ends the job's later chunks and its output (they end as stopped).
    void ChunkEnded(int AJob, int AChunk, bool AFinished, TActionHistory& AHistory);
    // The output task's notice: a complete output ends the job's pieces and work folder.
    void OutputEnded(int AJob, bool AFinished);
    // The chunks of AJob finished (this run or before), and in all.
    int ChunksDone(int AJob) const;
    int ChunkCount(int AJob) const;
    // The share of AJob's length its finished chunks cover, 0..100.
    int DonePercent(int AJob) const;
    // The share earlier runs had done when this run goes on from their pieces; -1 when it does not.
    int ResumedPercent(int AJob) const;
    // Wakes every chunk and output waiting on another (a stop): they end without converting.
    void Stop();
    // The run has ended: the work folders are let go; those of sized jobs whose output is complete
    // are removed.
    void Reset();

    // A line for the events log (AHistory) about a chunked job, also handed to OnNote
    // (vidorra-cli prints it).
    void Note(TActionHistory& AHistory, const std::string& AText) const;
    std::function<void(const std::string& AText)> OnNote;

private:
    struct TJob;
    class TSeam;
    class TSource;
    TJob* Find(int AJob) const;
    // Holds AJob's work folder and reads its record; a record for another source or other settings
    // (or any with ARestart) is thrown away with its pieces and a line, and a fresh one written.
    // Nothing when the folder cannot be held or the record written (said in the history).
    std::unique_ptr<TJob> OpenJob(const std::string& AName, const std::string& AOutputFile, int AChunkCount,
                                  const TSourceIdentity& ASource, const TSettingsPrint& ASettings, bool ARestart,
                                  TActionHistory& AHistory, std::string& AStartedAgain);
    // Waits (under ALock) until AReady, the run's stop or AStopped; false on a stop.
    bool WaitFor(std::unique_lock<std::mutex>& ALock, const std::function<bool()>& AStopped,
                 const std::function<bool()>& AReady);

    mutable std::mutex FLock;  // guards each job's clocks and results (seams, sources)
    std::condition_variable FChanged;
    std::map<int, std::unique_ptr<TJob>> FJobs;
    bool FStopped = false;
};

}  // namespace vidorra
