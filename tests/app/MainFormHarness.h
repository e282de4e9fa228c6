// The main window with its windows and services, as the application creates them, but with
// recording stand-ins for the error reporter, the messages, the dialogs and the desktop shell, a
// private settings file and documents folder, and the skin and catalogue the build wrote.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AboutForm.h"
#include "ClipForm.h"
#include "ConvForm.h"
#include "ConversionEnd.h"
#include "ConversionTestSupport.h"
#include "CropForm.h"
#include "TracksForm.h"
#include "ErrorReport.h"
#include "FileDialogs.h"
#include "FileInfoForm.h"
#include "LogForm.h"
#include "LoggerHistory.h"
#include "MainForm.h"
#include "ProForm.h"
#include "RecordingReporter.h"
#include "RecordingShell.h"
#include "RunNotice.h"
#include "SettingsForm.h"
#include "TestSupport.h"

namespace vidorra::test {

// Keeps the power-off requests instead of turning the computer off.
class TRecordingPowerOff : public TPowerOff {
public:
    void PowerOff() override {
        ++Calls;
        if (OnPowerOff) OnPowerOff();
    }
    int Calls = 0;
    std::function<void()> OnPowerOff;
};

// Answers the dialogs with what the test put in, and keeps what they were asked.
class TScriptedDialogs : public TFileDialogs {
public:
    std::vector<std::string> OpenFiles(const std::string& ATitle, const std::string& AFilterText,
                                       const std::string& AStartFolder) override {
        Asked.push_back({ATitle, AFilterText, AStartFolder});
        return std::exchange(NextFiles, {});
    }
    std::optional<std::string> SelectFolder(const std::string& ATitle, const std::string& AStartFolder) override {
        Asked.push_back({ATitle, "", AStartFolder});
        return std::exchange(NextFolder, std::nullopt);
    }
    struct TAsked {
        std::string Title, Filter, StartFolder;
    };
    std::vector<TAsked> Asked;
    std::vector<std::string> NextFiles;
    std::optional<std::string> NextFolder;
};

struct THarnessOptions {
    std::optional<std::string> Parameter;
    std::string SkinFolder;     // empty: the skin the build wrote
    std::string LibraryFolder;  // empty: none beside the program (the system's libraries)
    // Called whenever the window opens its settings store (at start-up and at close).
    std::function<void()> OnOpenSettings;
    // The settings file the window reads at start-up and writes at close; empty: one in the
    // harness's own temporary folder. A second harness given the first one's file starts as the
    // program does after a restart.
    std::string SettingsFile;
    // The saved job list, likewise: empty, one in the harness's own folder.
    std::string JobListFile;
    // How the restored jobs' sources are checked (empty: as the program does).
    std::function<bool(const std::string& ASource)> CheckRestoredSource;
    // The desktop's notice at the end of a run and the launcher's progress (none: not told).
    TDesktopNotifier* Notifier = nullptr;
    TLauncherProgress* Launcher = nullptr;
};

class TMainFormHarness {
public:
    explicit TMainFormHarness(const THarnessOptions& AOptions = {});
    ~TMainFormHarness();

    TMainForm& Form() { return *FForm; }
    TActionHistory& History() { return ActionHistory; }
    const std::string& SettingsFile() const { return FSettingsFile; }
    const std::string& JobListFile() const { return FJobListFile; }

    // Drops AFiles on the window as the window system does, and waits until they were added.
    void Drop(const std::vector<std::string>& AFiles);
    // The text of a grid cell (row from 1).
    std::string Cell(int ARow, int AColumn);
    // The text of the action history's last line, after its time and "-> " (empty: no line).
    std::string LastHistoryText();
    // Makes the first format titled ATitle the current one (what the profile chooser does), so that
    // files added from now on get it; fails the test when the catalogue has no such format.
    TFormat& UseFormat(const std::string& ATitle);

    TTempDir Temp;
    TRecordingReporter Reporter;
    TRecordingMessages Messages;
    TRecordingShell Shell;
    TScriptedDialogs Dialogs;
    TRecordingPowerOff PowerOff;
    TLoggerHistory LoggerHistory;
    TActionHistory ActionHistory;
    TMainFormServices Services;
    std::unique_ptr<Tproform> ProForm;
    std::unique_ptr<Tsettingsform> SettingsForm;
    std::unique_ptr<TLogForm> LogForm;
    std::unique_ptr<TAboutForm> AboutForm;
    std::unique_ptr<TFileInfoForm> FileInfoForm;
    std::unique_ptr<TConvForm> ConvForm;
    std::unique_ptr<TCropForm> CropForm;
    std::unique_ptr<TClipForm> ClipForm;
    std::unique_ptr<TTracksForm> TracksForm;

private:
    std::string FSettingsFile;
    std::string FJobListFile;
    std::unique_ptr<TMainForm> FForm;
};

}  // namespace vidorra::test
