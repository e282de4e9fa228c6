// The task engine on its worker thread: stop, pause and resume during the conversion, the rate of
// progress reports, and the read time-out and stop request ending blocking library calls.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "FFmpegEngineTestSupport.h"
#include "TestSupport.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {

// Progress reports and the termination notice of a task running on its worker.
class TTaskObserver {
public:
    explicit TTaskObserver(TCustomFFmpeg& ATask) {
        ATask.OnProgress = [this](TCustomFFmpeg*, int AFileIndex, int AFrame, int AFPS, float AQuality, float ABitRate,
                                  std::int64_t ASize, std::int64_t ADuration, std::int64_t ATotal) {
            std::lock_guard lock(FLock);
            FReports.push_back({0, AFileIndex, AFrame, AFPS, AQuality, ABitRate, ASize, ADuration, ATotal});
            FTimes.push_back(TClock::now());
            FChanged.notify_all();
        };
        ATask.OnTerminate = [this](TCustomFFmpeg*) {
            std::lock_guard lock(FLock);
            ++FTerminations;
            FChanged.notify_all();
        };
    }
    bool WaitForReports(size_t ACount, std::chrono::milliseconds ATimeout) {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, ATimeout, [&] { return FReports.size() >= ACount; });
    }
    bool WaitForTermination(std::chrono::milliseconds ATimeout) {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, ATimeout, [&] { return FTerminations > 0; });
    }
    size_t ReportCount() const {
        std::lock_guard lock(FLock);
        return FReports.size();
    }
    std::vector<TProgressInfo> Reports() const {
        std::lock_guard lock(FLock);
        return FReports;
    }
    std::vector<TClock::time_point> Times() const {
        std::lock_guard lock(FLock);
        return FTimes;
    }
    int Terminations() const {
        std::lock_guard lock(FLock);
        return FTerminations;
    }

private:
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<TProgressInfo> FReports;
    std::vector<TClock::time_point> FTimes;
    int FTerminations = 0;
};

class EngineThreadTest : public ::testing::Test {
protected:
    void SetUp() override { LoadEngineLibraries(); }

    // A copy of the 2 s clip read at its own pace ("re"), so that the conversion lasts 2 s.
    TBuiltTask RealTimeTask(const std::string& AOutput, TOutputOptions AOptions = CopyOptions()) {
        AOptions.ExtOptions = "re=1";
        return BuildTask({{TestMedia("h264_aac.mp4"), {}}}, AOutput, AOptions);
    }
    TTempDir FTemp;
};

}  // namespace

// A stop request ends the loop: not finished, no error, and the output (kept, as asked) is a
// closed, readable file.
TEST_F(EngineThreadTest, StopDuringTheLoop) {
    TWatchdog watchdog(30s, "StopDuringTheLoop hung");
    const std::string output = FTemp.File("stopped.mp4");
    TBuiltTask built = RealTimeTask(output);
    ASSERT_EQ(built.Error, "");
    TCustomFFmpeg& task = *built.Task;
    task.KeepStoppedOutput = true;
    task.ReportInterval = 50000;
    TTaskObserver observer(task);
    ASSERT_NE(task.StartConvert(true), nullptr);
    EXPECT_TRUE(task.Converting());
    ASSERT_TRUE(observer.WaitForReports(2, 10s));
    task.Stop(true);
    EXPECT_FALSE(task.Converting());
    EXPECT_TRUE(task.Terminated());
    EXPECT_FALSE(task.Finished());
    EXPECT_FALSE(task.FatalException()) << task.FatalMessage();
    EXPECT_EQ(observer.Terminations(), 1);
    EXPECT_EQ(observer.Reports().back().FileIndex, -1);  // the final report still comes

    const TProbe probe = Probe(output);
    ASSERT_TRUE(probe.Opened);
    ASSERT_EQ(probe.Streams.size(), 2u);
    EXPECT_GT(probe.Streams[0].Packets, 0);
    EXPECT_LT(probe.Duration, 1.9);
}

// While paused the worker does nothing; a stop then ends it.
TEST_F(EngineThreadTest, PauseThenStop) {
    TWatchdog watchdog(30s, "PauseThenStop hung");
    TBuiltTask built = RealTimeTask(FTemp.File("paused.mkv"));
    ASSERT_EQ(built.Error, "");
    TCustomFFmpeg& task = *built.Task;
    task.ReportInterval = 20000;
    TTaskObserver observer(task);
    ASSERT_NE(task.StartConvert(true), nullptr);
    ASSERT_TRUE(observer.WaitForReports(2, 10s));
    task.Pause();
    EXPECT_TRUE(task.Paused());
    std::this_thread::sleep_for(200ms);  // the packet in work may still report
    const size_t whilePaused = observer.ReportCount();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(observer.ReportCount(), whilePaused);
    EXPECT_TRUE(task.Converting());
    task.Stop(true);
    EXPECT_TRUE(task.Terminated());
    EXPECT_FALSE(task.Finished());
    EXPECT_FALSE(task.FatalException()) << task.FatalMessage();
    EXPECT_EQ(observer.Terminations(), 1);
}

// Resumed after a pause, the conversion runs to its end.
TEST_F(EngineThreadTest, PauseThenResumeFinishes) {
    TWatchdog watchdog(30s, "PauseThenResumeFinishes hung");
    const std::string output = FTemp.File("resumed.mkv");
    TBuiltTask built = RealTimeTask(output);
    ASSERT_EQ(built.Error, "");
    TCustomFFmpeg& task = *built.Task;
    task.ReportInterval = 50000;
    TTaskObserver observer(task);
    ASSERT_NE(task.StartConvert(true), nullptr);
    ASSERT_TRUE(observer.WaitForReports(2, 10s));
    task.Pause();
    std::this_thread::sleep_for(200ms);
    task.Resume();
    EXPECT_FALSE(task.Paused());
    ASSERT_TRUE(observer.WaitForTermination(20s));
    EXPECT_TRUE(task.Finished());
    EXPECT_FALSE(task.FatalException()) << task.FatalMessage();
    EXPECT_NEAR(Probe(output).Duration, 2.0, 0.06);
}

// At most one report per interval, then the final one; the duration grows to the recording
// length, which is also the total.
TEST_F(EngineThreadTest, ProgressIsRateLimitedAndEndsWithAFinalReport) {
    TWatchdog watchdog(30s, "progress test hung");
    TOutputOptions options = CopyOptions();
    options.TimeLength = 1500000;
    TBuiltTask built = RealTimeTask(FTemp.File("progress.mp4"), options);
    ASSERT_EQ(built.Error, "");
    TCustomFFmpeg& task = *built.Task;
    task.ReportInterval = 200000;
    TTaskObserver observer(task);
    ASSERT_NE(task.StartConvert(true), nullptr);
    ASSERT_TRUE(observer.WaitForTermination(20s));
    EXPECT_TRUE(task.Finished());

    const std::vector<TProgressInfo> reports = observer.Reports();
    const std::vector<TClock::time_point> times = observer.Times();
    ASSERT_GE(reports.size(), 4u);
    for (size_t i = 0; i + 1 < reports.size(); ++i) {
        EXPECT_EQ(reports[i].FileIndex, 0) << i;
        EXPECT_EQ(reports[i].TotalDuration, 1500000) << i;
        if (i > 0) {
            EXPECT_GE(times[i] - times[i - 1], 180ms) << i;
            EXPECT_GE(reports[i].CurrentDuration, reports[i - 1].CurrentDuration) << i;
        }
    }
    const TProgressInfo& last = reports.back();
    EXPECT_EQ(last.FileIndex, -1);
    EXPECT_GE(last.CurrentDuration, reports[reports.size() - 2].CurrentDuration);
    EXPECT_NEAR(static_cast<double>(last.CurrentDuration) / AV_TIME_BASE, 1.5, 0.05);
    EXPECT_EQ(last.FrameNumber, 38);
}

// A named pipe nobody writes to: the open gives up after the read time-out.
TEST_F(EngineThreadTest, ReadTimeOutOnAPipeThatNeverDelivers) {
    TWatchdog watchdog(30s, "read time-out did not fire");
    TLogCapture log;
    const std::string pipe = FTemp.File("silent.pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    TCustomFFmpeg task(20);
    task.SetReadTimeout(1000);
    const auto start = TClock::now();
    EXPECT_FALSE(task.OpenInputFile(pipe));
    const auto elapsed = TClock::now() - start;
    EXPECT_GE(elapsed, 1000ms);
    EXPECT_LT(elapsed, 2000ms);
    EXPECT_TRUE(log.Contains("connecting/reading/writing timeout"));
    EXPECT_NE(task.LastErrMsg().find(pipe), std::string::npos) << task.LastErrMsg();
    EXPECT_EQ(task.InputFileCount(), 0);
}

// A stop request from another thread gives up a blocking open at once.
TEST_F(EngineThreadTest, StopCancelsABlockingOpen) {
    TWatchdog watchdog(30s, "stop did not cancel the open");
    TLogCapture log;
    const std::string pipe = FTemp.File("waiting.pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    TCustomFFmpeg task(20);
    task.SetReadTimeout(60000);
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        task.Stop(false);
    });
    EXPECT_FALSE(task.OpenInputFile(pipe));
    stopper.join();
    EXPECT_TRUE(log.Contains("connecting/reading/writing canceled"));
}

// A stop request ends a read that blocks on the worker: the input delivers part of a clip and
// then nothing more.
TEST_F(EngineThreadTest, StopEndsABlockingReadOnTheWorker) {
    TWatchdog watchdog(30s, "stop did not end the blocking read");
    const std::string pipe = FTemp.File("stalling.pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string clip = ReadFile(TestMedia("h264_aac.ts"));
    std::atomic<bool> release{false};
    std::thread writer([&] {
        const int fd = ::open(pipe.c_str(), O_WRONLY);
        if (fd < 0) return;
        const size_t part = clip.size() * 3 / 4;
        size_t done = 0;
        while (done < part) {
            const ssize_t n = ::write(fd, clip.data() + done, part - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        while (!release) std::this_thread::sleep_for(10ms);  // holds the pipe open, writes nothing
        ::close(fd);
    });
    const std::string output = FTemp.File("partial.mkv");
    TBuiltTask built = BuildTask({{pipe, {}}}, output, CopyOptions());
    ASSERT_EQ(built.Error, "");
    TCustomFFmpeg& task = *built.Task;
    TTaskObserver observer(task);
    task.KeepStoppedOutput = true;
    task.ReportInterval = 0;
    ASSERT_NE(task.StartConvert(true), nullptr);
    ASSERT_TRUE(observer.WaitForReports(1, 10s));
    std::this_thread::sleep_for(300ms);  // the worker now waits for data that does not come
    EXPECT_TRUE(task.Converting());
    task.Stop(true);
    release = true;
    writer.join();
    EXPECT_TRUE(task.Terminated());
    EXPECT_FALSE(task.Finished());
    EXPECT_FALSE(task.FatalException()) << task.FatalMessage();
    EXPECT_TRUE(Probe(output).Opened);
}

// The encoder's stop of a run: a task that never started gets its termination notice on a
// thread of its own; a terminated task is left alone.
TEST_F(EngineThreadTest, StopOrTerminateNotifiesATaskThatNeverStarted) {
    TWatchdog watchdog(30s, "termination notice hung");
    TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, FTemp.File("never.mkv"), CopyOptions());
    ASSERT_EQ(built.Error, "");
    TCustomFFmpeg& task = *built.Task;
    std::atomic<int> notices{0};
    std::thread::id noticeThread;
    task.OnTerminate = [&](TCustomFFmpeg*) {
        noticeThread = std::this_thread::get_id();
        ++notices;
    };
    task.StopOrTerminate(true);
    EXPECT_EQ(notices.load(), 1);
    EXPECT_NE(noticeThread, std::this_thread::get_id());
    EXPECT_TRUE(task.Terminated());
    EXPECT_FALSE(task.Finished());
    EXPECT_FALSE(task.FatalException());
    task.StopOrTerminate(true);
    EXPECT_EQ(notices.load(), 1);
    EXPECT_EQ(task.StartConvert(true), nullptr);  // a terminated task cannot start
}
