// What the trim window's tests share: a window over a catalogue of one format, with recording
// reporter and messages, jobs probed from the test clips as the Add command makes them, and the
// positions the window's player reported.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ActionHistory.h"
#include "Catalogue.h"
#include "ClipForm.h"
#include "ConversionTestSupport.h"
#include "FFDecode.h"
#include "FFPlay.h"
#include "JobProbe.h"
#include "RecordingReporter.h"
#include "TestSupport.h"

namespace vidorra::test {

// The test's QApplication: the one it made itself (on its own X server), else one made here.
inline QApplication& ClipFormTestApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "vidorra-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Runs AAction once AWindow is on the screen and AReady holds, as a timer on the event loop finds
// them. A test drives a modal window this way and never waits inside a handler: such a wait could
// sit on top of one of the window's own waits (opening a file runs the event loop) and hold it up.
inline void WhenReady(QWidget& AWindow, std::function<bool()> AReady, std::function<void()> AAction) {
    auto* timer = new QTimer(&AWindow);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, &AWindow, [timer, &AWindow, AReady, AAction] {
        if (!AWindow.isVisible() || !AReady()) return;
        timer->stop();
        timer->deleteLater();
        AAction();
    });
    timer->start();
}

// A small video format (MP4, H.264 320x240 at 25 fps, AAC): quick to encode.
inline TFormat SmallVideoFormat() {
    TFormat format = VideoFormat();
    format.Width = "320";
    format.Height = "240";
    format.FrameRate = "25000";
    format.VideoBitRate = "800000";
    format.AudioBitRate = "96000";
    return format;
}

class TClipFormFixture {
public:
    TClipFormFixture() {
        ClipFormTestApplication();
        LoadEngineLibraries();
        FillCatalogue(Catalogue, {SmallVideoFormat()});
        Form = std::make_unique<TClipForm>(Catalogue, Reporter, History, Messages, TPlayerFolders::BesideProgram());
        Form->OnJobChanged = [this] { ++JobChanges; };
        // Every position the player reports, seen before the window's own handler (set here,
        // before anything plays, as the player reads its handlers from its threads).
        TPositionEvent windowHandler = Form->Player().OnPosition;
        Form->Player().OnPosition = [this, windowHandler](TCustomPlayer* ASender, std::int64_t APosition) {
            Reported.push_back(APosition);
            windowHandler(ASender, APosition);
        };
    }
    ~TClipFormFixture() { Form.reset(); }

    // The job the Add command makes of a test clip.
    TVideoFile ProbedJob(const std::string& AClip) {
        TFFDecoder decoder;
        TJobList jobs;
        EXPECT_TRUE(AddMediaFile(TestMedia(AClip), decoder, Catalogue, jobs, History, Messages)) << AClip;
        return jobs.empty() ? TVideoFile{} : jobs.front();
    }

    // Shows the window (not modal) for AJob and waits until the player has reported a position
    // past AAfter.
    bool ShowAndPlay(TVideoFile& AJob, std::int64_t AAfter = 0) {
        Form->SetJob(AJob);
        Form->show();
        return PumpUntil([&] { return Form->CurrentPosition() > AAfter; }, std::chrono::seconds(20));
    }

    bool WasReported(std::int64_t APosition) const {
        return std::find(Reported.begin(), Reported.end(), APosition) != Reported.end();
    }
    std::int64_t LastReported() const { return Reported.empty() ? -1 : Reported.back(); }

    TRecordingReporter Reporter;
    TRecordingMessages Messages;
    TActionHistory History;
    TCatalogue Catalogue{"", Reporter};
    std::unique_ptr<TClipForm> Form;
    std::vector<std::int64_t> Reported;
    int JobChanges = 0;
};

}  // namespace vidorra::test
