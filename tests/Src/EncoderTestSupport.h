// Helpers of the encoder component tests: a recorder of the encoder's progress events and
// termination notices (with the thread each came on), and stream-copy task building.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FFEncoder.h"
#include "FFUtilsThread.h"
#include "FFmpegEngineTestSupport.h"
#include "TestSupport.h"

namespace vidorra::test {

struct TRecordedProgress {
    TProgressInfo Info;
    bool OnMainThread = false;
};
struct TRecordedNotice {
    TTerminateInfo Info;
    std::thread::id Thread;
    bool OnMainThread = false;
};

class TEncoderRecorder {
public:
    explicit TEncoderRecorder(TCustomEncoder& AEncoder) : FEncoder(AEncoder) {
        AEncoder.OnProgress = [this](TCustomEncoder*, TProgressInfo* AInfo) {
            {
                std::lock_guard lock(FLock);
                FProgress.push_back({*AInfo, IsMainThread()});
            }
            if (OnEachProgress) OnEachProgress(*AInfo);
        };
        AEncoder.OnTerminate = [this](TCustomEncoder*, const TTerminateInfo& AInfo) {
            {
                std::lock_guard lock(FLock);
                FNotices.push_back({AInfo, std::this_thread::get_id(), IsMainThread()});
                if (AInfo.TaskIndex < 0) {
                    FFinalAfterEveryHandler = FReturned == FNotices.size() - 1;
                    FTerminatedAtFinal = FEncoder.Terminated();
                }
            }
            if (AInfo.TaskIndex >= 0 && NoticeDelay.count() > 0) std::this_thread::sleep_for(NoticeDelay);
            std::lock_guard lock(FLock);
            ++FReturned;
        };
    }

    // Called on the progress event's thread, after it has been recorded.
    std::function<void(const TProgressInfo&)> OnEachProgress;
    // Task notice handlers take this long (the final notice must still come after them).
    std::chrono::milliseconds NoticeDelay{0};

    // Runs the user-interface thread's events until the final notice has come.
    bool PumpUntilFinal(std::chrono::milliseconds ATimeout = std::chrono::seconds(60)) {
        return PumpUntil([this] { return FinalSeen(); }, ATimeout);
    }
    bool PumpUntilProgressOf(int ATask, std::chrono::milliseconds ATimeout = std::chrono::seconds(30)) {
        return PumpUntil(
            [&] {
                std::lock_guard lock(FLock);
                for (const TRecordedProgress& p : FProgress)
                    if (p.Info.TaskIndex == ATask && p.Info.FileIndex >= 0) return true;
                return false;
            },
            ATimeout);
    }
    bool FinalSeen() const {
        std::lock_guard lock(FLock);
        for (const TRecordedNotice& n : FNotices)
            if (n.Info.TaskIndex < 0) return true;
        return false;
    }
    std::vector<TRecordedNotice> Notices() const {
        std::lock_guard lock(FLock);
        return FNotices;
    }
    std::vector<int> NoticeOrder() const {
        std::vector<int> order;
        for (const TRecordedNotice& n : Notices()) order.push_back(n.Info.TaskIndex);
        return order;
    }
    std::vector<TRecordedProgress> Progress() const {
        std::lock_guard lock(FLock);
        return FProgress;
    }
    size_t ProgressCount() const {
        std::lock_guard lock(FLock);
        return FProgress.size();
    }
    // Whether the encoder was Terminated when the final notice handler ran.
    bool TerminatedAtFinal() const {
        std::lock_guard lock(FLock);
        return FTerminatedAtFinal;
    }
    // The final notice came when every task notice handler before it had returned.
    bool FinalAfterEveryHandler() const {
        std::lock_guard lock(FLock);
        return FFinalAfterEveryHandler;
    }

private:
    TCustomEncoder& FEncoder;
    mutable std::mutex FLock;
    std::vector<TRecordedProgress> FProgress;
    std::vector<TRecordedNotice> FNotices;
    size_t FReturned = 0;  // notice handlers that have returned
    bool FFinalAfterEveryHandler = false;
    bool FTerminatedAtFinal = false;
};

// Queues a stream copy of AInput into AOutput; ARealTime reads the input at its own pace (the
// 2 s clip then takes 2 s), so that a run can be caught in the middle.
inline int AddCopyTask(TCustomEncoder& AEncoder, const std::string& AInput, const std::string& AOutput,
                       bool ARealTime = false) {
    const int index = AEncoder.AddTask(AInput);
    EXPECT_GE(index, 0) << AEncoder.LastErrMsg();
    if (index < 0) return index;
    TOutputOptions options = CopyOptions();
    if (ARealTime) options.ExtOptions = "re=1";
    EXPECT_TRUE(AEncoder.SetOutputFile(index, AOutput, &options)) << AEncoder.LastErrMsg();
    return index;
}

// The output holds the clip's two streams, each with packets.
inline void ExpectCopiedClip(const std::string& AOutput) {
    const TProbe probe = Probe(AOutput);
    ASSERT_TRUE(probe.Opened) << AOutput;
    ASSERT_EQ(probe.Streams.size(), 2u) << AOutput;
    EXPECT_GT(probe.Streams[0].Packets, 0) << AOutput;
    EXPECT_GT(probe.Streams[1].Packets, 0) << AOutput;
    EXPECT_NEAR(probe.Duration, 2.0, 0.2) << AOutput;
}

class EncoderTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        LoadEngineLibraries();
        Encoder.SetVerbose(-1);
    }

    TTempDir Temp;
    TFFEncoder Encoder;
};

}  // namespace vidorra::test
