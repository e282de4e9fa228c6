/*
 * Applies the list commands by grid row, mapping rows to indices only through JobIndexOfRow. The
 * remove, move and take commands check the row against the list's size first, so the header row or
 * a row past the last job changes nothing.
 */
#include "JobListCommands.h"

#include <utility>

#include "Catalogue.h"

namespace vidorra {

namespace {
bool ShowsJob(const TJobList& AJobs, int ARow) {
    // Row 0 gives index -1 and a row past the last job gives an index at or beyond the size;
    // ShowsJob rejects both.
    const int index = JobIndexOfRow(ARow);
    return index >= 0 && index < static_cast<int>(AJobs.size());
}
}  // namespace

void ExchangeJobs(TJobList& AJobs, int AIndexA, int AIndexB) { std::swap(AJobs.at(AIndexA), AJobs.at(AIndexB)); }

TRemoveResult RemoveOutcome(const TJobList& AJobs, int ARow) {
    if (AJobs.empty()) return TRemoveResult::rrNothing;
    // With one job left, the outcome is Clear All, whatever row is current.
    if (AJobs.size() == 1) return TRemoveResult::rrClearAll;
    return ShowsJob(AJobs, ARow) ? TRemoveResult::rrRemoveJob : TRemoveResult::rrNothing;
}

void RemoveJobOfRow(TJobList& AJobs, int ARow) {
    if (ShowsJob(AJobs, ARow)) AJobs.erase(AJobs.begin() + JobIndexOfRow(ARow));
}

int MoveJobDown(TJobList& AJobs, int ARow) {
    const int rows = GridRowCount(AJobs);
    // A row moves down only when the row below shows a job. With 3 jobs, rows is 4, so rows 1 and
    // 2 move and row 3 does not.
    if (AJobs.size() < 2 || ARow < 1 || ARow >= rows - 1) return ARow;
    ExchangeJobs(AJobs, JobIndexOfRow(ARow), JobIndexOfRow(ARow) + 1);
    return ARow + 1;
}

int MoveJobUp(TJobList& AJobs, int ARow) {
    if (AJobs.size() < 2 || ARow <= 1 || !ShowsJob(AJobs, ARow)) return ARow;
    ExchangeJobs(AJobs, JobIndexOfRow(ARow) - 1, JobIndexOfRow(ARow));
    return ARow - 1;
}

void ApplyCurrentFormatToAll(TJobList& AJobs, const TCatalogue& ACatalogue) {
    for (TVideoFile& job : AJobs) {
        job.ProfileInd = ACatalogue.CurrentProfileIndex;
        job.FormatInd = ACatalogue.CurrentFormatIndex;
        // Each job is re-estimated with its new format.
        EstimateSize(job, ACatalogue);
    }
}

bool TakeFormatOfRow(const TJobList& AJobs, int ARow, TCatalogue& ACatalogue) {
    if (!ShowsJob(AJobs, ARow)) return false;
    const TVideoFile& job = AJobs[JobIndexOfRow(ARow)];
    // When JobFormat gives no format for the job's pair, this returns false before the current
    // pair is changed.
    if (!JobFormat(job, ACatalogue)) return false;
    ACatalogue.CurrentProfileIndex = job.ProfileInd;
    ACatalogue.CurrentFormatIndex = job.FormatInd;
    return true;
}

}  // namespace vidorra
