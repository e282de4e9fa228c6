/*
 * Builds the error dialog: a critical icon beside a bold caption, the wrapped error message and an
 * explanation, then the name, e-mail and details inputs, then Send and Cancel. SetErrorText fills
 * the message, and Input reads it back together with the three inputs as a report record. Send
 * accepts the dialog and Cancel rejects it, so the caller tells them apart by exec's result.
 * Nothing here clears the inputs, so a reused dialog still shows what was typed before.
 */
#include "ErrorForm.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace vidorra {

namespace {
constexpr int FormWidth = 540;
constexpr int FormHeight = 255;  // the client height on every show
}  // namespace

TErrorForm::TErrorForm(QWidget* AParent) : QDialog(AParent) {
    setWindowTitle(QStringLiteral("Error!"));
    setObjectName(QStringLiteral("TErrorForm"));

    auto* icon = new QLabel(this);
    // The style's critical message icon at 32x32 pixels, aligned to the top so it stays beside the
    // caption when the message wraps.
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);

    auto* caption = new QLabel(QStringLiteral("The following error occured:"), this);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    lblErrorText = new QLabel(this);
    lblErrorText->setObjectName(QStringLiteral("lblErrorText"));
    lblErrorText->setWordWrap(true);
    // Plain text, so a message holding < or & is shown as written instead of being read as markup.
    lblErrorText->setTextFormat(Qt::PlainText);
    // The message can be selected and copied, but not edited.
    lblErrorText->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* explanation = new QLabel(
        QStringLiteral("Error report is generated. Please send it to developers to fix the problem.\n"
                       "If you want to be notified when the problem is fixed,  you can leave\n"
                       "your contact information. You can also provide details of the problem. "),
        this);
    explanation->setTextFormat(Qt::PlainText);

    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edEmail = new QLineEdit(this);
    edEmail->setObjectName(QStringLiteral("edEmail"));
    memDetails = new QPlainTextEdit(this);
    memDetails->setObjectName(QStringLiteral("memDetails"));
    // No wrapping and scroll bars always on: long detail lines stay as typed, and the box keeps
    // the same layout whether or not its text overflows.
    memDetails->setLineWrapMode(QPlainTextEdit::NoWrap);
    memDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memDetails->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    btnSend = new QPushButton(QStringLiteral("Send"), this);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    // As the default button, Send is pressed by Enter in a one-line input; in the details box,
    // Enter still inserts a line break.
    btnSend->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnSend, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* inputs = new QGridLayout;
    inputs->setVerticalSpacing(2);
    inputs->addWidget(new QLabel(QStringLiteral("Your Name:"), this), 0, 0);
    inputs->addWidget(edName, 0, 1);
    inputs->addWidget(new QLabel(QStringLiteral("Your E-Mail:"), this), 1, 0);
    inputs->addWidget(edEmail, 1, 1);
    auto* detailsLabel = new QLabel(QStringLiteral("Details:"), this);
    detailsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    inputs->addWidget(detailsLabel, 2, 0);
    inputs->addWidget(memDetails, 2, 1);
    // Only the details row grows, taking the height that the fixed dialog has left after the
    // one-line inputs.
    inputs->setRowStretch(2, 1);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(caption);
    text->addWidget(lblErrorText);
    text->addSpacing(4);
    text->addWidget(explanation);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addLayout(text, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnSend);
    buttons->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addLayout(top);
    // Stretch 1 gives the spare height to the input grid, not to the message or the buttons.
    layout->addLayout(inputs, 1);
    layout->addLayout(buttons);

    setFixedSize(FormWidth, FormHeight);  // not resizable
}

void TErrorForm::SetErrorText(const std::string& AMessage) { lblErrorText->setText(QString::fromStdString(AMessage)); }

TReportInput TErrorForm::Input(const std::string& AMark) const {
    TReportInput input;
    // Read back from the label, so this is the text of the last SetErrorText call, and empty
    // before any call.
    input.Message = lblErrorText->text().toStdString();
    // The form does not keep the mark; the caller passes it on each call.
    input.Mark = AMark;
    input.UserName = edName->text().toStdString();
    input.Email = edEmail->text().toStdString();
    input.Details = memDetails->toPlainText().toStdString();
    return input;
}

void TErrorForm::showEvent(QShowEvent* AEvent) {
    // Before each show the size is set again and the window is centred on the primary screen's
    // available area; with no primary screen the dialog keeps its position.
    setFixedSize(FormWidth, FormHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        // frameGeometry includes the window frame, so the whole window is centred, not only its
        // client area.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(AEvent);
}

}  // namespace vidorra
