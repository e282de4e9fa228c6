// What the probe finds in an output of vidorra-cli: the container, the stream of a kind and the
// time a player plays.
#pragma once

#include <string>

#include "../Src/FFmpegEngineTestSupport.h"

namespace vidorra::test {

// The name of the demuxer that opens AFileName ("" when none does).
std::string ContainerOf(const std::string& AFileName);

// Seconds a player plays: from the earliest start of a stream as the demuxer gives it (which
// leaves out what an edit list hides, such as an audio encoder's priming) to the latest end of a
// packet.
double PlayedSeconds(const std::string& AFileName, const TProbe& AProbe);

const TProbedStream* StreamOfType(const TProbe& AProbe, AVMediaType AType);

}  // namespace vidorra::test
