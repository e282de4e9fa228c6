// The command line of vidorra-cli: the commands list, info, detect-bars, convert with convert's options
// and watch with them and its own, checked as far as they can be without the catalogue or the files.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChunkPlan.h"
#include "CliHosts.h"
#include "SimultaneousConversions.h"
#include "TrackChoice.h"

namespace vidorra::cli {

// A command line that cannot be used; the program prints the text and exits with status 2.
class EUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TCommand { cmHelp, cmVersion, cmList, cmInfo, cmDetectBars, cmConvert, cmWatch };

struct TCrop {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// A subtitle file named on the command line, with the language given after it ("" for none).
struct TNamedSubtitleFile {
    std::string Path;
    std::string Language;  // ISO 639-2
};

struct TConvertArguments {
    std::optional<std::string> Profile;  // an index or an exact title
    std::optional<std::string> Format;   // an index within the profile or an exact title
    std::optional<std::string> OutputFolder;
    std::optional<std::string> Title;
    std::optional<std::int64_t> Start;  // microseconds
    std::optional<std::int64_t> End;    // microseconds
    std::optional<TCrop> Crop;
    bool AutoCrop = false;  // --crop auto: the file's black bars
    std::optional<int> Aspect;  // TAspectChoice
    std::optional<int> Brightness;
    std::optional<int> Contrast;
    std::optional<int> Saturation;
    std::optional<std::int64_t> TargetSize;  // bytes each output is fitted into
    std::optional<double> Loudness;  // --loudness: LUFS each sound track is brought to; 0 off
    // --creation-time: the creation time kept dates write, microseconds since 1970 UTC.
    std::optional<std::int64_t> CreationTime;
    bool Merge = false;
    int Jobs = AutoSimultaneous;  // --jobs: conversions at once
    // --restart: the finished chunks of an earlier run are thrown away; --no-chunks: every file is
    // converted whole, as one task (ChunkPlan.h).
    bool Restart = false;
    bool NoChunks = false;
    std::int64_t ChunkLength = DefaultChunkLength;  // --chunk-length, microseconds
    // --only-chunks: only these chunks (from 0) of each file, into its work folder, and no output:
    // another machine's share of a long file (vidorra-cli convert --hosts sends it).
    std::vector<int> OnlyChunks;
    // --pieces-from FOLDER (again for more): the output folders of runs elsewhere with
    // --only-chunks; their pieces of each file join its work folder here before the run.
    std::vector<std::string> PiecesFrom;
    // --audio, --subtitles, --burn-subtitles: each file's tracks (TrackChoice.h); unset keeps
    // every track the container carries.
    std::optional<TTrackRequest> Audio;
    std::optional<TTrackRequest> Subtitles;
    std::optional<int> BurnSubtitle;  // subtitle track from 1
    // A FILE that is a folder gives its media files: with --recursive those of its subfolders too.
    bool Recursive = false;
    // --keep-tree, --keep-dates / --no-keep-dates; unset: the settings' choices (FolderSettings.h).
    std::optional<bool> KeepTree;
    std::optional<bool> KeepDates;
    // --audio-delay TRACK:MS, --subtitle-delay TRACK:MS (repeatable): the tracks' delays.
    TTrackDelays AudioDelays;
    TTrackDelays SubtitleDelays;
    // --subtitle-file PATH[:LANG] (repeatable): subtitle files the FILE takes besides those picked
    // up beside it; --no-subtitle-files: none is picked up.
    std::vector<TNamedSubtitleFile> SubtitleFiles;
    bool NoSubtitleFiles = false;
    // --hosts: the machines the files are spread over (CliHosts.h), empty for none; --ssh replaces
    // the ssh command; --shared-folder: every machine sees the files at the same paths;
    // --remote-cli: the program the hosts run; --remote-folder: where their work goes.
    std::vector<THost> Hosts;
    std::optional<std::string> Ssh;
    bool SharedFolder = false;
    std::string RemoteCli = "vidorra-cli";
    std::string RemoteFolder = ".cache/vidorra/hosts";
    // The options, as given, that each host's run of one file takes too: the per-run settings
    // (not the format, the output folder or what only this machine's run decides).
    std::vector<std::string> UnitOptions;
    std::vector<std::string> Files;

    // Any option that changes the picture (crop, aspect or an adjustment).
    bool EditsPicture() const { return Crop || AutoCrop || Aspect || Brightness || Contrast || Saturation; }
    // Any option that chooses tracks.
    bool ChoosesTracks() const {
        return Audio || Subtitles || BurnSubtitle || !AudioDelays.empty() || !SubtitleDelays.empty() || !SubtitleFiles.empty();
    }
};

// watch FOLDER: convert's options (but --merge, --title and --recursive, which do not apply) and
// its own.
struct TWatchArguments {
    TConvertArguments Convert;  // Files holds the folder
    bool MoveToDone = false;    // --done: each source into FOLDER/Done once converted
    bool TakeExisting = true;   // --no-existing: files there at the start are left alone
    int SettleMilliseconds = 3000;  // --settle SECONDS: the quiet time that makes a file complete
    std::optional<std::string> Record;  // --record FILE: where the converted files are noted
};

struct TArguments {
    TCommand Command = TCommand::cmHelp;
    TWatchArguments Watch;
    std::string InfoFile;
    std::string BarsFile;  // detect-bars
    TConvertArguments Convert;
};

// AArguments without the program name. Raises EUsageError.
TArguments ParseArguments(const std::vector<std::string>& AArguments);

// A time as seconds ("12.5") or hh:mm:ss[.fff], in microseconds. Raises EUsageError.
std::int64_t ParseTime(const std::string& AText);
// Pixels cut from each side, "L:T:R:B". Raises EUsageError.
TCrop ParseCrop(const std::string& AText);
// keep | full | 4:3 | 16:9 as an aspect choice. Raises EUsageError.
int ParseAspect(const std::string& AText);
// A picture adjustment from -100 to 100. Raises EUsageError naming AOption.
int ParseAdjustment(const std::string& AOption, const std::string& AText);
// auto | 1..16 as the setting of simultaneous conversions (0 for auto). Raises EUsageError.
int ParseJobs(const std::string& AText);
// --chunk-length: seconds or hh:mm:ss[.fff], 1 s to an hour; microseconds.
std::int64_t ParseChunkLength(const std::string& AText);
// --only-chunks N[,N|N-M...]: chunk numbers from 1, as indexes from 0, rising, each once. Raises
// EUsageError.
std::vector<int> ParseOnlyChunks(const std::string& AText);
// --audio all|first|LANG[,LANG...] (AType audio), --subtitles all|none|LANG[,LANG...]. Raises EUsageError.
TTrackRequest ParseTracks(const std::string& AText, AVMediaType AType);
// --burn-subtitles N, a subtitle track from 1. Raises EUsageError.
int ParseBurnSubtitle(const std::string& AText);
// --subtitle-file PATH[:LANG]: LANG a language code of two or three letters (ISO 639-1 or -2)
// after the last colon. Raises EUsageError.
TNamedSubtitleFile ParseSubtitleFile(const std::string& AText);
// --audio-delay / --subtitle-delay TRACK:MS added to ADelays (a track named again takes the new
// delay). Raises EUsageError naming AOption.
void ParseTrackDelay(const std::string& AOption, const std::string& AText, TTrackDelays& ADelays);
// A size to fit each output into (TargetSize.h: ParseSizeText). Raises EUsageError.
std::int64_t ParseTargetSize(const std::string& AText);
// --loudness: a target from -40 to -5 LUFS, whole or in tenths, or off (0). Raises EUsageError.
double ParseLoudness(const std::string& AText);
// --creation-time: a UTC date as "2024-05-01T10:00:00.250000Z" (the fraction optional), in
// microseconds since 1970. Raises EUsageError.
std::int64_t ParseCreationTime(const std::string& AText);
// --settle: seconds ("3", "0.5"), from 0.1 to 3600, in milliseconds. Raises EUsageError.
int ParseSettle(const std::string& AText);

std::string UsageText();
std::string VersionText();

}  // namespace vidorra::cli
