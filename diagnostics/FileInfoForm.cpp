#include "FileInfoForm.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vidorra {

namespace {
constexpr int FormWidth = 360;
constexpr int FormHeight = 370;  // the client height on every show

QLabel* ValueLabel(const char* AName, QWidget* AParent) {
    auto* label = new QLabel(AParent);
    label->setObjectName(QString::fromLatin1(AName));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}
}  // namespace

TFileInfoForm::TFileInfoForm(QWidget* AParent) : QDialog(AParent) {
    setWindowTitle(QStringLiteral("File Information"));
    setObjectName(QStringLiteral("TFileInfoForm"));

    lblFileName = ValueLabel("lblFileName", this);
    lblFileName->setWordWrap(true);
    lblMediaLength = ValueLabel("lblMediaLength", this);
    lblResolution = ValueLabel("lblResolution", this);
    lblVideoBitRate = ValueLabel("lblVideoBitRate", this);
    lblFrameRate = ValueLabel("lblFrameRate", this);
    lblSampleRate = ValueLabel("lblSampleRate", this);
    lblChannels = ValueLabel("lblChannels", this);
    lblAudioBitRate = ValueLabel("lblAudioBitRate", this);

    auto* file = new QFormLayout;
    file->addRow(QStringLiteral("File name:"), lblFileName);
    file->addRow(QStringLiteral("Media Length:"), lblMediaLength);

    auto* video = new QGroupBox(QStringLiteral("Video"), this);
    auto* videoRows = new QFormLayout(video);
    videoRows->addRow(QStringLiteral("Resolution:"), lblResolution);
    videoRows->addRow(QStringLiteral("Bit Rate:"), lblVideoBitRate);
    videoRows->addRow(QStringLiteral("Frame Rate:"), lblFrameRate);

    auto* audio = new QGroupBox(QStringLiteral("Audio"), this);
    auto* audioRows = new QFormLayout(audio);
    audioRows->addRow(QStringLiteral("Sample Rate:"), lblSampleRate);
    audioRows->addRow(QStringLiteral("Channels:"), lblChannels);
    audioRows->addRow(QStringLiteral("Bit Rate:"), lblAudioBitRate);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addLayout(file);
    layout->addWidget(video);
    layout->addWidget(audio);
    layout->addStretch(1);
    layout->addLayout(buttons);
    setFixedSize(FormWidth, FormHeight);  // not resizable
}

void TFileInfoForm::ShowTexts(const TFileInfoTexts& ATexts) {
    FTexts = ATexts;
    const std::pair<QLabel*, const std::string*> fields[] = {
        {lblFileName, &ATexts.FileName},       {lblMediaLength, &ATexts.MediaLength},
        {lblResolution, &ATexts.Resolution},   {lblVideoBitRate, &ATexts.VideoBitRate},
        {lblFrameRate, &ATexts.FrameRate},     {lblSampleRate, &ATexts.SampleRate},
        {lblChannels, &ATexts.Channels},       {lblAudioBitRate, &ATexts.AudioBitRate},
    };
    for (const auto& [label, text] : fields) label->setText(QString::fromStdString(*text));
}

void TFileInfoForm::showEvent(QShowEvent* AEvent) {
    setFixedSize(FormWidth, FormHeight);
    QDialog::showEvent(AEvent);
}

}  // namespace vidorra
