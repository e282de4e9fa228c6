// The encoder component with worker threads and a running user-interface event loop: task order
// and concurrency of Start(N), the termination notices and the final one, stop, pause and resume,
// failing tasks, and Stop(true) while a worker waits for the user-interface thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

#include "EncoderTestSupport.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;

namespace {

class EncoderThreadTest : public EncoderTestBase {
protected:
    std::string Output(int AIndex) const { return Temp.File("out" + std::to_string(AIndex) + ".mkv"); }
    void AddTasks(int ACount, bool ARealTime) {
        for (int i = 0; i < ACount; ++i)
            ASSERT_EQ(AddCopyTask(Encoder, TestMedia("h264_aac.mp4"), Output(i), ARealTime), i);
    }
};

}  // namespace

// Start(1): the tasks convert one after another; progress comes on the user-interface thread,
// the notices on threads of their own, in task order, the final one after the last handler.
TEST_F(EncoderThreadTest, StartOneConvertsInOrder) {
    TWatchdog watchdog(120s, "StartOneConvertsInOrder hung");
    TEncoderRecorder recorder(Encoder);
    recorder.NoticeDelay = 100ms;
    AddTasks(3, false);

    Encoder.Start(1);
    EXPECT_TRUE(Encoder.Working());
    ASSERT_TRUE(recorder.PumpUntilFinal());

    EXPECT_EQ(recorder.NoticeOrder(), (std::vector<int>{0, 1, 2, -1}));
    for (const TRecordedNotice& notice : recorder.Notices()) {
        EXPECT_FALSE(notice.OnMainThread) << notice.Info.TaskIndex;
        EXPECT_TRUE(notice.Info.Finished) << notice.Info.TaskIndex;
        EXPECT_FALSE(notice.Info.Exception) << notice.Info.ExceptionMsg;
    }
    // One task at a time: the reports go task by task, each task's final report last.
    const auto progress = recorder.Progress();
    ASSERT_FALSE(progress.empty());
    for (size_t i = 1; i < progress.size(); ++i) {
        const TProgressInfo& before = progress[i - 1].Info;
        const TProgressInfo& after = progress[i].Info;
        if (after.TaskIndex != before.TaskIndex) {
            EXPECT_EQ(after.TaskIndex, before.TaskIndex + 1);
            EXPECT_EQ(before.FileIndex, -1);
        }
    }
    EXPECT_EQ(progress.back().Info.TaskIndex, 2);
    EXPECT_EQ(progress.back().Info.FileIndex, -1);
    EXPECT_TRUE(recorder.FinalAfterEveryHandler());
    EXPECT_TRUE(recorder.TerminatedAtFinal());  // the final handler finds the run ended
    for (const TRecordedProgress& p : recorder.Progress()) EXPECT_TRUE(p.OnMainThread);
    EXPECT_TRUE(Encoder.Terminated());
    for (int i = 0; i < 3; ++i) ExpectCopiedClip(Output(i));
}

// Start(2): tasks 0 and 1 convert at once, task 2 starts when one of them has ended; the final
// notice comes after every task's handler has returned, although two tasks end close together.
TEST_F(EncoderThreadTest, StartTwoRunsTwoAtOnce) {
    TWatchdog watchdog(120s, "StartTwoRunsTwoAtOnce hung");
    TEncoderRecorder recorder(Encoder);
    recorder.NoticeDelay = 300ms;
    Encoder.SetProgressInterval(100);
    AddTasks(3, true);

    Encoder.Start(2);
    ASSERT_TRUE(recorder.PumpUntilFinal());

    // Tasks 0 and 1 report in turns before either has ended; task 2 only after one of them ended.
    const auto progress = recorder.Progress();
    const auto finalReport = [&](int ATask) {
        for (size_t i = 0; i < progress.size(); ++i)
            if (progress[i].Info.TaskIndex == ATask && progress[i].Info.FileIndex < 0) return static_cast<int>(i);
        return -1;
    };
    const auto firstReport = [&](int ATask) {
        for (size_t i = 0; i < progress.size(); ++i)
            if (progress[i].Info.TaskIndex == ATask) return static_cast<int>(i);
        return -1;
    };
    const int firstEnd = std::min(finalReport(0), finalReport(1));
    ASSERT_GE(firstEnd, 0);
    EXPECT_LT(firstReport(0), firstEnd);
    EXPECT_LT(firstReport(1), firstEnd);
    EXPECT_GT(firstReport(2), firstEnd);
    EXPECT_TRUE(recorder.FinalAfterEveryHandler());

    const auto order = recorder.NoticeOrder();
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order.back(), -1);
    EXPECT_EQ(order[2], 2);  // the last task started last and ends last
    for (const TRecordedNotice& notice : recorder.Notices()) {
        EXPECT_TRUE(notice.Info.Finished) << notice.Info.TaskIndex;
        EXPECT_FALSE(notice.OnMainThread);
    }
    for (int i = 0; i < 3; ++i) ExpectCopiedClip(Output(i));
}

// Four tasks at once, each decoding, filtering, resampling and encoding while it logs, with a task
// that fails at its start among them: every notice names its task, the failing one carries its
// error while the others go on, a fifth task takes the first free slot, and every output is
// complete. (Run under the thread sanitizer with the threaded tests.)
TEST_F(EncoderThreadTest, FourTasksAtOnceEncodeAndAFailingOneEndsAlone) {
    TWatchdog watchdog(180s, "FourTasksAtOnceEncodeAndAFailingOneEndsAlone hung");
    TEncoderRecorder recorder(Encoder);
    Encoder.SetProgressInterval(100);
    Encoder.SetVerbose(1);
    std::mutex logLock;
    std::set<TThreadID> loggingThreads;
    FFLogger().OnLog = [&](const void*, TThreadID AThread, TLogLevel, const std::string&) {
        std::lock_guard lock(logLock);
        loggingThreads.insert(AThread);
    };
    FFLogger().InstallAVLogCallback();
    auto encode = [&](int AIndex) {
        ASSERT_EQ(Encoder.AddTask(TestMedia("h264_aac.mp4")), AIndex) << Encoder.LastErrMsg();
        TOutputOptions out;
        out.ExtOptions = "re=1";  // 2 s each, so that the four overlap
        out.VideoCodec = "mpeg4";
        out.VideoFilters = "crop=300:220:10:10,scale=160:120";
        out.AudioCodec = "mp2";
        out.AudioSampleRate = 32000;
        out.AudioChannels = 1;
        ASSERT_TRUE(Encoder.SetOutputFile(AIndex, Output(AIndex), &out)) << Encoder.LastErrMsg();
    };
    encode(0);
    encode(1);
    ASSERT_EQ(Encoder.AddTask(TestMedia("h264_aac.mp4")), 2);
    TOutputOptions volume = CopyOptions();
    volume.AudioVolume = 128;  // needs decoded samples, which a copy has not
    ASSERT_TRUE(Encoder.SetOutputFile(2, Output(2), &volume)) << Encoder.LastErrMsg();
    encode(3);
    encode(4);

    Encoder.Start(4);
    ASSERT_TRUE(recorder.PumpUntilFinal(120s));
    FFLogger().OnLog = nullptr;

    const auto notices = recorder.Notices();
    ASSERT_EQ(notices.size(), 6u);
    EXPECT_EQ(notices.back().Info.TaskIndex, -1);
    EXPECT_TRUE(recorder.FinalAfterEveryHandler());
    std::vector<int> order = recorder.NoticeOrder();
    std::sort(order.begin(), order.end() - 1);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, -1}));
    for (const TRecordedNotice& notice : notices) {
        if (notice.Info.TaskIndex == 2) {
            EXPECT_FALSE(notice.Info.Finished);
            EXPECT_TRUE(notice.Info.Exception);
            EXPECT_EQ(notice.Info.ExceptionMsg, "-acodec copy and -vol are incompatible (frames are not decoded)");
        } else {
            EXPECT_TRUE(notice.Info.Finished) << notice.Info.TaskIndex << ": " << notice.Info.ExceptionMsg;
            EXPECT_FALSE(notice.Info.Exception) << notice.Info.TaskIndex;
        }
    }
    // Tasks 0, 1 and 3 convert together: each reports in its middle before any of them ends;
    // task 4 starts in the slot task 2 left, before the first three end.
    const auto progress = recorder.Progress();
    const auto firstOf = [&](int ATask, bool AFinal) {
        for (std::size_t i = 0; i < progress.size(); ++i)
            if (progress[i].Info.TaskIndex == ATask && (progress[i].Info.FileIndex < 0) == AFinal) return static_cast<int>(i);
        return -1;
    };
    int firstEnd = static_cast<int>(progress.size());
    for (int task : {0, 1, 3}) firstEnd = std::min(firstEnd, firstOf(task, true));
    for (int task : {0, 1, 3, 4}) {
        EXPECT_GE(firstOf(task, false), 0) << task;
        EXPECT_LT(firstOf(task, false), firstEnd) << task;
    }
    for (const TRecordedProgress& p : progress) EXPECT_TRUE(p.OnMainThread);
    for (int i : {0, 1, 3, 4}) {
        const TProbe probe = Probe(Output(i));
        ASSERT_TRUE(probe.Opened) << i;
        ASSERT_EQ(probe.Streams.size(), 2u) << i;
        EXPECT_EQ(probe.Streams[0].Width, 160) << i;
        EXPECT_EQ(probe.Streams[1].SampleRate, 32000) << i;
        EXPECT_NEAR(probe.Duration, 2.0, 0.2) << i;
    }
    EXPECT_FALSE(std::filesystem::exists(Output(2)));
    std::lock_guard lock(logLock);
    EXPECT_GE(loggingThreads.size(), 2u) << "the workers' log lines all came from one thread";
}

// Stop(true) during a run: the converting task ends unfinished, the unstarted ones get their
// notices (unfinished, no error), then the final notice. ClearTasks is refused while it runs.
TEST_F(EncoderThreadTest, StopDuringARun) {
    TWatchdog watchdog(60s, "StopDuringARun hung");
    TEncoderRecorder recorder(Encoder);
    Encoder.SetProgressInterval(100);
    Encoder.SetKeepStoppedOutputs(true);  // the stopped task's part is kept and checked below
    AddTasks(3, true);

    Encoder.Start(1);
    ASSERT_TRUE(recorder.PumpUntilProgressOf(0));
    try {
        Encoder.ClearTasks();
        ADD_FAILURE() << "ClearTasks was not refused";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Cannot ClearTasks while working.");
    }
    Encoder.Stop(true);
    EXPECT_TRUE(Encoder.Terminated());  // every task has ended when Stop(true) returns
    ASSERT_TRUE(recorder.PumpUntilFinal());

    EXPECT_EQ(recorder.NoticeOrder(), (std::vector<int>{0, 1, 2, -1}));
    for (const TRecordedNotice& notice : recorder.Notices()) {
        EXPECT_EQ(notice.Info.Finished, notice.Info.TaskIndex < 0) << notice.Info.TaskIndex;
        EXPECT_FALSE(notice.Info.Exception) << notice.Info.ExceptionMsg;
        EXPECT_FALSE(notice.OnMainThread);
    }
    const TProbe stopped = Probe(Output(0));
    ASSERT_TRUE(stopped.Opened);
    EXPECT_LT(stopped.Duration, 1.9);
    EXPECT_FALSE(std::filesystem::exists(Output(2)) && std::filesystem::file_size(Output(2)) > 0);

    Encoder.ClearTasks();
    EXPECT_FALSE(Encoder.Working());
}

// A paused run does no work; Stop(true) resumes the paused worker so that it can stop.
TEST_F(EncoderThreadTest, PauseThenStop) {
    TWatchdog watchdog(60s, "PauseThenStop hung");
    TEncoderRecorder recorder(Encoder);
    Encoder.SetProgressInterval(100);
    AddTasks(2, true);

    Encoder.Start(1);
    ASSERT_TRUE(recorder.PumpUntilProgressOf(0));
    Encoder.Pause();
    EXPECT_TRUE(Encoder.Paused());
    EXPECT_TRUE(Encoder.Task(0)->Paused());
    PumpUntil([] { return false; }, 300ms);  // a report already on its way may still come
    const size_t whilePaused = recorder.ProgressCount();
    PumpUntil([] { return false; }, 500ms);
    EXPECT_EQ(recorder.ProgressCount(), whilePaused);
    EXPECT_TRUE(Encoder.Task(0)->Converting());

    Encoder.Stop(true);
    ASSERT_TRUE(recorder.PumpUntilFinal());
    EXPECT_EQ(recorder.NoticeOrder(), (std::vector<int>{0, 1, -1}));
    EXPECT_FALSE(recorder.Notices()[0].Info.Finished);
    EXPECT_FALSE(recorder.Notices()[0].Info.Exception);
}

// A pause that comes while a task is finishing holds the next task too, until Resume.
TEST_F(EncoderThreadTest, APausedRunKeepsTheNextTaskPaused) {
    TWatchdog watchdog(60s, "APausedRunKeepsTheNextTaskPaused hung");
    TEncoderRecorder recorder(Encoder);
    Encoder.SetTriggerEventInMainThread(false);
    Encoder.SetProgressInterval(100);
    recorder.OnEachProgress = [&](const TProgressInfo& AInfo) {
        if (AInfo.TaskIndex == 0 && AInfo.FileIndex < 0) Encoder.Pause();  // task 0's final report
    };
    AddCopyTask(Encoder, TestMedia("h264_aac.mp4"), Output(0), false);
    AddCopyTask(Encoder, TestMedia("h264_aac.mp4"), Output(1), true);

    Encoder.Start(1);
    ASSERT_TRUE(PumpUntil([&] { return Encoder.Task(1)->Converting(); }, 30s));
    EXPECT_TRUE(Encoder.Paused());
    EXPECT_TRUE(PumpUntil([&] { return Encoder.Task(1)->Paused(); }, 5s));
    PumpUntil([] { return false; }, 500ms);
    for (const TRecordedProgress& p : recorder.Progress()) EXPECT_NE(p.Info.TaskIndex, 1);

    Encoder.Resume();
    ASSERT_TRUE(recorder.PumpUntilFinal());
    EXPECT_EQ(recorder.NoticeOrder(), (std::vector<int>{0, 1, -1}));
    EXPECT_TRUE(recorder.Notices()[1].Info.Finished);
    ExpectCopiedClip(Output(1));
}

// A task that fails at its start, and one without an output, end with their errors; the tasks
// around them still convert.
TEST_F(EncoderThreadTest, AFailingTaskDoesNotStopTheOthers) {
    TWatchdog watchdog(120s, "AFailingTaskDoesNotStopTheOthers hung");
    TEncoderRecorder recorder(Encoder);
    const std::string input = TestMedia("h264_aac.mp4");
    AddCopyTask(Encoder, input, Output(0));
    ASSERT_EQ(Encoder.AddTask(input), 1);
    TOutputOptions volume = CopyOptions();
    volume.AudioVolume = 128;  // needs decoded samples, which a copy has not
    ASSERT_TRUE(Encoder.SetOutputFile(1, Output(1), &volume)) << Encoder.LastErrMsg();
    ASSERT_EQ(Encoder.AddTask(input), 2);  // no output
    AddCopyTask(Encoder, input, Output(3));

    Encoder.Start(1);
    ASSERT_TRUE(recorder.PumpUntilFinal());

    const auto notices = recorder.Notices();
    ASSERT_EQ(recorder.NoticeOrder(), (std::vector<int>{0, 1, 2, 3, -1}));
    EXPECT_TRUE(notices[0].Info.Finished);
    EXPECT_FALSE(notices[0].Info.Exception);
    EXPECT_FALSE(notices[1].Info.Finished);
    EXPECT_TRUE(notices[1].Info.Exception);
    EXPECT_EQ(notices[1].Info.ExceptionMsg, "-acodec copy and -vol are incompatible (frames are not decoded)");
    EXPECT_FALSE(notices[2].Info.Finished);
    EXPECT_TRUE(notices[2].Info.Exception);
    EXPECT_EQ(notices[2].Info.ExceptionMsg, "At least one output file must be specified");
    EXPECT_TRUE(notices[3].Info.Finished);
    EXPECT_TRUE(notices[4].Info.Finished);
    EXPECT_FALSE(notices[4].Info.Exception);
    ExpectCopiedClip(Output(0));
    EXPECT_FALSE(std::filesystem::exists(Output(1)));  // left empty, so deleted
    ExpectCopiedClip(Output(3));
}

// Start(N) on an empty list ends the run at once with the final notice, on a notice thread.
TEST_F(EncoderThreadTest, StartOnAnEmptyListInThreadMode) {
    TWatchdog watchdog(30s, "StartOnAnEmptyListInThreadMode hung");
    TEncoderRecorder recorder(Encoder);
    Encoder.Start(2);
    EXPECT_TRUE(Encoder.Terminated());
    ASSERT_TRUE(recorder.PumpUntilFinal(10s));
    ASSERT_EQ(recorder.NoticeOrder(), (std::vector<int>{-1}));
    EXPECT_FALSE(recorder.Notices()[0].OnMainThread);
}

// The user-interface thread calls Stop(true) while the worker waits for it inside a progress
// event: Stop keeps running the waiting calls, so the worker gets through and stops.
TEST_F(EncoderThreadTest, StopWhileAWorkerWaitsInAProgressHandler) {
    struct TCase {
        const char* Name;
        bool TriggerInMainThread;  // else the handler on the worker waits for the user-interface thread
    };
    for (const TCase& c : {TCase{"handler on the user-interface thread", true},
                           TCase{"handler waiting for the user-interface thread", false}}) {
        SCOPED_TRACE(c.Name);
        TWatchdog watchdog(60s, std::string("Stop(true) deadlocked: ") + c.Name);
        TFFEncoder encoder;
        encoder.SetVerbose(-1);
        encoder.SetProgressInterval(100);
        encoder.SetTriggerEventInMainThread(c.TriggerInMainThread);
        std::mutex lock;
        std::condition_variable changed;
        bool waiting = false;
        int handled = 0;
        encoder.OnProgress = [&](TCustomEncoder*, TProgressInfo*) {
            if (!c.TriggerInMainThread) {
                {
                    std::lock_guard guard(lock);
                    waiting = true;
                }
                changed.notify_all();
                CallInMainThread([&] { ++handled; });
            } else {
                ++handled;
            }
        };
        std::atomic<int> notices{0};
        encoder.OnTerminate = [&](TCustomEncoder*, const TTerminateInfo&) { ++notices; };
        AddCopyTask(encoder, TestMedia("h264_aac.mp4"), Temp.File(std::string("wait") + (c.TriggerInMainThread ? "1" : "2") + ".mkv"), true);

        encoder.Start(1);
        if (!c.TriggerInMainThread) {
            // No event is run here: the worker is now blocked inside the handler.
            std::unique_lock guard(lock);
            ASSERT_TRUE(changed.wait_for(guard, 30s, [&] { return waiting; }));
        } else {
            // Nothing here runs events, so the worker blocks at its first report (due after
            // 100 ms of its 2 s); should it not have got there yet, the final report after the
            // stop blocks it the same way.
            std::this_thread::sleep_for(1s);
        }
        encoder.Stop(true);
        EXPECT_GE(handled, 1);
        EXPECT_TRUE(encoder.Terminated());
        EXPECT_TRUE(PumpUntil([&] { return notices == 2; }, 10s));
    }
}

// Stop(true) asked for by a progress handler (as a front end's own cancel would): the worker is
// waiting for that very handler, so the stop does not wait; the run still ends with its notices.
TEST_F(EncoderThreadTest, StopFromInsideAProgressHandler) {
    TWatchdog watchdog(60s, "Stop(true) inside a progress handler deadlocked");
    TEncoderRecorder recorder(Encoder);
    Encoder.SetProgressInterval(100);
    bool stopped = false;
    recorder.OnEachProgress = [&](const TProgressInfo&) {
        if (stopped) return;
        stopped = true;
        Encoder.Stop(true);
    };
    AddTasks(2, true);

    Encoder.Start(1);
    ASSERT_TRUE(recorder.PumpUntilFinal());
    EXPECT_TRUE(stopped);
    // Without waiting, the unstarted task may end before the converting one.
    auto order = recorder.NoticeOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[2], -1);
    std::sort(order.begin(), order.begin() + 2);
    EXPECT_EQ(order, (std::vector<int>{0, 1, -1}));
    EXPECT_FALSE(recorder.Notices()[0].Info.Finished);
    EXPECT_FALSE(recorder.Notices()[1].Info.Finished);
}

// Freeing the encoder in the middle of a run stops it without deadlock, although a worker may be
// waiting for the user-interface thread inside a progress event; no handler runs once it started.
TEST_F(EncoderThreadTest, DestroyedDuringARun) {
    TWatchdog watchdog(60s, "destroying the encoder during a run deadlocked");
    auto encoder = std::make_unique<TFFEncoder>();
    encoder->SetVerbose(-1);
    encoder->SetProgressInterval(100);
    std::atomic<bool> destroying{false};
    std::atomic<int> progress{0};
    std::atomic<int> lateEvents{0};
    encoder->OnProgress = [&](TCustomEncoder*, TProgressInfo*) {
        ++progress;
        if (destroying) ++lateEvents;
    };
    encoder->OnTerminate = [&](TCustomEncoder*, const TTerminateInfo&) {
        if (destroying) ++lateEvents;
    };
    for (int i = 0; i < 2; ++i) AddCopyTask(*encoder, TestMedia("h264_aac.mp4"), Output(i), true);

    encoder->Start(1);
    ASSERT_TRUE(PumpUntil([&] { return progress > 0; }, 30s));
    std::this_thread::sleep_for(300ms);  // no events run here: the worker blocks in its next report
    destroying = true;
    encoder.reset();
    EXPECT_EQ(lateEvents.load(), 0);
    PumpUntil([] { return false; }, 200ms);  // nothing may still be on its way
    EXPECT_EQ(lateEvents.load(), 0);
}
