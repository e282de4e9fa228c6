// The "Watch Folders" window (Tools > "Watch Folders..."): record in, record out. It lists the
// watch folders, each with its folder, output folder, format and options; "Add" makes a new watch
// (the current format, the output folder of the main window), "Remove" takes the selected one
// away, and the fields below the list edit the selected watch. "OK" keeps the list when every
// watch passes WatchFolderProblem (the first problem is shown and the window stays open).
#pragma once

#include <QDialog>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WatchFolderEditing.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vidorra {

class TCatalogue;

class TWatchFoldersForm : public QDialog {
public:
    explicit TWatchFoldersForm(QWidget* AParent = nullptr);

    // The folder dialog (caption, start folder); the window asks through it for "Browse...".
    std::function<std::optional<std::string>(const std::string& ACaption, const std::string& AStart)> SelectFolder;
    // A problem that keeps the list from being kept.
    std::function<void(const std::string& AText)> ShowProblem;

    // Shows AList for editing modally; "OK" writes the edited list back. ADefaultOutput is a new
    // watch's output folder. True when the list was kept.
    bool ShowModal(TWatchFolderList& AList, TCatalogue& ACatalogue, const std::string& ADefaultOutput);

    // The list as the window holds it now.
    const TWatchFolderList& List() const { return FList; }
    // Selects row ARow (-1: none) and fills the fields.
    void SelectRow(int ARow);
    // "OK": true (and accepted) when every watch passes.
    bool TryAccept();
    void AddClick();
    void RemoveClick();

    QTableWidget* sgWatches;
    QPushButton* btnAdd;
    QPushButton* btnRemove;
    QLineEdit* edFolder;
    QPushButton* btnBrowseFolder;
    QLineEdit* edOutput;
    QPushButton* btnBrowseOutput;
    QComboBox* cbFormat;
    QCheckBox* chKeepTree;
    QCheckBox* chKeepDates;
    QCheckBox* chMoveToDone;
    QCheckBox* chTakeExisting;
    QLabel* lblHint;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    // The fields' values into the selected watch, and its row shown again.
    void FieldsChanged();
    void ShowRow(int ARow);
    void EnableFields();

    TWatchFolderList FList;
    TCatalogue* FCatalogue = nullptr;
    std::vector<TWatchFormatChoice> FChoices;
    std::string FDefaultOutput;
    int FRow = -1;
    bool FFilling = false;
};

}  // namespace vidorra
