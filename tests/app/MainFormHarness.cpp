/*
 * Builds the main window the way the application does, but with the harness's own recording
 * services, folders and settings file, so tests can drive it without a desktop. The constructor
 * fills a TMainFormEnvironment, creates the main form, then creates each child window as the
 * form's child and stores it in Services before FormCreate runs. The destructor undoes this in a
 * fixed order. Drop, Cell, LastHistoryText and UseFormat act on the live form and its job model
 * between those two points.
 */
#include "MainFormHarness.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QSettings>
#include <QUrl>

#include <filesystem>

#include "JobListModel.h"
#include "WidgetTestApplication.h"

namespace vidorra::test {

// Temp is declared before FSettingsFile and FJobListFile, so it already exists when these defaults
// call Temp.File.
TMainFormHarness::TMainFormHarness(const THarnessOptions& AOptions)
    : FSettingsFile(AOptions.SettingsFile.empty() ? Temp.File("Vidorra.conf") : AOptions.SettingsFile),
      FJobListFile(AOptions.JobListFile.empty() ? Temp.File("data/joblist.json") : AOptions.JobListFile) {
    // Comes before any window is made.
    WidgetTestApplication();
    TMainFormEnvironment environment;
    environment.ApplicationFolder = BinDir() + "/";
    environment.SkinFolder = AOptions.SkinFolder.empty() ? SkinFolder(environment.ApplicationFolder) : AOptions.SkinFolder;
    environment.DataFolder = CatalogueFolder(environment.ApplicationFolder);
    environment.LibraryFolder = AOptions.LibraryFolder.empty() ? Temp.File("LibAV") : AOptions.LibraryFolder;
    environment.DocumentsFolder = Temp.File("Documents");
    environment.VideosFolder = Temp.File("Videos");
    environment.TemporaryFolder = Temp.Path() + "/";
    environment.Parameter = AOptions.Parameter;
    environment.JobListFile = FJobListFile;
    environment.CheckRestoredSource = AOptions.CheckRestoredSource;
    const std::string settings = SettingsFile();
    // The lambda holds its own copy of the path, so every open, at start-up and at close, reads
    // and writes the same file, and the test's hook runs first.
    environment.OpenSettingsStore = [settings, onOpen = AOptions.OnOpenSettings] {
        if (onOpen) onOpen();
        return std::make_unique<QSettings>(QString::fromStdString(settings), QSettings::IniFormat);
    };
    // The players' SDL copies go to a runtime folder of this test's own.
    std::filesystem::create_directory(Temp.File("runtime"));
    // Owner-only access, the mode a runtime folder is expected to have.
    std::filesystem::permissions(Temp.File("runtime"), std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", Temp.File("runtime").c_str(), 1);
    std::filesystem::create_directories(environment.DocumentsFolder);
    std::filesystem::create_directories(environment.VideosFolder);

    Services.Reporter = &Reporter;
    Services.Shell = &Shell;
    Services.Dialogs = &Dialogs;
    Services.Messages = &Messages;
    Services.LoggerHistory = &LoggerHistory;
    Services.Notifier = AOptions.Notifier;
    Services.Launcher = AOptions.Launcher;
    // Kept before environment is moved into the form, which leaves its SkinFolder no longer usable
    // here.
    const std::string skinFolder = environment.SkinFolder;
    FForm = std::make_unique<TMainForm>(std::move(environment), Services);
    TSkin skin(skinFolder);
    skin.LoadDescription();
    // Every child window is parented to the main form, so the form has to exist first.
    ProForm = std::make_unique<Tproform>(FForm->Catalogue(), skin, FForm->Reporter(), FForm.get());
    SettingsForm = std::make_unique<Tsettingsform>(FForm->Catalogue(), FForm->Reporter(), FForm.get());
    LogForm = std::make_unique<TLogForm>(ActionHistory, FForm.get());
    AboutForm = std::make_unique<TAboutForm>(TAboutLinks(), FForm.get());
    FileInfoForm = std::make_unique<TFileInfoForm>(FForm.get());
    ConvForm = std::make_unique<TConvForm>(FForm.get());
    Services.ConvForm = ConvForm.get();
    Services.PowerOff = &PowerOff;
    Services.LogForm = LogForm.get();
    Services.AboutForm = AboutForm.get();
    Services.FileInfoForm = FileInfoForm.get();
    Services.ProfileChooser = ProForm.get();
    Services.SettingsEditor = SettingsForm.get();
    CropForm = std::make_unique<TCropForm>(Reporter, ActionHistory, FForm->PlayerFolders(), FForm.get());
    Services.CropForm = CropForm.get();
    ClipForm = std::make_unique<TClipForm>(FForm->Catalogue(), Reporter, ActionHistory, Messages,
                                           FForm->PlayerFolders(), FForm.get());
    Services.ClipForm = ClipForm.get();
    TracksForm = std::make_unique<TTracksForm>(FForm.get());
    Services.TracksForm = TracksForm.get();
    // Runs last, once every child window and service pointer is in place.
    FForm->FormCreate();
}

// FForm->Shutdown runs first, and each child is reset before FForm, so no child outlives its
// parent.
TMainFormHarness::~TMainFormHarness() {
    // The child windows belong to the main window; they go before it, once.
    FForm->Shutdown();
    ClipForm.reset();  // its player stops before the history it writes to goes
    ConvForm.reset();
    CropForm.reset();
    TracksForm.reset();
    FileInfoForm.reset();
    AboutForm.reset();
    LogForm.reset();
    SettingsForm.reset();
    ProForm.reset();
    FForm.reset();
}

void TMainFormHarness::Drop(const std::vector<std::string>& AFiles) {
    QMimeData data;
    QList<QUrl> urls;
    for (const std::string& file : AFiles) urls << QUrl::fromLocalFile(QString::fromStdString(file));
    data.setUrls(urls);
    const QPoint at(400, 200);
    // A drag-enter is sent before the drop, the order a real drag takes.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FForm.get(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(FForm.get(), &drop);
    // Counted after the drop is sent, because the files are only added later from the event loop.
    const std::size_t before = FForm->Jobs().size();
    // The files are added from the event loop, once the drop was answered.
    PumpUntil([&] { return FForm->Jobs().size() >= before + AFiles.size() || !Messages.Shown.empty(); },
              std::chrono::seconds(20));
    // A short extra pump lets events that follow the addition be handled.
    PumpUntil([] { return false; }, std::chrono::milliseconds(20));
}

std::string TMainFormHarness::Cell(int ARow, int AColumn) {
    // Rows here count from 1: Cell(1, 0) reads model row 0, column 0.
    const QModelIndex index = FForm->JobModel->index(ARow - 1, AColumn);
    return FForm->JobModel->data(index).toString().toStdString();
}

std::string TMainFormHarness::LastHistoryText() {
    const std::vector<std::string> lines = History().Lines();
    if (lines.empty()) return {};
    // A line such as "<time> -> Added 2 files" gives "Added 2 files"; a line without "-> " comes
    // back whole.
    const std::size_t arrow = lines.back().find("-> ");
    return arrow == std::string::npos ? lines.back() : lines.back().substr(arrow + 3);
}

TFormat& TMainFormHarness::UseFormat(const std::string& ATitle) {
    TCatalogue& catalogue = FForm->Catalogue();
    // Profiles are searched in order, then their formats, and the first title that matches wins.
    for (std::size_t profile = 0; profile < catalogue.ProfileList.size(); ++profile) {
        std::vector<TFormat>& formats = catalogue.ProfileList[profile].Formats;
        for (std::size_t format = 0; format < formats.size(); ++format)
            if (formats[format].Title == ATitle) {
                catalogue.CurrentProfileIndex = static_cast<int>(profile);
                catalogue.CurrentFormatIndex = static_cast<int>(format);
                return formats[format];
            }
    }
    ADD_FAILURE() << "no format \"" << ATitle << "\" in the catalogue";
    // A static object, so the returned reference stays valid; every failed lookup shares it.
    static TFormat none;
    return none;
}

}  // namespace vidorra::test
