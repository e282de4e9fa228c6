// Draws the catalogue's profile icons (the folder "Icons" of the catalogue, one picture per icon
// id) from code at build time, like the skin: each at 32 x 32 and again at twice that size
// ("video@2x.png") for screens of twice the resolution.
#pragma once

#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace vidorra {

struct TCatalogueIcon {
    std::string ID;  // the file is ID + ".png"
    std::function<void(QImage& AImage)> Paint;
};

inline constexpr int CatalogueIconSize = 32;

const std::vector<TCatalogueIcon>& CatalogueIcons();

// AIcon at CatalogueIconSize times AScale, on a transparent ground.
QImage PaintCatalogueIcon(const TCatalogueIcon& AIcon, int AScale = 1);

}  // namespace vidorra
