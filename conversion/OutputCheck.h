// What a task that did not run to its end leaves behind. The engine deletes an output left at
// 0 bytes; a stop before the first packet, or a failure before the file was finished, can still
// leave a container header without a single packet, or a file the libraries cannot open. Such a
// file holds nothing the user can play and is removed; a stopped task's shortened but playable
// output is kept.
#pragma once

#include <string>

namespace vidorra {

// True when the libraries open AFileName and read at least one packet from it. Needs the format
// library bound (the encoder's library set).
bool HoldsMedia(const std::string& AFileName);

// Removes AFileName when it is a regular file that holds no media; true when it was removed.
bool RemoveOutputWithoutMedia(const std::string& AFileName);

}  // namespace vidorra
