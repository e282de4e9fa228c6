/*
 * Builds and runs a modal dialog that shows the current format's video and audio settings in combo
 * boxes, plus a loudness target for the current job. ShowModal binds the job list for the length
 * of exec; showEvent fills the boxes from SettingsOnShow and the loudness row from the jobs, and
 * Default refills them from the format alone. OK first checks the loudness choice, then hands the
 * boxes read back by ReadBoxes to StoreSettings, stores the loudness, calls OnJobsChanged and
 * closes. A failed check shows a warning and leaves the dialog open. FBoxes ties each combo box to
 * its slot in TSettingsBoxes by position.
 */
#include "SettingsForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "Catalogue.h"

namespace vidorra {

namespace {

constexpr int BoxWidth = 160;

QComboBox* NewBox(const char* AName, QWidget* AParent) {
    auto* box = new QComboBox(AParent);
    box->setObjectName(QString::fromLatin1(AName));
    box->setMinimumWidth(BoxWidth);
    box->setMaxVisibleItems(12);
    return box;
}

constexpr const char* LoudnessToolTip =
    "Measures every sound track first and brings it to this loudness, with true peaks at most -1 dBTP";

// The current format, or an empty one (every box empty) when the catalogue has none.
const TFormat& CurrentFormat(const TCatalogue& ACatalogue) {
    // A function-local static, so the returned reference stays valid after the call even when no
    // current format exists.
    static const TFormat none;
    const TFormat* format = ACatalogue.Format(ACatalogue.CurrentProfileIndex, ACatalogue.CurrentFormatIndex);
    return format ? *format : none;
}

}  // namespace

Tsettingsform::Tsettingsform(TCatalogue& ACatalogue, TErrorReporter& AReporter, QWidget* AParent)
    : QDialog(AParent), FCatalogue(ACatalogue), FReporter(AReporter) {
    setWindowTitle(QStringLiteral("Profile Settings"));
    setObjectName(QStringLiteral("Tsettingsform"));
    // Modal and run through exec in ShowModal, so the caller waits for OK or Cancel.
    setModal(true);

    edProfile = new QLineEdit(this);
    edProfile->setObjectName(QStringLiteral("edProfile"));
    edProfile->setReadOnly(true);
    edProfile->setFocusPolicy(Qt::ClickFocus);  // the first box to type in is the resolution

    cmbVideoResolution = NewBox("cmbVideoResolution", this);
    cmbVideoResolution->setEditable(true);
    cmbVideoResolution->setInsertPolicy(QComboBox::NoInsert);  // a typed size is not added to the list
    cmbVideoEncoder = NewBox("cmbVideoEncoder", this);
    cmbVideoFrameRate = NewBox("cmbVideoFrameRate", this);
    cmbVideoBitRate = NewBox("cmbVideoBitRate", this);
    cmbAudioEncoder = NewBox("cmbAudioEncoder", this);
    cmbSampleRate = NewBox("cmbSampleRate", this);
    cmbChannel = NewBox("cmbChannel", this);
    cmbAudioBitRate = NewBox("cmbAudioBitRate", this);
    cmbLoudness = NewBox("cmbLoudness", this);
    // The loudness box keeps this fixed list: it is not in FBoxes, so ShowBoxes never clears it.
    for (const std::string& label : LoudnessLabels()) cmbLoudness->addItem(QString::fromStdString(label));
    cmbLoudness->setToolTip(QString::fromLatin1(LoudnessToolTip));
    // "Other...": a target typed in LUFS beside the box.
    edLoudness = new QLineEdit(this);
    edLoudness->setObjectName(QStringLiteral("edLoudness"));
    edLoudness->setFixedWidth(52);
    edLoudness->setPlaceholderText(QStringLiteral("-24"));
    edLoudness->setToolTip(QStringLiteral("A target from -40 to -5 LUFS, whole or with one decimal"));
    // The typed field is usable only while the box itself is enabled and shows Other; focus moves
    // to it only while the dialog is visible.
    connect(cmbLoudness, &QComboBox::currentIndexChanged, this, [this](int AIndex) {
        edLoudness->setEnabled(cmbLoudness->isEnabled() && AIndex == LoudnessOtherIndex);
        if (AIndex == LoudnessOtherIndex && isVisible()) edLoudness->setFocus();
    });
    // The order must match the slot order of TSettingsBoxes::Boxes (sbCount entries), since
    // showEvent, ShowBoxes and ReadBoxes index both with the same i.
    FBoxes = {cmbVideoResolution, cmbVideoEncoder, cmbVideoFrameRate, cmbVideoBitRate,
              cmbAudioEncoder,    cmbSampleRate,   cmbChannel,        cmbAudioBitRate};

    auto* video = new QGroupBox(QStringLiteral("Video"), this);
    auto* videoRows = new QFormLayout(video);
    videoRows->addRow(QStringLiteral("Resolution:"), cmbVideoResolution);
    videoRows->addRow(QStringLiteral("Encoder:"), cmbVideoEncoder);
    videoRows->addRow(QStringLiteral("Frame Rate:"), cmbVideoFrameRate);
    videoRows->addRow(QStringLiteral("Bit Rate:"), cmbVideoBitRate);

    auto* audio = new QGroupBox(QStringLiteral("Audio"), this);
    auto* audioRows = new QFormLayout(audio);
    audioRows->addRow(QStringLiteral("Encoder:"), cmbAudioEncoder);
    audioRows->addRow(QStringLiteral("Sample Rate:"), cmbSampleRate);
    audioRows->addRow(QStringLiteral("Channels:"), cmbChannel);
    audioRows->addRow(QStringLiteral("Bit Rate:"), cmbAudioBitRate);
    auto* loudness = new QHBoxLayout;
    loudness->setSpacing(4);
    loudness->addWidget(cmbLoudness, 1);
    loudness->addWidget(edLoudness);
    loudness->addWidget(new QLabel(QStringLiteral("LUFS"), this));
    audioRows->addRow(QStringLiteral("Loudness:"), loudness);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnDefault = new QPushButton(QStringLiteral("Default"), this);
    btnDefault->setObjectName(QStringLiteral("btnDefault"));
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Default refills the boxes from the current format and restores the job's loudness, but keeps
    // each box's enabled state and hint from showEvent.
    connect(btnDefault, &QPushButton::clicked, this, [this] {
        FillSettings();
        ShowLoudness();
    });

    // btnOKClick calls this only when it is set, so an emptied callback makes the warnings silent
    // while the dialog still stays open.
    ShowWarning = [this](const std::string& AText) {
        QMessageBox::warning(this, QStringLiteral("Warning"), QString::fromStdString(AText), QMessageBox::Ok);
    };

    auto* profile = new QHBoxLayout;
    profile->addWidget(new QLabel(QStringLiteral("Profile:"), this));
    profile->addWidget(edProfile, 1);

    auto* groups = new QHBoxLayout;
    groups->addWidget(video);
    groups->addWidget(audio);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDefault);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addLayout(profile);
    layout->addLayout(groups);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // not resizable
}

int Tsettingsform::ShowModal(TJobList& AJobs) {
    // FJobs points at the caller's list only during exec; afterwards it points at FNoJobs again
    // rather than at a list that may no longer exist.
    FJobs = &AJobs;
    const int result = exec();
    FJobs = &FNoJobs;
    return result;
}

void Tsettingsform::showEvent(QShowEvent* AEvent) {
    // SettingsOnShow supplies the labels and selections plus each box's enabled state and hint;
    // the last two are applied only here, not in ShowBoxes, so Default leaves them as they are.
    const TSettingsBoxes boxes = SettingsOnShow(CurrentFormat(FCatalogue));
    ShowBoxes(boxes);
    for (int i = 0; i < sbCount; ++i) {
        const TSettingBoxState& state = boxes.Boxes[static_cast<std::size_t>(i)];
        FBoxes[static_cast<std::size_t>(i)]->setEnabled(state.Enabled);
        FBoxes[static_cast<std::size_t>(i)]->setToolTip(QString::fromStdString(state.Hint));
    }
    ShowLoudness();
    QDialog::showEvent(AEvent);
}

void Tsettingsform::ShowLoudness() {
    const int job = JobIndex();
    const double target = ShownLoudness(*FJobs, job);
    const std::string hint = LoudnessHint(CurrentFormat(FCatalogue));
    // The loudness box is enabled only for an existing current job and a format with an empty
    // loudness hint; a non-empty hint is shown as its tooltip instead.
    cmbLoudness->setEnabled(job >= 0 && job < static_cast<int>(FJobs->size()) && hint.empty());
    cmbLoudness->setToolTip(hint.empty() ? QString::fromLatin1(LoudnessToolTip) : QString::fromStdString(hint));
    cmbLoudness->setCurrentIndex(LoudnessChoiceIndex(target));
    edLoudness->setText(QString::fromStdString(LoudnessTypedText(target)));
    // setCurrentIndex emits currentIndexChanged only when the index changes, so the typed field's
    // enabled state is set directly as well.
    edLoudness->setEnabled(cmbLoudness->isEnabled() && cmbLoudness->currentIndex() == LoudnessOtherIndex);
}

void Tsettingsform::FillSettings() {
    TSettingsBoxes boxes;
    vidorra::FillSettings(CurrentFormat(FCatalogue), boxes);
    ShowBoxes(boxes);
}

void Tsettingsform::ShowBoxes(const TSettingsBoxes& ABoxes) {
    edProfile->setText(QString::fromStdString(ABoxes.ProfileTitle));
    for (int i = 0; i < sbCount; ++i) {
        QComboBox* box = FBoxes[static_cast<std::size_t>(i)];
        const TSettingBoxState& state = ABoxes.Boxes[static_cast<std::size_t>(i)];
        box->clear();
        for (const std::string& label : state.Labels) box->addItem(QString::fromStdString(label));
        box->setCurrentIndex(state.Selected);
        // For the editable resolution box the text is set after the selection, so a typed size
        // that matches no label is kept.
        if (box->isEditable()) box->setEditText(QString::fromStdString(state.Text));
    }
}

TSettingsBoxes Tsettingsform::ReadBoxes() const {
    TSettingsBoxes boxes;
    for (int i = 0; i < sbCount; ++i) {
        const QComboBox* box = FBoxes[static_cast<std::size_t>(i)];
        TSettingBoxState& state = boxes.Boxes[static_cast<std::size_t>(i)];
        // Only Selected, Text and Enabled are read back; Labels stays empty in the result.
        state.Selected = box->currentIndex();
        state.Text = box->currentText().toStdString();
        state.Enabled = box->isEnabled();
    }
    return boxes;
}

void Tsettingsform::btnOKClick() {
    // A typed loudness is checked first: nothing is stored while it is no target.
    std::optional<double> loudness;
    if (cmbLoudness->isEnabled()) {
        loudness = LoudnessOfChoice(cmbLoudness->currentIndex(), edLoudness->text().toStdString());
        // An empty result means the choice or typed text is no target: a warning shows and focus
        // goes to the typed field.
        if (!loudness) {
            if (ShowWarning) ShowWarning(InvalidLoudnessWarning);
            edLoudness->setFocus();
            return;  // the window stays open
        }
    }
    // Only InvalidResolution keeps the dialog open; any other result goes on to the loudness and
    // closing.
    if (StoreSettings(ReadBoxes(), FCatalogue, *FJobs, FReporter) == TStoreResult::InvalidResolution) {
        if (ShowWarning) ShowWarning(InvalidResolutionWarning);
        return;  // the window stays open
    }
    // A disabled loudness box leaves loudness empty, so nothing is stored for it; an unset
    // ApplyToAll callback counts as not applying to all.
    if (loudness) StoreLoudness(*loudness, *FJobs, JobIndex(), ApplyToAll && ApplyToAll());
    if (OnJobsChanged) OnJobsChanged();
    // accept ends exec in ShowModal, which then returns QDialog::Accepted.
    accept();
}

}  // namespace vidorra
