/*
 * Ties the preview panel's buttons, sliders and snapshot menu to the player, and feeds the
 * player's open, position and state events back into the panel. FPlayState, set only by the state
 * event, lets Play resume a paused file instead of opening it again. FDuration, set when a file
 * opens, scales the position slider and the time label. FSliderDragging keeps position reports
 * from moving the slider while the user holds it.
 */
#include "Preview.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <exception>
#include <filesystem>

#include "ActionHistory.h"
#include "CodeLineMarks.h"
#include "ErrorReport.h"
#include "ErrorReporter.h"
#include "FFUtils.h"
#include "FileDialogs.h"
#include "MainMenus.h"
#include "PlayerHost.h"
#include "PreviewPanel.h"
#include "VideoFile.h"

namespace vidorra {

TPreview::TPreview(const TLinks& ALinks) : F(ALinks) {
    TPreviewPanel& panel = F.Panel;
    connect(panel.btnPlay, &QToolButton::clicked, this, [this] { PlayClick(); });
    connect(panel.btnPause, &QToolButton::clicked, this, [this] { PauseClick(); });
    connect(panel.btnStop, &QToolButton::clicked, this, [this] { Stop(); });
    connect(panel.btnSnapshot, &QToolButton::clicked, this, [this] { TakeSnapshot(); });
    connect(F.Menus.Snapshot1, &QAction::triggered, this, [this] { TakeSnapshot(); });
    connect(F.Menus.OpenSnapshotFolder1, &QAction::triggered, this, [this] { OpenSnapshotFolderClick(); });
    connect(F.Menus.ChangeSnapshotFolder1, &QAction::triggered, this, [this] { ChangeSnapshotFolderClick(); });
    connect(F.Menus.JPEG1, &QAction::triggered, this, [this] { FSnapshots.Format = TSnapshotFormat::sfJPEG; });
    connect(F.Menus.BMP1, &QAction::triggered, this, [this] { FSnapshots.Format = TSnapshotFormat::sfBMP; });

    // The slider's own notifications stand for the mouse test and the drag flag: a grab stops
    // the position updates from moving it, the release seeks; clicks on the groove and keys seek
    // once the slider has taken its new value.
    connect(panel.sbPosition, &QSlider::sliderPressed, this, [this] { SliderPressed(); });
    connect(panel.sbPosition, &QSlider::sliderReleased, this, [this] { SliderReleased(); });
    // actionTriggered comes before the slider takes its new value, so the seek is queued until
    // afterwards; drags (SliderMove) end through sliderReleased instead, and a queued seek is
    // dropped while a drag runs.
    connect(panel.sbPosition, &QSlider::actionTriggered, this, [this](int AAction) {
        if (AAction == QAbstractSlider::SliderMove || AAction == QAbstractSlider::SliderNoAction) return;
        QTimer::singleShot(0, this, [this] {
            if (!FSliderDragging) SliderReleased();
        });
    });
    connect(panel.sbVolume, &QSlider::valueChanged, this, [this](int AValue) { F.Player.SetAudioVolume(AValue); });

    // These assignments replace any handlers the player had before.
    F.Player.OnFileOpen = [this](TCustomPlayer*, std::int64_t ADuration, int, int, int& AScreenWidth,
                                 int& AScreenHeight) { FFPlayerFileOpen(ADuration, AScreenWidth, AScreenHeight); };
    F.Player.OnPosition = [this](TCustomPlayer*, std::int64_t APosition) { FFPlayerPosition(APosition); };
    F.Player.OnState = [this](TCustomPlayer*, TPlayState AState) { FFPlayerState(AState); };
}

bool TPreview::Active() const {
    const TPlayState state = F.Player.PlayState();
    return state != TPlayState::psStop && state != TPlayState::psEnd;
}

// ---- opening and the buttons ---------------------------------------------------------------------

bool TPreview::OpenVideo(const std::string& AFileName) {
    // The media libraries are loaded on the first open only; a failure goes to the history and the
    // reporter, and nothing is opened.
    if (!F.Player.AVLibLoaded() && !F.Player.LoadAVLib(F.LibraryFolder, false)) {
        F.History.AddHistoryLine(F.Player.LastErrMsg());
        F.Reporter.ReportError(F.Player.LastErrMsg(), CLM_LoadAVLib);
        return false;
    }
    // The player draws into the panel's host window, which covers the still picture meanwhile.
    TPlayerHost& host = *F.Panel.PlayerHost;
    host.SetPlayer(&F.Player);
    host.show();
    host.raise();
    // A failed open takes back what was shown above: the host is hidden, the still picture returns
    // and Play is shown again.
    if (!F.Player.Open(AFileName, &host, false)) {
        host.hide();
        F.Panel.imgPreview->show();
        ShowPauseButton(false);
        F.History.AddHistoryLine(F.Player.LastErrMsg());
        F.Reporter.ReportError(F.Player.LastErrMsg(), CLM_FFPlayerOpen);
        return false;
    }
    ShowPauseButton(true);
    return true;
}

void TPreview::PlayClick() {
    const TVideoFile* job = CurrentJob ? CurrentJob() : nullptr;
    if (!job) return;
    ShowPauseButton(true);
    F.Panel.imgPreview->hide();
    // A paused file resumes where it was instead of reopening; this relies on the player having
    // reported psPause through OnState.
    if (FPlayState == TPlayState::psPause) {
        F.Player.Resume();
        return;
    }
    std::error_code ec;
    // The label names the file only if it still exists, but the open is tried either way, so a
    // missing source ends in the open's error report.
    if (std::filesystem::exists(job->Source, ec))
        F.Panel.lblPreview->setText(QStringLiteral("Preview: ") + QString::fromStdString(FileNameOf(job->Source)));
    // The sound as the conversion will delay it, to be checked by eye.
    F.Player.AudioTrackDelays = job->Tracks.AudioDelays;
    OpenVideo(job->Source);
}

void TPreview::PauseClick() {
    F.Player.TogglePause();
    ShowPauseButton(false);
}

void TPreview::Stop() {
    F.Panel.btnPlay->setDown(false);
    F.Panel.btnPause->setDown(false);
    F.Player.Stop(true);
    FSliderDragging = false;
    // setValue does not emit actionTriggered, so this reset causes no seek.
    F.Panel.sbPosition->setValue(0);
    F.Panel.PlayerHost->hide();
    F.Panel.panPreview->update();
    if (!F.Panel.imgPreview->pixmap().isNull()) F.Panel.imgPreview->show();
    ShowPauseButton(false);
    // The time label shows zero against the last known duration.
    F.Panel.lblTime->setText(QStringLiteral("00:00:00 / ") + QString::fromStdString(PlayTimeText(FDuration)));
}

void TPreview::ShowPauseButton(bool AShow) {
    F.Panel.btnPause->setVisible(AShow);
    F.Panel.btnPlay->setVisible(!AShow);
}

// ---- the player's events -------------------------------------------------------------------------

void TPreview::FFPlayerFileOpen(std::int64_t ADuration, int& AScreenWidth, int& AScreenHeight) {
    FDuration = ADuration;
    F.Panel.PlayerHost->ClientSize(AScreenWidth, AScreenHeight);
}

void TPreview::FFPlayerPosition(std::int64_t APosition) {
    // Reports are ignored while the left button is down or a drag runs, and while the duration is
    // unknown, which also avoids a division by zero. E.g. position 30000 of 120000 on a slider up
    // to 1000 sets 250.
    if (APosition >= 0 && FDuration > 0 && !(QGuiApplication::mouseButtons() & Qt::LeftButton) && !FSliderDragging) {
        QSlider& slider = *F.Panel.sbPosition;
        const QSignalBlocker quiet(slider);  // a position report is not a seek request
        slider.setValue(static_cast<int>(APosition * slider.maximum() / FDuration));
    }
    // A position of zero or less leaves the time text as it was.
    if (APosition > 0) ShowTime(APosition);
}

void TPreview::FFPlayerState(TPlayState AState) {
    FPlayState = AState;
    // The end of the file stops the preview once the player's event has been handled.
    if (AState == TPlayState::psEnd) QTimer::singleShot(0, this, [this] { Stop(); });
}

void TPreview::ShowTime(std::int64_t APosition) {
    F.Panel.lblTime->setText(QString::fromStdString(PlayTimeText(APosition) + " / " + PlayTimeText(FDuration)));
}

void TPreview::SliderPressed() { FSliderDragging = true; }

void TPreview::SliderReleased() {
    // Returns while the left button is still held in a drag, so only the real release seeks. The
    // value maps back: 250 of 1000 with a duration of 120000 seeks to 30000.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton && FSliderDragging) return;
    const QSlider& slider = *F.Panel.sbPosition;
    F.Player.Seek(FDuration * slider.value() / slider.maximum());
    FSliderDragging = false;
}

// ---- snapshots -----------------------------------------------------------------------------------

void TPreview::TakeSnapshot() {
    try {
        const QImage picture = F.Player.CurrentFrame().copy();
        // A zero-width frame means there is no picture to save, and the call ends without any
        // message.
        if (picture.width() == 0) return;
        const TVideoFile* job = CurrentJob ? CurrentJob() : nullptr;
        // Without a current job (the list was cleared while it played) the playing file names it.
        const std::string title = job ? job->DestinationTitle : TitleWithoutExtension(FileNameOf(F.Player.FileName()));
        std::string error;
        if (FSnapshots.Take(picture, title, error)) return;
        F.History.AddHistoryLine(error);
    } catch (const std::exception& e) {
        F.History.AddHistoryLine(e.what());
    }
    // Reached after a failed Take or an exception, both written to the history first; the message
    // box appears only if ShowError is set.
    if (ShowError) ShowError(SnapshotFailedText);
}

void TPreview::OpenSnapshotFolderClick() { F.Shell.Open(FSnapshots.Folder); }

void TPreview::ChangeSnapshotFolderClick() {
    // A cancelled dialog leaves the folder as it was.
    if (std::optional<std::string> folder = F.Dialogs.SelectFolder("Select folder", FSnapshots.Folder))
        FSnapshots.Folder = *folder;
}

}  // namespace vidorra
