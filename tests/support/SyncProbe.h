// Where the flashes and the clicks of a synchronisation clip land in a converted file, as a player
// decodes it: each picture at its presentation time, each sample at its frame's time plus its place.
#pragma once

#include <string>
#include <vector>

namespace vidorra::test {

// Seconds at which the picture turns bright (mean luma above half scale after a dark picture).
std::vector<double> FlashTimes(const std::string& AFileName);
// Seconds at which the sound turns loud (a sample above 0.3 of full scale after 0.5 s of quiet).
std::vector<double> ClickTimes(const std::string& AFileName);
// Each click less the flash of the same rank (seconds); empty when the counts differ.
std::vector<double> ClickOffsets(const std::vector<double>& AFlashes, const std::vector<double>& AClicks);

}  // namespace vidorra::test
