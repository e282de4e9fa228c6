// An output is written under a temporary name beside its final name and replaces the final name
// only when its task finishes: an earlier file of that name survives a task that fails, is stopped
// or never starts, byte for byte, and no temporary file stays behind. Also the temporary names,
// where an output is written, and whether a file holds media.
#include <gtest/gtest.h>

#include <QString>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>

#include "FFmpegEngineTestSupport.h"
#include "FFmpegOutputFile.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using test::BuildTask;
using test::ReadFile;
using test::TestMedia;
using test::TTempDir;

// Every name in a folder, hidden ones included.
std::set<std::string> FolderNames(const std::string& AFolder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(AFolder)) names.insert(entry.path().filename());
    return names;
}

bool IsValidUtf8(const std::string& AText) {
    return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())).toUtf8().toStdString() == AText;
}

// ---- whether a file holds media ----

struct THoldsCase {
    const char* Name;
    const char* Clip;  // copied in; "" for an empty file
    bool Holds;
};

void PrintTo(const THoldsCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class HoldsMediaTest : public ::testing::TestWithParam<THoldsCase> {
protected:
    void SetUp() override { test::LoadEngineLibraries(); }
    TTempDir Folder;
};

TEST_P(HoldsMediaTest, OnlyAFileWithAPacketHoldsMedia) {
    const THoldsCase& c = GetParam();
    const std::string file = Folder.File("left.out");
    if (*c.Clip)
        std::filesystem::copy_file(TestMedia(c.Clip), file);
    else
        test::WriteFile(file, "");
    EXPECT_EQ(HoldsMedia(file), c.Holds);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HoldsMediaTest,
    ::testing::Values(THoldsCase{"Empty", "", false},
                      THoldsCase{"HeaderWithoutPackets", "header_only.avi", false},
                      THoldsCase{"UnfinishedMp4", "truncated.mp4", false},  // no index: nothing plays
                      THoldsCase{"Converted", "h264_aac.mp4", true},
                      THoldsCase{"SoundOnly", "audio.mp3", true}),
    [](const ::testing::TestParamInfo<THoldsCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(HoldsMedia, WhatIsNoFileHoldsNothing) {
    test::LoadEngineLibraries();
    TTempDir folder;
    EXPECT_FALSE(HoldsMedia(folder.File("missing.mp4")));
    EXPECT_FALSE(HoldsMedia(folder.Path()));
}

// ---- temporary names and where an output goes ----

TEST(TemporaryOutputName, HiddenBesideTheFinalNameAndWithinTheNameLimit) {
    EXPECT_EQ(TemporaryOutputName("/out/clip.mp4", "Ab12Cd"), "/out/.clip.mp4.vidorra-Ab12Cd.part");
    EXPECT_EQ(TemporaryOutputName("clip.mp4", "Ab12Cd"), ".clip.mp4.vidorra-Ab12Cd.part");
    // A long name of two-byte characters is shortened between characters to 255 bytes at most.
    std::string longName;
    while (longName.size() < 250) longName += "\xC3\xA9";  // é
    const std::string name = TemporaryOutputName("/out/" + longName + ".mp4", "Ab12Cd");
    ASSERT_EQ(name.rfind("/out/.", 0), 0u);
    const std::string leaf = name.substr(5);
    EXPECT_LE(leaf.size(), 255u);
    EXPECT_GE(leaf.size(), 254u);
    EXPECT_TRUE(IsValidUtf8(leaf));
    EXPECT_EQ(leaf.substr(leaf.size() - 20), ".vidorra-Ab12Cd.part");
}

TEST(WriterOfTemporaryOutput, ReadsTheProcessIdOfATemporaryOutputsNameOnly) {
    const struct {
        const char* Name;
        long Writer;
    } cases[] = {
        {".clip.mp4.vidorra-4242-Ab12Cd.part", 4242},
        {".a.vidorra-b.mkv.vidorra-7-zzzzzz.part", 7},   // the last infix counts
        {".clip.mp4.vidorra-Ab12Cd.part", 0},            // an older name without an id
        {"clip.mp4.vidorra-4242-Ab12Cd.part", 0},        // not hidden
        {".clip.mp4.vidorra-4242-Ab12Cd.partial", 0},
        {".clip.mp4.vidorra-4242-Ab12C.part", 0},        // a tag of 5
        {".clip.mp4.vidorra-4242-Ab12Cd!.part", 0},
        {".clip.mp4.vidorra-42a2-Ab12Cd.part", 0},
        {".clip.mp4.vidorra--Ab12Cd.part", 0},
        {".clip.mp4.vidorra-0-Ab12Cd.part", 0},
        {".clip.mp4.vidorra-99999999999-Ab12Cd.part", 0},  // beyond any process id
        {".vidorra-4242-Ab12Cd.part", 0},                // no name before it
    };
    for (const auto& c : cases) EXPECT_EQ(WriterOfTemporaryOutput(c.Name), c.Writer) << c.Name;
}

// A process id that no process has any more.
long DeadProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(RemoveStaleTemporaryOutputs, RemovesOnlyThisUsersFilesOfProcessesThatNoLongerRun) {
    TTempDir folder;
    const std::string dead = std::to_string(DeadProcess());
    const std::string live = std::to_string(::getppid());
    auto part = [&](const std::string& AName, const std::string& AWriter) {
        const std::string name = "." + AName + ".vidorra-" + AWriter + "-Ab12Cd.part";
        test::WriteFile(folder.File(name), "converted so far");
        return name;
    };
    const std::string stale = part("a.mp4", dead);
    const std::string staleToo = part("b.mkv", dead);
    const std::set<std::string> kept = {
        part("running.mp4", live),                                   // its process runs
        part("mine.mp4", std::to_string(::getpid())),                 // this process's own
        ".old.mp4.vidorra-Ab12Cd.part",                               // no id: its writer is not known
        "a.mp4",                                                      // an output
    };
    test::WriteFile(folder.File(".old.mp4.vidorra-Ab12Cd.part"), "x");
    test::WriteFile(folder.File("a.mp4"), "x");
    // Not a file: a folder and a link of that form stay.
    const std::string aFolder = "." + std::string("dir.vidorra-") + dead + "-Ab12Cd.part";
    const std::string aLink = "." + std::string("link.vidorra-") + dead + "-Ab12Cd.part";
    std::filesystem::create_directory(folder.File(aFolder));
    std::filesystem::create_symlink(folder.File("a.mp4"), folder.File(aLink));
    // Another user's file of a dead process stays (when this test may give a file away).
    const std::string others = part("others.mp4", dead);
    const bool givenAway = ::chown(folder.File(others).c_str(), 65534, 65534) == 0;

    std::vector<std::string> removed = RemoveStaleTemporaryOutputs(folder.Path());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{stale, staleToo}));
    std::set<std::string> expected = kept;
    expected.insert({aFolder, aLink});
    if (givenAway) expected.insert(others);
    EXPECT_EQ(FolderNames(folder.Path()), expected);
    EXPECT_TRUE(RemoveStaleTemporaryOutputs(folder.File("missing")).empty());
}

class OutputTargetTest : public ::testing::Test {
protected:
    void SetUp() override { test::LoadEngineLibraries(); }
    TTempDir Folder;
};

TEST_F(OutputTargetTest, ANewOutputGetsItsOwnEmptyTemporaryFile) {
    const std::string final = Folder.File("clip.mkv");
    TOutputTarget first;
    TOutputTarget second;
    ASSERT_EQ(PrepareOutputTarget(final, first), 0);
    ASSERT_EQ(PrepareOutputTarget(final, second), 0);  // a second task writing the same name
    EXPECT_EQ(first.FinalName, final);
    EXPECT_NE(first.WrittenName, second.WrittenName);
    for (const TOutputTarget* target : {&first, &second}) {
        EXPECT_EQ(std::filesystem::path(target->WrittenName).parent_path(), Folder.Path());
        const std::string name = std::filesystem::path(target->WrittenName).filename();
        EXPECT_EQ(name.rfind(".clip.mkv.vidorra-" + std::to_string(::getpid()) + "-", 0), 0u) << name;
        EXPECT_EQ(WriterOfTemporaryOutput(name), ::getpid());  // the writer can be told
        EXPECT_EQ(std::filesystem::file_size(target->WrittenName), 0u);
    }
    EXPECT_FALSE(std::filesystem::exists(final));
    DiscardOutput(first);
    DiscardOutput(second);
    EXPECT_TRUE(FolderNames(Folder.Path()).empty());
}

TEST_F(OutputTargetTest, CommitReplacesTheFileWithItsPermissions) {
    const std::string final = Folder.File("clip.mkv");
    test::WriteFile(final, "earlier");
    ASSERT_EQ(::chmod(final.c_str(), 0640), 0);
    TOutputTarget target;
    ASSERT_EQ(PrepareOutputTarget(final, target), 0);
    test::WriteFile(target.WrittenName, "new");
    ASSERT_EQ(CommitOutput(target), 0);
    EXPECT_EQ(ReadFile(final), "new");
    EXPECT_EQ(std::filesystem::status(final).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    EXPECT_EQ(FolderNames(Folder.Path()), std::set<std::string>{"clip.mkv"});
}

TEST_F(OutputTargetTest, ThroughALinkTheLinkedFileIsReplacedInItsFolder) {
    TTempDir other;
    const std::string linked = other.File("real.mkv");
    test::WriteFile(linked, "earlier");
    ASSERT_EQ(::symlink(linked.c_str(), Folder.File("link.mkv").c_str()), 0);
    TOutputTarget target;
    ASSERT_EQ(PrepareOutputTarget(Folder.File("link.mkv"), target), 0);
    EXPECT_EQ(target.FinalName, linked);
    EXPECT_EQ(std::filesystem::path(target.WrittenName).parent_path(), other.Path());
    test::WriteFile(target.WrittenName, "new");
    ASSERT_EQ(CommitOutput(target), 0);
    EXPECT_TRUE(std::filesystem::is_symlink(Folder.File("link.mkv")));
    EXPECT_EQ(ReadFile(Folder.File("link.mkv")), "new");
}

struct TInPlaceCase {
    const char* Name;
    std::string FileName;
    int Result;
};

TEST_F(OutputTargetTest, WhatIsNoRegularFileIsWrittenInPlaceOrRefused) {
    std::filesystem::create_directory(Folder.File("folder.mkv"));
    const TInPlaceCase cases[] = {
        {"Device", "/dev/null", 0},
        {"ProtocolAddress", "pipe:1", 0},
        {"Folder", Folder.File("folder.mkv"), AVERROR(EISDIR)},
    };
    for (const TInPlaceCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TOutputTarget target;
        EXPECT_EQ(PrepareOutputTarget(c.FileName, target), c.Result);
        EXPECT_TRUE(target.WrittenName.empty());
    }
    EXPECT_EQ(FolderNames(Folder.Path()), std::set<std::string>{"folder.mkv"});
}

// ---- what a task's end does with the file ----

enum class TEnd { teFinish, teFail, teStop, teStopAndKeep, teNeverStart };

struct TEndCase {
    const char* Name;
    std::vector<std::string> Inputs;  // clips; "cut.ts" is a transport stream cut short
    bool Join;
    TEnd End;
    bool Earlier = true;  // an earlier conversion's file has the output's name
};

void PrintTo(const TEndCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// A conversion re-encodes both kinds, so a damaged source fails it with "xerror".
TOutputOptions ConvertOptions(bool AJoin) {
    TOutputOptions options;
    options.VideoCodec = "mpeg4";
    options.AudioCodec = "pcm_s16le";
    options.ExtOptions = "xerror=1";
    options.Join = AJoin;
    return options;
}

class OutputEndTest : public ::testing::TestWithParam<TEndCase> {
protected:
    void SetUp() override {
        test::LoadEngineLibraries();
        // The earlier conversion's result under the output's name.
        std::filesystem::copy_file(TestMedia("two_audio_subs.mkv"), Output());
        Earlier = ReadFile(Output());
        // The source cut short in the middle of an audio packet: decoding its end fails.
        test::WriteFile(Sources.File("cut.ts"), ReadFile(TestMedia("h264_aac.ts")).substr(0, 26000));
    }
    std::string Output() const { return Folder.File("out.mkv"); }
    std::string Source(const std::string& AName) const {
        return AName == "cut.ts" ? Sources.File(AName) : TestMedia(AName);
    }

    TTempDir Folder;
    TTempDir Sources;
    std::string Earlier;
};

TEST_P(OutputEndTest, TheFinalNameChangesOnlyWhenTheTaskFinishes) {
    const TEndCase& c = GetParam();
    if (!c.Earlier) {
        std::filesystem::remove(Output());
        Earlier.clear();
    }
    std::vector<test::TTaskInput> inputs;
    for (const std::string& clip : c.Inputs) inputs.push_back({Source(clip), {}});
    test::TBuiltTask built = BuildTask(inputs, Output(), ConvertOptions(c.Join));
    ASSERT_EQ(built.Error, "");
    TCustomFFmpeg& task = *built.Task;
    task.KeepStoppedOutput = c.End == TEnd::teStopAndKeep;
    task.ReportInterval = 0;

    // While it converts the earlier file is untouched and one hidden temporary file grows.
    int reports = 0;
    std::string whileConverting;
    task.OnProgress = [&](TCustomFFmpeg*, int, int, int, float, float, std::int64_t, std::int64_t, std::int64_t) {
        if (++reports == 1) {
            const std::set<std::string> names = FolderNames(Folder.Path());
            EXPECT_EQ(ReadFile(Output()), Earlier);
            ASSERT_EQ(names.size(), c.Earlier ? 2u : 1u);
            whileConverting = *names.begin();
        }
        if (reports == 8 && (c.End == TEnd::teStop || c.End == TEnd::teStopAndKeep)) task.Stop(false);
    };
    if (c.End != TEnd::teNeverStart) task.StartConvert(false);
    const bool finished = task.Finished();
    const bool failed = task.FatalException();
    const std::vector<std::string> delivered = task.DeliveredOutputs();
    const std::vector<std::string> dropped = task.DroppedOutputs();
    built.Task.reset();

    // A stopped task's part takes the name only when no file had it: it never replaces one.
    const bool replaced = c.End == TEnd::teFinish || (c.End == TEnd::teStopAndKeep && !c.Earlier);
    const bool partDropped = c.End == TEnd::teStopAndKeep && c.Earlier;
    // No temporary file left.
    EXPECT_EQ(FolderNames(Folder.Path()),
              c.Earlier || replaced ? std::set<std::string>{"out.mkv"} : std::set<std::string>{});
    if (c.End != TEnd::teNeverStart) {
        EXPECT_EQ(whileConverting.rfind(".out.mkv.vidorra-", 0), 0u) << whileConverting;
        EXPECT_GE(reports, 8) << "the conversion ended before its middle";
    }
    EXPECT_EQ(finished, c.End == TEnd::teFinish);
    EXPECT_EQ(failed, c.End == TEnd::teFail);
    EXPECT_EQ(delivered, replaced ? std::vector<std::string>{Output()} : std::vector<std::string>{});
    EXPECT_EQ(dropped, partDropped ? std::vector<std::string>{Output()} : std::vector<std::string>{});
    if (!replaced) {
        EXPECT_EQ(ReadFile(Output()), Earlier);
        return;
    }
    EXPECT_NE(ReadFile(Output()), Earlier);
    const test::TProbe probe = test::Probe(Output());
    ASSERT_TRUE(probe.Opened);
    ASSERT_EQ(probe.Streams.size(), 2u);
    EXPECT_EQ(probe.Streams[0].Codec, AV_CODEC_ID_MPEG4);
    EXPECT_GT(probe.Streams[0].Packets, 0);
    if (c.End == TEnd::teStopAndKeep) {
        EXPECT_LT(probe.Streams[0].End, 15.0);  // the part before the stop
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputEndTest,
    ::testing::Values(TEndCase{"Finished", {"h264_aac.mp4"}, false, TEnd::teFinish},
                      TEndCase{"FailedInTheMiddle", {"cut.ts"}, false, TEnd::teFail},
                      TEndCase{"Stopped", {"twenty_seconds.mp4"}, false, TEnd::teStop},
                      TEndCase{"StoppedAndKept", {"twenty_seconds.mp4"}, false, TEnd::teStopAndKeep, false},
                      TEndCase{"StoppedOverAnEarlierFile", {"twenty_seconds.mp4"}, false, TEnd::teStopAndKeep},
                      TEndCase{"NeverStarted", {"h264_aac.mp4"}, false, TEnd::teNeverStart},
                      TEndCase{"MergedFinished", {"one_second.mp4", "h264_aac.mp4"}, true, TEnd::teFinish},
                      TEndCase{"MergedFailedInTheSecondSource", {"one_second.mp4", "cut.ts"}, true, TEnd::teFail},
                      TEndCase{"MergedStopped", {"h264_aac.mp4", "twenty_seconds.mp4"}, true, TEnd::teStop}),
    [](const ::testing::TestParamInfo<TEndCase>& AInfo) { return std::string(AInfo.param.Name); });

// A finished task whose file cannot take the final name (a folder took its place meanwhile)
// fails with the reason, and removes its temporary file.
TEST_F(OutputEndTest, AFileThatCannotTakeItsNameFailsTheTask) {
    test::TBuiltTask built = BuildTask({{TestMedia("one_second.mp4"), {}}}, Output(), ConvertOptions(false));
    ASSERT_EQ(built.Error, "");
    std::filesystem::remove(Output());
    std::filesystem::create_directory(Output());
    test::WriteFile(Output() + "/inside", "x");
    built.Task->StartConvert(false);
    EXPECT_FALSE(built.Task->Finished());
    EXPECT_TRUE(built.Task->FatalException());
    EXPECT_EQ(built.Task->FatalMessage().rfind("Cannot replace " + Output() + ": ", 0), 0u) << built.Task->FatalMessage();
    EXPECT_TRUE(built.Task->DeliveredOutputs().empty());
    built.Task.reset();
    EXPECT_EQ(FolderNames(Folder.Path()), std::set<std::string>{"out.mkv"});
    EXPECT_EQ(ReadFile(Output() + "/inside"), "x");
}

// Two-pass: the first pass writes no file (the null format); the second pass's output follows
// the same rule as any other.
TEST_F(OutputEndTest, TheSecondPassReplacesTheFileOnlyWhenItFinishes) {
    TTempDir statistics;
    const std::string log = "passlogfile=" + statistics.File("stats");
    for (const bool stopSecondPass : {true, false}) {
        SCOPED_TRACE(stopSecondPass ? "second pass stopped" : "second pass finished");
        TOutputOptions first = ConvertOptions(false);
        first.VideoCodec = "libx264";
        first.VideoBitrate = 400000;  // two passes aim at a bit rate
        first.ForceFormat = "null";
        first.DisableAudio = true;
        first.ExtOptions = log + "\npass=1";
        test::TBuiltTask pass1 = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, Folder.File("pass1.null"), first);
        ASSERT_EQ(pass1.Error, "");
        pass1.Task->StartConvert(false);
        ASSERT_TRUE(pass1.Task->Finished()) << pass1.Task->FatalMessage();
        pass1.Task.reset();

        TOutputOptions second = first;
        second.ForceFormat.clear();
        second.ExtOptions = log + "\npass=2";
        test::TBuiltTask pass2 = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, Output(), second);
        ASSERT_EQ(pass2.Error, "");
        pass2.Task->ReportInterval = 0;
        int reports = 0;
        pass2.Task->OnProgress = [&](TCustomFFmpeg* ATask, int, int, int, float, float, std::int64_t, std::int64_t,
                                     std::int64_t) {
            if (++reports == 5 && stopSecondPass) ATask->Stop(false);
        };
        pass2.Task->StartConvert(false);
        EXPECT_FALSE(pass2.Task->FatalException()) << pass2.Task->FatalMessage();
        EXPECT_EQ(pass2.Task->Finished(), !stopSecondPass);
        EXPECT_GE(reports, 5);
        pass2.Task.reset();

        EXPECT_EQ(FolderNames(Folder.Path()), std::set<std::string>{"out.mkv"});
        if (stopSecondPass) {
            EXPECT_EQ(ReadFile(Output()), Earlier);
        } else {
            const test::TProbe probe = test::Probe(Output());
            ASSERT_TRUE(probe.Opened);
            ASSERT_EQ(probe.Streams.size(), 1u);
            EXPECT_EQ(probe.Streams[0].Codec, AV_CODEC_ID_H264);
            EXPECT_NEAR(probe.Streams[0].End, 2.0, 0.1);
        }
    }
}

}  // namespace
}  // namespace vidorra
