// One job of the conversion queue and the queue itself. A job carries everything its conversion
// needs apart from the catalogue: the source, the trim range, crop, display aspect and picture
// adjustments, the chosen profile and format, the destination title and the estimated size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FFUtilsTracks.h"
#include "FormatName.h"

namespace vidorra {

class TCatalogue;
struct TFormat;

// Display aspect choices of the edit window.
enum TAspectChoice : int { acKeepOriginal = 0, acFullScreen = 1, acAspect4x3 = 2, acAspect16x9 = 3 };

// How far a job got: not converted yet (or stopped before any of it was kept), in the running
// conversion, converted, its conversion failed, stopped by the user or interrupted (a crash, a
// kill) with DonePercent of it kept in pieces for the next run (ChunkedJobs.h). Set by a run's
// start and its termination notices (RunJobStates.h); the saved job list keeps it (JobListStore.h),
// and a job converting when the program died is restored as interrupted.
enum class TJobState { jsWaiting, jsConverting, jsConverted, jsFailed, jsStopped, jsInterrupted };

struct TVideoFile {
    std::string Source;               // full path of the source file
    bool isSourceAudioFormat = false; // stream 0 is not a video stream, or the file has no video to convert
    std::string SourceTitleExt;       // file name with extension, without folder
    std::int64_t TrimmedLength = 0;   // microseconds; always TimeEnd - TimeStart
    double EstimatedSize = 0;         // megabytes
    std::string DestinationTitle;     // output file name without folder and extension
    std::string Status;               // "-" when added or when a format is chosen
    std::int64_t TimeStart = 0;       // microseconds
    std::int64_t TimeEnd = 0;         // microseconds
    int SourceWidth = 0;              // picture size of the source's converted video stream, upright
    int SourceHeight = 0;
    int CropLeft = 0;                 // pixels cut from each side of the source picture
    int CropTop = 0;
    int CropRight = 0;
    int CropBottom = 0;
    int AspectRatio = acKeepOriginal; // TAspectChoice
    int Brightness = 0;               // -100..100, 0 = unchanged
    int Saturation = 0;
    int Contrast = 0;
    int ProfileInd = 0;               // index into the catalogue's ProfileList
    int FormatInd = 0;                // index into that profile's Formats
    // The format a restored job was saved with while the catalogue has no such format (its pair
    // is then -1, -1): kept so that the saved list goes on naming it (FormatName.h).
    TFormatName MissingFormat;
    // The source's audio and subtitle tracks the output keeps and the subtitle track drawn into
    // the picture; by default every track the output's container carries (TrackChoice.h).
    TTrackChoice Tracks;
    // Subtitle files beside the source taken as subtitle tracks (picked up when the job was
    // added, or added in the Tracks window); they follow the source's own subtitle tracks in the
    // numbering of Tracks (SubtitleFiles.h).
    std::vector<TSubtitleFile> SubtitleFiles;
    bool SourceHasAudio = true;       // the source has a sound stream for the output to carry
    std::int64_t TargetSize = 0;      // bytes the output is fitted into; 0 (TargetSizeOff): none
    double Loudness = 0;              // LUFS every sound track is brought to (-40 to -5, in tenths); 0: off
    TJobState State = TJobState::jsWaiting;
    // For a file added with a folder: the folders between that folder and the file ("a/b"), where
    // its output goes below the output folder when the tree is kept; "" otherwise.
    std::string TreeFolder;
    // The source's creation time from its container (seconds since 1970 UTC); 0: it has none.
    std::int64_t SourceCreationTime = 0;
    // The creation time (microseconds since 1970 UTC) that kept dates write instead of the source's:
    // vidorra-cli --creation-time, which a run over hosts gives each host, whose copy of the source
    // was born later; 0: the source's own. Not saved.
    std::int64_t KeptCreationTime = 0;
    // The share of a job converted in chunks that its kept pieces stand for, 0..100; while it
    // converts, how far it is.
    int DonePercent = 0;
    std::string FailReason;           // why its last conversion failed
    // A job of the saved job list whose source is not checked yet at start-up (its file opened
    // again, JobListKeeper); not saved.
    bool SourceUnchecked = false;

    bool operator==(const TVideoFile&) const = default;
};

// The conversion queue, in conversion order. Grid row r shows job r - 1.
using TJobList = std::vector<TVideoFile>;

// The job's format in the catalogue, or nullptr when its profile/format pair does not exist.
const TFormat* JobFormat(const TVideoFile& AJob, const TCatalogue& ACatalogue);

// Recomputes the job's EstimatedSize: (video bit rate + audio bit rate) / 8000 x whole seconds of
// the trimmed length / 1024, in megabytes (an empty bit rate counts as none). A format that does
// not exist or a bit rate that is not a number keeps the previous value. Any length is computed;
// a negative (undetermined) length counts as zero seconds.
void EstimateSize(TVideoFile& AJob, const TCatalogue& ACatalogue);

// A length as hours, minutes and seconds, "%.2d:%.2d:%.2d", hours not limited to 24, each part
// truncated from microseconds; a negative length shows as 00:00:00.
std::string LengthText(std::int64_t AMicroseconds);

// The file name of APath without its folder, and that name without its extension (from the last
// dot): the job's SourceTitleExt and its initial DestinationTitle.
std::string FileNameOf(const std::string& APath);
std::string TitleWithoutExtension(const std::string& AFileName);

// A destination title names one file inside the output folder: it must not hold a path separator
// and must not be a folder reference of its own ("." or ".."). Other titles, dots included, are
// left to the file system.
bool IsSafeDestinationTitle(const std::string& ATitle);
// The message shown when a title is refused.
std::string UnsafeTitleMessage(const std::string& ATitle);

// The job's state as the grid shows it: "Waiting", "Converting" ("Converting 42 %" once chunks
// are kept), "Converted", "Failed",
// "Stopped at 63 %", "Interrupted at 63 %"; with ADetail a failed job's reason follows
// ("Failed: ...").
std::string JobStateText(const TVideoFile& AJob, bool ADetail = false);

}  // namespace vidorra
