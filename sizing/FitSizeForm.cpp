/*
 * Builds the fit-into-size dialog and keeps its preview line and "OK" button in step with the
 * choice. ShowModal binds a job, its format and any probed tracks, shows the job's stored choice,
 * runs the dialog, writes TargetSize only when the dialog is accepted, and then clears the
 * bindings. Every change of the choice ends in ChoiceChanged: a radio button, a typed size or a
 * limit button. ChoiceChanged asks PreviewFitSize for the line and for whether "OK" may be
 * pressed.
 */
#include "FitSizeForm.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Catalogue.h"

namespace vidorra {

namespace {
constexpr int FormWidth = 420;
}

TFitSizeForm::TFitSizeForm(QWidget* AParent) : QDialog(AParent) {
    setWindowTitle(QStringLiteral("Fit into size"));
    setObjectName(QStringLiteral("TFitSizeForm"));
    setModal(true);

    lblJob = new QLabel(this);
    lblJob->setObjectName(QStringLiteral("lblJob"));
    lblJob->setWordWrap(true);
    QFont bold = lblJob->font();
    bold.setBold(true);
    lblJob->setFont(bold);
    rbOff = new QRadioButton(QStringLiteral("Off: the format's own bit rates"), this);
    rbOff->setObjectName(QStringLiteral("rbOff"));
    rbFit = new QRadioButton(QStringLiteral("Fit into"), this);
    rbFit->setObjectName(QStringLiteral("rbFit"));
    auto* choices = new QButtonGroup(this);
    choices->addButton(rbOff);
    choices->addButton(rbFit);

    seMegabytes = new QDoubleSpinBox(this);
    seMegabytes->setObjectName(QStringLiteral("seMegabytes"));
    seMegabytes->setRange(SmallestTargetMegabytes, LargestTargetMegabytes);
    seMegabytes->setDecimals(2);
    seMegabytes->setSingleStep(1);
    seMegabytes->setSuffix(QStringLiteral(" MB"));
    seMegabytes->setAccelerated(true);
    seMegabytes->setMinimumWidth(110);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(6);
    sizeRow->addWidget(rbFit);
    sizeRow->addWidget(seMegabytes);
    sizeRow->addSpacing(8);
    // There is one button per common limit. A click switches the choice on at that many megabytes,
    // and the button's object name carries the number, e.g. btnLimit25.
    for (const int limit : CommonSizeLimits()) {
        auto* button = new QPushButton(QString::number(limit), this);
        button->setObjectName(QStringLiteral("btnLimit%1").arg(limit));
        button->setToolTip(QStringLiteral("%1 MB").arg(limit));
        button->setFixedWidth(34);
        // With autoDefault off, a limit button that has focus does not take Enter from the default
        // "OK" button.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, limit] { ShowChoice({true, static_cast<double>(limit)}); });
        sizeRow->addWidget(button);
        btnLimits.push_back(button);
    }
    sizeRow->addStretch(1);

    lblPreview = new QLabel(this);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    lblPreview->setWordWrap(true);
    // Room for the longest line (a size far beyond the format's own rate): the window keeps its size.
    lblPreview->setMinimumHeight(lblPreview->fontMetrics().lineSpacing() * 5);
    lblPreview->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    layout->addWidget(lblJob);
    layout->addSpacing(2);
    layout->addWidget(rbOff);
    layout->addLayout(sizeRow);
    layout->addWidget(lblPreview);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setFixedWidth(FormWidth);

    // Only rbFit's toggle is connected. In the exclusive group, checking either button toggles
    // rbFit, so this one handler covers a switch in both directions.
    connect(rbFit, &QRadioButton::toggled, this, [this] { ChoiceChanged(); });
    connect(seMegabytes, &QDoubleSpinBox::valueChanged, this, [this] {
        // Typing a size means fitting into it.
        if (!rbFit->isChecked()) rbFit->setChecked(true);
        ChoiceChanged();
    });
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TFitSizeForm::ShowModal(TVideoFile& AJob, const TFormat* AFormat,
                             std::optional<std::vector<TSourceTrack>> ATracks) {
    // The bindings exist only while the dialog runs. ChoiceChanged returns early while FJob is
    // null, so signals fired outside ShowModal leave the preview alone.
    FJob = &AJob;
    FFormat = AFormat;
    FTracks = std::move(ATracks);
    lblJob->setText(QString::fromStdString(FitSizeJobText(AJob, AFormat)));
    ShowChoice(FitSizeChoiceOf(AJob));
    const bool stored = exec() == QDialog::Accepted;
    // Cancel, or closing the window, leaves AJob.TargetSize as it was.
    if (stored) AJob.TargetSize = TargetSizeOf(Choice());
    FJob = nullptr;
    FFormat = nullptr;
    FTracks.reset();
    return stored;
}

void TFitSizeForm::showEvent(QShowEvent* AEvent) {
    // The size is adjusted before the frame geometry is read, so the centring uses the window's
    // current size.
    adjustSize();
    // Centred on the main window.
    if (QWidget* owner = parentWidget()) {
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(AEvent);
}

TFitSizeChoice TFitSizeForm::Choice() const { return {rbFit->isChecked(), seMegabytes->value()}; }

void TFitSizeForm::ShowChoice(const TFitSizeChoice& AChoice) {
    {
        // Blocking the spin box's signals keeps setValue from switching rbFit on, which would
        // override an off choice being shown.
        const QSignalBlocker blocker(seMegabytes);
        seMegabytes->setValue(AChoice.Megabytes);
    }
    (AChoice.On ? rbFit : rbOff)->setChecked(true);
    ChoiceChanged();
}

void TFitSizeForm::ChoiceChanged() {
    if (!FJob) return;
    // Tracks are passed only when they were probed; otherwise PreviewFitSize falls back to the
    // format's one track.
    const TFitSizePreview preview = PreviewFitSize(*FJob, FFormat, Choice(), FTracks ? &*FTracks : nullptr);
    lblPreview->setText(QString::fromStdString(preview.Text));
    // "OK" stays disabled while the choice is refused, so ShowModal can store only an acceptable
    // choice.
    btnOK->setEnabled(preview.Acceptable);
}

}  // namespace vidorra
