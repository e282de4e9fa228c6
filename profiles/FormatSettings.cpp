/*
 * Turns a format into the state of the settings editor's boxes and stores the boxes' choices back
 * into the current format; it also handles the loudness choice, which belongs to the jobs. The
 * seven choice boxes share one table, ChoiceBoxes, of member pointers to each box's choice list
 * and stored field, so filling and storing walk the same list. The resolution box is handled
 * apart, as typed text split at "*". Storing checks the resolution first, then writes box by box,
 * and afterwards estimates every job's size again. Loudness targets are compared in tenths of a
 * LUFS.
 */
#include "FormatSettings.h"

#include <charconv>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "Catalogue.h"
#include "CatalogueText.h"
#include "CodeLineMarks.h"
#include "KeepAsIs.h"
#include "ErrorReporter.h"
#include "FFUtilsLoudness.h"

namespace vidorra {

namespace {

// Each box other than the resolution: its choice list and the field it stores into.
struct TChoiceBox {
    TSettingBox Box;
    // Member pointers: AFormat.*ChoiceList is the text that ParseChoiceList splits into labels and
    // values, and AFormat.*Field is the value that one of those values must equal.
    std::string TFormat::*ChoiceList;
    std::string TFormat::*Field;
};

// In the order "OK" stores them.
constexpr TChoiceBox ChoiceBoxes[] = {
    {sbVideoBitRate, &TFormat::VideoBitRates, &TFormat::VideoBitRate},
    {sbVideoFrameRate, &TFormat::FrameRates, &TFormat::FrameRate},
    {sbVideoEncoder, &TFormat::VideoCodecs, &TFormat::VideoCodecName},
    {sbSampleRate, &TFormat::SampleRates, &TFormat::SampleRate},
    {sbChannel, &TFormat::Channels, &TFormat::Channel},
    {sbAudioEncoder, &TFormat::AudioCodecs, &TFormat::AudioCodecName},
    {sbAudioBitRate, &TFormat::AudioBitRates, &TFormat::AudioBitRate},
};

// Digits only: a frame size text goes into the encoder's size option unchanged, so blanks or a
// sign that a looser number reading would accept are refused here.
int DecimalOrMinusOne(const std::string& AText) {
    // An empty text has nothing to parse, so it reads as -1 like any other bad part.
    if (AText.empty()) return -1;
    int value = 0;
    const auto [end, error] = std::from_chars(AText.data(), AText.data() + AText.size(), value);
    // from_chars accepts a leading minus, so the first character must also be a digit, and the
    // whole text must be consumed. "720" gives 720; "-720", " 720", "720px" and a number too large
    // for an int all give -1.
    if (error != std::errc() || end != AText.data() + AText.size() || AText[0] < '0' || AText[0] > '9') return -1;
    return value;
}

// The typed width and height texts (before the first "*", after the last); none without a "*".
bool SplitResolution(const std::string& AText, std::string& AWidth, std::string& AHeight) {
    const std::size_t first = AText.find('*');
    if (first == std::string::npos) return false;
    AWidth = AText.substr(0, first);
    // With more than one "*" the middle part is dropped: "640*x*480" splits into "640" and "480".
    // With a single "*", rfind finds the same one.
    AHeight = AText.substr(AText.rfind('*') + 1);
    return true;
}

}  // namespace

TResolution ParseResolution(const std::string& AText) {
    std::string width, height;
    // Without a "*" both sides stay -1, which IsValidResolution refuses.
    if (!SplitResolution(AText, width, height)) return {};
    return {DecimalOrMinusOne(width), DecimalOrMinusOne(height)};
}

bool IsValidResolution(const TResolution& AResolution) {
    const int w = AResolution.Width;
    const int h = AResolution.Height;
    // 720*480 passes; 721*480 fails on evenness, and 1920*1440 fails on the height.
    return w >= 64 && w <= 1920 && h >= 64 && h <= 1280 && w % 2 == 0 && h % 2 == 0;
}

void FillSettings(const TFormat& AFormat, TSettingsBoxes& ABoxes) {
    ABoxes.ProfileTitle = AFormat.Title;

    TSettingBoxState& resolution = ABoxes[sbVideoResolution];
    resolution.Labels = ParseChoiceList(AFormat.Resolutions).Labels;
    resolution.Selected = -1;
    // A format without a width and height gives a lone "*". That text is cleared so the box counts
    // as empty, which makes SettingsOnShow disable it.
    resolution.Text = AFormat.Width + "*" + AFormat.Height;
    if (resolution.Text == "*") resolution.Text.clear();

    for (const TChoiceBox& choice : ChoiceBoxes) {
        TSettingBoxState& box = ABoxes[choice.Box];
        TChoiceList list = ParseChoiceList(AFormat.*choice.ChoiceList);
        box.Labels = std::move(list.Labels);
        // The box is reset first, so a stored value that is not offered leaves the box empty
        // rather than holding the previous format's choice.
        box.Selected = -1;
        box.Text.clear();
        for (std::size_t i = 0; i < list.Values.size(); ++i) {
            // The first value equal to the stored field wins, so a duplicate later in the list is
            // never selected.
            if (list.Values[i] != AFormat.*choice.Field) continue;
            // Every item gives a label, so there are never fewer labels than values.
            box.Selected = static_cast<int>(i);
            box.Text = box.Labels[i];
            break;
        }
    }
}

TSettingsBoxes SettingsOnShow(const TFormat& AFormat) {
    TSettingsBoxes boxes;
    // Enabled is set before filling because FillSettings leaves it untouched; afterwards it
    // depends only on whether the box got any text.
    for (TSettingBoxState& box : boxes.Boxes) box.Enabled = true;
    FillSettings(AFormat, boxes);
    for (TSettingBoxState& box : boxes.Boxes) box.Enabled = !box.Text.empty();
    // A keep-as-is format overrides the text rule: every box is disabled, even one that has a
    // value.
    if (KeepsAsIs(AFormat)) {
        const std::string settings = "\"" + AFormat.Title +
                                     "\" keeps the picture and the sound as they are: it has no encoder settings. "
                                     "Choose another format to change them.";
        for (TSettingBoxState& box : boxes.Boxes) {
            box.Enabled = false;
            box.Hint = settings;
        }
        // The two boxes whose change would need encoding get a specific hint, replacing the
        // general one set just above.
        boxes[sbVideoResolution].Hint = EncodingNeededText(AFormat, TEncodingEdit::eeFrameSize);
        boxes[sbVideoFrameRate].Hint = EncodingNeededText(AFormat, TEncodingEdit::eeFrameRate);
    }
    return boxes;
}

std::string LoudnessHint(const TFormat& AFormat) { return EncodingNeededText(AFormat, TEncodingEdit::eeLoudness); }

TStoreResult StoreSettings(const TSettingsBoxes& ABoxes, TCatalogue& ACatalogue, TJobList& AJobs,
                           TErrorReporter& AReporter) {
    try {
        TFormat* format = ACatalogue.Format(ACatalogue.CurrentProfileIndex, ACatalogue.CurrentFormatIndex);
        if (!format) throw std::out_of_range("The current format does not exist");
        // Starts from the format's existing flag, so a store that changes nothing never clears an
        // earlier change.
        bool changed = format->AreSettingsChanged;

        const TSettingBoxState& resolution = ABoxes[sbVideoResolution];
        // Checked before anything is written, so a refused resolution leaves the catalogue
        // untouched, and returning here also skips the job estimates.
        if (resolution.Enabled && !IsValidResolution(ParseResolution(resolution.Text)))
            return TStoreResult::InvalidResolution;

        ACatalogue.LastEditedProfileIndex = ACatalogue.CurrentProfileIndex;
        ACatalogue.LastEditedFormatIndex = ACatalogue.CurrentFormatIndex;

        if (resolution.Enabled) {
            std::string width, height;
            SplitResolution(resolution.Text, width, height);  // valid, so both are there
            if (width != format->Width || height != format->Height) changed = true;
            format->Width = width;
            format->Height = height;
            ACatalogue.SavedFormatValues.Width = width;
            ACatalogue.SavedFormatValues.Height = height;
        }

        for (const TChoiceBox& choice : ChoiceBoxes) {
            const TSettingBoxState& box = ABoxes[choice.Box];
            if (!box.Enabled) continue;
            const std::vector<std::string> values = ParseChoiceList(format->*choice.ChoiceList).Values;
            // A selection without a value throws after earlier boxes were already written; those
            // writes stay, and only the report follows.
            if (box.Selected < 0 || static_cast<std::size_t>(box.Selected) >= values.size())
                throw std::out_of_range("The selected item has no value");
            const std::string& value = values[static_cast<std::size_t>(box.Selected)];
            if (value != format->*choice.Field) changed = true;
            format->*choice.Field = value;
        }

        format->AreSettingsChanged = changed;
    } catch (...) {
        AReporter.ReportError("Error setting profile", CLM_SettingProfile);
    }
    // This also runs after a reported failure, which is why the result is Stored then too.
    for (TVideoFile& job : AJobs) EstimateSize(job, ACatalogue);
    return TStoreResult::Stored;
}

const std::vector<std::string>& LoudnessLabels() {
    static const std::vector<std::string> labels = {"Off", "-23 LUFS (EBU R128 broadcast)", "-16 LUFS (podcasts, mobile)",
                                                    "-14 LUFS (streaming)", "Other..."};
    return labels;
}

namespace {
constexpr int LoudnessOfIndex[] = {0, -23, -16, -14};  // in the order of LoudnessLabels, before "Other..."
// The assertion ties this table to LoudnessOtherIndex: adding a named target here means moving
// "Other..." along with it.
static_assert(std::size(LoudnessOfIndex) == LoudnessOtherIndex);

// Targets are compared in tenths after rounding: -23.04 and -23.0 both give -230 and count as the
// same target, while -23.1 gives -231 and does not.
bool SameTarget(double A, double B) { return std::lround(A * 10) == std::lround(B * 10); }
}  // namespace

// A target of 0 matches index 0, Off; a target such as -24.5 matches nothing and selects
// "Other...".
int LoudnessChoiceIndex(double ATarget) {
    for (int i = 0; i < static_cast<int>(std::size(LoudnessOfIndex)); ++i)
        if (SameTarget(LoudnessOfIndex[i], ATarget)) return i;
    return LoudnessOtherIndex;
}

std::optional<double> LoudnessOfChoice(int AIndex, const std::string& ATyped) {
    if (AIndex == LoudnessOtherIndex) return ParseLoudnessChoice(TrimText(ATyped));
    // An index out of range, such as -1 for no selection, reads as Off (0).
    return AIndex >= 0 && AIndex < static_cast<int>(std::size(LoudnessOfIndex)) ? LoudnessOfIndex[AIndex] : 0.0;
}

// Off shows nothing in the typed box; any other target shows its number.
std::string LoudnessTypedText(double ATarget) { return SameTarget(ATarget, 0) ? std::string() : LoudnessChoiceText(ATarget); }

double ShownLoudness(const TJobList& AJobs, int AJobIndex) {
    // Without a current job (-1 or past the end), the editor shows Off.
    return AJobIndex >= 0 && AJobIndex < static_cast<int>(AJobs.size()) ? AJobs[static_cast<std::size_t>(AJobIndex)].Loudness : 0;
}

int StoreLoudness(double ATarget, TJobList& AJobs, int AJobIndex, bool AApplyToAll) {
    int changed = 0;
    for (int i = 0; i < static_cast<int>(AJobs.size()); ++i) {
        if (!AApplyToAll && i != AJobIndex) continue;
        TVideoFile& job = AJobs[static_cast<std::size_t>(i)];
        // Every job taken here is written, but only those whose target differs in tenths are
        // counted.
        if (!SameTarget(job.Loudness, ATarget)) ++changed;
        job.Loudness = ATarget;
    }
    return changed;
}

}  // namespace vidorra
