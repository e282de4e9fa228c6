/*
 * Sets up a fixture around a private Xvfb server and starts the program's processes against it.
 * SetUp starts the display, points Qt at it, creates a QGuiApplication, loads the skin's film icon
 * and builds an environment whose XDG folders and home lie in the test's temporary folder. Start
 * launches each program with that environment and keeps it in FStarted, so TearDown can kill
 * whatever is left. JobRowsShown grabs the screen and counts film icons in it.
 */
#include "ProgramOnDisplay.h"

#include <filesystem>

#include "Skin.h"

namespace vidorra::test {

// Tries every position where the picture fits whole, comparing pixel by pixel and stopping at the
// first mismatch.
int CountPicture(const QImage& AScreen, const QImage& APicture) {
    // Both images are converted to 32-bit formats so each scanline can be read as QRgb. The
    // picture keeps its alpha, and the screen's alpha is masked off in the comparison.
    const QImage screen = AScreen.convertToFormat(QImage::Format_RGB32);
    const QImage picture = APicture.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y + picture.height() <= screen.height(); ++y)
        for (int x = 0; x + picture.width() <= screen.width(); ++x) {
            bool same = true;
            for (int py = 0; same && py < picture.height(); ++py) {
                const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y + py)) + x;
                const auto* wanted = reinterpret_cast<const QRgb*>(picture.constScanLine(py));
                for (int px = 0; same && px < picture.width(); ++px)
                    same = qAlpha(wanted[px]) == 0 || (line[px] & RGB_MASK) == (wanted[px] & RGB_MASK);
            }
            if (same) {
                ++count;
                // A match moves the scan past the picture's width: a 16-pixel icon found at x =
                // 100 resumes at x = 116. An icon is therefore not counted again at overlapping
                // positions on the same row.
                x += picture.width() - 1;
            }
        }
    return count;
}

void TProgramOnDisplayTest::SetUp() {
    // Without Xvfb the test is skipped rather than failed.
    if (!TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << XvfbPath << ")";
    ASSERT_TRUE(FXvfb.Running()) << "Xvfb did not start";
    // Has to run before the QGuiApplication exists, because Qt reads DISPLAY and the platform name
    // when the application is created.
    FXvfb.UseForQtAndSDL();
    // These are static because Qt keeps references to argc and argv for the application's whole
    // life.
    static int argc = 1;
    static char name[] = "program-on-display-test";
    static char* argv[] = {name, nullptr};
    FApplication = std::make_unique<QGuiApplication>(argc, argv);
    TSkin skin(SkinFolder(BinDir()));
    ASSERT_TRUE(skin.LoadDescription());  // the key colour of the icon is transparent
    FFilmIcon = skin.Picture("filmicon.bmp");
    ASSERT_FALSE(FFilmIcon.isNull());
    // The program's own folders in the test's: runtime folder (the socket), settings, documents.
    namespace fs = std::filesystem;
    for (const char* folder : {"runtime", "config", "data", "home"}) fs::create_directory(FTemp.File(folder));
    // The runtime folder is limited to its owner (0700), as the XDG base directory rules require
    // of XDG_RUNTIME_DIR.
    fs::permissions(FTemp.File("runtime"), fs::perms::owner_all);
    FEnvironment = QProcessEnvironment::systemEnvironment();
    FEnvironment.insert("XDG_RUNTIME_DIR", QString::fromStdString(FTemp.File("runtime")));
    FEnvironment.insert("XDG_CONFIG_HOME", QString::fromStdString(FTemp.File("config")));
    FEnvironment.insert("XDG_DATA_HOME", QString::fromStdString(FTemp.File("data")));
    FEnvironment.insert("HOME", QString::fromStdString(FTemp.File("home")));
    // Points at a socket that is never created, so a started program finds no session bus.
    FEnvironment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString("unix:path=" + FTemp.File("no-bus")));
    // Without a scale factor the icon appears on screen at its file size, which CountPicture needs
    // because it compares unscaled.
    FEnvironment.remove("QT_SCALE_FACTOR");
}

void TProgramOnDisplayTest::TearDown() {
    // Only processes still running are killed, each waited for at most 5 s.
    for (auto& process : FStarted)
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
}

QProcess& TProgramOnDisplayTest::Start(const std::string& AProgram, const QStringList& AArguments,
                                       QProcess::ProcessChannelMode AChannels) {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(FEnvironment);
    process->setProcessChannelMode(AChannels);
    // Reads such as readLine on the returned process take standard output.
    process->setReadChannel(QProcess::StandardOutput);
    process->start(QString::fromStdString(BinDir() + "/" + AProgram), AArguments);
    // A failed start is not reported here; the caller can check the process state.
    process->waitForStarted(10000);
    // Each process sits in its own unique_ptr, so the returned reference stays valid when FStarted
    // grows.
    FStarted.push_back(std::move(process));
    return *FStarted.back();
}

int TProgramOnDisplayTest::JobRowsShown() const { return CountPicture(GrabScreen(), FFilmIcon); }

std::string TProgramOnDisplayTest::JobListFile() const { return FTemp.File("data/Vidorra/joblist.json"); }

}  // namespace vidorra::test
