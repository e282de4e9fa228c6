/*
 * Builds the main window's menu bar, the job grid's context menu and the snapshot button's menu
 * out of named QActions, then only switches their enabled state, check marks, captions and hints;
 * nothing here connects an action. Apply sets the job items from a TCommandState, including both
 * "Edit Video..." and both "Fit into size..." items. ShowEditVideo and ShowFitIntoSize set those
 * same items again, so whichever runs last decides them, and a later Apply undoes their choice.
 */
#include "MainMenus.h"

#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

#include "CommandState.h"
#include "SimultaneousConversions.h"

namespace vidorra {

namespace {
// Each action's object name equals its member's name, so QObject::findChild can find it by that
// name; the caption is read as Latin-1.
QAction* Item(QMenu* AMenu, const char* ACaption, const char* AName) {
    QAction* action = AMenu->addAction(QString::fromLatin1(ACaption));
    action->setObjectName(QString::fromLatin1(AName));
    return action;
}
}  // namespace

TMainMenus::TMainMenus(QMenuBar& AMenuBar, QWidget* AParent) : QObject(AParent) {
    mnuFile = AMenuBar.addMenu(QStringLiteral("File "));
    AddVideoFiles1 = Item(mnuFile, "Add video files", "AddVideoFiles1");
    AddFolder1 = Item(mnuFile, "Add Folder...", "AddFolder1");
    mnuFile->addSeparator();
    FileInformation1 = Item(mnuFile, "File Information", "FileInformation1");
    StartConversion1 = Item(mnuFile, "Start Conversion", "StartConversion1");
    mnuFile->addSeparator();
    Exit1 = Item(mnuFile, "Exit", "Exit1");

    mnuEdit = AMenuBar.addMenu(QStringLiteral("Edit "));
    Remove1 = Item(mnuEdit, "Remove", "Remove1");
    ClearAll1 = Item(mnuEdit, "Clear All", "ClearAll1");
    Rename1 = Item(mnuEdit, "Rename", "Rename1");
    mnuEdit->addSeparator();
    MoveUp1 = Item(mnuEdit, "Move Up", "MoveUp1");
    MoveDown1 = Item(mnuEdit, "Move Down", "MoveDown1");
    mnuEdit->addSeparator();
    TrimVideo1 = Item(mnuEdit, "Trim Video...", "TrimVideo1");
    EditVideo1 = Item(mnuEdit, "Edit Video...", "EditVideo1");
    Tracks1 = Item(mnuEdit, "Tracks...", "Tracks1");
    mnuEdit->addSeparator();
    FitIntoSize1 = Item(mnuEdit, "Fit into size...", "FitIntoSize1");
    mnuEdit->setToolTipsVisible(true);

    mnuSuite = AMenuBar.addMenu(QStringLiteral("Suite "));
    SwitchConverter1 = Item(mnuSuite, "Switch Converter", "SwitchConverter1");
    mnuSuite->addSeparator();
    mnuSimultaneous = mnuSuite->addMenu(QStringLiteral("Simultaneous conversions"));
    mnuSimultaneous->setObjectName(QStringLiteral("mnuSimultaneous"));
    SimultaneousItems = new QActionGroup(this);
    SimultaneousItems->setExclusive(true);
    // One checkable item per setting of SimultaneousChoices, all in the exclusive group, so one is
    // checked at a time. The object name is "SimultaneousAuto" for AutoSimultaneous and otherwise
    // ends in the number, e.g. setting 4 gives "Simultaneous4". The data holds the setting that
    // ShowSimultaneous compares against.
    for (int setting : SimultaneousChoices()) {
        QAction* item = mnuSimultaneous->addAction(QString::fromStdString(SimultaneousCaption(setting)));
        item->setObjectName(QStringLiteral("Simultaneous%1").arg(setting == AutoSimultaneous ? QStringLiteral("Auto")
                                                                                             : QString::number(setting)));
        item->setData(setting);
        item->setCheckable(true);
        SimultaneousItems->addAction(item);
        // A separator follows the Auto item only, setting it apart from the numbered items.
        if (setting == AutoSimultaneous) mnuSimultaneous->addSeparator();
    }
    // Auto stays checked until the owner shows the setting it uses.
    ShowSimultaneous(AutoSimultaneous);
    mnuSuite->addSeparator();
    KeepFolderTree1 = Item(mnuSuite, "Keep Folder Structure", "KeepFolderTree1");
    KeepDates1 = Item(mnuSuite, "Keep Original Dates", "KeepDates1");
    // Both start unchecked; unlike the snapshot formats they belong to no group, so each toggles
    // on its own.
    for (QAction* item : {KeepFolderTree1, KeepDates1}) item->setCheckable(true);
    WatchFolders1 = Item(mnuSuite, "Watch Folders...", "WatchFolders1");

    mnuHelp = AMenuBar.addMenu(QStringLiteral("Help "));
    OnlineGuide1 = Item(mnuHelp, "Online Guide", "OnlineGuide1");
    Support1 = Item(mnuHelp, "Support", "Support1");
    mnuHelp->addSeparator();
    MoreFreeware1 = Item(mnuHelp, "More Freeware", "MoreFreeware1");
    mnuTellAFriend = mnuHelp->addMenu(QStringLiteral("Tell a Friend"));
    OnFacebook1 = Item(mnuTellAFriend, "On Facebook", "OnFacebook1");
    OnTwitter1 = Item(mnuTellAFriend, "On Twitter", "OnTwitter1");
    mnuHelp->addSeparator();
    About1 = Item(mnuHelp, "About", "About1");

    // The two pop-up menus are parented to the window and not added to the menu bar, so they
    // appear only where the owner pops them up.
    mnuGrid = new QMenu(AParent);
    AddVideoFiles2 = Item(mnuGrid, "Add Video Files...", "AddVideoFiles2");
    AddFolder2 = Item(mnuGrid, "Add Folder...", "AddFolder2");
    mnuGrid->addSeparator();
    Remove2 = Item(mnuGrid, "Remove", "Remove2");
    ClearAll2 = Item(mnuGrid, "Clear All", "ClearAll2");
    Rename2 = Item(mnuGrid, "Rename", "Rename2");
    mnuGrid->addSeparator();
    MoveUp2 = Item(mnuGrid, "Move Up", "MoveUp2");
    MoveDown2 = Item(mnuGrid, "Move Down", "MoveDown2");
    mnuGrid->addSeparator();
    TrimVideo2 = Item(mnuGrid, "Trim Video...", "TrimVideo2");
    EditVideo2 = Item(mnuGrid, "Edit Video...", "EditVideo2");
    Tracks2 = Item(mnuGrid, "Tracks...", "Tracks2");
    mnuGrid->addSeparator();
    FileInformation2 = Item(mnuGrid, "File Information", "FileInformation2");
    mnuGrid->addSeparator();
    FitIntoSize2 = Item(mnuGrid, "Fit into size...", "FitIntoSize2");
    ConvertFromStart2 = Item(mnuGrid, "Convert from the start", "ConvertFromStart2");
    ConvertFromStart2->setToolTip(QStringLiteral("Throws away what an earlier, stopped conversion of this file kept "
                                                 "and converts the list, this file from its start"));
    // Without this, neither ConvertFromStart2's tool tip nor any tool tip set later would show
    // inside this menu.
    mnuGrid->setToolTipsVisible(true);

    mnuSnapshot = new QMenu(AParent);
    Snapshot1 = Item(mnuSnapshot, "Snapshot", "Snapshot1");
    OpenSnapshotFolder1 = Item(mnuSnapshot, "Open Snapshot Folder", "OpenSnapshotFolder1");
    ChangeSnapshotFolder1 = Item(mnuSnapshot, "Change Snapshot Folder", "ChangeSnapshotFolder1");
    mnuSnapshotFormat = mnuSnapshot->addMenu(QStringLiteral("Change Snapshot Format"));
    JPEG1 = Item(mnuSnapshotFormat, "JPEG", "JPEG1");
    BMP1 = Item(mnuSnapshotFormat, "BMP", "BMP1");
    SnapshotFormats = new QActionGroup(this);
    SnapshotFormats->setExclusive(true);
    for (QAction* radio : {JPEG1, BMP1}) {
        radio->setCheckable(true);
        SnapshotFormats->addAction(radio);
    }
    // setChecked does not emit triggered, so this only sets the mark and changes no format held by
    // whatever listens to the action.
    JPEG1->setChecked(true);
}

void TMainMenus::SetThirdMenuRole(bool AHasParameter) {
    // Only the visible texts change: the action keeps its object name SwitchConverter1 and
    // whatever the owner connected to it.
    mnuSuite->setTitle(AHasParameter ? QStringLiteral("Suite ") : QStringLiteral("Tools"));
    SwitchConverter1->setText(AHasParameter ? QStringLiteral("Switch Converter") : QStringLiteral("Events Log"));
}

void TMainMenus::ShowSimultaneous(int ASetting) {
    // The setting first passes through ValidSimultaneous; each item is then checked or unchecked
    // by comparing its data with the result.
    const int setting = ValidSimultaneous(ASetting);
    for (QAction* item : SimultaneousItems->actions()) item->setChecked(item->data().toInt() == setting);
}

void TMainMenus::Apply(const TCommandState& AState) {
    // AddVideoFiles, AddFolder, Exit, the third and Help menus and the snapshot folder items are
    // not touched here and keep their state.
    Snapshot1->setEnabled(AState.SnapshotItem);
    for (QAction* item : {FileInformation1, StartConversion1, Remove1, ClearAll1, Rename1, MoveUp1, MoveDown1,
                          TrimVideo1, EditVideo1, Tracks1})
        item->setEnabled(AState.MainMenuJobItems);
    for (QAction* item : {Remove2, ClearAll2, Rename2, MoveUp2, MoveDown2, TrimVideo2, EditVideo2, Tracks2, FileInformation2})
        item->setEnabled(AState.ContextJobItems);
    FitIntoSize1->setEnabled(AState.MainMenuJobItems);
    FitIntoSize2->setEnabled(AState.ContextJobItems);
    // ConvertFromStart2 has no counterpart in the Edit menu and follows the context state alone.
    ConvertFromStart2->setEnabled(AState.ContextJobItems);
}

void TMainMenus::ShowEditVideo(bool AMainEnabled, bool AContextEnabled, const QString& AHint) {
    EditVideo1->setEnabled(AMainEnabled);
    EditVideo2->setEnabled(AContextEnabled);
    for (QAction* item : {EditVideo1, EditVideo2}) {
        // An empty hint puts the caption back as tool tip and clears the status tip, so an earlier
        // hint does not linger.
        item->setToolTip(AHint.isEmpty() ? item->text() : AHint);
        item->setStatusTip(AHint);
    }
}

void TMainMenus::ShowFitIntoSize(bool AMainEnabled, bool AContextEnabled, const QString& AHint) {
    FitIntoSize1->setEnabled(AMainEnabled);
    FitIntoSize2->setEnabled(AContextEnabled);
    for (QAction* item : {FitIntoSize1, FitIntoSize2}) {
        // Without a hint the tool tip is the caption again, which a menu does not show.
        item->setToolTip(AHint.isEmpty() ? item->text() : AHint);
        item->setStatusTip(AHint);
    }
}

}  // namespace vidorra
