// Build step: writes every picture of the skin into the folder given as the argument, or, with
// --catalogue-icons, the catalogue's profile icons into the folder given after it.
#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <string>

#include "CatalogueIconPainter.h"
#include "Skin.h"
#include "SkinPainter.h"

int main(int argc, char** argv) {
    // Icon mode needs exactly two arguments after the program name. Any other case except a single
    // argument is a usage error and exits with 2.
    const bool catalogueIcons = argc == 3 && std::string(argv[1]) == "--catalogue-icons";
    if (argc != 2 && !catalogueIcons) {
        std::fprintf(stderr, "usage: %s SKIN-FOLDER | --catalogue-icons ICON-FOLDER\n", argv[0]);
        return 2;
    }
    // Set before QGuiApplication is created so that painting works without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The folder is always the last argument: argv[1] for the skin, argv[2] after
    // --catalogue-icons.
    const char* target = argv[argc - 1];
    const QDir folder(QString::fromLocal8Bit(target));
    // mkpath(".") creates the folder and any missing parents, and it is also true when the folder
    // already exists.
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", target);
        return 1;
    }
    // QImage::save picks the file format from the suffix, so .bmp entries are written as BMP
    // files.
    auto save = [&folder](const QImage& AImage, const std::string& AFile) {
        const QString path = folder.filePath(QString::fromStdString(AFile));
        if (AImage.save(path)) return true;
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    };
    if (catalogueIcons) {
        for (const vidorra::TCatalogueIcon& icon : vidorra::CatalogueIcons())
            if (!save(vidorra::PaintCatalogueIcon(icon), icon.ID + ".png") ||
                !save(vidorra::PaintCatalogueIcon(icon, 2), vidorra::DoubledName(icon.ID + ".png")))
                return 1;
        return 0;
    }
    // Each skin picture is written at its own size and again as its @2x sibling. The first failed
    // write stops the run with 1.
    for (const vidorra::TSkinPicture& picture : vidorra::SkinPictures())
        if (!save(vidorra::PaintSkinPicture(picture), picture.File) ||
            !save(vidorra::PaintSkinPicture(picture, 2), vidorra::DoubledName(picture.File)))
            return 1;
    // App icons are painted once at each listed size, with no doubled copy.
    for (const vidorra::TAppIcon& icon : vidorra::AppIcons())
        if (!save(vidorra::PaintAppIcon(icon.Size), icon.File)) return 1;
    return 0;
}
