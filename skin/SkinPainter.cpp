/*
 * Paints every picture of the skin, and the application icon, from code. SkinPictures lists each
 * file name with its logical size and a painting function. PaintSkinPicture makes an image of that
 * size times the scale and sets the scale as its device pixel ratio, so the functions always draw
 * in logical pixels. It fills PNGs with transparency and BMPs with SkinKeyColour, runs the
 * function and converts the result for saving. TCanvas scales a painter to each picture's design
 * grid, and small helpers draw the parts that several pictures share.
 */
#include "SkinPainter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace vidorra {

namespace {

// The orange palette (the same values are in skin.ini and the style sheet).
const QColor Accent(0xF5, 0x7C, 0x00);
// Lighter, darker, pale and soft variants of Accent, used for gradients, outlines and hover
// states.
const QColor AccentLight(0xFF, 0xA0, 0x3C);
const QColor AccentDark(0xD9, 0x5F, 0x00);
const QColor AccentPale(0xFF, 0xF3, 0xE4);
const QColor AccentSoft(0xFF, 0xD9, 0xAE);
const QColor Ink(0x4A, 0x42, 0x3B);
const QColor Muted(0xB3, 0xA9, 0x9F);
const QColor Line(0xD8, 0xD0, 0xC7);
const QColor Panel(0xEF, 0xEA, 0xE4);
const QColor White(0xFF, 0xFF, 0xFF);

// Round caps and joins keep the ends and corners of the line glyphs soft at every scale.
QPen StrokePen(const QColor& AColour, qreal AWidth) {
    return QPen(AColour, AWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The picture's size in the pixels it is shown in: an image painted for a screen of twice the
// resolution has twice the pixels and a device pixel ratio of 2, and the painter draws on it in
// these logical pixels.
int Width(const QImage& I) { return qRound(I.width() / I.devicePixelRatio()); }
int Height(const QImage& I) { return qRound(I.height() / I.devicePixelRatio()); }
// Rect is in logical pixels. A 48 x 48 picture painted at scale 2 is a 96 x 96 image with ratio 2,
// and Rect is still 48 x 48.
QRect Rect(const QImage& I) { return QRect(0, 0, Width(I), Height(I)); }

// A painter on AImage working in a AUnits x AUnits design grid scaled to the image.
struct TCanvas {
    QPainter P;
    // AUnits 0 leaves the painter in logical pixels. A positive value spans that many units across
    // each side, so a 48-unit grid on a 48-pixel picture is 1:1. Several BMP pictures pass
    // AAntialiased false to keep their edges on whole pixels.
    TCanvas(QImage& AImage, qreal AUnits = 0, bool AAntialiased = true) : P(&AImage) {
        P.setRenderHint(QPainter::Antialiasing, AAntialiased);
        if (AUnits > 0) P.scale(Width(AImage) / AUnits, Height(AImage) / AUnits);
    }
};

// ---- the three tool buttons (48 x 48): line glyphs, on an orange tile under the mouse ----

void ToolTile(QPainter& P, bool AOver) {
    // Without the mouse over it, the glyph is drawn on transparency alone.
    if (!AOver) return;
    // The gradient runs top to bottom over the tile's extent from 2 to 46.
    QLinearGradient fill(0, 2, 0, 46);
    fill.setColorAt(0, AccentLight);
    fill.setColorAt(1, Accent);
    P.setPen(Qt::NoPen);
    P.setBrush(fill);
    P.drawRoundedRect(QRectF(2, 2, 44, 44), 11, 11);
}

// The stroke, badge and plus colours come from the caller, so one glyph serves the normal, hover
// and getting-started pictures.
void FolderGlyph(QPainter& P, const QColor& AStroke, const QColor& ABadge, const QColor& ABadgeMark) {
    QPainterPath folder;
    folder.moveTo(9, 15);
    folder.lineTo(9, 35);
    folder.quadTo(9, 38, 12, 38);
    folder.lineTo(31, 38);
    // moveTo starts a new subpath. The lower-left edge and the top and right edges are separate
    // strokes, ending at (31, 38) and (39, 26), short of the badge around (36, 35).
    folder.moveTo(9, 15);
    folder.quadTo(9, 12, 12, 12);
    folder.lineTo(19, 12);
    folder.lineTo(22, 15);
    folder.lineTo(36, 15);
    folder.quadTo(39, 15, 39, 18);
    folder.lineTo(39, 26);
    folder.moveTo(9, 20);
    folder.lineTo(39, 20);
    P.setPen(StrokePen(AStroke, 2.6));
    P.setBrush(Qt::NoBrush);
    P.drawPath(folder);
    P.setPen(Qt::NoPen);
    P.setBrush(ABadge);
    P.drawEllipse(QPointF(36, 35), 8, 8);
    P.setPen(StrokePen(ABadgeMark, 2.4));
    P.drawLine(QPointF(36, 31), QPointF(36, 39));
    P.drawLine(QPointF(32, 35), QPointF(40, 35));
}

void PaintOpen(QImage& I, bool AOver) {
    TCanvas c(I, 48);
    ToolTile(c.P, AOver);
    // On hover everything is white except the plus, which takes the tile's orange so it shows on
    // the white badge.
    FolderGlyph(c.P, AOver ? White : Accent, AOver ? White : Accent, AOver ? Accent : White);
}

void PaintTrim(QImage& I, bool AOver) {
    TCanvas c(I, 48);
    ToolTile(c.P, AOver);
    const QColor ink = AOver ? White : Accent;
    QPainter& P = c.P;
    P.setPen(StrokePen(ink, 2.6));
    P.setBrush(Qt::NoBrush);
    P.drawEllipse(QPointF(14, 15), 5, 5);
    P.drawEllipse(QPointF(14, 33), 5, 5);
    // The blades start on the rings' edges and cross at about (28.4, 24), beside the pivot dot at
    // (27.5, 24).
    P.drawLine(QPointF(18.5, 17.5), QPointF(39, 31));
    P.drawLine(QPointF(18.5, 30.5), QPointF(39, 17));
    P.setPen(Qt::NoPen);
    P.setBrush(ink);
    P.drawEllipse(QPointF(27.5, 24), 2, 2);
}

void PaintCrop(QImage& I, bool AOver) {
    TCanvas c(I, 48);
    ToolTile(c.P, AOver);
    QPainter& P = c.P;
    P.setPen(StrokePen(AOver ? White : Accent, 2.8));
    P.setBrush(Qt::NoBrush);
    // Two L-shaped crop corners that overlap. The square from 18 to 30 inside them marks the area
    // that is kept.
    P.drawPolyline(QPolygonF({QPointF(15, 8), QPointF(15, 33), QPointF(40, 33)}));
    P.drawPolyline(QPolygonF({QPointF(8, 15), QPointF(33, 15), QPointF(33, 40)}));
    P.setPen(Qt::NoPen);
    // On hover the square is translucent white (alpha 90 of 255), so the tile's orange shows
    // through it.
    P.setBrush(AOver ? QColor(255, 255, 255, 90) : AccentSoft);
    P.drawRect(QRectF(18, 18, 12, 12));
}

// ---- the convert button (90 x 90): an orange disc with two turning arrows ----

void TurningArrows(QPainter& P, const QPointF& ACentre, qreal ARadius, qreal AWidth, const QColor& AColour) {
    P.setPen(StrokePen(AColour, AWidth));
    P.setBrush(Qt::NoBrush);
    const QRectF box(ACentre.x() - ARadius, ACentre.y() - ARadius, 2 * ARadius, 2 * ARadius);
    // Angles are in sixteenths of a degree, counted anticlockwise from three o'clock. The arcs run
    // from 30 to 160 and from 210 to 340 degrees, which leaves two 50-degree gaps.
    P.drawArc(box, 30 * 16, 130 * 16);
    P.drawArc(box, 210 * 16, 130 * 16);
    // Arrow heads at the end of each arc, pointing along the turn.
    P.setPen(Qt::NoPen);
    P.setBrush(AColour);
    // One head at the end angle of each arc.
    for (int end : {160, 340}) {
        const qreal a = end * M_PI / 180;
        // The sine is subtracted because y grows downward while the arc's angles run anticlockwise
        // on screen.
        const QPointF tip(ACentre.x() + ARadius * std::cos(a), ACentre.y() - ARadius * std::sin(a));
        const QPointF along(-std::sin(a), -std::cos(a));  // the direction the arc runs at its end
        const QPointF across(std::cos(a), -std::sin(a));
        const qreal h = AWidth * 1.6;
        // A triangle with its tip 1.76 widths ahead along the turn and its base 1.6 widths to each
        // side across the arc. With width 6, that is 10.56 ahead and 9.6 to each side.
        QPolygonF head({tip + along * h * 1.1, tip - across * h, tip + across * h});
        P.drawPolygon(head);
    }
}

void PaintConvert(QImage& I, bool AOver) {
    TCanvas c(I, 90);
    QPainter& P = c.P;
    // The hover halo is a translucent (alpha 60) disc slightly larger than the button. It is drawn
    // first so the button covers its middle.
    if (AOver) {
        P.setPen(Qt::NoPen);
        P.setBrush(QColor(Accent.red(), Accent.green(), Accent.blue(), 60));
        P.drawEllipse(QPointF(45, 45), 44, 44);
    }
    QLinearGradient fill(0, 5, 0, 85);
    fill.setColorAt(0, AOver ? QColor(0xFF, 0xB0, 0x55) : AccentLight);
    fill.setColorAt(1, AOver ? Accent : AccentDark);
    P.setPen(QPen(QColor(0xC4, 0x55, 0x00), 1.2));
    P.setBrush(fill);
    P.drawEllipse(QPointF(45, 45), 39.5, 39.5);
    // In the 90-unit grid the arrows have radius 19 and stroke width 6.
    TurningArrows(P, QPointF(45, 45), 19, 6, White);
}

// ---- the player buttons (24 x 24) ----

void PaintPlay(QImage& I) {
    TCanvas c(I, 24);
    // The triangle is stroked as well as filled, and the round joins soften its corners.
    c.P.setPen(StrokePen(Accent, 1.5));
    c.P.setBrush(Accent);
    c.P.drawPolygon(QPolygonF({QPointF(8, 5.5), QPointF(8, 18.5), QPointF(18.5, 12)}));
}

void PaintPause(QImage& I) {
    TCanvas c(I, 24);
    c.P.setPen(Qt::NoPen);
    c.P.setBrush(Accent);
    c.P.drawRoundedRect(QRectF(6.5, 5.5, 4, 13), 1.2, 1.2);
    c.P.drawRoundedRect(QRectF(13.5, 5.5, 4, 13), 1.2, 1.2);
}

void PaintStop(QImage& I) {
    TCanvas c(I, 24);
    c.P.setPen(Qt::NoPen);
    c.P.setBrush(Ink);
    c.P.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 1.5, 1.5);
}

void PaintPhoto(QImage& I) {
    TCanvas c(I, 24);
    QPainter& P = c.P;
    P.setPen(StrokePen(Ink, 1.6));
    P.setBrush(Qt::NoBrush);
    QPainterPath body;
    body.addRoundedRect(QRectF(3.5, 7.5, 17, 12), 2.5, 2.5);
    P.drawPath(body);
    P.drawPolyline(QPolygonF({QPointF(8.5, 7.5), QPointF(10, 5), QPointF(14, 5), QPointF(15.5, 7.5)}));
    P.setPen(StrokePen(Accent, 1.8));
    P.drawEllipse(QPointF(12, 13.5), 3.3, 3.3);
}

void Bracket(QPainter& P, qreal AX, bool AOpening) {
    // d is the direction of the short arms: 3 units right for an opening bracket, 3 left for a
    // closing one. Both brackets run from y 5.5 to 18.5.
    const qreal d = AOpening ? 3 : -3;
    P.drawPolyline(QPolygonF({QPointF(AX + d, 5.5), QPointF(AX, 5.5), QPointF(AX, 18.5), QPointF(AX + d, 18.5)}));
}

void PaintSetStart(QImage& I) {
    TCanvas c(I, 24);
    c.P.setPen(StrokePen(Ink, 1.8));
    Bracket(c.P, 5.5, true);
    c.P.setPen(Qt::NoPen);
    c.P.setBrush(Accent);
    // The triangle sits to the right of the opening bracket at x 5.5.
    c.P.drawPolygon(QPolygonF({QPointF(10.5, 7.5), QPointF(10.5, 16.5), QPointF(18.5, 12)}));
}

void PaintSetEnd(QImage& I) {
    TCanvas c(I, 24);
    c.P.setPen(StrokePen(Ink, 1.8));
    Bracket(c.P, 18.5, false);
    c.P.setPen(Qt::NoPen);
    c.P.setBrush(Accent);
    c.P.drawPolygon(QPolygonF({QPointF(5.5, 7.5), QPointF(5.5, 16.5), QPointF(13.5, 12)}));
}

void PaintPlayPart(QImage& I) {
    TCanvas c(I, 24);
    c.P.setPen(StrokePen(Ink, 1.8));
    Bracket(c.P, 3.5, true);
    Bracket(c.P, 20.5, false);
    c.P.setPen(Qt::NoPen);
    c.P.setBrush(Accent);
    // With brackets at x 3.5 and 20.5, the triangle from 9 to 16.5 sits between them.
    c.P.drawPolygon(QPolygonF({QPointF(9, 7.5), QPointF(9, 16.5), QPointF(16.5, 12)}));
}

void PaintVolume(QImage& I) {
    // A 16-unit grid: a speaker shape and two sound arcs opening to the right.
    TCanvas c(I, 16);
    QPainter& P = c.P;
    P.setPen(Qt::NoPen);
    P.setBrush(Ink);
    P.drawPolygon(QPolygonF({QPointF(1.5, 5.5), QPointF(4.5, 5.5), QPointF(8.5, 2), QPointF(8.5, 14), QPointF(4.5, 10.5),
                             QPointF(1.5, 10.5)}));
    P.setPen(StrokePen(Ink, 1.3));
    P.setBrush(Qt::NoBrush);
    // Each arc spans symmetrically about three o'clock: -50 to +50 degrees for the small one and
    // -55 to +55 for the large one.
    P.drawArc(QRectF(6, 5, 5, 6), -50 * 16, 100 * 16);
    P.drawArc(QRectF(5, 2.5, 9, 11), -55 * 16, 110 * 16);
}

// ---- the profile field (330 x 38, BMP on the bottom panel's colour) ----

void PaintProfileField(QImage& I, bool AOver) {
    // No grid, so it is drawn in logical pixels. The panel colour fills the corners that the
    // rounding leaves.
    TCanvas c(I);
    QPainter& P = c.P;
    P.fillRect(Rect(I), Panel);
    P.setPen(QPen(AOver ? Accent : Line, 1));
    P.setBrush(AOver ? AccentPale : White);
    // Inset by half a pixel so the 1-pixel outline falls on whole pixels.
    P.drawRoundedRect(QRectF(0.5, 0.5, Width(I) - 1, Height(I) - 1), 6, 6);
    // A small upward chevron: the chooser opens above the field.
    const qreal x = Width(I) - 20, y = Height(I) / 2.0;
    P.setPen(StrokePen(AOver ? Accent : Muted, 2));
    P.drawPolyline(QPolygonF({QPointF(x - 5, y + 2.5), QPointF(x, y - 2.5), QPointF(x + 5, y + 2.5)}));
}

// ---- the job grid: selected row, header bar, film icon ----

void PaintTableRow(QImage& I) {
    TCanvas c(I, 0, false);
    QLinearGradient fill(0, 0, 0, Height(I));
    fill.setColorAt(0, QColor(0xFF, 0xE6, 0xC8));
    fill.setColorAt(1, QColor(0xFF, 0xD3, 0xA2));
    c.P.fillRect(Rect(I), fill);
    // The painter works in logical pixels, so at scale 2 these one-pixel lines are two image
    // pixels tall.
    c.P.fillRect(QRect(0, 0, Width(I), 1), QColor(0xFF, 0xEF, 0xDC));
    c.P.fillRect(QRect(0, Height(I) - 1, Width(I), 1), QColor(0xF2, 0xA3, 0x5A));
}

void PaintCaptionBar(QImage& I) {
    TCanvas c(I, 0, false);
    QLinearGradient fill(0, 0, 0, Height(I));
    fill.setColorAt(0, QColor(0xFC, 0xFA, 0xF8));
    fill.setColorAt(1, QColor(0xEC, 0xE6, 0xE0));
    c.P.fillRect(Rect(I), fill);
    c.P.fillRect(QRect(0, Height(I) - 1, Width(I), 1), QColor(0xD2, 0xC9, 0xBF));
}

// Pixel-exact (no antialiasing): the key colour around it must stay pure.
void PaintFilmIcon(QImage& I) {
    TCanvas c(I, 0, false);
    QPainter& P = c.P;
    // A 14 x 12 frame from (1, 2), with darker rows at y 2 and 13.
    P.fillRect(QRect(1, 2, 14, 12), Accent);
    P.fillRect(QRect(1, 2, 14, 1), AccentDark);
    P.fillRect(QRect(1, 13, 14, 1), AccentDark);
    // Holes at x 3, 6, 9 and 12, in rows 4 and 11.
    for (int x = 3; x <= 12; x += 3) {
        P.fillRect(QRect(x, 4, 2, 1), White);
        P.fillRect(QRect(x, 11, 2, 1), White);
    }
    // The pale picture area fills rows 6 to 9, between the rows of holes.
    P.fillRect(QRect(3, 6, 10, 4), QColor(0xFF, 0xE0, 0xB2));
}

// ---- the sharing buttons (60 x 22) ----

void Pill(QPainter& P, const QImage& I, bool AOver) {
    P.setPen(QPen(AOver ? AccentDark : QColor(0xF2, 0xC0, 0x8A), 1));
    P.setBrush(AOver ? Accent : AccentPale);
    // A radius of 10.5 on a 22-tall pill (21 after the half-pixel inset) makes each end a half
    // circle.
    P.drawRoundedRect(QRectF(0.5, 0.5, Width(I) - 1, Height(I) - 1), 10.5, 10.5);
}

void PaintLike(QImage& I, bool AOver) {
    TCanvas c(I);
    QPainter& P = c.P;
    Pill(P, I, AOver);
    const QColor ink = AOver ? White : Accent;
    // A thumb up, then a small plus.
    P.setPen(Qt::NoPen);
    P.setBrush(ink);
    // The cuff comes first, then the hand as one closed path to its right.
    P.drawRoundedRect(QRectF(17, 10, 3.5, 7), 1, 1);
    QPainterPath hand;
    hand.moveTo(22, 10);
    hand.lineTo(25, 5);
    hand.quadTo(27, 4, 27.5, 6);
    hand.lineTo(27, 9.5);
    hand.lineTo(31.5, 9.5);
    hand.quadTo(33, 10, 32.5, 11.5);
    hand.lineTo(31, 16);
    hand.quadTo(30.5, 17, 29.5, 17);
    hand.lineTo(22, 17);
    hand.closeSubpath();
    P.drawPath(hand);
    P.setPen(StrokePen(ink, 1.8));
    // The plus sign to the right of the thumb.
    P.drawLine(QPointF(40, 8), QPointF(40, 14));
    P.drawLine(QPointF(37, 11), QPointF(43, 11));
}

void PaintTweet(QImage& I, bool AOver) {
    TCanvas c(I);
    QPainter& P = c.P;
    Pill(P, I, AOver);
    const QColor ink = AOver ? White : Accent;
    // A speech bubble with three dots.
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(19, 4.5, 22, 11), 5, 5);
    bubble.moveTo(24, 15);
    bubble.lineTo(22.5, 18.5);
    bubble.lineTo(28, 15);
    P.setPen(Qt::NoPen);
    P.setBrush(ink);
    // simplified() merges the body and the tail into one outline. Without it, the path's default
    // odd-even fill would leave their 0.5-unit overlap from y 15 to 15.5 empty.
    P.drawPath(bubble.simplified());
    // The dots take the pill's own colour, so they read as holes in the bubble.
    P.setBrush(AOver ? Accent : AccentPale);
    for (qreal x : {25.0, 30.0, 35.0}) P.drawEllipse(QPointF(x, 10), 1.4, 1.4);
}

// ---- the getting-started panel ----

void PaintGettingStarted(QImage& I) {
    TCanvas c(I);
    QPainter& P = c.P;
    QLinearGradient fill(0, 0, 0, Height(I));
    fill.setColorAt(0, White);
    fill.setColorAt(1, QColor(0xFF, 0xF7, 0xEE));
    P.fillRect(Rect(I), fill);
    QPen dashed(QColor(0xF0, 0xB2, 0x74), 2, Qt::CustomDashLine, Qt::FlatCap);
    // 5 on and 4 off, in units of the pen's width of 2.
    dashed.setDashPattern({5, 4});
    P.setPen(dashed);
    P.setBrush(Qt::NoBrush);
    // Inset 12 pixels on each side: a 442 x 278 panel gets a 418 x 254 dashed border.
    P.drawRoundedRect(QRectF(12, 12, Width(I) - 24, Height(I) - 24), 10, 10);
}

void PaintDragDrop(QImage& I) {
    // A 128-unit grid on a 128 x 96 picture. The painter scales x by 1 and y by 0.75, so the
    // drawing is squeezed vertically.
    TCanvas c(I, 128);
    QPainter& P = c.P;
    // The tray the files fall into.
    QPainterPath tray;
    tray.moveTo(18, 62);
    tray.lineTo(40, 62);
    tray.lineTo(46, 72);
    tray.lineTo(82, 72);
    tray.lineTo(88, 62);
    tray.lineTo(110, 62);
    tray.lineTo(110, 88);
    tray.quadTo(110, 92, 106, 92);
    tray.lineTo(22, 92);
    tray.quadTo(18, 92, 18, 88);
    tray.closeSubpath();
    P.setPen(StrokePen(Accent, 2.5));
    P.setBrush(AccentPale);
    P.drawPath(tray);
    // A film card above it.
    P.save();
    P.translate(64, 24);
    P.rotate(-8);
    P.setPen(StrokePen(AccentDark, 2));
    P.setBrush(White);
    P.drawRoundedRect(QRectF(-22, -16, 44, 32), 4, 4);
    P.setPen(Qt::NoPen);
    P.setBrush(Accent);
    // Holes at x -17, -9.5, -2, 5.5 and 13 in the card's frame: five above the picture and five
    // below it.
    for (qreal x = -17; x <= 13; x += 7.5) {
        P.drawRect(QRectF(x, -13, 4, 3));
        P.drawRect(QRectF(x, 10, 4, 3));
    }
    P.setBrush(AccentSoft);
    P.drawRect(QRectF(-17, -6, 34, 12));
    P.restore();
    // The arrow from the card into the tray.
    P.setPen(StrokePen(Accent, 4));
    // The shaft ends at 62 and the head covers 58 to 69, so no gap shows between them.
    P.drawLine(QPointF(64, 46), QPointF(64, 62));
    P.setPen(Qt::NoPen);
    P.setBrush(Accent);
    P.drawPolygon(QPolygonF({QPointF(55, 58), QPointF(73, 58), QPointF(64, 69)}));
}

void PaintOpenForGettingStarted(QImage& I) {
    TCanvas c(I, 48);
    // The same folder as the normal open button, with no tile, in a 48-unit grid scaled onto 32 x
    // 32.
    FolderGlyph(c.P, Accent, Accent, White);
}

// ---- the preview's still picture (264 x 178) ----

void PaintPreview(QImage& I) {
    TCanvas c(I);
    QPainter& P = c.P;
    // The radius is 0.7 of the width: 184.8 for a 264-wide picture, beyond the 159-pixel distance
    // to its corners. The darkest stop is therefore not reached inside the picture.
    QRadialGradient fill(QPointF(Width(I) / 2.0, Height(I) / 2.0), Width(I) * 0.7);
    fill.setColorAt(0, QColor(0x3A, 0x34, 0x30));
    fill.setColorAt(1, QColor(0x1C, 0x19, 0x17));
    P.fillRect(Rect(I), fill);
    const QPointF centre(Width(I) / 2.0, Height(I) / 2.0);
    P.setPen(QPen(QColor(0x6A, 0x60, 0x58), 2));
    P.setBrush(QColor(0x2A, 0x25, 0x22));
    P.drawEllipse(centre, 26, 26);
    P.setPen(Qt::NoPen);
    // Alpha 200 lets the dark disc show slightly through the triangle.
    P.setBrush(QColor(0xF5, 0x7C, 0x00, 200));
    P.drawPolygon(QPolygonF({centre + QPointF(-8, -13), centre + QPointF(-8, 13), centre + QPointF(14, 0)}));
}

// ---- the trim markers (12 x 12, BMP with the key colour): wedges pointing at the range ----

void PaintTrimMarker(QImage& I, bool ALeft) {
    TCanvas c(I, 0, false);
    QPainter& P = c.P;
    // Row by row, so the shape stays pixel-exact on the key colour.
    for (int y = 0; y < 12; ++y) {
        // Rows 0 to 3 are full width. From row 4 each row loses one pixel, so row 11 is 4 pixels
        // wide.
        const int width = y < 4 ? 12 : 12 - (y - 3);
        // Left markers keep their rows flush left and right markers flush right, so the two wedges
        // mirror each other.
        const int x = ALeft ? 0 : 12 - width;
        P.fillRect(QRect(x, y, width, 1), y == 0 ? AccentDark : Accent);
        // A darker pixel at each end of the row. Together with the darker top row, this outlines
        // the wedge.
        P.fillRect(QRect(ALeft ? x : x + width - 1, y, 1, 1), AccentDark);
        P.fillRect(QRect(ALeft ? x + width - 1 : x, y, 1, 1), AccentDark);
    }
}

// ---- the chooser's arrows ----

void PaintChooserArrow(QImage& I, bool AOver) {
    TCanvas c(I);
    c.P.setPen(StrokePen(AOver ? AccentDark : Muted, 2));
    // No grid: the chevron is drawn in the 9 x 16 logical pixels directly.
    c.P.drawPolyline(QPolygonF({QPointF(2.5, 3), QPointF(6.5, 8), QPointF(2.5, 13)}));
}

// ---- marks the style sheet uses: check box tick, combo box and spin box arrows ----

void PaintCheck(QImage& I) {
    TCanvas c(I, 14);
    c.P.setPen(StrokePen(White, 2));
    // A white tick in a 14-unit grid.
    c.P.drawPolyline(QPolygonF({QPointF(3, 7.5), QPointF(6, 10.5), QPointF(11, 4)}));
}

void PaintSmallArrow(QImage& I, bool AUp) {
    TCanvas c(I, 10);
    c.P.setPen(StrokePen(Ink, 1.6));
    // a is the y of the arm ends and b the y of the tip. For up the tip is at 3.5 and the ends at
    // 6.5; for down it is the reverse.
    const qreal a = AUp ? 6.5 : 3.5, b = AUp ? 3.5 : 6.5;
    c.P.drawPolyline(QPolygonF({QPointF(2, a), QPointF(5, b), QPointF(8, a)}));
}

// ---- the application icon ----

void DrawAppIcon(QImage& I) {
    // A 256-unit grid, so every listed size from 16 to 512 is the same drawing scaled.
    TCanvas c(I, 256);
    QPainter& P = c.P;
    QLinearGradient fill(0, 16, 0, 240);
    fill.setColorAt(0, QColor(0xFF, 0xA3, 0x3F));
    fill.setColorAt(1, QColor(0xE8, 0x66, 0x00));
    P.setPen(Qt::NoPen);
    P.setBrush(fill);
    P.drawRoundedRect(QRectF(16, 16, 224, 224), 52, 52);
    // A film frame inside the turning arrows.
    P.setBrush(White);
    P.drawRoundedRect(QRectF(94, 100, 68, 56), 8, 8);
    P.setBrush(QColor(0xF2, 0x80, 0x10));
    P.drawPolygon(QPolygonF({QPointF(120, 113), QPointF(120, 143), QPointF(144, 128)}));
    // The arrows are drawn last, over the tile, at radius 70 around the frame in the centre.
    TurningArrows(P, QPointF(128, 128), 70, 17, White);
}

// Lets the table below pass plain functions and capture-less lambdas alike.
template <typename F>
TSkinPicture Make(const char* AFile, int AWidth, int AHeight, F APaint) {
    return TSkinPicture{AFile, QSize(AWidth, AHeight), APaint};
}

}  // namespace

// Built on the first call. Each size is in logical pixels, and each name's suffix decides how
// PaintSkinPicture fills and converts the picture.
const std::vector<TSkinPicture>& SkinPictures() {
    static const std::vector<TSkinPicture> pictures = {
        Make("open.png", 48, 48, [](QImage& I) { PaintOpen(I, false); }),
        Make("open_over.png", 48, 48, [](QImage& I) { PaintOpen(I, true); }),
        Make("trim.png", 48, 48, [](QImage& I) { PaintTrim(I, false); }),
        Make("trim_over.png", 48, 48, [](QImage& I) { PaintTrim(I, true); }),
        Make("edit.png", 48, 48, [](QImage& I) { PaintCrop(I, false); }),
        Make("edit_over.png", 48, 48, [](QImage& I) { PaintCrop(I, true); }),
        Make("convert.png", 90, 90, [](QImage& I) { PaintConvert(I, false); }),
        Make("convert_over.png", 90, 90, [](QImage& I) { PaintConvert(I, true); }),
        Make("play.png", 24, 24, PaintPlay),
        Make("pause.png", 24, 24, PaintPause),
        Make("stop.png", 24, 24, PaintStop),
        Make("photo.png", 24, 24, PaintPhoto),
        Make("setstart.png", 24, 24, PaintSetStart),
        Make("setend.png", 24, 24, PaintSetEnd),
        Make("playpart.png", 24, 24, PaintPlayPart),
        Make("profilescombo.bmp", 330, 38, [](QImage& I) { PaintProfileField(I, false); }),
        Make("profilescombo_over.bmp", 330, 38, [](QImage& I) { PaintProfileField(I, true); }),
        Make("tablerow.bmp", 16, 20, PaintTableRow),
        Make("tablecolumncaptionbar.bmp", 16, 20, PaintCaptionBar),
        Make("filmicon.bmp", 16, 16, PaintFilmIcon),
        Make("like.png", 60, 22, [](QImage& I) { PaintLike(I, false); }),
        Make("like_over.png", 60, 22, [](QImage& I) { PaintLike(I, true); }),
        Make("tweet.png", 60, 22, [](QImage& I) { PaintTweet(I, false); }),
        Make("tweet_over.png", 60, 22, [](QImage& I) { PaintTweet(I, true); }),
        Make("dragdrop.png", 128, 96, PaintDragDrop),
        Make("open_for_gs.png", 32, 32, PaintOpenForGettingStarted),
        Make("volume.png", 16, 16, PaintVolume),
        Make("gettingstarted.bmp", 442, 278, PaintGettingStarted),
        Make("preview.bmp", 264, 178, PaintPreview),
        Make("trim_left.bmp", 12, 12, [](QImage& I) { PaintTrimMarker(I, true); }),
        Make("trim_right.bmp", 12, 12, [](QImage& I) { PaintTrimMarker(I, false); }),
        Make("imgarrow.png", 9, 16, [](QImage& I) { PaintChooserArrow(I, false); }),
        Make("imgarrow_over.png", 9, 16, [](QImage& I) { PaintChooserArrow(I, true); }),
        Make("check.png", 14, 14, PaintCheck),
        Make("arrow_down.png", 10, 10, [](QImage& I) { PaintSmallArrow(I, false); }),
        Make("arrow_up.png", 10, 10, [](QImage& I) { PaintSmallArrow(I, true); }),
    };
    return pictures;
}

QImage PaintSkinPicture(const TSkinPicture& APicture, int AScale) {
    // A name counts as BMP only when it is longer than ".bmp" and ends with it, matched
    // case-sensitively.
    const bool bmp = APicture.File.size() > 4 && APicture.File.compare(APicture.File.size() - 4, 4, ".bmp") == 0;
    // Size times AScale: a 48 x 48 entry at scale 2 becomes 96 x 96.
    QImage image(APicture.Size * AScale, QImage::Format_ARGB32_Premultiplied);
    // Set while painting so that Width, Height and TCanvas see the logical size. It is reset to 1
    // afterwards so the returned image reports its full pixel size.
    image.setDevicePixelRatio(AScale);
    // BMPs are filled with the key colour, which TSkin later clears for pictures that skin.ini
    // lists as transparent. PNGs start out transparent.
    image.fill(bmp ? QColor::fromRgb(SkinKeyColour) : QColor(Qt::transparent));
    APicture.Paint(image);
    image.setDevicePixelRatio(1);
    // RGB888 has no alpha, so the key colour marks the transparent areas of BMPs.
    return bmp ? image.convertToFormat(QImage::Format_RGB888) : image.convertToFormat(QImage::Format_ARGB32);
}

const std::vector<TAppIcon>& AppIcons() {
    // The hicolor theme's sizes; 256 is "vidorra.png", the window's own icon.
    static const std::vector<TAppIcon> icons = {
        {"vidorra-16.png", 16},   {"vidorra-22.png", 22}, {"vidorra-24.png", 24},   {"vidorra-32.png", 32},
        {"vidorra-48.png", 48},   {"vidorra-64.png", 64}, {"vidorra-128.png", 128}, {"vidorra.png", 256},
        {"vidorra-512.png", 512},
    };
    return icons;
}

QImage PaintAppIcon(int ASize) {
    // A square, transparent image. No device pixel ratio is set, so DrawAppIcon's 256-unit grid
    // maps straight onto the ASize pixels.
    QImage image(ASize, ASize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    DrawAppIcon(image);
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace vidorra
