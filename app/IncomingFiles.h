// Files that reach the running program from outside its window: those named on its own command
// line and those a later start hands over. They are added as a drop adds them. While a modal
// window is open (the trim or crop window edits a job, a conversion runs, a dialog asks) they wait
// until it has closed, so that no window loses the job it holds.
#pragma once

#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

namespace vidorra {

class TMainForm;

class TIncomingFiles : public QObject {
public:
    explicit TIncomingFiles(TMainForm& AForm);

    // Adds AFiles to the job list now, or as soon as no modal window is open.
    void Add(const std::vector<std::string>& AFiles);
    // Brings the main window (or the modal window above it) forward, restored when minimised.
    void BringForward();

    bool Waiting() const { return !FPending.empty(); }

private:
    void AddWhenFree();

    TMainForm& FForm;
    std::vector<std::string> FPending;
    QTimer FRetry;
};

}  // namespace vidorra
