/*
 * Keeps, for one conversion run, each chunked or sized job's work folder, its lock, its resume
 * record and its results by chunk, in FJobs keyed by the job's number. Prepare or PrepareSized
 * opens a job through OpenJob, which holds the folder and either keeps the record or starts a
 * fresh one. Each chunk task then gets a TSeam, which gives it the picture clock to start with and
 * takes its result back. ChunkEnded confirms the piece, and a TSource hands confirmed pieces in
 * order to the output task. Seams and sources run on worker threads and share Results, Confirmed,
 * Broken, Scan and SeamClocks under FLock, waking one another through FChanged; Stop and Reset end
 * every wait.
 */
#include "ChunkedJobs.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "ActionHistory.h"

namespace vidorra {

namespace {

// Removes what the program put in a work folder it holds (its lock stays).
void ClearWorkFolder(const std::string& AFolder) {
    // Hidden files are listed so that names beginning with a dot are seen. Only the record and
    // names beginning "chunk-" or ".chunk-" are removed; other files in the folder are left.
    QDir dir(QString::fromStdString(AFolder));
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name == RecordFileName || name.startsWith("chunk-") || name.startsWith(".chunk-")) dir.remove(name);
}

// A piece counts as present only when it is a regular file with at least one byte. An empty file
// left by a run that died counts as missing, so its chunk is converted again.
bool PieceThere(const std::string& APath) {
    const QFileInfo info(QString::fromStdString(APath));
    return info.isFile() && info.size() > 0;
}

}  // namespace

// Results and Confirmed are sized to the plan's chunk count by Prepare. Converted is filled only
// by ConvertOnly, and while it is empty every chunk counts as converted by this run.
struct TChunkedJobs::TJob {
    std::string Name;
    TChunkPlan Plan;
    std::string Folder;
    std::unique_ptr<TWorkFolderLock> Lock;
    TResumeRecord Record;
    std::vector<std::optional<TChunkResult>> Results;  // by chunk: what its piece holds
    std::vector<bool> Confirmed;  // by chunk: its piece is in place (recorded)
    bool Broken = false;          // a chunk did not finish: the job's output is not written
    int ResumedPercent = -1;      // the share earlier runs had done, when this run goes on from it
    bool Sized = false;           // fitted into a size: the work folder holds two-pass statistics
    bool Complete = false;        // a sized job's output is written: its folder goes at the run's end
    // The clocks at the job's seams, found from its pictures' times so that its chunks need not
    // wait for one another; without them each chunk takes the clock the one before it ended with.
    enum class TScan { NotYet, Running, Found, NotFound } Scan = TScan::NotYet;
    std::vector<bool> Converted;  // the chunks this run converts, when it converts only some (ConvertOnly)
    std::vector<TPictureClock> SeamClocks;  // Found: the clock chunk k + 1 starts with at [k] (up to the last picture)
};

// Chunk 0 starts at a default clock. A later chunk takes the clock the seam scan found at its
// start, or else waits for the chunk before it to end and takes that chunk's End clock. A null
// result means the chunk cannot start: the run or task stopped, the job broke, or the chunk before
// it is not converted here.
class TChunkedJobs::TSeam : public TChunkSeam {
public:
    TSeam(TChunkedJobs& AOwner, int AJob, int AChunk) : FOwner(AOwner), FJob(AJob), FChunk(AChunk) {}
    std::optional<TPictureClock> StartClock(const std::function<bool()>& AStopped, const TClockScan& AScan) override {
        std::unique_lock lock(FOwner.FLock);
        TJob* job = FOwner.Find(FJob);
        if (!job) return std::nullopt;
        if (FChunk == 0) return TPictureClock{};
        // The job's seams are scanned once, by the first chunk that asks; the others wait for it.
        if (AScan && job->Scan == TJob::TScan::NotYet) {
            job->Scan = TJob::TScan::Running;
            // The seams are the starts of chunks 1 to n-1. With three chunks starting at 0, 20 s
            // and 40 s, seams is {20 s, 40 s}, and SeamClocks[0] becomes chunk 1's clock.
            std::vector<std::int64_t> seams;
            for (std::size_t k = 1; k < job->Plan.Chunks.size(); ++k) seams.push_back(job->Plan.Chunks[k].Start);
            // The lock is dropped while scanning, so other chunks' Ended calls and the output's
            // piece reads are not held up. Running stops a second asker from starting its own
            // scan.
            lock.unlock();
            std::optional<std::vector<TPictureClock>> clocks = AScan(seams, AStopped);
            lock.lock();
            // A scan that fails or is stopped leaves NotFound, so every chunk falls back to
            // waiting on the chunk before it.
            job->Scan = clocks ? TJob::TScan::Found : TJob::TScan::NotFound;
            if (clocks) job->SeamClocks = std::move(*clocks);
            FOwner.FChanged.notify_all();
        }
        // Chunks that ask while the scan runs wait here until it is no longer Running. False means
        // the run or this task was stopped.
        if (!FOwner.WaitFor(lock, AStopped, [&] { return job->Scan != TJob::TScan::Running; })) return std::nullopt;
        // A seam past the last picture has no clock found: its chunk, without pictures, waits.
        if (job->Scan == TJob::TScan::Found && static_cast<std::size_t>(FChunk - 1) < job->SeamClocks.size())
            return job->SeamClocks[static_cast<std::size_t>(FChunk - 1)];
        // Fallback: chunk k needs the clock chunk k - 1 ended with, at Results[k - 1].
        const auto before = static_cast<std::size_t>(FChunk - 1);
        // If this run converts only some chunks and the one before is neither kept nor among them,
        // its result never arrives. The chunk gives up at once instead of waiting for it.
        if (!job->Results[before] && !job->Converted.empty() && !job->Converted[before]) return std::nullopt;
        // A broken job yields no clock, so this chunk ends as stopped rather than converting from
        // a wrong clock.
        if (!FOwner.WaitFor(lock, AStopped, [&] { return job->Broken || job->Results[before].has_value(); }) ||
            job->Broken)
            return std::nullopt;
        return job->Results[before]->End;
    }
    // The result is stored here, before ChunkEnded runs, so the next chunk can take its clock
    // early. ChunkEnded treats a finished chunk with no result stored here as failed.
    void Ended(const TChunkResult& AResult) override {
        {
            std::lock_guard lock(FOwner.FLock);
            if (TJob* job = FOwner.Find(FJob)) job->Results[static_cast<std::size_t>(FChunk)] = AResult;
        }
        FOwner.FChanged.notify_all();
    }

private:
    TChunkedJobs& FOwner;
    int FJob;
    int FChunk;
};

class TChunkedJobs::TSource : public TPieceSource {
public:
    TSource(TChunkedJobs& AOwner, int AJob) : FOwner(AOwner), FJob(AJob) {}
    // The count is every chunk of the job, finished or not. Piece blocks until the asked one is
    // ready.
    std::size_t Count() const override {
        const TJob* job = FOwner.Find(FJob);
        return job ? job->Results.size() : 0;
    }
    std::optional<TJoinedPiece> Piece(std::size_t AIndex, const std::function<bool()>& AStopped) override {
        std::unique_lock lock(FOwner.FLock);
        TJob* job = FOwner.Find(FJob);
        if (!job || AIndex >= job->Results.size()) return std::nullopt;
        // The wait is on Confirmed, not Results. A stored result means only that the encoder
        // ended; the piece is handed out only after ChunkEnded has recorded it as finished.
        if (!FOwner.WaitFor(lock, AStopped, [&] { return job->Broken || job->Confirmed[AIndex]; }) || job->Broken)
            return std::nullopt;
        return TJoinedPiece{job->Folder + "/" + PieceFileName(static_cast<int>(AIndex), job->Plan.PieceExtension),
                            *job->Results[AIndex]};
    }

private:
    TChunkedJobs& FOwner;
    int FJob;
};

// Waits in slices of 50 ms so that AStopped is polled. True only when AReady holds and the run has
// not been stopped; a run stop returns false even if AReady also holds.
bool TChunkedJobs::WaitFor(std::unique_lock<std::mutex>& ALock, const std::function<bool()>& AStopped,
                           const std::function<bool()>& AReady) {
    // The task's stop is asked for now and then: a stop of the encoder alone wakes no one here.
    while (!FStopped && !AReady()) {
        if (AStopped && AStopped()) return false;
        FChanged.wait_for(ALock, std::chrono::milliseconds(50));
    }
    return !FStopped;
}

TChunkedJobs::TChunkedJobs() = default;
// Stopping wakes any worker still waiting on this object before it goes.
TChunkedJobs::~TChunkedJobs() { Stop(); }

void TChunkedJobs::Note(TActionHistory& AHistory, const std::string& AText) const {
    AHistory.AddHistoryLine(AText);
    if (OnNote) OnNote(AText);
}

TChunkedJobs::TJob* TChunkedJobs::Find(int AJob) const {
    const auto it = FJobs.find(AJob);
    return it == FJobs.end() ? nullptr : it->second.get();
}

std::unique_ptr<TChunkedJobs::TJob> TChunkedJobs::OpenJob(const std::string& AName, const std::string& AOutputFile,
                                                         int AChunkCount, const TSourceIdentity& ASource,
                                                         const TSettingsPrint& ASettings, bool ARestart,
                                                         TActionHistory& AHistory, std::string& AStartedAgain) {
    auto job = std::make_unique<TJob>();
    job->Name = AName;
    job->Folder = WorkFolderFor(AOutputFile);
    job->Lock = std::make_unique<TWorkFolderLock>(job->Folder);
    if (!job->Lock->Held()) {
        Note(AHistory, "\"" + AName + "\" is converted whole: its work folder " + job->Folder +
                           " is in use by another conversion or cannot be made");
        return nullptr;
    }
    std::string unreadable;
    // With ARestart the old record is not read at all. An unreadable record sets AStartedAgain, so
    // the job starts again.
    std::optional<TResumeRecord> record = ARestart ? std::nullopt : ReadRecord(job->Folder, unreadable);
    if (!unreadable.empty()) AStartedAgain = "its record of the finished pieces could not be read: " + unreadable;
    else if (record) AStartedAgain = ChangeSince(*record, ASource, ASettings, AChunkCount);
    if (!record || !AStartedAgain.empty()) {
        // The folder is cleared on a restart or when the old record is thrown away. A first run
        // with no record and no restart leaves the folder as it is.
        if (ARestart || !AStartedAgain.empty() || record) ClearWorkFolder(job->Folder);
        // The fresh record lists no finished chunks, so every chunk is converted.
        record = TResumeRecord{ASource, ASettings, AChunkCount, {}};
        std::string error;
        if (!WriteRecord(job->Folder, *record, error)) {
            Note(AHistory, "\"" + AName + "\" is converted whole: its record cannot be written (" + error + ")");
            return nullptr;
        }
    }
    if (!AStartedAgain.empty()) Note(AHistory, "Conversion of \"" + AName + "\" starts again: " + AStartedAgain);
    job->Record = *record;
    return job;
}

std::optional<TChunkStart> TChunkedJobs::Prepare(int AJob, const std::string& AName, const TChunkPlan& APlan,
                                                 const std::string& AOutputFile, const TSourceIdentity& ASource,
                                                 const TSettingsPrint& ASettings, bool ARestart,
                                                 TActionHistory& AHistory) {
    const int count = static_cast<int>(APlan.Chunks.size());
    TChunkStart start;
    start.Count = count;
    std::unique_ptr<TJob> job =
        OpenJob(AName, AOutputFile, count, ASource, ASettings, ARestart, AHistory, start.StartedAgain);
    if (!job) return std::nullopt;
    job->Plan = APlan;
    job->Results.assign(static_cast<std::size_t>(count), std::nullopt);
    job->Confirmed.assign(static_cast<std::size_t>(count), false);
    // A piece counts when its record says so and its file is there.
    std::vector<TFinishedChunk> kept;
    // ParseRecord keeps each Index below the record's chunk count, and ChangeSince has matched
    // that count to this plan's, so the indices below stay in range. A recorded piece whose file
    // is gone or empty is dropped and converted again.
    for (const TFinishedChunk& chunk : job->Record.Done) {
        if (!PieceThere(job->Folder + "/" + chunk.File)) continue;
        job->Results[static_cast<std::size_t>(chunk.Index)] = chunk.Result;
        job->Confirmed[static_cast<std::size_t>(chunk.Index)] = true;
        kept.push_back(chunk);
    }
    // Only the kept pieces stay in the record; it is written again when a chunk ends.
    job->Record.Done = kept;
    for (int k = 0; k < count; ++k)
        if (!job->Confirmed[static_cast<std::size_t>(k)]) start.ToConvert.push_back(k);
    // For example, with 5 chunks of which 2 are kept, ToConvert has 3 entries and Done is 2.
    start.Done = count - static_cast<int>(start.ToConvert.size());
    std::lock_guard lock(FLock);
    // A Stop from an earlier run is cleared, so this job's waits do not end at once.
    FStopped = false;
    FJobs[AJob] = std::move(job);
    start.Percent = DonePercent(AJob);
    // ResumedPercent stays -1 unless at least one piece was kept.
    if (start.Resumes()) FJobs[AJob]->ResumedPercent = start.Percent;
    return start;
}

std::optional<bool> TChunkedJobs::PrepareSized(int AJob, const std::string& AName, const std::string& AOutputFile,
                                               const TSourceIdentity& ASource, const TSettingsPrint& ASettings,
                                               bool ARestart, TActionHistory& AHistory) {
    std::string startedAgain;
    // A sized job's record has one chunk, so a change in the chunk count never throws it away.
    std::unique_ptr<TJob> job = OpenJob(AName, AOutputFile, 1, ASource, ASettings, ARestart, AHistory, startedAgain);
    if (!job) return std::nullopt;
    job->Sized = true;
    // The first pass counts when its statistics are there too.
    const bool kept = job->Record.FirstPassDone && PieceThere(job->Folder + "/" + SizedStatsName + "-0.log");
    job->Record.FirstPassDone = kept;
    if (kept) Note(AHistory, "Resuming \"" + AName + "\" at its second pass: its first pass is kept");
    std::lock_guard lock(FLock);
    FStopped = false;
    FJobs[AJob] = std::move(job);
    return kept;
}

std::string TChunkedJobs::StatsPrefix(int AJob) const {
    const TJob* job = Find(AJob);
    return job ? job->Folder + "/" + SizedStatsName : std::string();
}

void TChunkedJobs::FirstPassEnded(int AJob, bool AFinished, TActionHistory& AHistory) {
    TJob* job = Find(AJob);
    if (!job || !job->Sized || !AFinished) return;
    job->Record.FirstPassDone = true;
    std::string error;
    // The record is written at once, so a run that dies in the second pass still keeps the first.
    if (!WriteRecord(job->Folder, job->Record, error))
        Note(AHistory, "The record of the first pass of \"" + job->Name + "\" cannot be written (" + error +
                           "): a conversion after this one starts the job again");
}

bool TChunkedJobs::Has(int AJob) const { return Find(AJob) != nullptr; }

bool TChunkedJobs::AnyJoins() const {
    // Sized jobs only keep statistics; any other job in the map is joined from pieces.
    return std::any_of(FJobs.begin(), FJobs.end(), [](const auto& AJob) { return !AJob.second->Sized; });
}

bool TChunkedJobs::PiecesPending(int AJob) const {
    const TJob* job = Find(AJob);
    if (!job || job->Sized) return false;
    std::lock_guard lock(FLock);
    return std::find(job->Confirmed.begin(), job->Confirmed.end(), false) != job->Confirmed.end();
}

const TChunkPlan* TChunkedJobs::Plan(int AJob) const {
    const TJob* job = Find(AJob);
    return job ? &job->Plan : nullptr;
}

std::string TChunkedJobs::PieceFile(int AJob, int AChunk) const {
    const TJob* job = Find(AJob);
    return job ? job->Folder + "/" + PieceFileName(AChunk, job->Plan.PieceExtension) : std::string();
}

std::shared_ptr<TChunkSeam> TChunkedJobs::Seam(int AJob, int AChunk) {
    return std::make_shared<TSeam>(*this, AJob, AChunk);
}

void TChunkedJobs::ConvertOnly(int AJob, const std::vector<int>& AChunks) {
    std::lock_guard lock(FLock);
    TJob* job = Find(AJob);
    if (!job) return;
    // Each call replaces the earlier choice; indices outside the job's chunks are ignored.
    job->Converted.assign(job->Results.size(), false);
    for (const int k : AChunks)
        if (k >= 0 && static_cast<std::size_t>(k) < job->Converted.size()) job->Converted[static_cast<std::size_t>(k)] = true;
}

std::shared_ptr<TPieceSource> TChunkedJobs::Pieces(int AJob) { return std::make_shared<TSource>(*this, AJob); }

void TChunkedJobs::ChunkEnded(int AJob, int AChunk, bool AFinished, TActionHistory& AHistory) {
    TJob* job = Find(AJob);
    if (!job || AChunk < 0 || AChunk >= static_cast<int>(job->Results.size())) return;
    const auto k = static_cast<std::size_t>(AChunk);
    {
        std::lock_guard lock(FLock);
        // Whether the chunk failed or was reported finished without a result from Ended, the job
        // is marked Broken. Waiting later chunks and the output source then give up.
        if (!AFinished || !job->Results[k]) {
            job->Broken = true;
            job->Results[k].reset();
        } else {
            job->Confirmed[k] = true;
            // Done is appended in the order chunks finish, not by index.
            job->Record.Done.push_back({AChunk, PieceFileName(AChunk, job->Plan.PieceExtension), *job->Results[k]});
        }
    }
    FChanged.notify_all();
    // A failed chunk adds nothing to the record, so it is not rewritten.
    if (!AFinished) return;
    std::string error;
    if (!WriteRecord(job->Folder, job->Record, error))
        Note(AHistory, "The record of the finished pieces of \"" + job->Name + "\" cannot be written (" +
                                error + "): a conversion after this one starts the job again");
}

void TChunkedJobs::OutputEnded(int AJob, bool AFinished) {
    TJob* job = Find(AJob);
    if (!job || !AFinished) return;
    // A sized job's further attempts still read its statistics.
    if (job->Sized) {
        job->Complete = true;
        return;
    }
    const std::string folder = job->Folder;
    // The lock is released before the folder is removed.
    job->Lock.reset();
    RemoveWorkFolder(folder);
}

int TChunkedJobs::ChunksDone(int AJob) const {
    std::lock_guard lock(FLock);
    const TJob* job = Find(AJob);
    return job ? static_cast<int>(std::count(job->Confirmed.begin(), job->Confirmed.end(), true)) : 0;
}

int TChunkedJobs::ChunkCount(int AJob) const {
    const TJob* job = Find(AJob);
    return job ? static_cast<int>(job->Plan.Chunks.size()) : 0;
}

int TChunkedJobs::ResumedPercent(int AJob) const {
    const TJob* job = Find(AJob);
    return job ? job->ResumedPercent : -1;
}

int TChunkedJobs::DonePercent(int AJob) const {
    const TJob* job = Find(AJob);
    if (!job || job->Plan.Length <= 0) return 0;
    std::int64_t done = 0;
    for (std::size_t k = 0; k < job->Plan.Chunks.size(); ++k) {
        if (!job->Confirmed[k]) continue;
        const TChunkWindow& w = job->Plan.Chunks[k];
        // For example, Length 60 s, chunks [0, 20 s), [20 s, 40 s) and [40 s, end), with chunks 0
        // and 2 confirmed: done is 40 s and the share is 40 * 100 / 60 = 66.
        done += (w.End == AV_NOPTS_VALUE ? job->Plan.Length : w.End) - w.Start;
    }
    return static_cast<int>(std::clamp<std::int64_t>(done * 100 / job->Plan.Length, 0, 100));
}

void TChunkedJobs::Stop() {
    {
        std::lock_guard lock(FLock);
        FStopped = true;
    }
    FChanged.notify_all();
}

// Stop first wakes any waiting worker. Only complete sized jobs lose their folders here, because
// chunked jobs remove theirs in OutputEnded. Clearing FJobs destroys each job and lets its lock
// go, so unfinished jobs' folders stay for the next run.
void TChunkedJobs::Reset() {
    Stop();
    std::lock_guard lock(FLock);
    for (auto& [index, job] : FJobs)
        if (job->Sized && job->Complete) {
            job->Lock.reset();
            RemoveWorkFolder(job->Folder);
        }
    FJobs.clear();
}

}  // namespace vidorra
