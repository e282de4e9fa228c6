// The program's skin: the folder "skin-orange" beside the executable with "skin.ini" (the style
// sheet to apply, the skin's colours, which BMP pictures have a transparent key colour) and the
// pictures the windows show. A missing file is not an error: the caller gets a null picture or an
// empty style sheet and falls back to plain controls. For a screen of a higher resolution than the
// pictures' (a scale factor of 2 or 1.5) a picture is read from its drawing at twice the size,
// "NAME@2x.EXT", when the folder has one, so that it stays crisp.
#pragma once

#include <QColor>
#include <QImage>

#include <map>
#include <set>
#include <string>

namespace vidorra {

inline constexpr const char* SkinFolderName = "skin-orange";
inline constexpr const char* SkinDescriptionFile = "skin.ini";

// The skin folder beside the executable: AExecutableFolder (with its trailing separator) +
// "skin-orange".
std::string SkinFolder(const std::string& AExecutableFolder);

// The highest device pixel ratio of the application's screens; 1 without an application.
qreal ScreenPixelRatio();

// Pictures for screens of a higher resolution ("open.png" -> "open@2x.png"): drawn at twice the
// size, and made for a screen's ratio at that ratio's own size (above 1; 1.5 is scaled down from
// the doubled drawing), with the ratio as their device pixel ratio.
std::string DoubledName(const std::string& AFile);
bool IsDoubledName(const std::string& AFile);
QImage ForPixelRatio(QImage ADoubled, qreal APixelRatio);

class TSkin {
public:
    TSkin() : FPixelRatio(ScreenPixelRatio()) {}
    explicit TSkin(std::string AFolder) : FFolder(std::move(AFolder)), FPixelRatio(ScreenPixelRatio()) {}

    // Reads skin.ini from the folder; false (and an empty description) when it is missing.
    bool LoadDescription();
    bool DescriptionLoaded() const { return FLoaded; }

    const std::string& Folder() const { return FFolder; }
    std::string PicturePath(const std::string& AFile) const;
    bool HasPicture(const std::string& AFile) const;

    // The picture AFile of the folder, or a null image when it is missing or unreadable. A BMP
    // listed as transparent in skin.ini gets the description's key colour cleared. Made for
    // PixelRatio(): above 1 the picture comes from its drawing at twice the size when there is
    // one, with that device pixel ratio (its logical size stays the picture's).
    QImage Picture(const std::string& AFile) const { return Picture(AFile, FPixelRatio); }
    QImage Picture(const std::string& AFile, qreal APixelRatio) const;

    // The screens' pixel ratio the pictures are made for (from the application when the skin is made).
    qreal PixelRatio() const { return FPixelRatio; }
    void SetPixelRatio(qreal ARatio) { FPixelRatio = ARatio; }

    // The style sheet text the description names, with "url(" references resolved against the
    // skin folder; empty without a description.
    std::string StyleSheet() const;

    // A colour of the description's [Colours] group, or ADefault.
    QColor Colour(const std::string& AName, const QColor& ADefault) const;

private:
    // AFile read; AListedAs is the name skin.ini lists it under (a transparent key colour).
    QImage ReadPicture(const std::string& AFile, const std::string& AListedAs) const;

    std::string FFolder;
    qreal FPixelRatio = 1;
    bool FLoaded = false;
    std::string FStyleSheetFile;
    std::map<std::string, QColor> FColours;
    std::set<std::string> FTransparentPictures;
    QColor FKeyColour;
};

}  // namespace vidorra
