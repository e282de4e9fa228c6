// The events log window (caption "Events Log"): the action history in a read-only box and "OK".
// The history lives as long as the program (the application owns it, so windows made before this
// one can write to it); lines may be added while the window is hidden.
#pragma once

#include <QDialog>

#include "ActionHistory.h"

class QPlainTextEdit;
class QPushButton;

namespace vidorra {

class TLogForm : public QDialog {
public:
    explicit TLogForm(TActionHistory& AHistory, QWidget* AParent = nullptr);

    TActionHistory& History() { return FHistory; }
    const TActionHistory& History() const { return FHistory; }

    // Shows the window modally; "OK" closes it with the cancel result.
    int ShowModal() { return exec(); }

    QPlainTextEdit* mmoLog;
    QPushButton* btnOK;

private:
    TActionHistory& FHistory;
};

}  // namespace vidorra
