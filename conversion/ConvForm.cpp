/*
 * A fixed-size progress dialog with a title line, two gauges running from 0 to 100, two end-of-run
 * check boxes, and Pause and Cancel buttons that call OnPause and OnCancel when those are set. The
 * owner drives it through SetTitle, SetGauges and SetPauseCaption. Only CloseProgress closes it:
 * FClosing is raised just while done() runs, and closeEvent and reject turn down any close made
 * while it is down. Each show restores the size and centres the window on its parent.
 */
#include "ConvForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ElidedLabel.h"

namespace vidorra {

namespace {
constexpr int FormWidth = 440;

// The gauges take percentages and show no text of their own.
QProgressBar* Gauge(const char* AName, QWidget* AParent) {
    auto* gauge = new QProgressBar(AParent);
    gauge->setObjectName(QString::fromLatin1(AName));
    gauge->setRange(0, 100);
    gauge->setValue(0);
    gauge->setTextVisible(false);
    return gauge;
}
}  // namespace

TConvForm::TConvForm(QWidget* AParent) : QDialog(AParent) {
    setWindowTitle(QStringLiteral("Conversion"));
    setObjectName(QStringLiteral("TConvForm"));
    // No caption buttons: the run ends through Cancel or by itself.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    lblConvertingTitle = new TElidedLabel(this);
    lblConvertingTitle->setObjectName(QStringLiteral("lblConvertingTitle"));
    lblConvertingTitle->SetFullText(QStringLiteral("Converting ..."));
    ProgressCurrent = Gauge("ProgressCurrent", this);
    ProgressTotal = Gauge("ProgressTotal", this);
    cbOpenOutput = new QCheckBox(QStringLiteral("Open output folder when conversion completed"), this);
    cbOpenOutput->setObjectName(QStringLiteral("cbOpenOutput"));
    cbOpenOutput->setChecked(true);
    cbShutdownPC = new QCheckBox(QStringLiteral("Shut down computer when conversion completed"), this);
    cbShutdownPC->setObjectName(QStringLiteral("cbShutdownPC"));
    PauseButton = new QPushButton(QStringLiteral("Pause"), this);
    PauseButton->setObjectName(QStringLiteral("PauseButton"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    // With auto-default off, pressing Enter in the dialog presses neither button.
    for (QPushButton* button : {PauseButton, CancelButton}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(90);
    }
    // An unset callback makes the click do nothing.
    connect(PauseButton, &QPushButton::clicked, this, [this] {
        if (OnPause) OnPause();
    });
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        if (OnCancel) OnCancel();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(PauseButton);
    buttons->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    layout->addWidget(lblConvertingTitle);
    layout->addWidget(ProgressCurrent);
    layout->addWidget(ProgressTotal);
    layout->addSpacing(4);
    layout->addWidget(cbOpenOutput);
    layout->addWidget(cbShutdownPC);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setFixedSize(FormWidth, FormHeight);  // not resizable
}

void TConvForm::SetTitle(const std::string& ATitle) { lblConvertingTitle->SetFullText(QString::fromStdString(ATitle)); }

void TConvForm::SetGauges(int ACurrent, int ATotal) {
    // QProgressBar ignores a value outside 0..100, so the gauge keeps its old value.
    ProgressCurrent->setValue(ACurrent);
    ProgressTotal->setValue(ATotal);
}

// The caption is read as Latin-1.
void TConvForm::SetPauseCaption(const char* ACaption) { PauseButton->setText(QString::fromLatin1(ACaption)); }

// FClosing is lowered again once done() returns, so later user closes are refused as before.
void TConvForm::CloseProgress() {
    FClosing = true;
    done(QDialog::Accepted);
    FClosing = false;
}

void TConvForm::showEvent(QShowEvent* AEvent) {
    setFixedSize(FormWidth, FormHeight);
    // Centred on the main window.
    if (QWidget* owner = parentWidget()) {
        // The dialog's own frame size is kept, and its centre is moved to the owner's frame
        // centre.
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(AEvent);
}

void TConvForm::closeEvent(QCloseEvent* AEvent) {
    // A user close is ignored, which leaves the window open.
    if (FClosing) QDialog::closeEvent(AEvent);
    else AEvent->ignore();
}

// Escape reaches reject() and does nothing while the run is going.
void TConvForm::reject() {
    if (FClosing) QDialog::reject();
}

}  // namespace vidorra
