/*
 * Computes the progress display's two gauges and its title from the encoder's progress reports.
 * With one task at a time, Update shows the reported task's percent, and the run's gauge gives
 * each task an equal share. In that count, ProgressOrder moves a chunked job's output task after
 * its chunks. When several tasks run at once outside a merge, UpdateSeveral keeps each task's
 * position and length in FTasks, keyed by task index. It shows the chunks of one job as one, and
 * SeveralRunFraction weighs the run by duration. StageStarted empties FTasks because a new stage
 * numbers its tasks from 0, and TaskEnded marks a task as counting in full.
 */
#include "ConversionProgress.h"

#include <algorithm>

#include "Catalogue.h"
#include "ConversionBuilder.h"
#include "PictureGeometry.h"
#include "TargetSize.h"

namespace vidorra {

namespace {

// The share of a chunked job's length its output task (the join, with the sound) weighs in the
// run's progress: it copies the pieces and encodes the sound only.
constexpr double JoinWeight = 0.02;

// A position counts only when the total is known and the current value lies strictly between 0 and
// NoPositionYet, so the engine's start value of 10^16 is excluded.
bool HasPosition(const TProgressInfo& AInfo) {
    return AInfo.TotalDuration > 0 && AInfo.CurrentDuration > 0 && AInfo.CurrentDuration < NoPositionYet;
}

// The share of the current task that is done, 0..1 (0 while the total is unknown).
double TaskFraction(const TProgressInfo& AInfo) {
    if (!HasPosition(AInfo)) return 0;
    // Capped at 1 in case the position runs past the reported total.
    return std::min(1.0, static_cast<double>(AInfo.CurrentDuration) / static_cast<double>(AInfo.TotalDuration));
}

}  // namespace

int ProgressCurrent(const TProgressInfo& AInfo) {
    if (!HasPosition(AInfo)) return 0;
    // Since CurrentDuration is below 10^16, multiplying by 100 stays within int64. Integer
    // division truncates, for example 2,500,000 of 6,000,000 gives 41.
    const std::int64_t percent = AInfo.CurrentDuration * 100 / AInfo.TotalDuration;
    return static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100));
}

int ProgressTotal(const TProgressInfo& AInfo, int ATaskCount) {
    if (ATaskCount <= 0) return 0;
    const double share = 100.0 / ATaskCount;
    // The final report's TaskIndex of -1 counts as 0. Example: 4 tasks, TaskIndex 2 and 0.4 done
    // gives 25 x 0.4 + 25 x 2 = 60.
    const double total = share * TaskFraction(AInfo) + share * std::max(0, AInfo.TaskIndex);
    return std::clamp(NearestInt(std::min(total, 100.0)), 0, 100);
}

bool AwaitsItsPieces(const TConversionState& AState, int ATaskIndex) {
    // The final notice (index -1) never waits for pieces.
    if (ATaskIndex < 0) return false;
    const TTaskRole role = TaskRoleOf(AState, ATaskIndex);
    return role.Kind == TTaskKind::tkConvert && AState.Chunks.PiecesPending(role.Job);
}

int ProgressOrder(const TConversionState& AState, int ATaskIndex) {
    // Tasks without a recorded role, and jobs without a chunk plan, keep their own index.
    if (ATaskIndex < 0 || static_cast<std::size_t>(ATaskIndex) >= AState.TaskRoles.size()) return ATaskIndex;
    const TTaskRole role = AState.TaskRoles[static_cast<std::size_t>(ATaskIndex)];
    if (role.Job < 0 || !AState.Chunks.Has(role.Job) || AState.Chunks.Plan(role.Job) == nullptr) return ATaskIndex;
    // The job's output task and its chunks: [output, chunk, chunk, ...] counted as [chunk, ..., output].
    std::size_t first = static_cast<std::size_t>(ATaskIndex);
    while (first > 0 && AState.TaskRoles[first - 1].Job == role.Job) --first;
    std::size_t last = static_cast<std::size_t>(ATaskIndex);
    while (last + 1 < AState.TaskRoles.size() && AState.TaskRoles[last + 1].Job == role.Job) ++last;
    // A chunk moves one place earlier unless that would put it before the job's first task.
    if (role.Kind == TTaskKind::tkChunk) return ATaskIndex - 1 < static_cast<int>(first) ? ATaskIndex : ATaskIndex - 1;
    return role.Kind == TTaskKind::tkConvert ? static_cast<int>(last) : ATaskIndex;
}

std::optional<std::string> ConvertingTitle(const TProgressInfo& AInfo, const TJobList& AJobs,
                                           const TCatalogue& ACatalogue, const TConversionState& AState) {
    auto title = [](const std::string& ASource, const std::string& ADestination) {
        return "Converting \"" + ASource + "\" to \"" + ADestination + "\"";
    };
    // During a merge only task 0's report names a job, through its file index; otherwise the
    // task's role names the job.
    if (AInfo.Measuring) {
        std::size_t job = AJobs.size();
        if (AState.Merged) {
            if (AInfo.TaskIndex == 0 && AInfo.FileIndex >= 0) job = static_cast<std::size_t>(AInfo.FileIndex);
        } else if (const TTaskRole role = TaskRoleOf(AState, AInfo.TaskIndex); role.Job >= 0) {
            job = static_cast<std::size_t>(role.Job);
        }
        // The index stays at AJobs.size() when no job was found, and that gives no title.
        if (job >= AJobs.size()) return std::nullopt;
        return "Measuring loudness of \"" + AJobs[job].SourceTitleExt + "\"";
    }
    if (AState.Merged) {
        // The one task reads the jobs' sources one after another into the merged file.
        const std::vector<std::vector<std::string>>& outputs = AState.TaskOutputFiles;
        // The merge's final report has a negative file index and so gets no title.
        if (AInfo.TaskIndex != 0 || outputs.empty() || outputs[0].empty() || AInfo.FileIndex < 0 ||
            static_cast<std::size_t>(AInfo.FileIndex) >= AJobs.size())
            return std::nullopt;
        // The name after the last '/' is shown. When there is no '/', rfind gives npos, which plus
        // one is 0, so the whole name is kept.
        const std::string& file = outputs[0].back();
        return title(AJobs[static_cast<std::size_t>(AInfo.FileIndex)].SourceTitleExt, file.substr(file.rfind('/') + 1));
    }
    const TTaskRole role = TaskRoleOf(AState, AInfo.TaskIndex);
    if (role.Job < 0 || static_cast<std::size_t>(role.Job) >= AJobs.size()) return std::nullopt;
    const TVideoFile& job = AJobs[static_cast<std::size_t>(role.Job)];
    // Without a format the output name has no extension.
    const TFormat* format = JobFormat(job, ACatalogue);
    const std::string extension = format ? format->FormatExt : std::string();
    const std::string output = job.DestinationTitle + extension;
    // A job that goes on from an earlier run's pieces says so through the run.
    if (const int resumed = AState.Chunks.ResumedPercent(role.Job); resumed >= 0)
        return "Resuming \"" + job.SourceTitleExt + "\" at " + std::to_string(resumed) + " %";
    switch (role.Kind) {
        case TTaskKind::tkAnalyse: return "Analysing \"" + job.SourceTitleExt + "\" for \"" + output + "\" (pass 1 of 2)";
        case TTaskKind::tkFitAgain: {
            // A stage of further attempts is named as what it is, with the attempt it has reached.
            const TSizedJob* sized = AState.Sizes.FindJob(role.Job);
            // Without a sized-job record the attempt count is left out.
            const std::string attempt =
                sized ? " (attempt " + std::to_string(sized->Attempts) + " of " + std::to_string(MaximumSizeAttempts) + ")"
                      : std::string();
            return "Fitting \"" + job.SourceTitleExt + "\" into " + MegabytesText(job.TargetSize) + attempt;
        }
        // The " (pass 2 of 2)" suffix is added only for jobs with a target size.
        default: return title(job.SourceTitleExt, output) + (job.TargetSize > 0 ? " (pass 2 of 2)" : "");
    }
}

std::string ConvertingFilesTitle(const std::vector<int>& ATasks, const TJobList& AJobs) {
    std::string names;
    int count = 0;
    for (int task : ATasks) {
        // Indexes outside the list are skipped and not counted, so the number in the title matches
        // the names listed.
        if (task < 0 || static_cast<std::size_t>(task) >= AJobs.size()) continue;
        names += (count++ > 0 ? ", " : "") + AJobs[static_cast<std::size_t>(task)].SourceTitleExt;
    }
    return "Converting " + std::to_string(count) + " files: " + names;
}

void TProgressDisplay::Update(const TProgressInfo& AInfo, int ATaskCount, const TJobList& AJobs,
                              const TCatalogue& ACatalogue, const TConversionState& AState) {
    // Several tasks at once outside a merge take the duration-weighted path.
    if (AState.SimultaneousTasks > 1 && !AState.Merged) {
        UpdateSeveral(AInfo, ATaskCount, AJobs, ACatalogue, AState);
        return;
    }
    // Reports of an output task waiting for its chunks change nothing, so the gauges keep their
    // last values.
    if (AwaitsItsPieces(AState, AInfo.TaskIndex)) return;
    Current = ProgressCurrent(AInfo);
    TProgressInfo converted = AInfo;
    // While measuring, the first gauge shows the measure, but the run's gauge counts nothing of
    // this task.
    if (AInfo.Measuring) converted.CurrentDuration = 0;  // the measure is no part of the conversion
    converted.TaskIndex = ProgressOrder(AState, AInfo.TaskIndex);
    Total = ProgressTotal(converted, ATaskCount);
    if (auto title = ConvertingTitle(AInfo, AJobs, ACatalogue, AState)) Title = *title;
}

void TProgressDisplay::StageStarted(const TJobList& AJobs, const TCatalogue& ACatalogue, const TConversionState& AState) {
    FTasks.clear();
    FRunFraction = 0;
    Current = 0;
    Total = 0;
    TProgressInfo first;
    first.TaskIndex = 0;
    if (auto title = ConvertingTitle(first, AJobs, ACatalogue, AState)) Title = *title;
}

void TProgressDisplay::TaskEnded(int ATaskIndex) {
    if (ATaskIndex < 0) return;
    // operator[] creates the entry when the task never reported, so it still counts in full.
    TTaskShare& share = FTasks[ATaskIndex];
    share.Running = false;
    share.Ended = true;
}

std::vector<int> TProgressDisplay::RunningTasks() const {
    std::vector<int> running;
    for (const auto& [task, share] : FTasks)
        if (share.Running) running.push_back(task);
    return running;
}

void TProgressDisplay::UpdateSeveral(const TProgressInfo& AInfo, int ATaskCount, const TJobList& AJobs,
                                     const TCatalogue& ACatalogue, const TConversionState& AState) {
    // The final notice (-1) and an output task waiting for its pieces change nothing.
    if (AInfo.TaskIndex < 0 || AwaitsItsPieces(AState, AInfo.TaskIndex)) return;
    TTaskShare& reported = FTasks[AInfo.TaskIndex];
    // Measuring reports never set the length and reset the position to 0. A report without a
    // position leaves the last one in place.
    if (AInfo.TotalDuration > 0 && !AInfo.Measuring) reported.Length = AInfo.TotalDuration;
    if (AInfo.Measuring) reported.Position = 0;
    else if (HasPosition(AInfo)) reported.Position = AInfo.CurrentDuration;
    // The final report (no input being read) ends the task's conversion.
    if (AInfo.FileIndex < 0) reported.Ended = true;
    // An ended task never runs again, even if a later report arrives for it.
    reported.Running = !reported.Ended;

    const std::vector<int> running = RunningTasks();
    // The chunks of a job converting at once are that job, shown as one.
    std::vector<int> jobs;
    // Running tasks are reduced to their distinct jobs, in order of first appearance, so one job's
    // chunks count once.
    for (int task : running)
        if (const int job = TaskRoleOf(AState, task).Job; std::find(jobs.begin(), jobs.end(), job) == jobs.end())
            jobs.push_back(job);
    std::int64_t position = 0;
    std::int64_t length = 0;
    // Tasks of unknown length are left out of both sums, and each position is capped at its
    // length.
    for (int task : running) {
        const TTaskShare& share = FTasks[task];
        if (share.Length <= 0) continue;
        position += std::min(share.Position, share.Length);
        length += share.Length;
    }
    // With nothing running, this report's own percent is shown; with one chunked job, that job's
    // fraction; else the summed positions. Example: tasks of 60 s and 40 s at 30 s and 10 s give
    // 40.
    if (running.empty()) Current = ProgressCurrent(AInfo);
    else if (const std::optional<double> job = jobs.size() == 1 ? ChunkedJobFraction(jobs.front(), AState) : std::nullopt)
        Current = std::clamp(NearestInt(100.0 * *job), 0, 100);
    else Current = length > 0 ? static_cast<int>(std::clamp<std::int64_t>(position * 100 / length, 0, 100)) : 0;
    // The one task running measures its loudness: the gauge shows the measure.
    if (AInfo.Measuring && running.size() == 1 && running.front() == AInfo.TaskIndex) Current = ProgressCurrent(AInfo);

    FRunFraction = SeveralRunFraction(ATaskCount, AJobs, AState);
    Total = std::clamp(NearestInt(100.0 * FRunFraction), 0, 100);

    // Two or more distinct jobs get the list title instead of a per-task one.
    if (jobs.size() >= 2) {
        Title = ConvertingFilesTitle(jobs, AJobs);
        return;
    }
    // One task running, or none left beside the one that just ended: named as one task is.
    TProgressInfo one = AInfo;
    // The title follows the first running task, or the reported one when none is left running.
    if (!running.empty()) one.TaskIndex = running.front();
    if (auto title = ConvertingTitle(one, AJobs, ACatalogue, AState)) Title = *title;
}

std::optional<double> TProgressDisplay::ChunkedJobFraction(int AJob, const TConversionState& AState) const {
    const TChunkPlan* plan = AState.Chunks.Plan(AJob);
    if (!plan || plan->Length <= 0) return std::nullopt;
    // The chunks finished (this run or before) and the running ones' positions, over the job.
    double done = static_cast<double>(AState.Chunks.DonePercent(AJob)) / 100.0 * static_cast<double>(plan->Length);
    for (const auto& [task, share] : FTasks) {
        const TTaskRole role = TaskRoleOf(AState, task);
        if (role.Job != AJob || role.Kind != TTaskKind::tkChunk || !share.Running || share.Length <= 0) continue;
        done += static_cast<double>(std::min(share.Position, share.Length));
    }
    return std::clamp(done / static_cast<double>(plan->Length), 0.0, 1.0);
}

double TProgressDisplay::SeveralRunFraction(int ATaskCount, const TJobList& AJobs, const TConversionState& AState) const {
    if (ATaskCount <= 0) return 0;
    // Each task weighs its length: the one its reports give, else its job's trimmed length (a
    // chunk's window); a task of unknown length weighs the mean of the known ones (all alike when
    // none is known). The output of a job in chunks only joins them with the sound: little.
    std::vector<double> weights(static_cast<std::size_t>(ATaskCount), -1);
    double known = 0;
    int knownCount = 0;
    // Each task's weight comes from the first source that applies: its reported length, the join
    // weight, its chunk window, then its job's trim. -1 means unknown.
    for (int task = 0; task < ATaskCount; ++task) {
        double weight = -1;
        const TTaskRole role = TaskRoleOf(AState, task);
        const TChunkPlan* plan = role.Job >= 0 ? AState.Chunks.Plan(role.Job) : nullptr;
        // A chunked job's output task never takes its reported length, only the join weight (2 %
        // of the plan, e.g. 12 s of a 600 s plan).
        if (const auto found = FTasks.find(task); found != FTasks.end() && found->second.Length > 0 &&
                                                   !(plan && role.Kind == TTaskKind::tkConvert))
            weight = static_cast<double>(found->second.Length);
        else if (plan && role.Kind == TTaskKind::tkConvert)
            weight = JoinWeight * static_cast<double>(plan->Length);
        else if (plan && role.Kind == TTaskKind::tkChunk && role.Chunk >= 0 &&
                 static_cast<std::size_t>(role.Chunk) < plan->Chunks.size()) {
            const TChunkWindow& window = plan->Chunks[static_cast<std::size_t>(role.Chunk)];
            // A window without an end runs to the plan's length, and every window weighs at least
            // 1.
            const std::int64_t end = window.End == AV_NOPTS_VALUE ? plan->Length : window.End;
            weight = static_cast<double>(std::max<std::int64_t>(end - window.Start, 1));
        } else if (role.Job >= 0 && static_cast<std::size_t>(role.Job) < AJobs.size()) {
            const TVideoFile& job = AJobs[static_cast<std::size_t>(role.Job)];
            // Only a trim whose end lies after its start gives a weight.
            if (job.TimeEnd > job.TimeStart) weight = static_cast<double>(job.TimeEnd - job.TimeStart);
        }
        weights[static_cast<std::size_t>(task)] = weight;
        if (weight > 0) {
            known += weight;
            ++knownCount;
        }
    }
    // Unknown tasks weigh the mean of the known weights; when none is known every task weighs 1,
    // giving equal shares.
    const double fallback = knownCount > 0 ? known / knownCount : 1.0;
    double done = 0;
    double all = 0;
    // A task that never reported adds to the total weight but nothing to the part done.
    for (int task = 0; task < ATaskCount; ++task) {
        const double weight = weights[static_cast<std::size_t>(task)] > 0 ? weights[static_cast<std::size_t>(task)] : fallback;
        all += weight;
        const auto found = FTasks.find(task);
        if (found == FTasks.end()) continue;
        const TTaskShare& share = found->second;
        // An ended task counts in full; a running one counts by its position over its length,
        // capped at 1.
        if (share.Ended) done += weight;
        else if (share.Length > 0) done += weight * std::min(1.0, static_cast<double>(share.Position) / static_cast<double>(share.Length));
    }
    return all > 0 ? std::clamp(done / all, 0.0, 1.0) : 0.0;
}

}  // namespace vidorra
