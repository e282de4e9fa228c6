/*
 * Reads a skin folder. LoadDescription resets the state and fills it from skin.ini: the style
 * sheet's file name, the transparent picture list, the key colour and the colours. Picture reads
 * images from the folder, picks the @2x file for higher pixel ratios and clears the key colour
 * from listed pictures. StyleSheet and Colour answer from the loaded description. StyleSheet
 * returns an empty string until LoadDescription has succeeded.
 */
#include "Skin.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSettings>
#include <QString>

namespace vidorra {

std::string SkinFolder(const std::string& AExecutableFolder) {
    // Avoids a doubled separator: "/app/" gives "/app/skin-orange", "/app" gets a slash added, and
    // an empty folder gives the bare name, relative to the working directory.
    if (AExecutableFolder.empty() || AExecutableFolder.back() == '/') return AExecutableFolder + SkinFolderName;
    return AExecutableFolder + "/" + SkinFolderName;
}

bool TSkin::LoadDescription() {
    // Everything is cleared first, so a failed or repeated load never keeps values from an earlier
    // one.
    FLoaded = false;
    FStyleSheetFile.clear();
    FColours.clear();
    FTransparentPictures.clear();
    FKeyColour = QColor();
    const QString path = QString::fromStdString(PicturePath(SkinDescriptionFile));
    // A missing file returns false with the state already cleared.
    if (!QFileInfo::exists(path)) return false;
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) return false;
    FStyleSheetFile = ini.value("Skin/StyleSheet").toString().toStdString();
    // A comma-separated value comes back as a string list. Each name is trimmed so that spaces
    // after the commas do not stop a match in ReadPicture.
    for (const QString& name : ini.value("Skin/TransparentPictures").toStringList())
        FTransparentPictures.insert(name.trimmed().toStdString());
    // Falls back to "#ff00ff" when the key is absent. A value that does not parse leaves an
    // invalid QColor.
    FKeyColour = QColor(ini.value("Skin/KeyColour", "#ff00ff").toString());
    ini.beginGroup("Colours");
    for (const QString& key : ini.childKeys()) {
        const QColor colour(ini.value(key).toString());
        // Entries that do not parse as colours are skipped, so Colour returns its default for
        // them.
        if (colour.isValid()) FColours[key.toStdString()] = colour;
    }
    ini.endGroup();
    FLoaded = true;
    return true;
}

// Always inserts a slash, so a folder given with a trailing slash gets two.
std::string TSkin::PicturePath(const std::string& AFile) const { return FFolder + "/" + AFile; }

bool TSkin::HasPicture(const std::string& AFile) const {
    return QFileInfo(QString::fromStdString(PicturePath(AFile))).isFile();
}

qreal ScreenPixelRatio() { return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0; }

std::string DoubledName(const std::string& AFile) {
    const std::size_t dot = AFile.rfind('.');
    return dot == std::string::npos ? AFile + "@2x" : AFile.substr(0, dot) + "@2x" + AFile.substr(dot);
}

bool IsDoubledName(const std::string& AFile) {
    const std::size_t dot = AFile.rfind('.');
    const std::string stem = dot == std::string::npos ? AFile : AFile.substr(0, dot);
    // The stem before the last dot must be longer than "@2x" itself, so "@2x.png" alone does not
    // count.
    return stem.size() > 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0;
}

// Takes the image by value so it can be rescaled in place. At ratio 1.5, a 96 x 96 doubled picture
// is halved to the logical 48 x 48 and scaled to 72 x 72. At ratio 2 it is kept as drawn.
QImage ForPixelRatio(QImage ADoubled, qreal APixelRatio) {
    if (ADoubled.isNull()) return ADoubled;
    if (APixelRatio != 2) {
        // Drawn once more at the screen's own size, so that no painter scales it while showing it.
        const QSize logical(ADoubled.width() / 2, ADoubled.height() / 2);
        const QSize size(qRound(logical.width() * APixelRatio), qRound(logical.height() * APixelRatio));
        ADoubled = ADoubled.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // With the ratio set, painters treat the image as its logical size.
    ADoubled.setDevicePixelRatio(APixelRatio);
    return ADoubled;
}

QImage TSkin::Picture(const std::string& AFile, qreal APixelRatio) const {
    // Ratios of 1 or below read the plain file only.
    if (APixelRatio <= 1) return ReadPicture(AFile, AFile);
    // The doubled file is read but looked up in the transparent list under the plain name, because
    // skin.ini lists only the plain names.
    const QImage doubled = ReadPicture(DoubledName(AFile), AFile);
    if (doubled.isNull()) return ReadPicture(AFile, AFile);  // drawn at one size only
    return ForPixelRatio(doubled, APixelRatio);
}

QImage TSkin::ReadPicture(const std::string& AFile, const std::string& AListedAs) const {
    QImage image(QString::fromStdString(PicturePath(AFile)));
    if (image.isNull() || !FTransparentPictures.count(AListedAs)) return image;
    // Only the RGB bits are compared, so a pixel's alpha does not prevent a match.
    const QRgb key = FKeyColour.rgb() & RGB_MASK;
    // Converted so that every scan line holds 32-bit QRgb values the loop can change in place.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & RGB_MASK) == key) line[x] = 0;
    }
    return image;
}

std::string TSkin::StyleSheet() const {
    if (!FLoaded || FStyleSheetFile.empty()) return {};
    QFile file(QString::fromStdString(PicturePath(FStyleSheetFile)));
    // An unreadable file gives an empty sheet, the same as a missing description.
    if (!file.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(file.readAll());
    // Pictures of the style sheet are named relative to the skin folder.
    text.replace(QStringLiteral("url(skin:"), QStringLiteral("url(") + QString::fromStdString(FFolder) + "/");
    return text.toStdString();
}

QColor TSkin::Colour(const std::string& AName, const QColor& ADefault) const {
    const auto it = FColours.find(AName);
    return it == FColours.end() ? ADefault : it->second;
}

}  // namespace vidorra
