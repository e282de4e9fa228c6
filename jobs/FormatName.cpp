/*
 * Turns a catalogue profile/format pair into a name that survives catalogue changes, and resolves
 * that name back to a pair. NameOfFormat records the profile's ID and the format's category and
 * title; for a format edited in the settings editor it adds the nine edited values, sorted by
 * name. FindNamedFormat looks the title up in the named profile, then in the profile whose ID is
 * the category, and writes any edited values into the format it finds. ResolveFormatName points a
 * job at the result or keeps the name as missing.
 */
#include "FormatName.h"

#include <algorithm>

#include "Catalogue.h"
#include "VideoFile.h"

namespace vidorra {

namespace {

// The values the settings editor sets (its frame size and its seven choice boxes).
struct TEditedField {
    const char* Name;
    // A pointer to member, so one table can read and write the same TFormat fields by name in both
    // directions.
    std::string TFormat::*Field;
};
constexpr TEditedField EditedFields[] = {
    {"Width", &TFormat::Width},
    {"Height", &TFormat::Height},
    {"VideoBitRate", &TFormat::VideoBitRate},
    {"FrameRate", &TFormat::FrameRate},
    {"VideoCodecName", &TFormat::VideoCodecName},
    {"SampleRate", &TFormat::SampleRate},
    {"Channel", &TFormat::Channel},
    {"AudioCodecName", &TFormat::AudioCodecName},
    {"AudioBitRate", &TFormat::AudioBitRate},
};

std::optional<int> FormatInProfile(const TProfile& AProfile, const TFormatName& AName) {
    // Returns the first format with that category and title; a later duplicate is never found.
    for (std::size_t f = 0; f < AProfile.Formats.size(); ++f)
        if (AProfile.Formats[f].Category == AName.Category && AProfile.Formats[f].Title == AName.Title)
            return static_cast<int>(f);
    return std::nullopt;
}

std::optional<int> ProfileOfID(const TCatalogue& ACatalogue, const std::string& AID) {
    for (std::size_t p = 0; p < ACatalogue.ProfileList.size(); ++p)
        if (ACatalogue.ProfileList[p].ID == AID) return static_cast<int>(p);
    return std::nullopt;
}

}  // namespace

TFormatName NameOfFormat(const TCatalogue& ACatalogue, int AProfile, int AFormat) {
    const TFormat* format = ACatalogue.Format(AProfile, AFormat);
    if (!format) return {};
    TFormatName name{ACatalogue.ProfileList[static_cast<std::size_t>(AProfile)].ID, format->Category, format->Title, {}};
    if (format->AreSettingsChanged) {
        for (const TEditedField& field : EditedFields) name.Edited.emplace_back(field.Name, format->*field.Field);
        // Sorted by name, so "AudioBitRate" comes first and "Width" last.
        std::sort(name.Edited.begin(), name.Edited.end());  // as the saved list gives them back
    }
    return name;
}

std::optional<std::pair<int, int>> FindNamedFormat(TCatalogue& ACatalogue, const TFormatName& AName) {
    if (AName.Empty()) return std::nullopt;
    std::optional<std::pair<int, int>> found;
    // Tries the profile the format was chosen in, then the profile named by its category.
    for (const std::string& id : {AName.Profile, AName.Category}) {
        const std::optional<int> profile = ProfileOfID(ACatalogue, id);
        if (!profile) continue;
        if (const std::optional<int> format = FormatInProfile(ACatalogue.ProfileList[static_cast<std::size_t>(*profile)], AName)) {
            found = std::pair{*profile, *format};
            break;
        }
    }
    // No match, or a name without edited values, returns without touching the catalogue.
    if (!found || AName.Edited.empty()) return found;
    TFormat& format = *ACatalogue.Format(found->first, found->second);
    // Only keys that match an EditedFields name are applied; other keys are skipped, and a field
    // the name lacks keeps its catalogue value.
    for (const auto& [key, value] : AName.Edited)
        for (const TEditedField& field : EditedFields)
            if (key == field.Name) format.*field.Field = value;
    // Marked as changed even when the values equal the catalogue's, so NameOfFormat gives the
    // edited list back.
    format.AreSettingsChanged = true;
    return found;
}

void ResolveFormatName(TVideoFile& AJob, const TFormatName& AName, TCatalogue& ACatalogue) {
    if (AName.Empty()) return;
    if (const std::optional<std::pair<int, int>> found = FindNamedFormat(ACatalogue, AName)) {
        AJob.ProfileInd = found->first;
        AJob.FormatInd = found->second;
        AJob.MissingFormat = {};
    } else {
        // -1/-1 points at no format. MissingFormat keeps the name for the grid and for
        // MissingFormatMessage.
        AJob.ProfileInd = -1;
        AJob.FormatInd = -1;
        AJob.MissingFormat = AName;
    }
}

std::string MissingFormatMessage(const TVideoFile& AJob, int AJobNumber) {
    std::string format = "its format";
    // When no name is kept, the message just says "its format".
    if (!AJob.MissingFormat.Empty()) format = "its format \"" + AJob.MissingFormat.Title + "\"";
    return "Job " + std::to_string(AJobNumber) + " (\"" + AJob.SourceTitleExt + "\"): " + format +
           " is not in the catalogue. Choose another format for it, or remove the job.";
}

}  // namespace vidorra
