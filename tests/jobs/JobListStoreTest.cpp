// The saved job list: every value of every job and the window's choices come back as they were;
// a file of an older writer (values missing) reads with the defaults; a damaged or a newer file is
// refused with what is wrong and kept aside, byte for byte, never written over; a second keeper of
// the same file is refused while the first runs, and a dead one's lock is taken over; what comes
// back at start-up after a crash and after a normal exit.
#include <gtest/gtest.h>

#include <QByteArray>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <limits>
#include <mutex>
#include <set>
#include <thread>

#include "JobListStore.h"
#include "JobListWriter.h"
#include "SmallDisk.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

namespace fs = std::filesystem;
using test::TTempDir;

// A job with every value away from its default.
TVideoFile EditedJob(const std::string& ASource, int ASeed) {
    TVideoFile job;
    // ASeed shifts many of the numbers, so jobs with different seeds differ field by field. Odd
    // seeds also set the audio-format flag, and seed 1 picks the other loudness.
    job.Source = ASource;
    job.isSourceAudioFormat = ASeed % 2 == 1;
    job.SourceTitleExt = fs::path(ASource).filename();
    job.TrimmedLength = 4'000'000 + ASeed;
    job.EstimatedSize = 12.345678 + ASeed;
    // The title holds a quote, a backslash and non-ASCII bytes, all of which the text form must
    // escape and give back unchanged.
    job.DestinationTitle = "Ti\"tle \\ " + std::to_string(ASeed) + " \xC3\xA9t\xC3\xA9";
    job.Status = "-";
    job.TimeStart = 1'500'000 + ASeed;
    job.TimeEnd = 5'500'000 + ASeed;
    job.SourceWidth = 1920 + ASeed;
    job.SourceHeight = 1080 - ASeed;
    job.CropLeft = 8 + ASeed;
    job.CropTop = 16;
    job.CropRight = 24;
    job.CropBottom = 32;
    job.AspectRatio = acAspect16x9;
    job.Brightness = -40 + ASeed;
    job.Saturation = 75;
    job.Contrast = -100;
    job.ProfileInd = 3 + ASeed;
    job.FormatInd = 7;
    job.SourceHasAudio = false;
    job.Tracks.Audio = {false, {2, 3 + ASeed}};
    job.Tracks.Subtitles = {false, {}};
    job.Tracks.BurnSubtitle = 1;
    // A negative delay checks that signed values keep their sign through the text.
    job.Tracks.AudioDelays = {{1, 250 + ASeed}, {3, -10000}};
    job.Tracks.SubtitleDelays = {{2, -40}};
    // The second subtitle entry has an empty third field, so an empty string is part of the round
    // trip as well.
    job.SubtitleFiles = {{ASource + ".en.srt", "eng", "CP1252", "subrip"}, {"/videos/\xC3\xA9t\xC3\xA9.fr.ass", "fre", "", "ass"}};
    job.TargetSize = 25'000'000 + ASeed;
    job.Loudness = ASeed == 1 ? -23 : -16;
    job.State = TJobState::jsFailed;
    return job;
}

TSavedJobList EditedList() {
    TSavedJobList list;
    // One source path holds non-ASCII bytes. Below, job 2 is left converting at 63 % and job 0
    // gets a failure reason, so state, percent and reason all take part in the round trip.
    list.Jobs = {EditedJob("/videos/holiday 1.mp4", 0), EditedJob("/videos/\xE6\x97\xA5\xE6\x9C\xAC.mkv", 1),
                 EditedJob("/videos/three.avi", 2)};
    list.Jobs[1].State = TJobState::jsConverted;
    list.Jobs[2].State = TJobState::jsConverting;
    list.Jobs[2].DonePercent = 63;
    list.Jobs[0].FailReason = "Conversion terminated with error: no space left";
    list.OutputFolder = "/home/user/Documents/Kestrune/Vidorra/Output";
    list.Merge = true;
    list.ApplyToAll = false;
    list.CurrentRow = 2;
    list.ClosedNormally = true;
    return list;
}

TEST(JobListText, EveryValueComesBackAsItWas) {
    TSavedJobList list = EditedList();
    // The extremes of the record's numbers: an undetermined length, the libraries' "no time".
    list.Jobs[0].TrimmedLength = -1;
    // int64 max and min must come back exactly, which a value held only as a double could not do;
    // int min and max check the 32-bit fields the same way.
    list.Jobs[0].TimeEnd = std::numeric_limits<std::int64_t>::max();
    list.Jobs[1].TimeStart = std::numeric_limits<std::int64_t>::min();
    list.Jobs[1].CropLeft = std::numeric_limits<int>::min();
    list.Jobs[2].ProfileInd = std::numeric_limits<int>::max();
    const TJobListReading reading = ParseJobList(JobListText(list));
    ASSERT_EQ(reading.Result, TJobListRead::lrRead) << reading.Problem;
    EXPECT_EQ(reading.List, list);
    // A default-constructed list must also survive the round trip unchanged.
    EXPECT_EQ(ParseJobList(JobListText(TSavedJobList{})).List, TSavedJobList{});

    // Readable: the values stand under their record's names.
    const std::string text = JobListText(list).toStdString();
    // The text must carry the format marker and version, keep the record's field names, write the
    // state as a word and escape the title's quote and backslash.
    for (const char* part : {"\"Format\": \"Vidorra job list\"", "\"Version\": 1", "\"CropLeft\"", "\"TimeStart\"",
                             "\"State\": \"converted\"", "\"DestinationTitle\": \"Ti\\\"tle \\\\ 0"})
        EXPECT_NE(text.find(part), std::string::npos) << part;
}

TEST(JobListText, AListWithoutLaterValuesReadsWithTheirDefaults) {
    // As a writer that knew fewer values would have left it.
    const TJobListReading reading = ParseJobList(R"({
        "Format": "Vidorra job list", "Version": 1,
        "Jobs": [ { "Source": "/videos/a.mp4", "CropTop": 12 }, { "Source": "/videos/b.mp4", "Unknown": [1, 2] },
                  { "Source": "/videos/c.mkv", "Tracks": { "Subtitles": "none" } } ]
    })");
    ASSERT_EQ(reading.Result, TJobListRead::lrRead) << reading.Problem;
    ASSERT_EQ(reading.List.Jobs.size(), 3u);
    // Each expected job is a default record plus only what the text gave. The unknown key is
    // ignored, and "Subtitles": "none" reads as the pair {false, {}}.
    TVideoFile first;
    first.Source = "/videos/a.mp4";
    first.CropTop = 12;
    EXPECT_EQ(reading.List.Jobs[0], first);
    TVideoFile second;
    second.Source = "/videos/b.mp4";
    EXPECT_EQ(reading.List.Jobs[1], second);
    TVideoFile third;
    third.Source = "/videos/c.mkv";
    third.Tracks.Subtitles = {false, {}};
    EXPECT_EQ(reading.List.Jobs[2], third);
    // The list's own values keep theirs: a list without "ClosedNormally" comes from a crash.
    EXPECT_EQ(reading.List.ApplyToAll, true);
    EXPECT_EQ(reading.List.ClosedNormally, false);
    EXPECT_EQ(reading.List.CurrentRow, 0);
}

// A loudness target in tenths comes back as it was; a list written when targets were whole
// numbers reads as before, and a whole target is still written as a whole number.
TEST(JobListText, LoudnessTargetsInTenthsAndWholeOnesOfOlderLists) {
    TSavedJobList list;
    list.Jobs = {EditedJob("/videos/a.mp4", 0), EditedJob("/videos/b.mp4", 1)};
    // -24.5 needs its fraction, while -24 must be written with no decimal part; the comma in the
    // searches below pins the exact form.
    list.Jobs[0].Loudness = -24.5;
    list.Jobs[1].Loudness = -24;
    const QByteArray text = JobListText(list);
    EXPECT_EQ(ParseJobList(text).List, list);
    EXPECT_NE(text.toStdString().find("\"Loudness\": -24.5,"), std::string::npos);
    EXPECT_NE(text.toStdString().find("\"Loudness\": -24,"), std::string::npos);
    // A whole-number loudness in an older list reads as the same value.
    const TJobListReading older = ParseJobList(R"({
        "Format": "Vidorra job list", "Version": 1, "Jobs": [ { "Source": "/videos/a.mp4", "Loudness": -23 } ]
    })");
    ASSERT_EQ(older.Result, TJobListRead::lrRead) << older.Problem;
    EXPECT_EQ(older.List.Jobs.at(0).Loudness, -23);
}

struct TUnreadableCase {
    // Describes one refused text, the outcome it must give and a piece of its problem message.
    const char* Name;
    const char* Text;
    TJobListRead Result;
    const char* Problem;  // part of the problem text
};

// Lets gtest name a case by its Name in output instead of printing its bytes.
void PrintTo(const TUnreadableCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class UnreadableListTest : public ::testing::TestWithParam<TUnreadableCase> {};

TEST_P(UnreadableListTest, IsRefusedWithWhatIsWrong) {
    const TUnreadableCase& c = GetParam();
    const TJobListReading reading = ParseJobList(QByteArray(c.Text));
    EXPECT_EQ(reading.Result, c.Result);
    EXPECT_NE(reading.Problem.find(c.Problem), std::string::npos) << reading.Problem;
    // A refused list never hands back jobs read before the problem was found.
    EXPECT_TRUE(reading.List.Jobs.empty());
    if (c.Result == TJobListRead::lrNewer) {
        // A newer list reports the version it found, which is 2 in the Newer case.
        EXPECT_EQ(reading.Version, 2);
    }
}

constexpr const char* Head = R"("Format": "Vidorra job list", "Version": 1, )";

// The checks run in order: readable JSON, then the Format marker, then a numeric Version other
// than 0, and only then Jobs. That is why version 2 is refused as newer even though its Jobs is
// text. Problems count jobs from 1, and a value of the wrong type is damage: a time given as text,
// a fractional crop, an index past int, an unknown state word, an unknown track-list word, or
// Merge given as a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableListTest,
    ::testing::Values(
        TUnreadableCase{"Empty", "", TJobListRead::lrDamaged, "not readable JSON"},
        TUnreadableCase{"CutShort", R"({"Format": "Vidorra job list", "Version": 1, "Jobs": [{"Source": "/a)",
                        TJobListRead::lrDamaged, "not readable JSON"},
        TUnreadableCase{"Binary", "\x01\x02\xff\xfe", TJobListRead::lrDamaged, "not readable JSON"},
        TUnreadableCase{"AnArray", "[]", TJobListRead::lrDamaged, "not a job list of Vidorra"},
        TUnreadableCase{"AnotherProgram", R"({"Format": "Other", "Version": 1, "Jobs": []})", TJobListRead::lrDamaged,
                        "not a job list of Vidorra"},
        TUnreadableCase{"NoVersion", R"({"Format": "Vidorra job list", "Jobs": []})", TJobListRead::lrDamaged,
                        "no valid version"},
        TUnreadableCase{"VersionZero", R"({"Format": "Vidorra job list", "Version": 0, "Jobs": []})",
                        TJobListRead::lrDamaged, "no valid version"},
        TUnreadableCase{"VersionAsText", R"({"Format": "Vidorra job list", "Version": "1", "Jobs": []})",
                        TJobListRead::lrDamaged, "no valid version"},
        TUnreadableCase{"Newer", R"({"Format": "Vidorra job list", "Version": 2, "Jobs": "another shape"})",
                        TJobListRead::lrNewer, ""},
        TUnreadableCase{"NoJobs", R"({"Format": "Vidorra job list", "Version": 1})", TJobListRead::lrDamaged,
                        "no list of jobs"},
        TUnreadableCase{"JobNotARecord", R"({"Format": "Vidorra job list", "Version": 1, "Jobs": [3]})",
                        TJobListRead::lrDamaged, "job 1 is not a record"},
        TUnreadableCase{"JobWithoutSource",
                        R"({"Format": "Vidorra job list", "Version": 1, "Jobs": [{"Source": "/a"}, {"CropTop": 2}]})",
                        TJobListRead::lrDamaged, "job 2 names no source"},
        TUnreadableCase{"TimeAsText",
                        R"({"Format": "Vidorra job list", "Version": 1, "Jobs": [{"Source": "/a", "TimeStart": "10"}]})",
                        TJobListRead::lrDamaged, "job 1: the value of \"TimeStart\" has the wrong type"},
        TUnreadableCase{"FractionalCrop",
                        R"({"Format": "Vidorra job list", "Version": 1, "Jobs": [{"Source": "/a", "CropLeft": 1.5}]})",
                        TJobListRead::lrDamaged, "\"CropLeft\" has the wrong type"},
        TUnreadableCase{"IndexBeyondInt",
                        R"({"Format": "Vidorra job list", "Version": 1, "Jobs": [{"Source": "/a", "FormatInd": 3000000000}]})",
                        TJobListRead::lrDamaged, "\"FormatInd\" has the wrong type"},
        TUnreadableCase{"UnknownState",
                        R"({"Format": "Vidorra job list", "Version": 1, "Jobs": [{"Source": "/a", "State": "paused"}]})",
                        TJobListRead::lrDamaged, "\"State\" has the wrong type"},
        TUnreadableCase{"UnknownTrackList",
                        R"({"Format": "Vidorra job list", "Version": 1, "Jobs": [{"Source": "/a", "Tracks": {"Audio": "first"}}]})",
                        TJobListRead::lrDamaged, "job 1: the value of \"Tracks\" has the wrong type"},
        TUnreadableCase{"MergeAsNumber", R"({"Format": "Vidorra job list", "Version": 1, "Merge": 1, "Jobs": []})",
                        TJobListRead::lrDamaged, "\"Merge\" has the wrong type"}),
    [](const ::testing::TestParamInfo<TUnreadableCase>& AInfo) { return std::string(AInfo.param.Name); });

// ---- the file ------------------------------------------------------------------------------------

std::vector<std::string> FolderNames(const std::string& AFolder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(AFolder)) names.push_back(entry.path().filename());
    // Sorted so the comparison does not depend on the order the directory lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(JobListFile, WritesAndReadsInAFolderItMakes) {
    TTempDir home;
    // The test does not create the data/Vidorra folders; the file makes them itself.
    TJobListFile file(home.File("data/Vidorra/joblist.json"));
    // Claim takes the lock whose file, joblist.json.lock, shows below. Reading before any write
    // gives lrMissing.
    ASSERT_TRUE(file.Claim());
    EXPECT_EQ(file.Read().Result, TJobListRead::lrMissing);
    std::string error;
    ASSERT_TRUE(file.Write(EditedList(), error)) << error;
    const TJobListReading reading = file.Read();
    ASSERT_EQ(reading.Result, TJobListRead::lrRead);
    EXPECT_EQ(reading.List, EditedList());
    // Nothing but the list and its lock: the new text went in under another name and was renamed.
    EXPECT_EQ(FolderNames(home.File("data/Vidorra")), (std::vector<std::string>{"joblist.json", "joblist.json.lock"}));
}

TEST(JobListFile, AnUnreadableListIsKeptAsideAndNeverWrittenOver) {
    // The loop runs once with a cut-off text (damaged) and once with version 7 (newer). Each is
    // moved aside in the same folder under a name that starts with "joblist" and the cause's
    // marker and ends in ".json".
    for (const auto& [text, why, marker] :
         {std::tuple{std::string("{\"Format\": \"Vidorra job list\", \"Version\": 1, \"Jobs\": [{\"Sou"),
                     TJobListRead::lrDamaged, ".damaged-"},
          std::tuple{std::string(R"({"Format": "Vidorra job list", "Version": 7, "Jobs": {"future": true}})"),
                     TJobListRead::lrNewer, ".newer-version-"}}) {
        SCOPED_TRACE(marker);
        TTempDir home;
        const std::string path = home.File("joblist.json");
        test::WriteFile(path, text);
        TJobListFile file(path);
        ASSERT_TRUE(file.Claim());
        const TJobListReading reading = file.Read();
        EXPECT_EQ(reading.Result, why);
        ASSERT_FALSE(reading.KeptAs.empty());
        EXPECT_EQ(fs::path(reading.KeptAs).parent_path(), home.Path());
        EXPECT_EQ(fs::path(reading.KeptAs).filename().string().rfind(std::string("joblist") + marker, 0), 0u)
            << reading.KeptAs;
        EXPECT_EQ(fs::path(reading.KeptAs).extension(), ".json");
        // The kept copy matches the original byte for byte.
        EXPECT_EQ(test::ReadFile(reading.KeptAs), text);
        // The list's own name is free afterwards, so the next write cannot overwrite the kept
        // copy.
        EXPECT_FALSE(fs::exists(path));

        // The next list is written in its place; the kept one stays as it was.
        std::string error;
        ASSERT_TRUE(file.Write(EditedList(), error)) << error;
        EXPECT_EQ(test::ReadFile(reading.KeptAs), text);
        EXPECT_EQ(file.Read().List, EditedList());

        // Message: what was wrong and where it is.
        const std::string message = UnreadableListMessage(reading);
        EXPECT_NE(message.find(reading.KeptAs), std::string::npos) << message;
        EXPECT_NE(message.find("Vidorra starts with an empty job list."), std::string::npos) << message;
        // The message differs by cause: a newer list names its list version, while a damaged one
        // gives the reading problem.
        EXPECT_NE(message.find(why == TJobListRead::lrNewer ? "newer version of Vidorra (list version 7"
                                                            : "could not be read: it is not readable JSON"),
                  std::string::npos)
            << message;
    }
}

TEST(JobListFile, AKeptAsideNameIsNeverTakenTwice) {
    TTempDir home;
    const std::string path = home.File("joblist.json");
    // The name is built from the list's stem, a marker for the cause and the stamp passed in, so
    // it is predictable here.
    const std::string first = KeptAsideName(path, TJobListRead::lrDamaged, "20261101-101500");
    EXPECT_EQ(first, home.File("joblist.damaged-20261101-101500.json"));
    test::WriteFile(first, "x");
    // Once that name exists, "-2" is added before the extension.
    EXPECT_EQ(KeptAsideName(path, TJobListRead::lrDamaged, "20261101-101500"),
              home.File("joblist.damaged-20261101-101500-2.json"));
    // The newer-version marker leads to a different name, so the same stamp is still free for it.
    EXPECT_EQ(KeptAsideName(path, TJobListRead::lrNewer, "20261101-101500"),
              home.File("joblist.newer-version-20261101-101500.json"));
}

TEST(JobListFile, OneKeeperAtATimeAndADeadOnesLockIsTakenOver) {
    TTempDir home;
    const std::string path = home.File("joblist.json");
    {
        TJobListFile first(path);
        ASSERT_TRUE(first.Claim());
        // A second keeper of the same path is refused while the first holds the lock. Its Write
        // fails and makes no file, and its Read reports lrMissing.
        TJobListFile second(path);
        EXPECT_FALSE(second.Claim());
        std::string error;
        EXPECT_FALSE(second.Write(EditedList(), error));
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(second.Read().Result, TJobListRead::lrMissing);
    }
    // A process that took the lock and died without letting it go.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors, so the lock is never let go and
    // its file stays behind.
    if (child == 0) {
        TJobListFile keeper(path);
        ::_exit(keeper.Claim() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit status 0 shows the child's Claim succeeded, which it could because the first keeper's
    // scope had already ended.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(fs::exists(path + ".lock"));
    TJobListFile next(path);
    // The lock file is still there but its owner is dead, so a new claim takes it over.
    EXPECT_TRUE(next.Claim());
}

TEST(JobListFile, AWriteThatFailsLeavesTheListAsItWas) {
    // A disk that is full: the new text does not fit.
    test::TSmallDisk disk(64 * 1024);
    // When the small disk cannot be mounted on this machine, the test is skipped with the disk's
    // own reason.
    if (!disk.Mounted()) GTEST_SKIP() << disk.Problem();
    const std::string path = disk.File("joblist.json");
    TJobListFile file(path);
    ASSERT_TRUE(file.Claim());
    std::string error;
    ASSERT_TRUE(file.Write(EditedList(), error)) << error;
    const std::string before = test::ReadFile(path);
    // After Fill the first list is on disk and there is no room left; adding 300 more jobs makes a
    // text that cannot fit.
    disk.Fill();
    TSavedJobList longer = EditedList();
    for (int i = 0; i < 300; ++i) longer.Jobs.push_back(EditedJob("/videos/many " + std::to_string(i) + ".mp4", i));
    EXPECT_FALSE(file.Write(longer, error));
    // The error carries the system's own text for a full device.
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(test::ReadFile(path), before);
    // Apart from the filler, only the list and its lock remain, so the partly written new text did
    // not stay behind.
    EXPECT_EQ(FolderNames(disk.Path()), (std::vector<std::string>{"filler", "joblist.json", "joblist.json.lock"}));
}

// The writer's thread: texts handed over quickly end with the newest on disk, written on a thread
// other than the caller's, and what is handed over before the writer goes is still written. On a
// full disk the failure comes back with the system's text and the list stays as it was.
TEST(JobListWriter, WritesTheNewestTextOnItsOwnThreadAndTellsAFailure) {
    TTempDir home;
    const std::string path = home.File("joblist.json");
    TJobListFile file(path);
    ASSERT_TRUE(file.Claim());
    // These lists differ only in their job count, so the count read back tells which text was
    // written last.
    auto listOf = [](std::size_t ACount) {
        TSavedJobList list;
        for (std::size_t i = 0; i < ACount; ++i) list.Jobs.push_back(EditedJob("/videos/" + std::to_string(i) + ".mp4", 1));
        return list;
    };
    std::mutex guard;
    std::vector<std::pair<bool, std::string>> results;
    std::set<std::thread::id> threads;
    // Records each outcome and the thread that reported it. The mutex is needed because the
    // callback runs on the writer's thread while the test reads the results.
    auto record = [&](bool AWritten, const std::string& AError) {
        std::lock_guard<std::mutex> lock(guard);
        results.emplace_back(AWritten, AError);
        threads.insert(std::this_thread::get_id());
    };
    {
        TJobListWriter writer(file, record);
        // 40 texts are handed over back to back. The writer may pass over texts that newer ones
        // have replaced, so up to 40 results come back, but the file must end with 40 jobs.
        for (std::size_t count = 1; count <= 40; ++count) writer.Write(JobListText(listOf(count)));
        // After Flush the handed-over text is on disk and the writer reports itself idle.
        writer.Flush();
        EXPECT_TRUE(writer.Idle());
        EXPECT_EQ(file.Read().List, listOf(40));
        std::lock_guard<std::mutex> lock(guard);
        ASSERT_FALSE(results.empty());
        EXPECT_LE(results.size(), 40u);
        for (const auto& [written, error] : results) EXPECT_TRUE(written) << error;
        // All the results came from a single thread, and that thread is not the test's own.
        EXPECT_EQ(threads.size(), 1u);
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    }
    {
        // With no callback, destroying the writer right after Write still leaves the 3-job list on
        // disk.
        TJobListWriter writer(file, {});
        writer.Write(JobListText(listOf(3)));
    }
    EXPECT_EQ(file.Read().List, listOf(3));

    test::TSmallDisk disk(64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Problem();
    TJobListFile full(disk.File("joblist.json"));
    ASSERT_TRUE(full.Claim());
    std::string error;
    ASSERT_TRUE(full.Write(listOf(1), error)) << error;
    disk.Fill();
    results.clear();
    TJobListWriter writer(full, record);
    // On the full disk, one text handed over gives exactly one result: false, with the system's
    // message, and the 1-job list stays as it was.
    writer.Write(JobListText(listOf(300)));
    writer.Flush();
    std::lock_guard<std::mutex> lock(guard);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].first);
    EXPECT_NE(results[0].second.find("No space left on device"), std::string::npos) << results[0].second;
    EXPECT_EQ(full.Read().List, listOf(1));
}

// ---- what comes back at start-up -------------------------------------------------------------------

struct TRestoreCase {
    const char* Name;
    bool ClosedNormally;
    std::vector<TJobState> States;
    std::vector<bool> Usable;        // the source is still there
    // A grid row counted from 1; RestoredRow is the row of the same job or its replacement in the
    // restored list, or 0 when no jobs are left.
    int CurrentRow;
    std::vector<int> Restored;       // the saved jobs that come back, in order
    std::vector<TJobState> Then;     // their states
    std::vector<int> LeftOut;        // the saved jobs named as gone
    int RestoredRow;
};

void PrintTo(const TRestoreCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class JobsToRestoreTest : public ::testing::TestWithParam<TRestoreCase> {};

// One-letter state names keep the case table readable in single lines.
constexpr TJobState W = TJobState::jsWaiting;
constexpr TJobState C = TJobState::jsConverting;
constexpr TJobState D = TJobState::jsConverted;
constexpr TJobState F = TJobState::jsFailed;

TEST_P(JobsToRestoreTest, BringsBackWhatIsNotDoneAndNamesWhatIsGone) {
    const TRestoreCase& c = GetParam();
    TSavedJobList saved;
    saved.ClosedNormally = c.ClosedNormally;
    saved.CurrentRow = c.CurrentRow;
    saved.OutputFolder = "/out";
    saved.Merge = true;
    for (std::size_t i = 0; i < c.States.size(); ++i) {
        saved.Jobs.push_back(EditedJob("/videos/" + std::to_string(i) + ".mp4", static_cast<int>(i)));
        saved.Jobs.back().State = c.States[i];
    }
    // The usable check reads the job number back from the file stem, so "/videos/2.mp4" answers
    // with Usable[2].
    const TRestoredJobList restored = JobsToRestore(saved, [&](const std::string& ASource) {
        return c.Usable[static_cast<std::size_t>(std::stoi(fs::path(ASource).stem()))];
    });
    ASSERT_EQ(restored.List.Jobs.size(), c.Restored.size());
    for (std::size_t i = 0; i < c.Restored.size(); ++i) {
        // A restored job must equal its saved record in every field except the state.
        TVideoFile expected = saved.Jobs[static_cast<std::size_t>(c.Restored[i])];
        expected.State = c.Then[i];
        EXPECT_EQ(restored.List.Jobs[i], expected) << "restored job " << i;
    }
    std::vector<std::string> leftOut;
    for (int i : c.LeftOut) leftOut.push_back(saved.Jobs[static_cast<std::size_t>(i)].Source);
    EXPECT_EQ(restored.LeftOut, leftOut);
    EXPECT_EQ(restored.List.CurrentRow, c.RestoredRow);
    EXPECT_EQ(restored.List.OutputFolder, "/out");
    EXPECT_TRUE(restored.List.Merge);
    EXPECT_FALSE(restored.List.ClosedNormally);  // the list of a running program again
}

// After a crash, every job comes back and a converting job becomes waiting; after a normal exit,
// converted jobs are dropped. In the second case, row 4 is the failed job, which becomes row 2. A
// gone source is named in LeftOut, and the current row moves to the next job kept or else to the
// last one. A dropped converted job is never probed, which its false Usable entry would otherwise
// expose.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobsToRestoreTest,
    ::testing::Values(
        TRestoreCase{"AfterACrashEverything", false, {W, D, F, C}, {true, true, true, true}, 2,
                     {0, 1, 2, 3}, {W, D, F, W}, {}, 2},
        TRestoreCase{"AfterANormalExitWhatIsNotConverted", true, {D, W, D, F}, {true, true, true, true}, 4,
                     {1, 3}, {W, F}, {}, 2},
        TRestoreCase{"AfterANormalExitNothingWhenAllConverted", true, {D, D}, {true, true}, 1, {}, {}, {}, 0},
        TRestoreCase{"AGoneSourceIsLeftOutAndNamed", false, {W, W, W}, {true, false, true}, 3, {0, 2}, {W, W}, {1}, 2},
        TRestoreCase{"TheCurrentRowGoesToTheNextJobWhenItsJobIsGone", false, {W, W, W}, {true, false, true}, 2,
                     {0, 2}, {W, W}, {1}, 2},
        TRestoreCase{"ToTheLastWhenNoLaterJobStays", false, {W, W, W}, {true, true, false}, 3, {0, 1}, {W, W}, {2}, 2},
        TRestoreCase{"EveryJobGone", false, {W, W}, {false, false}, 1, {}, {}, {0, 1}, 0},
        TRestoreCase{"AConvertedJobsSourceIsNotProbed", true, {D, W}, {false, true}, 0, {1}, {W}, {}, 1},
        TRestoreCase{"NoJobs", false, {}, {}, 0, {}, {}, {}, 0}),
    [](const ::testing::TestParamInfo<TRestoreCase>& AInfo) { return std::string(AInfo.param.Name); });

// A job converted in chunks keeps its share: one that was converting when the program died comes
// back interrupted at it (nothing kept: waiting), a stopped one stays stopped; the grid says so.
TEST(JobsToRestoreChunks, AJobWithKeptPiecesComesBackInterruptedAtItsShare) {
    TSavedJobList saved;
    const struct {
        TJobState State;
        int Percent;
        TJobState Then;
        const char* Text;
    } cases[] = {{C, 63, TJobState::jsInterrupted, "Interrupted at 63 %"},
                 {C, 0, W, "Waiting"},
                 {TJobState::jsStopped, 40, TJobState::jsStopped, "Stopped at 40 %"},
                 {F, 0, F, "Failed"}};
    for (const auto& c : cases) {
        // Each job gets a seed of 0 and the failure reason is cleared, so the failed job's text is
        // the bare state.
        saved.Jobs.push_back(EditedJob("/videos/" + std::to_string(saved.Jobs.size()) + ".mp4", 0));
        saved.Jobs.back().State = c.State;
        saved.Jobs.back().DonePercent = c.Percent;
        saved.Jobs.back().FailReason.clear();
    }
    // The list goes through its text form first, so the done percent and states must also survive
    // the file.
    const TRestoredJobList restored = JobsToRestore(ParseJobList(JobListText(saved)).List, [](const std::string&) {
        return true;
    });
    ASSERT_EQ(restored.List.Jobs.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(restored.List.Jobs[i].State, cases[i].Then) << i;
        EXPECT_EQ(JobStateText(restored.List.Jobs[i]), cases[i].Text) << i;
    }
    TVideoFile failed = restored.List.Jobs[3];
    failed.FailReason = "No space left on device";
    // With the second argument true, the failure reason follows the state after a colon.
    EXPECT_EQ(JobStateText(failed, true), "Failed: No space left on device");
}

TEST(LeftOutMessage, NamesEveryFileOnce) {
    // An empty list of gone files gives no message at all.
    EXPECT_EQ(LeftOutMessage({}), "");
    // The singular and plural wordings differ, and each path follows on a line of its own.
    EXPECT_EQ(LeftOutMessage({"/v/a.mp4"}),
              "1 file of the saved job list is gone or can no longer be read; its job was left out:\n/v/a.mp4");
    EXPECT_EQ(LeftOutMessage({"/v/a.mp4", "/v/b c.mkv"}),
              "2 files of the saved job list are gone or can no longer be read; their jobs were left out:\n/v/a.mp4\n"
              "/v/b c.mkv");
}

}  // namespace
}  // namespace vidorra
