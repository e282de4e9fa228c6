/*
 * The crop and adjustment dialog, built on two preview players. The left player shows the source
 * with draggable selection handles, and the right player shows the cropped, filtered, aspect-set
 * output. ShowModal stores the job, and showEvent defers StartEditing, which opens both players
 * through OpenVideo. FPlayback gates openings by run number and decides when both players resume
 * together. Player 1's first file-open report fills the boxes from the job. After that, box edits
 * flow through FArea to the handles and the right panel's geometry, and handle drags flow back
 * into the boxes. FProgrammaticChange keeps the dialog's own box changes from remapping twice.
 */
#include "CropForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "ActionHistory.h"
#include "CodeLineMarks.h"
#include "CropDetection.h"
#include "CropEditing.h"
#include "CropSelectionWidgets.h"
#include "ErrorReporter.h"
#include "FFPlay.h"
#include "PlayerHost.h"

namespace vidorra {

TCropForm::TCropForm(TErrorReporter& AReporter, TActionHistory& AHistory, const TPlayerFolders& AFolders,
                     QWidget* AParent)
    : QDialog(AParent),
      FReporter(AReporter),
      FHistory(AHistory),
      FFolders(AFolders),
      FPlayer1(std::make_unique<TFFPlayer>()),
      FPlayer2(std::make_unique<TFFPlayer>()),
      FBarSearch(std::make_unique<TBarSearch>()) {
    setWindowTitle(QStringLiteral("Edit"));
    setObjectName(QStringLiteral("TCropForm"));
    // Only the left player is heard; its volume is set once the file opens.
    FPlayer2->SetMute(true);
    BuildControls();
    ConnectControls();
    ConnectPlayers();
}

TCropForm::~TCropForm() {
    // The players stop before the widgets they draw into go.
    FPlayer1->Stop(true);
    FPlayer2->Stop(true);
    panPreview1->SetPlayer(nullptr);
    panPreview2->SetPlayer(nullptr);
}

int TCropForm::ShowModal(TVideoFile& AJob) {
    SetJob(AJob);
    return exec();
}

int TCropForm::PanelWidth() const { return panPreview1->width(); }
int TCropForm::PanelHeight() const { return panPreview1->height(); }
TPanelSize TCropForm::PanelSize() const { return {PanelWidth(), PanelHeight()}; }

// ---- showing and opening ----

void TCropForm::showEvent(QShowEvent* AEvent) {
    QDialog::showEvent(AEvent);
    // Opening waits for the players while running the event loop: start it from the loop, not
    // from inside the show.
    QTimer::singleShot(0, this, [this] { StartEditing(); });
}

void TCropForm::StartEditing() {
    // The deferred call can arrive after the dialog has closed, or with no job set.
    if (!isVisible() || !FJob) return;
    FFirstFrame.store(true);
    // Only the first file-open report of a showing loads the job's values. A reopen after Stop
    // keeps the user's edits.
    FFirstOpen = true;
    FArea.Clear();
    FDuration = 0;
    FPlayback.Show();
    btnDetect->setToolTip(QString::fromLatin1(DetectHint));
    // The bar counts in pixels of its own width, so each value step is one pixel.
    videotrackbar->setMaximum(videotrackbar->width());
    FPlayer2->SetVideoHook(true);
    if (FPlayer1->AVLibLoaded()) RegisterNativeFilters();
    UpdateVideoFilters();
    OpenVideo(FJob->Source, false);
}

void TCropForm::UpdateVideoFilters() {
    // The hue is reset to 0 before the text is built. The text holds keys, so the right player
    // reads the live values as they change.
    FHue.SetValue(0);
    FPlayer2->VideoFilters = PreviewFilterText(FBrightness, FContrast, FHue, FSaturation);
}

void TCropForm::OpenVideo(const std::string& AFileName, bool AIsPaused) {
    // A player's open runs the event loop while it waits; a second opening from there (a click on
    // "Play full video") would open a player that is still opening.
    const std::optional<unsigned> run = FPlayback.BeginOpening();
    if (!run) return;
    // EndOpening runs on every return below, including the early ones after a failed or superseded
    // player.
    const auto done = qScopeGuard([this] { FPlayback.EndOpening(); });
    // The right surface stays hidden while the left player opens; OpenPlayer(2) shows it again.
    PaintRightPreviewBlack();
    const TPreviewOpen left = OpenPlayer(1, AFileName, *run);
    if (!TCropPlayback::OpensRightAfter(left)) return;
    const TPreviewOpen right = OpenPlayer(2, AFileName, *run);
    if (!TCropPlayback::OpensRightAfter(right)) return;
    // The buttons are set to playing and StartTogetherWhenPaused resumes both players, once
    // FPlayback reports both ready.
    if (FPlayback.BothOpened(left, right, AIsPaused)) {
        btnPlay->setChecked(true);
        btnPause->setChecked(false);
        StartTogetherWhenPaused();
    }
}

TPreviewOpen TCropForm::OpenPlayer(int APlayer, const std::string& AFileName, unsigned ARun) {
    TFFPlayer& player = APlayer == 1 ? *FPlayer1 : *FPlayer2;
    TPlayerHost* screen = APlayer == 1 ? panPreview1 : panPreview2;
    // A player whose libraries do not reach Ready is not opened at all.
    if (PreparePlayer(player, FFolders.LibraryFolder, PreviewPlayerRuntime(APlayer), FReporter, FHistory) !=
        TPlayerLoad::Ready)
        return TPreviewOpen::LoadFailed;
    if (APlayer == 2) panPreview2->show();
    // Open runs the event loop while it waits, so Stop, close or another open can overtake this
    // run.
    const bool opened = player.Open(AFileName, screen, true);
    if (FPlayback.Overtaken(ARun)) {
        // Stopped or closed while opening: that is no failure, and nothing may stay open.
        player.Stop(true);
        return TPreviewOpen::Superseded;
    }
    if (!opened) {
        // A failed open is both reported with the player's mark and written to the history.
        const std::string text = player.LastErrMsg();
        FReporter.ReportError(text, PreviewPlayerOpenMark(APlayer));
        FHistory.AddHistoryLine(text);
        return TPreviewOpen::OpenFailed;
    }
    return TPreviewOpen::Opened;
}

void TCropForm::StartTogetherWhenPaused() {
    // This is called after opening and from both players' state reports, so whichever event
    // arrives last starts both players.
    if (FPlayback.StartNow()) ResumeBoth();
}

void TCropForm::ResumeBoth() {
    FPlayer1->Resume();
    FPlayer2->Resume();
}

void TCropForm::FFPlayer1FileOpen(std::int64_t ADuration, int AFrameWidth, int AFrameHeight) {
    FDuration = ADuration;
    // The duration is refreshed on every open; the rest runs once per showing.
    if (!FFirstOpen) return;
    FFirstOpen = false;
    FArea.FrameOpened(AFrameWidth, AFrameHeight, PanelSize());
    // The main window's volume is used when a callback is set; otherwise the default is 128.
    FPlayer1->SetAudioVolume(OnMainVolume ? OnMainVolume() : 128);
    if (AFrameWidth <= 0 || AFrameHeight <= 0 || !FJob) return;  // no picture to select from

    {
        // setMaximum can clamp a box's value and emit a change, so the counter keeps EditChanged
        // from remapping with half-set boxes.
        TProgrammaticChange change(FProgrammaticChange);
        edLeft->setMaximum(AFrameWidth);
        edWidth->setMaximum(AFrameWidth);
        edTop->setMaximum(AFrameHeight);
        edHeight->setMaximum(AFrameHeight);
    }
    const TCropValues values = CropValuesOfJob(*FJob, AFrameWidth, AFrameHeight);
    const std::tuple<QCheckBox*, QSlider*, int> adjustments[] = {{chkBrightness, tbBrightness, values.Brightness},
                                                                 {chkContrast, tbContrast, values.Contrast},
                                                                 {chkSaturation, tbSaturation, values.Saturation}};
    for (const auto& [box, bar, value] : adjustments) {
        box->setChecked(value != 0);
        bar->setValue(value);
    }
    SetEdits(values.Edits);
    // The aspect must reach the right player before ValuesToPreviewArea, which maps with
    // FPlayer2's aspect.
    SetAspectIndex(values.AspectIndex);
    ValuesToCropArea();
    ValuesToPreviewArea();
}

void TCropForm::FFPlayer1Position(std::int64_t APTS) {
    // Reports are ignored while the user holds the mouse (dragging the bar), during a seek, or
    // before a duration is known.
    if (APTS < 0 || FDuration <= 0 || (QGuiApplication::mouseButtons() & Qt::LeftButton) || FSeeking) return;
    // A report delivered after "Stop" (the end of the file stops the previews from its own
    // notice, ahead of the reports queued behind it) must not move the bar back from its end.
    if (FPlayer1->PlayState() == TPlayState::psStop) return;
    // For example, APTS 30 s of a 120 s file on a 400-pixel bar gives 100.
    videotrackbar->setValue(PositionBarValue(APTS, FDuration, videotrackbar->maximum()));
}

void TCropForm::SeekToBar() {
    FBarSeek.Seek({FPlayer1.get(), FPlayer2.get()},
                  PositionBarTime(videotrackbar->value(), FDuration, videotrackbar->maximum()));
}

void TCropForm::FFPlayer1State(TPlayState AState) {
    FPlayback.StateReported(1, AState);
    // The end of the file stops both previews, like pressing Stop.
    if (AState == TPlayState::psEnd) StopButtonClick();
    if (AState == TPlayState::psStop || AState == TPlayState::psEnd) panPreview1->update();
    StartTogetherWhenPaused();
}

void TCropForm::FFPlayer2State(TPlayState AState) {
    FPlayback.StateReported(2, AState);
    if (AState == TPlayState::psStop || AState == TPlayState::psEnd) panPreview2->update();
    StartTogetherWhenPaused();
}

void TCropForm::FFPlayer2FirstPicture() {
    if (!isVisible()) return;  // closed meanwhile: the panels are back in place
    // The surface is one pixel narrower and shorter than panPreview2's current size.
    SetSurfaceGeometry(TWidgetRect{Panel2->x(), Panel2->y(), Panel2->width(), Panel2->height()},
                       TWidgetRect{panPreview2->x(), panPreview2->y(), panPreview2->width() - 1,
                                   panPreview2->height() - 1});
}

void TCropForm::PaintRightPreviewBlack() {
    // The black panels behind show once the right player's window is out of the way.
    panPreview2->hide();
}

// ---- the selection ----

TCropEdits TCropForm::Edits() const { return {edLeft->value(), edTop->value(), edWidth->value(), edHeight->value()}; }

void TCropForm::SetEdits(const TCropEdits& AEdits) {
    // Each of the four setValue calls would otherwise run EditChanged, which would map a selection
    // from boxes only partly updated.
    TProgrammaticChange change(FProgrammaticChange);
    edLeft->setValue(AEdits.Left);
    edTop->setValue(AEdits.Top);
    edWidth->setValue(AEdits.Width);
    edHeight->setValue(AEdits.Height);
}

void TCropForm::SetAspectIndex(int AIndex) {
    TProgrammaticChange change(FProgrammaticChange);
    cmbAspectRatio->setCurrentIndex(AIndex);
    FPlayer2->SetAspectRatio(AspectSetting(cmbAspectRatio->currentIndex()));
}

void TCropForm::EditChanged() {
    if (FProgrammaticChange > 0) return;
    ValuesToCropArea();
    ValuesToPreviewArea();
}

void TCropForm::AspectChanged(int AIndex) {
    // The right player always takes the new aspect; only the remapping is skipped for the dialog's
    // own changes.
    FPlayer2->SetAspectRatio(AspectSetting(AIndex));
    if (FProgrammaticChange > 0) return;
    ValuesToCropArea();
    ValuesToPreviewArea();
}

void TCropForm::ValuesToCropArea() {
    // The handles are placed only after a successful mapping, which uses the left player's aspect.
    if (FArea.SelectEdits(Edits(), PanelSize(), FPlayer1->AspectRatio())) PlaceSelectionWidgets();
}

void TCropForm::CropAreaToEdits(bool AIsReset, bool /*AIsWindowJustOpen*/) {
    const QImage& frame = FPlayer1->CurrentFrame();
    // Before any picture arrives there is nothing to read the handles against.
    if (frame.width() == 0 || frame.height() == 0) return;
    const std::optional<TCropEdits> edits = FArea.Edits(PanelSize(), FPlayer1->AspectRatio());
    if (!edits) return;
    SetEdits(*edits);
    // Reset runs in this order: boxes to the full frame, adjustments to 0, handles remapped,
    // aspect to Keep Original, then the right preview follows with its new aspect.
    if (!AIsReset) return;
    // For a current 1920x1080 frame the boxes become 0, 0, 1920, 1080.
    SetEdits({0, 0, frame.width(), frame.height()});
    for (QSlider* bar : {tbBrightness, tbContrast, tbSaturation}) bar->setValue(0);
    ValuesToCropArea();
    SetAspectIndex(acKeepOriginal);
    ValuesToPreviewArea();
}

void TCropForm::ValuesToPreviewArea() {
    const std::optional<TPreviewArea> area = FArea.Preview(Edits(), PanelSize(), FPlayer2->AspectRatio(),
                                                           {Panel1->width(), Panel1->height()},
                                                           {panPreview2->width(), panPreview2->height()});
    // When the mapping fails, the right preview stays where it was.
    if (area) SetSurfaceGeometry(area->Panel2, area->Surface);
}

void TCropForm::SetSurfaceGeometry(const TWidgetRect& APanel2, const TWidgetRect& ASurface) {
    Panel2->setGeometry(APanel2.Left, APanel2.Top, APanel2.Width, APanel2.Height);
    panPreview2->setGeometry(ASurface.Left, ASurface.Top, ASurface.Width, ASurface.Height);
    // The player's screen is sized from the surface's device size, not its widget geometry.
    const QSize surface = panPreview2->DeviceSize();
    FPlayer2->ResizeScreen(surface.width(), surface.height());
}

void TCropForm::PlaceSelectionWidgets() { PlaceSelection(FArea.Selection(), Handles, Lines); }

bool TCropForm::HandlePressed() {
    // Handles move only while the left player is not stopped; otherwise the drag is ignored until
    // the next press.
    FDragging = !FPlayback.LeftStopped();
    return FDragging;
}

void TCropForm::HandleDragged(TCropHandle AHandle, QPoint ADelta) {
    if (!FDragging) return;
    // Adjust snaps the handle into the picture rectangle after each accepted move.
    if (FArea.Drag(AHandle, ADelta.x(), ADelta.y())) AdjustCropHandles(AHandle);
}

void TCropForm::AdjustCropHandles(int AHandle) {
    FArea.Adjust(static_cast<TCropHandle>(AHandle));
    PlaceSelectionWidgets();
    // After a drag, the boxes take the handles' values and the right preview follows them.
    CropAreaToEdits(false, false);
    ValuesToPreviewArea();
    panPreview1->update();
    panPreview2->update();
}

// ---- adjustments and playback ----

void TCropForm::TrackBarPressed(QCheckBox* ABox) {
    // Moving an adjustment slider switches it on and resumes a paused playback so the change is
    // seen.
    ABox->setChecked(true);
    if (FPlayback.LeftState() == TPlayState::psPause) PlayButtonClick();
}

void TCropForm::PlayButtonClick() {
    // After Stop both players are closed, so Play reopens the file and the buttons are set once
    // both are open.
    if (FPlayback.Play() == TCropPlay::OpenAgain) {
        btnPlay->setChecked(false);  // until both players are open again
        if (FJob) OpenVideo(FJob->Source, false);
        return;
    }
    btnPlay->setChecked(true);
    btnPause->setChecked(false);
    ResumeBoth();
}

void TCropForm::PauseButtonClick() {
    const bool open = FPlayback.Pause();
    // The Pause button is checked only when FPlayback says the pause took effect; both players are
    // paused either way.
    btnPause->setChecked(open);
    if (open) btnPlay->setChecked(false);
    FPlayer1->Pause();
    FPlayer2->Pause();
}

void TCropForm::StopButtonClick() {
    FPlayback.Stop();
    btnPlay->setChecked(false);
    btnPause->setChecked(false);
    FPlayer1->Stop(true);
    FPlayer2->Stop(true);
    // The bar is left at its end; FFPlayer1Position ignores the position reports that arrive
    // afterwards.
    videotrackbar->setValue(videotrackbar->maximum());
    PaintRightPreviewBlack();
}

void TCropForm::ApplyButtonClick() {
    try {
        if (!FJob) throw std::runtime_error("no job");
        // The frame size comes from FArea; it is 0 before the file opens, so ApplyCropValues
        // throws and the same error is reported.
        ApplyCropValues({Edits(), cmbAspectRatio->currentIndex(), tbBrightness->value(), tbContrast->value(),
                         tbSaturation->value()},
                        FArea.FrameWidth(), FArea.FrameHeight(), *FJob);
        if (OnJobApplied) OnJobApplied();
    } catch (const std::exception&) {
        FReporter.ReportError(CropSetErrorText, CLM_CropSet);
    }
}

void TCropForm::DetectButtonClick() {
    // Only one search runs at a time; the button stays disabled until its result arrives.
    if (!FJob || FBarSearch->Running()) return;
    btnDetect->setEnabled(false);
    // TBarSearch queues the callback to this thread. Cancelling in done means it never runs after
    // the dialog closes.
    FBarSearch->Start(FJob->Source, [this](const TBarDetection& AFound) { BarsDetected(AFound); });
}

void TCropForm::BarsDetected(const TBarDetection& ADetection) {
    btnDetect->setEnabled(true);
    // The detection's size is compared against the frame the left preview opened with.
    const TDetectedCrop crop = DetectedCrop(ADetection, FArea.FrameWidth(), FArea.FrameHeight());
    if (!crop.Usable) {
        FReporter.ReportError(crop.ErrorText, CLM_DetectBars);
        return;
    }
    // As if typed into the boxes: the selection and the output preview follow.
    SetEdits(crop.Edits);
    ValuesToCropArea();
    ValuesToPreviewArea();
    btnDetect->setToolTip(QString::fromStdString(crop.Summary));
    FHistory.AddHistoryLine(crop.Summary);
}

void TCropForm::done(int AResult) {
    // A cancelled search never calls back, so the button is re-enabled here instead.
    FBarSearch->Cancel();
    btnDetect->setEnabled(true);
    StopButtonClick();
    // Both right-hand panels are set back to the left panel's full size at the origin, ready for
    // the next showing.
    SetSurfaceGeometry(TWidgetRect{0, 0, PanelWidth(), PanelHeight()}, TWidgetRect{0, 0, PanelWidth(), PanelHeight()});
    QDialog::done(AResult);
}

}  // namespace vidorra
