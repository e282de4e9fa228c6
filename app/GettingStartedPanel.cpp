/*
 * Builds the getting-started panel's labels and add button at fixed positions inside
 * layout::GettingStarted, then fills them from a skin. The constructor lays out the pictures and
 * the caption. LoadPictures sets the pictures and answers whether the background loaded.
 * PlaceSecondLine centres the "or click" line, and runs again once the add picture is set, because
 * the button's size follows its icon size.
 */
#include "GettingStartedPanel.h"

#include <QLabel>

#include "MainLayout.h"
#include "Skin.h"
#include "SkinButton.h"

namespace vidorra {

// Every "&&" becomes one "&", so "Drag && drop" shows as "Drag & drop"; a lone "&" stays as it is.
QString ShownCaption(const char* ACaption) { return QString::fromUtf8(ACaption).replace(QStringLiteral("&&"), QStringLiteral("&")); }

TGettingStartedPanel::TGettingStartedPanel(QWidget* AParent) : QFrame(AParent) {
    setObjectName(QStringLiteral("GettingStartedPanel"));
    const int width = layout::GettingStarted.width();
    imgBackground = new QLabel(this);
    imgBackground->setGeometry(0, 0, width, layout::GettingStarted.height());
    imgDragDrop = new QLabel(this);
    imgDragDrop->setAlignment(Qt::AlignCenter);
    imgDragDrop->setGeometry(0, 44, width, 100);

    lblDragDrop = new QLabel(this);
    lblDragDrop->setObjectName(QStringLiteral("lblDragDrop"));
    lblDragDrop->setAlignment(Qt::AlignCenter);
    lblDragDrop->setGeometry(0, 152, width, 26);
    QFont big = lblDragDrop->font();
    big.setPointSizeF(big.pointSizeF() * 1.35);
    big.setBold(true);
    lblDragDrop->setFont(big);

    lblOrClick = new QLabel(QStringLiteral("or click"), this);
    btnAdd = new TSkinButton(this);
    btnAdd->setObjectName(QStringLiteral("btnGettingStartedAdd"));
    btnAdd->setToolTip(QStringLiteral("Add video files"));
    lblToStart = new QLabel(QStringLiteral("to start"), this);
    // The click does nothing unless OnAdd is set.
    connect(btnAdd, &QToolButton::clicked, this, [this] {
        if (OnAdd) OnAdd();
    });
    // Placed now with the fallback button size; LoadPictures places the line again.
    PlaceSecondLine();
}

void TGettingStartedPanel::SetCaption(const char* ACaption) { lblDragDrop->setText(ShownCaption(ACaption)); }

bool TGettingStartedPanel::LoadPictures(const TSkin& ASkin) {
    imgDragDrop->setPixmap(QPixmap::fromImage(ASkin.Picture("dragdrop.png")));
    const QImage add = ASkin.Picture("open_for_gs.png");
    btnAdd->SetPictures(add, add);
    // The button's icon may have changed its size, so the line is centred again.
    PlaceSecondLine();
    const QImage background = ASkin.Picture("gettingstarted.bmp");
    imgBackground->setPixmap(QPixmap::fromImage(background));
    // Only the background decides the answer; a missing drag-and-drop or add picture still answers
    // true.
    return !background.isNull();
}

// "or click", the add picture and "to start" as one centred line.
void TGettingStartedPanel::PlaceSecondLine() {
    const int top = 190;
    const int gap = 6;
    // The button is its icon size plus 6 pixels each way, or 38 by 38 when the icon size is not
    // valid.
    const QSize button = btnAdd->iconSize().isValid() ? btnAdd->iconSize() + QSize(6, 6) : QSize(38, 38);
    lblOrClick->adjustSize();
    lblToStart->adjustSize();
    // With labels 50 and 46 wide and a 38-pixel button: total = 50 + 6 + 38 + 6 + 46 = 146, and on
    // a 400-wide panel x starts at 127.
    const int total = lblOrClick->width() + gap + button.width() + gap + lblToStart->width();
    int x = (layout::GettingStarted.width() - total) / 2;
    // Each label is centred vertically against the button's height, which sets the line's height.
    lblOrClick->move(x, top + (button.height() - lblOrClick->height()) / 2);
    x += lblOrClick->width() + gap;
    btnAdd->setGeometry(x, top, button.width(), button.height());
    x += button.width() + gap;
    lblToStart->move(x, top + (button.height() - lblToStart->height()) / 2);
}

}  // namespace vidorra
