// The bottom panel: "Profile:" with the profile field, "Output:" with the read-only output folder
// box and its browse button, "Advanced...", "Find target", "Apply to all" (set) and "Merge into
// one file" (clear).
#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vidorra {

class TProfileField;

class TBottomPanel : public QFrame {
    Q_OBJECT
public:
    explicit TBottomPanel(QWidget* AParent = nullptr);

    QLabel* lblProfileCaption;
    TProfileField* ProfileField;
    QLabel* lblOutputCaption;
    QLineEdit* edOutput;
    QPushButton* btnBrowse;
    QPushButton* btnAdvanced;
    QPushButton* btnFindTarget;
    QCheckBox* chApplyToAll;
    QCheckBox* chMerge;
};

}  // namespace vidorra
