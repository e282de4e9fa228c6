#include "ConversionProgress.h"

#include <algorithm>

#include "Catalogue.h"
#include "ConversionBuilder.h"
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
                                           const TCatalogue& ACatalogue, const TConversionState& AState) {
    auto title = [](const std::string& ASource, const std::string& ADestination) {
        return "Converting \"" + ASource + "\" to \"" + ADestination + "\"";
    };
    if (AState.Merged) {
        // The one task reads the jobs' sources one after another into the merged file.
        const std::vector<std::vector<std::string>>& outputs = AState.TaskOutputFiles;
        if (AInfo.TaskIndex != 0 || outputs.empty() || outputs[0].empty() || AInfo.FileIndex < 0 ||
            static_cast<std::size_t>(AInfo.FileIndex) >= AJobs.size())
            return std::nullopt;
        const std::string& file = outputs[0].back();
        return title(AJobs[static_cast<std::size_t>(AInfo.FileIndex)].SourceTitleExt, file.substr(file.rfind('/') + 1));
    }
    const TTaskRole role = TaskRoleOf(AState, AInfo.TaskIndex);
    if (role.Job < 0 || static_cast<std::size_t>(role.Job) >= AJobs.size()) return std::nullopt;
    const TVideoFile& job = AJobs[static_cast<std::size_t>(role.Job)];
    const TFormat* format = JobFormat(job, ACatalogue);
    const std::string extension = format ? format->FormatExt : std::string();
    const std::string output = job.DestinationTitle + extension;
    switch (role.Kind) {
        case TTaskKind::tkAnalyse: return "Analysing \"" + job.SourceTitleExt + "\" for \"" + output + "\" (pass 1 of 2)";
        case TTaskKind::tkFitAgain:
            return title(job.SourceTitleExt, output) + " again to fit " + MegabytesText(job.TargetSize);
        default: return title(job.SourceTitleExt, output) + (job.TargetSize > 0 ? " (pass 2 of 2)" : "");
    }
}

void TProgressDisplay::Update(const TProgressInfo& AInfo, int ATaskCount, const TJobList& AJobs,
                              const TCatalogue& ACatalogue, const TConversionState& AState) {
    Current = ProgressCurrent(AInfo);
    Total = ProgressTotal(AInfo, ATaskCount);
    if (auto title = ConvertingTitle(AInfo, AJobs, ACatalogue, AState)) Title = *title;
}

}  // namespace vidorra
