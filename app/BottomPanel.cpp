/*
 * Builds the bottom strip of the main window. It holds the profile chooser, a read-only output box
 * with a browse button, the Advanced and Find target buttons, and the Apply to all and Merge check
 * boxes. Each widget sits at a fixed rectangle from the layout namespace, and no signals are
 * connected here. The object names let style sheets and findChild address the widgets.
 */
#include "BottomPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "MainLayout.h"
#include "ProfileField.h"

namespace vidorra {

TBottomPanel::TBottomPanel(QWidget* AParent) : QFrame(AParent) {
    setObjectName(QStringLiteral("BottomPanel"));
    lblProfileCaption = new QLabel(QStringLiteral("Profile:"), this);
    lblProfileCaption->setGeometry(layout::ProfileCaption);
    ProfileField = new TProfileField(this);
    ProfileField->setGeometry(layout::ProfileField);

    lblOutputCaption = new QLabel(QStringLiteral("Output:"), this);
    lblOutputCaption->setGeometry(layout::OutputCaption);
    edOutput = new QLineEdit(this);
    edOutput->setObjectName(QStringLiteral("edOutput"));
    // Read-only, so the user cannot type into the box.
    edOutput->setReadOnly(true);
    edOutput->setGeometry(layout::OutputBox);
    btnBrowse = new QPushButton(QStringLiteral("..."), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setToolTip(QStringLiteral("Choose the output folder"));
    btnBrowse->setGeometry(layout::BrowseButton);

    btnAdvanced = new QPushButton(QStringLiteral("Advanced..."), this);
    btnAdvanced->setObjectName(QStringLiteral("btnAdvanced"));
    btnAdvanced->setGeometry(layout::AdvancedButton);
    // Advanced starts disabled.
    btnAdvanced->setEnabled(false);
    btnFindTarget = new QPushButton(QStringLiteral("Find target"), this);
    btnFindTarget->setObjectName(QStringLiteral("btnFindTarget"));
    btnFindTarget->setGeometry(layout::FindTargetButton);

    chApplyToAll = new QCheckBox(QStringLiteral("Apply to all"), this);
    chApplyToAll->setObjectName(QStringLiteral("chApplyToAll"));
    chApplyToAll->setGeometry(layout::ApplyToAllBox);
    // Apply to all starts checked, while Merge keeps the default unchecked state.
    chApplyToAll->setChecked(true);
    chMerge = new QCheckBox(QStringLiteral("Merge into one file"), this);
    chMerge->setObjectName(QStringLiteral("chMerge"));
    chMerge->setGeometry(layout::MergeBox);
}

}  // namespace vidorra
