// The preview of the current job in the main window: the player `FFPlayer` drawing into the
// preview panel, the play, pause and stop buttons, the position slider with its time label, the
// volume slider, and snapshots of the picture on screen. The panel (PreviewPanel.h) holds the
// controls; this class holds the preview's state and runs its commands.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <string>

#include "FFPlay.h"
#include "Snapshots.h"

namespace vidorra {

class TActionHistory;
class TErrorReporter;
class TPreviewPanel;
class TShell;
class TFileDialogs;
class TMainMenus;
struct TVideoFile;

class TPreview : public QObject {
    Q_OBJECT
public:
    struct TLinks {
        TFFPlayer& Player;
        TPreviewPanel& Panel;
        TMainMenus& Menus;
        TActionHistory& History;
        TErrorReporter& Reporter;
        TShell& Shell;
        TFileDialogs& Dialogs;
        std::string LibraryFolder;
    };
    explicit TPreview(const TLinks& ALinks);

    // The job of the grid's current row, or nullptr.
    std::function<const TVideoFile*()> CurrentJob;
    // Shows the message of a failed snapshot.
    std::function<void(const std::string& AText)> ShowError;

    // Opens AFileName in the player, drawing into the preview panel.
    bool OpenVideo(const std::string& AFileName);
    void PlayClick();
    void PauseClick();
    // The Stop button's steps; other windows call it before they take over.
    void Stop();
    // Playing or paused: what a conversion or the trim and crop windows stop first.
    bool Active() const;

    void TakeSnapshot();
    void OpenSnapshotFolderClick();
    void ChangeSnapshotFolderClick();

    TSnapshots& Snapshots() { return FSnapshots; }
    std::int64_t Duration() const { return FDuration; }
    TPlayState LastState() const { return FPlayState; }

    static constexpr const char* SnapshotFailedText = "Cannot take snapshot.\r\nMake sure Snapshot Folder is available.";

private:
    void FFPlayerFileOpen(std::int64_t ADuration, int& AScreenWidth, int& AScreenHeight);
    void FFPlayerPosition(std::int64_t APosition);
    void FFPlayerState(TPlayState AState);
    void SliderPressed();
    void SliderReleased();
    void ShowPauseButton(bool AShow);
    void ShowTime(std::int64_t APosition);

    TLinks F;
    TSnapshots FSnapshots;
    std::int64_t FDuration = 0;
    TPlayState FPlayState = TPlayState::psStop;
    bool FSliderDragging = false;
};

}  // namespace vidorra
