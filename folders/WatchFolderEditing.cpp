/*
 * Holds the rules behind the watch folder list, without widgets. The format choices come from the
 * catalogue, and a watch's stored format name is matched back to one of them. A new watch takes
 * the current format, and each watch is checked before the list is kept. The check compares
 * folders by their canonical paths, so two spellings of one folder count as the same folder.
 */
#include "WatchFolderEditing.h"

#include <QDir>
#include <QFileInfo>

#include "Catalogue.h"

namespace vidorra {

namespace {
// Resolves links and dots so that folders compare by where they are. canonicalFilePath gives an
// empty string for a path that does not exist, and then the absolute path is used instead.
std::string Canonical(const std::string& APath) {
    const QFileInfo info(QString::fromStdString(APath));
    const QString canonical = info.canonicalFilePath();
    return (canonical.isEmpty() ? info.absoluteFilePath() : canonical).toStdString();
}
}  // namespace

std::vector<TWatchFormatChoice> WatchFormatChoices(const TCatalogue& ACatalogue) {
    std::vector<TWatchFormatChoice> choices;
    for (std::size_t p = 0; p < ACatalogue.ProfileList.size(); ++p) {
        const TProfile& profile = ACatalogue.ProfileList[p];
        // "All Profiles" is skipped, so each format is offered once, under its own profile.
        if (profile.ID == AllProfilesID) continue;
        for (std::size_t f = 0; f < profile.Formats.size(); ++f)
            choices.push_back({static_cast<int>(p), static_cast<int>(f), profile.Title + " / " + profile.Formats[f].Title});
    }
    return choices;
}

int WatchFormatChoiceOf(const std::vector<TWatchFormatChoice>& AChoices, TCatalogue& ACatalogue,
                        const TFormatName& AName) {
    const std::optional<std::pair<int, int>> named = FindNamedFormat(ACatalogue, AName);
    // When the catalogue finds no format for AName, the current profile and format pair is looked
    // up instead.
    const std::pair<int, int> pair = named.value_or(std::make_pair(ACatalogue.CurrentProfileIndex, ACatalogue.CurrentFormatIndex));
    for (std::size_t i = 0; i < AChoices.size(); ++i)
        if (AChoices[i].Profile == pair.first && AChoices[i].Format == pair.second) return static_cast<int>(i);
    // The current pair may lie in "All Profiles": the same format in its own profile.
    if (const TFormat* format = ACatalogue.Format(pair.first, pair.second))
        for (std::size_t i = 0; i < AChoices.size(); ++i) {
            const TFormat* candidate = ACatalogue.Format(AChoices[i].Profile, AChoices[i].Format);
            if (candidate && candidate->Title == format->Title && candidate->Category == format->Category)
                return static_cast<int>(i);
        }
    // When neither the pair nor a same-titled format matches, the first choice is returned. -1 is
    // returned only when there are no choices.
    return AChoices.empty() ? -1 : 0;
}

TWatchFolder NewWatchFolder(const std::string& AOutputFolder, const TCatalogue& ACatalogue) {
    TWatchFolder watch;
    watch.OutputFolder = AOutputFolder;
    watch.Format = NameOfFormat(ACatalogue, ACatalogue.CurrentProfileIndex, ACatalogue.CurrentFormatIndex);
    // The Edited part is cleared, so the new watch carries none of the current format's edits.
    watch.Format.Edited.clear();
    return watch;
}

std::string WatchOptionsText(const TWatchFolder& AWatch) {
    std::string text;
    auto add = [&](bool AOn, const char* AText) {
        if (AOn) text += (text.empty() ? "" : ", ") + std::string(AText);
    };
    add(AWatch.KeepTree, "tree kept");
    add(AWatch.KeepDates, "dates kept");
    add(AWatch.MoveToDone, "to Done");
    add(AWatch.TakeExisting, "existing files");
    return text.empty() ? "-" : text;
}

std::string WatchFolderProblem(const TWatchFolderList& AList, std::size_t AIndex) {
    const TWatchFolder& watch = AList.at(AIndex);
    // The checks run in this order and the first one that fails is returned: folder set, folder
    // exists, output set, output exists, output differs from the folder, folder not watched twice.
    if (watch.Folder.empty()) return "Choose the folder to watch.";
    if (!QFileInfo(QString::fromStdString(watch.Folder)).isDir())
        return "The folder \"" + watch.Folder + "\" does not exist.";
    if (watch.OutputFolder.empty()) return "Choose the output folder of \"" + watch.Folder + "\".";
    if (!QFileInfo(QString::fromStdString(watch.OutputFolder)).isDir())
        return "The output folder \"" + watch.OutputFolder + "\" does not exist.";
    const std::string folder = Canonical(watch.Folder);
    const std::string output = Canonical(watch.OutputFolder);
    // Because the paths are canonical, "/a/b" and "/a/./b" are equal here.
    if (output == folder)
        return "The output folder of \"" + watch.Folder + "\" is that folder itself: choose another.";
    // Other watches with an empty folder are passed over, so several unfilled new rows do not
    // count as the same folder.
    for (std::size_t i = 0; i < AList.size(); ++i)
        if (i != AIndex && !AList[i].Folder.empty() && Canonical(AList[i].Folder) == folder)
            return "The folder \"" + watch.Folder + "\" is watched once already.";
    return {};
}

}  // namespace vidorra
