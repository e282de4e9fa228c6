// TPreviewer: a small floating window that shows the pictures a conversion produces.
//
// A stay-on-top tool window, centred on the screen and sized to the picture, captioned with the
// picture's time; a left press anywhere drags it. It is created on the first PaintFrame and all
// window work runs on the user-interface thread, while PaintFrame itself is called from a worker
// thread and waits until the picture is drawn. Once the user closes the window, PaintFrame answers
// false and shows nothing again. Without a QGuiApplication (the command line) there is no window
// and PaintFrame answers false.
#pragma once

#include <QImage>

#include <atomic>
#include <cstdint>
#include <memory>

class QWindow;

namespace vidorra {

class TPreviewer {
public:
    TPreviewer();
    ~TPreviewer();  // frees the window on the user-interface thread
    TPreviewer(const TPreviewer&) = delete;
    TPreviewer& operator=(const TPreviewer&) = delete;

    // Shows ABitmap with the caption DurationText(APTS). False once the user closed the preview.
    bool PaintFrame(const QImage& ABitmap, std::int64_t AFrameNumber, std::int64_t APTS);
    bool Closed() const { return FClosed.load(); }
    // The window (nullptr before the first picture); use it on the user-interface thread only.
    QWindow* Window() const;

private:
    class TPreviewWindow;
    void Show();

    std::unique_ptr<TPreviewWindow> FForm;
    std::atomic<bool> FClosed{false};
    QImage FBitmap;
    std::int64_t FFrameNumber = 0;
    std::int64_t FPTS = 0;
};

}  // namespace vidorra
