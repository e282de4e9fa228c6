/*
 * Creates every window and shared service in one constructor, in a fixed order: each object is
 * made after those it takes by reference. FServices gathers raw pointers to objects owned by the
 * unique_ptr members here. Start runs the main window's start-up sequence, then shows it at a
 * fixed size, centred. The destructor shuts the main window down first, then deletes its child
 * windows before the main window itself.
 */
#include "ApplicationWindows.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include "AboutForm.h"
#include "ActionHistory.h"
#include "ClipForm.h"
#include "ConvForm.h"
#include "CropForm.h"
#include "TracksForm.h"
#include "WatchFoldersForm.h"
#include "DesktopNotifications.h"
#include "IncomingFiles.h"
#include "LauncherEntry.h"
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
      FHistory(std::make_unique<TActionHistory>()),
      FShell(std::make_unique<TDesktopShell>()),
      FMailTransport(std::make_unique<TCurlMailTransport>()) {
    // These two are set before the main window is built because it is given FServices at
    // construction; the rest are filled in at the end.
    FServices.LoggerHistory = FLoggerHistory.get();
    FServices.Shell = FShell.get();
    FMainForm = std::make_unique<TMainForm>(std::move(AEnvironment), FServices);
    // The services the windows keep a hold of: the main window's reporter hands reports on to the
    // error window's, which is made last; the message boxes belong to the main window.
    TErrorReporter& reporter = FMainForm->Reporter();
    FMessages = std::make_unique<TMessageBoxes>(FMainForm.get());
    FDialogs = std::make_unique<TQtFileDialogs>(FMainForm.get());

    // The windows of the other subsystems, in the order the program creates them.
    TSkin skin(FMainForm->Environment().SkinFolder);
    // The description is loaded before the profile form receives the skin.
    skin.LoadDescription();
    FProForm = std::make_unique<Tproform>(FMainForm->Catalogue(), skin, reporter, FMainForm.get());
    FSettingsForm = std::make_unique<Tsettingsform>(FMainForm->Catalogue(), reporter, FMainForm.get());
    const TPlayerFolders folders = FMainForm->PlayerFolders();
    FClipForm =
        std::make_unique<TClipForm>(FMainForm->Catalogue(), reporter, *FHistory, *FMessages, folders, FMainForm.get());
    FCropForm = std::make_unique<TCropForm>(reporter, *FHistory, folders, FMainForm.get());
    FTracksForm = std::make_unique<TTracksForm>(FMainForm.get());
    FWatchFoldersForm = std::make_unique<TWatchFoldersForm>(FMainForm.get());
    FTracksForm->Reporter = &reporter;
    FLogForm = std::make_unique<TLogForm>(*FHistory, FMainForm.get());
    FConvForm = std::make_unique<TConvForm>(FMainForm.get());
    // The home page comes from the environment; the support address is the default of a fresh
    // TAboutLinks.
    FAboutForm = std::make_unique<TAboutForm>(TAboutLinks{FMainForm->Environment().WebPages.Home(), TAboutLinks().SupportEmail},
                                              FMainForm.get());
    FFileInfoForm = std::make_unique<TFileInfoForm>(FMainForm.get());
    FErrorForm = std::make_unique<TErrorForm>(FMainForm.get());
    FReportSender = std::make_unique<TErrorReportSender>(*FLoggerHistory, *FHistory, *FMailTransport, *FShell);
    // The error window and the report sender both have to exist before the reporter that uses
    // them.
    FReporter = std::make_unique<TMailErrorReporter>(*FErrorForm, *FReportSender);
    FPowerOff = std::make_unique<TLogindPowerOff>();
    FIncoming = std::make_unique<TIncomingFiles>(*FMainForm);
    FNotifier = std::make_unique<TFreedesktopNotifications>();
    // Both callbacks capture this, so they reach FShell and FIncoming only while this object
    // lives.
    FNotifier->OnOpenFolder = [this](const std::string& AFolder) { FShell->Open(AFolder); };
    FNotifier->OnActivate = [this] { FIncoming->BringForward(); };
    FLauncher = std::make_unique<TUnityLauncherEntry>();

    FServices.Reporter = FReporter.get();
    FServices.Dialogs = FDialogs.get();
    FServices.Messages = FMessages.get();
    FServices.LogForm = FLogForm.get();
    FServices.AboutForm = FAboutForm.get();
    FServices.FileInfoForm = FFileInfoForm.get();
    FServices.ProfileChooser = FProForm.get();
    FServices.SettingsEditor = FSettingsForm.get();
    FServices.ClipForm = FClipForm.get();
    FServices.CropForm = FCropForm.get();
    FServices.TracksForm = FTracksForm.get();
    FServices.WatchFoldersForm = FWatchFoldersForm.get();
    FServices.ConvForm = FConvForm.get();
    FServices.PowerOff = FPowerOff.get();
    FServices.Notifier = FNotifier.get();
    FServices.Launcher = FLauncher.get();
}

TApplicationWindows::~TApplicationWindows() {
    // Shutdown runs while every window and service still exists.
    FMainForm->Shutdown();
    FIncoming.reset();
    // The dialogs are children of the main window: they go with it, not twice.
    FClipForm.reset();
    FMessages.reset();
    FDialogs.reset();
    FReporter.reset();
    FReportSender.reset();
    // Deleting a Qt child removes it from its parent, so deleting these before FMainForm.reset()
    // keeps the main window from deleting them a second time.
    for (QWidget* child : {static_cast<QWidget*>(FErrorForm.release()), static_cast<QWidget*>(FFileInfoForm.release()),
                           static_cast<QWidget*>(FAboutForm.release()), static_cast<QWidget*>(FLogForm.release()),
                           static_cast<QWidget*>(FConvForm.release()), static_cast<QWidget*>(FCropForm.release()),
                           static_cast<QWidget*>(FTracksForm.release()), static_cast<QWidget*>(FWatchFoldersForm.release()),
                           static_cast<QWidget*>(FSettingsForm.release()), static_cast<QWidget*>(FProForm.release())})
        delete child;
    FMainForm.reset();
}

void TApplicationWindows::Start() {
    FMainForm->FormCreate();
    FMainForm->adjustSize();
    // The size is fixed to the hint after adjustSize, so the user cannot resize the window.
    FMainForm->setFixedSize(FMainForm->sizeHint());
    CentreOnScreen(*FMainForm);
    FMainForm->show();
}

void TApplicationWindows::CloseFromOutside() {
    FMainForm->CloseFromOutside();
    // exit(0) ends the running event loop.
    QCoreApplication::exit(0);
}

void CentreOnScreen(QWidget& AWindow) {
    // Falls back to the primary screen; with no screen at all the window is not moved.
    const QScreen* screen = AWindow.screen() ? AWindow.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // frameGeometry includes the window frame, so the outer frame is what gets centred.
    QRect frame = AWindow.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    AWindow.move(frame.topLeft());
}

}  // namespace vidorra
