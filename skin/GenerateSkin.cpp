// Build step: writes every picture of the skin into the folder given as the argument.
#include <QDir>
#include <QGuiApplication>

#include <cstdio>

#include "SkinPainter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SKIN-FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    auto save = [&folder](const QImage& AImage, const std::string& AFile) {
        const QString path = folder.filePath(QString::fromStdString(AFile));
        if (AImage.save(path)) return true;
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    };
    for (const vidorra::TSkinPicture& picture : vidorra::SkinPictures())
        if (!save(vidorra::PaintSkinPicture(picture), picture.File) ||
            !save(vidorra::PaintSkinPicture(picture, 2), vidorra::HighResolutionName(picture.File, 2)))
            return 1;
    for (const vidorra::TAppIcon& icon : vidorra::AppIcons())
        if (!save(vidorra::PaintAppIcon(icon.Size), icon.File)) return 1;
    return 0;
}
