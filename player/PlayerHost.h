// The native child widget a player draws into. SDL paints the pictures straight into its window
// (the widget hands its window id to the player), so Qt never paints it; the widget routes what
// the player needs from the window system: repaints while paused, the focus on a click, moves of
// the window, and it refuses to be closed on its own.
#pragma once

#include <QWidget>

#include "FFPlay.h"

namespace vidorra {

class TPlayerHost : public QWidget, public IPlayerScreen {
    Q_OBJECT
public:
    explicit TPlayerHost(QWidget* AParent = nullptr);
    ~TPlayerHost() override;

    // The player whose picture this widget shows (may be null).
    void SetPlayer(TCustomPlayer* APlayer) { FPlayer = APlayer; }
    TCustomPlayer* Player() const { return FPlayer; }

    std::uintptr_t NativeHandle() const override;
    // The size in the pixels of the native window (DeviceSize), which SDL draws in.
    void ClientSize(int& AWidth, int& AHeight) const override;
    // The widget's size in its screen's pixels: at a scale factor of 2 a 264 x 178 panel is a
    // native window of 528 x 356, and the player's picture must fill all of it.
    QSize DeviceSize() const;

    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void moveEvent(QMoveEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    TCustomPlayer* FPlayer = nullptr;
    QWidget* FWatchedWindow = nullptr;
};

}  // namespace vidorra
