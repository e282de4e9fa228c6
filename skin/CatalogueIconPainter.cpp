/*
 * Paints the catalogue's profile icons from code, each with its own function that draws filled
 * shapes through a TGrid. TGrid's painter is scaled so every coordinate is given in a 32 x 32
 * grid, whatever the image's real size. CatalogueIcons pairs each id with its painting function in
 * a static list built once. PaintCatalogueIcon makes a transparent image of 32 times the scale,
 * hands it to the icon's function and returns the result converted to straight ARGB32. The named
 * colours at file level are shared by several icons.
 */
#include "CatalogueIconPainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace vidorra {

namespace {

// A painter in the icon's 32 x 32 design grid, whatever the image's resolution.
struct TGrid {
    // Opened on the image in the constructor and ended when the TGrid is destroyed, so an icon's
    // drawing is finished once its TGrid goes out of scope.
    QPainter P;
    explicit TGrid(QImage& AImage) : P(&AImage) {
        P.setRenderHint(QPainter::Antialiasing);
        // Maps the 32-unit grid onto the image. At scale 2 the 64 x 64 image gets a factor of 2 on
        // both axes, so QRectF(2, 6, 28, 20) covers pixels 4 to 60 across.
        P.scale(AImage.width() / double(CatalogueIconSize), AImage.height() / double(CatalogueIconSize));
        // No outline by default: shapes are filled with the brush alone unless a function sets a
        // pen.
        P.setPen(Qt::NoPen);
    }
};

// Each of these named colours is used by at least two icons.
const QColor Navy(0x28, 0x3C, 0x78);
const QColor Green(0x3C, 0xAA, 0x5A);
const QColor Yellow(0xFA, 0xBE, 0x5A);
const QColor Raspberry(0xC8, 0x3C, 0x5A);
const QColor Charcoal(0x32, 0x32, 0x37);
const QColor White(0xFF, 0xFF, 0xFF);

// A film strip: the navy band, a lighter frame across its middle, and five sprocket holes above
// and below it, 5 units apart from x 4.5, so the last one ends at 4.5 + 20 + 2.6 = 27.1.
void PaintVideo(QImage& I) {
    TGrid g(I);
    g.P.setBrush(Navy);
    g.P.drawRoundedRect(QRectF(2, 6, 28, 20), 2.5, 2.5);
    g.P.setBrush(QColor(0x78, 0xAA, 0xFF));
    g.P.drawRect(QRectF(5, 12, 22, 8));
    g.P.setBrush(White);
    for (int i = 0; i < 5; ++i) {
        g.P.drawRect(QRectF(4.5 + i * 5, 7.8, 2.6, 2.6));
        g.P.drawRect(QRectF(4.5 + i * 5, 21.6, 2.6, 2.6));
    }
}

// A monitor on a stand whose screen shows the letters H and D built from rectangles and a path.
void PaintHd(QImage& I) {
    TGrid g(I);
    g.P.setBrush(QColor(0x1E, 0x1E, 0x1E));
    g.P.drawRoundedRect(QRectF(1.5, 4, 29, 20), 2, 2);
    g.P.drawRect(QRectF(14.5, 24, 3, 3));
    g.P.drawRoundedRect(QRectF(9, 26.5, 14, 2.5), 1, 1);
    g.P.setBrush(Green);
    g.P.drawRect(QRectF(4, 6.5, 24, 15));
    // "HD" as shapes: no font at build time.
    g.P.setBrush(White);
    // The H: two uprights 10 units tall and a crossbar between them from x 9.9 to 13 (9.9 + 3.1).
    g.P.drawRect(QRectF(7.5, 9, 2.4, 10));
    g.P.drawRect(QRectF(13, 9, 2.4, 10));
    g.P.drawRect(QRectF(9.9, 12.8, 3.1, 2.4));
    // The D is one path with two closed subpaths, an outer bow and a smaller inner one. Under the
    // path's default odd-even fill the inner one stays empty, which leaves a ring.
    QPainterPath d;
    d.moveTo(17.5, 9);
    d.lineTo(20.5, 9);
    d.cubicTo(26.5, 9, 26.5, 19, 20.5, 19);
    d.lineTo(17.5, 19);
    d.closeSubpath();
    d.moveTo(19.9, 11.3);
    d.lineTo(20.5, 11.3);
    d.cubicTo(23.6, 11.3, 23.6, 16.7, 20.5, 16.7);
    d.lineTo(19.9, 16.7);
    d.closeSubpath();
    g.P.drawPath(d);
}

// A globe: a filled circle with a 2.4-wide outline, then a meridian ellipse and four lines in a
// thinner pen over it.
void PaintWeb(QImage& I) {
    TGrid g(I);
    const QPointF centre(16, 16);
    g.P.setBrush(QColor(0xAA, 0xE1, 0xF0));
    g.P.setPen(QPen(QColor(0x00, 0x6E, 0x8C), 2.4));
    g.P.drawEllipse(centre, 13, 13);
    // Without clearing the brush, the narrow meridian ellipse would be filled and would cover the
    // globe's middle.
    g.P.setBrush(Qt::NoBrush);
    g.P.setPen(QPen(QColor(0x00, 0x6E, 0x8C), 1.8));
    g.P.drawEllipse(centre, 5.5, 13);
    g.P.drawLine(QPointF(16, 3), QPointF(16, 29));
    g.P.drawLine(QPointF(3, 16), QPointF(29, 16));
    g.P.drawLine(QPointF(5, 10), QPointF(27, 10));
    g.P.drawLine(QPointF(5, 22), QPointF(27, 22));
}

// A charcoal body with a screen and a round home button below it.
void PaintPhone(QImage& I) {
    TGrid g(I);
    g.P.setBrush(Charcoal);
    g.P.drawRoundedRect(QRectF(9, 2, 14, 28), 3, 3);
    g.P.setBrush(QColor(0x6E, 0xB4, 0xFA));
    g.P.drawRect(QRectF(11, 5.5, 10, 17));
    g.P.setBrush(QColor(0xBB, 0xBB, 0xBB));
    g.P.drawEllipse(QPointF(16, 26.2), 1.6, 1.6);
}

// The tablet lies on its side, with the round button to the right of the screen.
void PaintTablet(QImage& I) {
    TGrid g(I);
    g.P.setBrush(Charcoal);
    g.P.drawRoundedRect(QRectF(2, 6, 28, 20), 3, 3);
    g.P.setBrush(Yellow);
    g.P.drawRect(QRectF(5, 8.5, 19.5, 15));
    g.P.setBrush(QColor(0xB9, 0xB9, 0xB9));
    g.P.drawEllipse(QPointF(27.3, 16), 1.2, 1.2);
}

void PaintConsole(QImage& I) {
    TGrid g(I);
    g.P.setBrush(QColor(0x5A, 0x3C, 0x8C));
    // A 7-unit corner radius on a body 14 units tall rounds each end into a half circle.
    g.P.drawRoundedRect(QRectF(1.5, 9, 29, 14), 7, 7);
    g.P.setBrush(White);
    // A cross of two 2.2-wide bars meeting at (10, 16): 6 + 4 across and 12 + 4 down.
    g.P.drawRect(QRectF(6, 14.9, 8, 2.2));
    g.P.drawRect(QRectF(8.9, 12, 2.2, 8));
    g.P.setBrush(QColor(0xE2, 0x4E, 0x56));
    g.P.drawEllipse(QPointF(21.5, 13.5), 1.9, 1.9);
    g.P.setBrush(QColor(0x51, 0xBB, 0x7A));
    g.P.drawEllipse(QPointF(25, 17.5), 1.9, 1.9);
}

void PaintTv(QImage& I) {
    TGrid g(I);
    const QColor brown(0x3C, 0x2D, 0x23);
    // The antenna is drawn first with a round-capped pen, so the body drawn after it covers the
    // lines' lower ends at (16, 8).
    g.P.setPen(QPen(brown, 1.8, Qt::SolidLine, Qt::RoundCap));
    g.P.drawLine(QPointF(16, 8), QPointF(10.5, 2.5));
    g.P.drawLine(QPointF(16, 8), QPointF(21.5, 2.5));
    // The pen is cleared again so the body and knobs are filled without an outline.
    g.P.setPen(Qt::NoPen);
    g.P.setBrush(brown);
    g.P.drawRoundedRect(QRectF(1.5, 8, 29, 20), 2.5, 2.5);
    g.P.setBrush(QColor(0x5A, 0x8C, 0xC8));
    g.P.drawRect(QRectF(4, 10.5, 19.5, 15));
    g.P.setBrush(QColor(0xD5, 0xB8, 0x6F));
    g.P.drawEllipse(QPointF(26.8, 14.5), 1.4, 1.4);
    g.P.drawEllipse(QPointF(26.8, 20), 1.4, 1.4);
}

void PaintDisc(QImage& I) {
    TGrid g(I);
    const QPointF centre(16, 16);
    // Gradient centred on the disc with radius 14, but with its focal point at (12, 11), up and to
    // the left, so the lightest stop sits off-centre like a highlight.
    QRadialGradient silver(centre, 14, QPointF(12, 11));
    silver.setColorAt(0, QColor(0xF0, 0xF2, 0xF6));
    silver.setColorAt(0.6, QColor(0xD0, 0xD5, 0xDE));
    silver.setColorAt(1, QColor(0xA8, 0xB1, 0xC3));
    g.P.setBrush(silver);
    g.P.setPen(QPen(QColor(0x98, 0xA2, 0xB6), 1));
    g.P.drawEllipse(centre, 14, 14);
    g.P.setPen(QPen(QColor(0x8C, 0x96, 0xAA), 1.2));
    g.P.setBrush(QColor(0xE4, 0xE7, 0xEE));
    g.P.drawEllipse(centre, 4.5, 4.5);
    // The hub's dot is filled without an outline.
    g.P.setPen(Qt::NoPen);
    g.P.setBrush(QColor(0x8C, 0x96, 0xAA));
    g.P.drawEllipse(centre, 1.8, 1.8);
}

void PaintEdit(QImage& I) {
    TGrid g(I);
    const QColor board(0x23, 0x23, 0x23);
    g.P.setBrush(board);
    // The board under the clapper, with an orange band across it.
    g.P.drawRect(QRectF(3, 13, 26, 16));
    g.P.setBrush(QColor(0xE6, 0x78, 0x28));
    g.P.drawRect(QRectF(5.5, 18, 21, 3));
    // The clapper, opened a little, striped black and white.
    g.P.save();
    g.P.translate(3, 11);
    g.P.rotate(-12);
    g.P.setBrush(board);
    g.P.drawRect(QRectF(0, -4, 27, 4));
    g.P.setBrush(White);
    for (int i = 0; i < 4; ++i) {
        // Each stripe is a parallelogram 3.5 units wide, slanting across the clapper's 4-unit
        // height and repeated every 6.5 units. The last one starts at x 3 + 19.5 = 22.5 and ends
        // at 26, inside the 27-unit clapper.
        QPolygonF stripe({QPointF(3 + i * 6.5, -4), QPointF(6.5 + i * 6.5, -4), QPointF(4.5 + i * 6.5, 0),
                          QPointF(1 + i * 6.5, 0)});
        g.P.drawPolygon(stripe);
    }
    g.P.restore();
}

void PaintAudio(QImage& I) {
    TGrid g(I);
    g.P.setBrush(Raspberry);
    // Two note heads, each with its stem on its right side.
    g.P.drawEllipse(QPointF(8.5, 25), 5, 3.8);
    g.P.drawEllipse(QPointF(24, 21.5), 5, 3.8);
    g.P.drawRect(QRectF(11.5, 7.5, 2.4, 17));
    g.P.drawRect(QRectF(27, 4, 2.4, 17));
    // The beam runs from the top of the first stem (11.5, 7.5) to x 29.4, the right edge of the
    // second stem (27 + 2.4), and is 5 units deep at both ends.
    QPolygonF beam({QPointF(11.5, 7.5), QPointF(29.4, 3), QPointF(29.4, 8), QPointF(11.5, 12.5)});
    g.P.drawPolygon(beam);
}

// A film strip that passes through a frame untouched: the picture kept as it is.
void PaintKeep(QImage& I) {
    TGrid g(I);
    g.P.setBrush(Charcoal);
    g.P.drawRect(QRectF(2, 8, 28, 16));
    g.P.setBrush(White);
    for (int i = 0; i < 6; ++i) {
        g.P.drawRect(QRectF(3.2 + i * 4.6, 9.4, 2.2, 2.2));
        g.P.drawRect(QRectF(3.2 + i * 4.6, 20.4, 2.2, 2.2));
    }
    g.P.setBrush(QColor(0x78, 0xAA, 0xFF));
    // The lighter frame fills the strip between the two rows of holes, from y 13 to 19.
    g.P.drawRect(QRectF(4, 13, 24, 6));
    // The check mark: nothing changed.
    QPen tick(Green, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Only the stroke is drawn. The brush is cleared so the open tick is not filled in as a
    // triangle.
    g.P.setPen(tick);
    g.P.setBrush(Qt::NoBrush);
    QPainterPath mark;
    mark.moveTo(10, 16.5);
    mark.lineTo(14.5, 21);
    mark.lineTo(23, 11);
    g.P.drawPath(mark);
}

// A 2 x 2 grid of rounded squares.
void PaintMenuAll(QImage& I) {
    TGrid g(I);
    const QColor colours[4] = {Navy, Green, Yellow, Raspberry};
    for (int i = 0; i < 4; ++i) {
        g.P.setBrush(colours[i]);
        // i % 2 picks the column and i / 2 the row. i = 3 lands at (17, 17), and 17 + 12.5 = 29.5
        // leaves the same 2.5 margin on the right as on the left.
        g.P.drawRoundedRect(QRectF(2.5 + (i % 2) * 14.5, 2.5 + (i / 2) * 14.5, 12.5, 12.5), 2.5, 2.5);
    }
}

}  // namespace

// Built on the first call and kept afterwards. Each ID becomes the file name, and the generator
// writes the files in this order.
const std::vector<TCatalogueIcon>& CatalogueIcons() {
    static const std::vector<TCatalogueIcon> icons = {
        {"video", PaintVideo},     {"hd", PaintHd}, {"web", PaintWeb},     {"phone", PaintPhone},
        {"tablet", PaintTablet},   {"console", PaintConsole}, {"tv", PaintTv}, {"disc", PaintDisc},
        {"edit", PaintEdit},       {"audio", PaintAudio},     {"menuall", PaintMenuAll},
        {"keep", PaintKeep},
    };
    return icons;
}

QImage PaintCatalogueIcon(const TCatalogueIcon& AIcon, int AScale) {
    // A new QImage's pixels are not initialised, so it is filled with transparency before
    // painting. It is painted premultiplied and converted to straight ARGB32 on return. AScale 2
    // gives 64 x 64.
    QImage image(CatalogueIconSize * AScale, CatalogueIconSize * AScale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    AIcon.Paint(image);
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace vidorra
