// convert --hosts: the batch's files spread over other machines through GNU parallel over SSH.
// Each file is a unit staged in a hidden folder in the output folder (CliHosts.h); each host is
// checked once (reachable, the same vidorra-cli, room for a file) and left out with one line when
// it fails; parallel runs the units, one at a time on each machine, and tries a unit whose host
// failed on another. A unit that parallel counts as done but whose output did not come back is
// run again in a further round on the hosts that still answer. Each output that comes back is
// moved here to the usual temporary name beside its final one and renamed into place
// (Src/FFmpegOutputFile.h), keeping the source's date when the run keeps dates. Ctrl+C and SIGTERM
// are handed to parallel, which stops every host's work; then every host's work folder of the run
// and the staging folder are removed. A run killed before it could clean up (parallel then stops
// with it) leaves them; the next run over those hosts or into that folder removes them, known by
// the id of the process that no longer runs.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "CliArguments.h"
#include "CliCommands.h"

namespace vidorra {
class TCatalogue;
}

namespace vidorra::cli {

// Runs APlan's jobs as units over AArguments' hosts; the exit status (ExitConverted, ExitFailed
// or ExitInterrupted). AOut gets a line for each output put in place, AErr the hosts left out
// and the failures.
int RunOnHosts(const TConvertArguments& AArguments, TConvertPlan& APlan, const TCatalogue& ACatalogue, std::ostream& AOut,
               std::ostream& AErr);

}  // namespace vidorra::cli
