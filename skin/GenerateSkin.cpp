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
    for (const vidorra::TSkinPicture& picture : vidorra::SkinPictures()) {
        const QString path = folder.filePath(QString::fromStdString(picture.File));
        if (!vidorra::PaintSkinPicture(picture).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
