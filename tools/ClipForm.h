// The trim window (caption "Trim"): a player of its own (FFPlayer2) shows the job's source; the
// user sets the start and end of the part to convert with two markers under the position bar,
// with "Set start" / "Set end" while watching, or by typing the times. "OK" writes the range into
// the job. The arithmetic of the bar, the markers and the time texts is in TrimRange.h; the controls
// are made and placed in ClipFormControls.cpp, what they do is in ClipForm.cpp.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "PlayerRuntime.h"
#include "TrimEditing.h"
#include "TrimRange.h"
#include "VideoFile.h"

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace vidorra {

enum class TPlayState;  // FFPlay.h
class TActionHistory;
class TCatalogue;
class TFFPlayer;
class TErrorReporter;
class TPlayerHost;
class TUserMessages;

class TClipForm : public QDialog {
public:
    TClipForm(const TCatalogue& ACatalogue, TErrorReporter& AReporter, TActionHistory& AHistory,
              TUserMessages& AMessages, const TPlayerFolders& AFolders, QWidget* AParent = nullptr);
    ~TClipForm() override;

    // Shows the window modally for AJob (the caller has stopped its own preview); "OK" writes the
    // range, the trimmed length and the size estimate into AJob and calls OnJobChanged.
    int ShowModal(TVideoFile& AJob);
    // The job the window edits when it is shown next (ShowModal sets it too).
    void SetJob(TVideoFile& AJob);

    // Called after "OK" changed the job: the owner repaints its job grid.
    std::function<void()> OnJobChanged;

    // Opens AFileName in the player (playing, or showing its first picture with APaused), loading
    // the media libraries and the player's SDL copy first when needed; every failure is reported
    // and leaves the window without a picture.
    void OpenFile(const std::string& AFileName, bool APaused = false);
    void SetTrimStart(std::int64_t ATime);
    void SetTrimEnd(std::int64_t ATime);
    void UpdateTrimmedTimeLine();

    TFFPlayer& Player() { return *FFPlayer2; }
    std::int64_t TrimStart() const { return FTrim.Start(); }
    std::int64_t TrimEnd() const { return FTrim.End(); }
    std::int64_t Duration() const { return FTrim.Duration(); }
    std::int64_t CurrentPosition() const { return FTrim.CurrentPosition(); }
    bool Looping() const { return FTrim.Looping(); }
    // The markers' left edges in the frame of TrimRange.h.
    TTrimMarkers Markers() const;

    QFrame* panPreview;
    QSlider* videotrackbar2;
    QLabel* imgTrimLeft;
    QLabel* imgTrimRight;
    QFrame* TrimmedTimeLine;
    QPushButton* btnPlay;      // "Play full video"
    QPushButton* btnPause;
    QPushButton* btnStop;
    QPushButton* btnSetStart;
    QPushButton* btnSetEnd;
    QPushButton* btnPlayPart;  // "Play trimmed part"
    QLabel* lblPlayTime;
    QLineEdit* TimeStart;
    QLineEdit* TimeEnd;
    QPushButton* btnTimeStartOK;
    QPushButton* btnTimeEndOK;
    QPushButton* btnReset;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    // Under the times when the job's format copies the picture: where the cut really falls.
    QLabel* lblCutNote;

    void done(int AResult) override;

protected:
    void showEvent(QShowEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void CreateControls();
    void LayOutTimeline();
    void OpenJob();  // the steps of showing that need the window on the screen

    // Player events.
    void PlayerFileOpen(std::int64_t ADuration, int& AScreenWidth, int& AScreenHeight);
    void PlayerPosition(std::int64_t APosition);
    void PlayerState(TPlayState AState);
    void SeekToTrimStartAndWait();

    // Markers.
    void MoveMarkers(const TTrimMarkers& AMarkers);
    // Shows what a rule of TTrimEditing changed.
    void ShowChange(const TTrimChange& AChange);
    void MarkerPressed(bool AStart, int APressX);
    void MarkerMoved(bool AStart, int AMouseX);
    void MarkerReleased(bool AStart);

    // Commands.
    void SetStartClick();
    void SetEndClick();
    void TimeStartOKClick();
    void TimeEndOKClick();
    void PlayClick();
    void PauseClick();
    void PlayPartClick();
    void StopClick();
    void ResetClick();
    void OKClick();
    void BarPressed();
    void BarReleased();
    void SeekToBar();

    bool PlayerOpen() const;
    // The cut note for the start shown (soon after it changes: a marker dragged moves it often).
    void ScheduleCutNote();
    void ShowCutNote();
    void ReleaseToggles();

    const TCatalogue& FCatalogue;
    TErrorReporter& FReporter;
    TActionHistory& FHistory;
    TUserMessages& FMessages;
    const TPlayerFolders FFolders;
    TVideoFile* FJob = nullptr;

    TPlayerHost* FScreen;      // the player draws into it; shown while a file is open
    QButtonGroup* FToggles;    // play, pause and play trimmed part
    std::unique_ptr<TFFPlayer> FFPlayer2;

    TTrimEditing FTrim;     // the range, the position and the flags
    TPlayState FPlayState;  // the last state the player reported
    bool FInPositionHandler = false;
    int FPressX = 0;  // where in the marker the drag began
    QTimer* FCutNoteTimer;
};

}  // namespace vidorra
