// The program's windows, created once at start in their fixed order and alive until the program
// ends, with the services they share (the error reporter and its mail, the histories, the dialogs,
// the desktop shell). The error window and the events log are usable before the main window's
// start-up sequence runs, since that sequence reports through them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "MainForm.h"

namespace vidorra {

class TAboutForm;
class TActionHistory;
class TConvForm;
class TCropForm;
class TLogindPowerOff;
class TClipForm;
class TCurlMailTransport;
class TDesktopShell;
class TErrorForm;
class TErrorReportSender;
class TFileInfoForm;
class TFreedesktopNotifications;
class TIncomingFiles;
class TLogForm;
class TLoggerHistory;
class TMailErrorReporter;
class TMessageBoxes;
class TQtFileDialogs;
class Tproform;
class Tsettingsform;
class TTracksForm;
class TUnityLauncherEntry;

class TApplicationWindows {
public:
    explicit TApplicationWindows(TMainFormEnvironment AEnvironment);
    ~TApplicationWindows();

    // The main window's start-up sequence, then the main window shown centred on the screen.
    void Start();
    // The program closes at a request from outside (SIGTERM, SIGHUP) as through File > Exit, and
    // its event loops end, those of open dialogs too.
    void CloseFromOutside();

    TMainForm& MainForm() { return *FMainForm; }
    TMainFormServices& Services() { return FServices; }
    // Files from the command line and from later starts of the program.
    TIncomingFiles& Incoming() { return *FIncoming; }

private:
    TMainFormServices FServices;
    std::unique_ptr<TLoggerHistory> FLoggerHistory;
    std::unique_ptr<TActionHistory> FHistory;  // shown by the events log
    std::unique_ptr<TDesktopShell> FShell;
    std::unique_ptr<TCurlMailTransport> FMailTransport;
    // In the creation order of the windows.
    std::unique_ptr<TMainForm> FMainForm;
    std::unique_ptr<Tproform> FProForm;
    std::unique_ptr<Tsettingsform> FSettingsForm;
    std::unique_ptr<TClipForm> FClipForm;
    std::unique_ptr<TCropForm> FCropForm;
    std::unique_ptr<TTracksForm> FTracksForm;
    std::unique_ptr<TLogForm> FLogForm;
    std::unique_ptr<TConvForm> FConvForm;
    std::unique_ptr<TAboutForm> FAboutForm;
    std::unique_ptr<TFileInfoForm> FFileInfoForm;
    std::unique_ptr<TErrorForm> FErrorForm;
    std::unique_ptr<TErrorReportSender> FReportSender;
    std::unique_ptr<TMailErrorReporter> FReporter;
    std::unique_ptr<TQtFileDialogs> FDialogs;
    std::unique_ptr<TMessageBoxes> FMessages;
    std::unique_ptr<TLogindPowerOff> FPowerOff;
    // The desktop: notices at the end of a run, the launcher's progress, files from outside.
    std::unique_ptr<TFreedesktopNotifications> FNotifier;
    std::unique_ptr<TUnityLauncherEntry> FLauncher;
    std::unique_ptr<TIncomingFiles> FIncoming;
};

// Centres AWindow's frame on the screen it is on.
void CentreOnScreen(QWidget& AWindow);

}  // namespace vidorra
