// Which jobs are converted in chunks so that a conversion that stopped, was killed or crashed goes
// on where it stopped, and the windows of the job's time its chunks cover. A video job is cut
// into chunks of about ChunkLength (at least its format's key frame interval): each chunk is a
// task that encodes only its pictures into a piece (Src/FFmpegChunks.h), and the task that writes
// the output joins the pieces with the sound, subtitles and chapters made once for the whole job.
// Sound-only jobs and jobs shorter than two chunks stay whole: they cost little to redo. A job
// whose pictures could not be joined (an encoder no piece container keeps, pictures that depend
// on those before them: deinterlacing, subtitles drawn into the picture) stays whole too and says
// why once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FFEncoderOptions.h"

namespace vidorra {

inline constexpr std::int64_t DefaultChunkLength = 20'000'000;  // microseconds

// A chunk's pictures: from Start (microseconds from the job's trim start; 0 for the first) to
// before End (AV_NOPTS_VALUE for the last, which runs to the job's end).
struct TChunkWindow {
    std::int64_t Start = 0;
    std::int64_t End = AV_NOPTS_VALUE;
    bool operator==(const TChunkWindow&) const = default;
};

struct TChunkPlan {
    bool Chunked = false;
    // Why a job that would be cut into chunks is not ("" when it is, or when it is too short or
    // has no picture to cut): "its encoder's pictures cannot be joined" and the like.
    std::string Reason;
    std::int64_t Length = 0;       // the job's converted length, microseconds
    std::int64_t ChunkLength = 0;  // microseconds
    std::vector<TChunkWindow> Chunks;
    std::string PieceMuxer;      // the pieces' container ("mp4", "matroska")
    std::string PieceExtension;  // ".mp4", ".mkv"
};

// What a job's conversion asks for, as the conversion building has made its option records.
struct TChunkRequest {
    const TInputOptions* Input = nullptr;
    const TOutputOptions* Output = nullptr;
    std::int64_t Length = 0;  // the job's converted length (its trimmed length), microseconds
    bool Picture = true;      // the output has a picture (not a sound format, not a sound source)
    bool Sized = false;       // fitted into a size: resumes by its passes instead
    std::int64_t ChunkLength = DefaultChunkLength;
};

// The plan for one job. The media libraries must be loaded (the encoder and its container are
// asked what they carry).
TChunkPlan PlanChunks(const TChunkRequest& ARequest);

// The key frame interval the output options give (their "g", or the encoder's default of 250
// pictures), in microseconds at the options' frame rate; 0 when it cannot be told.
std::int64_t KeyFrameInterval(const TOutputOptions& AOutput);

}  // namespace vidorra
