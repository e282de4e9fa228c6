// Probing added files: the decoder's LoadFile + FileStreamInfo + CloseFile per file against one
// ffprobe process per file, on the same 200 copies of a clip. Prints files per second of each and
// the ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FFDecode.h"
#include "FFLoad.h"

// Passed to posix_spawnp so each ffprobe child starts with this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
// Both the number of copies main makes and the per-iteration item count behind each files/s
// counter; each benchmark iteration walks all of Copies().Files.
constexpr int FileCount = 200;

// The destructor runs at program exit, since the only instance is the static in Copies(); it
// removes the whole folder and ignores errors through the error_code, and an empty Folder means
// nothing was created.
struct TCopies {
    fs::path Folder;
    std::vector<std::string> Files;
    ~TCopies() {
        std::error_code ec;
        if (!Folder.empty()) fs::remove_all(Folder, ec);
    }
};

// A function-local static, so main and both benchmarks share one list that is filled in main
// before any benchmark runs.
TCopies& Copies() {
    static TCopies copies;
    return copies;
}

// Set by TRatioReporter. They stay 0 for a benchmark that errored or was not run, and main then
// prints no ratio.
double DecoderFilesPerSecond = 0;
double FfprobeFilesPerSecond = 0;

// One iteration opens, queries and closes all 200 copies in turn. The durations are summed and
// passed to DoNotOptimize so the FileStreamInfo call cannot be dropped. The first load failure
// marks the run as errored and ends it.
void BM_DecoderProbe(benchmark::State& AState) {
    vidorra::TFFDecoder decoder;
    std::int64_t total = 0;
    for (auto _ : AState) {
        for (const std::string& file : Copies().Files) {
            if (!decoder.LoadFile(file)) {
                AState.SkipWithError(decoder.LastErrMsg().c_str());
                return;
            }
            total += decoder.FileStreamInfo().Duration;
            decoder.CloseFile();
        }
    }
    benchmark::DoNotOptimize(total);
    // kIsIterationInvariantRate multiplies FileCount by the iteration count and divides by the
    // elapsed (here real) time: 5 iterations in 2 s give 5 × 200 / 2 = 500 files/s.
    AState.counters["files/s"] = benchmark::Counter(FileCount, benchmark::Counter::kIsIterationInvariantRate);
}

// One ffprobe process per file, as a shell loop would run it; its output goes to /dev/null.
void BM_FfprobeProcesses(benchmark::State& AState) {
    // One set of file actions for every spawn: each child's stdout and stderr are opened on
    // /dev/null, so its output is not written to the terminal during timing.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : AState) {
        for (const std::string& file : Copies().Files) {
            const char* argv[] = {"ffprobe", "-v", "error", "-show_format", "-show_streams", file.c_str(), nullptr};
            pid_t pid;
            // posix_spawnp searches PATH for "ffprobe"; the const_cast only fits posix_spawnp's
            // char* const[] parameter, and a non-zero return means the process was not started.
            if (posix_spawnp(&pid, "ffprobe", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
                AState.SkipWithError("cannot start ffprobe");
                return;
            }
            int status = 0;
            // Each process is awaited before the next starts, so the files are probed one after
            // another; a signal or a non-zero exit code counts as failure.
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                AState.SkipWithError("ffprobe failed");
                return;
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    AState.counters["files/s"] = benchmark::Counter(FileCount, benchmark::Counter::kIsIterationInvariantRate);
}

// Both use real time, so the ffprobe rate includes the time spent in the child processes, which
// this process's CPU time would not count; the decoder repeats for at least 2 s, while ffprobe
// runs exactly one iteration of 200 processes.
BENCHMARK(BM_DecoderProbe)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_FfprobeProcesses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Keeps the files per second of each benchmark for the ratio.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Names are matched by prefix because the registered options add suffixes such as "/real_time"
    // to the reported name.
    void ReportRuns(const std::vector<Run>& AReports) override {
        for (const Run& run : AReports) {
            const auto it = run.counters.find("files/s");
            if (it == run.counters.end() || run.error_occurred) continue;
            const double rate = it->second.value;
            if (run.benchmark_name().rfind("BM_DecoderProbe", 0) == 0) DecoderFilesPerSecond = rate;
            if (run.benchmark_name().rfind("BM_FfprobeProcesses", 0) == 0) FfprobeFilesPerSecond = rate;
        }
        // Forwarded, so the usual console table is still printed.
        ConsoleReporter::ReportRuns(AReports);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The clip: made by the test clip script into the build tree when it is not there yet.
    const std::string build = std::getenv("VIDORRA_BUILD_DIR") ? std::getenv("VIDORRA_BUILD_DIR") : VIDORRA_BUILD_DIR_DEFAULT;
    const std::string media = build + "/test-media";
    // The media folder is wrapped in single quotes so that a path containing spaces reaches the
    // script as one argument.
    const std::string script = std::string(VIDORRA_SOURCE_DIR) + "/tests/media/make_test_media.sh '" + media + "'";
    if (std::system(script.c_str()) != 0) {
        std::fprintf(stderr, "cannot make the test clips\n");
        return 1;
    }
    // mkdtemp fills in the XXXXXX in place; on failure main returns before Folder is set, so the
    // destructor removes nothing.
    char tmpl[] = "/tmp/vidorra-bench-probe-XXXXXX";
    if (!::mkdtemp(tmpl)) return 1;
    Copies().Folder = tmpl;
    for (int i = 0; i < FileCount; ++i) {
        const fs::path copy = Copies().Folder / ("clip" + std::to_string(i) + ".mp4");
        fs::copy_file(media + "/h264_aac.mp4", copy);
        Copies().Files.push_back(copy.string());
    }
    vidorra::SharedLoader().SetLibraryPath("");
    if (!vidorra::SharedLoader().Load(vidorra::DecoderLibraries)) {
        std::fprintf(stderr, "%s\n", vidorra::SharedLoader().LastErrMsg().c_str());
        return 1;
    }

    // Runs after the clip copies and libraries are ready. It consumes the benchmark library's own
    // flags from argc/argv.
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The ratio is printed only when both rates were recorded: 2000 files/s against 40 files/s
    // prints "ratio 50.0x".
    if (DecoderFilesPerSecond > 0 && FfprobeFilesPerSecond > 0)
        std::printf("probe: decoder %.0f files/s, ffprobe processes %.1f files/s, ratio %.1fx (goal: at least 5x)\n",
                    DecoderFilesPerSecond, FfprobeFilesPerSecond, DecoderFilesPerSecond / FfprobeFilesPerSecond);
    return 0;
}
