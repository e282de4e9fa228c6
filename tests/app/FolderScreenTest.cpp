// Watch folders on a real X server (Xvfb, Qt's xcb platform), in the program's own windows: Tools >
// "Watch Folders..." opened over the main window with two watches entered through its controls
// (kept as build/screenshots/watch-folders.png), then the main window while watching, a watched
// file's job in its list and the title saying that watching is on, as the window manager reads it
// (build/screenshots/main-window-watching.png). Skipped without Xvfb.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "JobGrid.h"
#include "MainForm.h"
#include "MainMenus.h"
#include "ScreenProgram.h"
#include "TestSupport.h"
#include "WatchFoldersForm.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using namespace vidorra::test;
namespace fs = std::filesystem;

TEST(FolderScreenTest, TheWatchFoldersWindowAndTheMainWindowWhileWatching) {
    if (!TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << XvfbPath << "): no screen to grab";
    TScreenProgram program;
    ASSERT_TRUE(program.Running()) << "Xvfb did not start or the window did not show";
    TWatchdog watchdog(120s, "the watch folders hang on the X server");
    TMainForm& form = program.Form();
    TTempDir camera, capture, out;
    auto* window = form.findChild<TWatchFoldersForm*>(QStringLiteral("TWatchFoldersForm"));
    ASSERT_NE(window, nullptr);

    bool shown = false;
    QTimer::singleShot(0, window, [&] {
        PumpUntil([&] { return window->isActiveWindow(); }, 10s);
        auto addWatch = [&](const std::string& AFolder, const char* AFormat, bool ATree) {
            QTest::mouseClick(window->btnAdd, Qt::LeftButton);
            QTest::keyClicks(window->edFolder, QString::fromStdString(AFolder));
            window->edOutput->selectAll();
            QTest::keyClicks(window->edOutput, QString::fromStdString(out.Path()));
            const int format = window->cbFormat->findText(AFormat);
            EXPECT_GE(format, 0) << AFormat;
            window->cbFormat->setCurrentIndex(format);
            if (ATree) window->chKeepTree->click();
        };
        addWatch(camera.Path(), "Audio / MP3 Audio", true);
        addWatch(capture.Path(), "Audio / MP3 Audio", false);
        window->chMoveToDone->click();
        EXPECT_EQ(window->sgWatches->rowCount(), 2);
        PumpUntil([] { return false; }, 300ms);
        EXPECT_TRUE(form.screen()->geometry().contains(window->frameGeometry()));
        std::printf("screenshot: %s\n", SaveScreenshot(GrabScreen(), "watch-folders.png").c_str());
        shown = true;
        QTest::mouseClick(window->btnOK, Qt::LeftButton);
    });
    form.Menus->WatchFolders1->trigger();
    ASSERT_TRUE(shown);
    ASSERT_EQ(form.WatchFolders().size(), 2u);
    EXPECT_EQ(form.windowTitle(), "Vidorra - watching 2 folders");

    // A file comes into the first folder: its job joins the list, and the window manager's title
    // says that watching is on.
    fs::create_directories(camera.File("2026-12"));
    fs::copy_file(TestMedia("audio.mp3"), camera.File("2026-12/interview.mp3"));
    ASSERT_TRUE(PumpUntil([&] { return !form.Jobs().empty() && form.Jobs()[0].State == TJobState::jsConverted; }, 60s));
    EXPECT_TRUE(fs::is_regular_file(out.File("2026-12/interview.mp3")));
    PumpUntil([] { return false; }, 500ms);
    EXPECT_EQ(PlatformWindowTitle(form.winId()), "Vidorra - watching 2 folders");
    std::printf("screenshot: %s\n",
                SaveScreenshot(GrabScreen().copy(form.frameGeometry()), "main-window-watching.png").c_str());
    form.close();
}

}  // namespace
}  // namespace vidorra
