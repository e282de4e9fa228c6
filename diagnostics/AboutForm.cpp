/*
 * Builds the about dialog: a bold, enlarged product name, a version line, and centred link labels
 * for the home page and the support address, above a centred OK button that accepts the dialog.
 * The size is fixed in the constructor and set again before each show.
 */
#include "AboutForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vidorra {

namespace {
constexpr int FormWidth = 320;
constexpr int FormHeight = 260;  // the client height on every show

// AText and AHref are HTML-escaped, so a configured address holding & or < can neither break the
// anchor nor add tags; a click opens the target in the desktop's handler.
QLabel* LinkLabel(const QString& AHref, const QString& AText, QWidget* AParent) {
    auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(AHref.toHtmlEscaped(), AText.toHtmlEscaped()),
                             AParent);
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
}  // namespace

TAboutForm::TAboutForm(const TAboutLinks& ALinks, QWidget* AParent) : QDialog(AParent) {
    setWindowTitle(QStringLiteral("About"));
    setObjectName(QStringLiteral("TAboutForm"));

    lblProduct = new QLabel(QStringLiteral("Vidorra"), this);
    QFont big = lblProduct->font();
    big.setBold(true);
    big.setPointSize(big.pointSize() + 6);
    lblProduct->setFont(big);
    lblProduct->setAlignment(Qt::AlignCenter);
    lblVersion = new QLabel(QStringLiteral("Version 1.0"), this);
    lblVersion->setAlignment(Qt::AlignCenter);
    const QString home = QString::fromStdString(ALinks.HomePage);
    const QString mail = QString::fromStdString(ALinks.SupportEmail);
    lblHomePage = LinkLabel(home, home, this);
    // Only the link target gets the mailto: scheme; the visible text stays the bare address.
    lblSupport = LinkLabel(QStringLiteral("mailto:") + mail, mail, this);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(lblProduct);
    layout->addWidget(lblVersion);
    layout->addSpacing(12);
    layout->addWidget(lblHomePage);
    layout->addWidget(lblSupport);
    layout->addStretch(1);
    layout->addLayout(buttons);
    // A fixed width and height, so the dialog cannot be resized.
    setFixedSize(FormWidth, FormHeight);
}

void TAboutForm::showEvent(QShowEvent* AEvent) {
    // Set again before every show, so the client area has the same size each time the dialog
    // opens.
    setFixedSize(FormWidth, FormHeight);
    QDialog::showEvent(AEvent);
}

}  // namespace vidorra
