// vidorra-cli watch: a watch folder from a terminal or a service (see data/vidorra-watch.service):
// the shared watcher (folders/WatchService.h) with convert's format and per-file options, its
// lines on the output ("failed" lines on the error stream), until SIGINT or SIGTERM stops it.
#pragma once

#include <ostream>
#include <string>

#include "CliArguments.h"

namespace vidorra {
class TCatalogue;
class TErrorReporter;
struct TUserFolders;
}  // namespace vidorra

namespace vidorra::cli {

// Watches until stopped; ExitConverted when stopped by a signal, ExitFailed when watching could
// not start. ADefaultOutputFolder serves without -o; AKeepTree and AKeepDates are the settings'
// choices, which --keep-tree and --keep-dates override.
int RunWatch(const TWatchArguments& AArguments, TCatalogue& ACatalogue, const std::string& ADefaultOutputFolder,
             bool AKeepTree, bool AKeepDates, const std::string& ALibraryFolder, TErrorReporter& AReporter,
             std::ostream& AOut, std::ostream& AErr);

}  // namespace vidorra::cli
