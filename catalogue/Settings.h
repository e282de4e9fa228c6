// The settings that survive a restart: the folders of the main window, the format chosen last in
// the profile chooser and the values of the format edited last. They live in the per-user
// settings store QSettings("Kestrune", "Vidorra") under the value names of the original
// registry key "Software\Kestrune\Vidorra".
#pragma once

#include <memory>
#include <optional>
#include <string>

class QSettings;

namespace vidorra {

class TCatalogue;
class TErrorReporter;

inline constexpr const char* SettingsOrganization = "Kestrune";
inline constexpr const char* SettingsApplication = "Vidorra";

// The main window's folder state that the settings read and write.
struct TUserFolders {
    std::string OutputPath;           // the text of the output folder box
    std::string OpenDialogFolder;     // the open dialog's initial folder
    std::string OpenDialogFirstFile;  // the first file selected in the open dialog in this run
    std::string SnapshotFolder;
};

// The program's default folders under the user's documents folder D:
// D/Kestrune, D/Kestrune/Vidorra, .../Output (output) and .../Snapshots (snapshots).
struct TDefaultFolders {
    std::string Base;
    std::string Program;
    std::string Output;
    std::string Snapshots;
    static TDefaultFolders Under(const std::string& ADocumentsFolder);
};

std::string DocumentsFolder();  // the user's documents folder, created when missing
std::string VideosFolder();     // the user's videos folder

// The per-user store.
std::unique_ptr<QSettings> OpenSettingsStore();

// Creates the default folders (one level each, failures ignored), applies the output and snapshot
// defaults that exist, then reads every stored value into its target. A missing value keeps its
// default; a value of the wrong type is skipped. A stored open-dialog folder that no longer exists
// clears the dialog's initial folder.
void LoadSettings(TUserFolders& AFolders, TCatalogue& ACatalogue, QSettings& AStore,
                  const std::string& ADocumentsFolder);

// Writes "OutputPath", "OpenVideoDialogPath" (only when the open dialog was used in this run),
// "ScreenShotsPath", "recentformatind", "recentprofileind", and, only when both last-edited
// indexes are 0 or more, those two indexes and the nine values of that format. Reports its own
// failure ("Error writing data to Registry") and never raises.
void SaveSettings(const TUserFolders& AFolders, const TCatalogue& ACatalogue, QSettings& AStore,
                  TErrorReporter& AReporter);

// The setting "Simultaneous conversions" (value "simultaneousconversions"): 0 for Auto, else the
// number of conversions at once. Read as stored (nothing when missing or not a number; the caller
// checks its range) and written at once, so that a choice survives a restart.
std::optional<int> LoadSimultaneousConversions(const QSettings& AStore);
void SaveSimultaneousConversions(QSettings& AStore, int AValue);

}  // namespace vidorra
