// vidorra-cli: the catalogue, file information, black bars, conversion and watch folders from a terminal,
// a script or a service.
#include <QCoreApplication>
#include <QSettings>

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "ActionHistory.h"
#include "Catalogue.h"
#include "CliArguments.h"
#include "CliCommands.h"
#include "CliConsole.h"
#include "CliConversion.h"
#include "CliHostsRun.h"
#include "CliProgress.h"
#include "CliWatch.h"
#include "FFDecode.h"
#include "FFEncoder.h"
#include "FFUtils.h"
#include "FolderSettings.h"
#include "Settings.h"

using namespace vidorra;
using namespace vidorra::cli;

namespace {

// Loads the decoding libraries from the LibAV folder beside the application; on failure the
// component's own error is printed.
template <typename TComponent>
bool LoadLibraries(TComponent& AComponent) {
    if (AComponent.LoadAVLib(ApplicationFolder() + "LibAV")) return true;
    std::cerr << ConsoleLine("error", AComponent.LastErrMsg());
    return false;
}

// Redrawn in place on a terminal; plain lines, at most one a second, otherwise.
std::unique_ptr<TProgressView> MakeProgressView() {
    // The terminal's width is read from the same descriptor the block is drawn on.
    if (::isatty(STDOUT_FILENO)) return std::make_unique<TTerminalProgressView>(std::cout, TerminalColumns(STDOUT_FILENO));
    return std::make_unique<TPlainProgressView>(std::cout, std::chrono::seconds(1));
}

int Convert(TConvertArguments AArguments, TCatalogue& ACatalogue, const TUserFolders& AFolders,
            const TFolderChoices& AChoices, TConsoleReporter& AReporter) {
    // The settings' choices fill in only what the command line left unset.
    if (!AArguments.KeepTree) AArguments.KeepTree = AChoices.KeepTree;
    if (!AArguments.KeepDates) AArguments.KeepDates = AChoices.KeepDates;
    // The encoder's own decoder probes the files, as in the main window.
    TFFEncoder encoder;
    encoder.SetVerbose(-1);
    if (!LoadLibraries(encoder)) return ExitFailed;
    TActionHistory history;
    TConsoleMessages messages(std::cerr);
    auto plan = PlanConversion(AArguments, ACatalogue, AFolders.OutputPath, encoder.Decoder(), history, messages);
    if (!plan) return ExitFailed;
    // With --hosts the plan's jobs run on the other machines instead of the local encoder.
    if (!AArguments.Hosts.empty()) {
        const int status = RunOnHosts(AArguments, *plan, ACatalogue, std::cout, std::cerr);
        // A run in which every job converted still fails when the plan left files out.
        return status == ExitConverted && plan->LeftOut > 0 ? ExitFailed : status;
    }

    const std::unique_ptr<TProgressView> view = MakeProgressView();
    TConsoleConversion conversion(encoder, ACatalogue, AReporter, history, messages, *view, std::cerr);
    const int status = conversion.Run(*plan);
    // The files left out of the run failed too.
    return status == ExitConverted && plan->LeftOut > 0 ? ExitFailed : status;
}

int Run(const TArguments& AArguments, int argc, char** argv) {
    QCoreApplication application(argc, argv);  // settings, standard folders, the engine's thread hand-over
    TConsoleReporter reporter(std::cerr);
    // Information and black bars need only the decoder and return before the catalogue and
    // settings are opened.
    if (AArguments.Command == TCommand::cmInfo) {
        TFFDecoder decoder;
        if (!LoadLibraries(decoder)) return ExitFailed;
        return PrintFileInfo(AArguments.InfoFile, decoder, std::cout, std::cerr);
    }
    if (AArguments.Command == TCommand::cmDetectBars) {
        TFFDecoder decoder;
        if (!LoadLibraries(decoder)) return ExitFailed;
        return PrintBars(AArguments.BarsFile, std::cout, std::cerr);
    }

    TCatalogue catalogue(CatalogueFolder(ApplicationFolder()), reporter);
    TUserFolders folders;
    const auto store = OpenSettingsStore();
    LoadCatalogue(catalogue, folders, *store);
    if (AArguments.Command == TCommand::cmList) {
        PrintCatalogue(catalogue, std::cout);
        // Listing succeeds only when loading the catalogue reported no problem.
        return reporter.Reports() == 0 ? ExitConverted : ExitFailed;
    }
    const TFolderChoices choices = LoadFolderChoices(*store);
    if (AArguments.Command == TCommand::cmWatch)
        return RunWatch(AArguments.Watch, catalogue, folders.OutputPath, choices.KeepTree, choices.KeepDates,
                        ApplicationFolder() + "LibAV", reporter, std::cout, std::cerr);
    // Every other command converts.
    return Convert(AArguments.Convert, catalogue, folders, choices, reporter);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // argv[0] is the program's name, so parsing starts after it.
        const TArguments arguments = ParseArguments(std::vector<std::string>(argv + 1, argv + argc));
        switch (arguments.Command) {
            case TCommand::cmHelp:
                std::cout << UsageText();
                return ExitConverted;
            case TCommand::cmVersion:
                std::cout << VersionText();
                return ExitConverted;
            default:
                return Run(arguments, argc, argv);
        }
    } catch (const EUsageError& e) {
        // The usage handler comes before the general one, so usage errors get ExitUsage and the
        // hint, and any other exception ExitFailed.
        std::cerr << ConsoleLine("", e.what()) << "Try 'vidorra-cli --help' for the usage.\n";
        return ExitUsage;
    } catch (const std::exception& e) {
        std::cerr << ConsoleLine("error", e.what());
        return ExitFailed;
    }
}
