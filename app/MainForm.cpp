/*
 * Main window of a video converter, built in two steps. The constructor only creates the widgets
 * at fixed positions. FormCreate then builds the job commands, the preview, the optional
 * conversion run, the job-list keeper and the folder watching, and joins their callbacks to the
 * menus, buttons and title. All of these parts work on the same FJobs list, FCatalogue and
 * FCommands state. Commands are shown disabled while a restored list is being checked. FormClose,
 * guarded by FClosed, stops watching and preview and saves settings. Shutdown, run from the
 * destructor, stops the worker threads.
 */
#include "MainForm.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QItemSelectionModel>
#include <QTimer>

#include "AboutForm.h"
#include "ActionHistory.h"
#include "BottomPanel.h"
#include "ClipForm.h"
#include "ConversionRun.h"
#include "CodeLineMarks.h"
#include "CropEditing.h"
#include "CropForm.h"
#include "TracksForm.h"
#include "ErrorReport.h"
#include "FFUtils.h"
#include "FileDialogs.h"
#include "FileInfoForm.h"
#include "GettingStartedPanel.h"
#include "FitSizeForm.h"
#include "FolderWatching.h"
#include "JobCommands.h"
#include "JobGrid.h"
#include "JobListCommands.h"
#include "JobListKeeper.h"
#include "JobListModel.h"
#include "LogForm.h"
#include "LoggerHistory.h"
#include "MainLayout.h"
#include "MainMenus.h"
#include "OpenDialogFilter.h"
#include "Preview.h"
#include "PreviewPanel.h"
#include "ProForm.h"
#include "ProfileField.h"
#include "RunNotice.h"
#include "SettingsForm.h"
#include "SkinButton.h"
#include "UserMessages.h"
#include "WatchFoldersForm.h"

namespace vidorra {

namespace {

// Adds a trailing '/' unless the string is empty or already ends in one, so "/tmp" becomes "/tmp/"
// while "" and "/tmp/" are returned unchanged; callers then append file names directly.
std::string WithSeparator(std::string AFolder) {
    if (!AFolder.empty() && AFolder.back() != '/') AFolder += '/';
    return AFolder;
}

// An empty caption makes ACaption[0] the terminator, so the button is created icon-only.
// FormCreate later gives the three main tools captions and switches them to text under the icon.
TSkinButton* ToolButton(const char* AName, const char* ACaption, const QRect& AGeometry, QWidget* AParent) {
    auto* button = new TSkinButton(AParent);
    button->setObjectName(QString::fromLatin1(AName));
    button->setText(QString::fromLatin1(ACaption));
    button->setToolButtonStyle(ACaption[0] ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    button->setGeometry(AGeometry);
    return button;
}

// The button's place comes from its position in the row of job buttons (0 to 4 in CreateControls),
// not from a rectangle of its own.
QPushButton* JobButton(const char* AName, const char* ACaption, int AIndex, QWidget* AParent) {
    auto* button = new QPushButton(QString::fromLatin1(ACaption), AParent);
    button->setObjectName(QString::fromLatin1(AName));
    button->setGeometry(layout::JobButtonAt(AIndex));
    return button;
}

}  // namespace

// Gathers every folder and hook the window needs for a real run. The settings store is opened
// afresh on each call of OpenSettingsStore, and every save in the window opens and drops its own
// store.
TMainFormEnvironment TMainFormEnvironment::ForThisProgram(const std::optional<std::string>& AParameter) {
    TMainFormEnvironment environment;
    environment.ApplicationFolder = WithSeparator(vidorra::ApplicationFolder());
    environment.SkinFolder = vidorra::SkinFolder(environment.ApplicationFolder);
    environment.DataFolder = CatalogueFolder(environment.ApplicationFolder);
    // Plain concatenation is enough because WithSeparator has already given ApplicationFolder its
    // trailing '/'.
    environment.LibraryFolder = environment.ApplicationFolder + "LibAV";
    environment.DocumentsFolder = vidorra::DocumentsFolder();
    environment.VideosFolder = vidorra::VideosFolder();
    // The system temporary location gets the same trailing separator, so FormCreate can cut it to
    // length and callers can append names.
    environment.TemporaryFolder =
        WithSeparator(QStandardPaths::writableLocation(QStandardPaths::TempLocation).toStdString());
    environment.Parameter = AParameter;
    environment.OpenSettingsStore = [] { return vidorra::OpenSettingsStore(); };
    environment.JobListFile = DefaultJobListFile();
    environment.WebPages = TWebPages::FromEnvironment();
    return environment;
}

// Errors are forwarded only when a reporter service is present; otherwise they are dropped without
// notice.
void TMainForm::TReporterLink::ReportError(const std::string& AMessage, const std::string& AMark) {
    if (FServices.Reporter) FServices.Reporter->ReportError(AMessage, AMark);
}

// FCatalogue is handed FEnvironment.DataFolder and FReporter, so both need to be initialised
// before it.
TMainForm::TMainForm(TMainFormEnvironment AEnvironment, TMainFormServices& AServices)
    : FEnvironment(std::move(AEnvironment)),
      FServices(AServices),
      FReporter(AServices),
      FCatalogue(FEnvironment.DataFolder, FReporter),
      FSkin(FEnvironment.SkinFolder) {
    setObjectName(QStringLiteral("TMainForm"));
    // Only widgets are made here. FormCreate must run before any command fires, because
    // ConnectCommands dereferences FJobCommands, which FormCreate creates.
    CreateControls();
}

// The destructor stops the threads even if the window was never closed through FormClose.
TMainForm::~TMainForm() { Shutdown(); }

void TMainForm::Shutdown() {
    // The player, the encoder, the watchers and the adding of folders stop their threads before
    // the window's parts go.
    FFolderWatching.reset();
    // FJobCommands is null when FormCreate never ran, hence the check. The folder adding it runs
    // must stop before the widgets it updates are destroyed.
    if (FJobCommands) FJobCommands->StopAddingFolders();
    FPlayer.Stop(true);
    FMavex.Stop(true);
    // The conversion run is released last, after the player and encoder have been told to stop.
    FConversion.reset();
}

// FServices.LogForm is dereferenced without a check, so every caller of History relies on it being
// set.
TActionHistory& TMainForm::History() { return FServices.LogForm->History(); }

// Menus are built first because the grid's context menu and the preview's snapshot menu are taken
// from them. Every other control gets an absolute rectangle from layout inside a client area of
// fixed size.
void TMainForm::CreateControls() {
    Menus = new TMainMenus(*menuBar(), this);
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("MainClient"));
    client->setFixedSize(layout::ClientArea);
    setCentralWidget(client);

    btnAdd = ToolButton("btnAdd", "", layout::AddButton, client);
    btnTrim = ToolButton("btnTrim", "", layout::TrimButton, client);
    btnCrop = ToolButton("btnCrop", "", layout::CropButton, client);

    GridFrame = new QFrame(client);
    GridFrame->setObjectName(QStringLiteral("GridFrame"));
    GridFrame->setGeometry(layout::GridFrame);
    // The model reads FJobs and FCatalogue directly. The grid draws with FGridPictures, which
    // stays empty until LoadSkin fills it.
    JobModel = new TJobListModel(FJobs, FCatalogue, this);
    sgList = new TJobGrid(*JobModel, FGridPictures, GridFrame);
    // The grid is inset by one pixel on every side of its frame, so the frame's box border drawn
    // by LoadSkin stays visible.
    sgList->setGeometry(1, 1, layout::GridFrame.width() - 2, layout::GridFrame.height() - 2);
    sgList->ContextMenu = Menus->mnuGrid;

    GettingStarted = new TGettingStartedPanel(client);
    GettingStarted->setGeometry(layout::GettingStarted);

    btnRemove = JobButton("btnRemove", "Remove", 0, client);
    btnMoveUp = JobButton("btnMoveUp", "Move Up", 1, client);
    btnMoveDown = JobButton("btnMoveDown", "Move Down", 2, client);
    btnRename = JobButton("btnRename", "Rename", 3, client);
    btnFileInfo = JobButton("btnFileInfo", "File Info", 4, client);

    PreviewPanel = new TPreviewPanel(client);
    // The preview panel spans from the preview label's top-left corner to the volume slider's
    // bottom-right corner, covering all the preview controls as one rectangle.
    PreviewPanel->setGeometry(QRect(layout::PreviewLabel.topLeft(),
                               QPoint(layout::VolumeSlider.right(), layout::VolumeSlider.bottom())));
    PreviewPanel->SetSnapshotMenu(Menus->mnuSnapshot);

    btnLike = ToolButton("btnLike", "", layout::LikeButton, client);
    btnTweet = ToolButton("btnTweet", "", layout::TweetButton, client);
    btnLike->setToolTip(QStringLiteral("Share on Facebook"));
    btnTweet->setToolTip(QStringLiteral("Share on Twitter"));

    BottomPanel = new TBottomPanel(client);
    BottomPanel->setGeometry(layout::BottomPanel);

    btnConvert = ToolButton("btnConvert", "", layout::ConvertButton, client);
    btnConvert->setToolTip(QStringLiteral("Convert All Files"));

    FitSizeForm = new TFitSizeForm(this);
}

// ---- start-up ------------------------------------------------------------------------------------

void TMainForm::FormCreate() {
    // The job commands receive references to the shared list, model, grid and catalogue, so they
    // and the window see the same jobs. Messages, Dialogs and FileInfoForm are dereferenced here
    // and must be set.
    FJobCommands = std::make_unique<TJobCommands>(TJobCommands::TLinks{
        FJobs, *JobModel, *sgList, FCatalogue, FMavex.Decoder(), History(), *FServices.Messages, FReporter,
        *FServices.Dialogs, FFolders, *FServices.FileInfoForm, FOpenDialogFilter, FitSizeForm});
    FPreview = std::make_unique<TPreview>(TPreview::TLinks{FPlayer, *PreviewPanel, *Menus, History(), FReporter,
                                                           *FServices.Shell, *FServices.Dialogs,
                                                           FEnvironment.LibraryFolder});
    // The preview asks for the current job on each use, so it follows the grid's selection without
    // being told.
    FPreview->CurrentJob = [this] { return CurrentJob(); };
    // A conversion run exists only when both the conversion window and the power-off service are
    // supplied. Without them FConversion stays null and StartButtonClick does nothing.
    if (FServices.ConvForm && FServices.PowerOff) {
        FConversion = std::make_unique<TConversionRun>(TConversionRun::TLinks{
            FMavex, FJobs, FCatalogue, FReporter, History(), *FServices.Messages, *FServices.Shell, *FServices.PowerOff,
            *FServices.ConvForm});
        // The choices are read from the controls at each call, so a run uses the output folder and
        // options as they stand when it asks.
        FConversion->Choices = [this] {
            TConversionChoices choices;
            choices.OutputFolder = BottomPanel->edOutput->text().toStdString();
            choices.Merge = BottomPanel->chMerge->isChecked();
            // With no current row, JobIndexOfRow can give a negative index; std::max turns -1 into
            // 0, so the run starts from the first job.
            choices.CurrentJob = std::max(0, JobIndexOfRow(sgList->CurrentRow()));
            choices.Simultaneous = FSimultaneous;
            choices.KeepTree = FFolderChoices.KeepTree;
            choices.KeepDates = FFolderChoices.KeepDates;
            return choices;
        };
        FConversion->OnStopPreview = [this] { StopPreview(); };
        FConversion->OnJobsRetitled = [this] { JobModel->AllJobsChanged(); };
        FConversion->OnJobStatesChanged = [this] { JobModel->AllJobsChanged(); };
        // Settings and the job list are saved when the run requests it, through the same path
        // FormClose uses.
        FConversion->OnSaveSettings = [this] {
            WriteSettings();
            if (FJobListKeeper) FJobListKeeper->SaveBeforeShutdown();
        };
        // Progress goes into the window title and, when present, the desktop report.
        FConversion->OnRunProgress = [this](int APercent) {
            FTitle.RunPercent = APercent;
            ShowTitle();
            if (FRunReport) FRunReport->Progress(APercent);
        };
        // The desktop report needs both a notifier and a launcher. IsActive is true while any
        // window of the application has focus.
        if (FServices.Notifier && FServices.Launcher) {
            FRunReport = std::make_unique<TRunDesktopReport>(*FServices.Notifier, *FServices.Launcher);
            FRunReport->IsActive = [] { return QApplication::activeWindow() != nullptr; };
            // The end of a run is reported only when the desktop report exists; otherwise
            // OnRunEnded is left unset here.
            FConversion->OnRunEnded = [this](const TRunCounts& ACounts, bool ACancelled, const std::string& AFolder) {
                FRunReport->Ended(ACounts, ACancelled, AFolder);
            };
        }
    }
    FPreview->ShowError = [this](const std::string& AText) { FServices.Messages->ShowError(AText); };
    // Called only now, because the handlers it installs capture FJobCommands, FPreview and
    // FConversion, which must already exist.
    ConnectCommands();

    // 1. Files dropped on the window are accepted from now until it closes.
    setAcceptDrops(true);
    // 2-3. The skin: the frame around the grid, the description and style sheet, the pictures.
    LoadSkin();
    // 4. Captions.
    btnAdd->setText(QStringLiteral("Add MPEG"));
    btnTrim->setText(QStringLiteral("Trim"));
    btnCrop->setText(QStringLiteral("Crop"));
    // The tools were created icon-only with empty captions, so they switch to text under the icon
    // once their captions are set.
    for (TSkinButton* tool : {btnAdd, btnTrim, btnCrop}) tool->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    GettingStarted->SetCaption(GettingStartedCaption);
    // 5. The third menu's role.
    Menus->SetThirdMenuRole(FEnvironment.Parameter.has_value());
    // 6. Titles. On X11 the platform appends the application's display name to every window's
    // title ("File Information — Vidorra"), so the application title here is the main window's
    // caption alone and every other window keeps its own caption as it stands.
    setWindowTitle(QStringLiteral("Vidorra"));
    // 7. The temporary folder, with its separator, at most 255 characters.
    FTemporaryFolder = FEnvironment.TemporaryFolder.substr(0, 255);
    // 8. The open dialog starts in the videos folder.
    FFolders.OpenDialogFolder = FEnvironment.VideosFolder;
    // 9. LoggerHistory holds its first line from its creation; the engine's log goes there.
    if (FServices.LoggerHistory && !FLogger) {
        try {
            FLogger = std::make_unique<TFFLogger>();
            FLogger->OnLog = FServices.LoggerHistory->LogHandler();
        } catch (const std::logic_error&) {
            // Another logger serves this process (a second main window in a test).
        }
    }
    // 10. The grid's columns and header. The last column stretches to the grid's edge: 47 pixels
    // are left for it inside the grid's frame.
    for (int column = 0; column + 1 < TJobListModel::ColumnCount; ++column)
        sgList->setColumnWidth(column, layout::GridColumnWidths[column]);
    // The header height matches the row height from the layout, so the header picture drawn by the
    // grid fits it.
    sgList->horizontalHeader()->setFixedHeight(layout::GridRowHeight);
    // 11. The getting-started panel and the preview's still picture, hidden when missing.
    if (!GettingStarted->LoadPictures(FSkin)) GettingStarted->hide();
    // Missing pictures are handled inside the panel; unlike the getting-started panel, the preview
    // panel is not hidden here.
    PreviewPanel->LoadStillPicture(FSkin);
    // 12. The profile icons.
    FCatalogue.LoadProfileIcons(FSkin.PixelRatio());
    // 13. The snapshot counters.
    FPreview->Snapshots().ResetCounters();
    // 14. The open dialog's filter.
    FOpenDialogFilter = OpenDialogFilterText();
    // 15-17. The catalogue, the settings, the formats of every profile.
    FCatalogue.ReadProfiles();
    // Formats are read after profiles. They are handed out to profiles by DistributeFormats only
    // after the settings are loaded.
    FCatalogue.ReadFormats();
    // When no store opens, the folders, simultaneous count, folder choices and watch list keep
    // their defaults.
    if (std::unique_ptr<QSettings> store = FEnvironment.OpenSettingsStore()) {
        LoadSettings(FFolders, FCatalogue, *store, FEnvironment.DocumentsFolder);
        // A missing value falls back to AutoSimultaneous, and any stored or default value passes
        // through ValidSimultaneous before use.
        FSimultaneous = ValidSimultaneous(LoadSimultaneousConversions(*store).value_or(AutoSimultaneous));
        FFolderChoices = LoadFolderChoices(*store);
        FWatchFolders = LoadWatchFolders(*store);
    }
    Menus->ShowSimultaneous(FSimultaneous);
    Menus->KeepFolderTree1->setChecked(FFolderChoices.KeepTree);
    Menus->KeepDates1->setChecked(FFolderChoices.KeepDates);
    FPreview->Snapshots().Folder = FFolders.SnapshotFolder;
    BottomPanel->edOutput->setText(QString::fromStdString(FFolders.OutputPath));
    // Moving the cursor to 0 shows the start of a long path instead of its end.
    BottomPanel->edOutput->setCursorPosition(0);
    FCatalogue.DistributeFormats();
    BottomPanel->ProfileField->update();
    // 18. The media libraries for the encoder.
    if (!FMavex.AVLibLoaded() && !FMavex.LoadAVLib(FEnvironment.LibraryFolder)) {
        FReporter.ReportError(FMavex.LastErrMsg(), CLM_FFAVLibLoad);
        History().AddHistoryLine(FMavex.LastErrMsg());
    } else if (FLogger) {
        FLogger->InstallAVLogCallback();
    }
    // Commands are applied before the restore starts, so the job list keeper's Restoring state is
    // not yet in effect.
    ApplyCommandState();
    // The job list of the last run comes back, before any file of the command line is added.
    if (!FEnvironment.JobListFile.empty()) {
        // The keeper writes into the same list, model and grid. A restored list runs
        // PrepareAfterAdd just as added files do. OnRestoreChecked re-applies the command state,
        // because ShownCommands changes once Restoring ends.
        FJobListKeeper = std::make_unique<TJobListKeeper>(
            TJobListKeeper::TLinks{FJobs, *JobModel, *sgList, *BottomPanel, *FServices.Messages, FReporter,
                                   FCatalogue},
            FEnvironment.JobListFile);
        FJobListKeeper->OnJobsRestored = [this] { PrepareAfterAdd(); };
        FJobListKeeper->OnRestoreChecked = [this] { ApplyCommandState(); };
        // The default source check is replaced only when the environment supplies one.
        if (FEnvironment.CheckRestoredSource) FJobListKeeper->CheckSource = FEnvironment.CheckRestoredSource;
        FJobListKeeper->Restore();
    }
    // The watch folders of the settings start watching.
    FFolderWatching = std::make_unique<TFolderWatching>(TFolderWatching::TLinks{
        FJobs, *JobModel, FCatalogue, FReporter, History(), FEnvironment.LibraryFolder});
    // The watcher reads the simultaneous count at each use; later changes are also pushed to it by
    // SimultaneousConversionsClick.
    FFolderWatching->Simultaneous = [this] { return FSimultaneous; };
    FFolderWatching->OnFirstJob = [this] {
        if (sgList->CurrentRow() == 0) sgList->SetCurrentRow(1);
        PrepareAfterAdd();
    };
    // The number of watched folders is kept in FTitle and shown in the window title.
    FFolderWatching->OnWatchingChanged = [this](int AWatching) {
        FTitle.Watching = AWatching;
        ShowTitle();
    };
    // An empty watch list is not applied at start, so the watcher begins idle.
    if (!FWatchFolders.empty()) ApplyWatchFolders(FWatchFolders);
}

// The style sheet is applied to the whole application, and only when the skin description loads.
// The window icon collects whichever of the listed sizes exist, skipping null pictures, and is set
// only if at least one was found.
void TMainForm::LoadSkin() {
    GridFrame->setFrameShape(QFrame::Box);
    if (FSkin.LoadDescription()) qApp->setStyleSheet(QString::fromStdString(FSkin.StyleSheet()));
    QIcon icon;
    for (const char* file : {"vidorra-512.png", "vidorra.png", "vidorra-128.png", "vidorra-64.png", "vidorra-48.png",
                             "vidorra-32.png", "vidorra-24.png", "vidorra-16.png"})
        if (const QImage picture = FSkin.Picture(file, 1); !picture.isNull()) icon.addPixmap(QPixmap::fromImage(picture));
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
    QPalette text = BottomPanel->ProfileField->lblProfile->palette();
    // The profile label's text colour comes from the skin, with black when the skin gives none.
    text.setColor(QPalette::WindowText, FSkin.Colour("ProfileText", Qt::black));
    BottomPanel->ProfileField->lblProfile->setPalette(text);

    btnAdd->SetPictures(FSkin.Picture("open.png"), FSkin.Picture("open_over.png"));
    btnTrim->SetPictures(FSkin.Picture("trim.png"), FSkin.Picture("trim_over.png"));
    btnCrop->SetPictures(FSkin.Picture("edit.png"), FSkin.Picture("edit_over.png"));
    btnConvert->SetPictures(FSkin.Picture("convert.png"), FSkin.Picture("convert_over.png"));
    btnLike->SetPictures(FSkin.Picture("like.png"), FSkin.Picture("like_over.png"));
    btnTweet->SetPictures(FSkin.Picture("tweet.png"), FSkin.Picture("tweet_over.png"));
    PreviewPanel->LoadPictures(FSkin);
    BottomPanel->ProfileField->SetBackgrounds(FSkin.Picture("profilescombo.bmp"),
                                              FSkin.Picture("profilescombo_over.bmp"));
    FGridPictures.HeaderBar = FSkin.Picture("tablecolumncaptionbar.bmp");
    FGridPictures.SelectedRow = FSkin.Picture("tablerow.bmp");
    FGridPictures.FilmIcon = FSkin.Picture("filmicon.bmp");
    // The grid's pictures are read at paint time, so the viewport is repainted to pick up the new
    // ones.
    sgList->viewport()->update();
}

// Lambdas capture jobs by reference, which binds them to the object owned by FJobCommands. That
// object must stay in place for as long as these connections can fire.
void TMainForm::ConnectCommands() {
    TJobCommands& jobs = *FJobCommands;
    jobs.OnPrepareAfterAdd = [this] { PrepareAfterAdd(); };
    jobs.OnAddingProgress = [this](int ADone, int ATotal) {
        FTitle.AddingDone = ADone;
        FTitle.AddingTotal = ATotal;
        ShowTitle();
        // Job-list writes are held while adding is in progress and released when the total falls
        // below zero: a total of 5 holds, a total of -1 releases.
        if (FJobListKeeper) FJobListKeeper->HoldWrites(ATotal >= 0);
    };
    jobs.OnShowCurrentFormat = [this] { ShowCurrentFormat(); };
    // Clearing the list resets the command state, which is then pushed to buttons and menus.
    jobs.OnListCleared = [this] {
        FCommands.AfterClearAll();
        ApplyCommandState();
    };
    FCatalogue.OnShowCurrentFormat = [this](const std::string& ATitle, const TProfileIcon* AIcon) {
        // A profile without an icon shows an empty image. The crop availability is refreshed
        // because it depends on the current format.
        BottomPanel->ProfileField->ShowFormat(QString::fromStdString(ATitle), AIcon ? AIcon->Picture : QImage());
        UpdateEditVideo();
    };

    // The wrapper ignores the triggered or clicked argument. Using this as the context disconnects
    // the handler when the window is destroyed.
    auto onAction = [this](QAction* AAction, std::function<void()> AHandler) {
        connect(AAction, &QAction::triggered, this, [AHandler] { AHandler(); });
    };
    auto onButton = [this](QAbstractButton* AButton, std::function<void()> AHandler) {
        connect(AButton, &QAbstractButton::clicked, this, [AHandler] { AHandler(); });
    };
    TMainMenus& m = *Menus;
    // Adding files.
    for (QAction* a : {m.AddVideoFiles1, m.AddVideoFiles2}) onAction(a, [&jobs] { jobs.AddButtonClick(); });
    onButton(btnAdd, [&jobs] { jobs.AddButtonClick(); });
    for (QAction* a : {m.AddFolder1, m.AddFolder2}) onAction(a, [&jobs] { jobs.AddFolderClick(); });
    GettingStarted->OnAdd = [&jobs] { jobs.AddButtonClick(); };
    // The job list's commands, each from a button, the grid's menu and the Edit menu.
    for (QAction* a : {m.Remove1, m.Remove2}) onAction(a, [&jobs] { jobs.Remove1Click(); });
    onButton(btnRemove, [&jobs] { jobs.Remove1Click(); });
    for (QAction* a : {m.ClearAll1, m.ClearAll2}) onAction(a, [&jobs] { jobs.ClearAll1Click(); });
    for (QAction* a : {m.MoveUp1, m.MoveUp2}) onAction(a, [&jobs] { jobs.MoveUp1Click(); });
    onButton(btnMoveUp, [&jobs] { jobs.MoveUp1Click(); });
    for (QAction* a : {m.MoveDown1, m.MoveDown2}) onAction(a, [&jobs] { jobs.MoveDown1Click(); });
    onButton(btnMoveDown, [&jobs] { jobs.MoveDown1Click(); });
    for (QAction* a : {m.Rename1, m.Rename2}) onAction(a, [&jobs] { jobs.Rename1Click(); });
    onButton(btnRename, [&jobs] { jobs.Rename1Click(); });
    for (QAction* a : {m.FileInformation1, m.FileInformation2}) onAction(a, [&jobs] { jobs.FileInformation1Click(); });
    onButton(btnFileInfo, [&jobs] { jobs.FileInformation1Click(); });
    sgList->OnRowClick = [&jobs](int ARow) { jobs.sgListClick(ARow); };
    // The commands that need encoding follow the current job's format, however the row changes.
    if (QItemSelectionModel* selection = sgList->selectionModel())
        connect(selection, &QItemSelectionModel::currentRowChanged, this, [this] { UpdateEditVideo(); });
    connect(BottomPanel->chApplyToAll, &QCheckBox::clicked, this,
            [&jobs](bool AChecked) { jobs.ApplyToAllClick(AChecked); });
    // Apply-to-all is read from the check box at each call, never cached.
    jobs.ApplyToAllChecked = [this] { return BottomPanel->chApplyToAll->isChecked(); };
    // Trim and crop (the "Edit " menu's title included).
    for (QAction* a : {m.TrimVideo1, m.TrimVideo2}) onAction(a, [this] { TrimCommand(); });
    onButton(btnTrim, [this] { TrimCommand(); });
    for (QAction* a : {m.EditVideo1, m.EditVideo2}) onAction(a, [this] { CropCommand(); });
    for (QAction* a : {m.Tracks1, m.Tracks2}) onAction(a, [&jobs] { jobs.Tracks1Click(); });
    jobs.ShowTracks = [this](TVideoFile& AJob, const std::vector<TSourceTrack>& ATracks, const TFormat& AFormat) {
        return FServices.TracksForm && FServices.TracksForm->ShowModal(AJob, ATracks, AFormat) == QDialog::Accepted;
    };
    for (QAction* a : {m.FitIntoSize1, m.FitIntoSize2}) onAction(a, [&jobs] { jobs.FitIntoSize1Click(); });
    // Both the Edit menu and the grid's menu refresh Fit into Size and crop just before opening,
    // so their items match the current job.
    for (QMenu* menu : {m.mnuEdit, m.mnuGrid})
        connect(menu, &QMenu::aboutToShow, this, [this] {
            UpdateFitIntoSize();
            UpdateEditVideo();
        });
    onButton(btnCrop, [this] { CropCommand(); });
    connect(m.mnuEdit, &QMenu::aboutToShow, this, [this] { CropCommand(); });
    // The bottom panel and the convert button.
    BottomPanel->ProfileField->OnPress = [this] { ProfileFieldPress(); };
    // The profile chooser is optional. When it is present, it reads apply-to-all live and
    // refreshes every row after changing jobs.
    if (Tproform* chooser = FServices.ProfileChooser) {
        chooser->IsApplyToAll = [this] { return BottomPanel->chApplyToAll->isChecked(); };
        chooser->OnJobsChanged = [this] { JobModel->AllJobsChanged(); };
    }
    if (Tsettingsform* editor = FServices.SettingsEditor) {
        editor->OnJobsChanged = [this] { JobModel->AllJobsChanged(); };
        // The index may be negative when no row is current; the settings editor receives it as it
        // is.
        editor->CurrentJobIndex = [this] { return JobIndexOfRow(sgList->CurrentRow()); };
        editor->ApplyToAll = [this] { return BottomPanel->chApplyToAll->isChecked(); };
    }
    onButton(BottomPanel->btnAdvanced, [this] { AdvancedClick(); });
    onButton(BottomPanel->btnFindTarget, [this] { FindTargetClick(); });
    onButton(BottomPanel->btnBrowse, [this] { BrowseOutputClick(); });
    onButton(btnConvert, [this] { StartButtonClick(); });
    onAction(m.StartConversion1, [this] { StartButtonClick(); });
    FJobCommands->OnConvert = [this] { StartButtonClick(); };
    // The job commands read the output folder from the edit box at each call, so unsaved edits are
    // used.
    FJobCommands->OutputFolder = [this] { return BottomPanel->edOutput->text().toStdString(); };
    onAction(m.ConvertFromStart2, [this] { FJobCommands->ConvertFromStartClick(); });
    onAction(m.Exit1, [this] { close(); });
    // The third menu, the web pages and the about window.
    onAction(m.SwitchConverter1, [this] { ThirdMenuItemClick(); });
    // Each simultaneous item carries its setting in the action's data, read as an int.
    connect(m.SimultaneousItems, &QActionGroup::triggered, this, [this](QAction* AItem) {
        SimultaneousConversionsClick(AItem->data().toInt());
    });
    for (QAction* a : {m.KeepFolderTree1, m.KeepDates1})
        onAction(a, [this] { FolderChoicesClick({Menus->KeepFolderTree1->isChecked(), Menus->KeepDates1->isChecked()}); });
    onAction(m.WatchFolders1, [this] { WatchFoldersClick(); });
    // web refers to a member of FEnvironment, which lives as long as the window, so capturing it
    // by reference in the handlers stays valid.
    const TWebPages& web = FEnvironment.WebPages;
    onAction(m.OnlineGuide1, [this, &web] { OpenWebPage(web.Guide()); });
    onAction(m.Support1, [this, &web] { OpenWebPage(web.Contact()); });
    onAction(m.MoreFreeware1, [this, &web] { OpenWebPage(web.Home()); });
    onAction(m.OnFacebook1, [this, &web] { OpenWebPage(web.FacebookShare()); });
    onButton(btnLike, [this, &web] { OpenWebPage(web.FacebookShare()); });
    onAction(m.OnTwitter1, [this, &web] { OpenWebPage(web.TwitterShare()); });
    onButton(btnTweet, [this, &web] { OpenWebPage(web.TwitterShare()); });
    onAction(m.About1, [this] {
        if (FServices.AboutForm) FServices.AboutForm->ShowModal();
    });
}

// Everything is derived from ShownCommands except Convert, which is enabled unless the restored
// sources are being checked.
void TMainForm::ApplyCommandState() {
    // While the restored jobs' sources are checked, nothing that works on a job can start.
    const bool checking = FJobListKeeper && FJobListKeeper->Restoring();
    const TCommandState commands = ShownCommands();
    btnTrim->setEnabled(commands.TrimButton);
    btnCrop->setEnabled(commands.CropButton);
    btnConvert->setEnabled(!checking);
    BottomPanel->btnAdvanced->setEnabled(commands.AdvancedButton);
    Menus->Apply(commands);
    UpdateFitIntoSize();
    UpdateEditVideo();
}

// An empty hint means cropping is possible. A non-empty hint disables the crop button and menu
// items and appears as their tooltip. Both the command state and an empty hint are needed to
// enable them.
void TMainForm::UpdateEditVideo() {
    const TCommandState commands = ShownCommands();
    const std::string hint = CropUnavailableHint(CurrentJob(), FCatalogue);
    btnCrop->setEnabled(commands.CropButton && hint.empty());
    btnCrop->setToolTip(QString::fromStdString(hint));
    Menus->ShowEditVideo(commands.MainMenuJobItems && hint.empty(), commands.ContextJobItems && hint.empty(),
                         QString::fromStdString(hint));
}

// While the restored list is being checked, a fixed state from WhileJobsAreChecked replaces the
// normal FCommands.
TCommandState TMainForm::ShownCommands() const {
    return FJobListKeeper && FJobListKeeper->Restoring() ? WhileJobsAreChecked() : FCommands;
}

// The main menu's hint is shown when it has one; otherwise the context menu's hint is used.
void TMainForm::UpdateFitIntoSize() {
    const TVideoFile* job = CurrentJob();
    const TCommandState commands = ShownCommands();
    const TFitSizeCommand main = FitSizeCommandState(job, FCatalogue, commands.MainMenuJobItems);
    const TFitSizeCommand context = FitSizeCommandState(job, FCatalogue, commands.ContextJobItems);
    Menus->ShowFitIntoSize(main.Enabled, context.Enabled,
                           QString::fromStdString(main.Hint.empty() ? context.Hint : main.Hint));
}

// ---- adding files ------------------------------------------------------------------------------

bool TMainForm::AddMediaFile(const std::string& APath) { return FJobCommands->AddMediaFile(APath); }

// Runs after each successful add or restore. When the player cannot be prepared, the method
// returns early, leaving the getting-started panel visible and the job commands unchanged.
void TMainForm::PrepareAfterAdd() {
    // 1-2. The media libraries (shared by every component, loaded through the encoder), the
    // program's two filters and the preview player's own copy of SDL.
    TPlayerRuntime runtime;
    runtime.SDLCopyNumber = 0;
    runtime.RegistersNativeFilters = true;
    runtime.LoadAVLibMark = CLM_FFLoadAVLib2;
    runtime.SDLLoadText = "Error loading SDL library";
    runtime.SDLLoadMark = CLM_SDlLibLoad;
    runtime.LoadLibraries = [this](std::string& AError) {
        const bool loaded = FMavex.LoadAVLib(FEnvironment.LibraryFolder);
        AError = FMavex.LastErrMsg();
        return loaded;
    };
    // Only a Ready result goes on; any other load result ends the method here.
    if (PreparePlayer(FPlayer, FEnvironment.LibraryFolder, runtime, FReporter, History()) != TPlayerLoad::Ready) return;
    // 3-4. The list and the preview show; the job commands are enabled.
    GettingStarted->hide();
    sgList->show();
    PreviewPanel->show();
    FCommands.AfterPrepare();
    ApplyCommandState();
}

// Only drags carrying URLs are accepted, and only while drops are allowed; FormClose turns them
// off.
void TMainForm::dragEnterEvent(QDragEnterEvent* AEvent) {
    if (acceptDrops() && AEvent->mimeData()->hasUrls()) AEvent->acceptProposedAction();
}

// Non-local URLs are skipped. The path list is copied into the deferred call, because the drop
// event is gone by the time it runs.
void TMainForm::dropEvent(QDropEvent* AEvent) {
    std::vector<std::string> paths;
    for (const QUrl& url : AEvent->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    AEvent->acceptProposedAction();
    // The files are probed once the drop has been answered, so the dragging program is free.
    QTimer::singleShot(0, this, [this, paths] {
        // The window may have closed before the timer fires; FClosed stops files being added after
        // FormClose.
        if (!FClosed) FJobCommands->DropFiles(paths);
    });
}

// ---- the profile field and the current format ----------------------------------------------------

void TMainForm::ShowCurrentFormat() {
    try {
        FCatalogue.ShowCurrentFormat();
    } catch (const std::exception&) {
        // A current pair that does not exist leaves the field as it is.
    }
}

// Nothing happens without jobs or a profile chooser. The chooser receives the field's rectangle in
// screen coordinates so it can place itself next to the field.
void TMainForm::ProfileFieldPress() {
    if (FJobs.empty() || !FServices.ProfileChooser) return;
    const QWidget* field = BottomPanel->ProfileField;
    FServices.ProfileChooser->Open(FJobs, JobIndexOfRow(sgList->CurrentRow()),
                                   QRect(field->mapToGlobal(QPoint(0, 0)), field->size()));
}

void TMainForm::AdvancedClick() {
    if (FServices.SettingsEditor) FServices.SettingsEditor->ShowModal(FJobs);
}

// ---- commands on the current job -----------------------------------------------------------------

void TMainForm::TrimCommand() {
    if (FJobs.empty()) return;
    // Out-of-range and negative indexes, as when no row is current, end the command without a
    // message.
    const int index = JobIndexOfRow(sgList->CurrentRow());
    if (index < 0 || index >= static_cast<int>(FJobs.size()) || !FServices.ClipForm) return;
    // The preview is stopped before the modal trim window opens on the job.
    StopPreview();
    // Only the trimmed job's row is refreshed: JobsChanged(index, index) covers a range of one.
    FServices.ClipForm->OnJobChanged = [this, index] { JobModel->JobsChanged(index, index); };
    FServices.ClipForm->ShowModal(FJobs[index]);
}

void TMainForm::CropCommand() {
    if (FJobs.empty()) return;
    const TVideoFile* job = CurrentJob();
    if (!job) return;
    // Audio sources are refused with their own message before the general crop hint is checked.
    if (job->isSourceAudioFormat) {
        FServices.Messages->ShowWarning("Can't edit audio formats. You can click \"Trim\" button.");
        return;
    }
    if (const std::string hint = CropUnavailableHint(job, FCatalogue); !hint.empty()) {
        FServices.Messages->ShowWarning(hint);
        return;
    }
    // The preview stops even when no crop window is supplied.
    StopPreview();
    if (!FServices.CropForm) return;
    // CurrentJob returns a pointer into FJobs, so subtracting the start gives its index: the third
    // job yields 2.
    const int index = static_cast<int>(job - FJobs.data());
    TCropForm& crop = *FServices.CropForm;
    // The crop window reads the main volume slider on demand, so it starts from the volume set in
    // the preview.
    crop.OnMainVolume = [this] { return PreviewPanel->sbVolume->value(); };
    crop.OnJobApplied = [this, index] { JobModel->JobsChanged(index, index); };
    crop.ShowModal(FJobs[static_cast<std::size_t>(index)]);
}

void TMainForm::StartButtonClick() {
    if (FConversion) FConversion->StartButtonClick();
}

void TMainForm::StopPreview() {
    if (FPreview && FPreview->Active()) FPreview->Stop();
}

// Returns null when no row is current or the row maps outside the list; callers must check for
// null.
const TVideoFile* TMainForm::CurrentJob() const {
    const int index = JobIndexOfRow(sgList->CurrentRow());
    return index >= 0 && index < static_cast<int>(FJobs.size()) ? &FJobs[index] : nullptr;
}

// ---- the output folder ---------------------------------------------------------------------------

void TMainForm::FindTargetClick() {
    const std::string folder = BottomPanel->edOutput->text().toStdString();
    // An empty output field opens nothing.
    if (!folder.empty() && FServices.Shell) FServices.Shell->Open(folder);
}

// The dialog starts at the folder typed in the field. Cancelling returns no value and leaves both
// the field and FFolders unchanged.
void TMainForm::BrowseOutputClick() {
    const std::optional<std::string> folder =
        FServices.Dialogs->SelectFolder("Select folder", BottomPanel->edOutput->text().toStdString());
    if (!folder) return;
    FFolders.OutputPath = *folder;
    BottomPanel->edOutput->setText(QString::fromStdString(*folder));
    BottomPanel->edOutput->setCursorPosition(0);
}

// ---- menus ---------------------------------------------------------------------------------------

void TMainForm::ThirdMenuItemClick() {
    // Without a parameter, the third menu item shows the log window. With one, it opens the named
    // program from the application folder and closes this window, even when no shell service is
    // present.
    if (!FEnvironment.Parameter) {
        if (FServices.LogForm) FServices.LogForm->ShowModal();
        return;
    }
    // "Switch Converter": the program the parameter names, beside this one, takes over.
    if (FServices.Shell) FServices.Shell->Open(FEnvironment.ApplicationFolder + *FEnvironment.Parameter);
    close();
}

void TMainForm::OpenWebPage(const std::string& AAddress) {
    if (FServices.Shell) FServices.Shell->Open(AAddress);
}

// ---- close ---------------------------------------------------------------------------------------

void TMainForm::closeEvent(QCloseEvent* AEvent) {
    // The window's own shutdown steps run before Qt finishes the close.
    FormClose();
    QMainWindow::closeEvent(AEvent);
}

void TMainForm::CloseFromOutside() {
    // A running conversion is stopped first, so closing does not wait on it.
    if (FConversion) FConversion->Stop();
    close();
}

// FClosed makes repeated closes harmless. Drops are refused and watching and folder adding stop
// before the settings are written, so nothing adds jobs while the list is being saved by the
// keeper's Close.
void TMainForm::FormClose() {
    if (FClosed) return;
    FClosed = true;
    setAcceptDrops(false);
    FFolderWatching.reset();
    if (FJobCommands) FJobCommands->StopAddingFolders();
    StopPreview();
    WriteSettings();
    if (FJobListKeeper) FJobListKeeper->Close();
}

// The setting is validated, shown, passed to the watcher and saved at once, instead of waiting for
// close.
void TMainForm::SimultaneousConversionsClick(int ASetting) {
    FSimultaneous = ValidSimultaneous(ASetting);
    Menus->ShowSimultaneous(FSimultaneous);
    if (FFolderWatching) FFolderWatching->SimultaneousChanged(FSimultaneous);
    if (std::unique_ptr<QSettings> store = FEnvironment.OpenSettingsStore())
        SaveSimultaneousConversions(*store, FSimultaneous);
}

// The menu checks are reset from the choices, then the choices are saved immediately.
void TMainForm::FolderChoicesClick(const TFolderChoices& AChoices) {
    FFolderChoices = AChoices;
    Menus->KeepFolderTree1->setChecked(AChoices.KeepTree);
    Menus->KeepDates1->setChecked(AChoices.KeepDates);
    if (std::unique_ptr<QSettings> store = FEnvironment.OpenSettingsStore()) SaveFolderChoices(*store, FFolderChoices);
}

// The dialog edits a copy of the list. Cancelling leaves FWatchFolders and the running watchers
// untouched; accepting saves the list and then applies it.
void TMainForm::WatchFoldersClick() {
    TWatchFoldersForm* form = FServices.WatchFoldersForm;
    if (!form) return;
    form->SelectFolder = [this](const std::string& ACaption, const std::string& AStart) {
        return FServices.Dialogs->SelectFolder(ACaption, AStart);
    };
    form->ShowProblem = [this](const std::string& AText) { FServices.Messages->ShowWarning(AText); };
    TWatchFolderList list = FWatchFolders;
    if (!form->ShowModal(list, FCatalogue, BottomPanel->edOutput->text().toStdString())) return;
    FWatchFolders = list;
    if (std::unique_ptr<QSettings> store = FEnvironment.OpenSettingsStore()) SaveWatchFolders(*store, FWatchFolders);
    ApplyWatchFolders(FWatchFolders);
}

void TMainForm::ApplyWatchFolders(const TWatchFolderList& AList) {
    if (FFolderWatching) FFolderWatching->Apply(AList);
}

// The title is rebuilt from all of FTitle each time, so progress, adding counts and watching
// counts appear together.
void TMainForm::ShowTitle() { setWindowTitle(QString::fromStdString(MainWindowTitle(FTitle))); }

// The output path is taken from the edit box and the snapshot folder from the preview, so edits
// made since start-up are saved.
void TMainForm::WriteSettings() {
    FFolders.OutputPath = BottomPanel->edOutput->text().toStdString();
    if (FPreview) FFolders.SnapshotFolder = FPreview->Snapshots().Folder;
    if (std::unique_ptr<QSettings> store = FEnvironment.OpenSettingsStore())
        SaveSettings(FFolders, FCatalogue, *store, FReporter);
}

}  // namespace vidorra
