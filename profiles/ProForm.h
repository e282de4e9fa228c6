// The profile chooser: a borderless drop-up window over the main window's profile field with the
// profiles on the left (sgProfiles) and the formats of the listed profile on the right
// (sgFormats). Resting 500 ms on a profile lists its formats; a click on a format chooses it for
// the current job (or every job with "Apply to all"). It hides on a choice and when it loses the
// focus. The rules live in ProfileChooser.h; this class draws the rows and forwards the mouse.
#pragma once

#include <QImage>
#include <QTableView>
#include <QWidget>

#include <functional>

#include "ProfileChooser.h"

class QTimer;

namespace vidorra {

class TCatalogue;
class TErrorReporter;
class TSkin;

// A grid of the chooser: one column, rows of a fixed height, no selection of its own; it tells
// the chooser which row is under the mouse and when it is clicked.
class TChooserGrid : public QTableView {
public:
    TChooserGrid(int AColumnWidth, int ARowHeight, QWidget* AParent);

    std::function<void(int ARow)> OnMouseRow;  // -1 below the last row
    std::function<void()> OnClick;

protected:
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
};

class Tproform : public QWidget {
public:
    // The arrow pictures are read from ASkin's folder now.
    Tproform(TCatalogue& ACatalogue, const TSkin& ASkin, TErrorReporter& AReporter, QWidget* AParent = nullptr);
    ~Tproform() override;

    // Opens the chooser above the profile field (its rectangle in screen coordinates) for AJobs,
    // whose job ACurrentJob is the current one. With an empty list nothing happens (false).
    bool Open(TJobList& AJobs, int ACurrentJob, const QRect& AProfileFieldOnScreen);

    // The main window's "Apply to all" box, read when a format is clicked.
    std::function<bool()> IsApplyToAll;
    // After a choice: every job was estimated again; the main window repaints its grid.
    std::function<void()> OnJobsChanged;

    const TChooserState& State() const { return FState; }

    TChooserGrid* sgProfiles;
    TChooserGrid* sgFormats;
    QTimer* ProfileChangeDelayTimer;

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    class TRowsModel;
    class TCellDelegate;

    void sgProfilesMouseMove(int ARow);
    void ProfileChangeDelayTimerTimer();
    void sgFormatsMouseMove(int ARow);
    void sgFormatsClick();
    void Apply(const TChooserChange& AChange);
    void ListFormats();

    void sgProfilesDrawCell(QPainter& APainter, const QRect& ARect, int ARow);
    void sgFormatsDrawCell(QPainter& APainter, const QRect& ARect, int ARow);
    void DrawCellFailed(const char* AMark);
    const QImage* Icon(int AIconIndex) const;

    TCatalogue& FCatalogue;
    TErrorReporter& FReporter;
    TChooserState FState;
    std::vector<TProfileRow> FProfileRows;
    std::vector<TFormatRow> FFormatRows;
    TRowsModel* FProfileModel;
    TRowsModel* FFormatModel;
    QImage FArrow;
    QImage FArrowOver;
    QColor FDividerColour;
    TJobList* FJobs = nullptr;
    int FCurrentJob = -1;
    bool FDrawFailureReported = false;
};

}  // namespace vidorra
