// vidorra-cli: the catalogue, file information and conversion from a terminal or a script.
#include <QCoreApplication>
#include <QSettings>

#include <iostream>
#include <string>
#include <vector>

#include "ActionHistory.h"
#include "Catalogue.h"
#include "CliArguments.h"
#include "CliCommands.h"
#include "CliConsole.h"
#include "ConversionBuilder.h"
#include "FFDecode.h"
#include "FFUtils.h"
#include "NoEngineEncoder.h"
#include "Settings.h"

using namespace vidorra;
using namespace vidorra::cli;

namespace {

bool LoadLibraries(TCustomDecoder& ADecoder) {
    if (ADecoder.LoadAVLib(ApplicationFolder() + "LibAV")) return true;
    std::cerr << ConsoleLine("error", ADecoder.LastErrMsg());
    return false;
}

int Convert(const TConvertArguments& AArguments, TCatalogue& ACatalogue, const TUserFolders& AFolders,
            TConsoleReporter& AReporter) {
    TFFDecoder decoder;
    if (!LoadLibraries(decoder)) return ExitFailed;
    TActionHistory history;
    TConsoleMessages messages(std::cerr);
    const auto plan = PlanConversion(AArguments, ACatalogue, AFolders.OutputPath, decoder, history, messages);
    if (!plan) return ExitFailed;

    TConversionState state;
    TNoEngineEncoder encoder;
    TConversionBuilder builder(state, encoder, AReporter, history, messages);
    if (!builder.BuildConversion(plan->Jobs, ACatalogue, plan->Choices)) return ExitFailed;
    // Only an encoder that accepts the tasks gets here; following the run (progress, Ctrl+C and
    // the tasks' results) comes with the engine's encoder.
    std::cerr << ConsoleLine("error", TNoEngineEncoder::Reason);
    return ExitFailed;
}

int Run(const TArguments& AArguments, int argc, char** argv) {
    QCoreApplication application(argc, argv);  // settings, standard folders, the engine's thread hand-over
    TConsoleReporter reporter(std::cerr);
    if (AArguments.Command == TCommand::cmInfo) {
        TFFDecoder decoder;
        if (!LoadLibraries(decoder)) return ExitFailed;
        return PrintFileInfo(AArguments.InfoFile, decoder, std::cout, std::cerr);
    }

    TCatalogue catalogue(CatalogueFolder(ApplicationFolder()), reporter);
    TUserFolders folders;
    const auto store = OpenSettingsStore();
    LoadCatalogue(catalogue, folders, *store);
    if (AArguments.Command == TCommand::cmList) {
        PrintCatalogue(catalogue, std::cout);
        return reporter.Reports() == 0 ? ExitConverted : ExitFailed;
    }
    return Convert(AArguments.Convert, catalogue, folders, reporter);
}

}  // namespace

int main(int argc, char** argv) {
    try {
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
        std::cerr << ConsoleLine("", e.what()) << "Try 'vidorra-cli --help' for the usage.\n";
        return ExitUsage;
    } catch (const std::exception& e) {
        std::cerr << ConsoleLine("error", e.what());
        return ExitFailed;
    }
}
