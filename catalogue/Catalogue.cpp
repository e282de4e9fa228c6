/*
 * Reads the catalogue's two data files and builds the profile list used by the format chooser.
 * ReadProfiles adds the file's profiles, then the all-profiles entry last. ReadFormats reads the
 * flat format list and resets one "assigned" flag per format. DistributeFormats then copies each
 * format into profiles, applying the recent and last-edited indexes, which must be set beforehand.
 * Each of these three catches any exception and reports it through the reporter instead of
 * throwing.
 */
#include "Catalogue.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <stdexcept>

#include "CatalogueText.h"
#include "CodeLineMarks.h"
#include "ErrorReporter.h"
#include "Skin.h"

namespace vidorra {

// A trailing slash is dropped, so "/app/" and "/app" give the same path.
std::string CatalogueFolder(const std::string& AExecutableFolder) {
    std::string folder = AExecutableFolder;
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder + "/" + CatalogueFolderName;
}

TCatalogue::TCatalogue(std::string ADataFolder, TErrorReporter& AReporter)
    : FDataFolder(std::move(ADataFolder)), FReporter(AReporter) {}

void TCatalogue::LoadProfileIcons(qreal APixelRatio) {
    // Sorted by name, so the fallback icon (entry 0) does not depend on the file system.
    const QDir folder(QString::fromStdString(FDataFolder + "/Icons"));
    const QStringList names =
        folder.entryList({QStringLiteral("*.png")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        if (IsDoubledName(name.toStdString())) continue;  // another icon's drawing at twice the size
        TProfileIcon icon;
        // The ID is the file name without its four-character ".png" ending.
        icon.ID = name.left(name.size() - 4).toStdString();
        const QString doubled = folder.filePath(QString::fromStdString(DoubledName(name.toStdString())));
        // The doubled picture is tried only above pixel ratio 1; when it is missing or does not
        // load, the plain file is used.
        if (APixelRatio > 1 && QFileInfo(doubled).isFile())
            icon.Picture = ForPixelRatio(QImage(doubled), APixelRatio);
        if (icon.Picture.isNull()) icon.Picture.load(folder.filePath(name));  // an unreadable picture stays empty
        ProfileIconList.push_back(std::move(icon));
    }
}

void TCatalogue::ReadProfilesFile() {
    const std::vector<std::string> lines = SplitLines(DecodeText(ReadFileBytes(FDataFolder + "/Profiles.dat")));
    // Line 1 is ignored, line 2 gives the chooser's height, line 3 is ignored.
    ChooserHeight = TextToInt(AttributeValue(lines.size() > 1 ? lines[1] : std::string(), "height"));
    // Without a "</profile>" line the list ends with the file.
    for (std::size_t i = 3; i < lines.size(); ++i) {
        const std::string line = TrimText(lines[i]);
        if (line.find("</profile>") != std::string::npos) break;
        TCategoryLine category;
        // Lines that do not parse as a category are skipped, not reported.
        if (!ParseCategoryLine(line, category)) continue;
        ProfileList.push_back(TProfile{category.Title, category.ID, category.Icon, {}});
    }
}

void TCatalogue::ReadProfiles() {
    try {
        // On any exception, the profiles read so far are kept.
        ReadProfilesFile();
    } catch (...) {
        FReporter.ReportError("Error loading profiles", CLM_LoadProfiles);
    }
    // Appended after any error, so the list is never empty and the all-profiles entry is always
    // last.
    ProfileList.push_back(TProfile{AllProfilesTitle, AllProfilesID, AllProfilesIcon, {}});
}

void TCatalogue::ReadFormatsFile() {
    const std::vector<std::string> lines = ReadInvertedLines(FDataFolder + "/Formats.dat");
    // The first three and the last two lines are no formats; every line between them is one.
    for (std::size_t i = 3; i + 2 < lines.size(); ++i) {
        FormatList.emplace_back();
        ParseFormatLine(lines[i], FormatList.back());
    }
}

void TCatalogue::ReadFormats() {
    try {
        ReadFormatsFile();
    } catch (...) {
        FReporter.ReportError("Error loading formats", CLM_LoadFormats);
    }
    // One flag per format, all false, even when reading failed partway.
    FormatAssigned.assign(FormatList.size(), false);
}

void TCatalogue::AddFormatToProfile(int AProfileIndex, const TFormat& AFormat) {
    TProfile& profile = ProfileList[static_cast<std::size_t>(AProfileIndex)];
    profile.Formats.push_back(AFormat);
    TFormat& copy = profile.Formats.back();
    copy.AreSettingsChanged = false;
    // k is the copy's index within this profile, which the recent and last-edited indexes refer
    // to.
    const int k = static_cast<int>(profile.Formats.size()) - 1;

    if (AProfileIndex == RecentProfileIndex && k == RecentFormatIndex) {
        CurrentProfileIndex = AProfileIndex;
        CurrentFormatIndex = k;
        ShowCurrentFormat();
    }
    // Saved values overwrite only the profile's copy; the entry in FormatList keeps its read
    // values.
    if (AProfileIndex == LastEditedProfileIndex && k == LastEditedFormatIndex) {
        const TSavedFormatValues& saved = SavedFormatValues;
        copy.Width = saved.Width;
        copy.Height = saved.Height;
        copy.VideoBitRate = saved.VideoBitRate;
        copy.FrameRate = saved.FrameRate;
        copy.SampleRate = saved.SampleRate;
        copy.AudioBitRate = saved.AudioBitRate;
        copy.Channel = saved.Channels;
        copy.VideoCodecName = saved.VideoCodecName;
        copy.AudioCodecName = saved.AudioCodecName;
        copy.KeepOriFrameRate.clear();  // no stored value holds it
    }
}

void TCatalogue::DistributeFormats() {
    try {
        // resize, not assign, keeps flags that are already set.
        FormatAssigned.resize(FormatList.size(), false);
        for (std::size_t p = 0; p < ProfileList.size(); ++p) {
            for (std::size_t f = 0; f < FormatList.size(); ++f) {
                // A format joins the first profile whose ID equals its category, because the flag
                // then blocks later ones, and it also joins the all-profiles entry every time.
                // With profiles [x, x, all], a format of category x goes to profiles 0 and 2.
                const bool joins = (!FormatAssigned[f] && ProfileList[p].ID == FormatList[f].Category) ||
                                   ProfileList[p].ID == AllProfilesID;
                if (!joins) continue;
                FormatAssigned[f] = true;
                AddFormatToProfile(static_cast<int>(p), FormatList[f]);
            }
        }
    } catch (...) {
        // An exception stops distribution where it happened; profiles keep the copies added up to
        // that point.
        FReporter.ReportError("Error initialising profiles", CLM_InitProfiles);
    }
}

// IDs are compared case-insensitively. An unknown ID returns 0, the first icon in name order; the
// same 0 comes back for an empty list, which ShowCurrentFormat checks before indexing.
int TCatalogue::FindProfileIcon(const std::string& AIconID) const {
    const QString id = QString::fromStdString(AIconID);
    for (std::size_t i = 0; i < ProfileIconList.size(); ++i)
        if (QString::fromStdString(ProfileIconList[i].ID).compare(id, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return 0;
}

void TCatalogue::ShowCurrentFormat() {
    const TFormat* format = Format(CurrentProfileIndex, CurrentFormatIndex);
    // Throws when the current indexes do not name an existing format.
    if (!format) throw std::out_of_range("The current format does not exist");
    const TProfileIcon* icon = nullptr;
    if (!ProfileIconList.empty()) {
        const std::string& iconID = ProfileList[static_cast<std::size_t>(CurrentProfileIndex)].Icon;
        icon = &ProfileIconList[static_cast<std::size_t>(FindProfileIcon(iconID))];
    }
    if (OnShowCurrentFormat) OnShowCurrentFormat(format->Title, icon);
}

TFormat* TCatalogue::Format(int AProfileIndex, int AFormatIndex) {
    if (AProfileIndex < 0 || static_cast<std::size_t>(AProfileIndex) >= ProfileList.size()) return nullptr;
    std::vector<TFormat>& formats = ProfileList[static_cast<std::size_t>(AProfileIndex)].Formats;
    if (AFormatIndex < 0 || static_cast<std::size_t>(AFormatIndex) >= formats.size()) return nullptr;
    return &formats[static_cast<std::size_t>(AFormatIndex)];
}

const TFormat* TCatalogue::Format(int AProfileIndex, int AFormatIndex) const {
    // Reuses the non-const lookup, which changes nothing.
    return const_cast<TCatalogue*>(this)->Format(AProfileIndex, AFormatIndex);
}

}  // namespace vidorra
