// Draws every picture of the orange skin from code, so the skin is made by the build from sources
// in the repository: one flat, orange theme, each picture drawn at the size it is shown, and again
// at twice that size ("open@2x.png") for screens of twice the resolution (the skin loader picks
// it), and the application's icon at the sizes of the desktop's icon theme.
#pragma once

#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace vidorra {

struct TSkinPicture {
    std::string File;  // name in the skin folder; ".bmp" pictures have no alpha channel
    QSize Size;
    std::function<void(QImage& AImage)> Paint;
};

// The key colour BMP pictures use where they are transparent (skin.ini names it and the pictures).
inline constexpr QRgb SkinKeyColour = 0xFFFF00FF;

// Every picture of the skin.
const std::vector<TSkinPicture>& SkinPictures();

// Paints APicture into a new image of its size times AScale (transparent, or the key colour for
// BMP files), drawn for a screen of AScale times the resolution.
QImage PaintSkinPicture(const TSkinPicture& APicture, int AScale = 1);

// The application's icon, square, at each size the desktop's icon theme has.
struct TAppIcon {
    std::string File;  // in the skin folder
    int Size;
};
const std::vector<TAppIcon>& AppIcons();
QImage PaintAppIcon(int ASize);

}  // namespace vidorra
