// The measuring pass of even loudness: reads one input file on its own (the conversion's reading
// is not disturbed), decodes only the audio tracks asked for, with no picture decoded, and runs
// each through the filter library's ebur128 (true peak on), optionally behind a filter of its own
// (a planned gain, to measure its result). Used on the conversion's worker (TCustomFFmpeg) and by
// the tests and the benchmark.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FFUtilsLoudness.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace vidorra {

struct TLoudnessTrackRequest {
    int StreamIndex = -1;
    std::string Filter;  // run before the measure; "" measures the track as it is
};

// The stretch of the file that is measured (microseconds from the file's start).
struct TLoudnessSpan {
    std::int64_t Start = AV_NOPTS_VALUE;   // none: from the start
    std::int64_t Length = AV_NOPTS_VALUE;  // none: to the end
};

// Called now and then with the position reached and the stretch's length (-1 unknown), both
// microseconds from the stretch's start; false stops the measure (it raises FFmpegException).
using TLoudnessProgress = std::function<bool(std::int64_t APosition, std::int64_t ATotal)>;

// One measure per request, in order, of the file named AUrl (a file name as the user gave it).
// AFormat forces the demuxer (nullptr: probed). The file's blocking reads end when the calling
// thread's registered interrupt (TInterruptRegistration) asks to stop. A track that
// gave no sound measures as silent. Raises FFmpegException when the file or a decoder cannot be
// opened, a filter fails, or AProgress asks to stop ("Loudness measure stopped").
std::vector<TLoudnessMeasure> MeasureLoudness(const std::string& AUrl, const AVInputFormat* AFormat,
                                              const std::vector<TLoudnessTrackRequest>& ATracks,
                                              const TLoudnessSpan& ASpan, const TLoudnessProgress& AProgress = {});

// The measure ebur128 attached to a frame ("lavfi.r128.I", "lavfi.r128.LRA", "lavfi.r128.true_peak";
// the linear true peak's three decimals give the uncertainty); false when the frame carries none.
bool ReadLoudnessMetadata(const AVDictionary* AMetadata, TLoudnessMeasure& AMeasure);

}  // namespace vidorra
