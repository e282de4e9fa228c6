/*
 * Decides whether a job's picture is encoded as separate time chunks and, if so, lays them out.
 * PlanChunks tests the obstacles in order and returns at the first one, filling Reason only where
 * a note explains it. KeyFrameInterval keeps each chunk at least one key-frame interval long.
 */
#include "ChunkPlan.h"

#include <algorithm>
#include <cstdlib>

#include "FFmpegChunks.h"
#include "FFmpegOptionText.h"

namespace vidorra {

namespace {

// The encoder's own key frame interval when the options set none (x264's default).
constexpr long DefaultKeyFrameInterval = 250;

// The value of the last option line named AName in the output's option text, or "".
std::string OptionValue(const TOutputOptions& AOutput, const std::string& AName) {
    std::string value;
    for (const TOptionLine& line : ParseOptionText(AOutput.ExtOptions))
        if (line.Name == AName) value = line.Value;
    return value;
}

bool TrueOption(const std::string& AValue) { return !AValue.empty() && AValue != "0" && AValue != "false"; }

}  // namespace

std::int64_t KeyFrameInterval(const TOutputOptions& AOutput) {
    const double rate = std::atof(AOutput.FrameRate.c_str());
    if (rate <= 0) return 0;
    long pictures = AOutput.GroupPictureSize > 0 ? AOutput.GroupPictureSize : 0;
    // An explicit "g" option wins over GroupPictureSize. With neither, or a value of 0 or less,
    // 250 pictures apply. Example: 250 pictures at 25 frames per second give 10,000,000.
    if (const std::string g = OptionValue(AOutput, "g"); !g.empty()) pictures = std::atol(g.c_str());
    if (pictures <= 0) pictures = DefaultKeyFrameInterval;
    return static_cast<std::int64_t>(static_cast<double>(pictures) / rate * 1e6);
}

TChunkPlan PlanChunks(const TChunkRequest& ARequest) {
    TChunkPlan plan;
    const TOutputOptions& output = *ARequest.Output;
    plan.Length = ARequest.Length;
    plan.ChunkLength = std::max(ARequest.ChunkLength, KeyFrameInterval(output));
    if (!ARequest.Picture || output.DisableVideo || output.VideoCodec.empty() || output.Join || ARequest.Sized)
        return plan;
    // At least two full chunks are needed. Example: a length of 15 with a chunk length of 10 stays
    // whole.
    if (plan.ChunkLength <= 0 || plan.Length < 2 * plan.ChunkLength) {
        if (plan.Length <= 0) plan.Reason = "its length is not known";
        return plan;
    }
    if (output.BurnSubtitle > 0) {
        plan.Reason = "a subtitle track is drawn into its picture";
        return plan;
    }
    if (TrueOption(OptionValue(output, "deinterlace"))) {
        plan.Reason = "its pictures are deinterlaced";
        return plan;
    }
    plan.PieceMuxer = ChunkPieceMuxer(output.VideoCodec);
    if (plan.PieceMuxer.empty()) {
        plan.Reason = "the pictures of " + output.VideoCodec + " cannot be joined";
        return plan;
    }
    plan.PieceExtension = plan.PieceMuxer == "mp4" ? ".mp4" : ".mkv";
    // Rounded up, so the remainder forms a last, shorter chunk. Example: a length of 25 with a
    // chunk length of 10 gives 3 chunks starting at 0, 10 and 20, the last ending at
    // AV_NOPTS_VALUE rather than at a time.
    const std::int64_t count = (plan.Length + plan.ChunkLength - 1) / plan.ChunkLength;
    for (std::int64_t k = 0; k < count; ++k)
        plan.Chunks.push_back({k * plan.ChunkLength, k + 1 < count ? (k + 1) * plan.ChunkLength : AV_NOPTS_VALUE});
    plan.Chunked = true;
    return plan;
}

}  // namespace vidorra
