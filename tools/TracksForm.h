// The Tracks window (caption "Tracks"): the job's audio and subtitle tracks, each with a check box
// (kept in the output or not) and what the job's format makes of it, and "Burn into the picture"
// for one subtitle track. Record in, record out: it is filled from the job's choice when shown
// and "OK" writes the choice back into the job. What it shows comes from TracksEditing.h.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "Catalogue.h"
#include "FFUtilsTracks.h"
#include "VideoFile.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace vidorra {

class TTracksForm : public QDialog {
public:
    explicit TTracksForm(QWidget* AParent = nullptr);

    // Shows the window modally for AJob, whose source has ATracks and whose format is AFormat;
    // "OK" writes the choice into AJob.Tracks. QDialog::Accepted when it did.
    int ShowModal(TVideoFile& AJob, const std::vector<TSourceTrack>& ATracks, const TFormat& AFormat);
    // Fills the window for AJob without showing it (ShowModal does it too).
    void SetJob(TVideoFile& AJob, const std::vector<TSourceTrack>& ATracks, const TFormat& AFormat);
    // The choice the controls hold.
    TTrackChoice Choice() const;

    QLabel* lblSource;
    QTreeWidget* lvAudio;
    QTreeWidget* lvSubtitles;
    QComboBox* cbBurn;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void ShowChoice(const TTrackChoice& AChoice);
    void ControlsChanged();
    void OKClick();

    TVideoFile* FJob = nullptr;
    std::vector<TSourceTrack> FTracks;
    TFormat FFormat;
    bool FFilling = false;
};

}  // namespace vidorra
