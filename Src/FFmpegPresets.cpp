/*
 * Builds the built-in libx264 preset texts from a column table, applies a preset's lines to a
 * task's options, and parses the preset text syntax. Each row of PresetRows is turned into
 * "key=value" lines in KeyOrder: a key's value comes from the row's own cell or, for all rows but
 * four, from CommonLines, and empty values give no line. BuiltinPresets builds that list once, on
 * its first call; FindBuiltinPreset searches it by name without regard to case. LoadPreset
 * resolves a preset name to a built-in text or a file, splits it with ParsePresetText, and hands
 * each line to the option state.
 */
#include "FFmpegPresets.h"

#include <array>
#include <strings.h>

#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpegException.h"
#include "FFmpegOptionText.h"
#include "FFmpegOptions.h"

namespace vidorra {

namespace {

// The preset table as the libx264 presets of the older library generation define it. Keys the
// current generation names differently are translated when a preset is applied
// (FFmpegOptionTranslation.h); the table itself stays as it was.
constexpr std::array<const char*, 18> PresetColumns = {
    "coder", "flags", "partitions", "me_method", "subq", "me_range", "sc_threshold", "b_strategy", "bf",
    "refs", "directpred", "trellis", "flags2", "level", "maxrate", "bufsize", "cqp", "wpredp"};

// One preset: its name and one value per PresetColumns entry.
struct TPresetRow {
    const char* Name;
    // The array size must match PresetColumns, since CellOf reads a cell by the index of its
    // column.
    std::array<const char*, 18> Cells;  // in PresetColumns order; "" = line absent
};

// Rows are listed by name, and BuiltinPresets keeps this order.
constexpr TPresetRow PresetRows[] = {
    {"libx264-baseline", {"0", "", "", "", "", "", "", "", "0", "", "", "", "-wpred-dct8x8", "", "", "", "", "0"}},
    {"libx264-default", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partb8x8", "hex", "7", "16", "40", "1", "3", "3", "1", "1", "+mixed_refs+wpred+dct8x8+fastpskip", "", "", "", "", "2"}},
    {"libx264-fast", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partb8x8", "hex", "6", "16", "40", "1", "3", "2", "1", "1", "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip", "", "", "", "", "2"}},
    {"libx264-fast_firstpass", {"1", "+loop", "-parti8x8-parti4x4-partp8x8-partb8x8", "dia", "2", "16", "40", "1", "3", "1", "1", "0", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip", "", "", "", "", "2"}},
    {"libx264-faster", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partb8x8", "hex", "4", "16", "40", "1", "3", "2", "1", "1", "+bpyramid-mixed_refs+wpred+dct8x8+fastpskip", "", "", "", "", "1"}},
    {"libx264-faster_firstpass", {"1", "+loop", "-parti8x8-parti4x4-partp8x8-partb8x8", "dia", "2", "16", "40", "1", "3", "1", "1", "0", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip", "", "", "", "", "1"}},
    {"libx264-fastfirstpass", {"1", "+loop", "-parti8x8-parti4x4-partp8x8-partp4x4-partb8x8", "dia", "2", "16", "40", "1", "3", "1", "3", "0", "-bpyramid-wpred-mixed_refs-dct8x8+fastpskip", "", "", "", "", "2"}},
    {"libx264-hq", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partb8x8", "umh", "8", "16", "40", "2", "3", "4", "3", "1", "+wpred+mixed_refs+dct8x8+fastpskip", "", "", "", "", "2"}},
    {"libx264-ipod320", {"0", "", "", "", "", "", "", "", "0", "", "", "", "-wpred-dct8x8", "13", "768000", "3000000", "", "0"}},
    {"libx264-ipod640", {"0", "", "", "", "", "", "", "", "0", "1", "", "", "-wpred-dct8x8", "30", "10000000", "10000000", "", "0"}},
    {"libx264-lossless_fast", {"0", "+loop", "-parti8x8+parti4x4+partp8x8-partp4x4-partb8x8", "hex", "3", "16", "40", "1", "", "", "1", "", "+fastpskip", "", "", "", "0", "0"}},
    {"libx264-lossless_max", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8", "esa", "8", "16", "40", "1", "", "16", "1", "", "+mixed_refs+dct8x8+fastpskip", "", "", "", "0", "2"}},
    {"libx264-lossless_medium", {"1", "+loop", "-parti8x8+parti4x4+partp8x8+partp4x4-partb8x8", "hex", "5", "16", "40", "1", "", "", "1", "", "+fastpskip", "", "", "", "0", "2"}},
    {"libx264-lossless_slow", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8", "umh", "6", "16", "40", "1", "", "2", "1", "", "+dct8x8+fastpskip", "", "", "", "0", "2"}},
    {"libx264-lossless_slower", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partp4x4-partb8x8", "umh", "8", "16", "40", "1", "", "4", "1", "", "+mixed_refs+dct8x8+fastpskip", "", "", "", "0", "2"}},
    {"libx264-lossless_ultrafast", {"0", "+loop", "-parti8x8-parti4x4-partp8x8-partp4x4-partb8x8", "dia", "0", "16", "40", "1", "", "", "1", "", "+fastpskip", "", "", "", "0", ""}},
    {"libx264-main", {"", "", "", "", "", "", "", "", "", "", "", "", "-dct8x8", "", "", "", "", ""}},
    {"libx264-max", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8", "tesa", "10", "24", "40", "2", "3", "16", "3", "2", "+wpred+mixed_refs+dct8x8-fastpskip", "", "", "", "", "2"}},
    {"libx264-medium", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partb8x8", "hex", "7", "16", "40", "1", "3", "3", "1", "1", "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip", "", "", "", "", "2"}},
    {"libx264-medium_firstpass", {"1", "+loop", "-parti8x8-parti4x4-partp8x8-partb8x8", "dia", "2", "16", "40", "1", "3", "1", "1", "0", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip", "", "", "", "", "2"}},
    {"libx264-normal", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partb8x8", "hex", "6", "16", "40", "1", "3", "2", "3", "0", "+wpred+dct8x8+fastpskip", "", "", "", "", "2"}},
    {"libx264-placebo", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8", "tesa", "10", "24", "40", "2", "16", "16", "3", "2", "+bpyramid+mixed_refs+wpred+dct8x8-fastpskip", "", "", "", "", "2"}},
    {"libx264-placebo_firstpass", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8", "tesa", "10", "24", "40", "2", "16", "16", "3", "2", "+bpyramid+mixed_refs+wpred+dct8x8-fastpskip", "", "", "", "", "2"}},
    {"libx264-slow", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partb8x8", "umh", "8", "16", "40", "2", "3", "5", "3", "1", "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip", "", "", "", "", "2"}},
    {"libx264-slow_firstpass", {"1", "+loop", "-parti8x8-parti4x4-partp8x8-partb8x8", "dia", "2", "16", "40", "2", "3", "1", "3", "0", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip", "", "", "", "", "2"}},
    {"libx264-slower", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8", "umh", "9", "16", "40", "2", "3", "8", "3", "2", "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip", "", "", "", "", "2"}},
    {"libx264-slower_firstpass", {"1", "+loop", "-parti8x8-parti4x4-partp8x8-partb8x8", "dia", "2", "16", "40", "2", "3", "1", "3", "0", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip", "", "", "", "", "2"}},
    {"libx264-slowfirstpass", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partb8x8", "hex", "6", "16", "40", "2", "3", "1", "3", "0", "+wpred+dct8x8+fastpskip", "", "", "", "", "2"}},
    {"libx264-superfast", {"1", "+loop", "+parti8x8+parti4x4-partp8x8-partb8x8", "dia", "1", "16", "40", "1", "3", "1", "1", "0", "+bpyramid-mixed_refs+wpred+dct8x8+fastpskip-mbtree", "", "", "", "", "0"}},
    {"libx264-superfast_firstpass", {"1", "+loop", "-parti8x8-parti4x4-partp8x8-partb8x8", "dia", "1", "16", "40", "1", "3", "1", "1", "0", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip-mbtree", "", "", "", "", "0"}},
    {"libx264-ultrafast", {"0", "-loop", "-parti8x8-parti4x4-partp8x8-partb8x8", "dia", "0", "16", "0", "0", "0", "1", "1", "0", "-bpyramid-mixed_refs-wpred-dct8x8+fastpskip-mbtree", "", "", "", "", "0"}},
    {"libx264-ultrafast_firstpass", {"0", "-loop", "-parti8x8-parti4x4-partp8x8-partb8x8", "dia", "0", "16", "0", "0", "0", "1", "1", "0", "-bpyramid-mixed_refs-wpred-dct8x8+fastpskip-mbtree", "", "", "", "", "0"}},
    {"libx264-veryfast", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partb8x8", "hex", "2", "16", "40", "1", "3", "1", "1", "0", "+bpyramid-mixed_refs+wpred+dct8x8+fastpskip-mbtree", "", "", "", "", "0"}},
    {"libx264-veryfast_firstpass", {"1", "+loop", "-parti8x8-parti4x4-partp8x8-partb8x8", "dia", "2", "16", "40", "1", "3", "1", "1", "0", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip-mbtree", "", "", "", "", "0"}},
    {"libx264-veryslow", {"1", "+loop", "+parti8x8+parti4x4+partp8x8+partp4x4+partb8x8", "umh", "10", "24", "40", "2", "8", "16", "3", "2", "+bpyramid+mixed_refs+wpred+dct8x8+fastpskip", "", "", "", "", "2"}},
    {"libx264-veryslow_firstpass", {"1", "+loop", "-parti8x8-parti4x4-partp8x8-partb8x8", "dia", "2", "24", "40", "2", "8", "1", "3", "0", "+bpyramid-mixed_refs+wpred-dct8x8+fastpskip", "", "", "", "", "2"}},
};

// Lines every row holds except the four profile-restricting ones (baseline, main, ipod320/640).
constexpr std::pair<const char*, const char*> CommonLines[] = {
    {"cmp", "+chroma"}, {"g", "250"},      {"keyint_min", "25"}, {"i_qfactor", "0.71"},
    {"qcomp", "0.6"},   {"qmin", "10"},    {"qmax", "51"},       {"qdiff", "4"}};

// The order of the lines in a preset text.
constexpr const char* KeyOrder[] = {
    "coder", "flags", "cmp", "partitions", "me_method", "subq", "me_range", "g", "keyint_min",
    "sc_threshold", "i_qfactor", "b_strategy", "qcomp", "qmin", "qmax", "qdiff", "bf", "refs",
    "directpred", "trellis", "flags2", "level", "maxrate", "bufsize", "cqp", "wpredp"};

// The four rows this excludes get no CommonLines entries, so their texts hold only their own
// non-empty cells.
bool HasCommonLines(const std::string& AName) {
    return AName != "libx264-baseline" && AName != "libx264-main" && AName != "libx264-ipod320" &&
           AName != "libx264-ipod640";
}

// Finds a key's value for a row: first among the row's columns, then among the common lines; ""
// means the key has no line in this row.
std::string CellOf(const TPresetRow& ARow, const std::string& AKey) {
    for (size_t i = 0; i < PresetColumns.size(); ++i)
        if (AKey == PresetColumns[i]) return ARow.Cells[i];
    // Example: "g" is not a column, so libx264-hq gets "250" here, while libx264-main falls
    // through to "".
    if (HasCommonLines(ARow.Name))
        for (const auto& [key, value] : CommonLines)
            if (AKey == key) return value;
    return "";
}

// Each preset's text lists KeyOrder's keys that have a value in this row, one "key=value\n" line
// each. For libx264-main, flags2 is its only non-empty cell and it has no common lines, so its
// text is "flags2=-dct8x8\n".
std::vector<TOptionsPreset> BuildPresets() {
    std::vector<TOptionsPreset> presets;
    for (const TPresetRow& row : PresetRows) {
        std::string text;
        // KeyOrder, not PresetColumns, decides the order, so the common keys fall between the
        // row's columns.
        for (const char* key : KeyOrder) {
            const std::string value = CellOf(row, key);
            if (!value.empty()) text += std::string(key) + "=" + value + "\n";
        }
        // Only libx264-fastfirstpass loses its last line feed; ParsePresetText trims the whole
        // text first, so this text yields the same lines either way.
        if (std::string(row.Name) == "libx264-fastfirstpass" && !text.empty()) text.pop_back();
        presets.push_back({row.Name, text});
    }
    return presets;
}

}  // namespace

const std::vector<TOptionsPreset>& BuiltinPresets() {
    // The list is built on the first call and kept for the program's life, so the reference
    // returned here and the pointers FindBuiltinPreset returns stay valid.
    static const std::vector<TOptionsPreset> presets = BuildPresets();
    return presets;
}

// Returns the first preset whose name matches without regard to case, or nullptr.
const TOptionsPreset* FindBuiltinPreset(const std::string& AName) {
    for (const TOptionsPreset& p : BuiltinPresets())
        if (::strcasecmp(p.Name.c_str(), AName.c_str()) == 0) return &p;
    return nullptr;
}

std::vector<TPresetLine> ParsePresetText(const std::string& AText, const std::string& ADisplayName) {
    std::vector<TPresetLine> lines;
    // Only the whole line is trimmed, not the key and value after the split, so "a = b" gives the
    // key "a " and the value " b".
    for (const std::string& raw : SplitLines(UnifyLineBreaks(TrimText(AText)))) {
        const std::string line = TrimText(raw);
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        // The split is at the first "=", so "a=b=c" gives the key "a" and the value "b=c". A line
        // without "=" becomes a key with an empty value and is rejected below.
        const std::string key = eq == std::string::npos ? line : line.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        if (key.empty() || value.empty())
            throw FFmpegException(ADisplayName + ": Invalid syntax: \"" + line + "\"");
        lines.push_back({line, key, value});
    }
    return lines;
}

}  // namespace vidorra

// ---- applying a preset to a task ----

namespace vidorra {

// Applies one preset request to the option state. AKind "fpre" always reads the file named AValue.
// Any other kind looks for a built-in preset named AValue, then for the current codec's name plus
// "-" plus AValue, and reads a file only when neither exists. An empty AValue does nothing.
void TFFmpegOptionState::LoadPreset(const std::string& AKind, const std::string& AValue) {
    if (AValue.empty()) return;
    std::string text;
    std::string displayName = AValue;
    bool builtin = false;
    if (AKind != "fpre") {
        const TOptionsPreset* preset = FindBuiltinPreset(AValue);
        if (!preset) {
            // A kind other than "vpre" or "apre" takes the subtitle codec's name.
            const std::string& codec = AKind == "vpre"   ? Fvideo_codec_name
                                       : AKind == "apre" ? Faudio_codec_name
                                                         : Fsubtitle_codec_name;
            // Example: "vpre" with "slow" and the video codec "libx264" finds "libx264-slow", and
            // messages then show that full name.
            if (!codec.empty() && (preset = FindBuiltinPreset(codec + "-" + AValue))) displayName = codec + "-" + AValue;
        }
        if (preset) {
            text = preset->Value;
            builtin = true;
        }
    }
    if (!builtin) {
        std::int64_t size = 0;
        // A preset that is neither built in nor readable as a file fails here, so an unknown
        // built-in name ends up reported as a missing file.
        if (ReadWholeFile(AValue, text, size) != 0) throw FFmpegException("Preset \"" + AValue + "\" not found");
    }

    for (const TPresetLine& line : ParsePresetText(text, displayName)) {
        // The codec keys are matched without regard to case, but SetLibraryOption below receives
        // the key as written.
        const std::string key = LowerCaseText(line.Key);
        // These three keys choose codecs instead of setting library options.
        if (key == "acodec" || key == "vcodec" || key == "scodec") {
            SetExtOption(key, line.Value);
            continue;
        }
        if (SetLibraryOption(line.Key, line.Value)) continue;
        // A built-in preset is part of the program: an option this library build lacks is
        // skipped rather than failing every conversion that uses the preset.
        if (builtin) {
            // The reason comes from LastOptionError, which reports the SetLibraryOption call that
            // just failed.
            FFLogger().Log(this, TLogLevel::llWarning, "%s: %s; option skipped", displayName.c_str(),
                           LastOptionError().c_str());
            continue;
        }
        // For a preset read from a file, a rejected line stops the conversion only when
        // HaltOnInvalidOption is set; otherwise this function passes over it without a message.
        if (HaltOnInvalidOption)
            throw FFmpegException(LastOptionError() + "\r\n" + displayName + ": Invalid option or argument: \"" +
                                  line.Line + "\", parsed as \"" + line.Key + "\" = \"" + line.Value + "\"");
    }
}

}  // namespace vidorra
