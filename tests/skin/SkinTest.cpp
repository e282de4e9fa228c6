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

TEST(SkinTest, KeyedBitmapsAreTransparentAroundTheirShape) {
    GuiApp();
    const TSkin skin = BuiltSkin();
    for (const char* file : {"filmicon.bmp", "trim_left.bmp", "trim_right.bmp"}) {
        const QImage picture = skin.Picture(file);
        ASSERT_TRUE(picture.hasAlphaChannel()) << file;
        int transparent = 0, opaque = 0, keyLeft = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                if (qAlpha(p) == 0) ++transparent;
                else if (qAlpha(p) == 255) ++opaque;
                if (qAlpha(p) == 255 && qRed(p) == 255 && qGreen(p) == 0 && qBlue(p) == 255) ++keyLeft;
            }
        EXPECT_GT(transparent, 0) << file;
        EXPECT_GT(opaque, 0) << file;
        EXPECT_EQ(keyLeft, 0) << file << ": key colour left visible";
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
