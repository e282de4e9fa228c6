/*
 * Gives each fuzzed catalogue file its own scratch folder, filled once with the shipped other
 * file, and on every input overwrites only the fuzzed file before reading the whole catalogue as
 * the program does. The order is fixed: ReadProfiles and ReadFormats fill the lists, the registry
 * indexes are set, and DistributeFormats copies formats into profiles, which may call
 * OnShowCurrentFormat. A quiet reporter lets the error paths run without output. When Formats.dat
 * is fuzzed, every parsed format's values are also read back.
 */
#include "FuzzCatalogue.h"

#include <filesystem>
#include <sstream>

#include "Catalogue.h"
#include "CatalogueText.h"
#include "ErrorReporter.h"
#include "FFmpegOptionText.h"
#include "FuzzSupport.h"

namespace vidorra::fuzz {

namespace {

// Discards every report, so the catalogue's caught errors cost nothing per input.
class TQuietReporter : public TErrorReporter {
public:
    void ReportError(const std::string&, const std::string&) override {}
};

// Formats.txt with every sixth format: each profile still finds formats, and a fuzzed profile
// file is read many times a second.
std::string SomeShippedFormats(const std::string& AShippedFolder) {
    std::vector<std::string> lines;
    std::istringstream in(ReadFileBytes(AShippedFolder + "/Formats.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (i < 3 || i + 2 >= lines.size() || (i - 3) % 6 == 0) text += lines[i] + "\n";
    return text;
}

std::string CatalogueFolderFor(const std::string& AFuzzedFile) {
    const std::string folder = ScratchFolder() + "/catalogue-" + AFuzzedFile;
    // The folder is built only on the first input for this file name; later inputs reuse it and
    // replace only the fuzzed file.
    if (!std::filesystem::exists(folder)) {
        std::filesystem::create_directories(folder);
        const std::string shipped = SourceFolder() + "/data/" + CatalogueFolderName;
        if (AFuzzedFile != "Profiles.dat")
            std::filesystem::copy_file(shipped + "/Profiles.dat", folder + "/Profiles.dat");
        if (AFuzzedFile != "Formats.dat")
            WriteScratchFile("catalogue-" + AFuzzedFile + "/Formats.dat", ComplementBytes(SomeShippedFormats(shipped)));
    }
    return folder;
}

// Each value is parsed and discarded; numbers go to TextToInt only when IsIntegerText accepts
// them.
void ReadFormatValues(const TFormat& AFormat) {
    for (const std::string* list : {&AFormat.Resolutions, &AFormat.FrameRates, &AFormat.VideoBitRates,
                                    &AFormat.AudioBitRates, &AFormat.SampleRates, &AFormat.Channels,
                                    &AFormat.VideoCodecs, &AFormat.AudioCodecs})
        (void)ParseChoiceList(*list);
    for (const std::string* number : {&AFormat.IsAudioFormat, &AFormat.Width, &AFormat.Height, &AFormat.FrameRate,
                                      &AFormat.VideoBitRate, &AFormat.SampleRate, &AFormat.AudioBitRate,
                                      &AFormat.Channel})
        if (IsIntegerText(*number)) (void)TextToInt(*number);
    (void)ParseOptionText(AFormat.ExtraParam);
}

}  // namespace

void ReadCatalogueWith(const std::string& AFuzzedFile, const std::uint8_t* AData, std::size_t ASize) {
    const std::string folder = CatalogueFolderFor(AFuzzedFile);
    WriteScratchFile("catalogue-" + AFuzzedFile + "/" + AFuzzedFile, AData, ASize);

    TQuietReporter reporter;
    TCatalogue catalogue(folder, reporter);
    std::size_t shown = 0;
    catalogue.OnShowCurrentFormat = [&shown](const std::string& ATitle, const TProfileIcon*) { shown += ATitle.size(); };
    catalogue.ReadProfiles();
    catalogue.ReadFormats();
    // The registry's indexes, as a stored settings file could hold them.
    const int seed = static_cast<int>(ASize % 5);
    catalogue.RecentProfileIndex = seed;
    catalogue.RecentFormatIndex = seed;
    catalogue.LastEditedProfileIndex = seed - 1;
    catalogue.LastEditedFormatIndex = seed;
    catalogue.DistributeFormats();
    // No icons are loaded here, so the list is empty and every lookup yields the fallback 0.
    for (const TProfile& profile : catalogue.ProfileList) (void)catalogue.FindProfileIcon(profile.Icon);
    // The profiles' copies hold the same texts; the shipped formats need no second reading.
    if (AFuzzedFile == "Formats.dat")
        for (const TFormat& format : catalogue.FormatList) ReadFormatValues(format);
}

}  // namespace vidorra::fuzz
