/*
 * Helpers for a single job: finding its format in the catalogue by its profile and format indices,
 * estimating its output size from that format's bit rates, writing its state for the grid, and
 * splitting a source path into the file name and default destination title, with a check on titles
 * the user types.
 */
#include "VideoFile.h"

#include <stdexcept>

#include "Catalogue.h"
#include "CatalogueText.h"
#include "FFUtils.h"

namespace vidorra {

const TFormat* JobFormat(const TVideoFile& AJob, const TCatalogue& ACatalogue) {
    return ACatalogue.Format(AJob.ProfileInd, AJob.FormatInd);
}

void EstimateSize(TVideoFile& AJob, const TCatalogue& ACatalogue) {
    const TFormat* format = JobFormat(AJob, ACatalogue);
    if (!format) return;
    // Integer division truncates to whole seconds: 90,500,000 µs gives 90; a negative length gives
    // 0.
    const std::int64_t wholeSeconds = AJob.TrimmedLength > 0 ? AJob.TrimmedLength / 1000000 : 0;
    const double seconds = static_cast<double>(wholeSeconds);
    try {
        double size = 0;
        if (!format->VideoBitRate.empty()) size += TextToInt(format->VideoBitRate) / 1000.0 / 8.0 * seconds;
        if (!format->AudioBitRate.empty()) size += TextToInt(format->AudioBitRate) / 1000.0 / 8.0 * seconds;
        // Assigned only after both rates parse, so a failing audio rate leaves the old estimate
        // untouched.
        AJob.EstimatedSize = size / 1024.0;
    } catch (const std::exception&) {
        // A bit rate that is not a number: the estimate keeps its previous value, unreported.
    }
}

std::string JobStateText(const TVideoFile& AJob, bool ADetail) {
    const std::string percent = std::to_string(AJob.DonePercent) + " %";
    switch (AJob.State) {
        // A DonePercent of 0 shows plain "Converting", without "0 %".
        case TJobState::jsConverting: return AJob.DonePercent > 0 ? "Converting " + percent : std::string("Converting");
        case TJobState::jsConverted: return "Converted";
        case TJobState::jsFailed:
            return ADetail && !AJob.FailReason.empty() ? "Failed: " + AJob.FailReason : std::string("Failed");
        case TJobState::jsStopped: return "Stopped at " + percent;
        case TJobState::jsInterrupted: return "Interrupted at " + percent;
        default: return "Waiting";
    }
}

std::string LengthText(std::int64_t AMicroseconds) { return PlayTimeText(AMicroseconds); }

std::string FileNameOf(const std::string& APath) {
    // Only '/' counts as a folder separator; a path without one comes back whole.
    const std::size_t slash = APath.rfind('/');
    return slash == std::string::npos ? APath : APath.substr(slash + 1);
}

std::string TitleWithoutExtension(const std::string& AFileName) {
    // From the last dot: "a.b.mkv" gives "a.b"; a name with no dot comes back whole.
    const std::size_t dot = AFileName.rfind('.');
    return dot == std::string::npos ? AFileName : AFileName.substr(0, dot);
}

bool IsSafeDestinationTitle(const std::string& ATitle) {
    // Titles such as "..x" or ".hidden" pass; only exact "." and ".." are refused.
    return ATitle.find('/') == std::string::npos && ATitle != "." && ATitle != "..";
}

std::string UnsafeTitleMessage(const std::string& ATitle) {
    return "The destination title \"" + ATitle +
           "\" is not a file name: it must not contain \"/\" or be \"..\". Please rename output file.";
}

}  // namespace vidorra
