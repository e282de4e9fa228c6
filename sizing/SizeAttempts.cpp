#include "SizeAttempts.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "ActionHistory.h"
#include "CodeLineMarks.h"
#include "ErrorReporter.h"
#include "VideoFile.h"

namespace vidorra {

namespace {

// Inside the band beats under it (fits, but wastes the size), which beats over it; within a
// verdict the larger result is the better one, except over the target.
bool IsBetter(std::int64_t ABytes, std::int64_t AThan, std::int64_t ATarget) {
    auto rank = [&](std::int64_t ASize) {
        switch (JudgeSize(ASize, ATarget)) {
            case TSizeVerdict::svFits: return 2;
            case TSizeVerdict::svUnder: return 1;
            default: return 0;
        }
    };
    if (rank(ABytes) != rank(AThan)) return rank(ABytes) > rank(AThan);
    return JudgeSize(ABytes, ATarget) == TSizeVerdict::svOver ? ABytes < AThan : ABytes > AThan;
}

std::string Quoted(const std::string& AText) { return "\"" + AText + "\""; }

std::string AttemptText(int AAttempt) {
    return "attempt " + std::to_string(AAttempt) + " of " + std::to_string(MaximumSizeAttempts);
}

// "24.61 MB (98.4 % of 25.00 MB)"
std::string ShareText(std::int64_t ABytes, std::int64_t ATarget) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.1f", 100.0 * static_cast<double>(ABytes) / static_cast<double>(ATarget));
    return MegabytesText(ABytes) + " (" + percent + " % of " + MegabytesText(ATarget) + ")";
}

}  // namespace

std::int64_t FileBytes(const std::string& AFileName) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(AFileName, error);
    return error ? -1 : static_cast<std::int64_t>(size);
}

void RemoveFile(const std::string& AFileName) {
    std::error_code error;
    std::filesystem::remove(AFileName, error);
}

TSizeAttempts::TSizeAttempts() = default;
TSizeAttempts::~TSizeAttempts() = default;

void TSizeAttempts::Reset() {
    FJobs.clear();
    RemoveStatistics();
}

std::string TSizeAttempts::StatsPrefix(int AJob) {
    if (!FStatsFolder) {
        FStatsFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/vidorra-2pass-XXXXXX");
        if (!FStatsFolder->isValid()) {
            const std::string reason = FStatsFolder->errorString().toStdString();
            FStatsFolder.reset();
            throw std::runtime_error("Cannot make a folder for the two-pass statistics: " + reason);
        }
    }
    return FStatsFolder->path().toStdString() + "/job" + std::to_string(AJob);
}

void TSizeAttempts::RemoveStatistics() { FStatsFolder.reset(); }

void TSizeAttempts::AddJob(TSizedJob AJob, TActionHistory& AHistory) {
    AJob.Attempts = 1;
    AJob.AttemptOutput = AJob.OutputFile;
    int sound = 0;
    for (const TSoundTrack& track : AJob.Request.SoundTracks) sound += track.BitRate;
    Note(AHistory, "Fit into size: " + Quoted(AJob.Name) + " into " + MegabytesText(AJob.Request.TargetBytes) +
                       ": picture " + KbitRateText(AJob.BitRate) +
                       (sound > 0 ? " and sound " + KbitRateText(sound) : ", no sound") + " over " +
                       LengthText(AJob.Request.Duration) + ", in two passes");
    FJobs.push_back(std::move(AJob));
}

TSizedJob* TSizeAttempts::FindJob(int AJob) {
    for (TSizedJob& job : FJobs)
        if (job.Job == AJob) return &job;
    return nullptr;
}

const TSizedJob* TSizeAttempts::FindJob(int AJob) const {
    for (const TSizedJob& job : FJobs)
        if (job.Job == AJob) return &job;
    return nullptr;
}

std::string TSizeAttempts::QueueAttempt(TSizedJob& AJob) {
    AJob.BitRate = AJob.NextBitRate;
    AJob.NextBitRate = 0;
    ++AJob.Attempts;
    // Hidden beside the output, in the same folder, so that a better result replaces the output
    // by a rename; the process id keeps two programs converting into one folder apart.
    const std::filesystem::path output(AJob.OutputFile);
    const std::string name = ".vidorra-fit-" + std::to_string(QCoreApplication::applicationPid()) + "-" +
                             std::to_string(AJob.Job) + "-" + std::to_string(AJob.Attempts) +
                             output.extension().string();
    AJob.AttemptOutput = (output.parent_path() / name).string();
    return AJob.AttemptOutput;
}

void TSizeAttempts::AttemptEnded(int AJob, bool AFinished, bool AFailed, TActionHistory& AHistory,
                                 TErrorReporter& AReporter) {
    TSizedJob* job = FindJob(AJob);
    if (!job) return;
    const bool first = job->Attempts == 1;
    const std::string file = job->AttemptOutput;
    job->NextBitRate = 0;
    if (!AFinished) {
        if (first) return;  // the job failed or was stopped as any job does
        RemoveFile(file);
        // A further attempt that failed (x264 refuses a rate below what it estimates it can reach)
        // ends the job's attempts: the best of the earlier ones is judged as the last.
        if (AFailed && job->BestBytes >= 0) {
            Note(AHistory, "Fit into size: " + AttemptText(job->Attempts) + " of " + Quoted(job->Name) +
                               " failed; its attempts end with " + ShareText(job->BestBytes, job->Request.TargetBytes));
            EndAttempts(*job, false, AHistory, AReporter);
        }
        return;
    }
    const std::int64_t bytes = FileBytes(file);
    if (bytes < 0) return;  // nothing was delivered: the task's own notice tells why
    if (first || job->BestBytes < 0 || IsBetter(bytes, job->BestBytes, job->Request.TargetBytes)) {
        if (!first) {
            std::error_code error;
            std::filesystem::rename(file, job->OutputFile, error);
            if (error) {
                RemoveFile(file);
                AReporter.ReportError("Cannot replace " + job->OutputFile + " with its attempt that fits better: " +
                                          error.message(),
                                      CLM_FitIntoSize);
                return;
            }
        }
        job->BestBytes = bytes;
    } else {
        RemoveFile(file);
    }
    PlanNext(*job, bytes, AHistory, AReporter);
}

void TSizeAttempts::PlanNext(TSizedJob& AJob, std::int64_t AResult, TActionHistory& AHistory,
                             TErrorReporter& AReporter) {
    const std::int64_t target = AJob.Request.TargetBytes;
    AJob.Results.push_back({AJob.BitRate, AResult});
    const std::string came = "Fit into size: " + Quoted(AJob.Name) + " came out at " + ShareText(AResult, target);
    const TSizeVerdict best = JudgeSize(AJob.BestBytes, target);
    if (best == TSizeVerdict::svFits) {
        Note(AHistory, AResult == AJob.BestBytes
                           ? came + (AJob.Attempts > 1 ? " at " + AttemptText(AJob.Attempts) : "")
                           : came + "; its earlier attempt of " + ShareText(AJob.BestBytes, target) + " stays");
        return;
    }
    const TSizeVerdict verdict = JudgeSize(AResult, target);
    const std::string miss = verdict == TSizeVerdict::svOver    ? ", over the target"
                             : verdict == TSizeVerdict::svUnder ? ", under " +
                                                                      std::to_string(static_cast<int>(TargetLowerShare * 100)) +
                                                                      " % of it"
                                                                : "";
    // An encoder that spent next to nothing of a higher rate has reached the best quality it makes
    // of this picture: asking for more again would only cost time. Downwards there is no such
    // stop: libvpx made a still picture no smaller at 5 % less rate, yet 4 % smaller at half of
    // it, enough for a first result a little over.
    const bool saturated = verdict == TSizeVerdict::svUnder && SpendsNoMore(AJob.Request, AJob.Results);
    if (AJob.Attempts < MaximumSizeAttempts && !saturated) {
        const int next = NextVideoBitRate(AJob.Request, AJob.Results);
        if (next > 0 && next != AJob.BitRate) {
            AJob.NextBitRate = next;
            Note(AHistory, came + miss + ": converting it again with " + KbitRateText(next) + " for the picture (" +
                               AttemptText(AJob.Attempts + 1) + ")");
            return;
        }
    }
    EndAttempts(AJob, saturated, AHistory, AReporter);
}

void TSizeAttempts::EndAttempts(TSizedJob& AJob, bool ASaturated, TActionHistory& AHistory, TErrorReporter& AReporter) {
    const std::int64_t target = AJob.Request.TargetBytes;
    const int attempts = static_cast<int>(AJob.Results.size());  // those that gave a file
    switch (JudgeSize(AJob.BestBytes, target)) {
        case TSizeVerdict::svFits: return;  // noted with its result
        case TSizeVerdict::svOver: {
            // A file over its size is of no use where a size is asked for (an upload or mail
            // limit): none is handed over. The job fails and says what would fit.
            AJob.Missed = true;
            std::error_code error;
            std::filesystem::remove(AJob.OutputFile, error);
            const std::string smallest =
                attempts == 1 ? "its only attempt" : "the smallest of its " + std::to_string(attempts) + " attempts";
            const std::string text =
                Quoted(AJob.Name) + " does not fit into " + MegabytesText(target) + ": " + smallest + " came out at " +
                MegabytesText(AJob.BestBytes) +
                (error ? " and stays as " + AJob.OutputFile + " (it cannot be removed: " + error.message() + ")"
                       : " and was not kept") +
                ". A larger size, a shorter trim or a format with a smaller picture would fit.";
            if (!error) AJob.BestBytes = -1;
            Note(AHistory, "Fit into size: " + text);
            AReporter.ReportError(text, CLM_FitIntoSize);
            return;
        }
        case TSizeVerdict::svUnder:
            // No attempt left that would help: the file fits, with room to spare, and is handed
            // over as the encoder made it (a size is a limit, not a quota).
            if (ASaturated)
                Note(AHistory, "Fit into size: " + Quoted(AJob.Name) + " came out at " + MegabytesText(AJob.BestBytes) +
                                   " of " + MegabytesText(target) + ": its picture needed no more");
            else
                Note(AHistory, "Fit into size: " + Quoted(AJob.Name) + " came out at " +
                                   ShareText(AJob.BestBytes, target) + " after " + std::to_string(attempts) +
                                   (attempts == 1 ? " attempt" : " attempts") + ", within the size");
            return;
    }
}

bool TSizeAttempts::WantsAnotherAttempt() const {
    for (const TSizedJob& job : FJobs)
        if (job.NextBitRate > 0) return true;
    return false;
}

bool TSizeAttempts::AnyMissed() const {
    for (const TSizedJob& job : FJobs)
        if (job.Missed) return true;
    return false;
}

void TSizeAttempts::Note(TActionHistory& AHistory, const std::string& AText) {
    AHistory.AddHistoryLine(AText);
    if (OnNote) OnNote(AText);
}

}  // namespace vidorra
