// The Tracks window (caption "Tracks"): the job's audio and subtitle tracks, each with a check box
// (kept in the output or not), its delay in milliseconds and what the job's format makes of it,
// "Burn into the picture" for one subtitle track, and "Add subtitle file..." for a subtitle file
// the job takes as a track of its own. Record in, record out: it is filled from the job's choice
// and subtitle files when shown, and "OK" writes both back into the job. What it shows comes from
// TracksEditing.h.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "ErrorReporter.h"
#include "FFDecode.h"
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
    // The subtitle files the job takes as the window holds them.
    const std::vector<TSubtitleFile>& SubtitleFiles() const { return FFiles; }

    // "Add subtitle file...": the file the user picks ("" when none; a file dialog unless replaced)
    // and where a file that cannot be read is reported (CLM_AddSubtitleFile).
    std::function<std::string()> ChooseSubtitleFile;
    TErrorReporter* Reporter = nullptr;
    // Adds APath as a subtitle file of the job (its tracks numbered after the others); false with
    // the reason reported when it cannot be read.
    bool AddSubtitleFile(const std::string& APath);

    QLabel* lblSource;
    QTreeWidget* lvAudio;
    QTreeWidget* lvSubtitles;
    QComboBox* cbBurn;
    QPushButton* btnAddSubtitle;
    QPushButton* btnOK;
    QPushButton* btnCancel;

private:
    void ShowChoice(const TTrackChoice& AChoice);
    void ControlsChanged();
    void OKClick();

    TVideoFile* FJob = nullptr;
    std::vector<TSourceTrack> FSourceTracks;  // the source's own
    std::vector<TSubtitleFile> FFiles;
    std::vector<TSourceTrack> FTracks;        // both
    TFormat FFormat;
    bool FFilling = false;
    TFFDecoder FDecoder;  // probes an added subtitle file
};

}  // namespace vidorra
