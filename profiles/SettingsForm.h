// The format settings editor (caption "Profile Settings"): the current format's resolution,
// video encoder, frame rate and bit rate, audio encoder, sample rate, channels and bit rate, each
// offered from the format's own choice lists. "OK" checks the resolution, stores the values into
// the catalogue's copy of the format and estimates every job again; "Default" shows the stored
// values again; "Cancel" stores nothing. The rules live in FormatSettings.h. Beside the format's
// values the audio group offers the job's own "Loudness" (even loudness, off by default: the named
// targets, or "Other..." with a target typed beside the box), which "OK" gives the current job, or
// every job with "Apply to all" set; a typed text that is no target keeps the window open.
#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <string>

#include "FormatSettings.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace vidorra {

class TCatalogue;
class TErrorReporter;

class Tsettingsform : public QDialog {
public:
    Tsettingsform(TCatalogue& ACatalogue, TErrorReporter& AReporter, QWidget* AParent = nullptr);

    // Shows the window modally for the current format; "OK" estimates AJobs again.
    int ShowModal(TJobList& AJobs);

    // Fills the eight boxes and edProfile from the current format (on show and by "Default").
    void FillSettings();

    // After "OK": every job was estimated again; the main window repaints its grid.
    std::function<void()> OnJobsChanged;
    // Shows a warning with one OK button (a message box unless replaced).
    std::function<void(const std::string& AText)> ShowWarning;
    // The job whose loudness the window shows and stores (-1: none), and whether "Apply to all"
    // is set; the main window answers both.
    std::function<int()> CurrentJobIndex;
    std::function<bool()> ApplyToAll;

    QLineEdit* edProfile;
    QComboBox* cmbVideoResolution;
    QComboBox* cmbVideoEncoder;
    QComboBox* cmbVideoFrameRate;
    QComboBox* cmbVideoBitRate;
    QComboBox* cmbAudioEncoder;
    QComboBox* cmbSampleRate;
    QComboBox* cmbChannel;
    QComboBox* cmbAudioBitRate;
    QComboBox* cmbLoudness;
    QLineEdit* edLoudness;  // the target typed for "Other..."
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnDefault;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void btnOKClick();
    void ShowBoxes(const TSettingsBoxes& ABoxes);
    TSettingsBoxes ReadBoxes() const;
    int JobIndex() const { return CurrentJobIndex ? CurrentJobIndex() : -1; }
    void ShowLoudness();

    TCatalogue& FCatalogue;
    TErrorReporter& FReporter;
    std::array<QComboBox*, sbCount> FBoxes;
    TJobList FNoJobs;
    TJobList* FJobs = &FNoJobs;
};

}  // namespace vidorra
