// The format settings editor without its window: the eight boxes filled from a format's choice
// lists, the resolution rule, and storing the chosen values into the current format.
// Tsettingsform (SettingsForm.h) shows the boxes and hands their state back here on "OK".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "VideoFile.h"

namespace vidorra {

class TCatalogue;
class TErrorReporter;
struct TFormat;

// The boxes of the editor, in the order of the window (video group, then audio group).
enum TSettingBox : int {
    sbVideoResolution,
    sbVideoEncoder,
    sbVideoFrameRate,
    sbVideoBitRate,
    sbAudioEncoder,
    sbSampleRate,
    sbChannel,
    sbAudioBitRate,
    sbCount
};

// One box: the labels it offers, the selected position (-1: none) and its text (the selected
// label; for the editable resolution box the typed text). A box whose text is empty when the
// window shows is disabled.
struct TSettingBoxState {
    std::vector<std::string> Labels;
    int Selected = -1;
    std::string Text;
    bool Enabled = true;
    std::string Hint;  // why the box is disabled, when the format says it (KeepAsIs.h)
};

struct TSettingsBoxes {
    std::string ProfileTitle;  // edProfile: the format's title
    std::array<TSettingBoxState, sbCount> Boxes;
    TSettingBoxState& operator[](TSettingBox ABox) { return Boxes[ABox]; }
    const TSettingBoxState& operator[](TSettingBox ABox) const { return Boxes[ABox]; }
};

// A resolution text: the width before the first "*", the height after the last "*". A part that
// is missing or not a decimal number (digits only) reads as -1.
struct TResolution {
    int Width = -1;
    int Height = -1;
    bool operator==(const TResolution&) const = default;
};
TResolution ParseResolution(const std::string& AText);
// Both sides even, the width from 64 to 1920 and the height from 64 to 1280.
bool IsValidResolution(const TResolution& AResolution);

inline constexpr const char* InvalidResolutionWarning =
    "Please input valid resolution. Both width and height must be multiples of 2, and range from 64*64 to "
    "1920*1280.";

// The boxes as the format fills them: every box's labels, the resolution text Width "*" Height
// (empty when the format has no size), and in the other boxes the position of the stored value
// among the list's values (none when it is not offered). The Enabled flags are left as they are.
void FillSettings(const TFormat& AFormat, TSettingsBoxes& ABoxes);
// On show: every box enabled, filled, then every box with an empty text disabled. A format that
// keeps the streams as they are has every box disabled, each with its hint.
TSettingsBoxes SettingsOnShow(const TFormat& AFormat);
// Why the "Loudness" choice is disabled for the format; "" when it is offered.
std::string LoudnessHint(const TFormat& AFormat);

enum class TStoreResult {
    Stored,             // the values are in the format (or a failure was reported)
    InvalidResolution,  // refused: nothing stored, the window stays open with the warning
};

// "OK": checks the resolution of an enabled resolution box, makes the current format the last
// edited one, stores the enabled boxes' values into it (the resolution as typed, then video bit
// rate, frame rate, video encoder, sample rate, channels, audio encoder, audio bit rate) and
// updates its AreSettingsChanged; the new width and height also go into SavedFormatValues. A
// failure (no current format, a selection without a value) is reported; values stored before it
// stay. Unless refused, every job is estimated again.
TStoreResult StoreSettings(const TSettingsBoxes& ABoxes, TCatalogue& ACatalogue, TJobList& AJobs,
                           TErrorReporter& AReporter);

// The "Loudness" choice of the editor's audio group: a job's own value, not the format's. The
// labels in order (Off first, then the named targets, then "Other..." for a typed target), the
// position of a job's target among them ("Other..." for a target that is not named) and the
// target of a position: a named one, or for "Other..." the typed text (ParseLoudnessChoice:
// -40 to -5 LUFS, whole or in tenths); nothing when the typed text is no such target.
const std::vector<std::string>& LoudnessLabels();
inline constexpr int LoudnessOtherIndex = 4;  // "Other..."
int LoudnessChoiceIndex(double ATarget);
std::optional<double> LoudnessOfChoice(int AIndex, const std::string& ATyped = {});
// What the typed target's box shows for a target: the number ("-24.5"), empty for Off.
std::string LoudnessTypedText(double ATarget);
// The warning of "OK" with "Other..." chosen and a typed text that is no target.
inline constexpr const char* InvalidLoudnessWarning =
    "Type a loudness target from -40 to -5 LUFS, whole or with one decimal (for example -24 or -18.5).";
// The target the editor shows: the current job's (AJobIndex), Off without one.
double ShownLoudness(const TJobList& AJobs, int AJobIndex);
// "OK": the current job takes the target, or every job with "Apply to all" set. The jobs whose
// value changed, counted.
int StoreLoudness(double ATarget, TJobList& AJobs, int AJobIndex, bool AApplyToAll);

}  // namespace vidorra
