// The built-in presets (named lists of library options for libx264) and the preset text syntax.
// Applying a preset (LoadPreset) is part of the task's option state, FFmpegOptions.h.
#pragma once

#include <string>
#include <vector>

namespace vidorra {

struct TOptionsPreset {
    std::string Name;   // looked up without regard to case
    std::string Value;  // lines key=value, each ended by a line feed
};

// The 36 built-in presets, in table order.
const std::vector<TOptionsPreset>& BuiltinPresets();
const TOptionsPreset* FindBuiltinPreset(const std::string& AName);

struct TPresetLine {
    std::string Line;  // the trimmed line as written
    std::string Key;
    std::string Value;
};

// The lines of a preset text: the text trimmed, line breaks made line feeds, each line trimmed;
// empty lines and lines beginning with "#" skipped; each line split at its first "=". A line with
// an empty key or value raises FFmpegException "%s: Invalid syntax: \"%s\"" (ADisplayName, line).
std::vector<TPresetLine> ParsePresetText(const std::string& AText, const std::string& ADisplayName);

}  // namespace vidorra
