// TPreviewer: a worker paints frames into a stay-on-top tool window drawn on the user-interface
// thread; a left drag moves it; once the user closes it, PaintFrame answers false for good.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <atomic>
#include <thread>

#include "FFUtilsPreviewer.h"
#include "TestSupport.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;

namespace {

class PreviewerTest : public ::testing::Test {
protected:
    // A QGuiApplication must exist before any window is made. It is created once for the process,
    // and argc and argv are static because Qt keeps referring to them for the application's
    // lifetime.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "previewer-test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QGuiApplication(argc, argv);
    }

    // PaintFrame on a worker thread while this (the user-interface) thread runs its events.
    static bool PaintFromWorker(TPreviewer& APreviewer, const QImage& AImage, int64_t AFrame, int64_t APTS) {
        TWatchdog watchdog(20s, "PaintFrame did not return");
        // -1 stands for "not answered yet", and 1 or 0 for the answer, so the pump can tell a
        // false answer from none.
        std::atomic<int> result{-1};
        std::thread worker([&] { result = APreviewer.PaintFrame(AImage, AFrame, APTS) ? 1 : 0; });
        // The window is drawn on this thread, so its events are run here while the worker waits
        // inside PaintFrame. The 15 s pump ends before the 20 s watchdog.
        PumpUntil([&] { return result.load() >= 0; }, 15s);
        worker.join();
        return result == 1;
    }

    static QImage Picture(int AWidth, int AHeight, QRgb AColour) {
        QImage image(AWidth, AHeight, QImage::Format_BGR888);
        image.fill(QColor::fromRgb(AColour));  // fill(uint) would take a raw BGR888 value
        return image;
    }

    static int VisibleWindows() {
        int n = 0;
        // Each visible top-level window adds 1 through the bool-to-int conversion.
        for (QWindow* w : QGuiApplication::topLevelWindows()) n += w->isVisible();
        return n;
    }
};

TEST_F(PreviewerTest, AWorkerPaintsIntoAStayOnTopToolWindow) {
    TPreviewer previewer;
    EXPECT_EQ(previewer.Window(), nullptr);
    // The time stamp is in microseconds: 3723004000 is 1 h 2 min 3.004 s, the caption expected
    // below.
    ASSERT_TRUE(PaintFromWorker(previewer, Picture(160, 90, qRgb(200, 10, 10)), 1, 3723004000));
    QWindow* window = previewer.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), "01:02:03.004");
    EXPECT_TRUE(window->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(window->flags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(window->size(), QSize(160, 90));
    // The window must sit centred on the screen's available area to within 2 pixels.
    EXPECT_LE((window->geometry().center() - window->screen()->availableGeometry().center()).manhattanLength(), 2);

    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    ASSERT_FALSE(shown.isNull());
    // The middle pixel, (80, 45) of a 160 by 90 picture, must show the painted colour.
    EXPECT_EQ(shown.pixelColor(80, 45), QColor(200, 10, 10));

    // The next picture replaces it in the same window, with its own caption and size.
    ASSERT_TRUE(PaintFromWorker(previewer, Picture(100, 50, qRgb(0, 0, 255)), 2, 40000));
    EXPECT_EQ(previewer.Window(), window);
    // 40000 microseconds shows as 40 ms.
    EXPECT_EQ(window->title(), "00:00:00.040");
    EXPECT_EQ(window->size(), QSize(100, 50));
    EXPECT_EQ(window->screen()->grabWindow(window->winId()).toImage().pixelColor(50, 25), QColor(0, 0, 255));
}

TEST_F(PreviewerTest, ALeftDragMovesTheWindow) {
    TPreviewer previewer;
    ASSERT_TRUE(PaintFromWorker(previewer, Picture(120, 80, qRgb(1, 2, 3)), 1, 0));
    QWindow* window = previewer.Window();
    const QPoint start = window->position();
    const QPointF local(10, 10), global = window->mapToGlobal(local.toPoint());
    // The window moves by the change in the pointer's global position: the same local point with
    // the global one shifted by (30, 20) moves it by (30, 20).
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QMouseEvent move(QEvent::MouseMove, local, global + QPointF(30, 20), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global + QPointF(30, 20), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(window, &release);
    EXPECT_EQ(window->position(), start + QPoint(30, 20));

    // A right-button press and move must leave the window where the left drag put it.
    QMouseEvent right(QEvent::MouseButtonPress, local, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &right);
    QMouseEvent rightMove(QEvent::MouseMove, local, global + QPointF(50, 50), Qt::NoButton, Qt::RightButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(window, &rightMove);
    EXPECT_EQ(window->position(), start + QPoint(30, 20));
}

TEST_F(PreviewerTest, AfterTheUserClosesItPaintFrameAnswersFalseAndNoWindowReappears) {
    TPreviewer previewer;
    ASSERT_TRUE(PaintFromWorker(previewer, Picture(64, 48, qRgb(9, 9, 9)), 1, 0));
    ASSERT_EQ(VisibleWindows(), 1);
    // Closing through the window itself must mark the previewer closed. Later paints then answer
    // false without showing a window again.
    previewer.Window()->close();  // the user's close
    EXPECT_TRUE(previewer.Closed());
    EXPECT_EQ(VisibleWindows(), 0);
    for (int frame = 2; frame < 5; ++frame) EXPECT_FALSE(PaintFromWorker(previewer, Picture(64, 48, 0), frame, 0));
    // The predicate is never true, so this only runs queued events for 100 ms.
    PumpUntil([] { return false; }, 100ms);  // anything queued would show up now
    EXPECT_EQ(VisibleWindows(), 0);
}

TEST_F(PreviewerTest, AWorkerMayDestroyThePreviewer) {
    auto previewer = std::make_unique<TPreviewer>();
    ASSERT_TRUE(PaintFromWorker(*previewer, Picture(32, 32, 0), 1, 0));
    std::atomic<bool> done{false};
    // The previewer is destroyed on a worker while this thread keeps running events, as with
    // painting.
    std::thread worker([&] {
        previewer.reset();
        done = true;
    });
    EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 15s));
    worker.join();
    EXPECT_EQ(VisibleWindows(), 0);
}

}  // namespace
