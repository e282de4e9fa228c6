/*
 * Builds the events log dialog at fixed geometry, loads every existing history line into the
 * read-only box, then subscribes to the history so later lines append as they arrive.
 */
#include "LogForm.h"

#include <QPlainTextEdit>
#include <QPushButton>

namespace vidorra {

TLogForm::TLogForm(TActionHistory& AHistory, QWidget* AParent) : QDialog(AParent), FHistory(AHistory) {
    setWindowTitle(QStringLiteral("Events Log"));
    setObjectName(QStringLiteral("TLogForm"));
    setFixedSize(400, 304);

    mmoLog = new QPlainTextEdit(this);
    mmoLog->setObjectName(QStringLiteral("mmoLog"));
    mmoLog->setReadOnly(true);
    mmoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmoLog->setGeometry(8, 8, 384, 243);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(162, 264, 75, 25);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::reject);

    // Existing lines are copied first and only later lines come through OnLineAdded, so no line
    // appears twice, and lines added while the window is hidden still reach the box.
    for (const std::string& line : FHistory.Lines()) mmoLog->appendPlainText(QString::fromStdString(line));
    FHistory.OnLineAdded = [this](const std::string& ALine) {
        mmoLog->appendPlainText(QString::fromStdString(ALine));
    };
}

}  // namespace vidorra
