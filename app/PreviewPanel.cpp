/*
 * Builds the right side of the main window as one widget whose children sit at the shared layout
 * rectangles, shifted so that the "Preview:" label's top-left corner is the panel's origin. The
 * constructor creates every control at its fixed place and range. LoadPictures and
 * LoadStillPicture later fill in the skin's pictures, and SetSnapshotMenu attaches the snapshot
 * menu. Play and pause share one rectangle with pause hidden at first, so the two swap in one
 * place.
 */
#include "PreviewPanel.h"

#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QToolButton>

#include "MainLayout.h"
#include "PlayerHost.h"
#include "Skin.h"

namespace vidorra {

namespace {
// The panel spans the right side from the "Preview:" label to the volume slider.
constexpr QPoint Origin = layout::PreviewLabel.topLeft();
// Turns a main-window rectangle into panel coordinates: with the label at (500, 10), a rectangle
// at (520, 40) lands at (20, 30).
QRect Local(const QRect& ARect) { return ARect.translated(-Origin); }

// Gives each player button a flat look and no keyboard focus, so clicking it leaves focus where it
// was.
QToolButton* PlayerButton(const char* AName, const char* AHint, QWidget* AParent) {
    auto* button = new QToolButton(AParent);
    button->setObjectName(QString::fromLatin1(AName));
    button->setToolTip(QString::fromLatin1(AHint));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
}  // namespace

TPreviewPanel::TPreviewPanel(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("PreviewPanel"));
    lblPreview = new QLabel(QStringLiteral("Preview:"), this);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    lblPreview->setGeometry(Local(layout::PreviewLabel));
    lblPreview->setTextFormat(Qt::PlainText);

    // The black window colour shows wherever neither the player nor the still picture covers the
    // panel.
    panPreview = new QWidget(this);
    panPreview->setObjectName(QStringLiteral("panPreview"));
    panPreview->setGeometry(Local(layout::PreviewPanel));
    panPreview->setAutoFillBackground(true);
    QPalette black = panPreview->palette();
    black.setColor(QPalette::Window, Qt::black);
    panPreview->setPalette(black);
    PlayerHost = new TPlayerHost(panPreview);
    // The player host and the still picture below both fill the whole panel, at its position (0,
    // 0).
    PlayerHost->setGeometry(0, 0, layout::PreviewPanel.width(), layout::PreviewPanel.height());
    PlayerHost->hide();  // a native window: shown only while a picture plays, above the still picture
    imgPreview = new QLabel(panPreview);
    imgPreview->setObjectName(QStringLiteral("imgPreview"));
    imgPreview->setGeometry(0, 0, layout::PreviewPanel.width(), layout::PreviewPanel.height());
    // The still picture is stretched to the panel's size whatever the size of the skin's image.
    imgPreview->setScaledContents(true);

    lblTime = new QLabel(QStringLiteral("00:00:00 / 00:00:00"), this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblTime->setGeometry(Local(layout::TimeLabel));
    lblTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    sbPosition = new QSlider(Qt::Horizontal, this);
    sbPosition->setObjectName(QStringLiteral("sbPosition"));
    sbPosition->setGeometry(Local(layout::PositionSlider));
    // A fixed range of 0 to 1000 steps, whatever the length of the video.
    sbPosition->setRange(0, 1000);
    sbPosition->setFocusPolicy(Qt::NoFocus);

    btnPlay = PlayerButton("btnPlay", "Play", this);
    btnPlay->setGeometry(Local(layout::PlayButton));
    btnPause = PlayerButton("btnPause", "Pause", this);
    btnPause->setGeometry(Local(layout::PlayButton));
    // Pause sits on play's rectangle and starts hidden, so only one of the two shows at a time.
    btnPause->hide();
    btnStop = PlayerButton("btnStop", "Stop", this);
    btnStop->setGeometry(Local(layout::StopButton));
    btnSnapshot = PlayerButton("btnSnapshot", "Snapshot", this);
    btnSnapshot->setGeometry(Local(layout::SnapshotButton));
    // Clicking the main part of the button presses it; the arrow opens the menu given by
    // SetSnapshotMenu.
    btnSnapshot->setPopupMode(QToolButton::MenuButtonPopup);

    imgVolume = new QLabel(this);
    imgVolume->setGeometry(Local(layout::VolumePicture));
    sbVolume = new QSlider(Qt::Horizontal, this);
    sbVolume->setObjectName(QStringLiteral("sbVolume"));
    sbVolume->setGeometry(Local(layout::VolumeSlider));
    // Volume runs from 0 to 128 and starts at full.
    sbVolume->setRange(0, 128);
    sbVolume->setValue(128);
    sbVolume->setFocusPolicy(Qt::NoFocus);
}

// A picture the skin lacks comes back null and leaves that button's icon as it was. The icon size
// follows the image's device-independent size, so a high-density image shows at its logical size.
// The volume picture is set even when null, which clears that label.
void TPreviewPanel::LoadPictures(const TSkin& ASkin) {
    const std::pair<QToolButton*, const char*> buttons[] = {
        {btnPlay, "play.png"}, {btnPause, "pause.png"}, {btnStop, "stop.png"}, {btnSnapshot, "photo.png"}};
    for (const auto& [button, file] : buttons) {
        const QImage picture = ASkin.Picture(file);
        if (picture.isNull()) continue;
        button->setIcon(QIcon(QPixmap::fromImage(picture)));
        button->setIconSize(picture.deviceIndependentSize().toSize());
    }
    imgVolume->setPixmap(QPixmap::fromImage(ASkin.Picture("volume.png")));
}

// The pixmap is set even for a null image; hiding the label then lets the panel's black background
// show.
bool TPreviewPanel::LoadStillPicture(const TSkin& ASkin) {
    const QImage still = ASkin.Picture("preview.bmp");
    imgPreview->setPixmap(QPixmap::fromImage(still));
    imgPreview->setVisible(!still.isNull());
    return !still.isNull();
}

void TPreviewPanel::SetSnapshotMenu(QMenu* AMenu) { btnSnapshot->setMenu(AMenu); }

}  // namespace vidorra
