// What the program's command line asks for: the files to add to the job list (every argument that
// names an existing file, as a file manager's "Open with" passes them) and the program's one
// optional parameter (the first argument that is not such a file; it decides the third menu's
// role). Without widgets: the program's entry and its tests use it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vidorra {

struct TCommandLine {
    std::vector<std::string> Files;         // absolute and clean, in the order given
    std::optional<std::string> Parameter;   // as given
};

// AArguments: the arguments after the program's name. Relative names are taken from
// AWorkingFolder, so that the files still name the same after a hand-over to a running instance.
// A "file:" address counts as the local file it names.
TCommandLine ParseCommandLine(const std::vector<std::string>& AArguments, const std::string& AWorkingFolder);

}  // namespace vidorra
