#include "ConversionBuilder.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <exception>
#include <stdexcept>

#include "ActionHistory.h"
#include "Catalogue.h"
#include "CatalogueText.h"
#include "ChunkPlan.h"
#include "CodeLineMarks.h"
#include "ConversionEncoder.h"
#include "ErrorReporter.h"
#include "FFmpegChunks.h"
#include "FFStreamCopy.h"
#include "FFmpegOutputFile.h"
#include "KeepAsIs.h"
#include "KeptSource.h"
#include "PictureGeometry.h"
#include "SubtitleInputs.h"
#include "TrackChoice.h"
#include "WorkFolder.h"
#include "TargetSize.h"
#include "UserMessages.h"

namespace vidorra {

namespace {

constexpr const char* DivxTag = "DIVX";
constexpr const char* XvidTag = "XVID";
constexpr const char* X264Codec = "libx264";
constexpr const char* X264Preset = "libx264-default";
constexpr const char* XvidCodec = "libxvid";
constexpr const char* XvidReplacement = "mpeg4";
// A first pass writes only statistics: into the null muxer, which opens no file.
constexpr const char* NullMuxer = "null";
constexpr const char* NullOutput = "/dev/null";
// Both passes must see the same pictures. The automatic frame-rate method follows the muxer (the
// null muxer takes variable rates, MP4 does not), so a sized job names the constant one, which
// is also the rate its size was planned with.
constexpr int ConstantFrameRate = 1;

// The option text with ALine (one or more lines) added.
std::string WithLine(const std::string& AExtOptions, const std::string& ALine) {
    return AExtOptions.empty() ? ALine : AExtOptions + "<CRLF>" + ALine;
}

// The option text with the lines of a two-pass pass added.
std::string WithPass(const std::string& AExtOptions, int APass, const std::string& AStatsPrefix) {
    return WithLine(AExtOptions, "pass=" + std::to_string(APass) + "<CRLF>passlogfile=" + AStatsPrefix);
}

// "<name> cannot be fitted into <size>: <reason>."
std::string SizeRefusalText(const TVideoFile& AJob, const std::string& AReason) {
    return "\"" + AJob.SourceTitleExt + "\" cannot be fitted into " + MegabytesText(AJob.TargetSize) + ": " + AReason +
           ".";
}

bool FolderExists(const std::string& APath) {
    return !APath.empty() && QFileInfo(QString::fromStdString(APath)).isDir();
}

bool CreateFolder(const std::string& APath) { return QDir().mkpath(QString::fromStdString(APath)); }

std::string LowerCase(std::string AText) {
    for (char& c : AText)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return AText;
}

// The filter texts "nativeeq=%d:%d", "nativehue=%d:%d", "crop=%d:%d:%d:%d", "pad=%d:%d:%d:%d:black".
std::string JoinNumbers(std::initializer_list<int> ANumbers) {
    std::string text;
    for (int n : ANumbers) text += (text.empty() ? "" : ":") + std::to_string(n);
    return text;
}

std::string EqFilter(int ABrightness, int AContrast) { return "nativeeq=" + JoinNumbers({ABrightness, AContrast}); }
std::string HueFilter(int AHue, int ASaturation) { return "nativehue=" + JoinNumbers({AHue, ASaturation}); }
std::string CropFilter(int AWidth, int AHeight, int ALeft, int ATop) {
    return "crop=" + JoinNumbers({AWidth, AHeight, ALeft, ATop});
}
std::string PadFilter(const TPadFrame& AFrame) {
    return "pad=" + JoinNumbers({AFrame.Width, AFrame.Height, AFrame.Left, AFrame.Top}) + ":black";
}

// A merged output runs the selected job's chain on every segment: each segment is first fitted
// into the picture size that chain was computed for, keeping its own proportions between black
// bars (a segment of that size passes unchanged).
std::string FitFilter(int AWidth, int AHeight) {
    const std::string size = JoinNumbers({EvenUp(AWidth), EvenUp(AHeight)});
    return "scale=" + size + ":force_original_aspect_ratio=decrease,pad=" + size + ":(ow-iw)/2:(oh-ih)/2:black";
}

// What a failed bars computation says: the sizes it was given and why it failed.
std::string BarsFailureText(const TVideoFile& AJob, int AWidth, int AHeight, int AFrameWidth, int AFrameHeight,
                            const std::string& AReason) {
    const std::string picture = std::to_string(AWidth) + "x" + std::to_string(AHeight);
    const std::string frame = std::to_string(AFrameWidth) + "x" + std::to_string(AFrameHeight);
    if (AWidth <= 0 || AHeight <= 0)
        return "The picture size of " + AJob.SourceTitleExt + " is not known (" + picture +
               " after cropping): its picture cannot be fitted into the " + frame + " frame of the format (" +
               AReason + ")";
    return "The " + picture + " picture of " + AJob.SourceTitleExt + " cannot be fitted into the " + frame +
           " frame of the format: " + AReason;
}

// The first "x" of "W x H" replaced by ":", as the scale filter takes the size.
std::string ScaleFilter(const std::string& AFrameSize) {
    std::string size = AFrameSize;
    const std::size_t x = size.find('x');
    if (x != std::string::npos) size[x] = ':';
    return "scale=" + size;
}

const char* FrameAspectText(int AAspectChoice) {
    switch (AAspectChoice) {
        case acFullScreen: return "-1";
        case acAspect4x3: return "4:3";
        case acAspect16x9: return "16:9";
        default: return "";
    }
}

const TFormat& FormatOf(const TVideoFile& AJob, const TCatalogue& ACatalogue) {
    const TFormat* format = JobFormat(AJob, ACatalogue);
    if (!format)
        throw std::out_of_range("The format of " + AJob.SourceTitleExt + " does not exist (profile " +
                                std::to_string(AJob.ProfileInd) + ", format " + std::to_string(AJob.FormatInd) + ")");
    return *format;
}

}  // namespace

TTaskRole TaskRoleOf(const TConversionState& AState, int ATaskIndex) {
    if (ATaskIndex >= 0 && static_cast<std::size_t>(ATaskIndex) < AState.TaskRoles.size())
        return AState.TaskRoles[static_cast<std::size_t>(ATaskIndex)];
    return {ATaskIndex, TTaskKind::tkConvert};
}

std::string FallbackOutputFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation).toStdString() + "/Kestrune_temp";
}

std::string OutputFileName(const std::string& AFolder, const std::string& ATitle, const TFormat& AFormat) {
    return AFolder + "/" + ATitle + AFormat.FormatExt;
}

bool DiscardJobPieces(const TVideoFile& AJob, const TCatalogue& ACatalogue, const std::string& AFolder) {
    const TFormat* format = JobFormat(AJob, ACatalogue);
    if (!format || AFolder.empty()) return false;
    // Beside its output in the output folder, or in its own folder below it when the tree is kept.
    bool removed = false;
    for (const bool tree : {false, true}) {
        const std::string folder =
            WorkFolderFor(OutputFileName(JobOutputFolder(AFolder, AJob, tree), AJob.DestinationTitle, *format));
        std::error_code error;
        if (std::filesystem::is_directory(folder, error) && RemoveWorkFolder(folder)) removed = true;
        if (AJob.TreeFolder.empty()) break;
    }
    return removed;
}

std::string JoinedFileName(const std::string& AFolder, const TFormat& AFormat, const std::vector<std::string>& ATaken) {
    const std::string joined = OutputFileName(AFolder, "Joined", AFormat);
    std::string file = joined;
    for (int n = 2; std::find(ATaken.begin(), ATaken.end(), file) != ATaken.end(); ++n)
        file = OutputFileName(AFolder, "Joined (" + std::to_string(n) + ")", AFormat);
    return file;
}

bool NumberCollidingTitles(TJobList& AJobs, const TCatalogue& ACatalogue, const std::string& AFolder,
                           bool AKeepTree) {
    auto fileOf = [&](const TVideoFile& AJob, const std::string& ATitle) -> std::optional<std::string> {
        const TFormat* format = JobFormat(AJob, ACatalogue);
        if (!format) return std::nullopt;
        return OutputFileName(JobOutputFolder(AFolder, AJob, AKeepTree), ATitle, *format);
    };
    // Every file the run's jobs would write under their own titles: a number never takes one.
    std::set<std::string> named;
    for (const TVideoFile& job : AJobs)
        if (const auto file = fileOf(job, job.DestinationTitle)) named.insert(*file);
    std::set<std::string> written;
    bool changed = false;
    for (TVideoFile& job : AJobs) {
        std::optional<std::string> file = fileOf(job, job.DestinationTitle);
        if (!file) continue;
        if (written.count(*file)) {
            for (int n = 2;; ++n) {
                const std::string title = job.DestinationTitle + " (" + std::to_string(n) + ")";
                file = fileOf(job, title);
                if (!named.count(*file) && !written.count(*file)) {
                    job.DestinationTitle = title;
                    changed = true;
                    break;
                }
            }
        }
        written.insert(*file);
    }
    return changed;
}

std::string FreeSpaceQuestion(const std::string& AFolder, double ANeededMegabytes, std::int64_t AAvailableBytes) {
    constexpr double Megabyte = 1024.0 * 1024.0;
    if (AAvailableBytes < 0 || ANeededMegabytes * Megabyte <= static_cast<double>(AAvailableBytes)) return {};
    char figures[160];
    std::snprintf(figures, sizeof figures, "%.1f MB free; the converted files are estimated at %.1f MB.",
                  static_cast<double>(AAvailableBytes) / Megabyte, ANeededMegabytes);
    return "The output folder \"" + AFolder + "\" has " + figures + "\nConvert anyway?";
}

void AddVideoFilter(TOutputOptions& AOptions, const std::string& AFilter) {
    if (AFilter.empty()) return;
    if (!AOptions.VideoFilters.empty()) AOptions.VideoFilters += ",";
    AOptions.VideoFilters += AFilter;
}

TConversionBuilder::TConversionBuilder(TConversionState& AState, TConversionEncoder& AEncoder,
                                       TErrorReporter& AReporter, TActionHistory& AHistory,
                                       TUserMessages& AMessages)
    : FState(AState), FEncoder(AEncoder), FReporter(AReporter), FHistory(AHistory), FMessages(AMessages) {}

bool TConversionBuilder::BuildConversion(TJobList& AJobs, const TCatalogue& ACatalogue,
                                         const TConversionChoices& AChoices) {
    if (AJobs.empty()) return false;
    // Failures outside the guarded steps (an encoder that refuses to clear its tasks, a format
    // value that is not an integer) stop the command and are shown with their own text.
    try {
        if (!CheckFormats(AJobs, ACatalogue)) return false;
        if (!CheckDestinationTitles(AJobs, AChoices)) return false;
        if (!CheckKeptJobs(AJobs, ACatalogue, AChoices)) return false;
        if (!CheckTargetSizes(AJobs, ACatalogue, AChoices)) return false;
        const std::optional<std::string> folder = ChooseConversionFolder(AChoices.OutputFolder);
        if (!folder || !PrepareFolder(AJobs, ACatalogue, *folder, AChoices)) return false;
        if (OnStopPreview) OnStopPreview();

        // A run that is still working refuses here; its folder and records stay as they are.
        FEncoder.ClearTasks();
        // A refusal from here on frees the tasks queued before it: their outputs' temporary files
        // go with them (no run follows that would).
        bool queued = false;
        const auto abandon = qScopeGuard([&] {
            if (queued || FEncoder.TasksCount() == 0) return;
            try {
                FEncoder.ClearTasks();
            } catch (const std::exception&) {
                // Not running, so not refused; nothing more to free.
            }
        });
        FState.ConversionFolder = *folder;
        FState.CancelledByUser = false;
        FState.JobInputOptions.resize(AJobs.size());
        FState.JobSubtitleInputs.assign(AJobs.size(), {});
        FState.JobOutputOptions.resize(AJobs.size());
        FState.TaskOutputFiles.clear();
        FState.TaskRoles.clear();
        FState.Sizes.Reset();
        FState.Chunks.Reset();
        FChunking = AChoices.Chunks;
        FRestart = AChoices.Restart;
        FChunkLength = AChoices.ChunkLength;
        FOnlyChunks = AChoices.OnlyChunks;

        const bool mergeMany = AChoices.Merge && AJobs.size() >= 2;
        FState.Merged = mergeMany;
        FState.KeepTree = AChoices.KeepTree && !AChoices.Merge;
        FState.KeepDates = AChoices.KeepDates && !AChoices.Merge;
        if (!mergeMany && NumberCollidingTitles(AJobs, ACatalogue, FState.ConversionFolder, FState.KeepTree) &&
            OnTitlesNumbered)
            OnTitlesNumbered();
        for (std::size_t i = 0; i < AJobs.size(); ++i) {
            const TVideoFile& job = AJobs[i];
            const TFormat& format = FormatOf(job, ACatalogue);
            if (!BuildJobOptions(i, job, format, AChoices.Merge)) return false;
            if (!(mergeMany ? QueueMergedInput(i, job) : QueueSeparateJob(i, job, format))) return false;
        }
        if (AChoices.Merge && !QueueJoinedOutput(AJobs, ACatalogue, AChoices.CurrentJob)) return false;

        queued = true;
        // A job in chunks counts as the chunks it converts, each a task of its own.
        std::vector<int> tasksPerJob(AJobs.size(), 1);
        std::vector<int> chunkTasks(AJobs.size(), 0);
        for (const TTaskRole& role : FState.TaskRoles)
            if (role.Kind == TTaskKind::tkChunk && role.Job >= 0 && static_cast<std::size_t>(role.Job) < AJobs.size())
                tasksPerJob[static_cast<std::size_t>(role.Job)] = ++chunkTasks[static_cast<std::size_t>(role.Job)];
        FState.SimultaneousTasks = SimultaneousTasks(AChoices.Simultaneous, AJobs, ACatalogue, AChoices.Merge, Cores,
                                                     tasksPerJob, Memory);
        FHistory.AddHistoryLine("Started Conversion");
        if (OnStarting) OnStarting();
        // The output task of a job in chunks waits on a worker of its own while its chunks
        // encode (not beside a sized job, whose passes must follow one another).
        const bool piecesWaiting = FState.Chunks.AnyJoins() && FState.Sizes.Jobs().empty();
        FEncoder.Start(FState.SimultaneousTasks + (piecesWaiting ? 1 : 0));
        return true;
    } catch (const std::exception& e) {
        FMessages.ShowError(e.what());
        return false;
    }
}

bool TConversionBuilder::CheckFormats(const TJobList& AJobs, const TCatalogue& ACatalogue) {
    for (std::size_t i = 0; i < AJobs.size(); ++i)
        if (!JobFormat(AJobs[i], ACatalogue)) {
            FMessages.ShowWarning(MissingFormatMessage(AJobs[i], static_cast<int>(i) + 1));
            return false;
        }
    return true;
}

bool TConversionBuilder::CheckDestinationTitles(const TJobList& AJobs, const TConversionChoices& AChoices) {
    // In merge mode with several jobs no output is named after a job.
    if (AChoices.Merge && AJobs.size() >= 2) return true;
    for (const TVideoFile& job : AJobs) {
        if (!IsSafeDestinationTitle(job.DestinationTitle)) {
            FMessages.ShowWarning(UnsafeTitleMessage(job.DestinationTitle));
            return false;
        }
    }
    return true;
}

namespace {

// The first edit of a job that its format, which keeps the streams as they are, cannot make: the
// warning naming it; "" when there is none.
std::string KeptJobRefusal(const TVideoFile& AJob, const TFormat& AFormat) {
    TEncodingEdit edit;
    if (AJob.CropLeft > 0 || AJob.CropTop > 0 || AJob.CropRight > 0 || AJob.CropBottom > 0 || AJob.AspectRatio != 0)
        edit = TEncodingEdit::eeCrop;
    else if (AJob.Brightness != 0 || AJob.Contrast != 0 || AJob.Saturation != 0)
        edit = TEncodingEdit::eeAdjust;
    else if (AJob.TargetSize > 0)
        edit = TEncodingEdit::eeFitSize;
    else if (AJob.Loudness != 0)
        edit = TEncodingEdit::eeLoudness;
    else if (AJob.Tracks.BurnSubtitle > 0)
        edit = TEncodingEdit::eeBurnSubtitle;
    else
        return {};
    return "\"" + AJob.SourceTitleExt + "\": " + EncodingNeededText(AFormat, edit);
}

}  // namespace

bool TConversionBuilder::CheckKeptJobs(const TJobList& AJobs, const TCatalogue& ACatalogue,
                                       const TConversionChoices& AChoices) {
    const bool mergeMany = AChoices.Merge && AJobs.size() >= 2;
    if (mergeMany) {
        // The merged output takes the selected job's format and edits for every file.
        if (AChoices.CurrentJob < 0 || static_cast<std::size_t>(AChoices.CurrentJob) >= AJobs.size()) return true;
        const TVideoFile& current = AJobs[static_cast<std::size_t>(AChoices.CurrentJob)];
        const TFormat& format = FormatOf(current, ACatalogue);
        if (!KeepsAsIs(format)) return true;
        if (const std::string refusal = KeptJobRefusal(current, format); !refusal.empty()) {
            FMessages.ShowWarning(refusal);
            return false;
        }
        return CheckJoinedStreams(AJobs, format);
    }
    for (const TVideoFile& job : AJobs) {
        const TFormat& format = FormatOf(job, ACatalogue);
        if (!KeepsAsIs(format)) continue;
        if (const std::string refusal = KeptJobRefusal(job, format); !refusal.empty()) {
            FMessages.ShowWarning(refusal);
            return false;
        }
    }
    return true;
}

bool TConversionBuilder::CheckJoinedStreams(const TJobList& AJobs, const TFormat& AFormat) {
    std::vector<std::string> mismatches;
    std::optional<TCopiedStreams> first;
    for (const TVideoFile& job : AJobs) {
        std::string error;
        const std::optional<TCopiedStreams> streams = ProbeCopiedStreams(job.Source, error);
        if (!streams) {
            mismatches.push_back("\"" + job.SourceTitleExt + "\" does not open: " + error);
            continue;
        }
        if (!first) {
            first = streams;
            continue;
        }
        if (const std::string differences = StreamDifferences(*first, *streams); !differences.empty())
            mismatches.push_back("\"" + job.SourceTitleExt + "\": " + differences);
    }
    if (mismatches.empty()) return true;
    std::string text = "\"Merge into one file\" with \"" + AFormat.Title +
                       "\" joins files whose picture and sound match \"" + AJobs.front().SourceTitleExt +
                       "\", and these do not (nothing was written):";
    for (const std::string& mismatch : mismatches) text += "\n" + mismatch;
    FMessages.ShowWarning(text);
    return false;
}

bool TConversionBuilder::CheckTargetSizes(const TJobList& AJobs, const TCatalogue& ACatalogue,
                                          const TConversionChoices& AChoices) {
    for (const TVideoFile& job : AJobs) {
        if (job.TargetSize <= 0) continue;
        if (AChoices.Merge) {
            FMessages.ShowWarning(SizeRefusalText(job, "a size is kept for a file converted on its own, and \"Merge "
                                                       "into one file\" joins the files") +
                                  " Clear \"Merge into one file\" or set the size off with \"Fit into size...\".");
            return false;
        }
        const TFormat& format = FormatOf(job, ACatalogue);
        std::string refusal = TargetSizeRefusal(job, format);
        if (refusal.empty()) refusal = PlanTargetSize(SizedRequest(job, format)).Refusal;
        if (!refusal.empty()) {
            FMessages.ShowWarning(SizeRefusalText(job, refusal));
            return false;
        }
    }
    return true;
}

std::optional<std::string> TConversionBuilder::ChooseConversionFolder(const std::string& AOutputFolder) {
    if (FolderExists(AOutputFolder)) return AOutputFolder;
    FMessages.ShowWarning("Output folder does not exit. Converting to \"" + FallbackFolder + "\".");
    if (!FolderExists(FallbackFolder) && !CreateFolder(FallbackFolder)) {
        FMessages.ShowWarning("Could not create temporary directory. Please choose another output folder.");
        return std::nullopt;
    }
    return FallbackFolder;
}

bool TConversionBuilder::PrepareFolder(const TJobList& AJobs, const TCatalogue& ACatalogue, const std::string& AFolder,
                                       const TConversionChoices& AChoices) {
    for (const std::string& name : RemoveStaleTemporaryOutputs(AFolder))
        FHistory.AddHistoryLine("Removed " + AFolder + "/" + name + ", left by a conversion that did not end");
    std::vector<std::string> outputs;
    for (const TVideoFile& job : AJobs)
        if (const TFormat* format = JobFormat(job, ACatalogue))
            outputs.push_back(OutputFileName(AFolder, job.DestinationTitle, *format));
    for (const std::string& name : RemoveStaleWorkFolders(AFolder, outputs, StaleWorkFolderAge))
        FHistory.AddHistoryLine("Removed " + AFolder + "/" + name +
                                ", the pieces of a conversion of a job no longer in the list, left for over 7 days");
    // A job converted in chunks has its pieces and its output on the disk at once: the pieces
    // still to be made count twice, those already kept once (they are there).
    const bool chunking = AChoices.Chunks && !(AChoices.Merge && AJobs.size() >= 2);
    double needed = 0;
    for (std::size_t i = 0; i < AJobs.size(); ++i) {
        const TVideoFile& job = AJobs[i];
        const double estimate = std::max(job.EstimatedSize, 0.0);
        needed += estimate;
        if (!chunking || job.isSourceAudioFormat || job.TargetSize > 0 || job.TrimmedLength < 2 * AChoices.ChunkLength ||
            i >= outputs.size())
            continue;
        const double kept = static_cast<double>(FolderBytes(WorkFolderFor(outputs[i]))) / (1024.0 * 1024.0);
        needed += std::max(estimate - kept, 0.0);
    }
    const QStorageInfo storage(QString::fromStdString(AFolder));
    if (!storage.isValid() || !storage.isReady()) return true;
    const std::string question = FreeSpaceQuestion(AFolder, needed, storage.bytesAvailable());
    return question.empty() || FMessages.Confirm(question);
}

bool TConversionBuilder::BuildJobOptions(std::size_t AIndex, const TVideoFile& AJob, const TFormat& AFormat,
                                         bool AMerge) {
    TInputOptions& input = FState.JobInputOptions[AIndex];
    input = TInputOptions{};
    input.FileName = AJob.Source;

    TOutputOptions& output = FState.JobOutputOptions[AIndex];
    output = TOutputOptions{};
    if (!AMerge)
        output.FileName =
            OutputFileName(JobOutputFolder(FState.ConversionFolder, AJob, FState.KeepTree), AJob.DestinationTitle, AFormat);
    output.FileExt = AFormat.FormatExt;
    output.AudioCodec = AFormat.AudioCodecName;
    output.AudioChannels = TextToInt(AFormat.Channel);
    output.AudioSampleRate = TextToInt(AFormat.SampleRate);
    output.AudioBitrate = TextToInt(AFormat.AudioBitRate);
    output.Loudness = AJob.Loudness;  // a merge takes the selected job's, for every segment
    if (KeepsAsIs(AFormat)) {
        // Picture and sound copied as they are (a sound the container cannot carry is encoded
        // into its usual codec with the source's rate and channels: FFUtilsTracks.h).
        output.AudioCodec = CopyCodecName;
        output.AudioChannels = output.AudioSampleRate = output.AudioBitrate = -1;
        if (TextToInt(AFormat.IsAudioFormat) == 1) output.DisableVideo = true;
        else output.VideoCodec = CopyCodecName;
        return true;
    }

    if (TextToInt(AFormat.IsAudioFormat) == 1) {
        output.DisableVideo = true;
        return true;
    }
    return BuildVideoOptions(AJob, AFormat, output);
}

bool TConversionBuilder::BuildVideoOptions(const TVideoFile& AJob, const TFormat& AFormat, TOutputOptions& AOutput) {
    AOutput.VideoCodec = AFormat.VideoCodecName;
    AOutput.FrameRate = std::to_string(NearestInt(TextToInt(AFormat.FrameRate) / 1000.0));
    AOutput.VideoBitrate = TextToInt(AFormat.VideoBitRate);
    if (LowerCase(AFormat.Title).find("divx") != std::string::npos) AOutput.VideoTag = DivxTag;
    if (AOutput.VideoCodec == X264Codec) AOutput.VideoPreset = X264Preset;
    if (!AFormat.ExtraParam.empty()) AOutput.ExtOptions = AFormat.ExtraParam;

    if (AJob.Brightness != 0 || AJob.Contrast != 0)
        AddVideoFilter(AOutput, EqFilter(AJob.Brightness, AJob.Contrast));
    if (AJob.Saturation != 0) AddVideoFilter(AOutput, HueFilter(0, AJob.Saturation));

    const int width = AJob.SourceWidth - AJob.CropLeft - AJob.CropRight;
    const int height = AJob.SourceHeight - AJob.CropTop - AJob.CropBottom;
    const int frameWidth = TextToInt(AFormat.Width);
    const int frameHeight = TextToInt(AFormat.Height);

    if (AOutput.VideoCodec == XvidCodec) {
        AOutput.VideoCodec = XvidReplacement;
        AOutput.VideoTag = XvidTag;
    }
    AOutput.FrameAspectRatio = FrameAspectText(AJob.AspectRatio);
    const int displayHeight = DisplayHeight(AJob.AspectRatio, width, height, frameWidth, frameHeight);

    try {
        const TPictureBars bars = PictureBars(width, displayHeight, frameWidth, frameHeight);
        if (AJob.CropLeft > 0 || AJob.CropTop > 0 || AJob.CropRight > 0 || AJob.CropBottom > 0)
            AddVideoFilter(AOutput, CropFilter(width, height, AJob.CropLeft, AJob.CropTop));
        if (bars.Left > 0 || bars.Top > 0 || bars.Right > 0 || bars.Bottom > 0)
            AddVideoFilter(AOutput, PadFilter(EvenPadFrame(width, height, bars)));
    } catch (const std::exception& e) {
        // The encoder has nothing to say about a computation of our own: the report says what failed.
        FReporter.ReportError(BarsFailureText(AJob, width, height, frameWidth, frameHeight, e.what()),
                              CLM_SetCropFilters);
        return false;
    }

    // The frame size reaches the encoder only through the scale filter.
    AOutput.FrameSize = AFormat.Width + "x" + AFormat.Height;
    AddVideoFilter(AOutput, ScaleFilter(AOutput.FrameSize));
    AOutput.FrameSize.clear();
    return true;
}

bool TConversionBuilder::QueueMergedInput(std::size_t AIndex, const TVideoFile& AJob) {
    // The trim ranges are not applied when jobs are merged.
    const TInputOptions* input = &FState.JobInputOptions[AIndex];
    if (FEncoder.TasksCount() == 0) {
        if (FEncoder.AddTask(AJob.Source, input) < 0) {
            FReporter.ReportError(FEncoder.LastErrMsg(), CLM_FFAddTaskToMerged);
            return false;
        }
        FState.TaskRoles.push_back({static_cast<int>(AIndex), TTaskKind::tkConvert});
    } else if (!FEncoder.AddInputFile(0, AJob.Source, input)) {
        FReporter.ReportError(FEncoder.LastErrMsg(), CLM_FFAddInputFileToMerged);
        return false;
    }
    return true;
}

bool TConversionBuilder::QueueSeparateJob(std::size_t AIndex, const TVideoFile& AJob, const TFormat& AFormat) {
    TInputOptions& input = FState.JobInputOptions[AIndex];
    TOutputOptions& output = FState.JobOutputOptions[AIndex];
    input.TimeStart = AJob.TimeStart;
    const bool kept = KeepsAsIs(AFormat);
    if (kept && AJob.TimeStart > 0 && !CutAtKeyPicture(AJob, input, output)) return false;
    // A length that is not positive is an undetermined source duration: no recording limit then
    // (a limit of -1 would end the output before its first frame).
    const std::int64_t length = AJob.TimeEnd - input.TimeStart;
    if (length > 0) output.TimeLength = length;
    output.Info.TimeStamp = 0;  // the output is stamped with the time of its creation
    if (FState.KeepDates) KeepSourceDates(AJob, output);
    // A job converted on its own keeps the tracks it chose (a merge keeps each segment's first
    // audio track).
    ApplyTrackChoice(AJob.Tracks, output);
    NoteLeftOutTracks(AJob, AFormat);

    const bool sized = AJob.TargetSize > 0;
    const std::string folder = JobOutputFolder(FState.ConversionFolder, AJob, FState.KeepTree);
    const std::string fileName = OutputFileName(folder, AJob.DestinationTitle, AFormat);
    if (const std::string error = folder == FState.ConversionFolder ? "" : MakeOutputFolder(folder); !error.empty()) {
        FReporter.ReportError("Cannot set output file: " + error +
                                  "\r\nPlease choose other output folder or rename output file.",
                              CLM_SetOutputFile);
        return false;
    }
    // Chunks are encoded pictures: a copy is made whole.
    if (!sized && FChunking && !kept) {
        bool ok = true;
        if (QueueChunkedJob(AIndex, AJob, fileName, ok)) return ok;
    }
    if (sized && !QueueFirstPass(AIndex, AJob, AFormat, fileName)) return false;
    const int task = AddJobTask(AJob.Source, input, {static_cast<int>(AIndex), TTaskKind::tkConvert});
    if (task < 0) return false;
    QueueJobSubtitleFiles(AIndex, AJob, task);
    if (!FEncoder.SetOutputFile(task, fileName, &output)) {
        FReporter.ReportError("Cannot set output file: " + FEncoder.LastErrMsg() +
                                  "\r\nPlease choose other output folder or rename output file.",
                              CLM_SetOutputFile);
        return false;
    }
    RecordTaskOutput(task, fileName);
    if (sized) {
        TSizedJob job;
        job.Job = static_cast<int>(AIndex);
        job.Name = AJob.SourceTitleExt;
        job.OutputFile = fileName;
        job.Request = SizedRequest(AJob, AFormat);
        job.StatsPrefix =
            FState.Chunks.Has(job.Job) ? FState.Chunks.StatsPrefix(job.Job) : FState.Sizes.StatsPrefix(job.Job);
        job.BitRate = output.VideoBitrate;
        FState.Sizes.AddJob(std::move(job), FHistory);
    }
    return true;
}

bool TConversionBuilder::CutAtKeyPicture(const TVideoFile& AJob, TInputOptions& AInput, TOutputOptions& AOutput) {
    std::string error;
    const std::optional<std::int64_t> key = FindKeyPicture(AJob.Source, AJob.TimeStart, error);
    if (!key) {
        FReporter.ReportError("Cannot find where the cut of \"" + AJob.SourceTitleExt + "\" falls: " + error,
                              CLM_KeyPictureCut);
        return false;
    }
    AInput.TimeStart = *key;
    // Known to the input's seek and to the copies.
    AInput.ExtOptions = WithLine(AInput.ExtOptions, "keyframecut=1");
    AOutput.ExtOptions = WithLine(AOutput.ExtOptions, "keyframecut=1");
    if (*key != AJob.TimeStart)
        FHistory.AddHistoryLine(KeyPictureCutNote(AJob.SourceTitleExt, AJob.TimeStart, *key));
    return true;
}

bool TConversionBuilder::QueueFirstPass(std::size_t AIndex, const TVideoFile& AJob, const TFormat& AFormat,
                                        const std::string& AOutputFile) {
    TOutputOptions& output = FState.JobOutputOptions[AIndex];
    const int index = static_cast<int>(AIndex);
    // The size was checked before anything was queued.
    output.VideoBitrate = PlanTargetSize(SizedRequest(AJob, AFormat)).VideoBitRate;
    output.VideoSyncMethod = ConstantFrameRate;
    if (const std::string lines = SizedEncoderOptions(output.VideoCodec); !lines.empty())
        output.ExtOptions = WithLine(output.ExtOptions, lines);
    // The statistics kept in the job's work folder: a run that dies in the second pass or a
    // further attempt goes on without the first pass.
    std::string prefix;
    bool firstPassKept = false;
    if (FChunking) {
        const std::optional<bool> kept =
            FState.Chunks.PrepareSized(index, AJob.SourceTitleExt, AOutputFile, IdentifySource(AJob.Source),
                                       PrintSettings(FState.JobInputOptions[AIndex], output, 0, ""), FRestart, FHistory);
        if (kept) {
            prefix = FState.Chunks.StatsPrefix(index);
            firstPassKept = *kept;
        }
    }
    if (prefix.empty()) prefix = FState.Sizes.StatsPrefix(index);
    TOutputOptions firstPass = output;
    firstPass.FileName = NullOutput;
    firstPass.ForceFormat = NullMuxer;
    firstPass.DisableAudio = true;
    firstPass.DisableSubtitle = true;
    firstPass.Info = TStreamInfo{};
    firstPass.ExtOptions = WithPass(output.ExtOptions, 1, prefix);
    output.ExtOptions = WithPass(output.ExtOptions, 2, prefix);
    if (firstPassKept) return true;

    const int task = AddJobTask(AJob.Source, FState.JobInputOptions[AIndex],
                                {static_cast<int>(AIndex), TTaskKind::tkAnalyse});
    if (task < 0) return false;
    if (!FEncoder.SetOutputFile(task, NullOutput, &firstPass)) {
        FReporter.ReportError("Cannot set output file: " + FEncoder.LastErrMsg() +
                                  "\r\nPlease choose other output folder or rename output file.",
                              CLM_SetOutputFile);
        return false;
    }
    // A first pass writes no file of the user's.
    if (FState.TaskOutputFiles.size() <= static_cast<std::size_t>(task))
        FState.TaskOutputFiles.resize(static_cast<std::size_t>(task) + 1);
    return true;
}

void TConversionBuilder::QueueJobSubtitleFiles(std::size_t AIndex, const TVideoFile& AJob, int ATask) {
    std::vector<TInputOptions> subtitleFiles;
    for (std::size_t i = 0; i < AJob.SubtitleFiles.size(); ++i)
        // At the times of the source's input (a cut without encoding starts at a key picture).
        subtitleFiles.push_back(SubtitleInputOptions(AJob, i, FState.JobInputOptions[AIndex].TimeStart));
    if (FState.JobSubtitleInputs.size() <= AIndex) FState.JobSubtitleInputs.resize(AIndex + 1);
    FState.JobSubtitleInputs[AIndex] =
        QueueSubtitleInputs(FEncoder, ATask, subtitleFiles, [this](const std::string& ANote) { NoteTrack(ANote); });
}

int TConversionBuilder::AddJobTask(const std::string& ASource, const TInputOptions& AInput, TTaskRole ARole) {
    const int task = FEncoder.AddTask(ASource, &AInput);
    if (task < 0) {
        FReporter.ReportError(FEncoder.LastErrMsg(), CLM_FFAddTaskToMeged);
        return -1;
    }
    SetTaskRole(task, ARole);
    return task;
}

void TConversionBuilder::SetTaskRole(int ATask, TTaskRole ARole) {
    if (FState.TaskRoles.size() <= static_cast<std::size_t>(ATask))
        FState.TaskRoles.resize(static_cast<std::size_t>(ATask) + 1);
    FState.TaskRoles[static_cast<std::size_t>(ATask)] = ARole;
    // A chunk writes no file of the user's.
    if (FState.TaskOutputFiles.size() <= static_cast<std::size_t>(ATask))
        FState.TaskOutputFiles.resize(static_cast<std::size_t>(ATask) + 1);
}

bool TConversionBuilder::QueueChunkedJob(std::size_t AIndex, const TVideoFile& AJob, const std::string& AOutputFile,
                                         bool& AOk) {
    const TInputOptions& input = FState.JobInputOptions[AIndex];
    const TOutputOptions& output = FState.JobOutputOptions[AIndex];
    const int job = static_cast<int>(AIndex);
    const std::string& name = AJob.SourceTitleExt;
    TChunkRequest request{&input, &output, AJob.TimeEnd - AJob.TimeStart,
                          !output.DisableVideo && !AJob.isSourceAudioFormat, false, FChunkLength};
    const TChunkPlan plan = PlanChunks(request);
    if (!plan.Chunked && !FOnlyChunks.empty()) {
        FReporter.ReportError("Cannot convert only some chunks of \"" + name + "\": it is converted whole" +
                                  (plan.Reason.empty() ? std::string() : " (" + plan.Reason + ")"),
                              CLM_SetOutputFile);
        AOk = false;
        return true;
    }
    if (!plan.Chunked) {
        if (!plan.Reason.empty())
            FState.Chunks.Note(FHistory, "\"" + name + "\" is converted whole and cannot go on where it stops: " + plan.Reason);
        return false;
    }
    const std::optional<TChunkStart> start =
        FState.Chunks.Prepare(job, name, plan, AOutputFile, IdentifySource(AJob.Source),
                              PrintSettings(input, output, plan.ChunkLength, plan.PieceMuxer), FRestart, FHistory);
    if (!start) return false;
    if (!FOnlyChunks.empty()) return QueueChunks(AIndex, AJob, AOutputFile, plan, *start, AOk);
    if (start->Resumes()) {
        FHistory.AddHistoryLine("Resuming \"" + name + "\" at " + std::to_string(start->Percent) + " % (" +
                                std::to_string(start->Done) + " of " + std::to_string(start->Count) + " chunks done)");
        if (OnResuming) OnResuming(job, start->Percent, start->Done, start->Count);
    }
    // The output first: the sound, subtitles, chapters and metadata made as for the whole file,
    // the pictures from the pieces. Queued before its chunks, it starts with them on a worker of
    // its own (BuildConversion) and makes its sound while they encode, waiting for each piece.
    TOutputOptions joined = output;
    joined.JoinPieces = FState.Chunks.Pieces(job);
    const int outputTask = AddJobTask(AJob.Source, input, {job, TTaskKind::tkConvert});
    if (outputTask >= 0) QueueJobSubtitleFiles(AIndex, AJob, outputTask);
    if (outputTask < 0 || !FEncoder.SetOutputFile(outputTask, AOutputFile, &joined)) {
        if (outputTask >= 0)
            FReporter.ReportError("Cannot set output file: " + FEncoder.LastErrMsg() +
                                      "\r\nPlease choose other output folder or rename output file.",
                                  CLM_SetOutputFile);
        AOk = false;
        return true;
    }
    RecordTaskOutput(outputTask, AOutputFile);
    return QueueChunks(AIndex, AJob, AOutputFile, plan, *start, AOk);
}

bool TConversionBuilder::QueueChunks(std::size_t AIndex, const TVideoFile& AJob, const std::string& AOutputFile,
                                     const TChunkPlan& APlan, const TChunkStart& AStart, bool& AOk) {
    const TInputOptions& input = FState.JobInputOptions[AIndex];
    const TOutputOptions& output = FState.JobOutputOptions[AIndex];
    const int job = static_cast<int>(AIndex);
    const std::string& name = AJob.SourceTitleExt;
    const TChunkPlan& plan = APlan;
    std::vector<int> chunks = AStart.ToConvert;
    if (!FOnlyChunks.empty()) {
        for (const int k : FOnlyChunks)
            if (k < 0 || k >= AStart.Count) {
                FReporter.ReportError("Cannot convert chunk " + std::to_string(k + 1) + " of \"" + name + "\": it has " +
                                          std::to_string(AStart.Count) + " chunks",
                                      CLM_SetOutputFile);
                AOk = false;
                return true;
            }
        std::erase_if(chunks, [&](int k) { return std::find(FOnlyChunks.begin(), FOnlyChunks.end(), k) == FOnlyChunks.end(); });
        FState.Chunks.ConvertOnly(job, chunks);
    }
    const std::string timing = ChunkTimingFormat(AOutputFile, output.ForceFormat);
    for (const int k : chunks) {
        const TChunkWindow& window = plan.Chunks[static_cast<std::size_t>(k)];
        TInputOptions chunkInput = input;
        TOutputOptions chunkOutput = output;
        if (window.Start > 0) chunkInput.ChunkStart = chunkOutput.ChunkStart = window.Start;
        chunkOutput.ChunkEnd = window.End;
        chunkOutput.ChunkSeam = FState.Chunks.Seam(job, k);
        // Only the pictures: the sound, subtitles and chapters are the output task's.
        chunkOutput.DisableAudio = chunkOutput.DisableSubtitle = true;
        chunkOutput.AudioTracks.clear();
        chunkOutput.SubtitleTracks.clear();
        chunkOutput.BurnSubtitle = 0;
        chunkOutput.Loudness = 0;
        chunkOutput.LoudnessMeasures.clear();
        chunkOutput.ForceFormat = plan.PieceMuxer;
        chunkOutput.ChunkFormat = timing;
        // The output's codec tag (XVID, DX50) is the join's to write: a piece's container may
        // refuse it.
        chunkOutput.VideoTag.clear();
        const std::string piece = FState.Chunks.PieceFile(job, k);
        const int task = FEncoder.AddDeferredTask(AJob.Source, chunkInput, piece, chunkOutput);
        if (task < 0) {
            FReporter.ReportError("Cannot convert \"" + name + "\" in chunks: " + FEncoder.LastErrMsg(), CLM_SetOutputFile);
            AOk = false;
            return true;
        }
        SetTaskRole(task, {job, TTaskKind::tkChunk, k});
    }
    return true;
}

bool TConversionBuilder::QueueSizeAttempts() {
    if (!FState.Sizes.WantsAnotherAttempt()) return false;
    try {
        FEncoder.ClearTasks();
        // A refusal frees the attempts queued before it, as the building does.
        bool queued = false;
        const auto abandon = qScopeGuard([&] {
            if (queued) return;
            try {
                FEncoder.ClearTasks();
            } catch (const std::exception&) {
                // Not running, so not refused; nothing more to free.
            }
        });
        FState.TaskOutputFiles.clear();
        FState.TaskRoles.clear();
        for (TSizedJob& job : FState.Sizes.Jobs()) {
            if (job.NextBitRate <= 0) continue;
            const auto index = static_cast<std::size_t>(job.Job);
            TOutputOptions output = FState.JobOutputOptions.at(index);
            output.VideoBitrate = job.NextBitRate;
            output.FileName = FState.Sizes.QueueAttempt(job);
            // The sound is what it was at the first attempt: its measure is not made again.
            output.LoudnessMeasures = job.LoudnessMeasures;
            const TInputOptions& input = FState.JobInputOptions.at(index);
            const int task = AddJobTask(input.FileName, input, {job.Job, TTaskKind::tkFitAgain});
            if (task < 0) return false;
            if (index < FState.JobSubtitleInputs.size())
                QueueSubtitleInputs(FEncoder, task, FState.JobSubtitleInputs[index],
                                    [this](const std::string& ANote) { NoteTrack(ANote); });
            if (!FEncoder.SetOutputFile(task, output.FileName, &output)) {
                FReporter.ReportError("Cannot convert " + job.Name + " again to fit its size: " + FEncoder.LastErrMsg(),
                                      CLM_FitIntoSize);
                return false;
            }
            // The attempt writes beside the output; what reaches the output is decided at its end.
            FState.TaskOutputFiles.resize(static_cast<std::size_t>(task) + 1);
        }
        queued = true;
        FEncoder.Start(1);
        return true;
    } catch (const std::exception& e) {
        FReporter.ReportError(e.what(), CLM_FitIntoSize);
        return false;
    }
}

bool TConversionBuilder::QueueJoinedOutput(const TJobList& AJobs, const TCatalogue& ACatalogue, int ACurrentJob) {
    if (ACurrentJob < 0 || static_cast<std::size_t>(ACurrentJob) >= AJobs.size())
        throw std::out_of_range("No job is selected for the merged output");
    const std::size_t j = static_cast<std::size_t>(ACurrentJob);
    TOutputOptions& output = FState.JobOutputOptions[j];
    output.Join = true;
    const TFormat& format = FormatOf(AJobs[j], ACatalogue);
    if (AJobs.size() >= 2 && !output.DisableVideo && !KeepsAsIs(format)) {
        // The selected job's chain is computed for its picture size (without a picture: the format's frame).
        const TVideoFile& job = AJobs[j];
        const bool known = job.SourceWidth > 0 && job.SourceHeight > 0;
        const std::string fit = known ? FitFilter(job.SourceWidth, job.SourceHeight)
                                      : FitFilter(TextToInt(format.Width), TextToInt(format.Height));
        output.VideoFilters = output.VideoFilters.empty() ? fit : fit + "," + output.VideoFilters;
    }
    // One job merged writes its own output too: the merged file never takes its name.
    const std::string fileName = JoinedFileName(
        FState.ConversionFolder, format, FState.TaskOutputFiles.empty() ? std::vector<std::string>{} : FState.TaskOutputFiles[0]);
    if (!FEncoder.SetOutputFile(0, fileName, &output)) {
        FReporter.ReportError("Cannot set output file (merged): " + FEncoder.LastErrMsg(), CLM_SetOutputFileMerge);
        return false;
    }
    RecordTaskOutput(0, fileName);
    return true;
}

TSizeRequest TConversionBuilder::SizedRequest(const TVideoFile& AJob, const TFormat& AFormat) const {
    // Every sound track the output keeps takes its share of the size, not only the first.
    if (!ProbeTracks) return SizeRequestFor(AJob, AFormat);
    const std::optional<std::vector<TSourceTrack>> tracks = ProbeTracks(AJob.Source);
    return tracks ? SizeRequestFor(AJob, AFormat, *tracks) : SizeRequestFor(AJob, AFormat);
}

void TConversionBuilder::NoteLeftOutTracks(const TVideoFile& AJob, const TFormat& AFormat) {
    if (!ProbeTracks) return;
    const std::optional<std::vector<TSourceTrack>> tracks = ProbeTracks(AJob.Source);
    if (!tracks) return;  // the task's own opening reports a file that does not open
    for (const std::string& note : TrackNotes(AJob, AFormat, WithSubtitleFiles(*tracks, AJob.SubtitleFiles))) NoteTrack(note);
}

void TConversionBuilder::NoteTrack(const std::string& ANote) {
    FHistory.AddHistoryLine(ANote);
    if (OnTrackNote) OnTrackNote(ANote);
}

void TConversionBuilder::RecordTaskOutput(int ATaskIndex, const std::string& AFileName) {
    auto& outputs = FState.TaskOutputFiles;
    if (outputs.size() <= static_cast<std::size_t>(ATaskIndex)) outputs.resize(static_cast<std::size_t>(ATaskIndex) + 1);
    outputs[static_cast<std::size_t>(ATaskIndex)].push_back(AFileName);
}

}  // namespace vidorra
