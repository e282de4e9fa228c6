// Snapshot files: names and counters per format, files that exist are never replaced, what a
// failure leaves, and that the JPEG and BMP files hold the picture.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <unistd.h>

#include <filesystem>

#include "Snapshots.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

// Function-local statics build the QGuiApplication once per process and keep argc and argv alive
// as long as it lives, which Qt requires; each test calls this before it does any image work.
QGuiApplication& GuiApp() {
    static int argc = 1;
    static char name[] = "snapshots-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// Four quarters in clearly different colours.
QImage Quarters() {
    // A 64 by 48 picture cut into four 32 by 24 quarters; ExpectQuarters probes each quarter at
    // its centre.
    QImage image(64, 48, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 32, 24, QColor(220, 30, 30));
    painter.fillRect(32, 0, 32, 24, QColor(30, 200, 30));
    painter.fillRect(0, 24, 32, 24, QColor(30, 30, 220));
    painter.fillRect(32, 24, 32, 24, QColor(240, 240, 40));
    return image;
}

// Loads the saved file back and compares each colour channel at the four quarter centres, such as
// (16, 12) for the red quarter, within ATolerance. Callers pass 0 for BMP, which must match
// exactly, and 12 for JPEG, whose compression shifts the colours a little. Probing centres rather
// than edges keeps the quarter borders out of the check.
void ExpectQuarters(const std::string& AFile, int ATolerance) {
    const QImage image(QString::fromStdString(AFile));
    // ASSERT ends this helper on a null or wrongly sized image, so no pixel is read from a picture
    // that failed to load.
    ASSERT_FALSE(image.isNull()) << AFile;
    ASSERT_EQ(image.size(), QSize(64, 48)) << AFile;
    const std::pair<QPoint, QColor> probes[] = {{{16, 12}, QColor(220, 30, 30)},
                                                {{48, 12}, QColor(30, 200, 30)},
                                                {{16, 36}, QColor(30, 30, 220)},
                                                {{48, 36}, QColor(240, 240, 40)}};
    for (const auto& [at, colour] : probes) {
        const QColor seen = image.pixelColor(at);
        EXPECT_NEAR(seen.red(), colour.red(), ATolerance) << AFile;
        EXPECT_NEAR(seen.green(), colour.green(), ATolerance) << AFile;
        EXPECT_NEAR(seen.blue(), colour.blue(), ATolerance) << AFile;
    }
}

// Two JPEG takes followed by one BMP take give title_1.jpg, title_2.jpg and title_1.bmp. Each
// format keeps its own counter, and the counter holds the next number to use: it is 3 for JPEG
// after two takes and 2 for BMP after one.
TEST(Snapshots, EachFormatCountsOnItsOwnAndTheFilesHoldThePicture) {
    GuiApp();
    test::TTempDir folder;
    TSnapshots snapshots;
    snapshots.Folder = folder.Path();
    std::string error;
    ASSERT_TRUE(snapshots.Take(Quarters(), "title", error)) << error;
    ASSERT_TRUE(snapshots.Take(Quarters(), "title", error)) << error;
    // Switching the format neither resets nor shares the JPEG count, so the first BMP still gets
    // number 1.
    snapshots.Format = TSnapshotFormat::sfBMP;
    ASSERT_TRUE(snapshots.Take(Quarters(), "title", error)) << error;
    EXPECT_TRUE(std::filesystem::exists(folder.File("title_1.jpg")));
    EXPECT_TRUE(std::filesystem::exists(folder.File("title_2.jpg")));
    EXPECT_TRUE(std::filesystem::exists(folder.File("title_1.bmp")));
    EXPECT_EQ(snapshots.Counter(TSnapshotFormat::sfJPEG), 3);
    EXPECT_EQ(snapshots.Counter(TSnapshotFormat::sfBMP), 2);
    ExpectQuarters(folder.File("title_1.jpg"), 12);
    ExpectQuarters(folder.File("title_1.bmp"), 0);
    // A baseline JPEG: the start of image and the frame header of libjpeg's defaults.
    const std::string jpeg = test::ReadFile(folder.File("title_2.jpg"));
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    EXPECT_NE(jpeg.find("\xFF\xC0"), std::string::npos);
}

// title_1.jpg and title_3.jpg exist before the first take. Trace: number 1 is taken, so
// title_2.jpg is written and the counter becomes 3. Number 3 is taken, so title_4.jpg is written
// and the counter becomes 5. The contents of both existing files must stay as they were.
TEST(Snapshots, AnExistingFileIsNeverReplaced) {
    GuiApp();
    test::TTempDir folder;
    test::WriteFile(folder.File("title_1.jpg"), "yesterday's snapshot");
    test::WriteFile(folder.File("title_3.jpg"), "another one");
    TSnapshots snapshots;
    snapshots.Folder = folder.Path();
    std::string error;
    // NextFileName only reports the next free name and does not use it up, since the Take that
    // follows still writes title_2.jpg.
    EXPECT_EQ(snapshots.NextFileName("title"), folder.File("title_2.jpg"));
    ASSERT_TRUE(snapshots.Take(Quarters(), "title", error)) << error;
    ASSERT_TRUE(snapshots.Take(Quarters(), "title", error)) << error;
    EXPECT_EQ(test::ReadFile(folder.File("title_1.jpg")), "yesterday's snapshot");
    EXPECT_EQ(test::ReadFile(folder.File("title_3.jpg")), "another one");
    ExpectQuarters(folder.File("title_2.jpg"), 12);
    ExpectQuarters(folder.File("title_4.jpg"), 12);
    EXPECT_EQ(snapshots.Counter(TSnapshotFormat::sfJPEG), 5);
}

TEST(Snapshots, NoPictureSavesNothingAndAMissingFolderKeepsTheCounter) {
    GuiApp();
    test::TTempDir folder;
    TSnapshots snapshots;
    snapshots.Folder = folder.Path();
    std::string error;
    // An empty QImage makes Take return true, yet it writes no file and leaves the counter at 1.
    EXPECT_TRUE(snapshots.Take(QImage(), "title", error));
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
    EXPECT_EQ(snapshots.Counter(TSnapshotFormat::sfJPEG), 1);

    // For each format, a Folder that does not exist makes Take fail with an error naming that
    // folder, and the counter stays at 1.
    for (TSnapshotFormat format : {TSnapshotFormat::sfJPEG, TSnapshotFormat::sfBMP}) {
        snapshots.Format = format;
        snapshots.Folder = folder.File("gone");
        EXPECT_FALSE(snapshots.Take(Quarters(), "title", error));
        EXPECT_NE(error.find(folder.File("gone")), std::string::npos) << error;
        EXPECT_EQ(snapshots.Counter(format), 1);
    }
    // A file that cannot be written (a folder stands at its name) leaves nothing and keeps the counter.
    snapshots.Folder = folder.Path();
    snapshots.Format = TSnapshotFormat::sfJPEG;
    // A directory at title_1.jpg counts as taken, so NextFileName moves on to title_2.jpg.
    // Removing write permission next makes that write fail.
    std::filesystem::create_directory(folder.File("title_1.jpg"));
    EXPECT_EQ(snapshots.NextFileName("title"), folder.File("title_2.jpg"));
    // Owner read and execute only: the folder can still be listed, but no file can be created in
    // it.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::geteuid() != 0) {  // root writes anyway
        EXPECT_FALSE(snapshots.Take(Quarters(), "title", error));
        // The counter stays at 1, not 2, even though NextFileName skipped over number 1.
        EXPECT_EQ(snapshots.Counter(TSnapshotFormat::sfJPEG), 1);
    }
    // Write permission is restored so the temporary folder can be removed afterwards.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace vidorra
