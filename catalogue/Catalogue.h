// The profile and format catalogue: profiles (categories with a title and an icon) and formats
// (complete encoder presets), read once at start-up from the folder "dir-ozudizazi-duredezo"
// beside the executable. Every profile gets its own copies of its formats, and the last profile,
// "All Profiles", a copy of every format. The files are never written; edits change the copies.
#pragma once

#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace vidorra {

class TErrorReporter;

inline constexpr const char* CatalogueFolderName = "dir-ozudizazi-duredezo";
inline constexpr const char* AllProfilesTitle = "All Profiles";
inline constexpr const char* AllProfilesID = "0";
inline constexpr const char* AllProfilesIcon = "menuall";

// One format preset. Every value is text; numeric ones hold decimal integers and are converted
// where they are used (TextToInt in CatalogueText.h).
struct TFormat {
    bool AreSettingsChanged = false;  // changed in the settings editor; false after loading
    std::string FormatExt;            // with its leading dot
    std::string IsAudioFormat;        // "1": audio only
    std::string Icon;
    std::string Category;             // the id of the profile the format belongs to
    std::string Title;
    std::string Description;
    std::string Resolutions;          // the eight choice lists of the settings editor:
    std::string FrameRates;           // items "value$label" separated by ","
    std::string VideoBitRates;
    std::string AudioBitRates;
    std::string SampleRates;
    std::string Channels;
    std::string VideoCodecs;
    std::string AudioCodecs;
    std::string VideoCodecName;       // encoder name
    std::string Width;
    std::string Height;
    std::string KeepOriFrameRate;
    std::string FrameRate;            // thousandths of a frame per second
    std::string VideoBitRate;         // bits per second
    std::string AudioCodecName;
    std::string SampleRate;           // Hz
    std::string AudioBitRate;         // bits per second
    std::string Channel;
    std::string ExtraParam;           // option text; "<CRLF>" separates options

    bool operator==(const TFormat&) const = default;
};

struct TProfile {
    std::string Title;
    std::string ID;    // "0" is reserved for "All Profiles"
    std::string Icon;  // matched against TProfileIcon::ID ignoring case
    std::vector<TFormat> Formats;
};

struct TProfileIcon {
    std::string ID;  // the file name without its last four characters
    QImage Picture;
};

// The nine values of the last edited format kept in the settings store.
struct TSavedFormatValues {
    std::string VideoCodecName;
    std::string VideoBitRate;
    std::string FrameRate;
    std::string Width;
    std::string Height;
    std::string AudioCodecName;
    std::string AudioBitRate;
    std::string SampleRate;
    std::string Channels;
};

// The catalogue folder beside the executable in AExecutableFolder.
std::string CatalogueFolder(const std::string& AExecutableFolder);

class TCatalogue {
public:
    TCatalogue(std::string ADataFolder, TErrorReporter& AReporter);

    // The start-up steps, in this order (the settings are read between ReadFormats and
    // DistributeFormats). Each reports its own failure and never raises.
    // The icons are made for screens of APixelRatio: above 1 an icon comes from its drawing at
    // twice the size, "ID@2x.png" beside it, when there is one (such a file is no icon of its own).
    void LoadProfileIcons(qreal APixelRatio = 1);
    void ReadProfiles();
    void ReadFormats();
    void DistributeFormats();

    // Index of the first icon whose ID equals AIconID ignoring case, or 0 when none does.
    int FindProfileIcon(const std::string& AIconID) const;
    // Shows format CurrentFormatIndex of profile CurrentProfileIndex through OnShowCurrentFormat;
    // raises std::out_of_range when that pair does not exist.
    void ShowCurrentFormat();

    // The format of a profile/format pair, or nullptr when the pair does not exist.
    TFormat* Format(int AProfileIndex, int AFormatIndex);
    const TFormat* Format(int AProfileIndex, int AFormatIndex) const;

    const std::string& DataFolder() const { return FDataFolder; }

    std::vector<TProfile> ProfileList;
    std::vector<TFormat> FormatList;
    std::vector<bool> FormatAssigned;
    std::vector<TProfileIcon> ProfileIconList;
    int ChooserHeight = 0;
    int CurrentProfileIndex = 0;
    int CurrentFormatIndex = 0;
    int RecentProfileIndex = 0;
    int RecentFormatIndex = 0;
    int LastEditedProfileIndex = -1;
    int LastEditedFormatIndex = -1;
    TSavedFormatValues SavedFormatValues;

    // Bound by the main window: shows the title in the profile label and the icon's picture
    // (nullptr when there are no icons at all).
    std::function<void(const std::string& ATitle, const TProfileIcon* AIcon)> OnShowCurrentFormat;

private:
    void ReadProfilesFile();
    void ReadFormatsFile();
    void AddFormatToProfile(int AProfileIndex, const TFormat& AFormat);

    std::string FDataFolder;
    TErrorReporter& FReporter;
};

}  // namespace vidorra
