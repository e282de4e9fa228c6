// The main window's menus: the menu bar ("File ", "Edit ", the third menu, "Help "), the job grid's
// context menu and the snapshot button's menu, with every caption as the program shows it
// (trailing blanks included). The actions carry no behaviour: the main window connects them.
#pragma once

#include <QObject>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;

namespace vidorra {

struct TCommandState;

class TMainMenus : public QObject {
    Q_OBJECT
public:
    TMainMenus(QMenuBar& AMenuBar, QWidget* AParent);

    // Without a command-line parameter the third menu is "Tools" with "Events Log"; with one it
    // keeps "Suite " with "Switch Converter".
    void SetThirdMenuRole(bool AHasParameter);
    void Apply(const TCommandState& AState);
    // "Fit into size..." of the Edit menu and of the grid's menu, each with the hint of why it is
    // disabled (shown as its tool tip).
    void ShowFitIntoSize(bool AMainEnabled, bool AContextEnabled, const QString& AHint);
    // "Edit Video...": off with a hint when the current job's format cannot crop (CropUnavailableHint).
    void ShowEditVideo(bool AMainEnabled, bool AContextEnabled, const QString& AHint);

    // The menu bar.
    QMenu* mnuFile;
    QAction* AddVideoFiles1;
    QAction* AddFolder1;  // beyond the original menu: every media file below a folder
    QAction* FileInformation1;
    QAction* StartConversion1;
    QAction* Exit1;
    QMenu* mnuEdit;  // a click on its title runs the crop command
    QAction* Remove1;
    QAction* ClearAll1;
    QAction* Rename1;
    QAction* MoveUp1;
    QAction* MoveDown1;
    QAction* TrimVideo1;
    QAction* EditVideo1;
    QAction* Tracks1;  // the job's audio and subtitle tracks
    QAction* FitIntoSize1;  // beyond the original menu: after a separator at its end
    QMenu* mnuSuite;
    QAction* SwitchConverter1;  // "Switch Converter" or "Events Log"
    // "Simultaneous conversions" in the third menu: radio items "Auto", "1", ..., "16", each
    // carrying its setting (0 for Auto) as its data.
    QMenu* mnuSimultaneous;
    QActionGroup* SimultaneousItems;
    // Checks the item of ASetting.
    void ShowSimultaneous(int ASetting);
    // Beyond the original menu, after a separator: the folder settings (checkable) and the watch
    // folders' window.
    QAction* KeepFolderTree1;
    QAction* KeepDates1;
    QAction* WatchFolders1;
    QMenu* mnuHelp;
    QAction* OnlineGuide1;
    QAction* Support1;
    QAction* MoreFreeware1;
    QMenu* mnuTellAFriend;
    QAction* OnFacebook1;
    QAction* OnTwitter1;
    QAction* About1;

    // The grid's context menu.
    QMenu* mnuGrid;
    QAction* AddVideoFiles2;
    QAction* AddFolder2;
    QAction* Remove2;
    QAction* ClearAll2;
    QAction* Rename2;
    QAction* MoveUp2;
    QAction* MoveDown2;
    QAction* TrimVideo2;
    QAction* EditVideo2;
    QAction* Tracks2;
    QAction* FileInformation2;
    QAction* FitIntoSize2;  // beyond the original menu: after a separator at its end
    QAction* ConvertFromStart2;  // beyond the original menu: the current job without its kept pieces

    // The snapshot button's menu.
    QMenu* mnuSnapshot;
    QAction* Snapshot1;
    QAction* OpenSnapshotFolder1;
    QAction* ChangeSnapshotFolder1;
    QMenu* mnuSnapshotFormat;
    QAction* JPEG1;
    QAction* BMP1;
    QActionGroup* SnapshotFormats;
};

}  // namespace vidorra
