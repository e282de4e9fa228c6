// The open dialog's filter: every video and audio extension the program offers, built once at
// start-up from two fixed tables of (description, mask) pairs.
#pragma once

#include <string>
#include <vector>

namespace vidorra {

struct TFileTypeFilter {
    const char* Description;
    const char* Mask;  // "*.mts; *.ts; ..." as the dialog shows it
};

const std::vector<TFileTypeFilter>& VideoFileTypes();
const std::vector<TFileTypeFilter>& AudioFileTypes();

// The filter text: entries "description|masks" joined by "|": "All Supported Formats", "Video
// Formats", "Audio Formats", then one entry per type. The first entry is the default.
std::string OpenDialogFilterText();

// The filter text in the form Qt's file dialog takes: one "description (patterns)" line per entry,
// the patterns separated by blanks.
std::vector<std::string> QtNameFilters(const std::string& AFilterText);

}  // namespace vidorra
