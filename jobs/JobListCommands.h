// The job list's commands without a grid: exchanging, removing and moving jobs, giving every job
// the current format, and taking the format of a clicked job. Rows are grid rows: row r (from 1)
// shows job r - 1, row 0 is the header.
#pragma once

#include "VideoFile.h"

namespace vidorra {

class TCatalogue;

// Grid row of a job index and back; the one place that maps rows to jobs.
inline int JobIndexOfRow(int ARow) { return ARow - 1; }
inline int RowOfJobIndex(int AIndex) { return AIndex + 1; }
// The grid's row count: the jobs plus the header row.
inline int GridRowCount(const TJobList& AJobs) { return static_cast<int>(AJobs.size()) + 1; }

// Every field of job A takes the value of job B and the other way round.
void ExchangeJobs(TJobList& AJobs, int AIndexA, int AIndexB);

enum class TRemoveResult { rrNothing, rrClearAll, rrRemoveJob };

// What Remove on the current row does: nothing on an empty list (or a row that shows no job);
// Clear All with exactly one job (the caller also disables the job commands); otherwise job
// ARow - 1 goes (RemoveJobOfRow) and the later jobs move up with all their fields.
TRemoveResult RemoveOutcome(const TJobList& AJobs, int ARow);
void RemoveJobOfRow(TJobList& AJobs, int ARow);

// Move Down / Move Up on the current row: the row that becomes current, or ARow when nothing moves
// (fewer than two jobs, the last row for Move Down, row 1 for Move Up).
int MoveJobDown(TJobList& AJobs, int ARow);
int MoveJobUp(TJobList& AJobs, int ARow);

// "Apply to all" set: every job takes the current profile and format and is re-estimated.
void ApplyCurrentFormatToAll(TJobList& AJobs, const TCatalogue& ACatalogue);

// A click on row ARow (above 0, showing a job): the current profile and format become that job's.
// False when the row shows no job, or a job whose format the catalogue does not have (the current
// pair stays, so that "Apply to all" never hands out a format that is not there).
bool TakeFormatOfRow(const TJobList& AJobs, int ARow, TCatalogue& ACatalogue);

}  // namespace vidorra
