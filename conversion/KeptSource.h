// What an output keeps of its source beyond the picture and sound: its place in the tree of
// folders it was added from ("keep the folder structure": IN/a/b/c.mov becomes OUT/a/b/c.mp4) and
// its dates ("keep the dates": the output file gets the source's modification time, and the
// source's creation time is written into the container's "creation_time", which MP4 and MOV
// keep as their creation time and Matroska as its DateUTC).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "FFEncoderOptions.h"
#include "VideoFile.h"

namespace vidorra {

// The folder AJob's output goes to: AFolder, or AFolder + "/" + its TreeFolder when AKeepTree.
std::string JobOutputFolder(const std::string& AFolder, const TVideoFile& AJob, bool AKeepTree);

// Makes AFolder and the folders above it; "" or the reason it could not be made.
std::string MakeOutputFolder(const std::string& AFolder);

// A file's times, microseconds since 1970 UTC: its modification time and its birth time where
// the file system keeps one. Nothing when the file cannot be read.
struct TFileTimes {
    std::int64_t Modified = 0;
    std::optional<std::int64_t> Born;
};
std::optional<TFileTimes> FileTimesOf(const std::string& APath);

// The creation time written into the output: the container's own (ACreationSeconds, from the
// probe) when it has one, else the file's birth time, else its modification time; microseconds.
std::int64_t SourceCreationTime(std::int64_t ACreationSeconds, const TFileTimes& ATimes);

// A date for the engine's "timestamp" and "filetime" options: "2024-05-01T10:00:00.250000Z".
std::string UtcDateText(std::int64_t AMicroseconds);
// The microseconds of a date in the form UtcDateText writes (the fraction may have fewer digits or
// none); nothing for another text.
std::optional<std::int64_t> ParseUtcDateText(const std::string& AText);

// The creation time that kept dates write into AJob's output: its KeptCreationTime when set, else
// SourceCreationTime of its source; nothing when the source cannot be read.
std::optional<std::int64_t> JobCreationTime(const TVideoFile& AJob);

// Sets AOutput to keep AJob's source dates: its creation time stamp and its file time. A source
// that cannot be read keeps the output as it is (stamped with the time of its creation).
void KeepSourceDates(const TVideoFile& AJob, TOutputOptions& AOutput);

}  // namespace vidorra
