#include "ClipForm.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QThread>
#include <QTimer>

#include "ActionHistory.h"
#include "CodeLineMarks.h"
#include "ErrorReporter.h"
#include "FFPlay.h"
#include "FFUtils.h"
#include "PlayerHost.h"
#include "UserMessages.h"

namespace vidorra {

namespace {

// Runs the user-interface thread's events until ADone holds (a wait that keeps the window alive).
void WaitPumping(const std::function<bool()>& ADone) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!ADone() && elapsed.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

}  // namespace

TClipForm::TClipForm(const TCatalogue& ACatalogue, TErrorReporter& AReporter, TActionHistory& AHistory,
                     TUserMessages& AMessages, QWidget* AParent)
    : QDialog(AParent),
      FCatalogue(ACatalogue),
      FReporter(AReporter),
      FHistory(AHistory),
      FMessages(AMessages),
      FFPlayer2(std::make_unique<TFFPlayer>()),
      FPlayState(TPlayState::psStop) {
    setWindowTitle(QStringLiteral("Trim"));
    setObjectName(QStringLiteral("TClipForm"));
    CreateControls();

    FFPlayer2->OnFileOpen = [this](TCustomPlayer*, std::int64_t ADuration, int, int, int& AScreenWidth,
                                   int& AScreenHeight) { PlayerFileOpen(ADuration, AScreenWidth, AScreenHeight); };
    FFPlayer2->OnPosition = [this](TCustomPlayer*, std::int64_t APosition) { PlayerPosition(APosition); };
    FFPlayer2->OnState = [this](TCustomPlayer*, TPlayState AState) { PlayerState(AState); };
}

TClipForm::~TClipForm() {
    // The player goes before the widget it draws into.
    FFPlayer2->OnPosition = nullptr;
    FFPlayer2->OnState = nullptr;
    FFPlayer2->Stop(true);
    FFPlayer2.reset();
}


TTrimMarkers TClipForm::Markers() const { return {imgTrimLeft->x(), imgTrimRight->x()}; }

void TClipForm::MoveMarkers(const TTrimMarkers& AMarkers) {
    imgTrimLeft->move(AMarkers.StartX, imgTrimLeft->y());
    imgTrimRight->move(AMarkers.EndX, imgTrimRight->y());
}

void TClipForm::UpdateTrimmedTimeLine() {
    const TLineSpan line = TrimmedLineSpan(Markers(), imgTrimLeft->width());
    TrimmedTimeLine->setGeometry(line.Left, imgTrimLeft->y(), line.Width, 1);
    TrimmedTimeLine->setVisible(line.Width > 0);
}

void TClipForm::SetTrimStart(std::int64_t ATime) {
    FTrimStart = ATime;
    TimeStart->setText(QString::fromStdString(FormatPlayTime(ATime)));
}

void TClipForm::SetTrimEnd(std::int64_t ATime) {
    FTrimEnd = ATime;
    TimeEnd->setText(QString::fromStdString(FormatPlayTime(ATime)));
}

// ---- showing ----

void TClipForm::SetJob(TVideoFile& AJob) { FJob = &AJob; }

int TClipForm::ShowModal(TVideoFile& AJob) {
    SetJob(AJob);
    const int result = exec();
    FJob = nullptr;
    return result;
}

void TClipForm::showEvent(QShowEvent* AEvent) {
    LayOutTimeline();
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && !parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(AEvent);
    btnOK->setFocus();
    FLoop = false;
    FStartFollowsPosition = FEndFollowsPosition = FStartAfterDrag = FEndAfterDrag = false;
    FDraggingStartMarker = FDraggingEndMarker = FDraggingBar = false;
    FDuration = 0;  // the previous file's duration does not place this job's markers
    FCurrentPosition = 0;
    videotrackbar2->setValue(0);
    lblPlayTime->setText(QString::fromStdString(PlayTimeLabel(0, 0)));
    if (FJob) {
        SetTrimStart(FJob->TimeStart);
        SetTrimEnd(FJob->TimeEnd);
    }
    // The player opens once the window (and the panel it draws into) is on the screen.
    QTimer::singleShot(0, this, [this] {
        if (isVisible()) OpenJob();
    });
}

void TClipForm::OpenJob() {
    if (!FJob) return;
    OpenFile(FJob->Source);
    MoveMarkers(MarkersForRange(FTrimStart, FTrimEnd, FDuration, TrimBarWidth));
    UpdateTrimmedTimeLine();
}

// ---- the player ----

void TClipForm::OpenFile(const std::string& AFileName, bool APaused) {
    if (!FFPlayer2->AVLibLoaded()) {
        // The player's own SDL copy is loaded below, so that no two players share one SDL.
        if (!FFPlayer2->LoadAVLib(ApplicationFolder() + "LibAV", false)) {
            const std::string error = FFPlayer2->LastErrMsg();
            FReporter.ReportError("Error Loading AV Lib: " + error, CLM_FFPlayer2LoadAVLib);
            FHistory.AddHistoryLine(error);
            return;
        }
    }
    if (!FFPlayer2->SDLLibLoaded()) {
        std::string error;
        const std::string copy = PrepareSDLCopy(SDLCopyNumber, error);
        if (copy.empty() || !FFPlayer2->LoadSDLLib(SDLCopyFolder(), copy)) {
            FHistory.AddBareLine(copy.empty() ? error : FFPlayer2->LastErrMsg());
            FReporter.ReportError("Error loading SDL library", CLM_SDlLibLoad);
            return;
        }
    }
    FScreen->show();
    if (!FFPlayer2->Open(AFileName, FScreen, APaused)) {
        FScreen->hide();
        const std::string error = FFPlayer2->LastErrMsg();
        FReporter.ReportError("Error open file: " + error, CLM_FFPlayer2Open);
        FHistory.AddHistoryLine(error);
        return;
    }
    // The window was closed while the file was opening (the wait runs the window's events): it
    // does not play on behind it.
    if (!isVisible()) {
        FFPlayer2->Stop(true);
        FScreen->hide();
    }
}

void TClipForm::PlayerFileOpen(std::int64_t ADuration, int& AScreenWidth, int& AScreenHeight) {
    FScreen->ClientSize(AScreenWidth, AScreenHeight);
    FDuration = ADuration;
}

void TClipForm::PlayerPosition(std::int64_t APosition) {
    if (FInPositionHandler) return;  // a seek below waits and lets later positions in
    FInPositionHandler = true;
    if (APosition >= 0 && FDuration > 0 && !FDraggingBar)
        videotrackbar2->setValue(PositionToBarValue(APosition, FDuration));
    if (APosition > 0) {
        lblPlayTime->setText(QString::fromStdString(PlayTimeLabel(APosition, FDuration)));
        FCurrentPosition = APosition;
        if (FStartFollowsPosition || FStartAfterDrag) {
            SetTrimStart(APosition);
            if (FStartAfterDrag) FStartAfterDrag = FStartFollowsPosition = false;
            UpdateTrimmedTimeLine();
        }
        if (FEndFollowsPosition || FEndAfterDrag) {
            SetTrimEnd(APosition);
            if (FEndAfterDrag) FEndAfterDrag = FEndFollowsPosition = false;
            UpdateTrimmedTimeLine();
        }
    }
    if (FLoop && APosition >= FTrimEnd) SeekToTrimStartAndWait();
    FInPositionHandler = false;
}

void TClipForm::PlayerState(TPlayState AState) {
    FPlayState = AState;
    if (AState != TPlayState::psEnd) return;
    // The trimmed part runs on to the file's end (or its end lies beyond it): play it again
    // instead of stopping, as the loop does at the end time.
    if (FLoop)
        SeekToTrimStartAndWait();
    else
        StopClick();
}

void TClipForm::SeekToTrimStartAndWait() { FFPlayer2->Seek(FTrimStart, {}, true); }

bool TClipForm::PlayerOpen() const { return FFPlayer2->State() != nullptr; }

// ---- markers ----

void TClipForm::MarkerPressed(bool AStart, int APressX) {
    FLoop = false;
    (AStart ? FStartFollowsPosition : FEndFollowsPosition) = true;
    (AStart ? FDraggingStartMarker : FDraggingEndMarker) = true;
    FPressX = APressX;
    // Nothing plays (stopped, or the end was reached): open the file paused, so that the drag
    // shows the pictures and their positions become the time, as while playing.
    if (!PlayerOpen() && FJob) OpenFile(FJob->Source, true);
    FFPlayer2->Pause();
}

void TClipForm::MarkerMoved(bool AStart, int AMouseX) {
    if (!(AStart ? FDraggingStartMarker : FDraggingEndMarker)) return;
    QLabel* marker = AStart ? imgTrimLeft : imgTrimRight;
    const int wanted = marker->x() + AMouseX - FPressX;
    const int x = AStart ? StartMarkerDragX(wanted, Markers(), TrimBarWidth)
                         : EndMarkerDragX(wanted, Markers(), TrimBarWidth);
    if (x == marker->x()) return;
    marker->move(x, marker->y());
    UpdateTrimmedTimeLine();
    FFPlayer2->Seek(MarkerXToTime(x, FDuration, TrimBarWidth));
}

void TClipForm::MarkerReleased(bool AStart) {
    bool& dragging = AStart ? FDraggingStartMarker : FDraggingEndMarker;
    if (!dragging) return;
    dragging = false;
    WaitPumping([this] { return !FFPlayer2->Seeking(); });
    (AStart ? FStartAfterDrag : FEndAfterDrag) = true;
    if (PlayerOpen() && FFPlayer2->Paused()) FFPlayer2->Resume();
}

// ---- commands ----

void TClipForm::SetStartClick() {
    SetTrimStart(FCurrentPosition);
    TTrimMarkers markers = PlaceStartMarker(Markers(), BarValueToMarkerX(videotrackbar2->value(), TrimBarWidth), false);
    if (FTrimStart >= FTrimEnd) {
        SetTrimEnd(FCurrentPosition);
        markers = PlaceStartMarker(markers, markers.StartX, true);
    }
    MoveMarkers(markers);
    UpdateTrimmedTimeLine();
}

void TClipForm::SetEndClick() {
    SetTrimEnd(FCurrentPosition);
    TTrimMarkers markers = PlaceEndMarker(Markers(), BarValueToMarkerX(videotrackbar2->value(), TrimBarWidth), false);
    if (FTrimStart >= FTrimEnd) {
        SetTrimStart(FCurrentPosition);
        markers = PlaceEndMarker(markers, markers.EndX, true);
    }
    MoveMarkers(markers);
    UpdateTrimmedTimeLine();
}

void TClipForm::TimeStartOKClick() {
    const std::string text = TimeStart->text().toStdString();
    const std::optional<std::int64_t> time = BoxTimeToMicroseconds(text);
    if (!time) {
        FMessages.ShowError(InvalidTimeMessage(text));
        return;
    }
    SetTrimStart(*time);
    const bool empty = FTrimStart >= FTrimEnd;
    if (empty) SetTrimEnd(FTrimStart);
    MoveMarkers(PlaceStartMarker(Markers(), TimeToMarkerX(FTrimStart, FDuration, TrimBarWidth), empty));
    UpdateTrimmedTimeLine();
}

void TClipForm::TimeEndOKClick() {
    const std::string text = TimeEnd->text().toStdString();
    const std::optional<std::int64_t> time = BoxTimeToMicroseconds(text);
    if (!time) {
        FMessages.ShowError(InvalidTimeMessage(text));
        return;
    }
    SetTrimEnd(*time);
    const bool empty = FTrimEnd <= FTrimStart;
    if (empty) SetTrimStart(FTrimEnd);
    MoveMarkers(PlaceEndMarker(Markers(), TimeToMarkerX(FTrimEnd, FDuration, TrimBarWidth), empty));
    UpdateTrimmedTimeLine();
}

void TClipForm::PlayClick() {
    FLoop = false;
    if (PlayerOpen() && FFPlayer2->Paused())
        FFPlayer2->Resume();
    else if (FJob)
        OpenFile(FJob->Source);
}

void TClipForm::PauseClick() {
    FLoop = false;
    if (!PlayerOpen()) {
        ReleaseToggles();  // nothing to pause
        return;
    }
    FFPlayer2->TogglePause();
    // A second click plays on: the play button shows that.
    if (!FFPlayer2->Paused()) btnPlay->setChecked(true);
}

void TClipForm::PlayPartClick() {
    FLoop = true;
    if (PlayerOpen() && FFPlayer2->Paused()) {
        FFPlayer2->Resume();
    } else if (PlayerOpen()) {
        FFPlayer2->Seek(FTrimStart);
    } else if (FJob) {
        OpenFile(FJob->Source);
        FFPlayer2->Seek(FTrimStart);
    }
}

void TClipForm::ReleaseToggles() {
    FToggles->setExclusive(false);
    for (QAbstractButton* b : FToggles->buttons()) b->setChecked(false);
    FToggles->setExclusive(true);
}

void TClipForm::StopClick() {
    FLoop = false;
    ReleaseToggles();
    FFPlayer2->Stop(true);
    FScreen->hide();
    videotrackbar2->setValue(TrimBarMax);
    panPreview->update();
    lblPlayTime->setText(QString::fromStdString(PlayTimeLabel(FDuration, FDuration)));
}

void TClipForm::ResetClick() {
    MoveMarkers(ResetMarkers(TrimBarWidth));
    UpdateTrimmedTimeLine();
    videotrackbar2->setValue(0);
    SetTrimStart(0);
    SetTrimEnd(FDuration);
}

void TClipForm::OKClick() {
    if (FJob) {
        FJob->TimeStart = FTrimStart;
        FJob->TimeEnd = FTrimEnd;
        FJob->TrimmedLength = FTrimEnd - FTrimStart;
        EstimateSize(*FJob, FCatalogue);
        if (OnJobChanged) OnJobChanged();
    }
    accept();
}

void TClipForm::BarPressed() {
    FLoop = false;
    FDraggingBar = true;
}

void TClipForm::BarReleased() {
    SeekToBar();
    FDraggingBar = false;
}

void TClipForm::SeekToBar() { FFPlayer2->Seek(BarValueToPosition(videotrackbar2->value(), FDuration)); }

void TClipForm::done(int AResult) {
    FLoop = false;
    StopClick();
    QDialog::done(AResult);
}

bool TClipForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    // Return in a time box takes its time (the box's "OK"), it does not close the window.
    if ((AWatched == TimeStart || AWatched == TimeEnd) && AEvent->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(AEvent)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (AWatched == TimeStart)
                TimeStartOKClick();
            else
                TimeEndOKClick();
            return true;
        }
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

}  // namespace vidorra
