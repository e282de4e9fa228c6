// Saving the job list as the main window does after a change: 1000 edited jobs turned into the
// list's text and written atomically (a new file renamed over the old one), beside writing the
// same bytes in place with a plain QFile (the peer: what any save of that much text costs), and
// reading the list back as the start-up does. The window's thread pays only for the text
// (BM_ListText); the write itself runs on the writer's thread (jobs/JobListWriter.h).
// Prints milliseconds per save and the ratio.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

#include "JobListStore.h"

namespace {

constexpr int JobCount = 1000;

vidorra::TSavedJobList ThousandJobs() {
    vidorra::TSavedJobList list;
    for (int i = 0; i < JobCount; ++i) {
        vidorra::TVideoFile job;
        job.Source = "/home/user/Videos/Holiday 2026/clip " + std::to_string(i) + ".mp4";
        job.SourceTitleExt = "clip " + std::to_string(i) + ".mp4";
        job.DestinationTitle = "clip " + std::to_string(i);
        job.Status = "-";
        job.TrimmedLength = 61000000 + i;
        job.TimeStart = 1000000;
        job.TimeEnd = 62000000 + i;
        job.EstimatedSize = 12.5 + i / 100.0;
        job.SourceWidth = 1920;
        job.SourceHeight = 1080;
        job.CropLeft = job.CropRight = i % 16;
        job.Brightness = i % 50;
        job.ProfileInd = i % 5;
        job.FormatInd = i % 7;
        list.Jobs.push_back(job);
    }
    list.OutputFolder = "/home/user/Documents/Kestrune/Vidorra/Output";
    return list;
}

QTemporaryDir& Folder() {
    static QTemporaryDir folder;
    return folder;
}

double SaveMs = 0, PlainMs = 0, TextMs = 0;

void BM_SaveJobList(benchmark::State& AState) {
    const vidorra::TSavedJobList list = ThousandJobs();
    vidorra::TJobListFile file(Folder().filePath("joblist.json").toStdString());
    if (!file.Claim()) return AState.SkipWithError("the list is kept by another");
    std::string error;
    for (auto _ : AState)
        if (!file.WriteText(vidorra::JobListText(list), error)) return AState.SkipWithError(error.c_str());
    AState.counters["bytes"] = static_cast<double>(vidorra::JobListText(list).size());
}

void BM_ListText(benchmark::State& AState) {
    const vidorra::TSavedJobList list = ThousandJobs();
    for (auto _ : AState) benchmark::DoNotOptimize(vidorra::JobListText(list));
}

void BM_PlainWriteOfTheSameBytes(benchmark::State& AState) {
    const QByteArray text = vidorra::JobListText(ThousandJobs());
    for (auto _ : AState) {
        QFile file(Folder().filePath("plain.json"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            return AState.SkipWithError("cannot write");
    }
}

void BM_ReadJobList(benchmark::State& AState) {
    const QByteArray text = vidorra::JobListText(ThousandJobs());
    for (auto _ : AState) {
        const vidorra::TJobListReading reading = vidorra::ParseJobList(text);
        if (reading.List.Jobs.size() != JobCount) return AState.SkipWithError("not read back");
    }
}

BENCHMARK(BM_SaveJobList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWriteOfTheSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadJobList)->Unit(benchmark::kMillisecond);

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& ARuns) override {
        ConsoleReporter::ReportRuns(ARuns);
        for (const Run& run : ARuns) {
            const double ms = run.GetAdjustedRealTime();  // in the benchmark's unit
            const std::string name = run.benchmark_name();
            if (name == "BM_SaveJobList") SaveMs = ms;
            if (name == "BM_PlainWriteOfTheSameBytes") PlainMs = ms;
            if (name == "BM_ListText") TextMs = ms;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (SaveMs > 0 && PlainMs > 0)
        std::printf("saving %d jobs: %.2f ms, of which the window's thread pays the text: %.2f ms; a plain write of "
                    "the same bytes %.2f ms: ratio %.2f\n",
                    JobCount, SaveMs, TextMs, PlainMs, SaveMs / PlainMs);
    benchmark::Shutdown();
    return 0;
}
