// Draws every picture of the orange skin from code, so the skin is made by the build from sources
// in the repository: one flat, orange theme, each picture drawn at the size it is shown.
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

// Every picture of the skin, the application icons included.
const std::vector<TSkinPicture>& SkinPictures();

// Paints APicture into a new image of its size (transparent, or the key colour for BMP files).
QImage PaintSkinPicture(const TSkinPicture& APicture);

}  // namespace vidorra
