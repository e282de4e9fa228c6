// What names a job's format where the job outlives the catalogue it was made with (the saved job
// list): the profile the format was chosen in, the format's category and title, and the values
// the user changed in the settings editor. A list that names its formats keeps them when the
// catalogue changes (an update, an edited or deleted format); a format the catalogue no longer
// has is told as such instead of being taken for another one at the same position.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vidorra {

class TCatalogue;
struct TVideoFile;

// The grid's Format cell of a job whose format the catalogue does not have.
inline constexpr const char* FormatNotInCatalogueText = "Format not in the catalogue";

// The values the settings editor changes, by the names the saved list gives them.
using TEditedFormatValues = std::vector<std::pair<std::string, std::string>>;

struct TFormatName {
    std::string Profile;   // the ID of the profile the format was chosen in
    std::string Category;  // the format's own category (a profile's ID)
    std::string Title;
    // The settings editor's values of a format the user changed there (every such value, changed
    // or not); empty for a format as the catalogue has it.
    TEditedFormatValues Edited;

    bool Empty() const { return Title.empty(); }
    bool operator==(const TFormatName&) const = default;
};

// The name of format AFormat of profile AProfile; empty when the pair does not exist.
TFormatName NameOfFormat(const TCatalogue& ACatalogue, int AProfile, int AFormat);

// The profile/format pair of the format AName names: the format of that category and title in
// the profile of that ID, else in the profile of its category; nothing when the catalogue has no
// such format. A name with edited values puts them into that format, marked as changed in the
// settings editor, as the user left it.
std::optional<std::pair<int, int>> FindNamedFormat(TCatalogue& ACatalogue, const TFormatName& AName);

// Points AJob at the format AName names (see FindNamedFormat); when the catalogue has none, the
// job keeps the name in MissingFormat and points at no format. An empty name leaves the job as it
// is (a list that stored positions only).
void ResolveFormatName(TVideoFile& AJob, const TFormatName& AName, TCatalogue& ACatalogue);

// The message that stops a conversion whose job (AJobNumber counts from 1) has no format.
std::string MissingFormatMessage(const TVideoFile& AJob, int AJobNumber);

}  // namespace vidorra
