/*
 * Builds the fixed-size file information dialog: eight selectable plain-text value labels in a
 * form beside a track list, with a centred OK button that accepts. ShowTexts copies a
 * TFileInfoTexts into the labels and the list and keeps the copy for Texts(); showEvent pins the
 * size again each time the dialog opens.
 */
#include "FileInfoForm.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vidorra {

namespace {
// The two column widths also serve as the layout's stretch factors, so spare width splits 360:300;
// together they fix the form at 660 pixels wide.
constexpr int InfoWidth = 360;  // the file's properties
constexpr int TracksWidth = 300;  // the list of tracks beside them
constexpr int FormWidth = InfoWidth + TracksWidth;
constexpr int FormHeight = 370;  // the client height on every show

// Plain text keeps a file name with markup characters literal, and mouse selection lets the user
// copy any value; each caller passes the name of the member the label is stored in.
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
    // Only the file name wraps, so a long name takes more lines instead of running past the fixed
    // width.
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
    // Default button, so Enter in the dialog accepts it.
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addStretch(1);

    lbTracks = new QListWidget(this);
    lbTracks->setObjectName(QStringLiteral("lbTracks"));
    // The track list is read-only information: nothing can be selected, and long track
    // descriptions wrap within their column.
    lbTracks->setSelectionMode(QAbstractItemView::NoSelection);
    lbTracks->setWordWrap(true);
    auto* tracks = new QGroupBox(QStringLiteral("Tracks"), this);
    auto* trackRows = new QVBoxLayout(tracks);
    trackRows->addWidget(lbTracks);

    auto* info = new QVBoxLayout;
    info->setSpacing(10);
    info->addLayout(file);
    info->addWidget(video);
    info->addWidget(audio);
    info->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(14);
    columns->addLayout(info, InfoWidth);
    columns->addWidget(tracks, TracksWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);
    layout->addLayout(columns, 1);
    layout->addLayout(buttons);
    // A fixed size sets both minimum and maximum, so the layout cannot grow the dialog past
    // 660x370.
    setFixedSize(FormWidth, FormHeight);  // not resizable
}

void TFileInfoForm::ShowTexts(const TFileInfoTexts& ATexts) {
    // Texts() returns this copy; editing it through that reference does not change the labels.
    FTexts = ATexts;
    const std::pair<QLabel*, const std::string*> fields[] = {
        {lblFileName, &ATexts.FileName},       {lblMediaLength, &ATexts.MediaLength},
        {lblResolution, &ATexts.Resolution},   {lblVideoBitRate, &ATexts.VideoBitRate},
        {lblFrameRate, &ATexts.FrameRate},     {lblSampleRate, &ATexts.SampleRate},
        {lblChannels, &ATexts.Channels},       {lblAudioBitRate, &ATexts.AudioBitRate},
    };
    for (const auto& [label, text] : fields) label->setText(QString::fromStdString(*text));
    // Cleared before refilling, so a file's tracks never mix with the previous file's; a file
    // without tracks gets one placeholder line instead of an empty box.
    lbTracks->clear();
    for (const std::string& line : ATexts.Tracks) lbTracks->addItem(QString::fromStdString(line));
    if (ATexts.Tracks.empty()) lbTracks->addItem(QStringLiteral("no audio or subtitle track"));
}

// Re-applies the fixed 660x370 size before each show, so every show starts at that size whatever
// was set while hidden.
void TFileInfoForm::showEvent(QShowEvent* AEvent) {
    setFixedSize(FormWidth, FormHeight);
    QDialog::showEvent(AEvent);
}

}  // namespace vidorra
