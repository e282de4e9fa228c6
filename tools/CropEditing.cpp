/*
 * Widget-free helpers for the crop window. They map aspect-list items to player settings, build
 * the right preview's filter string, convert between position-bar values and times, parse typed
 * box text, and compose the report texts. They also move margins, aspect and adjustments between a
 * job and the boxes. TCropArea stores the frame size and picture rectangle given by FrameOpened.
 * On every call it builds a fresh TCropMapping from that size and the panel passed in, so its
 * mappings depend on the last FrameOpened or Clear. A mapping that throws is reported with the
 * window's text and mark, and nothing else is changed.
 */
#include "CropEditing.h"

#include "Catalogue.h"
#include "KeepAsIs.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "CodeLineMarks.h"

namespace vidorra {

std::string CropUnavailableHint(const TVideoFile* AJob, const TCatalogue& ACatalogue) {
    // Without a job or a format found for it, the hint is empty.
    const TFormat* format = AJob ? JobFormat(*AJob, ACatalogue) : nullptr;
    return format ? EncodingNeededText(*format, TEncodingEdit::eeCropAndAdjust) : std::string();
}

const std::vector<std::string>& AspectRatioItems() {
    static const std::vector<std::string> items = {"Keep Original", "Full Screen", "4:3", "16:9"};
    return items;
}

// Index 0 and any index outside 1..3 give 0.
float AspectSetting(int AIndex) {
    switch (AIndex) {
        case 1: return -1.0f;
        case 2: return 1.3333334f;
        case 3: return 1.7777778f;
        default: return 0.0f;
    }
}

std::string PreviewFilterText(const TPreviewFilterValues& AValues) {
    char text[160];
    std::snprintf(text, sizeof text, "nativeeq=%d:%d:%d:%d, nativehue=%d:%d:%d:%d", AValues.Brightness,
                  AValues.Contrast, AValues.BrightnessKey, AValues.ContrastKey, 0, AValues.Saturation, AValues.HueKey,
                  AValues.SaturationKey);
    return text;
}

int PositionBarValue(std::int64_t APosition, std::int64_t ADuration, int AMaximum) {
    // The product is taken in 64 bits before dividing. For example, 30,000,000 µs of 120,000,000
    // µs on a bar of maximum 400 gives 100. A duration of 0 or less gives 0 rather than dividing
    // by zero.
    return ADuration > 0 ? static_cast<int>(APosition * AMaximum / ADuration) : 0;
}

std::int64_t PositionBarTime(int AValue, std::int64_t ADuration, int AMaximum) {
    // AValue is widened first, so 400 × 120,000,000 does not overflow int. Value 100 of 400 gives
    // back 30,000,000 µs; a maximum of 0 gives 0.
    return AMaximum > 0 ? static_cast<std::int64_t>(AValue) * ADuration / AMaximum : 0;
}

std::optional<int> TypedCropValue(const std::string& AText, int AMinimum, int AMaximum) {
    // Only spaces are trimmed; a tab or any other character left in the text makes the parse fail
    // below.
    std::size_t start = AText.find_first_not_of(' ');
    const std::size_t end = AText.find_last_not_of(' ');
    if (start == std::string::npos) return std::nullopt;
    if (AText[start] == '+') ++start;  // from_chars takes a minus sign only
    // This catches a text that is a lone "+".
    if (start > end) return std::nullopt;
    long long value = 0;
    const char* first = AText.data() + start;
    const char* last = AText.data() + end + 1;
    const auto [stop, error] = std::from_chars(first, last, value);
    // Trailing junk such as "12a" makes the parse stop early, so the text is rejected instead of
    // being read as 12.
    if (stop != last) return std::nullopt;
    // A number too long for any box is past its maximum (or below its minimum).
    if (error == std::errc::result_out_of_range) return *first == '-' ? AMinimum : AMaximum;
    if (error != std::errc()) return std::nullopt;
    return static_cast<int>(std::clamp<long long>(value, AMinimum, AMaximum));
}

std::string AspectText(float AAspect) {
    char text[40];
    // The float is printed as a double, so the report shows the exact stored value rather than the
    // short decimal.
    std::snprintf(text, sizeof text, "%.15g", static_cast<double>(AAspect));
    return text;
}

namespace {
std::string FrameText(int AFrameWidth, int AFrameHeight, float AAspect) {
    return "BitmapWidth=" + std::to_string(AFrameWidth) + "; BitmapHeight=" + std::to_string(AFrameHeight) +
           "; AspectRatio=" + AspectText(AAspect);
}
}  // namespace

std::string SelectionAreaErrorText(bool AFromEdits, int AFrameWidth, int AFrameHeight, float AAspect) {
    return std::string(AFromEdits ? "Error painting Selection Area with edited values. " : "Error painting Selection Area. ") +
           FrameText(AFrameWidth, AFrameHeight, AAspect);
}

std::string PreviewAreaErrorText(int AFrameWidth, int AFrameHeight, float AAspect, int ASurfaceWidth,
                                 int ASurfaceHeight) {
    return "Error painting Preview Area with edited values. " + FrameText(AFrameWidth, AFrameHeight, AAspect) +
           "; panPreview2.Width=" + std::to_string(ASurfaceWidth) + "; panPreview2.Height=" +
           std::to_string(ASurfaceHeight);
}

TPlayerRuntime PreviewPlayerRuntime(int APlayer) {
    TPlayerRuntime runtime;
    // Any player number other than 2 gets player 1's SDL copy, marks and text.
    const bool right = APlayer == 2;
    runtime.SDLCopyNumber = right ? 2 : 1;
    runtime.RegistersNativeFilters = true;
    runtime.LoadAVLibMark = right ? CLM_FFPlayer2LoadAVLib : CLM_FFPlayer1LoadAVLib;
    runtime.SDLLoadText = right ? "Error loading SDL library for player2" : "Error loading SDL library for player1";
    runtime.SDLLoadMark = right ? CLM_SDlLibLoad2 : CLM_SDlLibLoad1;
    return runtime;
}

std::string PreviewFilterText(const TLiveValue& ABrightness, const TLiveValue& AContrast, const TLiveValue& AHue,
                              const TLiveValue& ASaturation) {
    TPreviewFilterValues values;
    // Only the hue's key is read; its value is written as 0 in the text.
    values.Brightness = ABrightness.Value();
    values.Contrast = AContrast.Value();
    values.Saturation = ASaturation.Value();
    values.BrightnessKey = ABrightness.Key();
    values.ContrastKey = AContrast.Key();
    values.HueKey = AHue.Key();
    values.SaturationKey = ASaturation.Key();
    return PreviewFilterText(values);
}

TCropValues CropValuesOfJob(const TVideoFile& AJob, int AFrameWidth, int AFrameHeight) {
    TCropValues values;
    const TCropMargins margins{AJob.CropLeft, AJob.CropTop, AJob.CropRight, AJob.CropBottom};
    // The job keeps margins; the boxes show left, top, width and height within this frame.
    values.Edits = EditsFromMargins(margins, AFrameWidth, AFrameHeight);
    values.AspectIndex = AJob.AspectRatio;
    values.Brightness = AJob.Brightness;
    values.Contrast = AJob.Contrast;
    values.Saturation = AJob.Saturation;
    return values;
}

void ApplyCropValues(const TCropValues& AValues, int AFrameWidth, int AFrameHeight, TVideoFile& AJob) {
    // The check and the conversion both come before the first field is written, so a throw leaves
    // the job as it was.
    if (AFrameWidth <= 0 || AFrameHeight <= 0) throw std::runtime_error("no picture");
    const TCropMargins margins = MarginsFromEdits(AValues.Edits, AFrameWidth, AFrameHeight);
    AJob.CropLeft = margins.Left;
    AJob.CropTop = margins.Top;
    AJob.CropRight = margins.Right;
    AJob.CropBottom = margins.Bottom;
    AJob.AspectRatio = AValues.AspectIndex;
    AJob.Brightness = AValues.Brightness;
    AJob.Contrast = AValues.Contrast;
    AJob.Saturation = AValues.Saturation;
}

void TCropArea::Clear() {
    // FSelection keeps its last handles; only the frame and picture rectangle are reset.
    FFrameWidth = FFrameHeight = 0;
    FPictureRect = {};
}

void TCropArea::FrameOpened(int AFrameWidth, int AFrameHeight, TPanelSize APanel) {
    // The frame size is kept even when the picture rectangle cannot be computed below.
    FFrameWidth = AFrameWidth;
    FFrameHeight = AFrameHeight;
    try {
        FPictureRect = PictureRectangle(APanel.Width, APanel.Height, AFrameWidth, AFrameHeight);
    } catch (const std::exception&) {
        FPictureRect = {};
    }
}

bool TCropArea::SelectEdits(const TCropEdits& AEdits, TPanelSize APanel, float AAspect) {
    try {
        const TCropMapping mapping(FFrameWidth, FFrameHeight, APanel.Width, APanel.Height, AAspect);
        // FSelection is replaced only when the mapping and the conversion both succeed.
        FSelection = TCropSelection::FromEdits(AEdits, mapping);
        return true;
    } catch (const std::exception&) {
        FReporter.ReportError(SelectionAreaErrorText(true, FFrameWidth, FFrameHeight, AAspect), CLM_ValuesToCropArea);
        return false;
    }
}

std::optional<TCropEdits> TCropArea::Edits(TPanelSize APanel, float AAspect) {
    try {
        return FSelection.ToEdits(TCropMapping(FFrameWidth, FFrameHeight, APanel.Width, APanel.Height, AAspect));
    } catch (const std::exception&) {
        FReporter.ReportError(SelectionAreaErrorText(false, FFrameWidth, FFrameHeight, AAspect), CLM_PaintCropArea);
        return std::nullopt;
    }
}

std::optional<TPreviewArea> TCropArea::Preview(const TCropEdits& AEdits, TPanelSize APanel, float AAspect,
                                               TPanelSize AFramePanel, TPanelSize ASurface) {
    try {
        const TCropMapping mapping(FFrameWidth, FFrameHeight, APanel.Width, APanel.Height, AAspect);
        // APanel and the right player's aspect describe the mapping, and AFramePanel is the panel
        // the preview is laid out in. ASurface is used only in the error text.
        return PreviewArea(AEdits, mapping, AFramePanel.Width, AFramePanel.Height);
    } catch (const std::exception&) {
        FReporter.ReportError(
            PreviewAreaErrorText(FFrameWidth, FFrameHeight, AAspect, ASurface.Width, ASurface.Height),
            CLM_ValuesToPreviewArea);
        return std::nullopt;
    }
}

const char* PreviewPlayerOpenMark(int APlayer) { return APlayer == 2 ? CLM_FFPlayer2Open : CLM_FFPlayer1Open; }

}  // namespace vidorra
