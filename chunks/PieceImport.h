// Pieces of a job made on another machine: a run there converted some of the job's chunks into a
// work folder of its own (vidorra-cli convert --only-chunks), which came back here; its finished
// pieces join this machine's work folder of the same job, so that the next run here goes on from
// them and only converts what is left (or only joins). Pieces made with other settings, or cut
// otherwise, are refused: they would not join.
#pragma once

#include <string>

#include "ResumeRecord.h"

namespace vidorra {

// Moves the finished pieces recorded in AFromFolder into AToFolder (the work folder of the job
// here, WorkFolderFor), adding them to its record, which is made for ASource (the job's source on
// this machine) when there is none yet. A piece AToFolder already has is kept as it is. False with
// AError when a record cannot be read or written, when AToFolder is held by a running conversion,
// or when the two records differ in settings or chunks.
bool ImportPieces(const std::string& AFromFolder, const std::string& AToFolder, const TSourceIdentity& ASource,
                  std::string& AError);

}  // namespace vidorra
