/*
 * Queues each report, shows the error window for the front one, and blocks its caller in a local
 * event loop until WindowClosed, driven by the dialog's finished signal, has popped that report,
 * sent it if accepted and quit the loop.
 */
#include "MailErrorReporter.h"

#include <QDialog>
#include <QEventLoop>
#include <QMetaObject>

#include "ErrorForm.h"
#include "ErrorReport.h"

namespace vidorra {

TMailErrorReporter::TMailErrorReporter(TErrorForm& AForm, TErrorReportSender& ASender)
    : FForm(AForm), FSender(ASender) {
    QObject::connect(&FForm, &QDialog::finished, &FForm, [this](int AResult) { WindowClosed(AResult); });
}

// Disconnecting stops a later finished signal from calling WindowClosed on a destroyed reporter.
TMailErrorReporter::~TMailErrorReporter() { QObject::disconnect(&FForm, &QDialog::finished, &FForm, nullptr); }

void TMailErrorReporter::ReportError(const std::string& AMessage, const std::string& AMark) {
    auto pending = std::make_shared<TPending>();
    pending->Message = AMessage;
    pending->Mark = AMark;
    FQueue.push_back(pending);
    if (!FShowing) ShowNext();

    // Done is tested before each run, so a report already settled never waits; the shared pointer
    // keeps TPending alive after WindowClosed pops it.
    QEventLoop loop;
    pending->Loop = &loop;
    while (!pending->Done) loop.exec();
    pending->Loop = nullptr;
}

void TMailErrorReporter::ShowNext() {
    if (FShowing || FQueue.empty()) return;
    FShowing = true;
    FForm.SetErrorText(FQueue.front()->Message);
    // show rather than exec: the caller's own loop keeps events flowing, while application
    // modality still blocks the other windows.
    FForm.setWindowModality(Qt::ApplicationModal);
    FForm.show();
    FForm.raise();
    FForm.activateWindow();
}

void TMailErrorReporter::WindowClosed(int AResult) {
    if (!FShowing || FQueue.empty()) return;
    std::shared_ptr<TPending> pending = FQueue.front();
    FQueue.pop_front();
    FShowing = false;
    if (AResult == QDialog::Accepted) {
        try {
            TReportInput input = FForm.Input(pending->Mark);
            input.Message = pending->Message;
            FSender.Send(input);
        } catch (...) {
            // A report never fails its caller.
        }
    }
    pending->Done = true;
    if (pending->Loop) pending->Loop->quit();
    // The next report shows once the closing window has finished its own handling.
    if (!FQueue.empty()) QMetaObject::invokeMethod(&FForm, [this] { ShowNext(); }, Qt::QueuedConnection);
}

}  // namespace vidorra
