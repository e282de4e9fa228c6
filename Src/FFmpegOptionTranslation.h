// Translation of library option names of the older library generation, which built-in presets,
// preset files, targets and option texts still use, into the names this generation has: the
// libx264 settings that were codec-context options or flags (flags2=+mixed_refs, directpred, cqp,
// partitions=+parti8x8..., me_method, ...) are now private options of the libx264 encoder, and the
// SVCD scan offset is a private option of the MPEG-2 encoder.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vidorra {

struct TTranslatedOption {
    // The options to set instead, in order (the original line alone when nothing needed changing).
    std::vector<std::pair<std::string, std::string>> Options;
    // Parts of the original that have no equivalent any more ("flags2=+brdo"): to be skipped with
    // a warning.
    std::vector<std::string> Dropped;
    bool Changed = false;  // Options differ from the original line
};

TTranslatedOption TranslateLegacyOption(const std::string& AKey, const std::string& AValue);

}  // namespace vidorra
