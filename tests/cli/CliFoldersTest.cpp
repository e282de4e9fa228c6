// Folders through the built vidorra-cli: a tree of folders converted into a mirrored tree in
// natural order with one line on what was left out, colliding names numbered when the tree is
// not kept, the sources' dates kept (modification time to the second, creation time as ffprobe
// reads it from MP4 and Matroska) or not, and watch: a burst of 1,000 files each converted
// exactly once, and a watcher stopped, killed and started again missing nothing.
#include <gtest/gtest.h>

#include <QProcess>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>

#include "CliProcess.h"
#include "FolderTree.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test::Lines;
using test::Q;

// The "converted" lines' outputs, in order.
std::vector<std::string> ConvertedOutputs(const std::string& AOut, const std::string& AFolder) {
    std::vector<std::string> outputs;
    for (const std::string& line : Lines(AOut))
        if (line.rfind("converted ", 0) == 0) {
            const std::size_t at = line.find(AFolder + "/");
            if (at != std::string::npos) outputs.push_back(line.substr(at + AFolder.size() + 1));
        }
    return outputs;
}

std::string Ffprobe(const std::vector<std::string>& AArguments) {
    QProcess process;
    QStringList arguments{"-v", "error"};
    for (const std::string& argument : AArguments) arguments << Q(argument);
    process.start("ffprobe", arguments);
    process.waitForFinished(30000);
    return process.readAllStandardOutput().trimmed().toStdString();
}

std::string CreationTime(const std::string& AFile) {
    return Ffprobe({"-show_entries", "format_tags=creation_time", "-of", "default=nw=1:nk=1", AFile});
}

std::int64_t ModifiedSeconds(const std::string& AFile) {
    struct stat info{};
    return ::stat(AFile.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_mtim.tv_sec) : -1;
}

TEST(CliFoldersTest, AFolderTreeIsConvertedInNaturalOrderIntoAMirroredTree) {
    test::TTempDir home, in, out;
    test::MakeFolderTree(in.Path());
    const test::TCliRun run =
        test::RunCli(home, {"convert", "--recursive", "--keep-tree", "-p", "Audio", "-f", "0", "-j", "1", "-o",
                            Q(out.Path()), Q(in.Path())});
    ASSERT_TRUE(run.Exited);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    std::vector<std::string> expected;
    for (const std::string& media : test::FolderTreeMedia()) expected.push_back(fs::path(media).replace_extension(".mp3"));
    // One task at a time: the lines come in the order the files were added.
    EXPECT_EQ(ConvertedOutputs(run.Out, out.Path()), expected);
    for (const std::string& output : expected) EXPECT_TRUE(fs::is_regular_file(out.File(output))) << output;
    EXPECT_EQ(run.Err, "vidorra-cli: Folder added: " + in.Path() +
                           ": 6 files added; skipped: 1 not media (notes.txt), 2 hidden (.cache/, .hidden.mp4), 3 "
                           "partial downloads (film.mkv.crdownload, movie.mp4.part, show.mp4.!qB), 1 link loop "
                           "(Season 2/up/)\n");

    // Without --recursive only the folder's own files.
    test::TTempDir flat;
    const test::TCliRun top = test::RunCli(home, {"convert", "-p", "Audio", "-f", "0", "-o", Q(flat.Path()), Q(in.Path())});
    EXPECT_EQ(top.ExitStatus, 0) << top.Err;
    EXPECT_EQ(ConvertedOutputs(top.Out, flat.Path()).size(), 2u);
}

TEST(CliFoldersTest, NamesThatWouldCollideWithoutTheTreeAreNumbered) {
    test::TTempDir home, in, kept, flat;
    for (const char* folder : {"a", "b"}) {
        fs::create_directories(in.File(folder));
        fs::copy_file(test::TestMedia("audio.mp3"), in.File(std::string(folder) + "/x.mp3"));
    }
    const QStringList common{"convert", "--recursive", "-p", "Audio", "-f", "0", "-j", "1"};
    test::TCliRun run = test::RunCli(home, QStringList(common) << "--keep-tree" << "-o" << Q(kept.Path()) << Q(in.Path()));
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(ConvertedOutputs(run.Out, kept.Path()), (std::vector<std::string>{"a/x.mp3", "b/x.mp3"}));
    run = test::RunCli(home, QStringList(common) << "-o" << Q(flat.Path()) << Q(in.Path()));
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(ConvertedOutputs(run.Out, flat.Path()), (std::vector<std::string>{"x.mp3", "x (2).mp3"}));
}

TEST(CliFoldersTest, OutputsKeepTheSourcesDatesUnlessToldNot) {
    test::TTempDir home, in;
    // A phone's clip: a creation time in its container, and an old modification time.
    const std::string source = in.File("phone.mp4");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-i", Q(test::TestMedia("one_second.mp4")), "-c", "copy", "-metadata",
                            "creation_time=2019-07-01T12:34:56Z", Q(source)});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    ASSERT_EQ(CreationTime(source), "2019-07-01T12:34:56.000000Z");
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400) - 500ms;
    fs::last_write_time(source, old);
    const std::int64_t sourceSeconds = ModifiedSeconds(source);

    struct TCase {
        const char* Format;  // in the "General Video" profile
        const char* Extension;
        QStringList Options;
        const char* Created;  // the creation time written; nullptr: the time of the conversion
    };
    const TCase cases[] = {
        {"MP4 H.264 Video", ".mp4", {"--keep-dates"}, "2019-07-01T12:34:56.000000Z"},
        {"MKV H.264 Video", ".mkv", {"--keep-dates"}, "2019-07-01T12:34:56.000000Z"},
        {"MOV QuickTime Video", ".mov", {"--keep-dates"}, "2019-07-01T12:34:56.000000Z"},
        {"MKV H.264 Video", ".mkv", {"--keep-dates", "--creation-time", "2021-02-03T04:05:06Z"},
         "2021-02-03T04:05:06.000000Z"},
        {"MP4 H.264 Video", ".mp4", {"--no-keep-dates"}, nullptr},
    };
    for (const TCase& c : cases) {
        test::TTempDir out;
        const test::TCliRun run =
            test::RunCli(home, QStringList{"convert"} + c.Options + QStringList{"-p", "0", "-f", c.Format, "-o", Q(out.Path()), Q(source)});
        ASSERT_EQ(run.ExitStatus, 0) << c.Format << ": " << run.Err;
        const std::string output = out.File(std::string("phone") + c.Extension);
        if (c.Created) {
            EXPECT_EQ(ModifiedSeconds(output), sourceSeconds) << c.Format;
            EXPECT_EQ(CreationTime(output), c.Created) << c.Format;
        } else {
            EXPECT_GT(ModifiedSeconds(output), sourceSeconds + 24 * 3600) << c.Format;
            EXPECT_NE(CreationTime(output).substr(0, 4), "2019") << c.Format;
        }
    }
    // Without an option the settings' choice, on by default.
    test::TTempDir out;
    ASSERT_EQ(test::RunCli(home, {"convert", "-p", "0", "-f", "0", "-o", Q(out.Path()), Q(source)}).ExitStatus, 0);
    EXPECT_EQ(ModifiedSeconds(out.File("phone.mp4")), sourceSeconds);
}

// vidorra-cli watch on IN into OUT, its record in the home folder.
class WatchProcess {
public:
    WatchProcess(const test::TTempDir& AHome, const std::string& AIn, const std::string& AOut) {
        test::StartCli(FProcess, AHome,
                       {"watch", "-p", "Audio", "-f", "0", "--settle", "0.5", "-o", Q(AOut), "--record",
                        Q(AHome.File("watch.record")), Q(AIn)});
        FProcess.waitForStarted();
    }
    ~WatchProcess() {
        if (FProcess.state() != QProcess::NotRunning) Stop(SIGKILL);
    }
    // The sources converted so far (reading what the program wrote).
    const std::vector<std::string>& Converted() {
        FOut += FProcess.readAllStandardOutput().toStdString();
        FConverted.clear();
        for (const std::string& line : Lines(FOut))
            if (line.rfind("vidorra-cli: watch: converted ", 0) == 0)
                FConverted.push_back(line.substr(30, line.find(" -> ") - 30));
        return FConverted;
    }
    // Reads what the program writes until APredicate holds (true) or ATimeout passes (false).
    bool WaitUntil(const std::function<bool()>& APredicate, std::chrono::seconds ATimeout) {
        const auto end = std::chrono::steady_clock::now() + ATimeout;
        while (!APredicate() && std::chrono::steady_clock::now() < end) {
            FProcess.waitForReadyRead(200);
            Converted();
        }
        return APredicate();
    }
    bool WaitConverted(std::size_t ACount, std::chrono::seconds ATimeout) {
        return WaitUntil([&] { return Converted().size() >= ACount; }, ATimeout);
    }
    int Stop(int ASignal) {
        ::kill(static_cast<pid_t>(FProcess.processId()), ASignal);
        FProcess.waitForFinished(60000);
        Converted();
        return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    }
    std::string Err() { return FProcess.readAllStandardError().toStdString(); }

private:
    QProcess FProcess;
    std::string FOut;
    std::vector<std::string> FConverted;
};

// Count of files in AFolder (not below it) with the extension.
int FilesWith(const std::string& AFolder, const std::string& AExtension) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(AFolder)) count += entry.path().extension() == AExtension;
    return count;
}

TEST(CliWatchTest, ABurstOfAThousandFilesIsConvertedEachExactlyOnce) {
    test::TWatchdog watchdog(280s, "the watcher hung");
    test::TTempDir home, in, out, stage;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.2", "-c:a",
                            "libmp3lame", "-b:a", "64k", Q(stage.File("tiny.mp3"))});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    constexpr int Files = 1000;
    for (int i = 0; i < Files; ++i) fs::copy_file(stage.File("tiny.mp3"), stage.File("burst " + std::to_string(i) + ".mp3"));
    fs::remove(stage.File("tiny.mp3"));
    WatchProcess watch(home, in.Path(), out.Path());
    // All at once: each file renamed in.
    ASSERT_TRUE(test::PumpUntil([&] { return fs::exists(home.File("watch.record")); }, 10s));
    for (const auto& entry : fs::directory_iterator(stage.Path())) fs::rename(entry.path(), in.File(entry.path().filename()));
    ASSERT_TRUE(watch.WaitConverted(Files, 240s)) << watch.Converted().size() << " converted";
    // A little longer: nothing more comes.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(watch.Stop(SIGTERM), 0);
    const std::vector<std::string>& converted = watch.Converted();
    EXPECT_EQ(converted.size(), static_cast<std::size_t>(Files));
    EXPECT_EQ(std::set<std::string>(converted.begin(), converted.end()).size(), static_cast<std::size_t>(Files));
    EXPECT_EQ(FilesWith(out.Path(), ".mp3"), Files);
}

TEST(CliWatchTest, StoppedOrKilledInTheMiddleAndStartedAgainItMissesNothing) {
    test::TWatchdog watchdog(280s, "the watcher hung");
    test::TTempDir home, in, out;
    constexpr int Files = 120;
    std::map<std::string, int> converted;
    auto note = [&](const std::vector<std::string>& ASources) {
        for (const std::string& source : ASources) ++converted[source];
    };
    {
        WatchProcess watch(home, in.Path(), out.Path());
        ASSERT_TRUE(test::PumpUntil([&] { return fs::exists(home.File("watch.record")); }, 10s));
        for (int i = 0; i < Files; ++i) fs::copy_file(test::TestMedia("audio.mp3"), in.File("f" + std::to_string(i) + ".mp3"));
        ASSERT_TRUE(watch.WaitConverted(10, 60s));
        EXPECT_EQ(watch.Stop(SIGTERM), 0);
        note(watch.Converted());
    }
    ASSERT_LT(converted.size(), static_cast<std::size_t>(Files));
    // After a clean stop nothing is converted twice.
    {
        WatchProcess watch(home, in.Path(), out.Path());
        ASSERT_TRUE(watch.WaitConverted(10, 60s));
        note(watch.Converted());
        for (const auto& [source, times] : converted) EXPECT_EQ(times, 1) << source;
        // Killed: what it was converting is taken again by the next start.
        watch.Stop(SIGKILL);
        note(watch.Converted());
    }
    ASSERT_LT(converted.size(), static_cast<std::size_t>(Files));
    WatchProcess watch(home, in.Path(), out.Path());
    ASSERT_TRUE(watch.WaitUntil(
        [&] {
            std::set<std::string> all;
            for (const auto& [source, times] : converted) all.insert(source);
            for (const std::string& source : watch.Converted()) all.insert(source);
            return all.size() == static_cast<std::size_t>(Files);
        },
        180s));
    EXPECT_EQ(watch.Stop(SIGTERM), 0);
    // Every output is whole, and no temporary file of the killed watcher is left.
    EXPECT_EQ(FilesWith(out.Path(), ".mp3"), Files);
    for (const auto& entry : fs::directory_iterator(out.Path()))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    EXPECT_EQ(QProcess::execute("ffprobe", {"-v", "error", Q(out.File("f" + std::to_string(Files - 1) + ".mp3"))}), 0);
}

}  // namespace
}  // namespace vidorra
