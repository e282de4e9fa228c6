// The skin folder the build writes beside the executable, and the loader every window reads it with.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <filesystem>

#include "Skin.h"
#include "TestSupport.h"

using namespace vidorra;
using namespace vidorra::test;

namespace {

QGuiApplication& GuiApp() {
    static int argc = 1;
    static char name[] = "skin-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

TSkin BuiltSkin() {
    TSkin skin(SkinFolder(BinDir() + "/"));
    EXPECT_TRUE(skin.LoadDescription()) << skin.Folder();
    return skin;
}

// Every picture the windows read, at the size they are laid out for.
TEST(SkinTest, TheBuiltFolderHoldsEveryPictureAtItsSize) {
    GuiApp();
    struct TCase {
        const char* File;
        int Width, Height;
    };
    const TCase cases[] = {
        {"open.png", 48, 48},          {"open_over.png", 48, 48},       {"trim.png", 48, 48},
        {"trim_over.png", 48, 48},     {"edit.png", 48, 48},            {"edit_over.png", 48, 48},
        {"convert.png", 90, 90},       {"convert_over.png", 90, 90},    {"play.png", 24, 24},
        {"pause.png", 24, 24},         {"stop.png", 24, 24},            {"photo.png", 24, 24},
        {"setstart.png", 24, 24},      {"setend.png", 24, 24},          {"playpart.png", 24, 24},
        {"profilescombo.bmp", 330, 38}, {"profilescombo_over.bmp", 330, 38}, {"tablerow.bmp", 16, 20},
        {"tablecolumncaptionbar.bmp", 16, 20}, {"filmicon.bmp", 16, 16}, {"like.png", 60, 22},
        {"tweet.png", 60, 22},         {"like_over.png", 60, 22},       {"tweet_over.png", 60, 22},
        {"dragdrop.png", 128, 96},     {"open_for_gs.png", 32, 32},     {"volume.png", 16, 16},
        {"gettingstarted.bmp", 442, 278}, {"preview.bmp", 264, 178},    {"trim_left.bmp", 12, 12},
        {"trim_right.bmp", 12, 12},    {"imgarrow.png", 9, 16},         {"imgarrow_over.png", 9, 16},
    };
    const TSkin skin = BuiltSkin();
    for (const TCase& c : cases) {
        const QImage picture = skin.Picture(c.File);
        ASSERT_FALSE(picture.isNull()) << c.File;
        EXPECT_EQ(picture.size(), QSize(c.Width, c.Height)) << c.File;
        // Not blank: a drawing, not an empty canvas.
        bool varied = false;
        for (int y = 0; y < picture.height() && !varied; ++y)
            for (int x = 1; x < picture.width() && !varied; ++x) varied = picture.pixel(x, y) != picture.pixel(0, 0);
        EXPECT_TRUE(varied) << c.File << " is one colour";
    }
}

// How far apart two pictures of one size are: the mean difference of their channels, 0 to 255.
double MeanDifference(const QImage& A, const QImage& B) {
    const QImage a = A.convertToFormat(QImage::Format_ARGB32), b = B.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) +
                   std::abs(qAlpha(p) - qAlpha(q));
        }
    return sum / (4.0 * a.width() * a.height());
}

// For screens of twice the resolution every picture is drawn again at twice its size: the same
// drawing (shrunk, it is the picture), which the loader gives at the screen's ratio with the
// picture's own logical size. At 1.5 it is made at that size, not scaled while it is shown.
TEST(SkinTest, EveryPictureHasADrawingAtTwiceItsSizeForHighResolutionScreens) {
    GuiApp();
    const TSkin skin = BuiltSkin();
    EXPECT_EQ(skin.PixelRatio(), 1.0);  // the offscreen screen
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(skin.Folder())) {
        const std::string file = entry.path().filename().string();
        const std::string extension = entry.path().extension().string();
        if ((extension != ".png" && extension != ".bmp") || file.find("@2x") != std::string::npos ||
            file.rfind("vidorra", 0) == 0)
            continue;  // the application's icons come in the icon theme's sizes instead
        ++pictures;
        const QImage single = skin.Picture(file, 1);
        const QImage doubled = skin.Picture(file, 2);
        ASSERT_FALSE(doubled.isNull()) << file;
        EXPECT_EQ(doubled.devicePixelRatio(), 2.0) << file;
        EXPECT_EQ(doubled.size(), single.size() * 2) << file << " has no drawing at twice its size";
        EXPECT_EQ(doubled.deviceIndependentSize(), QSizeF(single.size())) << file;
        EXPECT_EQ(doubled.hasAlphaChannel(), single.hasAlphaChannel()) << file << ": its key colour";
        const QImage shrunk = doubled.scaled(single.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LT(MeanDifference(shrunk, single), 12) << file << " at twice its size is another drawing";
        const QImage half = skin.Picture(file, 1.5);
        EXPECT_EQ(half.devicePixelRatio(), 1.5) << file;
        EXPECT_EQ(half.size(), QSize(qRound(single.width() * 1.5), qRound(single.height() * 1.5))) << file;
    }
    EXPECT_GE(pictures, 33);
    // A picture drawn at one size only is given as it is.
    TTempDir dir;
    std::filesystem::copy_file(skin.Folder() + "/open.png", dir.File("open.png"));
    const QImage only = TSkin(dir.Path()).Picture("open.png", 2);
    EXPECT_EQ(only.size(), QSize(48, 48));
    EXPECT_EQ(only.devicePixelRatio(), 1.0);
}

// The application's icon at the sizes of the desktop's icon theme.
TEST(SkinTest, TheApplicationIconComesInTheIconThemesSizes) {
    GuiApp();
    const TSkin skin = BuiltSkin();
    for (const auto& [file, size] : std::vector<std::pair<std::string, int>>{
             {"vidorra-16.png", 16}, {"vidorra-22.png", 22}, {"vidorra-24.png", 24}, {"vidorra-32.png", 32},
             {"vidorra-48.png", 48}, {"vidorra-64.png", 64}, {"vidorra-128.png", 128}, {"vidorra.png", 256},
             {"vidorra-512.png", 512}}) {
        const QImage icon = skin.Picture(file, 1);
        EXPECT_EQ(icon.size(), QSize(size, size)) << file;
        // Transparent corners, an opaque middle.
        EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << file;
        EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 4)), 255) << file;
    }
}

TEST(SkinTest, KeyedBitmapsAreTransparentAroundTheirShape) {
    GuiApp();
    const TSkin skin = BuiltSkin();
    for (const char* file : {"filmicon.bmp", "trim_left.bmp", "trim_right.bmp"})
        for (const qreal ratio : {1.0, 2.0}) {
            const QImage picture = skin.Picture(file, ratio);
            ASSERT_TRUE(picture.hasAlphaChannel()) << file << " at " << ratio;
            int transparent = 0, opaque = 0, keyLeft = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    const QRgb p = picture.pixel(x, y);
                    if (qAlpha(p) == 0) ++transparent;
                    else if (qAlpha(p) == 255) ++opaque;
                    if (qAlpha(p) == 255 && qRed(p) == 255 && qGreen(p) == 0 && qBlue(p) == 255) ++keyLeft;
                }
            EXPECT_GT(transparent, 0) << file << " at " << ratio;
            EXPECT_GT(opaque, 0) << file << " at " << ratio;
            EXPECT_EQ(keyLeft, 0) << file << " at " << ratio << ": key colour left visible";
        }
    // A BMP that is not listed keeps every pixel.
    EXPECT_FALSE(skin.Picture("tablerow.bmp").hasAlphaChannel());
}

TEST(SkinTest, StyleSheetNamesPicturesOfTheSkinFolder) {
    GuiApp();
    const TSkin skin = BuiltSkin();
    const std::string sheet = skin.StyleSheet();
    ASSERT_FALSE(sheet.empty());
    EXPECT_EQ(sheet.find("url(skin:"), std::string::npos);
    const std::string check = "url(" + skin.Folder() + "/check.png)";
    EXPECT_NE(sheet.find(check), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(skin.Folder() + "/check.png"));
    EXPECT_EQ(skin.Colour("Accent", Qt::black), QColor("#f57c00"));
    EXPECT_EQ(skin.Colour("NoSuchColour", Qt::red), QColor(Qt::red));
}

TEST(SkinTest, AMissingFolderGivesPlainControls) {
    GuiApp();
    TTempDir dir;
    TSkin skin(dir.File("skin-orange"));
    EXPECT_FALSE(skin.LoadDescription());
    EXPECT_TRUE(skin.StyleSheet().empty());
    EXPECT_TRUE(skin.Picture("open.png").isNull());
    EXPECT_FALSE(skin.HasPicture("open.png"));
    EXPECT_EQ(SkinFolder("/opt/vidorra/"), "/opt/vidorra/skin-orange");
}

}  // namespace
