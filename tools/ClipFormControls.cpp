// The trim window's controls: their creation and places, the range markers and the bar they hang from.
// What they do is in ClipForm.cpp.
#include "ClipForm.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTimer>
#include <QVBoxLayout>

#include "FFUtils.h"
#include "PlayerHost.h"
#include "Skin.h"

namespace vidorra {

namespace {

// The preview panel's fixed size in pixels.
constexpr int PreviewWidth = 464;
constexpr int PreviewHeight = 271;
// The picture starts where a marker's centre stands at time 0, so the bar's handle, the markers
// and the picture's edges line up.
constexpr int PreviewLeft = TrimMarkerOrigin + TrimMarkerSize / 2;
constexpr int BarGap = 6;  // between the picture and the bar

}  // namespace

// One range marker under the position bar: a skin picture the user drags with the left button.
class TTrimMarker : public QLabel {
public:
    // A square of TrimMarkerSize with the horizontal-resize cursor, since it is only dragged
    // sideways.
    TTrimMarker(const QImage& APicture, QWidget* AParent) : QLabel(AParent) {
        setFixedSize(TrimMarkerSize, TrimMarkerSize);
        setPixmap(QPixmap::fromImage(APicture));
        setCursor(Qt::SizeHorCursor);
    }
    std::function<void(int AX)> OnPress;  // AX: where in the marker
    std::function<void(int AX)> OnMove;   // AX: the mouse in the marker's own coordinates
    std::function<void()> OnRelease;

protected:
    // Only the left button starts a drag; the press's x inside the marker is passed on so the drag
    // keeps its grab point.
    void mousePressEvent(QMouseEvent* AEvent) override {
        if (AEvent->button() == Qt::LeftButton && OnPress) OnPress(static_cast<int>(AEvent->position().x()));
    }
    // Moves count only while the left button is held; buttons() reports the buttons held, whereas
    // button() is empty for move events.
    void mouseMoveEvent(QMouseEvent* AEvent) override {
        if ((AEvent->buttons() & Qt::LeftButton) && OnMove) OnMove(static_cast<int>(AEvent->position().x()));
    }
    // A release is reported only for the left button, matching the press.
    void mouseReleaseEvent(QMouseEvent* AEvent) override {
        if (AEvent->button() == Qt::LeftButton && OnRelease) OnRelease();
    }
};

void TClipForm::CreateControls() {
    // The skin description is loaded before any picture or colour is read from the skin.
    TSkin skin(FFolders.SkinFolder);
    skin.LoadDescription();
    // Makes a named button; a skin picture that is missing or unreadable leaves the button without
    // an icon instead of failing.
    auto button = [this, &skin](const char* ACaption, const char* AName, const char* APicture) {
        auto* b = new QPushButton(QString::fromUtf8(ACaption), this);
        b->setObjectName(QString::fromUtf8(AName));
        if (APicture) {
            const QImage picture = skin.Picture(APicture);
            if (!picture.isNull()) {
                b->setIcon(QIcon(QPixmap::fromImage(picture)));
                b->setIconSize(QSize(18, 18));
            }
        }
        return b;
    };

    // The picture, the position bar and the markers share one frame of coordinates (TrimRange.h).
    auto* timeline = new QWidget(this);
    timeline->setObjectName(QStringLiteral("Timeline"));
    panPreview = new QFrame(timeline);
    panPreview->setObjectName(QStringLiteral("panPreview"));
    panPreview->setStyleSheet(QStringLiteral("#panPreview { background-color: black; border: none; }"));
    panPreview->setGeometry(PreviewLeft, 0, PreviewWidth, PreviewHeight);
    FScreen = new TPlayerHost(panPreview);
    FScreen->setGeometry(0, 0, PreviewWidth, PreviewHeight);
    // FFPlayer2 already exists from the constructor's initializer list, so the host can be
    // attached to it here; the host stays hidden until a file opens.
    FScreen->SetPlayer(FFPlayer2.get());
    FScreen->hide();  // the black panel shows while nothing plays

    videotrackbar2 = new QSlider(Qt::Horizontal, timeline);
    videotrackbar2->setObjectName(QStringLiteral("videotrackbar2"));
    // The bar's range is TrimBarMax steps whatever the file's length; BarValueToPosition scales a
    // value to the duration.
    videotrackbar2->setRange(0, TrimBarMax);
    // The bar never takes keyboard focus from a click or tab.
    videotrackbar2->setFocusPolicy(Qt::NoFocus);

    // The markers are built as TTrimMarker but kept in QLabel members; the static_cast below
    // relies on that.
    imgTrimLeft = new TTrimMarker(skin.Picture("trim_left.bmp"), timeline);
    imgTrimLeft->setObjectName(QStringLiteral("imgTrimLeft"));
    imgTrimRight = new TTrimMarker(skin.Picture("trim_right.bmp"), timeline);
    imgTrimRight->setObjectName(QStringLiteral("imgTrimRight"));
    TrimmedTimeLine = new QFrame(timeline);
    TrimmedTimeLine->setObjectName(QStringLiteral("TrimmedTimeLine"));
    // The trimmed line takes the skin's Accent colour and falls back to the palette's highlight
    // colour.
    const QColor lineColour = skin.Colour("Accent", palette().color(QPalette::Highlight));
    TrimmedTimeLine->setStyleSheet(
        QStringLiteral("#TrimmedTimeLine { background-color: %1; border: none; }").arg(lineColour.name()));

    // Both markers share the same handlers, with a flag that tells the start from the end.
    for (bool start : {true, false}) {
        auto* marker = static_cast<TTrimMarker*>(start ? imgTrimLeft : imgTrimRight);
        marker->OnPress = [this, start](int AX) { MarkerPressed(start, AX); };
        marker->OnMove = [this, start](int AX) { MarkerMoved(start, AX); };
        marker->OnRelease = [this, start] { MarkerReleased(start); };
    }
    connect(videotrackbar2, &QSlider::sliderPressed, this, [this] { BarPressed(); });
    connect(videotrackbar2, &QSlider::sliderReleased, this, [this] { BarReleased(); });
    // A click on the groove or a key moves the bar without a drag: seek once it has moved.
    connect(videotrackbar2, &QSlider::actionTriggered, this, [this](int AAction) {
        // A drag is left to sliderReleased, and so is any action while the handle is held down;
        // page and key steps go on to seek.
        if (AAction == QAbstractSlider::SliderMove || AAction == QAbstractSlider::SliderNoAction ||
            videotrackbar2->isSliderDown())
            return;
        // The seek is deferred one turn because actionTriggered fires before the slider's value
        // takes the new position.
        QTimer::singleShot(0, this, [this] { SeekToBar(); });
    });

    btnPlay = button("Play full video", "btnPlay", "play.png");
    btnPause = button("Pause", "btnPause", "pause.png");
    btnStop = button("Stop", "btnStop", "stop.png");
    btnSetStart = button("Set start", "btnSetStart", "setstart.png");
    btnSetEnd = button("Set end", "btnSetEnd", "setend.png");
    btnPlayPart = button("Play trimmed part", "btnPlayPart", "playpart.png");
    FToggles = new QButtonGroup(this);
    // Play, pause and play-part form an exclusive group, so checking one unchecks the others.
    for (QPushButton* b : {btnPlay, btnPause, btnPlayPart}) {
        b->setCheckable(true);
        FToggles->addButton(b);
    }
    connect(btnPlay, &QPushButton::clicked, this, [this] { PlayClick(); });
    connect(btnPause, &QPushButton::clicked, this, [this] { PauseClick(); });
    connect(btnStop, &QPushButton::clicked, this, [this] { StopClick(); });
    connect(btnSetStart, &QPushButton::clicked, this, [this] { SetStartClick(); });
    connect(btnSetEnd, &QPushButton::clicked, this, [this] { SetEndClick(); });
    connect(btnPlayPart, &QPushButton::clicked, this, [this] { PlayPartClick(); });

    lblPlayTime = new QLabel(QStringLiteral("00:00:00 / 00:00:00"), this);
    lblPlayTime->setObjectName(QStringLiteral("lblPlayTime"));

    auto timeBox = [this](const char* AName) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromUtf8(AName));
        // The mask requires digits in the hh:mm:ss shape, two per field.
        box->setInputMask(QStringLiteral("99:99:99"));
        box->setText(QStringLiteral("00:00:00"));
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("000:00:00")) + 16);
        // The window filters the box's keys so that Return takes the typed time.
        box->installEventFilter(this);
        return box;
    };
    TimeStart = timeBox("TimeStart");
    TimeEnd = timeBox("TimeEnd");
    btnTimeStartOK = button("OK", "btnTimeStartOK", nullptr);
    btnTimeEndOK = button("OK", "btnTimeEndOK", nullptr);
    connect(btnTimeStartOK, &QPushButton::clicked, this, [this] { TimeStartOKClick(); });
    connect(btnTimeEndOK, &QPushButton::clicked, this, [this] { TimeEndOKClick(); });

    btnReset = button("Reset", "btnReset", nullptr);
    btnOK = button("OK", "btnOK", nullptr);
    btnCancel = button("Cancel", "btnCancel", nullptr);
    connect(btnReset, &QPushButton::clicked, this, [this] { ResetClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { OKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // No button becomes the default just by having focus; only OK is the default, and the time
    // boxes' filter keeps Return in them from reaching it.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
    btnOK->setDefault(true);

    auto* playback = new QHBoxLayout;
    playback->addWidget(btnPlay);
    playback->addWidget(btnPause);
    playback->addWidget(btnStop);
    playback->addStretch(1);
    playback->addWidget(new QLabel(QStringLiteral("Play time:"), this));
    playback->addWidget(lblPlayTime);

    auto* trimming = new QHBoxLayout;
    trimming->addWidget(btnSetStart);
    trimming->addWidget(btnSetEnd);
    trimming->addWidget(btnPlayPart);
    trimming->addStretch(1);

    auto* times = new QHBoxLayout;
    times->addWidget(new QLabel(QStringLiteral("Set start time:"), this));
    times->addWidget(TimeStart);
    times->addWidget(btnTimeStartOK);
    times->addStretch(1);
    times->addWidget(new QLabel(QStringLiteral("Set end time:"), this));
    times->addWidget(TimeEnd);
    times->addWidget(btnTimeEndOK);

    lblCutNote = new QLabel(this);
    lblCutNote->setObjectName(QStringLiteral("lblCutNote"));
    lblCutNote->setVisible(false);
    FCutNoteTimer = new QTimer(this);
    // ScheduleCutNote restarts this single-shot timer, so the note appears only after the start
    // has stayed unchanged for 150 ms.
    FCutNoteTimer->setSingleShot(true);
    FCutNoteTimer->setInterval(150);
    connect(FCutNoteTimer, &QTimer::timeout, this, [this] { ShowCutNote(); });

    auto* closing = new QHBoxLayout;
    closing->addWidget(btnReset);
    closing->addStretch(1);
    closing->addWidget(btnOK);
    closing->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addWidget(timeline);
    layout->addLayout(playback);
    layout->addLayout(trimming);
    layout->addSpacing(4);
    layout->addLayout(times);
    layout->addWidget(lblCutNote);
    layout->addSpacing(4);
    layout->addLayout(closing);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // not resizable

    // The timeline is laid out before the markers are placed, because LayOutTimeline sets their
    // height and MoveMarkers keeps each marker's current y; ResetMarkers places them across the
    // whole TrimBarWidth.
    LayOutTimeline();
    MoveMarkers(ResetMarkers(TrimBarWidth));
    UpdateTrimmedTimeLine();
}

// The bar is as long as its handle travels TrimBarWidth pixels, with the handle's centre over the
// markers' centres; the markers hang from the bar's bottom edge. The handle's length comes from
// the style (sheet) in force, so this runs again when the style changes.
void TClipForm::LayOutTimeline() {
    // Polishing applies the style sheet now, so the handle width measured below is the one that
    // will be drawn.
    videotrackbar2->ensurePolished();
    QStyleOptionSlider option;
    option.initFrom(videotrackbar2);
    option.orientation = Qt::Horizontal;
    option.minimum = 0;
    option.maximum = TrimBarMax;
    // The handle is measured on a slider rectangle exactly TrimBarWidth wide, at the bar's own
    // height.
    option.rect = QRect(0, 0, TrimBarWidth, videotrackbar2->sizeHint().height());
    const int handle =
        videotrackbar2->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, videotrackbar2).width();
    const int barTop = PreviewHeight + BarGap;
    const int barHeight = videotrackbar2->sizeHint().height();
    // The bar starts half a handle left of the picture and is one handle longer than TrimBarWidth,
    // so the handle's centre runs from PreviewLeft to PreviewLeft plus TrimBarWidth. For example,
    // a 20-pixel handle puts the bar at PreviewLeft minus 10, with width TrimBarWidth plus 20.
    videotrackbar2->setGeometry(PreviewLeft - handle / 2, barTop, TrimBarWidth + handle, barHeight);
    const int markerTop = barTop + barHeight;
    // Only the markers' y changes here; their x stays, so a style change keeps the range where it
    // was.
    imgTrimLeft->move(imgTrimLeft->x(), markerTop);
    imgTrimRight->move(imgTrimRight->x(), markerTop);
    // The trimmed line follows the markers to their new height.
    UpdateTrimmedTimeLine();
    QWidget* timeline = videotrackbar2->parentWidget();
    // The fixed size takes in the markers from their origin to the right marker's gap past the
    // bar's end.
    timeline->setFixedSize(TrimMarkerOrigin + TrimBarWidth + TrimMarkerGap + TrimMarkerSize + 4,
                           markerTop + TrimMarkerSize + 2);
}

void TClipForm::changeEvent(QEvent* AEvent) {
    if (AEvent->type() == QEvent::StyleChange) LayOutTimeline();
    QDialog::changeEvent(AEvent);
}

}  // namespace vidorra
