// What the crop and picture adjustment window ("Edit") shows and reports, without its widgets: the
// aspect list and the right preview's aspect setting for each item, the right preview's filter
// description over the window's live values, the position bar's arithmetic, and the texts and
// marks of its reports, and the selection mapped between the boxes and the panels. The geometry
// lives in picture/CropGeometry.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CropGeometry.h"
#include "ErrorReporter.h"
#include "FFNativeFilter.h"
#include "PlayerRuntime.h"
#include "VideoFile.h"

namespace vidorra {

// "Keep Original", "Full Screen", "4:3", "16:9" (index = the job's AspectRatio).
const std::vector<std::string>& AspectRatioItems();
// The right preview's aspect setting for an item: 0 (the picture's own), -1 (stretched to the
// panel), 4:3 or 16:9 as single-precision values; 0 for an index outside the list.
float AspectSetting(int AIndex);

// The keys and values the right preview's filters read: brightness and contrast for nativeeq,
// hue (always 0) and saturation for nativehue; keys name the window's live values.
class TCatalogue;

// Why the crop and adjustment window is not offered for the job: its format keeps the picture as
// it is (KeepAsIs.h); "" when it is, or without a job.
std::string CropUnavailableHint(const TVideoFile* AJob, const TCatalogue& ACatalogue);

struct TPreviewFilterValues {
    int Brightness = 0;
    int Contrast = 0;
    int Saturation = 0;
    int BrightnessKey = 0;
    int ContrastKey = 0;
    int HueKey = 0;
    int SaturationKey = 0;
};
// "nativeeq=%d:%d:%d:%d, nativehue=%d:%d:%d:%d": brightness, contrast, their keys, then 0,
// saturation, the hue's key and the saturation's key.
std::string PreviewFilterText(const TPreviewFilterValues& AValues);
// The same over the window's live values, read now.
std::string PreviewFilterText(const TLiveValue& ABrightness, const TLiveValue& AContrast, const TLiveValue& AHue,
                              const TLiveValue& ASaturation);

// The position bar's value for a playing position (both times in microseconds), truncated; and the
// time a bar value stands for.
int PositionBarValue(std::int64_t APosition, std::int64_t ADuration, int AMaximum);
std::int64_t PositionBarTime(int AValue, std::int64_t ADuration, int AMaximum);

// What a crop box makes of its typed text: the whole number it reads, held within AMinimum..
// AMaximum (typed values are limited by the boxes' maxima: 999 in a box of at most 320 is 320,
// never the 99 typed on the way); none when the text is no whole number.
std::optional<int> TypedCropValue(const std::string& AText, int AMinimum, int AMaximum);

// An aspect setting as a decimal number in a report (the single-precision value as its double
// with 15 significant digits: 1.3333334 shows as 1.33333337306976).
std::string AspectText(float AAspect);
// "Error painting Selection Area with edited values. BitmapWidth=..." (from the boxes to the
// handles) or "Error painting Selection Area. BitmapWidth=..." (from the handles to the boxes).
std::string SelectionAreaErrorText(bool AFromEdits, int AFrameWidth, int AFrameHeight, float AAspect);
// "Error painting Preview Area with edited values. BitmapWidth=...; panPreview2.Height=...".
std::string PreviewAreaErrorText(int AFrameWidth, int AFrameHeight, float AAspect, int ASurfaceWidth,
                                 int ASurfaceHeight);
inline constexpr const char* CropSetErrorText = "Error setting cropped area";
// What the crop command shows for a job whose source is audio.
inline constexpr const char* CropAudioWarningText = "Can't edit audio formats. You can click \"Trim\" button.";

// What the window shows of a job once the file's frame size is known: the crop boxes, the aspect
// index and the three adjustments (a box is checked when its value is not 0).
struct TCropValues {
    TCropEdits Edits;
    int AspectIndex = 0;
    int Brightness = 0;
    int Contrast = 0;
    int Saturation = 0;
    bool operator==(const TCropValues&) const = default;
};
TCropValues CropValuesOfJob(const TVideoFile& AJob, int AFrameWidth, int AFrameHeight);
// "Apply": the margins, aspect and adjustments into the job. Throws when the frame size is not
// known (the boxes then hold no selection of this file) and leaves the job as it was.
void ApplyCropValues(const TCropValues& AValues, int AFrameWidth, int AFrameHeight, TVideoFile& AJob);

// Counts the window's own changes of its boxes and aspect list while it lives, so that their
// change notifications do nothing.
class TProgrammaticChange {
public:
    explicit TProgrammaticChange(int& ACounter) : FCounter(ACounter) { ++FCounter; }
    ~TProgrammaticChange() { --FCounter; }
    TProgrammaticChange(const TProgrammaticChange&) = delete;
    TProgrammaticChange& operator=(const TProgrammaticChange&) = delete;

private:
    int& FCounter;
};

// A size in pixels (a panel's or a player surface's).
struct TPanelSize {
    int Width = 0;
    int Height = 0;
};

// The selection between the window's boxes (source pixels) and its panels: the file's frame, the
// handles over the left preview and the picture rectangle they are kept in. Each mapping reports its
// own failure (no frame yet, an empty selection) to the reporter with the window's text and mark,
// and changes nothing then.
class TCropArea {
public:
    explicit TCropArea(TErrorReporter& AReporter) : FReporter(AReporter) {}

    // A showing: no frame is known yet.
    void Clear();
    // The file's AFrameWidth x AFrameHeight frame in a left preview of APanel: the picture
    // rectangle the handles are kept in (empty for an empty frame).
    void FrameOpened(int AFrameWidth, int AFrameHeight, TPanelSize APanel);
    // From the boxes to the handles over the left preview (AAspect: the left player's setting);
    // false after a reported failure.
    bool SelectEdits(const TCropEdits& AEdits, TPanelSize APanel, float AAspect);
    // From the handles to the boxes; none after a reported failure.
    std::optional<TCropEdits> Edits(TPanelSize APanel, float AAspect);
    // The right preview's panels for the boxes' selection, mapped over a panel of the left
    // preview's size APanel with the right player's setting AAspect into the frame panel
    // AFramePanel; ASurface (the right player's surface now) only goes into a report. None after a
    // reported failure.
    std::optional<TPreviewArea> Preview(const TCropEdits& AEdits, TPanelSize APanel, float AAspect,
                                        TPanelSize AFramePanel, TPanelSize ASurface);
    // A handle dragged by the mouse movement (TCropSelection::Drag), and the snap after a move.
    bool Drag(TCropHandle AHandle, int ADeltaX, int ADeltaY) { return FSelection.Drag(AHandle, ADeltaX, ADeltaY); }
    void Adjust(TCropHandle AHandle) { FSelection.Adjust(AHandle, FPictureRect); }

    int FrameWidth() const { return FFrameWidth; }
    int FrameHeight() const { return FFrameHeight; }
    const TPanelRect& PictureRect() const { return FPictureRect; }
    const TCropSelection& Selection() const { return FSelection; }

private:
    TErrorReporter& FReporter;
    int FFrameWidth = 0;
    int FFrameHeight = 0;
    TPanelRect FPictureRect;
    TCropSelection FSelection;
};

// How one preview player loads (its SDL copy, the program's filters registered with the libraries)
// and reports its loading failures, and the mark of a failed open (player 1 left, 2 right).
TPlayerRuntime PreviewPlayerRuntime(int APlayer);
const char* PreviewPlayerOpenMark(int APlayer);

}  // namespace vidorra
