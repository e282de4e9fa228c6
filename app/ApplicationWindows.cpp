#include "ApplicationWindows.h"

#include <QGuiApplication>
#include <QScreen>

#include "AboutForm.h"
#include "ClipForm.h"
#include "ConvForm.h"
#include "LogindPowerOff.h"
#include "ErrorForm.h"
#include "ErrorReport.h"
#include "FileDialogs.h"
#include "FileInfoForm.h"
#include "LogForm.h"
#include "LoggerHistory.h"
#include "MailErrorReporter.h"
#include "MessageBoxes.h"
#include "ProForm.h"
#include "SettingsForm.h"
#include "Skin.h"

namespace vidorra {

TApplicationWindows::TApplicationWindows(TMainFormEnvironment AEnvironment)
    : FLoggerHistory(std::make_unique<TLoggerHistory>()),
      FShell(std::make_unique<TDesktopShell>()),
      FMailTransport(std::make_unique<TCurlMailTransport>()) {
    FServices.LoggerHistory = FLoggerHistory.get();
    FServices.Shell = FShell.get();
    FMainForm = std::make_unique<TMainForm>(std::move(AEnvironment), FServices);
    // The windows of the other subsystems join here, in the order the program creates them.
    TSkin skin(FMainForm->Environment().SkinFolder);
    skin.LoadDescription();
    FProForm = std::make_unique<Tproform>(FMainForm->Catalogue(), skin, FMainForm->Reporter(), FMainForm.get());
    FSettingsForm = std::make_unique<Tsettingsform>(FMainForm->Catalogue(), FMainForm->Reporter(), FMainForm.get());
    FLogForm = std::make_unique<TLogForm>(FMainForm.get());
    FConvForm = std::make_unique<TConvForm>(FMainForm.get());
    FAboutForm = std::make_unique<TAboutForm>(TAboutLinks{FMainForm->Environment().WebPages.Home(), TAboutLinks().SupportEmail},
                                              FMainForm.get());
    FFileInfoForm = std::make_unique<TFileInfoForm>(FMainForm.get());
    FErrorForm = std::make_unique<TErrorForm>(FMainForm.get());
    FReportSender = std::make_unique<TErrorReportSender>(*FLoggerHistory, FLogForm->History(), *FMailTransport, *FShell);
    FReporter = std::make_unique<TMailErrorReporter>(*FErrorForm, *FReportSender);
    FDialogs = std::make_unique<TQtFileDialogs>(FMainForm.get());
    FMessages = std::make_unique<TMessageBoxes>(FMainForm.get());
    FServices.Reporter = FReporter.get();
    FServices.Dialogs = FDialogs.get();
    FServices.Messages = FMessages.get();
    FServices.LogForm = FLogForm.get();
    FServices.AboutForm = FAboutForm.get();
    FServices.FileInfoForm = FFileInfoForm.get();
    FServices.ProfileChooser = FProForm.get();
    FServices.SettingsEditor = FSettingsForm.get();
    // The trim window takes the reporter, the history and the messages it uses when it is made,
    // so it is made once they exist (no window relies on being made before it).
    FClipForm = std::make_unique<TClipForm>(FMainForm->Catalogue(), *FReporter, FLogForm->History(), *FMessages,
                                            FMainForm.get());
    FServices.ClipForm = FClipForm.get();
    FPowerOff = std::make_unique<TLogindPowerOff>();
    FServices.ConvForm = FConvForm.get();
    FServices.PowerOff = FPowerOff.get();
}

TApplicationWindows::~TApplicationWindows() {
    FMainForm->Shutdown();
    // The dialogs are children of the main window: they go with it, not twice.
    FClipForm.reset();
    FMessages.reset();
    FDialogs.reset();
    FReporter.reset();
    FReportSender.reset();
    for (QWidget* child : {static_cast<QWidget*>(FErrorForm.release()), static_cast<QWidget*>(FFileInfoForm.release()),
                           static_cast<QWidget*>(FAboutForm.release()), static_cast<QWidget*>(FLogForm.release()),
                           static_cast<QWidget*>(FConvForm.release()),
                           static_cast<QWidget*>(FSettingsForm.release()), static_cast<QWidget*>(FProForm.release())})
        delete child;
    FMainForm.reset();
}

void TApplicationWindows::Start() {
    FMainForm->FormCreate();
    FMainForm->adjustSize();
    FMainForm->setFixedSize(FMainForm->sizeHint());
    CentreOnScreen(*FMainForm);
    FMainForm->show();
}

void CentreOnScreen(QWidget& AWindow) {
    const QScreen* screen = AWindow.screen() ? AWindow.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = AWindow.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    AWindow.move(frame.topLeft());
}

}  // namespace vidorra
