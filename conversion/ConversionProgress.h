// What the progress display shows while the encoder converts: the gauge of the current task, the
// gauge of the whole run and the title line, computed from the encoder's progress reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

// Converting "<source name>" to "<name of the file written>": for the job of the reported task
// (TaskRoleOf), its destination title and its format's extension; in a merge (AState.Merged), the
// job whose segment is being read (the report's file index) and the merged output ("Joined.mp4").
// A sized job's first pass is "Analysing "<source>" for "<output>" (pass 1 of 2)", its second
// adds " (pass 2 of 2)", and a further attempt reads "... again to fit <size>". Nothing when that
// job lies outside the list, which may have changed after an error closed the progress display,
// and for a merge's final report (it reads no segment).
std::optional<std::string> ConvertingTitle(const TProgressInfo& AInfo, const TJobList& AJobs,
                                           const TCatalogue& ACatalogue, const TConversionState& AState);

// The displayed state, updated report by report.
struct TProgressDisplay {
    int Current = 0;
    int Total = 0;
    std::string Title = ConvertingText;

    void Reset() { *this = TProgressDisplay{}; }
    void Update(const TProgressInfo& AInfo, int ATaskCount, const TJobList& AJobs, const TCatalogue& ACatalogue,
                const TConversionState& AState);
};

}  // namespace vidorra
