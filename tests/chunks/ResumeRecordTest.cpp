// The record of a chunked job's finished pieces: written and read back, refused when damaged, and
// what makes a job start again.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "ChunkPlan.h"
#include "ResumeRecord.h"
#include "TestSupport.h"
#include "WorkFolder.h"

namespace vidorra {
namespace {

using test::TTempDir;
using test::WriteFile;

// Reports whether the path exists, whether it names a file or a folder.
bool FileExists(const std::string& APath) { return std::filesystem::exists(APath); }

// Moves the file's last write time by converting a system clock point to the file clock. The stale
// folder test uses it to age a record past the age limit without waiting.
void SetModified(const std::string& APath, std::chrono::system_clock::time_point ATime) {
    std::filesystem::last_write_time(APath, std::chrono::file_clock::from_sys(ATime));
}

// Builds a record of a four-chunk job with two chunks finished. The second result's first clock,
// {600, 600}, is the first result's End, and its FirstPts is also 600. The time base {1, 30} is
// read back through TimeBase.den, so the third field is TimeBase and the second is End.
TResumeRecord SampleRecord() {
    TResumeRecord record;
    record.Source = {"/videos/film.mkv", 123456789, 1700000000123, "abc123"};
    // Six settings parts: ChangeSince is checked on five of them by key, and the chunk count is
    // checked as its own argument.
    record.Settings = {{"format", "f"}, {"trim", "t"}, {"picture", "p"}, {"tracks", "k"}, {"loudness", "l"}, {"chunks", "c"}};
    record.ChunkCount = 4;
    TChunkResult first{{0, 0}, {600, 600}, {1, 30}, 0};
    TChunkResult second{{600, 600}, {1201, 1199}, {1, 30}, 600};
    // Each finished entry holds an index from 0, the piece's file name and its result; the names
    // follow PieceFileName, where index 0 gives chunk-0001.
    record.Done = {{0, "chunk-0001.mp4", first}, {1, "chunk-0002.mp4", second}};
    return record;
}

TEST(ResumeRecordTest, ReadsBackWhatItWrote) {
    const TResumeRecord record = SampleRecord();
    std::string error;
    // Round trip through RecordText and ParseRecord; error is only printed as context when parsing
    // fails.
    const std::optional<TResumeRecord> back = ParseRecord(RecordText(record), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->Source, record.Source);
    EXPECT_EQ(back->Settings, record.Settings);
    EXPECT_EQ(back->ChunkCount, 4);
    ASSERT_EQ(back->Done.size(), 2u);
    EXPECT_EQ(back->Done[1].File, "chunk-0002.mp4");
    EXPECT_EQ(back->Done[1].Result.End, (TPictureClock{1201, 1199}));
    EXPECT_EQ(back->Done[1].Result.FirstPts, 600);
    EXPECT_EQ(back->Done[1].Result.TimeBase.den, 30);
    // With indexes 0 and 1 both finished, DoneInOrder gives 2.
    EXPECT_EQ(back->DoneInOrder(), 2);
}

TEST(ResumeRecordTest, ADamagedRecordIsRefusedWithWhy) {
    const std::string good = RecordText(SampleRecord());
    // Copies the good text and swaps the first occurrence of AFrom. This relies on RecordText
    // spelling keys and values exactly as written here, such as one space after each colon; if
    // AFrom is absent, find gives npos and replace throws.
    auto replaced = [&](const std::string& AFrom, const std::string& ATo) {
        std::string text = good;
        text.replace(text.find(AFrom), AFrom.size(), ATo);
        return text;
    };
    // Each damaged text is paired with the start of its message. Empty, half-cut and non-object
    // texts are unreadable. A wrong Version or Kind share one message. A piece name that climbs
    // out of the folder and an index of 9 in a four-chunk job both damage the finished list.
    const std::pair<std::string, const char*> cases[] = {
        {"", "it is not readable"},
        {good.substr(0, good.size() / 2), "it is not readable"},
        {"[1, 2]", "it is not readable"},
        {replaced("\"Version\": 1", "\"Version\": 2"), "it is not a record of this program's version"},
        {replaced("\"Kind\": \"Vidorra work record\"", "\"Kind\": \"other\""), "it is not a record of this program's version"},
        {replaced("\"Size\": \"123456789\"", "\"Size\": \"lots\""), "its source is damaged"},
        {replaced("\"File\": \"chunk-0002.mp4\"", "\"File\": \"../../etc/passwd\""), "its list of finished chunks is damaged"},
        {replaced("\"Index\": 1", "\"Index\": 9"), "its list of finished chunks is damaged"},
        {replaced("\"Chunks\": 4", "\"Chunks\": 0"), "its chunk count is damaged"},
    };
    for (const auto& [text, why] : cases) {
        std::string error;
        EXPECT_FALSE(ParseRecord(text, error)) << text;
        // rfind(why, 0) == 0 holds only when the message begins with why, so any detail after it
        // is allowed.
        EXPECT_EQ(error.rfind(why, 0), 0u) << error;
    }
}

// ChangeSince gives an empty text when nothing differs, and otherwise one reason.
TEST(ResumeRecordTest, WhatMakesAJobStartAgain) {
    const TResumeRecord record = SampleRecord();
    TSettingsPrint settings = record.Settings;
    EXPECT_EQ(ChangeSince(record, record.Source, settings, 4), "");
    TSourceIdentity touched = record.Source;
    // Any shift in Modified, here 1000, is a changed source even when Size and Head match.
    touched.Modified += 1000;
    EXPECT_EQ(ChangeSince(record, touched, settings, 4), "its source changed");
    TSourceIdentity unreadable = record.Source;
    // A Head emptied on the current side also gives "its source changed".
    unreadable.Head.clear();
    EXPECT_EQ(ChangeSince(record, unreadable, settings, 4), "its source changed");
    // Each settings key has its own reason. The "chunks" key is left out here, since a changed
    // chunk count is passed as the last argument instead.
    const std::pair<const char*, const char*> parts[] = {{"format", "its format's settings changed"},
                                                         {"trim", "its trim changed"},
                                                         {"picture", "its crop or picture changed"},
                                                         {"tracks", "its tracks changed"},
                                                         {"loudness", "its loudness changed"}};
    for (const auto& [part, text] : parts) {
        TSettingsPrint changed = settings;
        changed[part] = "other";
        EXPECT_EQ(ChangeSince(record, record.Source, changed, 4), text);
    }
    // The job now asks for 5 chunks where the record holds 4.
    EXPECT_EQ(ChangeSince(record, record.Source, settings, 5), "its chunks changed");
}

// Each edit moves only its own part of the print. Bitrate moves "format", the crop rectangle moves
// "picture" but not "format", and the start time moves "trim".
TEST(ResumeRecordTest, TheSettingsPrintTellsEachPartApart) {
    TInputOptions input;
    // Times are in microseconds, so this is 1 s and the later value is 2 s.
    input.TimeStart = 1'000'000;
    TOutputOptions output;
    output.VideoCodec = "libx264";
    output.VideoFilters = "crop=100:100:0:0,scale=1280:720";
    output.AudioTracks = "1,2";
    const TSettingsPrint base = PrintSettings(input, output, DefaultChunkLength, "mp4");
    TOutputOptions bitrate = output;
    bitrate.VideoBitrate = 900000;
    EXPECT_NE(PrintSettings(input, bitrate, DefaultChunkLength, "mp4").at("format"), base.at("format"));
    TOutputOptions cropped = output;
    cropped.VideoFilters = "crop=100:90:0:0,scale=1280:720";
    EXPECT_NE(PrintSettings(input, cropped, DefaultChunkLength, "mp4").at("picture"), base.at("picture"));
    EXPECT_EQ(PrintSettings(input, cropped, DefaultChunkLength, "mp4").at("format"), base.at("format"));
    TInputOptions later = input;
    later.TimeStart = 2'000'000;
    EXPECT_NE(PrintSettings(later, output, DefaultChunkLength, "mp4").at("trim"), base.at("trim"));
    // Equal inputs give an equal print, so a resumed run with unchanged options matches its
    // record.
    EXPECT_EQ(PrintSettings(input, output, DefaultChunkLength, "mp4"), base);
}

TEST(WorkFolderTest, TheFolderBesideTheOutputAndItsPieces) {
    // The work folder sits beside the output as a hidden folder: a dot, the output's file name,
    // then ".vidorra-work". Piece names count from 1 with four digits, so index 11 gives
    // chunk-0012.
    EXPECT_EQ(WorkFolderFor("/out/film.mp4"), "/out/.film.mp4.vidorra-work");
    EXPECT_EQ(PieceFileName(0, ".mp4"), "chunk-0001.mp4");
    EXPECT_EQ(PieceFileName(11, ".mkv"), "chunk-0012.mkv");
}

TEST(WorkFolderTest, RecordWrittenAtomicallyAndReadBack) {
    TTempDir temp;
    const std::string folder = WorkFolderFor(temp.File("film.mp4"));
    std::string error;
    // A folder with no record gives no record and an empty error, which lets a caller tell
    // "nothing to resume" apart from "damaged".
    EXPECT_FALSE(ReadRecord(folder, error));
    EXPECT_EQ(error, "");  // no record yet
    ASSERT_TRUE(WriteRecord(folder, SampleRecord(), error)) << error;
    const std::optional<TResumeRecord> back = ReadRecord(folder, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->Done.size(), 2u);
    // A cut JSON text over the record makes ReadRecord refuse it as unreadable.
    WriteFile(folder + "/" + RecordFileName, "{\"Kind\":");
    EXPECT_FALSE(ReadRecord(folder, error));
    EXPECT_EQ(error.rfind("it is not readable", 0), 0u) << error;
}

TEST(WorkFolderTest, RemovesOnlyWhatTheProgramPutThereAndNeverAHeldFolder) {
    TTempDir temp;
    const std::string folder = WorkFolderFor(temp.File("film.mp4"));
    std::string error;
    ASSERT_TRUE(WriteRecord(folder, SampleRecord(), error)) << error;
    // A finished piece and a ".part" file named in the program's pattern. The folder is gone at
    // the end, so the part file counts as the program's own.
    WriteFile(folder + "/chunk-0001.mp4", "piece");
    WriteFile(folder + "/.chunk-0002.mp4.vidorra-4242-abcdef.part", "part");
    {
        // The lock lives until the closing brace; while it is held, neither a second lock nor
        // removal gets through.
        const TWorkFolderLock held(folder);
        ASSERT_TRUE(held.Held());
        EXPECT_FALSE(TWorkFolderLock(folder).Held());  // a second holder is refused
        EXPECT_FALSE(RemoveWorkFolder(folder));        // in use
        EXPECT_TRUE(FileExists(folder + "/chunk-0001.mp4"));
    }
    WriteFile(folder + "/notes.txt", "the user's");
    // RemoveWorkFolder deletes the program's files but returns false and keeps the folder while
    // any other file remains.
    EXPECT_FALSE(RemoveWorkFolder(folder));  // a file of the user's keeps the folder...
    EXPECT_TRUE(FileExists(folder + "/notes.txt"));
    EXPECT_FALSE(FileExists(folder + "/chunk-0001.mp4"));  // ...but the program's files went
    EXPECT_FALSE(FileExists(folder + "/" + RecordFileName));
    std::remove((folder + "/notes.txt").c_str());
    // Once the foreign file is gone, the folder itself is removed and the call returns true.
    EXPECT_TRUE(RemoveWorkFolder(folder));
    EXPECT_FALSE(FileExists(folder));
    // A folder that is not a work folder is never touched.
    EXPECT_FALSE(RemoveWorkFolder(temp.Path()));
}

TEST(WorkFolderTest, StaleFoldersGoAtStartUnlessKeptOrHeld) {
    TTempDir temp;
    std::string error;
    const std::string old = WorkFolderFor(temp.File("old.mp4"));
    const std::string kept = WorkFolderFor(temp.File("kept.mp4"));
    const std::string held = WorkFolderFor(temp.File("held.mp4"));
    const std::string fresh = WorkFolderFor(temp.File("fresh.mp4"));
    // Four work folders, each with a record written now.
    for (const std::string& folder : {old, kept, held, fresh}) ASSERT_TRUE(WriteRecord(folder, SampleRecord(), error));
    // The age limit is one week; three of the records are set an hour past it, while "fresh" keeps
    // its new time.
    const auto age = std::chrono::hours(24 * 7);
    for (const std::string& folder : {old, kept, held})
        SetModified(folder + "/" + RecordFileName, std::chrono::system_clock::now() - age - std::chrono::hours(1));
    // Holding this lock keeps "held" out of the cleanup even though its record is old.
    const TWorkFolderLock inUse(held);
    // Folders to keep are named by their output file, not by the work folder. The result lists the
    // removed folders by name only, without the parent path.
    const std::vector<std::string> removed = RemoveStaleWorkFolders(temp.Path(), {temp.File("kept.mp4")}, age);
    EXPECT_EQ(removed, std::vector<std::string>{".old.mp4.vidorra-work"});
    EXPECT_FALSE(FileExists(old));
    for (const std::string& folder : {kept, held, fresh}) EXPECT_TRUE(FileExists(folder)) << folder;
}

}  // namespace
}  // namespace vidorra
