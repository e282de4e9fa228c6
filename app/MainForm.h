// The main window (`TMainForm`): the shell of the application. It owns the job list with its grid
// model, the catalogue, the encoder `Mavex` (whose decoder probes added files), the preview player
// `FFPlayer` and the log capture `FFLogger`, lays out the controls at their places, runs the
// start-up sequence (FormCreate) and the close (FormClose), and wires the commands: the job list's
// to TJobCommands, the menus' to their handlers here.
#pragma once

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Catalogue.h"
#include "CommandState.h"
#include "ErrorReporter.h"
#include "FFEncoder.h"
#include "FFLog.h"
#include "FFPlay.h"
#include "FolderSettings.h"
#include "JobGridDelegate.h"
#include "PlayerRuntime.h"
#include "Settings.h"
#include "SimultaneousConversions.h"
#include "Skin.h"
#include "VideoFile.h"
#include "WebPages.h"
#include "WindowTitle.h"

class QFrame;
class QPushButton;
class QSettings;

namespace vidorra {

class TAboutForm;
class TActionHistory;
class TBottomPanel;
class TCropForm;
class TClipForm;
class TTracksForm;
class TWatchFoldersForm;
class TFolderWatching;
class TConvForm;
class TConversionRun;
class TDesktopNotifier;
class TLauncherProgress;
class TPowerOff;
class TRunDesktopReport;
class TFileDialogs;
class TFileInfoForm;
class TFitSizeForm;
class TGettingStartedPanel;
class TJobCommands;
class TJobGrid;
class TJobListKeeper;
class TJobListModel;
class TLogForm;
class TLoggerHistory;
class TMainMenus;
class TPreview;
class TPreviewPanel;
class TShell;
class TSkinButton;
class TUserMessages;
class Tproform;
class Tsettingsform;

// Where the main window finds its files and stores its settings. ForThisProgram() gives the
// program's own; tests point the folders and the store elsewhere.
struct TMainFormEnvironment {
    std::string ApplicationFolder;  // with its trailing "/"
    std::string SkinFolder;         // "skin-orange" beside the executable
    std::string DataFolder;         // the catalogue folder beside the executable
    std::string LibraryFolder;      // "LibAV" beside the executable
    std::string DocumentsFolder;    // where the default output and snapshot folders are made
    std::string VideosFolder;       // the open dialog's first folder
    std::string TemporaryFolder;    // with its trailing "/"
    std::optional<std::string> Parameter;  // the first command-line argument
    std::function<std::unique_ptr<QSettings>()> OpenSettingsStore;
    // The saved job list (JobListKeeper.h); empty: the list is neither restored nor saved.
    std::string JobListFile;
    // How a restored job's source is checked at start-up, on the checking thread; empty: opened
    // by the media libraries (SourceStillUsable). Tests slow it down.
    std::function<bool(const std::string& ASource)> CheckRestoredSource;
    TWebPages WebPages;

    static TMainFormEnvironment ForThisProgram(const std::optional<std::string>& AParameter);
};

// The other windows and services the main window uses; the application fills them in as it
// creates the windows, before FormCreate runs.
struct TMainFormServices {
    TErrorReporter* Reporter = nullptr;
    TShell* Shell = nullptr;
    TFileDialogs* Dialogs = nullptr;
    TUserMessages* Messages = nullptr;
    TLoggerHistory* LoggerHistory = nullptr;
    TLogForm* LogForm = nullptr;  // holds the action history
    TAboutForm* AboutForm = nullptr;
    TFileInfoForm* FileInfoForm = nullptr;
    Tproform* ProfileChooser = nullptr;
    Tsettingsform* SettingsEditor = nullptr;
    TCropForm* CropForm = nullptr;
    TClipForm* ClipForm = nullptr;  // the trim window
    TTracksForm* TracksForm = nullptr;  // the job's audio and subtitle tracks
    TWatchFoldersForm* WatchFoldersForm = nullptr;  // Tools > "Watch Folders..."
    TConvForm* ConvForm = nullptr;  // the progress window
    TPowerOff* PowerOff = nullptr;  // what shuts the computer down after a conversion
    // The desktop's notice at the end of a run while the program is not active, and the
    // launcher's progress during a run (none: the desktop is not told).
    TDesktopNotifier* Notifier = nullptr;
    TLauncherProgress* Launcher = nullptr;
};

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    TMainForm(TMainFormEnvironment AEnvironment, TMainFormServices& AServices);
    ~TMainForm() override;

    // The start-up sequence, once every window exists.
    void FormCreate();
    // Stops the player and the encoder and lets go of the other windows: called before they go.
    void Shutdown();
    // Closes the window as File > Exit does, at a request from outside the program (SIGTERM,
    // SIGHUP): a running conversion is stopped first, so that the saved jobs' states are final,
    // then the window closes (the settings and the job list are written).
    void CloseFromOutside();

    // ---- commands (public for the other windows and the tests) ----
    bool AddMediaFile(const std::string& APath);
    void PrepareAfterAdd();
    void ShowCurrentFormat();
    void TrimCommand();
    void CropCommand();
    void AdvancedClick();
    void ProfileFieldPress();
    void FindTargetClick();
    void BrowseOutputClick();
    void StartButtonClick();
    void ThirdMenuItemClick();
    // A choice of "Simultaneous conversions" in the Tools menu: used from the next start on and
    // written to the settings at once.
    void SimultaneousConversionsClick(int ASetting);
    int SimultaneousConversions() const { return FSimultaneous; }
    // "Keep Folder Structure" and "Keep Original Dates" in the Tools menu: used by the next run
    // and written to the settings at once.
    void FolderChoicesClick(const TFolderChoices& AChoices);
    const TFolderChoices& FolderChoices() const { return FFolderChoices; }
    // Tools > "Watch Folders...": the list edited in its window; kept, it is written to the
    // settings and watching starts again with it.
    void WatchFoldersClick();
    // Stops the watch folders and starts those of AList (at start-up: the settings' list).
    void ApplyWatchFolders(const TWatchFolderList& AList);
    const TWatchFolderList& WatchFolders() const { return FWatchFolders; }
    TFolderWatching* FolderWatching() { return FFolderWatching.get(); }
    void OpenWebPage(const std::string& AAddress);
    // Stops the preview player when it plays or is paused, as the Stop button does.
    void StopPreview();
    // The job of the grid's current row, or nullptr.
    const TVideoFile* CurrentJob() const;

    // ---- what the window owns ----
    TCatalogue& Catalogue() { return FCatalogue; }
    // Reports through the application's reporter once it exists (for the windows created before it).
    TErrorReporter& Reporter() { return FReporter; }
    TJobList& Jobs() { return FJobs; }
    TFFEncoder& Mavex() { return FMavex; }
    TFFPlayer& FFPlayer() { return FPlayer; }
    TUserFolders& Folders() { return FFolders; }
    TActionHistory& History();
    TJobCommands& JobCommands() { return *FJobCommands; }
    TPreview& Preview() { return *FPreview; }
    TConversionRun& Conversion() { return *FConversion; }
    // What keeps the job list on disk (none without a job list file).
    TJobListKeeper* JobListKeeper() { return FJobListKeeper.get(); }
    const TCommandState& Commands() const { return FCommands; }
    const std::string& OpenDialogFilter() const { return FOpenDialogFilter; }
    const std::string& TemporaryFolder() const { return FTemporaryFolder; }
    const TMainFormEnvironment& Environment() const { return FEnvironment; }
    // The library and skin folders the trim and crop windows' players and pictures come from.
    TPlayerFolders PlayerFolders() const { return {FEnvironment.LibraryFolder, FEnvironment.SkinFolder}; }
    bool AcceptsDroppedFiles() const { return acceptDrops(); }

    // ---- controls ----
    TMainMenus* Menus;
    TSkinButton* btnAdd;
    TSkinButton* btnTrim;
    TSkinButton* btnCrop;
    QFrame* GridFrame;
    TJobListModel* JobModel;
    TJobGrid* sgList;
    TGettingStartedPanel* GettingStarted;
    QPushButton* btnRemove;
    QPushButton* btnMoveUp;
    QPushButton* btnMoveDown;
    QPushButton* btnRename;
    QPushButton* btnFileInfo;
    TPreviewPanel* PreviewPanel;
    TSkinButton* btnLike;
    TSkinButton* btnTweet;
    TBottomPanel* BottomPanel;
    TSkinButton* btnConvert;
    // A window of the main window's own, beyond the original set: "Fit into size...".
    TFitSizeForm* FitSizeForm;

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;

private:
    // Forwards reports to the application's reporter, which exists only after this window.
    class TReporterLink : public TErrorReporter {
    public:
        explicit TReporterLink(TMainFormServices& AServices) : FServices(AServices) {}
        void ReportError(const std::string& AMessage, const std::string& AMark) override;

    private:
        TMainFormServices& FServices;
    };

    void CreateControls();
    void ConnectCommands();
    void LoadSkin();
    void ApplyCommandState();
    // The command state as the window shows it: FCommands, or every job command off while the
    // restored jobs are checked.
    TCommandState ShownCommands() const;
    // "Fit into size..." follows the current job's format as well as the command state.
    void UpdateFitIntoSize();
    // The crop button and "Edit Video..." for the current job's format.
    void UpdateEditVideo();
    void FormClose();
    void WriteSettings();
    // The title from what goes on: a run, folders being added, watching (WindowTitle.h).
    void ShowTitle();

    TMainFormEnvironment FEnvironment;
    TMainFormServices& FServices;
    TReporterLink FReporter;
    TCatalogue FCatalogue;
    TJobList FJobs;
    TFFEncoder FMavex;
    TFFPlayer FPlayer;
    std::unique_ptr<TFFLogger> FLogger;
    TUserFolders FFolders;
    TSkin FSkin;
    TGridPictures FGridPictures;
    TCommandState FCommands;
    std::unique_ptr<TJobCommands> FJobCommands;
    std::unique_ptr<TPreview> FPreview;
    std::unique_ptr<TConversionRun> FConversion;
    std::unique_ptr<TRunDesktopReport> FRunReport;
    std::unique_ptr<TJobListKeeper> FJobListKeeper;
    std::string FTemporaryFolder;
    std::string FOpenDialogFilter;
    bool FClosed = false;
    int FSimultaneous = AutoSimultaneous;  // "Simultaneous conversions"
    TFolderChoices FFolderChoices;
    TWatchFolderList FWatchFolders;
    std::unique_ptr<TFolderWatching> FFolderWatching;
    TTitleState FTitle;
};

}  // namespace vidorra
