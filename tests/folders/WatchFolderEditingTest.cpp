// The rules of the Watch Folders window and of the main window's title, without widgets: which
// watch may be kept, what a watch's row says, the formats offered and the one a watch names, and
// what the title says while running, adding folders and watching.
#include <gtest/gtest.h>

#include <filesystem>

#include "Catalogue.h"
#include "ConversionTestSupport.h"
#include "RecordingReporter.h"
#include "TestSupport.h"
#include "WatchFolderEditing.h"
#include "WindowTitle.h"

namespace vidorra {
namespace {

namespace fs = std::filesystem;

TEST(WatchFolderEditingTest, AWatchIsKeptOnlyWithTwoDifferentExistingFoldersWatchedOnce) {
    test::TTempDir root;
    fs::create_directories(root.File("in"));
    fs::create_directories(root.File("out"));
    fs::create_directories(root.File("other"));
    fs::create_directory_symlink(root.File("in"), root.File("in link"));
    auto watch = [&](const std::string& AFolder, const std::string& AOutput) {
        TWatchFolder w;
        w.Folder = AFolder.empty() ? "" : root.File(AFolder);
        w.OutputFolder = AOutput.empty() ? "" : root.File(AOutput);
        return w;
    };
    struct TCase {
        const char* Name;
        TWatchFolderList List;
        std::size_t Index;
        std::string Problem;  // a part of the text; "" when the watch may be kept
    };
    const TCase cases[] = {
        {"usable", {watch("in", "out")}, 0, ""},
        {"output is the watched folder", {watch("in", "in")}, 0, "is that folder itself"},
        {"output is the folder through a link", {watch("in", "in link")}, 0, "is that folder itself"},
        {"no folder", {watch("", "out")}, 0, "Choose the folder to watch."},
        {"folder missing", {watch("gone", "out")}, 0, "does not exist"},
        {"no output folder", {watch("in", "")}, 0, "Choose the output folder"},
        {"output folder missing", {watch("in", "gone")}, 0, "The output folder"},
        {"watched twice", {watch("in", "out"), watch("in link", "other")}, 1, "is watched once already"},
        {"two folders", {watch("in", "out"), watch("other", "out")}, 1, ""},
    };
    for (const TCase& c : cases) {
        const std::string problem = WatchFolderProblem(c.List, c.Index);
        if (c.Problem.empty())
            EXPECT_EQ(problem, "") << c.Name;
        else
            EXPECT_NE(problem.find(c.Problem), std::string::npos) << c.Name << ": " << problem;
    }
}

TEST(WatchFolderEditingTest, ARowShowsTheWatchsOptions) {
    struct TCase {
        bool Tree, Dates, Done, Existing;
        const char* Text;
    };
    const TCase cases[] = {
        {false, false, false, false, "-"},
        {false, true, false, true, "dates kept, existing files"},
        {true, true, true, true, "tree kept, dates kept, to Done, existing files"},
        {true, false, true, false, "tree kept, to Done"},
    };
    for (const TCase& c : cases) {
        TWatchFolder w;
        w.KeepTree = c.Tree;
        w.KeepDates = c.Dates;
        w.MoveToDone = c.Done;
        w.TakeExisting = c.Existing;
        EXPECT_EQ(WatchOptionsText(w), c.Text);
    }
}

TEST(WatchFolderEditingTest, TheFormatsOfferedAndTheOneAWatchNames) {
    test::TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    TFormat mp4 = test::VideoFormat();
    mp4.Category = "general";
    mp4.Title = "MP4 Video";
    TFormat mp3;
    mp3.Category = "general";
    mp3.Title = "MP3 Audio";
    test::FillCatalogue(catalogue, {mp4, mp3});
    const std::vector<TWatchFormatChoice> choices = WatchFormatChoices(catalogue);
    // "All Profiles" holds the same formats again: they are offered once.
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].Caption, "General Video / MP4 Video");
    EXPECT_EQ(choices[1].Caption, "General Video / MP3 Audio");

    EXPECT_EQ(WatchFormatChoiceOf(choices, catalogue, NameOfFormat(catalogue, 0, 1)), 1);
    // A name the catalogue lacks, and the current format chosen in "All Profiles": the current
    // format in its own profile.
    catalogue.CurrentProfileIndex = 1;
    catalogue.CurrentFormatIndex = 1;
    EXPECT_EQ(WatchFormatChoiceOf(choices, catalogue, {"general", "general", "Gone", {}}), 1);
    EXPECT_EQ(WatchFormatChoiceOf({}, catalogue, {}), -1);

    // A new watch: the output folder given, the current format by name, the defaults.
    const TWatchFolder fresh = NewWatchFolder("/videos/out", catalogue);
    EXPECT_EQ(fresh.OutputFolder, "/videos/out");
    EXPECT_EQ(fresh.Format.Title, "MP3 Audio");
    EXPECT_TRUE(fresh.Folder.empty());
    EXPECT_TRUE(fresh.KeepDates && fresh.TakeExisting);
    EXPECT_FALSE(fresh.KeepTree || fresh.MoveToDone);
}

TEST(WindowTitleTest, TheTitleSaysWhatGoesOn) {
    struct TCase {
        TTitleState State;
        const char* Title;
    };
    const TCase cases[] = {
        {{}, "Vidorra"},
        {{42, 0, -1, 0}, "42% - Vidorra"},
        {{-1, 120, 10000, 0}, "Adding 120 of 10000 - Vidorra"},
        {{-1, 0, -1, 1}, "Vidorra - watching 1 folder"},
        {{-1, 0, -1, 3}, "Vidorra - watching 3 folders"},
        // A run's percentage comes first, as it always has; watching stays said.
        {{7, 5, 9, 2}, "7% - Vidorra - watching 2 folders"},
    };
    for (const TCase& c : cases) EXPECT_EQ(MainWindowTitle(c.State), c.Title);
}

}  // namespace
}  // namespace vidorra
