// Pieces converted by a run elsewhere taken into this machine's work folder of the same job: the
// first import makes the record for the source here, a later one adds its pieces and keeps those
// already there, and pieces made with other settings are refused with nothing moved.
#include <gtest/gtest.h>

#include <filesystem>

#include "PieceImport.h"
#include "TestSupport.h"
#include "WorkFolder.h"

namespace vidorra {
namespace {

using test::TTempDir;

TResumeRecord Record(const std::string& AFormat, std::vector<int> ADone) {
    TResumeRecord record;
    record.Source = {"/elsewhere/film.mkv", 1000, 1700000000000, "abc"};
    record.Settings = {{"format", AFormat}, {"chunks", "c"}};
    record.ChunkCount = 4;
    for (const int k : ADone)
        record.Done.push_back({k, PieceFileName(k, ".mp4"), {{k * 600, k * 600}, {(k + 1) * 600, (k + 1) * 600}, {1, 30}, k * 600}});
    return record;
}

// A work folder as a run elsewhere left it: the record and a piece file for each finished chunk.
std::string MadeElsewhere(const TTempDir& ADir, const std::string& AName, const TResumeRecord& ARecord) {
    const std::string folder = ADir.Path() + "/" + AName;
    std::string error;
    EXPECT_TRUE(WriteRecord(folder, ARecord, error)) << error;
    for (const TFinishedChunk& chunk : ARecord.Done) test::WriteFile(folder + "/" + chunk.File, "piece " + chunk.File);
    return folder;
}

TEST(PieceImportTest, PiecesFromElsewhereJoinTheWorkFolderHere) {
    TTempDir dir;
    const std::string here = dir.Path() + "/here";
    const TSourceIdentity source{"/videos/film.mkv", 1000, 1700000000500, "abc"};
    std::string error;

    ASSERT_TRUE(ImportPieces(MadeElsewhere(dir, "a", Record("f", {0, 2})), here, source, error)) << error;
    ASSERT_TRUE(ImportPieces(MadeElsewhere(dir, "b", Record("f", {2, 3})), here, source, error)) << error;
    const std::optional<TResumeRecord> record = ReadRecord(here, error);
    ASSERT_TRUE(record) << error;
    EXPECT_EQ(record->Source, source);
    EXPECT_EQ(record->ChunkCount, 4);
    ASSERT_EQ(record->Done.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(record->Done[i].Index, std::vector<int>({0, 2, 3})[i]);
    EXPECT_EQ(record->Done[1].Result.Start.Next, 1200);
    // The piece there first is kept; the one from the second folder stays where it was.
    EXPECT_EQ(test::ReadFile(here + "/chunk-0003.mp4"), "piece chunk-0003.mp4");
    EXPECT_TRUE(std::filesystem::exists(here + "/chunk-0004.mp4"));
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/a/chunk-0001.mp4")) << "the piece was not moved";

    // Other settings: refused, nothing moved or recorded.
    const std::string other = MadeElsewhere(dir, "c", Record("g", {1}));
    EXPECT_FALSE(ImportPieces(other, here, source, error));
    EXPECT_NE(error.find("other settings"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::exists(other + "/chunk-0002.mp4"));
    EXPECT_EQ(ReadRecord(here, error)->Done.size(), 3u);
    // No record there: refused.
    EXPECT_FALSE(ImportPieces(dir.Path() + "/none", here, source, error));
}

}  // namespace
}  // namespace vidorra
