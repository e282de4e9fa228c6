/*
 * The Qt dialog over TracksEditing: it builds two track lists, the burn box and the buttons, fills
 * them from TracksView and reads them back through ChoiceOfControls. SetJob keeps the source's own
 * tracks and copies the job's subtitle files, merges both into FTracks and shows the job's choice.
 * A check or burn change recomputes the view but rewrites only the output column and enabled
 * state. Adding a file rebuilds the lists with the new track chosen. Only OKClick writes to the
 * job; Cancel leaves it as it was.
 */
#include "TracksForm.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "CodeLineMarks.h"
#include "JobProbe.h"
#include "SubtitleFiles.h"
#include "TracksEditing.h"

namespace vidorra {

namespace {

constexpr int FormWidth = 720;
constexpr int FormHeight = 430;
// tcCount is the column count; tcOutput is the last column, and it stretches.
enum TColumn { tcTrack, tcLanguage, tcCodec, tcChannels, tcTitle, tcDelay, tcOutput, tcCount };

QTreeWidget* TrackList(const char* AName, const char* AChannelsCaption, QWidget* AParent) {
    auto* list = new QTreeWidget(AParent);
    list->setObjectName(QString::fromLatin1(AName));
    list->setColumnCount(tcCount);
    list->setHeaderLabels({QStringLiteral("Track"), QStringLiteral("Language"), QStringLiteral("Codec"),
                           QString::fromLatin1(AChannelsCaption), QStringLiteral("Title"), QString::fromLatin1(DelayCaption),
                           QStringLiteral("In the output")});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setFocusPolicy(Qt::StrongFocus);
    QHeaderView* header = list->header();
    header->setStretchLastSection(true);
    header->setSectionsMovable(false);
    const int widths[] = {56, 72, 100, 64, 130, 84};
    // The six widths cover the columns before tcOutput, and the output column takes the rest
    // through setStretchLastSection.
    for (int c = 0; c < tcOutput; ++c) list->setColumnWidth(c, widths[c]);
    return list;
}

// A row that cannot be chosen (the track drawn into the picture) is disabled: the skin greys it.
void ShowEnabled(QTreeWidgetItem* AItem, bool AEnabled) {
    // Only ItemIsEnabled is toggled, so the check box flag survives.
    AItem->setFlags(AEnabled ? AItem->flags() | Qt::ItemIsEnabled : AItem->flags() & ~Qt::ItemIsEnabled);
}

void FillList(QTreeWidget* AList, const std::vector<TTrackRow>& ARows) {
    AList->clear();
    for (const TTrackRow& row : ARows) {
        auto* item = new QTreeWidgetItem(AList);
        // The delay column has no text (nullptr), because it holds a spin box.
        const std::string* texts[] = {&row.Number, &row.Language, &row.Codec, &row.Channels, &row.Title, nullptr, &row.Output};
        for (int c = 0; c < tcCount; ++c)
            if (texts[c]) item->setText(c, QString::fromStdString(*texts[c]));
        if (!row.Title.empty()) item->setToolTip(tcTitle, QString::fromStdString(row.Title));
        // The delay: milliseconds, positive plays the track later.
        auto* delay = new QSpinBox(AList);
        delay->setObjectName(QStringLiteral("spnDelay"));
        delay->setRange(-MaxTrackDelay, MaxTrackDelay);
        delay->setSingleStep(10);
        delay->setValue(row.Delay);
        delay->setToolTip(QStringLiteral("Milliseconds the track is moved: positive plays it later"));
        // No signal of the spin box is connected, so a delay change does not refresh the outputs;
        // Choice reads the value when it runs.
        AList->setItemWidget(item, tcDelay, delay);
        if (row.Default) item->setToolTip(tcTrack, QStringLiteral("played or shown by default"));
        item->setToolTip(tcOutput, QString::fromStdString(row.Output));
        // setFlags replaces every flag, so rows are checkable but not selectable. ShowEnabled then
        // adds ItemIsEnabled, and the check state is set last.
        item->setFlags(Qt::ItemIsUserCheckable);
        ShowEnabled(item, row.Enabled);
        item->setCheckState(tcTrack, row.Checked ? Qt::Checked : Qt::Unchecked);
    }
}

// Only the last column and the greyed row change while the user chooses: the rows and their checks stay.
void ShowOutputs(QTreeWidget* AList, const std::vector<TTrackRow>& ARows) {
    // Bounded by both counts, so a list and a view of different lengths do not overrun.
    for (int i = 0; i < AList->topLevelItemCount() && i < static_cast<int>(ARows.size()); ++i) {
        QTreeWidgetItem* item = AList->topLevelItem(i);
        item->setText(tcOutput, QString::fromStdString(ARows[i].Output));
        item->setToolTip(tcOutput, QString::fromStdString(ARows[i].Output));
        ShowEnabled(item, ARows[i].Enabled);
    }
}

// A row without a spin box counts as delay 0, so the vector stays one entry per row.
std::vector<int> Delays(const QTreeWidget* AList) {
    std::vector<int> delays;
    for (int i = 0; i < AList->topLevelItemCount(); ++i) {
        const auto* spin = qobject_cast<const QSpinBox*>(AList->itemWidget(AList->topLevelItem(i), tcDelay));
        delays.push_back(spin ? spin->value() : 0);
    }
    return delays;
}

std::vector<bool> Checks(const QTreeWidget* AList) {
    std::vector<bool> checks;
    for (int i = 0; i < AList->topLevelItemCount(); ++i)
        checks.push_back(AList->topLevelItem(i)->checkState(tcTrack) == Qt::Checked);
    return checks;
}

QGroupBox* Group(const char* ACaption, QWidget* AContent, QWidget* AParent) {
    auto* group = new QGroupBox(QString::fromLatin1(ACaption), AParent);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->addWidget(AContent);
    return group;
}

}  // namespace

TTracksForm::TTracksForm(QWidget* AParent) : QDialog(AParent) {
    setWindowTitle(QString::fromLatin1(TracksCaption));
    setObjectName(QStringLiteral("TTracksForm"));

    lblSource = new QLabel(this);
    lblSource->setObjectName(QStringLiteral("lblSource"));
    lblSource->setTextFormat(Qt::PlainText);
    lvAudio = TrackList("lvAudio", "Channels", this);
    lvSubtitles = TrackList("lvSubtitles", "Kind", this);
    cbBurn = new QComboBox(this);
    cbBurn->setObjectName(QStringLiteral("cbBurn"));
    cbBurn->setMinimumWidth(220);
    auto* burnLabel = new QLabel(QString::fromLatin1(BurnCaption), this);
    burnLabel->setBuddy(cbBurn);
    btnAddSubtitle = new QPushButton(QString::fromLatin1(AddSubtitleFileCaption), this);
    btnAddSubtitle->setObjectName(QStringLiteral("btnAddSubtitle"));
    // An empty path from ChooseSubtitleFile, or a ChooseSubtitleFile that is not set, adds
    // nothing.
    connect(btnAddSubtitle, &QPushButton::clicked, this, [this] {
        const std::string path = ChooseSubtitleFile ? ChooseSubtitleFile() : std::string();
        if (!path.empty()) AddSubtitleFile(path);
    });
    ChooseSubtitleFile = [this] {
        // chopped(3) drops the caption's "...". The dialog opens in the source's folder, so
        // "/films/a.mkv" gives "/films"; without a job it opens with no folder.
        return QFileDialog::getOpenFileName(this, QString::fromLatin1(AddSubtitleFileCaption).chopped(3),
                                            FJob ? QString::fromStdString(FJob->Source).section(QLatin1Char('/'), 0, -2)
                                                 : QString(),
                                            QString::fromStdString(SubtitleFileFilter()))
            .toStdString();
    };

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Check changes and burn changes both recompute the outputs through ControlsChanged.
    for (QTreeWidget* list : {lvAudio, lvSubtitles})
        connect(list, &QTreeWidget::itemChanged, this, [this] { ControlsChanged(); });
    connect(cbBurn, &QComboBox::currentIndexChanged, this, [this] { ControlsChanged(); });

    auto* burn = new QHBoxLayout;
    burn->addWidget(burnLabel);
    burn->addWidget(cbBurn);
    burn->addStretch(1);
    burn->addWidget(btnAddSubtitle);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(6);
    layout->addWidget(lblSource);
    layout->addWidget(Group("Audio", lvAudio, this), 1);
    layout->addWidget(Group("Subtitles", lvSubtitles, this), 1);
    layout->addLayout(burn);
    layout->addLayout(buttons);
    setFixedSize(FormWidth, FormHeight);
}

// SetJob runs before exec so the window shows this job; the result is exec's.
int TTracksForm::ShowModal(TVideoFile& AJob, const std::vector<TSourceTrack>& ATracks, const TFormat& AFormat) {
    SetJob(AJob, ATracks, AFormat);
    return exec();
}

void TTracksForm::SetJob(TVideoFile& AJob, const std::vector<TSourceTrack>& ATracks, const TFormat& AFormat) {
    FJob = &AJob;
    FSourceTracks.clear();
    // Tracks with a nonzero File are dropped; WithSubtitleFiles rebuilds them from FFiles, in
    // SetJob and again after each added file.
    for (const TSourceTrack& track : ATracks)
        if (track.File == 0) FSourceTracks.push_back(track);
    FFiles = AJob.SubtitleFiles;
    FTracks = WithSubtitleFiles(FSourceTracks, FFiles);
    FFormat = AFormat;
    ShowChoice(AJob.Tracks);
}

TTrackChoice TTracksForm::Choice() const {
    return ChoiceOfControls(Checks(lvAudio), Checks(lvSubtitles), cbBurn->currentIndex(), Delays(lvAudio),
                            Delays(lvSubtitles));
}

// Probes into a scratch TVideoFile holding the window's files, so the job itself changes only on
// OK. On failure, nothing in the window changes, and a Reporter, if set, gets the problem.
bool TTracksForm::AddSubtitleFile(const std::string& APath) {
    if (!FJob) return false;
    TVideoFile files;  // the window's files, checked and probed as the job's
    files.SubtitleFiles = FFiles;
    std::string error;
    if (!vidorra::AddSubtitleFile(files, APath, "", FDecoder, error)) {
        if (Reporter) Reporter->ReportError(SubtitleFileProblem(APath, error), CLM_AddSubtitleFile);
        return false;
    }
    // The choice is read before FTracks changes, while the controls still match the old rows. The
    // last track of the rebuilt list is then added to it.
    const TTrackChoice choice = Choice();
    FFiles = std::move(files.SubtitleFiles);
    FTracks = WithSubtitleFiles(FSourceTracks, FFiles);
    ShowChoice(WithAddedSubtitle(choice, FTracks.back().Number));
    return true;
}

// FFilling is set while the lists and combo box are refilled, so the itemChanged and
// currentIndexChanged signals this raises do not run ControlsChanged on half-built lists.
void TTracksForm::ShowChoice(const TTrackChoice& AChoice) {
    if (!FJob) return;
    const TTracksView view = TracksView(*FJob, FFormat, FTracks, AChoice);
    FFilling = true;
    lblSource->setText(QString::fromStdString(view.Heading));
    FillList(lvAudio, view.Audio);
    FillList(lvSubtitles, view.Subtitles);
    cbBurn->clear();
    for (const std::string& item : view.BurnItems) cbBurn->addItem(QString::fromStdString(item));
    cbBurn->setCurrentIndex(view.BurnIndex);
    cbBurn->setEnabled(view.BurnEnabled);
    FFilling = false;
}

// The lists are not refilled, so checks and spin boxes keep their state. FFilling is set because
// setText and setFlags raise itemChanged again.
void TTracksForm::ControlsChanged() {
    if (FFilling || !FJob) return;
    const TTracksView view = TracksView(*FJob, FFormat, FTracks, Choice());
    FFilling = true;
    ShowOutputs(lvAudio, view.Audio);
    ShowOutputs(lvSubtitles, view.Subtitles);
    FFilling = false;
}

// Without a job, OK only closes the window.
void TTracksForm::OKClick() {
    if (FJob) {
        FJob->Tracks = Choice();
        FJob->SubtitleFiles = FFiles;
    }
    accept();
}

}  // namespace vidorra
