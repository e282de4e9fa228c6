// Preset files: any bytes as the file a "fpre" (or a "vpre" naming no built-in preset) reads,
// parsed and applied to a task option state.
#include <cstdint>
#include <string>

#include "FFmpegOptions.h"
#include "FFmpegPresets.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    using namespace vidorra;
    fuzz::LoadLibrariesOnce();
    const std::string path = fuzz::WriteScratchFile("preset.ffpreset", AData, ASize);
    for (const bool halt : {true, false}) {
        TFFmpegOptionState task;
        task.HaltOnInvalidOption = halt;
        fuzz::ExpectingRejections([&] { task.LoadPreset(halt ? "fpre" : "vpre", path); });
    }
    return 0;
}
