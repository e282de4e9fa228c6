// The job grid's mark of a job's state (JobStateText in VideoFile.h): a small badge over the
// source's film icon (converting, converted, failed, stopped, interrupted; none while waiting) and,
// along the foot of the row, how much of a job converted in chunks is kept.
#pragma once

#include <QRect>

#include "VideoFile.h"

class QPainter;

namespace vidorra {

// Paints the badge of AState into ABox (about 10 x 10 pixels).
void PaintJobStateBadge(QPainter& APainter, const QRect& ABox, TJobState AState);

// Paints the share APercent of the row ARow (the whole row's rectangle) where it crosses ACell:
// a line of two pixels along the row's foot. Nothing for a share of 0.
void PaintJobShare(QPainter& APainter, const QRect& ARow, const QRect& ACell, int APercent);

}  // namespace vidorra
