// The error window (caption "Error!"): the message, three inputs that keep their text from one
// report to the next, and "Send" / "Cancel".
#pragma once

#include <QDialog>

#include "ErrorReport.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vidorra {

class TErrorForm : public QDialog {
public:
    explicit TErrorForm(QWidget* AParent = nullptr);

    void SetErrorText(const std::string& AMessage);
    // The message and the three inputs as the report takes them.
    TReportInput Input(const std::string& AMark) const;

    QLabel* lblErrorText;
    QLineEdit* edName;
    QLineEdit* edEmail;
    QPlainTextEdit* memDetails;
    QPushButton* btnSend;    // closes with the OK result
    QPushButton* btnCancel;  // closes with the cancel result

protected:
    void showEvent(QShowEvent* AEvent) override;
};

}  // namespace vidorra
