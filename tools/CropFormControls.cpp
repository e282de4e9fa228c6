// The crop window's controls: their creation, places and wiring, and the wiring of its two players'
// events. What they do is in CropForm.cpp.
#include "CropForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QValidator>
#include <QVBoxLayout>

#include <optional>


#include "CropDetection.h"
#include "CropEditing.h"
#include "CropSelectionWidgets.h"
#include "FFPlay.h"
#include "FFUtils.h"
#include "PlayerHost.h"
#include "Skin.h"
#include "vf_eq.h"

namespace vidorra {

namespace {

// Both previews, the right frame with its inner panels and the two settings columns all take this
// size, so the two previews and the columns under them line up.
constexpr int PreviewWidth = 319;
constexpr int PreviewHeight = 222;
// CropBox gives every crop box the range 0..EditMaximum; TCropValueBox clamps typed numbers to
// whatever range a box has at that moment.
constexpr int EditMaximum = 5000;  // until a file is opened

// With an auto-filled black Window colour, the panel paints black wherever no child covers it.
QFrame* BlackPanel(QWidget* AParent) {
    auto* panel = new QFrame(AParent);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::black);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    return panel;
}

// A crop box whose typed value counts as it is typed (the selection and the output preview
// follow each key), held within the box's range: a number past the maximum becomes the maximum
// instead of being refused half-typed.
class TCropValueBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    // Empty text or a lone sign is Intermediate, so the user can keep typing. Anything else either
    // becomes a number through TypedCropValue or is refused. Returning Acceptable for each number
    // lets the spin box take the value on every key.
    QValidator::State validate(QString& AText, int& APosition) const override {
        const QString typed = AText.trimmed();
        if (typed.isEmpty() || typed == QLatin1String("-") || typed == QLatin1String("+"))
            return QValidator::Intermediate;  // on the way to a number
        // TypedCropValue decides from the trimmed text and the box's current range; an empty
        // result refuses the keystroke outright, so the box keeps its previous text.
        const std::optional<int> value = TypedCropValue(typed.toStdString(), minimum(), maximum());
        if (!value) return QValidator::Invalid;
        const QString text = QString::number(*value);
        // The text is rewritten only when it differs from what was typed, for example a clamped
        // number. An ordinary keystroke then keeps the cursor where the user put it, while a
        // rewritten one moves the cursor to the end.
        if (text != AText) {
            AText = text;
            APosition = static_cast<int>(text.size());
        }
        return QValidator::Acceptable;
    }
};

// Each crop box is a TCropValueBox, so a typed digit already changes the value and reaches
// EditChanged through valueChanged.
QSpinBox* CropBox(QWidget* AParent, const char* AName) {
    auto* box = new TCropValueBox(AParent);
    box->setObjectName(QString::fromLatin1(AName));
    box->setRange(0, EditMaximum);
    return box;
}

// The range is -100..100 with 0 in the middle; ConnectControls passes the value unchanged to the
// live value that the right preview's filters read. A page step moves the bar by 10.
QSlider* AdjustmentBar(QWidget* AParent, const char* AName) {
    auto* bar = new QSlider(Qt::Horizontal, AParent);
    bar->setObjectName(QString::fromLatin1(AName));
    bar->setRange(-100, 100);
    bar->setValue(0);
    bar->setPageStep(10);
    return bar;
}

// With autoDefault off, a focused button does not become the dialog's default, so Enter stays with
// btnOK, the one default set in BuildControls.
QPushButton* Button(const QString& ACaption, const char* AName, QWidget* AParent) {
    auto* button = new QPushButton(ACaption, AParent);
    button->setObjectName(QString::fromLatin1(AName));
    button->setAutoDefault(false);
    return button;
}

}  // namespace

// The players must already exist, because both preview hosts are handed FPlayer1 and FPlayer2
// here.
void TCropForm::BuildControls() {
    // Left: the original picture with the selection over it.
    panPreview1 = new TPlayerHost(this);
    panPreview1->setObjectName(QStringLiteral("panPreview1"));
    panPreview1->setFixedSize(PreviewWidth, PreviewHeight);
    panPreview1->SetPlayer(FPlayer1.get());
    // The lines and handles are children of panPreview1, so they lie over the left picture. The
    // handles are created after the lines, so as later siblings they stack above them.
    for (int i = 0; i < CropLineCount; ++i) Lines[i] = new TDottedLine(panPreview1);
    // Entry i names Handles[i], which is made from static_cast<TCropHandle>(i), so this table must
    // follow the TCropHandle order.
    static const char* const handleNames[CropHandleCount] = {"szLeftTop",      "szRightBottom", "szLeftBottom",
                                                             "szRightTop",     "szTopMiddle",   "szBottomMiddle",
                                                             "szLeftMiddle",   "szRightMiddle"};
    for (int i = 0; i < CropHandleCount; ++i) {
        Handles[i] = new TCropHandleWidget(static_cast<TCropHandle>(i), panPreview1);
        Handles[i]->setObjectName(QString::fromLatin1(handleNames[i]));
    }

    // Right: the frame, the clipping panel and the enlarged picture inside it.
    Panel1 = BlackPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedSize(PreviewWidth, PreviewHeight);
    // Panel2 and panPreview2 start out covering the whole frame. Being children of Panel1, they
    // are clipped to it, so a surface larger than the frame shows only the part inside it.
    Panel2 = BlackPanel(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 0, PreviewWidth, PreviewHeight);
    panPreview2 = new TPlayerHost(Panel2);
    panPreview2->setObjectName(QStringLiteral("panPreview2"));
    panPreview2->setGeometry(0, 0, PreviewWidth, PreviewHeight);
    panPreview2->SetPlayer(FPlayer2.get());

    const TSkin skin(FFolders.SkinFolder);
    btnPlay = Button(QStringLiteral("Play full video"), "btnPlay", this);
    btnPause = Button(QStringLiteral("Pause"), "btnPause", this);
    btnStop = Button(QStringLiteral("Stop"), "btnStop", this);
    const std::pair<QPushButton*, const char*> pictures[] = {
        {btnPlay, "play.png"}, {btnPause, "pause.png"}, {btnStop, "stop.png"}};
    for (const auto& [button, file] : pictures) {
        const QImage picture = skin.Picture(file);
        // If the skin has no such picture, the button keeps only its caption.
        if (!picture.isNull()) button->setIcon(QIcon(QPixmap::fromImage(picture)));
    }
    // Play and Pause are checkable so that they can show pressed; TCropPlayback's answers decide
    // when they do.
    btnPlay->setCheckable(true);
    btnPause->setCheckable(true);
    videotrackbar = new QSlider(Qt::Horizontal, this);
    videotrackbar->setObjectName(QStringLiteral("videotrackbar"));

    cmbAspectRatio = new QComboBox(this);
    cmbAspectRatio->setObjectName(QStringLiteral("cmbAspectRatio"));
    // The list's indices are positions in AspectRatioItems, and AspectChanged receives these
    // indices.
    for (const std::string& item : AspectRatioItems()) cmbAspectRatio->addItem(QString::fromStdString(item));
    edLeft = CropBox(this, "edLeft");
    edTop = CropBox(this, "edTop");
    edWidth = CropBox(this, "edWidth");
    edHeight = CropBox(this, "edHeight");

    chkBrightness = new QCheckBox(QStringLiteral("Brightness"), this);
    chkContrast = new QCheckBox(QStringLiteral("Contrast"), this);
    chkSaturation = new QCheckBox(QStringLiteral("Saturation"), this);
    tbBrightness = AdjustmentBar(this, "tbBrightness");
    tbContrast = AdjustmentBar(this, "tbContrast");
    tbSaturation = AdjustmentBar(this, "tbSaturation");

    btnReset = Button(QStringLiteral("Reset All"), "btnReset", this);
    btnDetect = Button(QString::fromLatin1(DetectCaption), "btnDetect", this);
    btnDetect->setToolTip(QString::fromLatin1(DetectHint));
    btnApply = Button(QStringLiteral("Apply"), "btnApply", this);
    btnOK = Button(QStringLiteral("OK"), "btnOK", this);
    btnOK->setDefault(true);
    btnCancel = Button(QStringLiteral("Cancel"), "btnCancel", this);

    // Layout: the two previews side by side, the playback row under both, the crop values under
    // the left preview and the adjustments under the right one, the buttons at the bottom.
    auto* previews = new QGridLayout;
    // Row 0 holds the captions and row 1 the two previews; column 0 is the original and column 1
    // the output.
    previews->setHorizontalSpacing(14);
    previews->setVerticalSpacing(3);
    previews->addWidget(new QLabel(QStringLiteral("Original Preview"), this), 0, 0);
    previews->addWidget(new QLabel(QStringLiteral("Output Preview"), this), 0, 1);
    previews->addWidget(panPreview1, 1, 0);
    previews->addWidget(Panel1, 1, 1);

    auto* playback = new QHBoxLayout;
    playback->addWidget(btnPlay);
    playback->addWidget(btnPause);
    playback->addWidget(btnStop);
    playback->addSpacing(8);
    playback->addWidget(videotrackbar, 1);

    // Under the original: the selection in source pixels. Under the output: its aspect and the
    // adjustments.
    auto* crop = new QGridLayout;
    crop->setHorizontalSpacing(8);
    crop->setVerticalSpacing(6);
    // The order of the pairs gives rows 0 to 3: left, top, width, height.
    const std::pair<const char*, QSpinBox*> boxes[] = {{"Crop area left:", edLeft},
                                                       {"Crop area top:", edTop},
                                                       {"Crop area width:", edWidth},
                                                       {"Crop area height:", edHeight}};
    int row = 0;
    for (const auto& [caption, box] : boxes) {
        crop->addWidget(new QLabel(QString::fromLatin1(caption), this), row, 0);
        crop->addWidget(box, row, 1);
        ++row;
    }
    crop->setColumnStretch(2, 1);

    auto* adjustments = new QGridLayout;
    adjustments->setHorizontalSpacing(8);
    adjustments->setVerticalSpacing(6);
    adjustments->addWidget(new QLabel(QStringLiteral("Aspect Ratio:"), this), 0, 0);
    adjustments->addWidget(cmbAspectRatio, 0, 1);
    const std::pair<QCheckBox*, QSlider*> rows[] = {
        {chkBrightness, tbBrightness}, {chkContrast, tbContrast}, {chkSaturation, tbSaturation}};
    // The row count starts again at 1, because row 0 holds the aspect list.
    row = 1;
    for (const auto& [box, bar] : rows) {
        adjustments->addWidget(box, row, 0);
        adjustments->addWidget(bar, row, 1);
        ++row;
    }
    adjustments->setColumnStretch(1, 1);

    auto* settings = new QHBoxLayout;
    settings->setSpacing(14);
    // Each column is PreviewWidth wide, and the spacing of 14 equals the previews' horizontal
    // spacing. Each column therefore starts exactly under its preview, and AlignTop keeps the
    // shorter column at the top.
    auto* cropColumn = new QWidget(this);
    cropColumn->setFixedWidth(PreviewWidth);
    cropColumn->setLayout(crop);
    crop->setContentsMargins(0, 0, 0, 0);
    auto* adjustmentColumn = new QWidget(this);
    adjustmentColumn->setFixedWidth(PreviewWidth);
    adjustmentColumn->setLayout(adjustments);
    adjustments->setContentsMargins(0, 0, 0, 0);
    settings->addWidget(cropColumn, 0, Qt::AlignTop);
    settings->addWidget(adjustmentColumn, 0, Qt::AlignTop);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnReset);
    buttons->addWidget(btnDetect);
    buttons->addStretch(1);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    layout->addLayout(previews);
    layout->addLayout(playback);
    layout->addLayout(settings);
    layout->addSpacing(4);
    layout->addLayout(buttons);
    // With SetFixedSize, the layout fixes the dialog at its size hint.
    layout->setSizeConstraint(QLayout::SetFixedSize);  // not resizable
}

void TCropForm::ConnectControls() {
    connect(btnPlay, &QPushButton::clicked, this, [this] { PlayButtonClick(); });
    connect(btnPause, &QPushButton::clicked, this, [this] { PauseButtonClick(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { StopButtonClick(); });
    // "Reset All" is CropAreaToEdits with AIsReset set.
    connect(btnReset, &QPushButton::clicked, this, [this] { CropAreaToEdits(true, false); });
    connect(btnDetect, &QPushButton::clicked, this, [this] { DetectButtonClick(); });
    connect(btnApply, &QPushButton::clicked, this, [this] { ApplyButtonClick(); });
    // The job is written before the dialog closes; accept() ends the showing through the
    // overridden done().
    connect(btnOK, &QPushButton::clicked, this, [this] {
        ApplyButtonClick();
        accept();
    });
    // Cancel closes without writing the job.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Every value change reaches EditChanged, including those the window makes itself;
    // FProgrammaticChange counts the latter.
    for (QSpinBox* box : {edLeft, edTop, edWidth, edHeight})
        connect(box, &QSpinBox::valueChanged, this, [this] { EditChanged(); });
    connect(cmbAspectRatio, &QComboBox::currentIndexChanged, this, [this](int AIndex) { AspectChanged(AIndex); });

    // Each tuple ties an adjustment's check box, its bar and the live value the bar drives.
    const std::tuple<QCheckBox*, QSlider*, TLiveValue*> adjustments[] = {
        {chkBrightness, tbBrightness, &FBrightness},
        {chkContrast, tbContrast, &FContrast},
        {chkSaturation, tbSaturation, &FSaturation}};
    for (const auto& [box, bar, value] : adjustments) {
        // The right preview shows the new value from its next picture on.
        connect(bar, &QSlider::valueChanged, this, [value = value](int AValue) { value->SetValue(AValue); });
        // Pressing a bar calls TrackBarPressed with the check box of that row.
        connect(bar, &QSlider::sliderPressed, this, [this, box = box] { TrackBarPressed(box); });
        // Unchecking sets the bar to 0. The valueChanged connection above then also sets the live
        // value to 0, so the preview loses that adjustment.
        connect(box, &QCheckBox::toggled, this, [bar = bar](bool AChecked) {
            if (!AChecked) bar->setValue(0);
        });
    }

    // FSeeking marks the thumb as held, from the press to the release.
    connect(videotrackbar, &QSlider::sliderPressed, this, [this] { FSeeking = true; });
    connect(videotrackbar, &QSlider::sliderReleased, this, [this] {
        // The seek happens only if the left button is no longer down at release; either way
        // FSeeking ends here.
        if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) SeekToBar();
        FSeeking = false;
    });
    // A click on the groove or a key moves the bar without a drag: both players seek once it has
    // taken its new value (else the next position report would move it back).
    connect(videotrackbar, &QSlider::actionTriggered, this, [this](int AAction) {
        // Drag moves are left to the release handler, and a held thumb or a no-op action needs no
        // seek. The remaining actions, steps and jumps from groove clicks or keys, do seek.
        if (AAction == QAbstractSlider::SliderMove || AAction == QAbstractSlider::SliderNoAction ||
            videotrackbar->isSliderDown())
            return;
        // actionTriggered comes before the slider stores its new value, so the zero-delay timer
        // runs SeekToBar only after the value has changed.
        QTimer::singleShot(0, this, [this] { SeekToBar(); });
    });

    // Every handle shares the same three callbacks. HandlePressed decides whether a drag starts,
    // and a release always clears FDragging.
    for (TCropHandleWidget* handle : Handles) {
        handle->OnPress = [this](TCropHandle) { return HandlePressed(); };
        handle->OnDrag = [this](TCropHandle AHandle, QPoint ADelta) { HandleDragged(AHandle, ADelta); };
        handle->OnRelease = [this](TCropHandle) { FDragging = false; };
    }
}

void TCropForm::ConnectPlayers() {
    // The left player's open reports the duration and the source frame size; the screen-size
    // references are left as they are.
    FPlayer1->OnFileOpen = [this](TCustomPlayer*, std::int64_t ADuration, int AFrameWidth, int AFrameHeight, int&,
                                  int&) { FFPlayer1FileOpen(ADuration, AFrameWidth, AFrameHeight); };
    FPlayer1->OnPosition = [this](TCustomPlayer*, std::int64_t APTS) { FFPlayer1Position(APTS); };
    FPlayer1->OnState = [this](TCustomPlayer*, TPlayState AState) { FFPlayer1State(AState); };
    // The right player's surface is the enlarged picture, whatever size it had before.
    FPlayer2->OnFileOpen = [this](TCustomPlayer*, std::int64_t, int, int, int& AScreenWidth, int& AScreenHeight) {
        // The right player's screen size is taken from panPreview2's client area at open time.
        panPreview2->ClientSize(AScreenWidth, AScreenHeight);
    };
    FPlayer2->OnState = [this](TCustomPlayer*, TPlayState AState) { FFPlayer2State(AState); };
    // Runs on the right player's video thread: it hands the first picture over and changes nothing.
    FPlayer2->OnVideoHook = [this](TCustomPlayer* ASender, QImage&, std::int64_t, bool& AUpdate) {
        // The hook never changes or redraws a picture.
        AUpdate = false;
        // exchange(false) lets exactly one picture through after FFirstFrame was set, even if
        // several arrive close together.
        if (!FFirstFrame.exchange(false)) return;
        ASender->SetVideoHook(false);  // no more pictures needed
        // The work is queued to the window's thread, because the hook runs on the video thread and
        // widgets must not be touched there.
        QMetaObject::invokeMethod(this, [this] { FFPlayer2FirstPicture(); }, Qt::QueuedConnection);
    };
}

}  // namespace vidorra
