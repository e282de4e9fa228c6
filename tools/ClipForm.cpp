/*
 * Drives the trim window. Each player event, marker drag, bar move and button click goes to FTrim
 * (a TTrimEditing), which keeps the range, the position and the flags and returns a TTrimChange.
 * ShowChange then carries that change onto the time boxes, the markers, the trimmed line, the bar,
 * the play-time label and the error messages. FFPlayer2 reports back through the three callbacks
 * set in the constructor, so its file-open, position and state events come back along the same
 * path. ShowModal binds the job for one exec. showEvent resets FTrim to the job's range and opens
 * the file one event-loop turn later, and OK writes the range back into the job.
 */
#include "ClipForm.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include "ActionHistory.h"
#include "Catalogue.h"
#include "CodeLineMarks.h"
#include "ErrorReporter.h"
#include "FFPlay.h"
#include "FFStreamCopy.h"
#include "KeepAsIs.h"
#include "PlayerHost.h"
#include "UserMessages.h"

namespace vidorra {

TClipForm::TClipForm(const TCatalogue& ACatalogue, TErrorReporter& AReporter, TActionHistory& AHistory,
                     TUserMessages& AMessages, const TPlayerFolders& AFolders, QWidget* AParent)
    : QDialog(AParent),
      FCatalogue(ACatalogue),
      FReporter(AReporter),
      FHistory(AHistory),
      FMessages(AMessages),
      FFolders(AFolders),
      FFPlayer2(std::make_unique<TFFPlayer>()),
      FPlayState(TPlayState::psStop) {
    setWindowTitle(QStringLiteral("Trim"));
    setObjectName(QStringLiteral("TClipForm"));
    CreateControls();

    // The player's callbacks lead to this window's handlers; the three ints the open event passes
    // between the duration and the screen size are ignored here.
    FFPlayer2->OnFileOpen = [this](TCustomPlayer*, std::int64_t ADuration, int, int, int& AScreenWidth,
                                   int& AScreenHeight) { PlayerFileOpen(ADuration, AScreenWidth, AScreenHeight); };
    FFPlayer2->OnPosition = [this](TCustomPlayer*, std::int64_t APosition) { PlayerPosition(APosition); };
    FFPlayer2->OnState = [this](TCustomPlayer*, TPlayState AState) { PlayerState(AState); };
}

TClipForm::~TClipForm() {
    // The player goes before the widget it draws into.
    FFPlayer2->OnPosition = nullptr;
    FFPlayer2->OnState = nullptr;
    // Stop runs after the position and state callbacks are cleared, so no position or state the
    // player reports while stopping reaches this window's handlers.
    FFPlayer2->Stop(true);
    FFPlayer2.reset();
}


TTrimMarkers TClipForm::Markers() const { return {imgTrimLeft->x(), imgTrimRight->x()}; }

void TClipForm::MoveMarkers(const TTrimMarkers& AMarkers) {
    imgTrimLeft->move(AMarkers.StartX, imgTrimLeft->y());
    imgTrimRight->move(AMarkers.EndX, imgTrimRight->y());
}

// The one-pixel-high line between the markers is placed from TrimmedLineSpan and hidden when its
// width is zero or less.
void TClipForm::UpdateTrimmedTimeLine() {
    const TLineSpan line = TrimmedLineSpan(Markers(), imgTrimLeft->width());
    TrimmedTimeLine->setGeometry(line.Left, imgTrimLeft->y(), line.Width, 1);
    TrimmedTimeLine->setVisible(line.Width > 0);
}

// Stores the start, shows it in its box and queues the cut note, which depends on the start.
void TClipForm::SetTrimStart(std::int64_t ATime) {
    FTrim.SetStart(ATime);
    TimeStart->setText(QString::fromStdString(FormatPlayTime(ATime)));
    ScheduleCutNote();
}

// The cut note applies only when the job's format keeps the picture as is; otherwise a pending
// note is cancelled and the label is hidden. For such a format, the single-shot timer is
// restarted, so a run of start changes during a marker drag shows one note, 150 ms after the last
// change.
void TClipForm::ScheduleCutNote() {
    const TFormat* format = FJob ? JobFormat(*FJob, FCatalogue) : nullptr;
    if (!format || !KeepsAsIs(*format)) {
        FCutNoteTimer->stop();
        lblCutNote->setVisible(false);
        return;
    }
    FCutNoteTimer->start();
}

void TClipForm::ShowCutNote() {
    if (!FJob) return;
    std::string error;
    std::optional<std::int64_t> key;
    try {
        // An exception from the key-picture lookup becomes the error text, so the failure is shown
        // in the note instead of leaving the timer's slot.
        key = KeyPictureAtOrBefore(FJob->Source, FTrim.Start(), error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    lblCutNote->setText(QString::fromStdString(CutNoteText(true, key, error)));
    lblCutNote->setVisible(true);
}

void TClipForm::SetTrimEnd(std::int64_t ATime) {
    FTrim.SetEnd(ATime);
    TimeEnd->setText(QString::fromStdString(FormatPlayTime(ATime)));
}

// Applies only the parts of AChange that are set, in a fixed order: the times, the markers, then
// the line that depends on the marker positions, the bar, the play-time label, and last any
// refusal message. Start and end are read again from FTrim rather than taken from the change.
void TClipForm::ShowChange(const TTrimChange& AChange) {
    if (AChange.StartChanged) SetTrimStart(FTrim.Start());
    if (AChange.EndChanged) SetTrimEnd(FTrim.End());
    if (AChange.Markers) MoveMarkers(*AChange.Markers);
    if (AChange.LineChanged) UpdateTrimmedTimeLine();
    if (AChange.BarValue) videotrackbar2->setValue(*AChange.BarValue);
    if (AChange.PlayTime) lblPlayTime->setText(QString::fromStdString(*AChange.PlayTime));
    if (AChange.Refused) FMessages.ShowError(*AChange.Refused);
}

// ---- showing ----

void TClipForm::SetJob(TVideoFile& AJob) { FJob = &AJob; }

// The job is bound only for the modal loop; FJob is cleared after exec returns, so later player
// events and clicks find no job.
int TClipForm::ShowModal(TVideoFile& AJob) {
    SetJob(AJob);
    const int result = exec();
    FJob = nullptr;
    return result;
}

// Lays out the timeline first and centres the window on the primary screen when it has no parent.
// It then resets FTrim and the controls to the job's stored range before the player is started.
void TClipForm::showEvent(QShowEvent* AEvent) {
    LayOutTimeline();
    if (const QScreen* screen = QGuiApplication::primaryScreen(); screen && !parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(AEvent);
    btnOK->setFocus();
    // The previous file's duration does not place this job's markers.
    FTrim.Show(FJob ? FJob->TimeStart : 0, FJob ? FJob->TimeEnd : 0);
    videotrackbar2->setValue(0);
    lblPlayTime->setText(QString::fromStdString(PlayTimeLabel(0, 0)));
    if (FJob) {
        SetTrimStart(FJob->TimeStart);
        SetTrimEnd(FJob->TimeEnd);
    }
    // The player opens once the window (and the panel it draws into) is on the screen.
    QTimer::singleShot(0, this, [this] {
        // The window may be hidden again before this deferred call runs; in that case nothing is
        // opened.
        if (isVisible()) OpenJob();
    });
}

void TClipForm::OpenJob() {
    if (!FJob) return;
    OpenFile(FJob->Source);
    // The markers and the line are placed from FTrim's range even when OpenFile failed and
    // returned early.
    MoveMarkers(FTrim.RangeMarkers());
    UpdateTrimmedTimeLine();
}

// ---- the player ----

void TClipForm::OpenFile(const std::string& AFileName, bool APaused) {
    // PreparePlayer is given the reporter and the history, so a player that cannot be readied is
    // not reported again here; the screen stays hidden.
    if (PreparePlayer(*FFPlayer2, FFolders.LibraryFolder, TrimPlayerRuntime(), FReporter, FHistory) !=
        TPlayerLoad::Ready)
        return;
    FScreen->show();
    // The job's sound delay plays as the conversion will apply it.
    FFPlayer2->AudioTrackDelays = FJob ? FJob->Tracks.AudioDelays : TTrackDelays{};
    // On a failed open the screen is hidden again, and the player's error goes both to the
    // reporter, tagged CLM_FFPlayer2Open, and to the action history.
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
    // The player asks for its drawing size through the two references, and the host panel fills
    // them in; FTrim then learns the file's duration.
    FScreen->ClientSize(AScreenWidth, AScreenHeight);
    FTrim.FileOpened(ADuration);
}

void TClipForm::PlayerPosition(std::int64_t APosition) {
    if (FInPositionHandler) return;  // a seek below waits and lets later positions in
    FInPositionHandler = true;
    const TTrimChange change = FTrim.Position(APosition);
    ShowChange(change);
    // FTrim decides from the position when to loop back; the wait for that seek runs with the
    // guard still set.
    if (change.SeekToStartAndWait) SeekToTrimStartAndWait();
    FInPositionHandler = false;
}

// Every state is recorded, but only the end of the file acts: EndReached chooses between seeking
// back to the trim start and a full stop, which releases the toggles and hides the screen.
void TClipForm::PlayerState(TPlayState AState) {
    FPlayState = AState;
    if (AState != TPlayState::psEnd) return;
    if (FTrim.EndReached().SeekToStartAndWait)
        SeekToTrimStartAndWait();
    else
        StopClick();
}

void TClipForm::SeekToTrimStartAndWait() { FFPlayer2->Seek(FTrim.Start(), {}, true); }

bool TClipForm::PlayerOpen() const { return FFPlayer2->State() != nullptr; }

// ---- markers ----

void TClipForm::MarkerPressed(bool AStart, int APressX) {
    FTrim.MarkerPressed(AStart);
    // FPressX keeps the grab point inside the marker, so that MarkerMoved moves the marker by the
    // mouse's travel instead of jumping its edge to the cursor.
    FPressX = APressX;
    // Nothing plays (stopped, or the end was reached): open the file paused, so that the drag
    // shows the pictures and their positions become the time, as while playing.
    if (!PlayerOpen() && FJob) OpenFile(FJob->Source, true);
    FFPlayer2->Pause();
}

void TClipForm::MarkerMoved(bool AStart, int AMouseX) {
    const QLabel* marker = AStart ? imgTrimLeft : imgTrimRight;
    // The wanted left edge is the marker's x plus the mouse's travel since the press. For example,
    // a marker at 100 grabbed at 5, with the mouse now at 12, asks for 107. FTrim turns that into
    // a change, which may carry a seek so the picture follows.
    const TTrimChange change = FTrim.MarkerDragged(AStart, marker->x() + AMouseX - FPressX, Markers());
    ShowChange(change);
    if (change.SeekTo) FFPlayer2->Seek(*change.SeekTo);
}

void TClipForm::MarkerReleased(bool AStart) {
    if (!FTrim.MarkerReleased(AStart)) return;
    // When FTrim says the release matters, the window waits, still running events, until the
    // player stops seeking, before FTrim settles the marker; only after that does a paused player
    // resume.
    WaitKeepingEventLoop([this] { return !FFPlayer2->Seeking(); });
    FTrim.MarkerSettled(AStart);
    if (PlayerOpen() && FFPlayer2->Paused()) FFPlayer2->Resume();
}

// ---- commands ----

void TClipForm::SetStartClick() { ShowChange(FTrim.SetStart(videotrackbar2->value(), Markers())); }

void TClipForm::SetEndClick() { ShowChange(FTrim.SetEnd(videotrackbar2->value(), Markers())); }

// The typed text goes to FTrim as is; a time FTrim refuses comes back as Refused and is shown as
// an error.
void TClipForm::TimeStartOKClick() { ShowChange(FTrim.TypedStart(TimeStart->text().toStdString(), Markers())); }

void TClipForm::TimeEndOKClick() { ShowChange(FTrim.TypedEnd(TimeEnd->text().toStdString(), Markers())); }

// Full playback turns looping off. A paused file resumes, and in every other case with a job the
// source is opened again.
void TClipForm::PlayClick() {
    FTrim.SetLooping(false);
    if (PlayerOpen() && FFPlayer2->Paused())
        FFPlayer2->Resume();
    else if (FJob)
        OpenFile(FJob->Source);
}

void TClipForm::PauseClick() {
    FTrim.SetLooping(false);
    // With no file open, the pause toggle is released at once instead of staying checked in the
    // group.
    if (!PlayerOpen()) {
        ReleaseToggles();  // nothing to pause
        return;
    }
    FFPlayer2->TogglePause();
    // A second click plays on: the play button shows that.
    if (!FFPlayer2->Paused()) btnPlay->setChecked(true);
}

// Loops the trimmed part. A paused file resumes where it stood, a playing file jumps to the trim
// start, and with no file open the source is opened and then sent to the start.
void TClipForm::PlayPartClick() {
    FTrim.SetLooping(true);
    if (PlayerOpen() && FFPlayer2->Paused()) {
        FFPlayer2->Resume();
    } else if (PlayerOpen()) {
        FFPlayer2->Seek(FTrim.Start());
    } else if (FJob) {
        OpenFile(FJob->Source);
        FFPlayer2->Seek(FTrim.Start());
    }
}

void TClipForm::ReleaseToggles() {
    // The group is exclusive, which keeps one button checked; exclusivity is lifted so that all
    // three can be unchecked, then it is restored.
    FToggles->setExclusive(false);
    for (QAbstractButton* b : FToggles->buttons()) b->setChecked(false);
    FToggles->setExclusive(true);
}

void TClipForm::StopClick() {
    // FTrim's Stopped change is taken before the player stops and is shown after the screen is
    // hidden; the repaint brings back the black preview panel.
    const TTrimChange change = FTrim.Stopped();
    ReleaseToggles();
    FFPlayer2->Stop(true);
    FScreen->hide();
    ShowChange(change);
    panPreview->update();
}

void TClipForm::ResetClick() { ShowChange(FTrim.Reset()); }

void TClipForm::OKClick() {
    if (FJob) {
        FJob->TimeStart = FTrim.Start();
        FJob->TimeEnd = FTrim.End();
        // The trimmed length comes from the range in the same time units; for example, start 10000
        // and end 70000 give 60000. The size estimate is then recomputed for the job.
        FJob->TrimmedLength = FTrim.End() - FTrim.Start();
        EstimateSize(*FJob, FCatalogue);
        if (OnJobChanged) OnJobChanged();
    }
    accept();
}

void TClipForm::BarPressed() { FTrim.BarPressed(); }

void TClipForm::BarReleased() {
    const TTrimChange change = FTrim.BarReleased(videotrackbar2->value());
    FFPlayer2->Seek(*change.SeekTo);
}

// Maps the bar's value, from 0 to TrimBarMax, onto the file's duration and seeks there; this
// serves groove clicks and keys, where no drag release happens.
void TClipForm::SeekToBar() { FFPlayer2->Seek(BarValueToPosition(videotrackbar2->value(), FTrim.Duration())); }

void TClipForm::done(int AResult) {
    // OK, Cancel and Escape all end in done, so the player stops and the screen hides before the
    // dialog closes.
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
