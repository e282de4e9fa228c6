// A button drawn from two skin pictures: the normal one, and the "over" one while the mouse is on
// it. Used for the three tool buttons (picture above caption), the convert button and the two
// sharing buttons.
#pragma once

#include <QImage>
#include <QToolButton>

namespace vidorra {

class TSkinButton : public QToolButton {
    Q_OBJECT
public:
    explicit TSkinButton(QWidget* AParent = nullptr);

    // A null picture leaves the button plain (a missing skin file).
    void SetPictures(const QImage& ANormal, const QImage& AOver);
    bool ShowsOverPicture() const { return FOver; }

protected:
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    void ShowPicture(bool AOver);
    QIcon FNormal;
    QIcon FOverIcon;
    bool FOver = false;
};

}  // namespace vidorra
