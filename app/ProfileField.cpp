/*
 * Makes a clickable field out of three labels and watches each label through this object's
 * eventFilter. Entering a label switches the background to the "over" pixmap, leaving one switches
 * it back, and a left press calls OnPress. SetBackgrounds provides the two pixmaps, which are
 * empty until it is called. ShowFormat updates the title, its tooltip and the icon.
 */
#include "ProfileField.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include "MainLayout.h"

namespace vidorra {

TProfileField::TProfileField(QWidget* AParent) : QFrame(AParent) {
    setObjectName(QStringLiteral("ProfileField"));
    setCursor(Qt::PointingHandCursor);
    imgBackground = new QLabel(this);
    imgBackground->setObjectName(QStringLiteral("imgProfileBackground"));
    imgBackground->setGeometry(0, 0, layout::ProfileField.width(), layout::ProfileField.height());
    imgBackground->setScaledContents(true);
    imgProfileIcon = new QLabel(this);
    imgProfileIcon->setObjectName(QStringLiteral("imgProfileIcon"));
    imgProfileIcon->setGeometry(layout::ProfileIcon);
    imgProfileIcon->setAlignment(Qt::AlignCenter);
    lblProfile = new QLabel(QStringLiteral("Some profile"), this);
    lblProfile->setObjectName(QStringLiteral("lblProfile"));
    lblProfile->setGeometry(layout::ProfileLabel);
    lblProfile->setTextFormat(Qt::PlainText);
    lblProfile->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QFont font = lblProfile->font();
    font.setBold(true);
    lblProfile->setFont(font);
    // Each part sends its enter, leave and press events to eventFilter.
    for (QWidget* part : {static_cast<QWidget*>(imgBackground), static_cast<QWidget*>(imgProfileIcon),
                          static_cast<QWidget*>(lblProfile)}) {
        part->setAttribute(Qt::WA_Hover);
        part->installEventFilter(this);
    }
}

void TProfileField::SetBackgrounds(const QImage& ANormal, const QImage& AOver) {
    FNormal = QPixmap::fromImage(ANormal);
    // A null over picture falls back to the normal one, so hovering then changes nothing visible.
    FOverPicture = AOver.isNull() ? FNormal : QPixmap::fromImage(AOver);
    // The field always starts in its normal, unlit state after new backgrounds.
    ShowBackground(false);
}

void TProfileField::ShowBackground(bool AOver) {
    FOver = AOver;
    imgBackground->setPixmap(AOver ? FOverPicture : FNormal);
}

void TProfileField::ShowFormat(const QString& ATitle, const QImage& AIcon) {
    lblProfile->setText(ATitle);
    lblProfile->setToolTip(ATitle);
    // A null icon clears the pixmap.
    imgProfileIcon->setPixmap(AIcon.isNull() ? QPixmap() : QPixmap::fromImage(AIcon));
}

bool TProfileField::eventFilter(QObject* AWatched, QEvent* AEvent) {
    switch (AEvent->type()) {
        case QEvent::Enter:
            ShowBackground(true);
            break;
        case QEvent::Leave:
            // Leaving the icon onto the background keeps the field lit; leaving the background
            // or the label may mean leaving the field.
            if (AWatched != imgProfileIcon) ShowBackground(false);
            break;
        case QEvent::MouseButtonPress:
            // Every press is consumed, whatever the button, so the label does not handle it; only
            // a left press calls OnPress, and only when it is set.
            if (static_cast<QMouseEvent*>(AEvent)->button() == Qt::LeftButton && OnPress) OnPress();
            return true;
        default:
            break;
    }
    return QFrame::eventFilter(AWatched, AEvent);
}

}  // namespace vidorra
