// The payloads of the encoder's progress and termination events. The task engine fills the
// values of a progress report (TCustomFFmpeg::OnProgress); the encoder component adds the task's
// index and delivers them.
#pragma once

#include <cstdint>
#include <string>

namespace vidorra {

struct TProgressInfo {
    int TaskIndex = 0;
    int FileIndex = 0;              // input being read; -1 in the final report of a task
    int FrameNumber = -1;           // frames written by the reported video stream; -1 without video
    int FPS = -1;                   // -1 without video, 0 during the first second
    float Quality = -1;             // last coded frame's quality / 118; -1 for copy or no video
    float BitRate = 0;              // kbit/s
    std::int64_t CurrentSize = 0;   // bytes of the first output so far
    std::int64_t CurrentDuration = 0;  // microseconds written (smallest positive stream position)
    std::int64_t TotalDuration = -1;   // microseconds expected; -1 unknown
    // The task is measuring its sound's loudness before it converts: the durations count the
    // sound measured, nothing is written yet.
    bool Measuring = false;
};

struct TTerminateInfo {
    int TaskIndex = 0;        // -1 in the final notice of a run
    bool Finished = false;    // the conversion ran to its end without a stop request
    bool Exception = false;   // the task ended because of an error
    std::string ExceptionMsg;
};

}  // namespace vidorra
