/*
 * Builds the watch service's setup from the watch and convert arguments and the settings' choices,
 * runs the service inside a local event loop until a stop signal quits the loop, then stops the
 * service and reports success.
 */
#include "CliWatch.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <csignal>

#include "ActionHistory.h"
#include "CliCommands.h"
#include "CliConsole.h"
#include "CliSignals.h"
#include "FFDecode.h"
#include "WatchRecord.h"
#include "WatchService.h"

namespace vidorra::cli {

int RunWatch(const TWatchArguments& AArguments, TCatalogue& ACatalogue, const std::string& ADefaultOutputFolder,
             bool AKeepTree, bool AKeepDates, const std::string& ALibraryFolder, TErrorReporter& AReporter,
             std::ostream& AOut, std::ostream& AErr) {
    const TConvertArguments& convert = AArguments.Convert;
    const TFormatChoice choice = ChooseFormat(ACatalogue, convert.Profile, convert.Format);
    TConsoleMessages messages(AErr);
    TActionHistory history;
    // The decoder that --audio and --subtitles read a file's tracks with.
    TFFDecoder decoder;
    // The decoder's libraries load only when --audio or --subtitles choose tracks; otherwise the
    // decoder is passed on unloaded.
    if (convert.ChoosesTracks() && !decoder.LoadAVLib(ALibraryFolder)) {
        AErr << ConsoleLine("error", decoder.LastErrMsg());
        return ExitFailed;
    }

    TWatchSetup setup;
    // Relies on convert's Files holding at least one path, the folder to watch.
    setup.Folder = convert.Files.front();
    setup.OutputFolder = convert.OutputFolder.value_or(ADefaultOutputFolder);
    setup.Profile = choice.Profile;
    setup.Format = choice.Format;
    // A --keep-tree or --keep-dates given on the command line wins over the settings.
    setup.KeepTree = convert.KeepTree.value_or(AKeepTree);
    setup.KeepDates = convert.KeepDates.value_or(AKeepDates);
    setup.MoveToDone = AArguments.MoveToDone;
    setup.TakeExisting = AArguments.TakeExisting;
    setup.Simultaneous = convert.Jobs;
    setup.Settle = std::chrono::milliseconds(AArguments.SettleMilliseconds);
    setup.RecordFile = AArguments.Record.value_or("");
    setup.LibraryFolder = ALibraryFolder;
    // The closure holds references to locals of this function; the service lives in the same scope
    // and is stopped before they go.
    setup.ApplyJobSettings = [&](TVideoFile& AJob) {
        return ApplyFileSettings(convert, AJob, ACatalogue, decoder, messages);
    };

    TWatchService service(setup, ACatalogue, AReporter, history, messages);
    service.OnLine = [&](const std::string& ALine) {
        // rfind at position 0 tests for the "failed " prefix.
        std::ostream& stream = ALine.rfind("failed ", 0) == 0 ? AErr : AOut;
        stream << "vidorra-cli: watch: " << ALine << "\n" << std::flush;
    };
    QEventLoop loop;
    // Caught before Start, so a signal during start-up waits in the pipe and quits the loop as
    // soon as it runs.
    TStopSignals stopSignals;
    stopSignals.OnSignal = [&](int) { loop.quit(); };
    std::string error;
    if (!service.Start(error)) {
        AErr << ConsoleLine("error", error);
        return ExitFailed;
    }
    loop.exec();
    service.Stop();
    // Being stopped by a signal is the normal end of watching, hence success.
    return ExitConverted;
}

}  // namespace vidorra::cli
