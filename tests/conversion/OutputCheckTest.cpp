// What is left of an output after a task that did not finish: a file that holds no media goes,
// one that holds media stays.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "OutputCheck.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

struct TLeftCase {
    const char* Name;
    const char* Clip;  // copied in; "" for an empty file
    bool Removed;
};

void PrintTo(const TLeftCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class OutputCheckTest : public ::testing::TestWithParam<TLeftCase> {
protected:
    void SetUp() override { test::LoadEngineLibraries(); }
    test::TTempDir Folder;
};

TEST_P(OutputCheckTest, RemovesAnOutputOnlyWhenItHoldsNoMedia) {
    const TLeftCase& c = GetParam();
    const std::string file = Folder.File("left.out");
    if (*c.Clip)
        ASSERT_TRUE(QFile::copy(QString::fromStdString(test::TestMedia(c.Clip)), QString::fromStdString(file)));
    else
        test::WriteFile(file, "");
    EXPECT_EQ(RemoveOutputWithoutMedia(file), c.Removed);
    EXPECT_EQ(QFileInfo::exists(QString::fromStdString(file)), !c.Removed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputCheckTest,
    ::testing::Values(TLeftCase{"Empty", "", true},
                      TLeftCase{"HeaderWithoutPackets", "header_only.avi", true},
                      TLeftCase{"UnfinishedMp4", "truncated.mp4", true},  // no index: nothing plays
                      TLeftCase{"Converted", "h264_aac.mp4", false},
                      TLeftCase{"SoundOnly", "audio.mp3", false}),
    [](const ::testing::TestParamInfo<TLeftCase>& AInfo) { return std::string(AInfo.param.Name); });

TEST(OutputCheck, LeavesWhatIsNoFileAlone) {
    test::LoadEngineLibraries();
    test::TTempDir folder;
    EXPECT_FALSE(RemoveOutputWithoutMedia(folder.File("missing.mp4")));
    EXPECT_FALSE(RemoveOutputWithoutMedia(folder.Path()));
    EXPECT_TRUE(QFileInfo(QString::fromStdString(folder.Path())).isDir());
}

}  // namespace
}  // namespace vidorra
