/*
 * Turns a job's TargetSize and its format into what the fit-into-size command and window show,
 * without widgets. FitSizeCommandState and PreviewFitSize both ask TargetSizeRefusal whether the
 * format can take a size; an empty text means it can. FitSizeChoiceOf and TargetSizeOf convert
 * between the bytes stored in the job and the megabytes the window shows. PreviewFitSize plans a
 * copy of the job at the chosen size and turns the resulting budget into one line that splits the
 * bytes between picture and sound.
 */
#include "FitSizeEditing.h"

#include <cmath>

#include "Catalogue.h"
#include "CatalogueText.h"
#include "TargetSize.h"

namespace vidorra {

namespace {
// A size that gives the picture more than this many times the format's own rate is noted as
// more than it is likely to need.
constexpr int GenerousRateFactor = 4;
}  // namespace

TFitSizeCommand FitSizeCommandState(const TVideoFile* AJob, const TCatalogue& ACatalogue, bool AJobItemsEnabled) {
    TFitSizeCommand command;
    if (!AJobItemsEnabled || !AJob) return command;
    const TFormat* format = JobFormat(*AJob, ACatalogue);
    const std::string refusal = format ? TargetSizeRefusal(*AJob, *format) : "the job's format does not exist";
    // A job that already has a size keeps the command even when its format is refused, so that the
    // size can still be switched off.
    command.Enabled = refusal.empty() || AJob->TargetSize > 0;
    if (!command.Enabled) command.Hint = "Cannot fit into a size: " + refusal + ".";
    return command;
}

const std::vector<int>& CommonSizeLimits() {
    static const std::vector<int> limits{8, 10, 25, 50};
    return limits;
}

TFitSizeChoice FitSizeChoiceOf(const TVideoFile& AJob) {
    // A job without a size shows as off, with the default size ready, so switching it on starts
    // from DefaultTargetMegabytes.
    if (AJob.TargetSize <= 0) return {false, DefaultTargetMegabytes};
    return {true, static_cast<double>(AJob.TargetSize) / BytesPerMegabyte};
}

std::int64_t TargetSizeOf(const TFitSizeChoice& AChoice) {
    // Off and a zero or negative size both store TargetSizeOff. At 1,000,000 bytes per megabyte,
    // 25 MB stores llround(25 × 1,000,000) = 25,000,000 bytes.
    if (!AChoice.On || AChoice.Megabytes <= 0) return TargetSizeOff;
    return std::llround(AChoice.Megabytes * BytesPerMegabyte);
}

TFitSizePreview PreviewFitSize(const TVideoFile& AJob, const TFormat* AFormat, const TFitSizeChoice& AChoice,
                               const std::vector<TSourceTrack>* ATracks) {
    if (!AChoice.On) return {true, "The format's own bit rates apply."};
    if (!AFormat) return {false, "The job's format does not exist."};
    if (const std::string refusal = TargetSizeRefusal(AJob, *AFormat); !refusal.empty())
        return {false, "Not for this format: " + refusal + "."};
    // The plan works on a copy that carries the chosen size, so AJob stays unchanged until "OK"
    // stores the choice.
    TVideoFile sized = AJob;
    sized.TargetSize = TargetSizeOf(AChoice);
    // With probed tracks, the sound counts every track the output keeps; without them, it counts
    // the format's one track.
    const TSizeRequest request = ATracks ? SizeRequestFor(sized, *AFormat, *ATracks) : SizeRequestFor(sized, *AFormat);
    const TSizeBudget budget = PlanTargetSize(request);
    if (!budget.Fits()) return {false, "Too small: " + budget.Refusal + "."};
    std::string text = "Picture " + KbitRateText(budget.VideoBitRate);
    int soundRate = 0;
    // The sound rate is the sum over all planned tracks, so two 128 tracks are shown as 256 with
    // "(2 tracks)".
    for (const TSoundTrack& track : request.SoundTracks) soundRate += track.BitRate;
    const std::size_t tracks = request.SoundTracks.size();
    text += soundRate > 0 ? " and sound " + KbitRateText(soundRate) +
                                (tracks > 1 ? " (" + std::to_string(tracks) + " tracks)" : std::string())
                          : ", no sound";
    text += " over " + LengthText(request.Duration) + ", in two passes; the file comes out between " +
            MegabytesText(static_cast<std::int64_t>(static_cast<double>(sized.TargetSize) * TargetLowerShare)) +
            " and " + MegabytesText(sized.TargetSize) + ".";
    // Far beyond the format's own rate an encoder reaches its best quality before the size.
    if (const int own = AFormat->VideoBitRate.empty() ? 0 : TextToInt(AFormat->VideoBitRate);
        own > 0 && budget.VideoBitRate > own * GenerousRateFactor)
        text += " That is far more than the format's own " + KbitRateText(own) +
                ": the picture may need less, and the file come out smaller.";
    return {true, text};
}

std::string FitSizeJobText(const TVideoFile& AJob, const TFormat* AFormat) {
    std::string text = AJob.SourceTitleExt;
    if (AFormat) text += " to " + AFormat->Title;
    return text + ", " + LengthText(AJob.TimeEnd - AJob.TimeStart);
}

}  // namespace vidorra
