// A job's subtitle files as inputs of its task: each opened after the source, at the source's
// trim start, with its language and character set (FFEncoderOptions.h's subtitle file fields), so
// that the task numbers its subtitles after the source's own. A file that does not open is named
// with the reason and left out: the job converts without it, and the other files keep their
// track numbers.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "FFEncoderOptions.h"
#include "VideoFile.h"

namespace vidorra {

class TConversionEncoder;

// The input record of the job's AIndex-th subtitle file (from 0), starting at ATimeStart.
TInputOptions SubtitleInputOptions(const TVideoFile& AJob, std::size_t AIndex, std::int64_t ATimeStart);

// Adds the inputs of AInputs to task ATask; each that the encoder refuses is passed to ANote
// ("Subtitle file ... cannot be read (...); the job converts without it.") and left out. Answers
// the inputs added.
std::vector<TInputOptions> QueueSubtitleInputs(TConversionEncoder& AEncoder, int ATask, const std::vector<TInputOptions>& AInputs,
                                               const std::function<void(const std::string&)>& ANote);

}  // namespace vidorra
