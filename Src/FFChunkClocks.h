// The picture clocks at the seams of a job converted in chunks, found from the pictures' times
// alone: the frame-rate synchronisation decides how many frames each picture becomes from its time
// and the clock so far, never from what the picture shows, so a pass over the source's packets
// (no decoding) tells where every chunk's clock starts. Each chunk then starts at once, on any
// core or machine, instead of waiting for the chunk before it to end.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

#include "FFmpegChunks.h"

namespace vidorra {

// How a video output stream turns pictures into frames (FFmpegVideoPath.cpp's EncodeVideo).
enum class TPictureSyncMode {
    ExactRate,  // a constant rate: each picture covers the frames up to the next picture's first
    KeptTimes,  // each picture keeps its time, pictures closer than 3/4 of a frame dropped
    Passthrough,  // the synchronisation method 0: the encoder's clock follows each picture's time
    Constant,   // frames duplicated or dropped when the clock is over 1.1 frames off
    Variable,   // pictures dropped only when 0.6 frames early, the clock moved when 0.6 frames late
};

struct TPictureTiming {
    TPictureSyncMode Mode = TPictureSyncMode::Constant;
    AVRational EncoderTimeBase{0, 1};
    double TicksPerFrame = 1;  // one frame of the format's rate, in encoder ticks (KeptTimes)
    // The input was sought to a trim start: a first picture that ends by the start is dropped.
    bool Sought = false;
    std::int64_t PictureDuration = 0;    // microseconds, for that rule
    std::int64_t RecordingTime = INT64_MAX;  // the job's length, microseconds (INT64_MAX: to the end)
};

// The clocks the chunks starting at ASeams (microseconds from the job's start, rising) start
// with, given every picture's time (microseconds from the job's start, in presentation order):
// one for each seam up to the last picture. A seam after it (the sound outlasts the pictures) has
// none: its chunk has no picture and takes its clock from the chunk before it.
std::optional<std::vector<TPictureClock>> SeamClocks(const TPictureTiming& ATiming,
                                                     const std::vector<std::int64_t>& APictureTimes,
                                                     const std::vector<std::int64_t>& ASeams);

// Where the pictures' times are read from.
struct TPictureTimesSource {
    std::string FileName;        // as handed to the libraries (FileNameForLibrary)
    int StreamIndex = -1;        // the video stream the job converts
    std::int64_t SeekTo = AV_NOPTS_VALUE;  // where the job's input is sought to (AV_TIME_BASE), if it is
    std::int64_t OffsetUs = 0;   // added to each packet's time (microseconds) to count from the job's start
    std::int64_t UntilUs = INT64_MAX;      // times from here on are not needed
};

// The presentation times of the stream's pictures from ASource, in microseconds from the job's
// start, in order, read from the packets without decoding. Nothing when they cannot be told that
// way (a packet without a presentation time, two pictures at one time, a jump in a format whose
// times may jump) or when AStopped says so; the media libraries must be loaded.
std::optional<std::vector<std::int64_t>> ReadPictureTimes(const TPictureTimesSource& ASource,
                                                          const std::function<bool()>& AStopped);

}  // namespace vidorra
