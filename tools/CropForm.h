// The crop and picture adjustment window (caption "Edit"): for one job, a crop rectangle dragged
// over the left preview ("Original Preview", FFPlayer1, with sound), the output aspect and
// brightness, contrast and saturation, while the right preview ("Output Preview", FFPlayer2,
// muted) shows exactly the selection, enlarged, through the program's own filters reading the
// window's live values. "Apply" and "OK" write the job; the geometry is picture/CropGeometry,
// the texts, lists and the selection's mappings (TCropArea) tools/CropEditing, what "Detect" finds
// tools/CropDetection. The controls are made and wired in CropFormControls.cpp, what they do is in
// CropForm.cpp.
#pragma once

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CropEditing.h"
#include "CropGeometry.h"
#include "CropPlayback.h"
#include "FFNativeFilter.h"
#include "PlayerRuntime.h"
#include "VideoFile.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QPushButton;
class QSlider;
class QSpinBox;

namespace vidorra {

class TActionHistory;
class TBarSearch;
struct TBarDetection;
class TCropHandleWidget;
class TDottedLine;
class TErrorReporter;
class TFFPlayer;
class TPlayerHost;
enum class TPlayState;

class TCropForm : public QDialog {
public:
    TCropForm(TErrorReporter& AReporter, TActionHistory& AHistory, const TPlayerFolders& AFolders,
              QWidget* AParent = nullptr);
    ~TCropForm() override;

    // Shows the window modally for AJob (record in, record out: "Apply" and "OK" write its crop
    // margins, aspect and adjustments; the job must outlive the showing).
    int ShowModal(TVideoFile& AJob);
    // The job the next showing edits (ShowModal sets it; show() then edits it without a modal loop).
    void SetJob(TVideoFile& AJob) { FJob = &AJob; }

    // The main window's volume setting (0..128) for the left preview; 128 when not bound.
    std::function<int()> OnMainVolume;
    // After "Apply" wrote the job (the main window repaints its grid).
    std::function<void()> OnJobApplied;

    // Opens the file in both players; without a pause request they start together once both show
    // their first picture paused.
    void OpenVideo(const std::string& AFileName, bool AIsPaused);
    // Gives FFPlayer2 its filters over the window's live values (the hue stays 0).
    void UpdateVideoFilters();
    // From the handles to the four boxes; with AIsReset the "Reset All" action. AIsWindowJustOpen
    // changes nothing. Does nothing while the left preview has no picture.
    void CropAreaToEdits(bool AIsReset, bool AIsWindowJustOpen);
    // From the four boxes to the handles and lines.
    void ValuesToCropArea();
    // From the four boxes to the right preview's panels.
    void ValuesToPreviewArea();
    // After handle AHandle moved: snapped into the picture, the boxes and the right preview follow.
    void AdjustCropHandles(int AHandle);

    TFFPlayer& FFPlayer1() { return *FPlayer1; }
    TFFPlayer& FFPlayer2() { return *FPlayer2; }
    // The source frame size of the last file-open (0 before it) and the picture rectangle inside
    // the left preview.
    int FrameWidth() const { return FArea.FrameWidth(); }
    int FrameHeight() const { return FArea.FrameHeight(); }
    const TPanelRect& PictureRect() const { return FArea.PictureRect(); }
    const TCropSelection& Selection() const { return FArea.Selection(); }
    // The play state FFPlayer1 reported last (psStop before its first report).
    TPlayState LastPlayState() const { return FPlayback.LeftState(); }

    // Controls (names as the window's description gives them).
    TPlayerHost* panPreview1;
    TCropHandleWidget* Handles[CropHandleCount];  // indexed by TCropHandle
    TDottedLine* Lines[CropLineCount];            // indexed by TCropLine
    QFrame* Panel1;
    QFrame* Panel2;
    TPlayerHost* panPreview2;
    QPushButton* btnPlay;   // "Play full video"
    QPushButton* btnPause;  // "Pause"
    QPushButton* btnStop;   // "Stop"
    QSlider* videotrackbar;
    QComboBox* cmbAspectRatio;
    QSpinBox* edLeft;
    QSpinBox* edTop;
    QSpinBox* edWidth;
    QSpinBox* edHeight;
    QCheckBox* chkBrightness;
    QCheckBox* chkContrast;
    QCheckBox* chkSaturation;
    QSlider* tbBrightness;
    QSlider* tbContrast;
    QSlider* tbSaturation;
    QPushButton* btnReset;   // "Reset All"
    QPushButton* btnDetect;  // "Detect": the source's black bars into the crop boxes
    QPushButton* btnApply;   // "Apply"
    QPushButton* btnOK;      // "OK"
    QPushButton* btnCancel;  // "Cancel"

    // The buttons' commands.
    void PlayButtonClick();
    void PauseButtonClick();
    void StopButtonClick();
    void ApplyButtonClick();
    // Searches the source's black bars on a thread of its own; the crop boxes, the selection and
    // the output preview then show the picture inside them (the job is written only by "Apply").
    void DetectButtonClick();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void done(int AResult) override;

private:
    void BuildControls();
    void ConnectControls();
    void ConnectPlayers();
    void StartEditing();
    TPreviewOpen OpenPlayer(int APlayer, const std::string& AFileName, unsigned ARun);
    void StartTogetherWhenPaused();
    void ResumeBoth();
    void FFPlayer1FileOpen(std::int64_t ADuration, int AFrameWidth, int AFrameHeight);
    void FFPlayer1Position(std::int64_t APTS);
    void FFPlayer1State(TPlayState AState);
    void FFPlayer2State(TPlayState AState);
    void FFPlayer2FirstPicture();
    void PaintRightPreviewBlack();
    void BarsDetected(const TBarDetection& ADetection);
    void PlaceSelectionWidgets();
    void SetSurfaceGeometry(const TWidgetRect& APanel2, const TWidgetRect& ASurface);
    TCropEdits Edits() const;
    void SetEdits(const TCropEdits& AEdits);
    void SetAspectIndex(int AIndex);
    void EditChanged();
    void AspectChanged(int AIndex);
    void TrackBarPressed(QCheckBox* ABox);
    bool HandlePressed();
    void HandleDragged(TCropHandle AHandle, QPoint ADelta);
    // Both players go to the position the bar shows now, once neither is still busy with an
    // earlier seek: after a drag, a click on the groove or a key, where the bar ends is where the
    // pictures come from.
    void SeekToBar();
    int PanelWidth() const;
    int PanelHeight() const;
    TPanelSize PanelSize() const;  // the left preview's

    TErrorReporter& FReporter;
    TActionHistory& FHistory;
    const TPlayerFolders FFolders;
    TVideoFile* FJob = nullptr;

    // The live values the right preview's filters read; they outlive the players below.
    TLiveValue FBrightness;
    TLiveValue FContrast;
    TLiveValue FSaturation;
    TLiveValue FHue;
    std::unique_ptr<TFFPlayer> FPlayer1;
    std::unique_ptr<TFFPlayer> FPlayer2;
    std::unique_ptr<TBarSearch> FBarSearch;

    TCropArea FArea{FReporter};  // the frame, the selection and its mappings
    std::int64_t FDuration = 0;
    bool FFirstOpen = false;
    std::atomic<bool> FFirstFrame{false};  // cleared by the right preview's video thread
    bool FDragging = false;
    bool FSeeking = false;
    int FProgrammaticChange = 0;  // above 0 while the window itself sets boxes or the aspect list
    TCropPlayback FPlayback;   // the players' states, opening and starting together
    TSeekWhenIdle FBarSeek{this};  // the bar's seeks: a waiting one gives way to a later one
};

}  // namespace vidorra
