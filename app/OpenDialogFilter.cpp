/*
 * Keeps the two extension tables as function-local statics, created on first use and shared by
 * every caller. Turns them into one '|'-separated filter text, which QtNameFilters then splits
 * into the "description (patterns)" lines that Qt's file dialog takes.
 */
#include "OpenDialogFilter.h"

#include <sstream>

namespace vidorra {

const std::vector<TFileTypeFilter>& VideoFileTypes() {
    static const std::vector<TFileTypeFilter> types = {
        {"MOD files", "*.mod"},
        {"High-definition files", "*.mts; *.ts; *m2ts; *.tp"},
        {"AVI files", "*.avi"},
        {"MPEG-4 files", "*.mp4; *.m4v"},
        {"MPEG files", "*.mpg; *.mpeg"},
        {"3GP files", "*.3gp; *.3g2"},
        {"Windows Media Video", "*.wmv; *.asf"},
        {"Real Media files", "*.rm; *.rmvb"},
        {"Video CD files", "*.dat"},
        {"Quick Time files", "*.mov"},
        {"Flash Video files", "*.flv; *.f4v"},
        {"Matroska files", "*.mkv"},
        {"Digital Video files", "*.dv"},
        {"NUT files", "*.nut"},
        {"Raw h.264 video files", "*.h.264"},
        {"Nullsoft Stream Video", "*.nsv"},
        {"Video Object files", "*.vob"},
    };
    return types;
}

const std::vector<TFileTypeFilter>& AudioFileTypes() {
    static const std::vector<TFileTypeFilter> types = {
        {"Advanced Audio Coding", "*.aac"},
        {"Dolby-digital AC-3", "*.ac3"},
        {"Monkey's Audio", "*.ape"},
        {"Digital Theater System", "*.dts"},
        {"Free Lossless Audio", "*.flac"},
        {"Matroska Audio", "*.mka"},
        {"MPEG Audio", "*.mpa"},
        {"MP2 MPEG-1 layer 2 audio", "*.mp2"},
        {"MP3 MPEG-1 layer 3 audio", "*.mp3"},
        {"MPEG-4 Audio", "*.m4a"},
        {"Musepack", "*.mpc"},
        {"OptimFROG Audio", "*.ofr"},
        {"OGG Vorbis Audio", "*.ogg"},
        {"RealAudio files", "*.ra"},
        {"The True Audio", "*.tta"},
        {"Waveform files", "*.wav"},
        {"Windows Media Audio", "*.wma"},
    };
    return types;
}

std::string OpenDialogFilterText() {
    // The combined entry runs every mask string together behind ";", e.g. "*.mod;*.mts; *.ts;
    // ..."; QtNameFilters later drops the blanks.
    std::string text = "All Supported Formats|";
    for (const auto* table : {&VideoFileTypes(), &AudioFileTypes()})
        for (const TFileTypeFilter& type : *table) text += std::string(type.Mask) + ";";
    text += "|Video Formats|";
    for (const TFileTypeFilter& type : VideoFileTypes()) text += std::string(type.Mask) + ";";
    text += "|Audio Formats|";
    for (const TFileTypeFilter& type : AudioFileTypes()) text += std::string(type.Mask) + ";";
    // Each type's own entry repeats its mask in the description, e.g. "AVI files (*.avi)|*.avi;".
    for (const auto* table : {&VideoFileTypes(), &AudioFileTypes()})
        for (const TFileTypeFilter& type : *table)
            text += std::string("|") + type.Description + " (" + type.Mask + ")|" + type.Mask + ";";
    return text;
}

std::vector<std::string> QtNameFilters(const std::string& AFilterText) {
    std::vector<std::string> parts;
    std::stringstream in(AFilterText);
    for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
    std::vector<std::string> filters;
    // Parts are read in pairs of name and masks; with an odd count the last part has no partner
    // and is dropped, and an empty text gives no filters.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string patterns;
        std::stringstream masks(parts[i + 1]);
        for (std::string mask; std::getline(masks, mask, ';');) {
            const std::size_t first = mask.find_first_not_of(' ');
            // Splitting "*.mp4; *.m4v;" gives "*.mp4" and " *.m4v"; leading blanks are cut and
            // masks of only blanks skipped, so the patterns become "*.mp4 *.m4v".
            if (first == std::string::npos) continue;
            if (!patterns.empty()) patterns += ' ';
            patterns += mask.substr(first);
        }
        // Qt reads the patterns from the parentheses: the description keeps its words, the
        // patterns follow in Qt's blank-separated form.
        std::string name = parts[i];
        // "MPEG-4 files (*.mp4; *.m4v)" is cut before " (" to "MPEG-4 files", giving "MPEG-4 files
        // (*.mp4 *.m4v)"; a name without " (", such as "Video Formats", stays whole.
        if (const std::size_t shown = name.find(" ("); shown != std::string::npos) name.erase(shown);
        filters.push_back(name + " (" + patterns + ")");
    }
    return filters;
}

}  // namespace vidorra
