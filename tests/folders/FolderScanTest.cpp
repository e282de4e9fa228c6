// Adding a folder: the natural order of names, what the scan finds and leaves out (hidden, partial
// downloads, a link loop), the folder tree a file's output goes to, the one events-log line, and
// the adding on its own thread with the probe deciding what is media.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>

#include "FolderAdding.h"
#include "FolderScan.h"
#include "FolderTree.h"
#include "NaturalOrder.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

// Digit runs compare by value (9 before 10, v2.9 before v2.10), and this holds even past 64 bits.
// Letters compare case-blind first, with uppercase breaking ties ("B" before "b"). An equal value
// with fewer digits comes first ("x1" before "x01"), and a prefix comes before its extension. The
// number decides before the extension does.
TEST(NaturalOrderTest, NamesSortAsPeopleReadThem) {
    struct TCase {
        const char* Before;
        const char* After;
    };
    const TCase cases[] = {
        {"clip 9.mp4", "clip 10.mp4"},     {"Season 2", "Season 10"},   {"ep 1.mp3", "ep 2.mp4"},
        {"a", "B"},                        {"b", "C"},                  {"IMG_0009.MOV", "IMG_0010.MOV"},
        {"x1", "x01"},                     {"B", "b"},                  {"clip", "clip 1"},
        {"v2.9", "v2.10"},                 {"99999999999999999999", "100000000000000000000"},
    };
    for (const TCase& c : cases) {
        EXPECT_TRUE(NaturalNameLess(c.Before, c.After)) << c.Before << " < " << c.After;
        EXPECT_FALSE(NaturalNameLess(c.After, c.Before)) << c.After << " !< " << c.Before;
    }
    // Equal names are not less than each other, as std::sort's ordering needs.
    EXPECT_FALSE(NaturalNameLess("same", "same"));
}

// The root's own files come first, then each subfolder in natural order. Tree holds the file's
// folder relative to the root, and is empty for root files.
TEST(FolderScanTest, FindsTheTreesFilesInOrderAndTellsWhatItLeftOut) {
    test::TTempDir dir;
    test::MakeFolderTree(dir.Path());
    const TFolderScan scan = ScanFolder(dir.Path(), true);
    std::vector<std::string> found;
    for (const TFoundFile& file : scan.Files) found.push_back(file.Path.substr(dir.Path().size() + 1));
    // The scan finds every file; what is media is the probe's to say (notes.txt).
    const std::vector<std::string> expected{"clip 9.mp4",        "clip 10.mp4",        "notes.txt",
                                            "Season 2/ep 1.mp3", "Season 2/ep 2.mp4", "Season 2/ep 10.mp4",
                                            "Season 10/ep1.mp4"};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(scan.Files[4].Tree, "Season 2");
    EXPECT_EQ(scan.Files[0].Tree, "");

    // Skips are sorted here because their order is not part of the contract. Skipped folders are
    // reported with a trailing slash.
    std::vector<std::pair<TSkipReason, std::string>> skipped;
    for (const TSkippedEntry& entry : scan.Skipped) skipped.emplace_back(entry.Reason, entry.Path);
    std::sort(skipped.begin(), skipped.end());
    const std::vector<std::pair<TSkipReason, std::string>> expectedSkips{
        {TSkipReason::srHidden, ".cache/"},
        {TSkipReason::srHidden, ".hidden.mp4"},
        {TSkipReason::srPartial, "film.mkv.crdownload"},
        {TSkipReason::srPartial, "movie.mp4.part"},
        {TSkipReason::srPartial, "show.mp4.!qB"},
        {TSkipReason::srLinkLoop, "Season 2/up/"},
    };
    EXPECT_EQ(skipped, expectedSkips);

    // Without its subfolders: the folder's own files only.
    EXPECT_EQ(ScanFolder(dir.Path(), false).Files.size(), 3u);
    // An excluded folder is passed over without a word.
    const TFolderScan excluded = ScanFolder(dir.Path(), true, {dir.Path() + "/Season 2"});
    EXPECT_EQ(excluded.Files.size(), 4u);
    EXPECT_TRUE(std::none_of(excluded.Skipped.begin(), excluded.Skipped.end(),
                             [](const TSkippedEntry& AEntry) { return AEntry.Reason == TSkipReason::srLinkLoop; }));
    // A root that does not exist is reported through RootReadable rather than by an exception.
    EXPECT_FALSE(ScanFolder(dir.File("none"), true).RootReadable);
}

// A trailing slash on the root is accepted, and the match is by whole path component, so "/inside"
// is not below "/in".
TEST(FolderScanTest, TreeBelowAndTheEventsLogLine) {
    std::string tree = "x";
    EXPECT_TRUE(TreeBelow("/in/", "/in/a/b/c.mov", tree));
    EXPECT_EQ(tree, "a/b");
    EXPECT_TRUE(TreeBelow("/in", "/in/c.mov", tree));
    EXPECT_EQ(tree, "");
    EXPECT_FALSE(TreeBelow("/in", "/inside/c.mov", tree));

    // One file takes the singular "file".
    EXPECT_EQ(FolderAddedLine("/in", 1, {}), "Folder added: /in: 1 file added");
    const std::vector<TSkippedEntry> skipped{{TSkipReason::srHidden, ".a"},       {TSkipReason::srNotMedia, "n1.txt"},
                                             {TSkipReason::srNotMedia, "n2.txt"}, {TSkipReason::srNotMedia, "n3.txt"},
                                             {TSkipReason::srNotMedia, "n4.txt"}, {TSkipReason::srLinkLoop, "b/up/"},
                                             {TSkipReason::srPartial, "c.part"}};
    // The categories appear in the order not media, hidden, partial, link loop. Each lists at most
    // three names, then "...", and takes the plural with a count above one.
    EXPECT_EQ(FolderAddedLine("/in", 2, skipped),
              "Folder added: /in: 2 files added; skipped: 4 not media (n1.txt, n2.txt, n3.txt, ...), 1 hidden (.a), "
              "1 partial download (c.part), 1 link loop (b/up/)");
}

// The engine libraries are loaded because the probe, not the scan, decides what is media.
// notes.txt is probed and found unusable, so 6 of the 7 scanned files are added. PumpUntil
// processes events until OnDone sets done or 60 seconds pass.
TEST(FolderAddingTest, ProbesOnItsThreadAndDeliversTheMediaInOrder) {
    test::TestApplication();
    test::LoadEngineLibraries();
    test::TTempDir dir;
    test::MakeFolderTree(dir.Path());
    TFolderAdding adding({dir.Path()}, true);
    std::vector<std::string> added;
    std::vector<std::string> trees;
    std::string line;
    int lastDone = -1;
    int total = -1;
    bool done = false;
    adding.OnProbed = [&](std::vector<TProbedSource> ABatch) {
        for (const TProbedSource& probed : ABatch)
            if (probed.Usable) {
                added.push_back(probed.Path.substr(dir.Path().size() + 1));
                trees.push_back(probed.Job.TreeFolder);
            }
    };
    adding.OnProgress = [&](int ADone, int ATotal) {
        EXPECT_GE(ADone, lastDone);
        lastDone = ADone;
        total = ATotal;
    };
    adding.OnFolderDone = [&](const std::string& AFolder, int AAdded, const std::vector<TSkippedEntry>& ASkipped) {
        line = FolderAddedLine(AFolder, AAdded, ASkipped);
    };
    adding.OnDone = [&] { done = true; };
    adding.Start();
    ASSERT_TRUE(test::PumpUntil([&] { return done; }, std::chrono::seconds(60)));
    EXPECT_EQ(added, test::FolderTreeMedia());
    // Each usable file's TreeFolder follows the same order as the added paths.
    EXPECT_EQ(trees, (std::vector<std::string>{"", "", "Season 2", "Season 2", "Season 2", "Season 10"}));
    EXPECT_EQ(total, 7);
    EXPECT_EQ(lastDone, 7);
    EXPECT_EQ(line, "Folder added: " + dir.Path() +
                        ": 6 files added; skipped: 1 not media (notes.txt), 2 hidden (.cache/, .hidden.mp4), 3 "
                        "partial downloads (film.mkv.crdownload, movie.mp4.part, show.mp4.!qB), 1 link loop "
                        "(Season 2/up/)");
}

}  // namespace
}  // namespace vidorra
