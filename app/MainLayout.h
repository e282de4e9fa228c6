// Where the main window's controls sit: the client area (below the menu bar) is 834 x 492, not
// resizable; every rectangle is (left, top, width, height) in client coordinates, or in the
// bottom panel's coordinates for the panel's own controls.
#pragma once

#include <QRect>
#include <QSize>

namespace vidorra::layout {

inline constexpr QSize ClientArea{834, 492};

// Left column: the three tool buttons, picture above caption.
inline constexpr QRect AddButton{0, 36, 90, 90};
inline constexpr QRect TrimButton{0, 137, 90, 90};
inline constexpr QRect CropButton{0, 238, 90, 90};

// Centre: the job grid in its frame, the getting-started panel over it while the list is empty,
// and the five job buttons under it.
inline constexpr QRect GridFrame{91, 29, 444, 298};
inline constexpr QRect GettingStarted{92, 48, 442, 278};
inline constexpr int JobButtonsTop = 336;
inline constexpr QSize JobButton{83, 25};
inline constexpr int JobButtonsLeft = 91;
inline constexpr int JobButtonsGap = 7;
constexpr QRect JobButtonAt(int AIndex) {
    return QRect(JobButtonsLeft + AIndex * (JobButton.width() + JobButtonsGap), JobButtonsTop, JobButton.width(),
                 JobButton.height());
}
inline constexpr int GridRowHeight = 20;
inline constexpr int GridColumnWidths[5] = {135, 70, 70, 120, 48};

// Right side: the preview.
inline constexpr QRect PreviewLabel{552, 62, 264, 18};
inline constexpr QRect PreviewPanel{552, 83, 264, 178};
inline constexpr QRect TimeLabel{566, 272, 250, 18};  // right-aligned
inline constexpr QRect PositionSlider{552, 301, 264, 20};
inline constexpr QRect PlayButton{552, 338, 28, 26};  // the pause button in the same place
inline constexpr QRect StopButton{584, 338, 28, 26};
inline constexpr QRect SnapshotButton{616, 338, 42, 26};  // with its menu arrow
inline constexpr QRect VolumePicture{700, 343, 16, 16};
inline constexpr QRect VolumeSlider{720, 341, 96, 20};

// Top right: the two sharing buttons.
inline constexpr QRect LikeButton{680, 25, 60, 22};
inline constexpr QRect TweetButton{744, 25, 60, 22};

// Bottom: the panel and the convert button.
inline constexpr QRect BottomPanel{9, 382, 661, 90};
inline constexpr QRect ConvertButton{706, 382, 90, 90};

// Inside the bottom panel.
inline constexpr QRect ProfileCaption{12, 16, 56, 18};
inline constexpr QRect ProfileField{70, 6, 330, 38};
inline constexpr QRect ProfileIcon{6, 3, 32, 32};     // inside the field
inline constexpr QRect ProfileLabel{46, 0, 256, 38};  // inside the field
inline constexpr QRect OutputCaption{12, 59, 56, 18};
inline constexpr QRect OutputBox{70, 55, 296, 26};
inline constexpr QRect BrowseButton{370, 55, 30, 26};
inline constexpr QRect AdvancedButton{414, 8, 112, 28};
inline constexpr QRect FindTargetButton{536, 8, 112, 28};
inline constexpr QRect ApplyToAllBox{416, 44, 200, 20};
inline constexpr QRect MergeBox{416, 64, 200, 20};

}  // namespace vidorra::layout
