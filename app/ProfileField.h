// The profile field of the bottom panel: the field's background picture, the current format's
// profile icon and title. Moving onto the background, label or icon shows the "over" picture;
// leaving the background or label shows the normal one; a press anywhere on it asks for the
// chooser.
#pragma once

#include <QFrame>
#include <QImage>

#include <functional>

class QLabel;

namespace vidorra {

class TProfileField : public QFrame {
    Q_OBJECT
public:
    explicit TProfileField(QWidget* AParent = nullptr);

    void SetBackgrounds(const QImage& ANormal, const QImage& AOver);
    bool ShowsOverPicture() const { return FOver; }

    // The current format's title and its profile's icon (a null image: none).
    void ShowFormat(const QString& ATitle, const QImage& AIcon);

    QLabel* imgBackground;
    QLabel* imgProfileIcon;
    QLabel* lblProfile;

    // Pressed on the background, the label or the icon.
    std::function<void()> OnPress;

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void ShowBackground(bool AOver);
    QPixmap FNormal;
    QPixmap FOverPicture;
    bool FOver = false;
};

}  // namespace vidorra
