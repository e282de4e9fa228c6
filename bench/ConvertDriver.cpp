// The engine's side of the bench/convert benchmark: converts input files into one output with a
// task of the engine (TCustomFFmpeg) run inline, the way the encoder component builds one.
//
//   vidorra_convert_driver [-v LEVEL] [-join] INPUT... -o OUTPUT [name=value ...]
//
// The name=value pairs are the output's option lines (vcodec=libx264, b=1500000, s=854x480, ...).
// Exit code 0 when the conversion finished; the error text goes to standard error.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FFEncoderOptions.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFmpeg.h"

using namespace vidorra;

int main(int argc, char** argv) {
    std::vector<std::string> inputs;
    std::string output;
    std::string options;
    int verbose = -1;
    bool join = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-v" && i + 1 < argc) verbose = std::atoi(argv[++i]);
        else if (arg == "-join") join = true;
        else if (arg == "-o" && i + 1 < argc) output = argv[++i];
        else if (!output.empty()) options += (options.empty() ? "" : "\n") + arg;
        else inputs.push_back(arg);
    }
    if (inputs.empty() || output.empty()) {
        std::fprintf(stderr, "usage: %s [-v LEVEL] [-join] INPUT... -o OUTPUT [name=value ...]\n", argv[0]);
        return 2;
    }
    TFFLoader& loader = SharedLoader();
    loader.SetLibraryPath("");
    if (!loader.Load(EncoderLibraries)) {
        std::fprintf(stderr, "%s\n", loader.LastErrMsg().c_str());
        return 1;
    }
    FFLogger().TriggerEventInMainThread = false;
    if (verbose >= 0)
        FFLogger().OnLog = [](const void*, TThreadID, TLogLevel, const std::string& AMessage) {
            std::fprintf(stderr, "%s\n", AMessage.c_str());
        };

    TCustomFFmpeg task(20);
    task.Fverbose = verbose;
    try {
        for (const std::string& input : inputs) {
            TInputOptions in;
            task.ApplyInputOptions(in, input);
            if (!task.OpenInputFile(input)) {
                std::fprintf(stderr, "%s\n", task.LastErrMsg().c_str());
                return 1;
            }
        }
        TOutputOptions out;
        out.ExtOptions = options;
        out.Join = join;
        task.ApplyOutputOptions(out, output);
        if (task.CreateOutputFile(output, join) < 0) {
            std::fprintf(stderr, "%s\n", task.LastErrMsg().c_str());
            return 1;
        }
        task.ApplyStreamOptions(out);
        if (join) task.SetupJoin();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    task.StartConvert(false);
    if (task.FatalException()) {
        std::fprintf(stderr, "%s\n", task.FatalMessage().c_str());
        return 1;
    }
    if (verbose >= 0)
        std::fprintf(stderr, "duplicated %d, dropped %d\n", task.FramesDuplicated(), task.FramesDropped());
    return task.Finished() ? 0 : 1;
}
