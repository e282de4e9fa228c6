// Option text (ExtOptions of the records, a format's extra parameters): parsed, then every line
// through SetExtOption on a fresh task option state, then the whole text through the output phase
// and the per-stream phase. "vhook" is left out: it loads the shared object it names. A rejection
// is one of the engine's declared errors; any other exception escapes and is a finding.
#include <cstdint>
#include <string>

#include "FFEncoderOptions.h"
#include "FFmpegException.h"
#include "FFmpegOptions.h"
#include "FuzzSupport.h"

namespace {

using namespace vidorra;

// An option state with one output whose added streams are only counted, and one opened 25 fps
// video input for the targets' norm detection.
class TFuzzTask : public TFFmpegOptionState {
protected:
    void NewOutputStream(AVMediaType) override { ++FStreams; }
    std::vector<AVRational> InputVideoFrameRates() const override { return {{25, 1}}; }

private:
    int FStreams = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    vidorra::fuzz::LoadLibrariesOnce();
    if (ASize == 0) return 0;
    // The first byte chooses whether a rejected library option raises, as the encoder property does.
    const bool halt = AData[0] & 1;
    const std::string text(reinterpret_cast<const char*>(AData) + 1, ASize - 1);

    std::string kept;
    {
        TFuzzTask task;
        task.HaltOnInvalidOption = halt;
        for (const TOptionLine& line : ParseOptionText(text)) {
            if (line.Name == "vhook") continue;
            kept += line.Name + "=" + line.Value + "\n";
            fuzz::ExpectingRejections([&] { task.SetExtOption(line.Name, line.Value); });
        }
    }
    {
        TFuzzTask task;
        task.HaltOnInvalidOption = halt;
        TOutputOptions record;
        record.ExtOptions = kept;
        fuzz::ExpectingRejections([&] {
            task.ApplyOutputOptions(record, "out.mp4");
            task.ApplyStreamOptions(record);
        });
    }
    return 0;
}
