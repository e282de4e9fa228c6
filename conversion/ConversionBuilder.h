// The Start Conversion command without its windows: turns the job list and each job's format into
// encoder tasks (one per job, or one task joining every job in merge mode) with one input and one
// output option record per job, and starts the encoder. The main window adds the progress window;
// the command line its terminal display.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ChunkedJobs.h"
#include "FFEncoderOptions.h"
#include "FFStreamCopy.h"
#include "SimultaneousConversions.h"
#include "SizeAttempts.h"
#include "VideoFile.h"

namespace vidorra {

class TActionHistory;
class TCatalogue;
class TConversionEncoder;
class TErrorReporter;
class TUserMessages;
struct TFormat;

// What a queued task does: converts a job, runs the first of a sized job's two passes (which
// only writes statistics), converts a sized job again to fit its size better, or converts one
// chunk of a job's pictures (a chunked job's output task is its tkConvert: ChunkedJobs.h).
enum class TTaskKind { tkConvert, tkAnalyse, tkFitAgain, tkChunk };
struct TTaskRole {
    int Job = -1;  // index in the job list
    TTaskKind Kind = TTaskKind::tkConvert;
    int Chunk = -1;  // tkChunk: the chunk's index in its job, from 0
};

// The working state of one conversion, owned by the front end for the whole run: the folder the
// outputs go to and the option records of every job (index = job index). Filled by
// BuildConversion, read and emptied by the completion handling (ConversionEnd.h). A run whose
// sized jobs need another attempt goes on with a further stage of tasks (QueueSizeAttempts).
struct TConversionState {
    std::string ConversionFolder;
    std::vector<TInputOptions> JobInputOptions;
    std::vector<TOutputOptions> JobOutputOptions;
    // The subtitle files each job's task opened beside its source (SubtitleInputs.h).
    std::vector<std::vector<TInputOptions>> JobSubtitleInputs;
    // The files each queued task writes (index = task index), as handed to SetOutputFile: what a
    // front end reports at a task's end and checks after a stop.
    std::vector<std::vector<std::string>> TaskOutputFiles;
    bool Merged = false;           // one task joins every job into one file
    int SimultaneousTasks = 1;     // tasks the run converts at once (SimultaneousConversions.h)
    // What each queued task does (index = task index of the running stage).
    std::vector<TTaskRole> TaskRoles;
    // The jobs fitted into a size and their attempts.
    TSizeAttempts Sizes;
    // The jobs converted in chunks, so that a run that stops goes on where it stopped.
    TChunkedJobs Chunks;
    bool CancelledByUser = false;  // set by Cancel, cleared when a conversion starts
    // The run keeps the sources' folder tree and their dates (KeptSource.h; from the choices).
    bool KeepTree = false;
    bool KeepDates = false;
};

// The role of task ATaskIndex: its entry in TaskRoles, or (for records made without roles) the
// job of the same index converted.
TTaskRole TaskRoleOf(const TConversionState& AState, int ATaskIndex);

// What the command reads besides the job list and the catalogue.
struct TConversionChoices {
    std::string OutputFolder;  // the output folder box
    bool Merge = false;        // "Merge into one file"
    int CurrentJob = 0;        // the job of the grid's current row: the merged output's settings
    // "Simultaneous conversions": 1 converts one job after another; AutoSimultaneous or a larger
    // number runs several tasks at once (SimultaneousConversions.h).
    int Simultaneous = 1;
    // Outputs go to the folders their sources were added from below the output folder (not in a
    // merge), and keep their sources' dates (KeptSource.h).
    bool KeepTree = false;
    bool KeepDates = false;
    // Long video jobs are converted in chunks that a later run goes on from (ChunkPlan.h); off:
    // every job whole, as one task (vidorra-cli --no-chunks).
    bool Chunks = true;
    // The finished chunks of earlier runs are thrown away: every job starts from zero
    // (vidorra-cli --restart).
    bool Restart = false;
    std::int64_t ChunkLength = DefaultChunkLength;  // microseconds (vidorra-cli --chunk-length)
    // Only these chunks of each job in chunks (from 0) are converted, into its work folder, and no
    // output is written: another machine's share of the job (vidorra-cli --only-chunks). Empty:
    // every chunk and the output.
    std::vector<int> OnlyChunks;
};

// The fallback output folder: <temporary folder>/Kestrune_temp.
std::string FallbackOutputFolder();

// The name of a job's output: AFolder + "/" + title + extension.
std::string OutputFileName(const std::string& AFolder, const std::string& ATitle, const TFormat& AFormat);
// Throws away the pieces a chunked conversion of AJob into AFolder keeps (its work folder beside
// the output, ChunkedJobs.h), unless a conversion holds them; true when there were pieces and
// they are gone.
bool DiscardJobPieces(const TVideoFile& AJob, const TCatalogue& ACatalogue, const std::string& AFolder);

// The merged output: AFolder + "/Joined" + extension; when the run writes that file already (a
// single job titled "Joined" writes its own output beside the merged one), numbered as colliding
// titles are: "Joined (2)", "Joined (3)", ..., the first that no file of ATaken is.
std::string JoinedFileName(const std::string& AFolder, const TFormat& AFormat,
                           const std::vector<std::string>& ATaken = {});

// A file written earlier in a run is never overwritten by a later job of it: each job whose output
// (in AFolder) would be the file of an earlier job gets a numbered destination title, "Title (2)",
// "Title (3)", ..., the first whose file no job of the run writes. Answers whether a title changed.
// Jobs whose format is missing keep their titles (the building refuses them). AKeepTree: each
// job writes into its own folder below AFolder (KeptSource.h's JobOutputFolder).
bool NumberCollidingTitles(TJobList& AJobs, const TCatalogue& ACatalogue, const std::string& AFolder,
                           bool AKeepTree = false);

// The question asked before a run when the output folder's free space (AAvailableBytes) is below
// the jobs' estimated sizes (ANeededMegabytes, as EstimatedSize counts them); "" when there is room.
std::string FreeSpaceQuestion(const std::string& AFolder, double ANeededMegabytes, std::int64_t AAvailableBytes);

// Appends AFilter to the record's video filter chain, separated from an existing chain by ",";
// an empty filter text changes nothing.
void AddVideoFilter(TOutputOptions& AOptions, const std::string& AFilter);

class TConversionBuilder {
public:
    TConversionBuilder(TConversionState& AState, TConversionEncoder& AEncoder, TErrorReporter& AReporter,
                       TActionHistory& AHistory, TUserMessages& AMessages);

    // Used when the output folder does not exist.
    std::string FallbackFolder = FallbackOutputFolder();
    // The cores that Auto shares among the tasks.
    int Cores = AvailableCores();
    // The memory free for the run's tasks (bytes; 0: not known), read when the builder is made.
    std::int64_t Memory = AvailableMemory();
    // Stops the preview player when it plays or is paused (the main window binds it).
    std::function<void()> OnStopPreview;
    // The audio and subtitle tracks of a source (TrackChoice.h's ProbeSourceTracks); when set, a
    // job's tracks that its format's container leaves out are named in the events log and passed
    // to OnTrackNote.
    std::function<std::optional<std::vector<TSourceTrack>>(const std::string& ASource)> ProbeTracks;
    std::function<void(const std::string& ANote)> OnTrackNote;
    // Where a cut without encoding falls, and what a source's streams are for a join without
    // encoding (FFStreamCopy.h).
    std::function<std::optional<std::int64_t>(const std::string& ASource, std::int64_t ATime, std::string& AError)>
        FindKeyPicture = KeyPictureAtOrBefore;
    std::function<std::optional<TCopiedStreams>(const std::string& ASource, std::string& AError)> ProbeCopiedStreams =
        CopiedStreamsOf;

    // Called when the building numbered destination titles (NumberCollidingTitles): the grid
    // shows the jobs' titles again.
    std::function<void()> OnTitlesNumbered;
    // Every task is queued and the titles are final: called just before the encoder starts.
    std::function<void()> OnStarting;
    // A chunked job goes on from the pieces of an earlier run: ADone of ACount chunks are done,
    // APercent of its length (the front ends say "resuming ..."; the history has its line).
    std::function<void(int AJob, int APercent, int ADone, int ACount)> OnResuming;

    // Builds and queues every task and starts the encoder with as many workers as the choice of
    // simultaneous conversions gives (one for a merge or a sized job); true when it was
    // started (the front end then shows its progress). In the output folder the temporary files of
    // conversions whose process died are removed first (history line), and when the folder's free
    // space is below the jobs' estimated sizes the user is asked whether to go on. Jobs of
    // separate outputs that would write one file get numbered titles. Every refusal is reported or shown and answers false;
    // tasks queued before a refusal are freed (nothing of theirs stays on disk).
    bool BuildConversion(TJobList& AJobs, const TCatalogue& ACatalogue, const TConversionChoices& AChoices);

    // After a stage of the run has ended: queues another attempt of every sized job that wants
    // one (from the job's records, writing beside its output, with the loudness its sound was
    // measured at) and starts the encoder again. False when none is wanted or the encoder refused
    // (reported); the run then ends.
    bool QueueSizeAttempts();

private:
    // Every job has a format of the catalogue; else the first without one is named and nothing
    // starts.
    bool CheckFormats(const TJobList& AJobs, const TCatalogue& ACatalogue);
    bool CheckDestinationTitles(const TJobList& AJobs, const TConversionChoices& AChoices);
    // A job fitted into a size must be converted on its own, with a format that can take a size,
    // and its size must hold its sound: refused with a warning before anything is queued.
    bool CheckTargetSizes(const TJobList& AJobs, const TCatalogue& ACatalogue, const TConversionChoices& AChoices);
    // A job whose format keeps its streams as they are has no edit that needs encoding, and jobs
    // merged with such a format have matching streams: else the first refusal is shown.
    bool CheckKeptJobs(const TJobList& AJobs, const TCatalogue& ACatalogue, const TConversionChoices& AChoices);
    bool CheckJoinedStreams(const TJobList& AJobs, const TFormat& AFormat);
    // A job trimmed without encoding starts at the key picture at or before its start (history
    // line when that is earlier); false when it cannot be found (reported).
    bool CutAtKeyPicture(const TVideoFile& AJob, TInputOptions& AInput, TOutputOptions& AOutput);
    // The output folder, or the fallback folder when it does not exist; nothing when neither can be used.
    std::optional<std::string> ChooseConversionFolder(const std::string& AOutputFolder);
    // Removes what dead conversions left in AFolder (temporary outputs; work folders of jobs not
    // in the list, older than a week); false when the user does not want to convert into a folder
    // without room for the estimated outputs and the pieces of chunked jobs.
    bool PrepareFolder(const TJobList& AJobs, const TCatalogue& ACatalogue, const std::string& AFolder,
                       const TConversionChoices& AChoices);
    // Fills the job's two records; false when the bars could not be computed (reported).
    bool BuildJobOptions(std::size_t AIndex, const TVideoFile& AJob, const TFormat& AFormat, bool AMerge);
    bool BuildVideoOptions(const TVideoFile& AJob, const TFormat& AFormat, TOutputOptions& AOutput);
    bool QueueMergedInput(std::size_t AIndex, const TVideoFile& AJob);
    bool QueueSeparateJob(std::size_t AIndex, const TVideoFile& AJob, const TFormat& AFormat);
    // Queues the job in chunks and its output task when its plan cuts it (ChunkPlan.h): true
    // with AQueued set when it did (or when a refusal was reported: AQueued false, AOk false).
    bool QueueChunkedJob(std::size_t AIndex, const TVideoFile& AJob, const std::string& AOutputFile, bool& AOk);
    // Queues the chunk tasks of a job in chunks: those AStart leaves to convert (of them, only
    // the run's OnlyChunks when it names some). True; AOk false when a refusal was reported.
    bool QueueChunks(std::size_t AIndex, const TVideoFile& AJob, const std::string& AOutputFile,
                     const TChunkPlan& APlan, const TChunkStart& AStart, bool& AOk);
    void NoteLeftOutTracks(const TVideoFile& AJob, const TFormat& AFormat);
    void NoteTrack(const std::string& ANote);
    // A sized job's request with one sound track for each audio track its output keeps.
    TSizeRequest SizedRequest(const TVideoFile& AJob, const TFormat& AFormat) const;
    // A sized job's first pass (statistics only, into the null muxer), and its records set for
    // the second pass at the bit rate its size leaves; the statistics go to its work folder, and
    // a first pass an earlier run finished there is not queued again.
    bool QueueFirstPass(std::size_t AIndex, const TVideoFile& AJob, const TFormat& AFormat,
                        const std::string& AOutputFile);
    // Adds a task for the job's input; its index, or -1 (reported).
    int AddJobTask(const std::string& ASource, const TInputOptions& AInput, TTaskRole ARole);
    void SetTaskRole(int ATask, TTaskRole ARole);
    // The job's subtitle files as inputs of task ATask, after its source (SubtitleInputs.h).
    void QueueJobSubtitleFiles(std::size_t AIndex, const TVideoFile& AJob, int ATask);
    bool QueueJoinedOutput(const TJobList& AJobs, const TCatalogue& ACatalogue, int ACurrentJob);
    void RecordTaskOutput(int ATaskIndex, const std::string& AFileName);

    // The run's choices of chunks (TConversionChoices), for the jobs it queues.
    bool FChunking = true;
    bool FRestart = false;
    std::int64_t FChunkLength = DefaultChunkLength;
    std::vector<int> FOnlyChunks;
    TConversionState& FState;
    TConversionEncoder& FEncoder;
    TErrorReporter& FReporter;
    TActionHistory& FHistory;
    TUserMessages& FMessages;
};

}  // namespace vidorra
