// What the progress display shows while the encoder converts: the gauge of the current task, the
// gauge of the whole run and the title line, computed from the encoder's progress reports.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ConversionBuilder.h"
#include "FFEncoderTypes.h"
#include "VideoFile.h"

namespace vidorra {

class TCatalogue;
struct TConversionState;

// The engine's current position before any stream has one: 10^10 seconds in microseconds.
inline constexpr std::int64_t NoPositionYet = 10'000'000'000'000'000;

// The title line when a conversion starts.
inline constexpr const char* ConvertingText = "Converting...";

// Progress of the current task, 0..100: CurrentDuration x 100 / TotalDuration, truncated. The
// engine reports an undetermined total (-1) and, before the first frame, a start value of 10^16;
// both show 0, and the gauge is held within 0..100.
int ProgressCurrent(const TProgressInfo& AInfo);

// Progress of the whole run, 0..100: each of ATaskCount tasks contributes an equal share, the
// finished ones (those before TaskIndex) in full and the current one by its fraction, rounded to
// the nearest integer (ties to even).
int ProgressTotal(const TProgressInfo& AInfo, int ATaskCount);

// The output task of a job converted in chunks reports while it waits for its chunks: those
// reports are not the run's progress (the chunks' are).
bool AwaitsItsPieces(const TConversionState& AState, int ATaskIndex);
// Where task ATaskIndex stands in the run's order for the run's gauge: a job's output task,
// queued before its chunks, counts after them.
int ProgressOrder(const TConversionState& AState, int ATaskIndex);

// Converting "<source name>" to "<name of the file written>": for the job of the reported task
// (TaskRoleOf), its destination title and its format's extension; in a merge (AState.Merged), the
// job whose segment is being read (the report's file index) and the merged output ("Joined.mp4").
// A sized job's first pass is "Analysing "<source>" for "<output>" (pass 1 of 2)", its second
// adds " (pass 2 of 2)", and a further attempt reads "Fitting "<source>" into <size> (attempt 2
// of 3)"; a job that goes on from an earlier run's pieces reads "Resuming "<source>" at 63 %". Nothing when that
// job lies outside the list, which may have changed after an error closed the progress display,
// and for a merge's final report (it reads no segment). While a task measures its sound before it
// converts (AInfo.Measuring): "Measuring loudness of "<source>"" (in a merge, of the segment's source).
std::optional<std::string> ConvertingTitle(const TProgressInfo& AInfo, const TJobList& AJobs,
                                           const TCatalogue& ACatalogue, const TConversionState& AState);

// "Converting 3 files: a.wav, b.wav, c.wav": the sources of the jobs AJobIndexes (the jobs of the
// tasks converting at once), in that order; indexes outside the list are left out.
std::string ConvertingFilesTitle(const std::vector<int>& AJobIndexes, const TJobList& AJobs);

// The displayed state, updated report by report.
//
// One task at a time (the run's SimultaneousTasks is 1, or a merge): the gauges and the title are
// those above, for the reported task; while it measures its loudness the first gauge shows the
// measure and the second counts nothing of the task converted yet. Several tasks at once: the first gauge shows the running
// tasks together (the media they have converted over their lengths), the second the whole run by
// duration (each task weighs its length, from its reports or else its job's trimmed length;
// ended tasks count in full), and the title names the running tasks' sources
// (ConvertingFilesTitle). The chunks of one job running at once are that job: one title, and the
// first gauge shows the job (its finished chunks and the running ones' positions). When one job
// runs (or none beside the one whose end is reported), it says
// "Converting ... to ..." (or "Measuring loudness of ...") for it. A task measuring its loudness
// runs with nothing converted yet.
class TProgressDisplay {
public:
    int Current = 0;
    int Total = 0;
    std::string Title = ConvertingText;

    void Reset() { *this = TProgressDisplay{}; }
    // A further stage of the run has been queued (a sized job's further attempts): its tasks count
    // from 0 again, and until their first report the title names the stage's first task.
    void StageStarted(const TJobList& AJobs, const TCatalogue& ACatalogue, const TConversionState& AState);
    void Update(const TProgressInfo& AInfo, int ATaskCount, const TJobList& AJobs, const TCatalogue& ACatalogue,
                const TConversionState& AState);
    // A task's termination notice: it runs no more and counts in full.
    void TaskEnded(int ATaskIndex);
    // The tasks converting at once at the latest report, in task order (several at once only).
    std::vector<int> RunningTasks() const;
    // The share of the run done, 0..1, before the second gauge rounds it (several at once only).
    double RunFraction() const { return FRunFraction; }

private:
    struct TTaskShare {
        std::int64_t Position = 0;  // microseconds converted
        std::int64_t Length = -1;   // microseconds; -1 unknown
        bool Running = false;
        bool Ended = false;
    };
    void UpdateSeveral(const TProgressInfo& AInfo, int ATaskCount, const TJobList& AJobs, const TCatalogue& ACatalogue,
                       const TConversionState& AState);
    double SeveralRunFraction(int ATaskCount, const TJobList& AJobs, const TConversionState& AState) const;
    // A job in chunks: the share of it done, its running chunks' positions counted; nothing for
    // any other job.
    std::optional<double> ChunkedJobFraction(int AJob, const TConversionState& AState) const;

    std::map<int, TTaskShare> FTasks;  // by task index, as reported
    double FRunFraction = 0;
};

}  // namespace vidorra
