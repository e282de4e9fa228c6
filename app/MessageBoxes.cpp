/*
 * Shows each kind of message as a modal Qt message box over the parent, titled "Vidorra", with its
 * kind's icon.
 */
#include "MessageBoxes.h"

#include <QMessageBox>

namespace vidorra {

namespace {
const QString Title = QStringLiteral("Vidorra");
}

void TMessageBoxes::ShowInformation(const std::string& AText) {
    QMessageBox::information(FParent, Title, QString::fromStdString(AText), QMessageBox::Ok);
}

void TMessageBoxes::ShowWarning(const std::string& AText) {
    QMessageBox::warning(FParent, Title, QString::fromStdString(AText), QMessageBox::Ok);
}

void TMessageBoxes::ShowError(const std::string& AText) {
    QMessageBox::critical(FParent, Title, QString::fromStdString(AText), QMessageBox::Ok);
}

// No is the default button, so Enter counts as a refusal; only Yes returns true.
bool TMessageBoxes::Confirm(const std::string& AText) {
    return QMessageBox::question(FParent, Title, QString::fromStdString(AText), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace vidorra
