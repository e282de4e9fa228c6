// The right side of the main window: "Preview:", the preview panel with its still picture and the
// player's host window, the time label, the position slider, play and pause (one place), stop,
// the snapshot button with its menu arrow, the volume picture and slider.
#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QSlider;
class QToolButton;

namespace vidorra {

class TPlayerHost;
class TSkin;

class TPreviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewPanel(QWidget* AParent = nullptr);

    void LoadPictures(const TSkin& ASkin);
    // The still picture ("preview.bmp"); false when it is missing (the picture is hidden then).
    bool LoadStillPicture(const TSkin& ASkin);
    void SetSnapshotMenu(QMenu* AMenu);

    QLabel* lblPreview;
    QWidget* panPreview;
    TPlayerHost* PlayerHost;
    QLabel* imgPreview;
    QLabel* lblTime;
    QSlider* sbPosition;
    QToolButton* btnPlay;
    QToolButton* btnPause;
    QToolButton* btnStop;
    QToolButton* btnSnapshot;
    QLabel* imgVolume;
    QSlider* sbVolume;
};

}  // namespace vidorra
