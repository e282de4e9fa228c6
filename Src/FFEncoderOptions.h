// The option records the application fills for every conversion task: one TInputOptions per input
// file and one TOutputOptions per output file, with the target and norm choices. The task engine
// turns them into its option state (FFmpegOptions.h); ExtOptions carries free option text, lines of
// name=value (FFmpegOptionText.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/avutil.h>
}

namespace vidorra {

class TChunkSeam;
class TPieceSource;

// Target of a VCD/SVCD/DVD conversion; ttIgnore applies none.
enum class TOptionTargetType { ttIgnore, ttVCD, ttSVCD, ttDVD };
// Norm of the target; ntAuto detects it from the frame rate of the inputs.
enum class TOptionNormType { ntAuto, ntPAL, ntNTSC };
// The norm used when detection finds no hint (only ntPAL or ntNTSC).
using TOptionNormDefault = TOptionNormType;

struct TInputOptions {
    std::string FileName;                 // filled with the name passed to the call when empty
    std::string ForceFormat;              // container format to force ("f"); empty lets the library probe
    std::int64_t TimeStart = AV_NOPTS_VALUE;  // microseconds; the input is sought there ("ss")
    int ProgramID = -1;                   // 0 or more: only that program's streams ("programid")
    // A chunk of a job (FFmpegChunks.h): microseconds from TimeStart where the chunk's pictures
    // begin; the input is sought there, while times still count from TimeStart.
    std::int64_t ChunkStart = AV_NOPTS_VALUE;
    // A subtitle file beside the source ("subfile"): N (from 1) for the job's N-th subtitle file,
    // whose track follows the source's subtitle tracks as number (source's count + N), at the
    // source's times; 0 for no subtitle file. Its language (ISO 639-2, "subfile_language") and
    // the character set of a text file that is not UTF-8 ("sub_charenc").
    int SubtitleFile = 0;
    std::string Language;
    std::string CharacterSet;
    std::string ExtOptions;               // option text, input phase
    int Tag = 0;                          // the caller's own
    void* Data = nullptr;                 // the caller's own
};

// Metadata and creation time stamp of the output.
struct TStreamInfo {
    double TimeStamp = -1.0;  // local date-time in days since 1899-12-30; 0 = now; negative = none
    int Year = -1;            // above 0: metadata "year"
    int Track = -1;           // above 0: metadata "track"
    std::string Title;
    std::string Author;
    std::string Copyright;
    std::string Comment;
    std::string Album;
    std::string Genre;
};

// -1 for a number and an empty text mean "not set"; see the output phase in FFmpegOptions.h for
// what each field becomes and in which order the fields are applied.
struct TOutputOptions {
    std::string FileName;   // filled with the name passed to the call when empty
    std::string FileExt;    // the caller's own
    std::string ForceFormat;
    int PacketSize = -1;
    int MuxRate = -1;
    float MuxDelay = -1.0f;    // seconds
    float MuxPreload = -1.0f;  // seconds
    std::string AudioCodec;    // codec name or "copy"
    std::string AudioPreset;
    bool DisableAudio = false;
    int AudioVolume = -1;  // 256 = unchanged
    int AudioChannels = -1;
    int AudioSampleRate = -1;
    int AudioBitrate = -1;  // bit/s
    int AudioBitRateTolerance = -1;
    std::string AudioLanguage;
    int AudioSyncMethod = 0;
    std::string AudioTag;
    std::string VideoCodec;  // codec name or "copy"
    std::string VideoPreset;
    bool DisableVideo = false;
    std::string FrameRate;
    std::string FrameSize;
    std::string FrameAspectRatio;
    int GroupPictureSize = -1;
    int VideoBitrate = -1;  // bit/s
    int VideoMaxRate = -1;
    int VideoMinRate = -1;
    int VideoBitRateTolerance = -1;
    int VideoBufSize = -1;
    int VideoSyncMethod = -1;  // -1 = automatic
    std::string VideoTag;
    std::string VideoFilters;
    std::string VideoLanguage;
    std::string SubtitleCodec;  // codec name or "copy"
    std::string SubtitlePreset;
    bool DisableSubtitle = false;
    std::string SubtitleLanguage;
    bool InputSync = false;
    bool CopyTimestamp = false;
    std::int64_t TimeStart = AV_NOPTS_VALUE;   // microseconds; output start ("ss")
    std::int64_t TimeLength = AV_NOPTS_VALUE;  // microseconds; recording length ("t")
    TStreamInfo Info;
    TOptionTargetType TargetType = TOptionTargetType::ttIgnore;
    TOptionNormType NormType = TOptionNormType::ntAuto;
    TOptionNormDefault NormDefault = TOptionNormType::ntPAL;
    bool AudioHook = false;
    bool VideoInputHook = false;
    bool VideoOutputHook = false;
    int VideoHookBitsPixel = 24;
    bool Join = false;
    // The source's tracks the output keeps (the first input's; not in join mode): "all", "none"
    // or track numbers from 1 ("1,3"), audio and subtitles each counted on their own, as
    // FFUtilsTracks.h keeps them. Empty: one stream of each kind, as the format gives it.
    std::string AudioTracks;     // "atracks"
    std::string SubtitleTracks;  // "stracks"
    int BurnSubtitle = 0;        // "burnsub": the subtitle track drawn into the picture, from 1; 0 none
    // Delays of the chosen tracks in milliseconds, "1:250,2:-100" (TrackDelaysText): "adelays"
    // pads the sound with silence or cuts it at its start, "sdelays" moves the subtitles.
    std::string AudioDelays;
    std::string SubtitleDelays;
    // "loudness": every encoded sound track measured and brought to this integrated loudness
    // (LUFS, e.g. -16 or -24.5) with a true peak of at most -1 dBTP; 0 leaves the sound's level alone.
    double Loudness = 0;
    // "loudness_measured": what an earlier task of the same job measured and decided
    // (TCustomFFmpeg::LoudnessMeasures); its tracks are not measured again. Empty: measure.
    std::string LoudnessMeasures;
    // A chunk of a job (FFmpegChunks.h): only the pictures from ChunkStart (microseconds from the
    // input's TimeStart; AV_NOPTS_VALUE: the job's start) to before ChunkEnd (AV_NOPTS_VALUE: the
    // job's end) are encoded, the picture clock taken from and handed on through ChunkSeam.
    std::int64_t ChunkStart = AV_NOPTS_VALUE;
    std::int64_t ChunkEnd = AV_NOPTS_VALUE;
    std::shared_ptr<TChunkSeam> ChunkSeam;
    // A chunk: the muxer of its job's output, whose picture timing (the automatic frame-rate
    // method) it follows rather than its piece's container's (ChunkTimingFormat).
    std::string ChunkFormat;
    // The output of a chunked job: its video from the chunks' pieces (FFmpegChunks.h).
    std::shared_ptr<TPieceSource> JoinPieces;
    std::string ExtOptions;  // option text, output phase
    int Tag = 0;
    void* Data = nullptr;
};

// "vcd", "svcd", "dvd" ("" for ttIgnore) and "auto", "pal", "ntsc": the texts SetTarget takes.
const char* TargetTypeName(TOptionTargetType AType);
const char* NormTypeName(TOptionNormType ANorm);

}  // namespace vidorra
