/*
 * Qt's dialogs behind TFileDialogs: a multi-select open dialog whose name filters come from the
 * "description|masks" filter text, and a folder picker; both give an empty result when the user
 * cancels.
 */
#include "FileDialogs.h"

#include <QFileDialog>

#include "OpenDialogFilter.h"

namespace vidorra {

std::vector<std::string> TQtFileDialogs::OpenFiles(const std::string& ATitle, const std::string& AFilterText,
                                                   const std::string& AStartFolder) {
    QFileDialog dialog(FParent, QString::fromStdString(ATitle), QString::fromStdString(AStartFolder));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    QStringList filters;
    // Kept in the filter text's order, so front() is its first entry.
    for (const std::string& filter : QtNameFilters(AFilterText)) filters << QString::fromStdString(filter);
    dialog.setNameFilters(filters);
    // With an empty filter text nothing is selected and the dialog keeps Qt's default.
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.front());
    if (dialog.exec() != QDialog::Accepted) return {};
    std::vector<std::string> files;
    for (const QString& file : dialog.selectedFiles()) files.push_back(file.toStdString());
    return files;
}

std::optional<std::string> TQtFileDialogs::SelectFolder(const std::string& ATitle, const std::string& AStartFolder) {
    const QString folder = QFileDialog::getExistingDirectory(FParent, QString::fromStdString(ATitle),
                                                             QString::fromStdString(AStartFolder));
    // getExistingDirectory gives an empty text on cancel, which becomes nullopt.
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

}  // namespace vidorra
