// The getting-started panel that covers the empty job grid: its background picture, the
// drag-and-drop picture, "Drag && drop MPEG videos here" (the doubled ampersand shows as one),
// then "or click", the add picture (which runs the Add command) and "to start".
#pragma once

#include <QFrame>

#include <functional>

class QLabel;

namespace vidorra {

class TSkin;
class TSkinButton;

inline constexpr const char* GettingStartedCaption = "Drag && drop MPEG videos here";

// A caption written for the original toolkit, where "&&" shows one ampersand.
QString ShownCaption(const char* ACaption);

class TGettingStartedPanel : public QFrame {
    Q_OBJECT
public:
    explicit TGettingStartedPanel(QWidget* AParent = nullptr);

    // Loads the pictures; answers false when the background picture is missing (the caller then
    // hides the panel).
    bool LoadPictures(const TSkin& ASkin);
    void SetCaption(const char* ACaption);

    QLabel* imgBackground;
    QLabel* imgDragDrop;
    QLabel* lblDragDrop;
    QLabel* lblOrClick;
    TSkinButton* btnAdd;
    QLabel* lblToStart;

    std::function<void()> OnAdd;

private:
    void PlaceSecondLine();
};

}  // namespace vidorra
