/*
 * Paints the job grid's small state badge and its share line with fixed colours.
 * PaintJobStateBadge draws an antialiased filled circle with a white rim, then a white mark chosen
 * by state: a tick, a cross, two bars or a filled arrow. PaintJobShare draws a two-pixel line
 * across part of the row and clips it to one cell, so the delegate can call it once per column.
 */
#include "JobStateBadge.h"

#include <QPainter>
#include <QPainterPath>

namespace vidorra {

namespace {
const QColor Accent(0xF5, 0x7C, 0x00);  // the skin's orange
const QColor Done(0x2E, 0x7D, 0x32);
const QColor Failed(0xC6, 0x28, 0x28);
const QColor Interrupted(0x8D, 0x6E, 0x63);
}  // namespace

void PaintJobStateBadge(QPainter& APainter, const QRect& ABox, TJobState AState) {
    if (AState == TJobState::jsWaiting) return;
    APainter.save();
    APainter.setRenderHint(QPainter::Antialiasing);
    // The box is inset by half a pixel so the one-pixel antialiased rim falls on pixel centres and
    // stays inside ABox.
    const QRectF box = QRectF(ABox).adjusted(0.5, 0.5, -0.5, -0.5);
    // Converting, stopped and any other state keep the accent fill; only converted, failed and
    // interrupted change it.
    QColor fill = Accent;
    if (AState == TJobState::jsConverted) fill = Done;
    if (AState == TJobState::jsFailed) fill = Failed;
    if (AState == TJobState::jsInterrupted) fill = Interrupted;
    APainter.setPen(QPen(Qt::white, 1));
    APainter.setBrush(fill);
    APainter.drawEllipse(box);
    QPen mark(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    APainter.setPen(mark);
    APainter.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    // Every mark is scaled by the radius r. For the usual 10-pixel box, r is 4.5, so the cross
    // arms reach about 1.6 pixels from the centre.
    const qreal r = box.width() / 2;
    switch (AState) {
        case TJobState::jsConverted: {
            QPainterPath tick;
            tick.moveTo(c.x() - r * 0.45, c.y());
            tick.lineTo(c.x() - r * 0.1, c.y() + r * 0.35);
            tick.lineTo(c.x() + r * 0.5, c.y() - r * 0.35);
            APainter.drawPath(tick);
            break;
        }
        case TJobState::jsFailed:
            APainter.drawLine(QPointF(c.x() - r * 0.35, c.y() - r * 0.35), QPointF(c.x() + r * 0.35, c.y() + r * 0.35));
            APainter.drawLine(QPointF(c.x() - r * 0.35, c.y() + r * 0.35), QPointF(c.x() + r * 0.35, c.y() - r * 0.35));
            break;
        case TJobState::jsStopped:
        case TJobState::jsInterrupted:
            // Two bars: held, to go on from.
            APainter.drawLine(QPointF(c.x() - r * 0.25, c.y() - r * 0.4), QPointF(c.x() - r * 0.25, c.y() + r * 0.4));
            APainter.drawLine(QPointF(c.x() + r * 0.25, c.y() - r * 0.4), QPointF(c.x() + r * 0.25, c.y() + r * 0.4));
            break;
        // This case draws converting and any state without a case of its own; waiting never gets
        // here because of the early return.
        default: {
            // Converting: a play arrow.
            QPainterPath arrow;
            arrow.moveTo(c.x() - r * 0.25, c.y() - r * 0.4);
            arrow.lineTo(c.x() + r * 0.4, c.y());
            arrow.lineTo(c.x() - r * 0.25, c.y() + r * 0.4);
            arrow.closeSubpath();
            // The arrow is filled rather than stroked, so the pen is dropped.
            APainter.setBrush(Qt::white);
            APainter.setPen(Qt::NoPen);
            APainter.drawPath(arrow);
            break;
        }
    }
    APainter.restore();
}

void PaintJobShare(QPainter& APainter, const QRect& ARow, const QRect& ACell, int APercent) {
    // A share of zero or less draws nothing, and one above 100 is capped.
    if (APercent <= 0) return;
    const int width = ARow.width() * std::min(APercent, 100) / 100;
    // The line starts one pixel above the row's bottom, so it covers the row's last two pixel
    // lines.
    const QRect line(ARow.left(), ARow.bottom() - 1, width, 2);
    APainter.fillRect(line.intersected(ACell), Accent);
}

}  // namespace vidorra
