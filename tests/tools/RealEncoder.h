// The engine's encoder behind the conversion building's interface, in a unit of its own: the
// encoder's headers and the player's cannot meet in one source file (both name their hook event
// types alike).
#pragma once

#include <memory>

#include "ConversionEncoder.h"

namespace vidorra::test {

// A TFFEncoder with its adapter, quiet on the console; the adapter's events are the encoder's.
std::unique_ptr<TConversionEncoder> MakeRealEncoder();

}  // namespace vidorra::test
