/*
 * Shows a worker thread's pictures in a window that lives on the user-interface thread. PaintFrame
 * stores the picture and its time in members, then has Show run there through CallInMainThread and
 * waits for it. Show creates the TPreviewWindow on its first call and hands it the picture, which
 * the window copies and draws through its backing store. The window's close callback sets FClosed,
 * which PaintFrame and Show check before doing anything, and the destructor frees the window on
 * the user-interface thread as well.
 */
#include "FFUtilsPreviewer.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <functional>

#include "FFUtils.h"
#include "FFUtilsThread.h"

namespace vidorra {

// The preview form: draws its picture through a backing store, reports the user's close and
// moves with a left-button drag.
class TPreviewer::TPreviewWindow : public QWindow {
public:
    explicit TPreviewWindow(std::function<void()> AOnClose) : FOnClose(std::move(AOnClose)), FStore(this) {
        setSurfaceType(QSurface::RasterSurface);
        setFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    }

    void ShowPicture(const QImage& AImage, const QString& ACaption) {
        FImage = AImage.copy();  // the worker goes on changing its bitmap after the call
        // The first picture sizes the window and centres it on the screen's available area; later
        // pictures resize it only when their size differs, so a window the user dragged stays
        // where it was.
        if (!isVisible()) {
            resize(FImage.size());
            const QRect screenArea = screen() ? screen()->availableGeometry() : QRect();
            setPosition(screenArea.center() - QPoint(FImage.width() / 2, FImage.height() / 2));
            show();
        } else if (size() != FImage.size()) {
            resize(FImage.size());
        }
        setTitle(ACaption);
        Render();
    }

    const QImage& Picture() const { return FImage; }

protected:
    void exposeEvent(QExposeEvent*) override { Render(); }
    void resizeEvent(QResizeEvent*) override { FStore.resize(size()); }
    void closeEvent(QCloseEvent* AEvent) override {
        FOnClose();
        QWindow::closeEvent(AEvent);
    }
    void mousePressEvent(QMouseEvent* AEvent) override {
        if (AEvent->button() != Qt::LeftButton) return;
        // The press point is kept relative to the window so that mouseMoveEvent can move it by
        // hand, which happens only when startSystemMove fails and FDragging is left true.
        FDragOffset = AEvent->globalPosition().toPoint() - position();
        FDragging = !startSystemMove();  // the window manager moves it when it can
    }
    void mouseMoveEvent(QMouseEvent* AEvent) override {
        if (FDragging && (AEvent->buttons() & Qt::LeftButton)) setPosition(AEvent->globalPosition().toPoint() - FDragOffset);
    }
    void mouseReleaseEvent(QMouseEvent*) override { FDragging = false; }

private:
    void Render() {
        // A hidden or not yet exposed window draws nothing; exposeEvent calls Render again once
        // the window can be seen.
        if (!isExposed() || FImage.isNull()) return;
        const QRect area(QPoint(0, 0), size());
        if (FStore.size() != size()) FStore.resize(size());
        FStore.beginPaint(area);
        {
            QPainter painter(FStore.paintDevice());
            painter.fillRect(area, Qt::black);
            painter.drawImage(0, 0, FImage);
        }
        FStore.endPaint();
        FStore.flush(area);
    }

    std::function<void()> FOnClose;
    QBackingStore FStore;
    QImage FImage;
    QPoint FDragOffset;
    bool FDragging = false;
};

TPreviewer::TPreviewer() = default;

TPreviewer::~TPreviewer() {
    if (FForm) CallInMainThread([this] { FForm.reset(); });
}

QWindow* TPreviewer::Window() const { return FForm.get(); }

bool TPreviewer::PaintFrame(const QImage& ABitmap, std::int64_t AFrameNumber, std::int64_t APTS) {
    if (FClosed.load()) return false;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    FBitmap = ABitmap;
    FFrameNumber = AFrameNumber;
    FPTS = APTS;
    CallInMainThread([this] { Show(); });
    // Read again after the wait, so a close the user made while this picture was on its way is
    // reported at once.
    return !FClosed.load();
}

void TPreviewer::Show() {
    if (FClosed.load()) return;  // closed while this call was on its way
    if (!FForm) FForm = std::make_unique<TPreviewWindow>([this] { FClosed.store(true); });
    FForm->ShowPicture(FBitmap, QString::fromStdString(DurationText(FPTS)));
    FBitmap = QImage();  // do not keep sharing the caller's pixels
}

}  // namespace vidorra
