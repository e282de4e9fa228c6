// Adding a file to the job list: the file is probed with a decoder (duration, the upright picture
// size of the video stream a conversion takes) and, when it opens, becomes a job with the current
// profile and format.
#pragma once

#include <string>

#include "VideoFile.h"

namespace vidorra {

class TActionHistory;
class TCatalogue;
class TCustomDecoder;
class TUserMessages;

// Probes APath with ADecoder (whose libraries are loaded) into AJob's source values: its names,
// length and trim range, picture size, sound and creation time (the profile, format and size
// estimate are the caller's). False with the decoder's error text when the file does not open.
// The decoder's file is closed again. Safe on any thread with a decoder of that thread's own.
bool ProbeSourceJob(const std::string& APath, TCustomDecoder& ADecoder, TVideoFile& AJob, std::string& AError);

// The failure of adding APath told as AddMediaFile tells it (history lines and the message).
void ReportLoadFailure(const std::string& APath, const std::string& AErrorText, TActionHistory& AHistory,
                       TUserMessages& AMessages);

// Probes APath with ADecoder (whose libraries are loaded) and appends a job to AJobs. On success
// the history gets "File added: " + path and the decoder's file is closed again. On failure the
// history gets an empty line, "File load error: " + the decoder's error text and another empty
// line, the user sees "File <name> is not a valid media file or its format is not supported.",
// and nothing is appended. Returns whether a job was added.
bool AddMediaFile(const std::string& APath, TCustomDecoder& ADecoder, const TCatalogue& ACatalogue,
                  TJobList& AJobs, TActionHistory& AHistory, TUserMessages& AMessages);

}  // namespace vidorra
