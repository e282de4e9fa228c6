// The commands of vidorra-cli on the shared catalogue, settings, probe and conversion building.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "CliArguments.h"
#include "ConversionBuilder.h"
#include "VideoFile.h"

class QSettings;

namespace vidorra {
class TActionHistory;
class TCatalogue;
class TCustomDecoder;
class TUserMessages;
struct TUserFolders;
struct TFormat;
}  // namespace vidorra

namespace vidorra::cli {

inline constexpr int ExitConverted = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;
inline constexpr int ExitInterrupted = 130;

// Reads the catalogue and the settings as the main window does at start-up (profiles, formats,
// the stored values, then the distribution that applies the recent and last edited formats).
void LoadCatalogue(TCatalogue& ACatalogue, TUserFolders& AFolders, QSettings& AStore);

// One line per format of every profile except "All Profiles", in catalogue order:
// "P.F<TAB>profile<TAB>format<TAB>ext<TAB>video codec<TAB>audio codec".
void PrintCatalogue(const TCatalogue& ACatalogue, std::ostream& AOut);

// The probe's information text of AFile; a file that does not open is explained on AErr.
int PrintFileInfo(const std::string& AFile, TCustomDecoder& ADecoder, std::ostream& AOut, std::ostream& AErr);

// The file's black bars as "L:T:R:B" (the form --crop takes) and a line on how many pictures
// agreed; a file that cannot be looked at is explained on AErr. The decoder's libraries must be loaded.
int PrintBars(const std::string& AFile, std::ostream& AOut, std::ostream& AErr);

struct TFormatChoice {
    int Profile = 0;
    int Format = 0;
};

// The profile and format that -p and -f name (an index or an exact title); without them the
// recent choice of the settings (the catalogue's current pair), else 0. Raises EUsageError for a
// name that the catalogue does not have.
TFormatChoice ChooseFormat(const TCatalogue& ACatalogue, const std::optional<std::string>& AProfile,
                           const std::optional<std::string>& AFormat);

// Applies the per-run settings of the command line to a probed job: trim, crop, aspect,
// adjustments and the destination title. False (with a message) when they do not fit the file.
bool ApplyRunSettings(const TConvertArguments& AArguments, TVideoFile& AJob, TUserMessages& AMessages);

// ApplyRunSettings and the track options (--audio, --subtitles, --burn-subtitles) against the job's
// own tracks, probed with ADecoder, then the size estimate: what convert and watch do to each file.
bool ApplyFileSettings(const TConvertArguments& AArguments, TVideoFile& AJob, const TCatalogue& ACatalogue,
                       TCustomDecoder& ADecoder, TUserMessages& AMessages);

// What convert hands to the conversion building.
struct TConvertPlan {
    TJobList Jobs;
    TConversionChoices Choices;
    int LeftOut = 0;  // FILEs that could not be used (each reason shown)
};

// The job list of a convert command: the chosen format becomes the current one, every FILE is
// probed into a job with the per-run settings (a FILE that is a folder gives its media files, in
// the order FolderScan.h finds them, each with the folder tree it was found in, and one line
// through AMessages on what it gave and left out), the output folder is -o or the default one
// (ADefaultOutputFolder), and --jobs sets the conversions at once. A FILE that cannot be used (it
// does not open as media, or the per-run settings do not fit it) is shown through AMessages and
// left out, and the others still convert; a merge, whose one file would lack that part, is not
// planned then. Nothing when no FILE can be used or -o names no folder. Raises EUsageError for an
// unknown profile or format, and for an option that needs encoding with a format that keeps the
// streams as they are (RefuseEncodingOptions).
std::optional<TConvertPlan> PlanConversion(const TConvertArguments& AArguments, TCatalogue& ACatalogue,
                                           const std::string& ADefaultOutputFolder, TCustomDecoder& ADecoder,
                                           TActionHistory& AHistory, TUserMessages& AMessages);

// Raises EUsageError naming the first option that needs encoding (--crop, --aspect, the picture
// adjustments, --target-size, --loudness, --burn-subtitles) when AFormat keeps the streams as they are.
void RefuseEncodingOptions(const TConvertArguments& AArguments, const TFormat& AFormat);

}  // namespace vidorra::cli
