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
// With APickUpSubtitles the subtitle files beside the file become subtitle tracks of the job
// (SubtitleFiles.h), each named in the history; one that cannot be read is named with the reason
// (SubtitleFileProblem) and left out.
bool AddMediaFile(const std::string& APath, TCustomDecoder& ADecoder, const TCatalogue& ACatalogue,
                  TJobList& AJobs, TActionHistory& AHistory, TUserMessages& AMessages, bool APickUpSubtitles = true);

// Probes APath as a subtitle file of AJob (its language from the name, else ALanguage) and adds it
// to the job's files; false when it cannot be read (AError says why) or the job has it already.
bool AddSubtitleFile(TVideoFile& AJob, const std::string& APath, const std::string& ALanguage, TCustomDecoder& ADecoder,
                     std::string& AError);

// "Subtitle file "film.en.srt" cannot be read (Invalid data found when processing input); the job
// converts without it."
std::string SubtitleFileProblem(const std::string& APath, const std::string& AReason);

// The subtitle files beside AJob's source (FindSubtitleFiles) become its subtitle tracks, each
// with a history line; one that cannot be read is named (SubtitleFileProblem) and left out.
void PickUpSubtitleFiles(TVideoFile& AJob, TCustomDecoder& ADecoder, TActionHistory& AHistory, TUserMessages& AMessages);

}  // namespace vidorra
