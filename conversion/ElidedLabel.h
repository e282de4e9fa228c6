// A one-line label that cuts its text with an ellipsis at the end when it is too long; the whole
// text shows as its tool tip.
#pragma once

#include <QLabel>

namespace vidorra {

class TElidedLabel : public QLabel {
public:
    explicit TElidedLabel(QWidget* AParent = nullptr);
    void SetFullText(const QString& AText);
    const QString& FullText() const { return FFullText; }

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    void Elide();
    QString FFullText;
};

}  // namespace vidorra
