// A watch folder at work on real files, converted by the engine (an audio copy into Matroska, so
// that each conversion is quick): a file written in pieces is taken once, after its last write,
// and converted whole; a file renamed in is taken; a copy held open for writing is not taken
// until it is closed; a file that fails is reported once and tried again only once it changed;
// files there at the start are taken only when the watch says so; and a watcher stopped in the
// middle and started again converts every file exactly once.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "ActionHistory.h"
#include "ConversionTestSupport.h"
#include "RecordingReporter.h"
#include "TestSupport.h"
#include "WatchService.h"
#include "../Src/FFmpegEngineTestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TFormat AudioCopyFormat() {
    TFormat f;
    f.FormatExt = ".mka";
    f.IsAudioFormat = "1";
    f.Category = "general";
    f.Title = "Matroska audio (copy)";
    f.AudioCodecName = "copy";
    f.SampleRate = "44100";
    f.AudioBitRate = "128000";
    f.Channel = "1";
    return f;
}

// Sleeps while the event loop runs.
void Pump(std::chrono::milliseconds ATime) {
    test::PumpUntil([] { return false; }, ATime);
}

struct TWatchFixture {
    test::TTempDir In;
    test::TTempDir Out;
    test::TTempDir Home;
    test::TRecordingReporter Reporter;
    test::TRecordingMessages Messages;
    TActionHistory History;
    TCatalogue Catalogue{"", Reporter};
    std::unique_ptr<TWatchService> Service;
    std::map<std::string, int> Taken;      // source: times taken
    std::map<std::string, int> Converted;  // source: times converted
    std::map<std::string, TWatchClock::time_point> TakenAt;
    std::vector<std::string> Lines;

    TWatchFixture() {
        test::TestApplication();
        test::LoadEngineLibraries();
        test::FillCatalogue(Catalogue, {AudioCopyFormat()});
    }

    TWatchSetup Setup(bool ATakeExisting = true) const {
        TWatchSetup setup;
        setup.Folder = In.Path();
        setup.OutputFolder = Out.Path();
        setup.Profile = 0;
        setup.Format = 0;
        setup.KeepTree = true;
        setup.TakeExisting = ATakeExisting;
        setup.Settle = 700ms;
        setup.Simultaneous = 2;
        setup.RecordFile = Home.File("watch.record");
        return setup;
    }

    void Start(const TWatchSetup& ASetup) {
        Service = std::make_unique<TWatchService>(ASetup, Catalogue, Reporter, History, Messages);
        Service->OnTaken = [this](const TVideoFile& AJob) {
            ++Taken[AJob.Source];
            TakenAt[AJob.Source] = TWatchClock::now();
        };
        Service->OnEnded = [this](const TVideoFile& AJob, TJobState AState, const std::string&) {
            if (AState == TJobState::jsConverted) ++Converted[AJob.Source];
        };
        Service->OnLine = [this](const std::string& ALine) { Lines.push_back(ALine); };
        std::string error;
        ASSERT_TRUE(Service->Start(error)) << error;
    }

    bool WaitIdle(std::chrono::seconds ATimeout = 60s) {
        return test::PumpUntil([this] { return Service->Pending() == 0; }, ATimeout);
    }

    int FailedLines(const std::string& APath) const {
        return static_cast<int>(std::count_if(Lines.begin(), Lines.end(), [&](const std::string& ALine) {
            return ALine.rfind("failed " + APath + ":", 0) == 0;
        }));
    }
};

std::string Mp3Bytes() { return test::ReadFile(test::TestMedia("audio.mp3")); }

TEST(WatchServiceTest, AFileWrittenInPiecesIsTakenOnceAfterItsLastWriteAndConvertedWhole) {
    test::TWatchdog watchdog(120s, "the watcher hung");
    TWatchFixture f;
    f.Start(f.Setup());
    const std::string bytes = Mp3Bytes();
    const std::string path = f.In.File("slow.mp3");
    // Eight pieces, each written by opening, appending and closing, 300 ms apart (less than the
    // settling time): every close is an event, and none may start a conversion.
    TWatchClock::time_point lastWrite;
    const std::size_t piece = bytes.size() / 8 + 1;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        std::ofstream(path, std::ios::binary | std::ios::app).write(bytes.data() + at,
                                                                    static_cast<std::streamsize>(std::min(piece, bytes.size() - at)));
        lastWrite = TWatchClock::now();
        Pump(300ms);
        EXPECT_EQ(f.Taken.count(path), 0u) << "taken before its last write";
    }
    ASSERT_TRUE(test::PumpUntil([&] { return f.Converted.count(path) > 0; }, 60s));
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.Taken[path], 1);
    EXPECT_EQ(f.Converted[path], 1);
    EXPECT_GE(f.TakenAt[path], lastWrite);
    const test::TProbe output = test::Probe(f.Out.File("slow.mka"));
    ASSERT_TRUE(output.Opened);
    EXPECT_NEAR(output.Duration, test::Probe(test::TestMedia("audio.mp3")).Duration, 0.1);
    EXPECT_TRUE(f.Reporter.Reports.empty());
}

TEST(WatchServiceTest, AFileRenamedInAndACopyInProgressAreEachTakenOnceWhenComplete) {
    test::TWatchdog watchdog(120s, "the watcher hung");
    TWatchFixture f;
    f.Start(f.Setup());
    // Renamed in from outside, into a subfolder made after watching started.
    test::TTempDir elsewhere;
    fs::copy_file(test::TestMedia("audio.mp3"), elsewhere.File("renamed.mp3"));
    fs::create_directories(f.In.Path() + "/day 1");
    Pump(100ms);
    fs::rename(elsewhere.File("renamed.mp3"), f.In.Path() + "/day 1/renamed.mp3");

    // A copy in progress: held open for writing, with pauses longer than the settling time.
    const std::string bytes = Mp3Bytes();
    const std::string copy = f.In.File("copying.mp3");
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::size_t half = bytes.size() / 2;
    ASSERT_EQ(::write(fd, bytes.data(), half), static_cast<ssize_t>(half));
    Pump(2000ms);
    EXPECT_EQ(f.Taken.count(copy), 0u) << "taken while held open for writing";
    ASSERT_EQ(::write(fd, bytes.data() + half, bytes.size() - half), static_cast<ssize_t>(bytes.size() - half));
    Pump(1500ms);
    EXPECT_EQ(f.Taken.count(copy), 0u) << "taken while held open for writing";
    ::close(fd);

    ASSERT_TRUE(test::PumpUntil([&] { return f.Converted.size() == 2; }, 60s));
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.Converted[f.In.Path() + "/day 1/renamed.mp3"], 1);
    EXPECT_EQ(f.Converted[copy], 1);
    EXPECT_TRUE(test::Probe(f.Out.Path() + "/day 1/renamed.mka").Opened);
    EXPECT_NEAR(test::Probe(f.Out.File("copying.mka")).Duration, test::Probe(test::TestMedia("audio.mp3")).Duration, 0.1);
}

TEST(WatchServiceTest, AFailingFileIsReportedOnceAndTriedAgainOnlyOnceItChanged) {
    test::TWatchdog watchdog(120s, "the watcher hung");
    TWatchFixture f;
    f.Start(f.Setup());
    const std::string bad = f.In.File("broken.mp4");
    fs::copy_file(test::TestMedia("garbage.mp4"), bad);
    ASSERT_TRUE(test::PumpUntil([&] { return f.FailedLines(bad) == 1; }, 30s));
    // Events without a change (its attributes touched to the same time) and time passing: no
    // second attempt.
    fs::last_write_time(bad, fs::last_write_time(bad));
    Pump(2500ms);
    EXPECT_EQ(f.FailedLines(bad), 1);
    EXPECT_EQ(f.Taken.count(bad), 0u);
    // Changed: tried again, and reported again once.
    std::ofstream(bad, std::ios::binary | std::ios::app) << "more garbage";
    ASSERT_TRUE(test::PumpUntil([&] { return f.FailedLines(bad) == 2; }, 30s));
    Pump(2000ms);
    EXPECT_EQ(f.FailedLines(bad), 2);
    // A restarted watcher remembers the failure.
    f.Service.reset();
    f.Lines.clear();
    f.Start(f.Setup());
    Pump(2000ms);
    EXPECT_EQ(f.FailedLines(bad), 0);
}

TEST(WatchServiceTest, StoppedInTheMiddleAndStartedAgainItConvertsEveryFileExactlyOnce) {
    test::TWatchdog watchdog(240s, "the watcher hung");
    TWatchFixture f;
    // Files there before the first start, which does not take existing files: not converted.
    fs::copy_file(test::TestMedia("audio.mp3"), f.In.File("before.mp3"));
    f.Start(f.Setup(false));
    constexpr int Files = 30;
    for (int i = 0; i < Files; ++i)
        fs::copy_file(test::TestMedia("audio.mp3"), f.In.File("burst " + std::to_string(i) + ".mp3"));
    // Stopped once some have been converted and others not yet.
    ASSERT_TRUE(test::PumpUntil([&] { return f.Converted.size() >= 3; }, 60s));
    f.Service.reset();
    const std::size_t firstRun = f.Converted.size();
    EXPECT_LT(firstRun, static_cast<std::size_t>(Files));
    EXPECT_EQ(f.Converted.count(f.In.File("before.mp3")), 0u);
    // Started again, now taking the files there: the record keeps those converted from being
    // converted again, and every other one (those taken and stopped, those not taken yet, the one
    // there from the start) is converted.
    f.Start(f.Setup(true));
    ASSERT_TRUE(test::PumpUntil([&] { return f.Converted.size() == Files + 1; }, 180s));
    ASSERT_TRUE(f.WaitIdle());
    for (const auto& [source, times] : f.Converted) EXPECT_EQ(times, 1) << source;
    int outputs = 0;
    for (const auto& entry : fs::directory_iterator(f.Out.Path())) outputs += entry.path().extension() == ".mka";
    EXPECT_EQ(outputs, Files + 1);
    // No temporary output is left, and no output was numbered (none converted twice).
    for (const auto& entry : fs::directory_iterator(f.Out.Path()))
        EXPECT_EQ(entry.path().filename().string().find(" (2)"), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace vidorra
