// The "Fit into size" window: record in, record out. It is shown for one job, offers "Off" (the
// format's own bit rates) or a size in megabytes (typed, or one of the usual limits with a click),
// says under the size how it divides between picture and sound or why it cannot be met, and on
// "OK" writes the job's TargetSize. The rules live in FitSizeEditing.h.
#pragma once

#include <QDialog>

#include <optional>
#include <vector>

#include "FFUtilsTracks.h"
#include "FitSizeEditing.h"

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vidorra {

struct TFormat;

class TFitSizeForm : public QDialog {
public:
    explicit TFitSizeForm(QWidget* AParent = nullptr);

    // Shows the window modally for AJob converted with AFormat (may be null) from a source with
    // ATracks (when probed: the sound counts every track the output keeps); "OK" stores the
    // choice in AJob. True when it was stored.
    bool ShowModal(TVideoFile& AJob, const TFormat* AFormat,
                   std::optional<std::vector<TSourceTrack>> ATracks = std::nullopt);

    // The choice the controls show.
    TFitSizeChoice Choice() const;

    QLabel* lblJob;
    QRadioButton* rbOff;
    QRadioButton* rbFit;
    QDoubleSpinBox* seMegabytes;
    std::vector<QPushButton*> btnLimits;  // one per common limit, in CommonSizeLimits' order
    QLabel* lblPreview;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    void ShowChoice(const TFitSizeChoice& AChoice);
    // The preview line and "OK" follow every change of the choice.
    void ChoiceChanged();

    const TVideoFile* FJob = nullptr;
    const TFormat* FFormat = nullptr;
    std::optional<std::vector<TSourceTrack>> FTracks;
};

}  // namespace vidorra
