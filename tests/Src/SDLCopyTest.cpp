// The private copies of the SDL library each player loads: kept in a folder of the user's own,
// never taken from the shared temporary folder, replaced when they differ from their source.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "FFLoadSDL.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

namespace fs = std::filesystem;

// A runtime folder of this test's own, so the copies and the folder checks do not touch the
// user's real one.
class SDLCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::chmod(FRuntime.Path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", FRuntime.Path().c_str(), 1);
    }
    std::string Folder() const { return FRuntime.File("vidorra-sdl"); }

    test::TTempDir FRuntime;
};

TEST_F(SDLCopyTest, TheCopyLivesInAPrivateFolderAndLoads) {
    std::string error;
    const std::string name = PrepareSDLCopy(7, error);
    ASSERT_EQ(name, "SDL_7.so") << error;
    EXPECT_EQ(SDLCopyFolder(), Folder());
    struct stat info {};
    ASSERT_EQ(::stat(Folder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    TSDLLoader loader;
    EXPECT_TRUE(loader.Load(SDLCopyFolder(), name)) << loader.LastErrMsg();
}

TEST_F(SDLCopyTest, AFilePlantedInTheSharedTemporaryFolderIsNeverLoaded) {
    // Anyone can write the shared temporary folder: a "copy" planted there must not be used.
    const std::string temp = QStandardPaths::writableLocation(QStandardPaths::TempLocation).toStdString();
    const std::string planted = temp + "/SDL_8.so";
    test::WriteFile(planted, "not a library");
    std::string error;
    const std::string name = PrepareSDLCopy(8, error);
    ASSERT_EQ(name, "SDL_8.so") << error;
    EXPECT_NE(fs::path(SDLCopyFolder()), fs::path(temp));
    TSDLLoader loader;
    EXPECT_TRUE(loader.Load(SDLCopyFolder(), name)) << loader.LastErrMsg();
    EXPECT_EQ(loader.LibFile(), Folder() + "/SDL_8.so");
    EXPECT_EQ(test::ReadFile(planted), "not a library");
    fs::remove(planted);
}

TEST_F(SDLCopyTest, AStaleCopyIsReplaced) {
    ASSERT_EQ(::mkdir(Folder().c_str(), 0700), 0);
    test::WriteFile(Folder() + "/SDL_9.so", "a copy of another build");
    std::string error;
    ASSERT_EQ(PrepareSDLCopy(9, error), "SDL_9.so") << error;
    EXPECT_GT(fs::file_size(Folder() + "/SDL_9.so"), 1000u);
    TSDLLoader loader;
    EXPECT_TRUE(loader.Load(SDLCopyFolder(), "SDL_9.so")) << loader.LastErrMsg();
}

TEST_F(SDLCopyTest, AnUnsafeFolderIsRefusedWithItsReason) {
    struct TCase {
        const char* Name;
        std::function<bool()> Make;  // false: the case cannot be made on this machine
        const char* Reason;
    };
    const TCase cases[] = {
        {"writable by others", [&] { return ::mkdir(Folder().c_str(), 0700) == 0 && ::chmod(Folder().c_str(), 0777) == 0; },
         "may be written by other users"},
        {"a link to another folder",
         [&] {
             fs::create_directory(FRuntime.File("elsewhere"));
             fs::create_directory_symlink(FRuntime.File("elsewhere"), Folder());
             return true;
         },
         "is not a folder"},
        {"owned by another user",
         [&] { return ::geteuid() == 0 && ::mkdir(Folder().c_str(), 0700) == 0 && ::chown(Folder().c_str(), 65534, 65534) == 0; },
         "belongs to another user"},
    };
    for (const TCase& c : cases) {
        fs::remove_all(Folder());
        fs::remove_all(FRuntime.File("elsewhere"));
        if (!c.Make()) {
            std::printf("skipped \"%s\": cannot be set up without root\n", c.Name);
            continue;
        }
        test::WriteFile(Folder() + "/SDL_10.so", "planted");
        std::string error;
        EXPECT_EQ(PrepareSDLCopy(10, error), "") << c.Name;
        EXPECT_NE(error.find(c.Reason), std::string::npos) << c.Name << ": " << error;
        EXPECT_NE(error.find(Folder()), std::string::npos) << c.Name << ": " << error;
        EXPECT_EQ(test::ReadFile(Folder() + "/SDL_10.so"), "planted") << c.Name;
    }
}

// At the program's end the folder goes, but not while another process (here `flock`, holding the
// shared lock a preparing process takes) still uses its copies, and nothing but its own files.
TEST_F(SDLCopyTest, TheFolderIsRemovedAtTheEndOnlyWhenNoOtherProcessUsesIt) {
    std::string error;
    ASSERT_EQ(PrepareSDLCopy(11, error), "SDL_11.so") << error;
    ASSERT_TRUE(fs::exists(Folder() + "/.in-use"));
    QProcess other;
    // The shell becomes sleep holding the lock, so that killing it lets go of the lock. It says
    // when it holds it: a probe from outside cannot tell its lock from this process's own.
    other.start("sh", {"-c", "exec 9<\"$0\" && flock --shared 9 && echo locked && exec sleep 30",
                       QString::fromStdString(Folder() + "/.in-use")});
    if (!other.waitForStarted(5000)) GTEST_SKIP() << "flock cannot be started";
    ASSERT_TRUE(test::PumpUntil([&] { return other.canReadLine() || other.waitForReadyRead(10); }, std::chrono::seconds(10)));
    ASSERT_EQ(other.readLine().trimmed().toStdString(), "locked");
    EXPECT_FALSE(RemoveSDLCopyFolder());
    EXPECT_TRUE(fs::exists(Folder() + "/SDL_11.so"));
    other.kill();
    other.waitForFinished(5000);

    EXPECT_TRUE(RemoveSDLCopyFolder());
    EXPECT_FALSE(fs::exists(Folder()));
    EXPECT_TRUE(RemoveSDLCopyFolder()) << "no folder: nothing to remove";

    // A file the program did not put there stays, and with it the folder.
    ASSERT_EQ(PrepareSDLCopy(12, error), "SDL_12.so") << error;
    test::WriteFile(Folder() + "/notes.txt", "the user's");
    EXPECT_FALSE(RemoveSDLCopyFolder());
    EXPECT_FALSE(fs::exists(Folder() + "/SDL_12.so"));
    EXPECT_EQ(test::ReadFile(Folder() + "/notes.txt"), "the user's");
}

}  // namespace
}  // namespace vidorra
