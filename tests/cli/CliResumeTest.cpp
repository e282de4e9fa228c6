// A long file converted by the built vidorra-cli in chunks, killed with SIGKILL once its first
// chunk is finished and run again: the second run goes on from the kept pieces and its output is
// the whole-file run's, picture time for picture time and sample for sample. A changed source, a
// changed setting, a damaged record and --restart start the job again; a disk that runs full keeps
// the finished pieces for the next run; a sized job goes on at its second pass.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "../Src/DecodedFile.h"
#include "CliProcess.h"
#include "SmallDisk.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using test::Q;
namespace fs = std::filesystem;

// 480x272 at 29.97 pictures a second with a key picture at most every 250: chunks of at least
// 8.34 s, so that the 26 s clips make three or four.
const QStringList PspFormat{"-p", "Game Consoles", "-f", "PSP"};
const QStringList Chunks{"--chunk-length", "8.4"};

std::string ChunkMedia(const std::string& AName) { return test::TestMedia("chunks/" + AName); }

std::string WorkFolderOf(const std::string& AFolder, const std::string& AOutputName) {
    return AFolder + "/." + AOutputName + ".vidorra-work";
}

bool Contains(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }


class CliResumeTest : public ::testing::Test {
protected:
    void SetUp() override { test::LoadEngineLibraries(); }

    static QStringList ConvertArguments(const QStringList& AOptions, const std::string& ASource,
                                        const std::string& AFolder) {
        return QStringList{"convert"} + PspFormat + AOptions + QStringList{Q(ASource), "-o", Q(AFolder)};
    }
    test::TCliRun Run(const QStringList& AArguments) {
        test::TCliRun run = test::RunCli(home, AArguments, 3min);
        EXPECT_TRUE(run.Exited) << "vidorra-cli did not end by itself";
        return run;
    }
    // Starts the run and kills it with SIGKILL as soon as the work record lists a finished chunk;
    // false when the run ended before.
    bool KillAfterFirstChunk(const QStringList& AArguments, const std::string& AWorkFolder) {
        QProcess process;
        test::StartCli(process, home, AArguments);
        const std::string record = AWorkFolder + "/record.json";
        const auto deadline = std::chrono::steady_clock::now() + 3min;
        while (std::chrono::steady_clock::now() < deadline) {
            if (process.waitForFinished(10)) return false;
            if (Contains(test::ReadFile(record), "chunk-0001")) {
                ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
                process.waitForFinished();
                return true;
            }
        }
        process.kill();
        process.waitForFinished();
        return false;
    }

    test::TTempDir home;
};

struct TResumeCase {
    const char* Name;
    const char* Clip;
    QStringList Options;  // the job's edits
};

class CliResumeCaseTest : public CliResumeTest, public ::testing::WithParamInterface<TResumeCase> {};

TEST_P(CliResumeCaseTest, AKilledRunGoesOnAndGivesTheWholeFileRunsOutput) {
    const TResumeCase& c = GetParam();
    const std::string clip = ChunkMedia(c.Clip);
    test::TTempDir wholeFolder;
    test::TTempDir resumedFolder;
    const test::TCliRun whole = Run(ConvertArguments(c.Options + QStringList{"--no-chunks"}, clip, wholeFolder.Path()));
    ASSERT_EQ(whole.ExitStatus, 0) << whole.Err;

    const QStringList chunked = ConvertArguments(c.Options + Chunks, clip, resumedFolder.Path());
    const std::string work = WorkFolderOf(resumedFolder.Path(), c.Clip);
    ASSERT_TRUE(KillAfterFirstChunk(chunked, work)) << "the run ended before it could be killed";
    ASSERT_TRUE(fs::exists(work + "/chunk-0001.mp4"));

    const test::TCliRun resumed = Run(chunked);
    ASSERT_EQ(resumed.ExitStatus, 0) << resumed.Err;
    EXPECT_TRUE(Contains(resumed.Out, "resuming \"" + std::string(c.Clip) + "\" at ")) << resumed.Out;
    EXPECT_TRUE(Contains(resumed.Out, " chunks done)")) << resumed.Out;
    EXPECT_FALSE(Contains(resumed.Out, "(chunk 1 of ")) << "the finished chunk was converted again:\n" << resumed.Out;
    test::ExpectSameMedia(wholeFolder.File(c.Clip), resumedFolder.File(c.Clip), 100);
    // The work folder and the killed run's temporary output are gone.
    EXPECT_EQ(QDir(Q(resumedFolder.Path())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{c.Clip});
}

INSTANTIATE_TEST_SUITE_P(
    Clips, CliResumeCaseTest,
    ::testing::Values(TResumeCase{"Cfr", "cfr_long.mp4", {}},
                      TResumeCase{"TurnedVfrTrimmedAndCropped", "vfr_long.mp4",
                                  {"--start", "1", "--end", "25", "--crop", "8:0:8:0"}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A long file shared out as other machines would share it: two runs convert different chunks
// (--only-chunks) into folders of their own and write no output; a third takes their pieces in
// (--pieces-from) and only joins, and its output is the whole-file run's. A chunk number the file
// does not have is refused.
TEST_F(CliResumeTest, ChunksConvertedElsewhereJoinIntoTheWholeFileRunsOutput) {
    const std::string clip = ChunkMedia("cfr_long.mp4");
    test::TTempDir wholeFolder, first, second, joined;
    const test::TCliRun whole = Run(ConvertArguments({"--no-chunks"}, clip, wholeFolder.Path()));
    ASSERT_EQ(whole.ExitStatus, 0) << whole.Err;

    const test::TCliRun one = Run(ConvertArguments(Chunks + QStringList{"--only-chunks", "1,3"}, clip, first.Path()));
    ASSERT_EQ(one.ExitStatus, 0) << one.Err;
    const test::TCliRun two = Run(ConvertArguments(Chunks + QStringList{"--only-chunks", "2-9"}, clip, second.Path()));
    EXPECT_NE(two.ExitStatus, 0) << "a chunk the file does not have was taken";
    EXPECT_TRUE(Contains(two.Err + two.Out, "Cannot convert chunk 5 of \"cfr_long.mp4\": it has 4 chunks")) << two.Err << two.Out;
    const test::TCliRun rest = Run(ConvertArguments(Chunks + QStringList{"--only-chunks", "2,4"}, clip, second.Path()));
    ASSERT_EQ(rest.ExitStatus, 0) << rest.Err;
    for (const test::TTempDir* folder : {&first, &second}) {
        EXPECT_FALSE(fs::exists(folder->File("cfr_long.mp4"))) << "a share of the chunks wrote an output";
        EXPECT_TRUE(fs::exists(WorkFolderOf(folder->Path(), "cfr_long.mp4") + "/record.json"));
    }

    const test::TCliRun join = Run(ConvertArguments(Chunks + QStringList{"--pieces-from", Q(first.Path()), "--pieces-from",
                                                                         Q(second.Path())},
                                                    clip, joined.Path()));
    ASSERT_EQ(join.ExitStatus, 0) << join.Err;
    EXPECT_TRUE(Contains(join.Out, "(4 of 4 chunks done)")) << join.Out;
    EXPECT_FALSE(Contains(join.Out, "(chunk ")) << "a chunk was converted again:\n" << join.Out;
    test::ExpectSameMedia(wholeFolder.File("cfr_long.mp4"), joined.File("cfr_long.mp4"), 100);
}

// One killed run's work folder, put back before each case: what changed since decides whether the
// next run goes on or starts again, and the history line that says why.
TEST_F(CliResumeTest, AChangeSinceTheKilledRunStartsTheJobAgainAndSaysWhy) {
    test::TTempDir sources;
    test::TTempDir output;
    const std::string clip = sources.File("film.mp4");
    fs::copy_file(ChunkMedia("cfr_long.mp4"), clip);
    const fs::file_time_type modified = fs::last_write_time(clip);
    const std::string work = WorkFolderOf(output.Path(), "film.mp4");
    ASSERT_TRUE(KillAfterFirstChunk(ConvertArguments(Chunks, clip, output.Path()), work));
    const std::string kept = sources.File("kept-work");
    fs::copy(work, kept, fs::copy_options::recursive);

    struct TChange {
        const char* Name;
        QStringList Options;
        std::function<void()> Make;
        const char* Line;  // "" when the run goes on
    };
    const TChange changes[] = {
        {"nothing", {}, [] {}, ""},
        {"damaged record", {}, [&] { test::WriteFile(work + "/record.json", "{\"Kind\": \"Vidorra work rec"); },
         "Conversion of \"film.mp4\" starts again: its record of the finished pieces could not be read"},
        {"source touched", {}, [&] { fs::last_write_time(clip, modified + 60s); },
         "Conversion of \"film.mp4\" starts again: its source changed"},
        {"brightness", {"--brightness", "10"}, [] {},
         "Conversion of \"film.mp4\" starts again: its crop or picture changed"},
        {"trim", {"--end", "25"}, [] {}, "Conversion of \"film.mp4\" starts again: its trim changed"},
        {"--restart", {"--restart"}, [] {}, ""},
    };
    for (const TChange& change : changes) {
        SCOPED_TRACE(change.Name);
        fs::remove_all(work);
        fs::remove(output.File("film.mp4"));
        fs::copy(kept, work, fs::copy_options::recursive);
        fs::last_write_time(clip, modified);
        change.Make();
        const test::TCliRun run = Run(ConvertArguments(Chunks + change.Options, clip, output.Path()));
        EXPECT_EQ(run.ExitStatus, 0) << run.Err;
        const bool goesOn = std::string(change.Name) == "nothing";
        EXPECT_EQ(Contains(run.Out, "resuming \"film.mp4\" at "), goesOn) << run.Out;
        EXPECT_EQ(Contains(run.Out, "(chunk 1 of "), !goesOn) << run.Out;
        if (*change.Line) {
            EXPECT_TRUE(Contains(run.Out, change.Line)) << run.Out;
        } else {
            EXPECT_FALSE(Contains(run.Out, "starts again")) << run.Out;
        }
        EXPECT_FALSE(fs::exists(work));
        EXPECT_GT(test::Decode(output.File("film.mp4")).Streams.size(), 0u);
    }
}

// A job fitted into a size keeps its first pass's statistics in its work folder: killed in its
// second pass, the same command goes on with the second pass only and still lands in its size.
TEST_F(CliResumeTest, ASizedJobKilledInItsSecondPassDoesNotRunItsFirstPassAgain) {
    test::TTempDir output;
    const QStringList arguments =
        ConvertArguments({"--target-size", "2M"}, ChunkMedia("cfr_long.mp4"), output.Path());
    const std::string work = WorkFolderOf(output.Path(), "cfr_long.mp4");
    {
        QProcess process;
        test::StartCli(process, home, arguments);
        bool killed = false;
        for (auto deadline = std::chrono::steady_clock::now() + 3min;
             !killed && std::chrono::steady_clock::now() < deadline && !process.waitForFinished(10);)
            if (Contains(test::ReadFile(work + "/record.json"), "\"FirstPass\": true")) {
                ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
                process.waitForFinished();
                killed = true;
            }
        ASSERT_TRUE(killed) << "the run ended before its second pass could be killed";
    }
    const test::TCliRun resumed = Run(arguments);
    ASSERT_EQ(resumed.ExitStatus, 0) << resumed.Err;
    EXPECT_TRUE(Contains(resumed.Out, "Resuming \"cfr_long.mp4\" at its second pass: its first pass is kept"))
        << resumed.Out;
    EXPECT_FALSE(Contains(resumed.Out, "(pass 1 of 2)")) << resumed.Out;
    EXPECT_TRUE(Contains(resumed.Out, "converted 1/1 " + output.File("cfr_long.mp4"))) << resumed.Out;
    EXPECT_LE(fs::file_size(output.File("cfr_long.mp4")), 2'000'000u);
    EXPECT_FALSE(fs::exists(work));
}

// The output folder's disk runs full in the second chunk: the job fails with the system's text, the
// first chunk's piece stays recorded, and once space is freed the same command goes on from it.
TEST_F(CliResumeTest, ADiskThatRunsFullKeepsTheFinishedPiecesForTheNextRun) {
    test::TSmallDisk disk(8 * 1024 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Problem();
    // About one chunk and a half of space: the first piece fits, the second does not.
    disk.Fill(1300 * 1024);
    const QStringList arguments =
        ConvertArguments(Chunks + QStringList{"-j", "1"}, ChunkMedia("cfr_long.mp4"), disk.Path());
    const test::TCliRun full = Run(arguments);
    EXPECT_EQ(full.ExitStatus, 1) << full.Out;
    EXPECT_TRUE(Contains(full.Err, "No space left on device")) << full.Err;
    const std::string work = WorkFolderOf(disk.Path(), "cfr_long.mp4");
    EXPECT_TRUE(fs::exists(work + "/chunk-0001.mp4"));
    EXPECT_TRUE(Contains(test::ReadFile(work + "/record.json"), "chunk-0001.mp4"));

    fs::remove(disk.File("filler"));
    const test::TCliRun freed = Run(arguments);
    EXPECT_EQ(freed.ExitStatus, 0) << freed.Err;
    EXPECT_TRUE(Contains(freed.Out, "resuming \"cfr_long.mp4\" at ")) << freed.Out;
    EXPECT_FALSE(fs::exists(work));
    EXPECT_EQ(test::Decode(disk.File("cfr_long.mp4")).Streams.size(), 2u);
}

}  // namespace
}  // namespace vidorra
