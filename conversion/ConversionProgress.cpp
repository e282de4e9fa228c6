#include "ConversionProgress.h"

#include <algorithm>

#include "Catalogue.h"
#include "PictureGeometry.h"
#include "TargetSize.h"

namespace vidorra {

namespace {

bool HasPosition(const TProgressInfo& AInfo) {
    return AInfo.TotalDuration > 0 && AInfo.CurrentDuration > 0 && AInfo.CurrentDuration < NoPositionYet;
}

// The share of the current task that is done, 0..1 (0 while the total is unknown).
double TaskFraction(const TProgressInfo& AInfo) {
    if (!HasPosition(AInfo)) return 0;
    return std::min(1.0, static_cast<double>(AInfo.CurrentDuration) / static_cast<double>(AInfo.TotalDuration));
}

}  // namespace

int ProgressCurrent(const TProgressInfo& AInfo) {
    if (!HasPosition(AInfo)) return 0;
    const std::int64_t percent = AInfo.CurrentDuration * 100 / AInfo.TotalDuration;
    return static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
}

int ProgressTotal(const TProgressInfo& AInfo, int ATaskCount) {
    if (ATaskCount <= 0) return 0;
    const double share = 100.0 / ATaskCount;
    const double total = share * TaskFraction(AInfo) + share * std::max(0, AInfo.TaskIndex);
    return std::clamp(NearestInt(std::min(total, 100.0)), 0, 100);
}

std::optional<std::string> ConvertingTitle(const TProgressInfo& AInfo, const TJobList& AJobs,
                                           const TCatalogue& ACatalogue, std::optional<TTaskRole> ARole) {
    const TTaskRole role = ARole.value_or(TTaskRole{AInfo.TaskIndex, TTaskKind::tkConvert});
    if (role.Job < 0 || static_cast<std::size_t>(role.Job) >= AJobs.size()) return std::nullopt;
    const TVideoFile& job = AJobs[static_cast<std::size_t>(role.Job)];
    const TFormat* format = JobFormat(job, ACatalogue);
    const std::string extension = format ? format->FormatExt : std::string();
    const std::string source = "\"" + job.SourceTitleExt + "\"";
    const std::string output = "\"" + job.DestinationTitle + extension + "\"";
    switch (role.Kind) {
        case TTaskKind::tkAnalyse: return "Analysing " + source + " for " + output + " (pass 1 of 2)";
        case TTaskKind::tkFitAgain:
            return "Converting " + source + " to " + output + " again to fit " + MegabytesText(job.TargetSize);
        default: return "Converting " + source + " to " + output + (job.TargetSize > 0 ? " (pass 2 of 2)" : "");
    }
}

void TProgressDisplay::Update(const TProgressInfo& AInfo, int ATaskCount, const TJobList& AJobs,
                              const TCatalogue& ACatalogue, std::optional<TTaskRole> ARole) {
    Current = ProgressCurrent(AInfo);
    Total = ProgressTotal(AInfo, ATaskCount);
    if (auto title = ConvertingTitle(AInfo, AJobs, ACatalogue, ARole)) Title = *title;
}

}  // namespace vidorra
