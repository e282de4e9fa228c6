// Stops at every step of a run, in a loop: at the set-up, a read, the decoding, the filters, the
// encoding, a packet's write, the trailer, and at random moments. Each ends as a stop (terminated,
// not finished, no failure and no failure text) and its output follows the one rule for outputs
// (FFmpegOutputFile.h). A stop that ends a write waiting on a stalled pipe, the only writes the
// interrupt reaches, is a stop too, and an interrupted write without a stop stays a failure.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "FFmpegEngineTestSupport.h"
#include "FFmpegOutputFile.h"
#include "TestSupport.h"

using namespace vidorra;
using namespace vidorra::test;
using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

namespace {

const char* StepName(TTaskStep AStep) {
    switch (AStep) {
        case TTaskStep::tsOpen: return "open";
        case TTaskStep::tsRead: return "read";
        case TTaskStep::tsDecode: return "decode";
        case TTaskStep::tsFilter: return "filter";
        case TTaskStep::tsEncode: return "encode";
        case TTaskStep::tsWrite: return "write";
        case TTaskStep::tsTrailer: return "trailer";
    }
    return "?";
}

// A re-encode of the 2 s clip through a filter, with even loudness on when asked (its measuring
// pass opens the input again at the set-up).
TOutputOptions EncodeOptions(bool ALoudness) {
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.AudioCodec = "mp2";
    options.VideoFilters = "hflip";
    if (ALoudness) options.Loudness = -16;
    return options;
}

// Calls AOnStep at the AOccurrence-th time the worker reaches AStep.
void AtStep(TCustomFFmpeg& ATask, TTaskStep AStep, int AOccurrence, std::function<void()> AOnStep) {
    auto count = std::make_shared<int>(0);
    ATask.OnStep = [=](TCustomFFmpeg*, TTaskStep AReached) {
        if (AReached == AStep && ++*count == AOccurrence) AOnStep();
    };
}

// The names in AFolder (temporary files included).
std::vector<std::string> FolderNames(const std::string& AFolder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(AFolder)) names.push_back(entry.path().filename());
    return names;
}

enum class TKept { Yes, No, Either };

// The task ended as a stop, and its output AOutput follows the rule: kept under its name when it
// holds media and no file was there (AEarlier: the earlier file's bytes, or empty), otherwise no
// new file; nothing else is left in the folder.
void ExpectStoppedWithTheRule(TCustomFFmpeg& ATask, const std::string& AOutput, const std::string& AEarlier,
                              TKept AKept, const std::string& ALabel) {
    SCOPED_TRACE(ALabel);
    EXPECT_TRUE(ATask.Terminated());
    EXPECT_FALSE(ATask.Finished());
    EXPECT_FALSE(ATask.FatalException()) << ATask.FatalMessage();
    EXPECT_EQ(ATask.FatalMessage(), "");
    const auto& delivered = ATask.DeliveredOutputs();
    const bool kept = std::find(delivered.begin(), delivered.end(), AOutput) != delivered.end();
    const auto& dropped = ATask.DroppedOutputs();
    const bool wasDropped = std::find(dropped.begin(), dropped.end(), AOutput) != dropped.end();
    const std::string folder = std::filesystem::path(AOutput).parent_path();
    if (!AEarlier.empty()) {
        EXPECT_FALSE(kept);
        EXPECT_EQ(ReadFile(AOutput), AEarlier) << "the earlier file was touched";
        if (AKept == TKept::Yes) {
            EXPECT_TRUE(wasDropped) << "a part that holds media is dropped, not lost silently";
        }
        EXPECT_EQ(FolderNames(folder).size(), 1u);
        return;
    }
    EXPECT_FALSE(wasDropped);
    if (AKept == TKept::Yes) {
        EXPECT_TRUE(kept);
    } else if (AKept == TKept::No) {
        EXPECT_FALSE(kept);
    }
    if (kept) {
        EXPECT_TRUE(HoldsMedia(AOutput));
        EXPECT_EQ(FolderNames(folder).size(), 1u);
    } else {
        EXPECT_TRUE(FolderNames(folder).empty()) << FolderNames(folder).front();
    }
}

struct TStepCase {
    TTaskStep Step;
    int Occurrence;
    const char* Extension;
    bool Loudness;
    bool EarlierFile;
    TKept Kept;  // what the rule makes of the part (Either: depends on how far the muxer got)
};

std::string CaseLabel(const TStepCase& ACase) {
    return std::string(StepName(ACase.Step)) + " #" + std::to_string(ACase.Occurrence) + " ." + ACase.Extension +
           (ACase.Loudness ? " loudness" : "") + (ACase.EarlierFile ? " earlier file" : "");
}

class EngineStopTest : public ::testing::Test {
protected:
    void SetUp() override { LoadEngineLibraries(); }
};

}  // namespace

// Every step, early and later in the run, into MP4 and Matroska, with and without a file of the
// output's name: the stop is asked on the worker just before the step's library call.
TEST_F(EngineStopTest, AStopAtEveryStepIsAStop) {
    TWatchdog watchdog(180s, "a stop at a step hung");
    const TStepCase cases[] = {
        {TTaskStep::tsOpen, 1, "mp4", false, false, TKept::No},
        {TTaskStep::tsOpen, 1, "mkv", true, false, TKept::No},
        {TTaskStep::tsOpen, 1, "mp4", true, true, TKept::No},
        {TTaskStep::tsRead, 1, "mp4", false, false, TKept::No},
        {TTaskStep::tsRead, 1, "mkv", true, false, TKept::No},
        {TTaskStep::tsRead, 40, "mkv", false, false, TKept::Yes},
        {TTaskStep::tsRead, 40, "mp4", false, true, TKept::Yes},
        {TTaskStep::tsDecode, 1, "mp4", false, false, TKept::Either},
        {TTaskStep::tsDecode, 30, "mkv", true, false, TKept::Yes},
        {TTaskStep::tsFilter, 1, "mkv", false, false, TKept::Either},
        {TTaskStep::tsFilter, 20, "mp4", false, false, TKept::Yes},
        {TTaskStep::tsEncode, 1, "mp4", false, false, TKept::Either},
        {TTaskStep::tsEncode, 25, "mkv", false, true, TKept::Yes},
        {TTaskStep::tsWrite, 1, "mkv", false, false, TKept::Yes},
        {TTaskStep::tsWrite, 30, "mp4", true, false, TKept::Yes},
        {TTaskStep::tsWrite, 30, "mkv", false, true, TKept::Yes},
        {TTaskStep::tsTrailer, 1, "mp4", false, false, TKept::Yes},
        {TTaskStep::tsTrailer, 1, "mkv", true, true, TKept::Yes},
    };
    for (const TStepCase& c : cases) {
        TTempDir folder;
        const std::string output = folder.File(std::string("stopped.") + c.Extension);
        const std::string earlier = c.EarlierFile ? std::string("an earlier file of this name") : std::string();
        if (c.EarlierFile) WriteFile(output, earlier);
        TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, output, EncodeOptions(c.Loudness));
        ASSERT_EQ(built.Error, "") << CaseLabel(c);
        TCustomFFmpeg& task = *built.Task;
        task.KeepStoppedOutput = true;
        std::atomic<bool> reached{false};
        AtStep(task, c.Step, c.Occurrence, [&] {
            reached = true;
            task.Stop(false);
        });
        TConvertThread* worker = task.StartConvert(true);
        ASSERT_NE(worker, nullptr);
        worker->WaitFor();
        ASSERT_TRUE(reached) << CaseLabel(c) << ": the step was never reached";
        ExpectStoppedWithTheRule(task, output, earlier, c.Kept, CaseLabel(c));
    }
}

// Stops from the user-interface thread at random moments of runs (the seed is printed): each is
// a stop, or the run had finished before it.
TEST_F(EngineStopTest, StopsAtRandomMomentsAreStops) {
    TWatchdog watchdog(180s, "a random stop hung");
    // How long a whole run takes here (builds under a sanitizer are slower).
    std::chrono::microseconds whole{};
    {
        TTempDir folder;
        TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, folder.File("whole.mkv"), EncodeOptions(false));
        ASSERT_EQ(built.Error, "");
        const auto start = TClock::now();
        built.Task->StartConvert(false);
        whole = std::chrono::duration_cast<std::chrono::microseconds>(TClock::now() - start);
        ASSERT_TRUE(built.Task->Finished()) << built.Task->FatalMessage();
    }
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::int64_t> moment(0, whole.count() * 11 / 10);
    for (int run = 0; run < 12; ++run) {
        const std::string label = "seed " + std::to_string(seed) + " run " + std::to_string(run);
        TTempDir folder;
        const std::string output = folder.File(run % 2 ? "random.mp4" : "random.mkv");
        TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, output, EncodeOptions(run % 3 == 0));
        ASSERT_EQ(built.Error, "") << label;
        TCustomFFmpeg& task = *built.Task;
        task.KeepStoppedOutput = true;
        ASSERT_NE(task.StartConvert(true), nullptr);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        task.Stop(true);
        if (task.Finished()) {
            EXPECT_FALSE(task.FatalException()) << label << ": " << task.FatalMessage();
            EXPECT_TRUE(HoldsMedia(output)) << label;
            continue;
        }
        ExpectStoppedWithTheRule(task, output, "", TKept::Either, label);
    }
}

namespace {

// Reads a named pipe as a player would, until the writer closes it; Stall() stops reading and
// fills the pipe, so that the writer's next write waits, until Release().
class TStallingReader {
public:
    explicit TStallingReader(std::string APipe) : FPipe(std::move(APipe)) {
        FThread = std::thread([this] {
            const int fd = ::open(FPipe.c_str(), O_RDONLY);
            if (fd < 0) return;
            char buffer[4096];
            for (;;) {
                if (FStalled) {
                    FAcknowledged = true;
                    while (FStalled) std::this_thread::sleep_for(5ms);
                    continue;
                }
                if (::read(fd, buffer, sizeof buffer) <= 0) break;
            }
            ::close(fd);
        });
    }
    ~TStallingReader() {
        Release();
        FThread.join();
    }
    // On the writing side's thread: afterwards the pipe holds all it can and nobody reads.
    void Stall() {
        FStalled = true;
        const int fd = ::open(FPipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) return;
        Fill(fd);
        for (int i = 0; i < 200 && !FAcknowledged; ++i) std::this_thread::sleep_for(5ms);
        Fill(fd);
        ::close(fd);
        FFull = true;
    }
    bool Full() const { return FFull; }
    void Release() { FStalled = false; }

private:
    static void Fill(int AFd) {
        const std::string block(4096, 'x');
        while (::write(AFd, block.data(), block.size()) > 0) {
        }
        while (::write(AFd, block.data(), 1) > 0) {
        }
    }
    std::string FPipe;
    std::thread FThread;
    std::atomic<bool> FStalled{false};
    std::atomic<bool> FAcknowledged{false};
    std::atomic<bool> FFull{false};
};

}  // namespace

// An output written in place into a pipe whose reader stalls: the worker waits in a write (of a
// packet, or of the trailer) until the stop's interrupt ends it with the interrupt's code. That
// is the stop, with no failure text; the pipe is what the task wrote to ("kept").
TEST_F(EngineStopTest, AStopThatEndsAWaitingWriteIsAStop) {
    TWatchdog watchdog(120s, "a stop did not end a write waiting on a stalled pipe");
    const std::pair<TTaskStep, int> steps[] = {
        {TTaskStep::tsOpen, 1}, {TTaskStep::tsWrite, 1}, {TTaskStep::tsWrite, 40}, {TTaskStep::tsTrailer, 1}};
    for (const auto& [step, occurrence] : steps) {
        const std::string label = std::string(StepName(step)) + " #" + std::to_string(occurrence);
        TTempDir folder;
        const std::string pipe = folder.File("player.mkv");
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        TLogCapture log;
        TStallingReader reader(pipe);
        TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, pipe, EncodeOptions(false));
        ASSERT_EQ(built.Error, "") << label;
        TCustomFFmpeg& task = *built.Task;
        task.KeepStoppedOutput = true;
        std::atomic<int> lastReport{-2};
        task.OnProgress = [&](TCustomFFmpeg*, int AFileIndex, int, int, float, float, std::int64_t, std::int64_t,
                              std::int64_t) { lastReport = AFileIndex; };
        AtStep(task, step, occurrence, [&] { reader.Stall(); });
        ASSERT_NE(task.StartConvert(true), nullptr);
        const auto start = TClock::now();
        while (!reader.Full() && TClock::now() - start < 30s) std::this_thread::sleep_for(5ms);
        ASSERT_TRUE(reader.Full()) << label;
        std::this_thread::sleep_for(200ms);  // the worker now waits for room in the pipe
        EXPECT_TRUE(task.Converting()) << label;
        task.Stop(true);
        reader.Release();
        SCOPED_TRACE(label);
        EXPECT_TRUE(log.Contains("Immediate exit requested")) << "the stop did not meet a waiting write";
        EXPECT_TRUE(task.Terminated());
        EXPECT_FALSE(task.Finished());
        EXPECT_FALSE(task.FatalException()) << task.FatalMessage();
        EXPECT_EQ(task.FatalMessage(), "");
        EXPECT_EQ(task.DeliveredOutputs(), std::vector<std::string>{pipe});
        // Pictures were written before the step: the final report comes, as at any stop.
        if (step != TTaskStep::tsOpen) {
            EXPECT_EQ(lastReport, -1) << "no final report";
        }
    }
}

// The interrupt's code when nobody asked the task to stop is no stop: a pipe whose writer gave up
// waiting for its reader (the read time-out) fails the output's creation with the library's text.
TEST_F(EngineStopTest, TheInterruptsCodeWithoutAStopStaysAFailure) {
    TWatchdog watchdog(30s, "the open of a pipe without reader hung");
    TTempDir folder;
    const std::string pipe = folder.File("nobody.mkv");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, "", EncodeOptions(false));
    ASSERT_EQ(built.Error, "");
    TCustomFFmpeg& task = *built.Task;
    task.SetReadTimeout(300);
    TOutputOptions options = EncodeOptions(false);
    task.ApplyOutputOptions(options, pipe);
    EXPECT_LT(task.CreateOutputFile(pipe, false), 0);
    EXPECT_NE(task.LastErrMsg().find("Immediate exit requested"), std::string::npos) << task.LastErrMsg();
}
