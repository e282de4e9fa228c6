// Throughput of the program's own filters against the library's filters doing the same kind of
// work, on 1920x1080 YUV 4:2:0 frames, all run through the same TFilterChain:
//   nativeeq  (brightness/contrast on luma)  vs  lutyuv (a look-up table per plane)
//   nativehue (hue/saturation on chroma)     vs  hue
// Two cases per filter: "shared" frames are still referenced by the producer (a decoder keeping
// its reference pictures), so the filter must copy or allocate; "owned" frames are handed over
// and may be changed in place. Prints frames per second and, at the end, our rate / theirs.
// Graphs run with the library's default threading (lutyuv uses slice threads; ours run on one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "FFFilterChain.h"
#include "FFLoad.h"
#include "FFLoadEntryPoints.h"
#include "vf_eq.h"
#include "vf_hue.h"

using namespace vidorra;

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;

TFramePtr MakeSource() {
    TFramePtr frame = MakeFrame();
    frame->width = Width;
    frame->height = Height;
    frame->format = AV_PIX_FMT_YUV420P;
    if (av::av_frame_get_buffer(frame.get(), 0) < 0) std::abort();
    unsigned seed = 12345;
    for (int p = 0; p < 3; ++p) {
        const int w = p ? Width / 2 : Width, h = p ? Height / 2 : Height;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                seed = seed * 1103515245u + 12345u;
                frame->data[p][y * frame->linesize[p] + x] = static_cast<uint8_t>((x + y + (seed >> 28)) & 255);
            }
    }
    return frame;
}

const AVFrame* Source() {
    static TFramePtr source = MakeSource();
    return source.get();
}

void RunChain(benchmark::State& AState, const std::string& ADescription, bool AOwned) {
    TFilterChain chain;
    TVideoFormat format{.Width = Width, .Height = Height, .PixFmt = AV_PIX_FMT_YUV420P, .TimeBase = {1, 25}};
    if (chain.Configure(ADescription, format, {AV_PIX_FMT_YUV420P}) < 0) {
        AState.SkipWithError(chain.LastErrMsg().c_str());
        return;
    }
    TFramePtr in = MakeFrame(), out = MakeFrame();
    int64_t pts = 0;
    for (auto _ : AState) {
        if (AOwned) {
            AState.PauseTiming();
            av::av_frame_ref(in.get(), Source());
            av::av_frame_make_writable(in.get());  // a private copy, as a decoder hands it over
            AState.ResumeTiming();
        } else {
            av::av_frame_ref(in.get(), Source());
        }
        in->pts = pts++;
        if (chain.Push(in.get()) < 0 || chain.Pull(out.get()) < 0) {
            AState.SkipWithError(chain.LastErrMsg().c_str());
            break;
        }
        benchmark::DoNotOptimize(out->data[0][0]);
        av::av_frame_unref(out.get());
    }
    AState.SetItemsProcessed(AState.iterations());
}

// The console report, and each benchmark's best seconds per frame over its repetitions for the
// ratios (the least disturbed run on a shared machine).
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& ARuns) override {
        for (const Run& run : ARuns)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "min" && !run.error_occurred)
                FSecondsPerFrame[run.run_name.function_name] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(ARuns);
    }
    void PrintRatio(const std::string& AOurs, const std::string& ATheirs) const {
        auto ours = FSecondsPerFrame.find(AOurs), theirs = FSecondsPerFrame.find(ATheirs);
        if (ours == FSecondsPerFrame.end() || theirs == FSecondsPerFrame.end()) return;
        std::printf("%-22s %7.1f frames/s   %-22s %7.1f frames/s   ratio %.2f\n", AOurs.c_str(), 1 / ours->second,
                    ATheirs.c_str(), 1 / theirs->second, theirs->second / ours->second);
    }

private:
    std::map<std::string, double> FSecondsPerFrame;
};

struct TPair {
    const char* Ours;
    const char* OursChain;
    const char* Theirs;
    const char* TheirsChain;
};
// The library filters get comparable settings: a luma curve, and a rotation with more saturation.
const TPair Pairs[] = {
    {"nativeeq", "nativeeq=10:20", "lutyuv", "lutyuv=y=val*1.2+10"},
    {"nativehue", "nativehue=30:40", "hue", "hue=h=54:s=1.4"},
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SharedLoader().SetLibraryPath("");
    if (!SharedLoader().Load(EncoderLibraries)) {
        std::fprintf(stderr, "%s\n", SharedLoader().LastErrMsg().c_str());
        return 1;
    }
    av::av_log_set_level(AV_LOG_ERROR);
    RegisterNativeEq();
    RegisterNativeHue();

    for (const char* mode : {"shared", "owned"}) {
        const bool owned = std::string(mode) == "owned";
        for (const TPair& pair : Pairs) {
            for (auto [name, chain] : {std::pair{pair.Ours, pair.OursChain}, std::pair{pair.Theirs, pair.TheirsChain}}) {
                benchmark::RegisterBenchmark((std::string(name) + "/" + mode).c_str(),
                                             [chain = std::string(chain), owned](benchmark::State& s) {
                                                 RunChain(s, chain, owned);
                                             })
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MinTime(0.2)
                    ->Repetitions(5)
                    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
                    ->DisplayAggregatesOnly();
            }
        }
    }
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nThroughput on %dx%d YUV 4:2:0 through TFilterChain (ratio = ours / library's):\n", Width, Height);
    for (const char* mode : {"shared", "owned"})
        for (const TPair& pair : Pairs)
            reporter.PrintRatio(std::string(pair.Ours) + "/" + mode, std::string(pair.Theirs) + "/" + mode);
    benchmark::Shutdown();
    return 0;
}
