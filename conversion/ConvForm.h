// The progress window (caption "Conversion"): the title line, the gauge of the current task and the
// gauge of the whole run, the two end choices (which keep their state from one conversion to the
// next), "Pause"/"Resume" and "Cancel". A thin view: setters for what ConversionProgress computes,
// and the buttons forward to the end handling (ConversionEnd).
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QCheckBox;
class QProgressBar;
class QPushButton;

namespace vidorra {

class TElidedLabel;

class TConvForm : public QDialog {
public:
    explicit TConvForm(QWidget* AParent = nullptr);

    void SetTitle(const std::string& ATitle);
    void SetGauges(int ACurrent, int ATotal);
    void SetPauseCaption(const char* ACaption);
    // Closes the window from the program (an end notice, Cancel); the user cannot close it
    // otherwise: it has no caption buttons and Escape does nothing.
    void CloseProgress();

    TElidedLabel* lblConvertingTitle;
    QProgressBar* ProgressCurrent;
    QProgressBar* ProgressTotal;
    QCheckBox* cbOpenOutput;
    QCheckBox* cbShutdownPC;
    QPushButton* PauseButton;
    QPushButton* CancelButton;

    std::function<void()> OnPause;   // PauseButtonClick
    std::function<void()> OnCancel;  // CancelButtonClick

    static constexpr int FormHeight = 213;  // on every show

protected:
    void showEvent(QShowEvent* AEvent) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void reject() override;

private:
    bool FClosing = false;
};

}  // namespace vidorra
