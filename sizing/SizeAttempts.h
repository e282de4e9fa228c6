// The jobs of one conversion that are fitted into a size, attempt by attempt. A sized job is
// converted in two passes (the first only writes the encoder's statistics); its output is then
// measured. One that came out over its target, or under the band's lower share, is converted
// again from the same statistics with the measured excess (or shortfall) taken off the picture's
// bit rate. Each further attempt writes beside the output and replaces it only when it is the
// better result, so the output's own name always holds the best attempt so far. A job whose
// attempts are over with every one over its size hands over no file: its output is removed. A
// best attempt left under the band, once no attempt would help, is handed over as the encoder
// made it: a size is a limit, and bytes of nothing added to reach it would only be uploaded,
// mailed and stored. Every result is noted in the action history (the events log).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TargetSize.h"

class QTemporaryDir;

namespace vidorra {

class TActionHistory;
class TErrorReporter;

struct TSizedJob {
    int Job = -1;                 // index in the job list
    std::string Name;             // the source's file name, for the notes
    std::string OutputFile;       // the output's own name
    TSizeRequest Request;
    std::string StatsPrefix;      // the two-pass statistics files of the job
    int BitRate = 0;              // the picture's bit rate of the latest attempt
    int Attempts = 0;             // attempts started
    std::vector<TSizeAttempt> Results;  // the attempts that ended, oldest first
    std::string AttemptOutput;    // where the latest attempt writes: the output, later beside it
    std::int64_t BestBytes = -1;  // what the output's own name holds (-1: nothing of this run)
    int NextBitRate = 0;          // above 0: another attempt is wanted at this rate
    bool Missed = false;          // its attempts are over and none fits the target: its output was removed
    // The measured loudness of the job's sound, as the task that measured it handed it over
    // (TConversionEncoder::LoudnessMeasures): every further attempt is given it, so that the
    // sound is measured once per run. Empty until a task of the job measured it.
    std::string LoudnessMeasures;
};

// A file's size in bytes; -1 when it cannot be read.
std::int64_t FileBytes(const std::string& AFileName);
// Removes a file, quietly when it is not there.
void RemoveFile(const std::string& AFileName);

class TSizeAttempts {
public:
    TSizeAttempts();
    ~TSizeAttempts();
    TSizeAttempts(const TSizeAttempts&) = delete;
    TSizeAttempts& operator=(const TSizeAttempts&) = delete;

    // A new conversion: the jobs and the statistics of the last one go.
    void Reset();
    // Where a job's statistics files go (a private temporary folder of this conversion, made on
    // first use). Raises std::runtime_error when no such folder can be made.
    std::string StatsPrefix(int AJob);
    // The statistics files go; the jobs' results stay to be read.
    void RemoveStatistics();

    // A job whose first attempt (at its BitRate) has been queued; the plan is noted.
    void AddJob(TSizedJob AJob, TActionHistory& AHistory);
    TSizedJob* FindJob(int AJob);
    const TSizedJob* FindJob(int AJob) const;
    const std::vector<TSizedJob>& Jobs() const { return FJobs; }
    std::vector<TSizedJob>& Jobs() { return FJobs; }

    // The next attempt of AJob is queued at its NextBitRate: the file it writes, beside the output.
    std::string QueueAttempt(TSizedJob& AJob);

    // The latest attempt of AJob ended; AFinished when it converted to its end, AFailed when an
    // error ended it. Its file is measured and judged, kept when it is the better result, and the
    // next step decided: done, another attempt, or missed (reported). A further attempt
    // that failed ends the job's attempts with the best of the earlier ones.
    void AttemptEnded(int AJob, bool AFinished, bool AFailed, TActionHistory& AHistory, TErrorReporter& AReporter);

    bool WantsAnotherAttempt() const;
    bool AnyMissed() const;

    // Each note as it is written to the history (vidorra-cli prints them).
    std::function<void(const std::string& ANote)> OnNote;

private:
    void Note(TActionHistory& AHistory, const std::string& AText);
    // Decides what follows an attempt that gave AResult bytes at ABitRate.
    void PlanNext(TSizedJob& AJob, std::int64_t AResult, TActionHistory& AHistory, TErrorReporter& AReporter);
    // No further attempt: the best result stays as it came (inside the band, or under it;
    // ASaturated: the picture takes no more) or is removed and reported (over the target).
    void EndAttempts(TSizedJob& AJob, bool ASaturated, TActionHistory& AHistory, TErrorReporter& AReporter);

    std::vector<TSizedJob> FJobs;
    std::unique_ptr<QTemporaryDir> FStatsFolder;
};

}  // namespace vidorra
