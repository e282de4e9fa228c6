// What the scripted program (ScriptedProgram.cpp) does to the three jobs of its command line, as
// the trim window, the crop window and the profile chooser write them back, and the window's
// choices it makes; the process tests check the same values after the program was killed.
#pragma once

#include <stdexcept>

#include "Catalogue.h"
#include "VideoFile.h"

namespace vidorra::test {

inline constexpr const char* ScriptedFormatTitle = "3GP Video";  // the second format of the list
inline constexpr const char* ScriptedTitle = "first, trimmed";
inline constexpr int ScriptedCurrentRow = 3;
inline constexpr std::int64_t ScriptedTargetSize = 5'000'000;

// The first format titled ATitle, as a (profile, format) pair.
inline std::pair<int, int> FindFormat(const TCatalogue& ACatalogue, const std::string& ATitle) {
    for (std::size_t p = 0; p < ACatalogue.ProfileList.size(); ++p)
        for (std::size_t f = 0; f < ACatalogue.ProfileList[p].Formats.size(); ++f)
            if (ACatalogue.ProfileList[p].Formats[f].Title == ATitle) return {static_cast<int>(p), static_cast<int>(f)};
    throw std::runtime_error("no format " + ATitle);
}

// Trim on the first job (and its title and a size to fit into), crop, "16:9" and a choice of
// tracks on the second, the adjustments on the third; the second and third get another format.
inline void ApplyScriptedEdits(TJobList& AJobs, const TCatalogue& ACatalogue) {
    TVideoFile& trimmed = AJobs.at(0);
    trimmed.TimeStart = 200000;
    trimmed.TimeEnd = 700000;
    trimmed.TrimmedLength = 500000;
    trimmed.DestinationTitle = ScriptedTitle;
    trimmed.TargetSize = ScriptedTargetSize;  // "Fit into size..."
    EstimateSize(trimmed, ACatalogue);
    TVideoFile& cropped = AJobs.at(1);
    cropped.CropLeft = 8;
    cropped.CropTop = 4;
    cropped.CropRight = 16;
    cropped.CropBottom = 12;
    cropped.AspectRatio = acAspect16x9;
    cropped.Tracks.Audio = {false, {1}};  // "Tracks..."
    cropped.Tracks.Subtitles = {false, {}};
    TVideoFile& adjusted = AJobs.at(2);
    adjusted.Brightness = 30;
    adjusted.Contrast = -20;
    adjusted.Saturation = 45;
    const auto [profile, format] = FindFormat(ACatalogue, ScriptedFormatTitle);
    for (TVideoFile* job : {&cropped, &adjusted}) {
        job->ProfileInd = profile;
        job->FormatInd = format;
        EstimateSize(*job, ACatalogue);
    }
}

}  // namespace vidorra::test
