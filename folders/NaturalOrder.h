// The order in which files of a folder are added: names compared as people read them, so that
// "clip 2" comes before "clip 10" and "Season 9" before "Season 10". Runs of digits compare by
// their value (then by their length, so "01" follows "1"), other characters without regard to
// case (then with it, so that the order is total).
#pragma once

#include <string>

namespace vidorra {

// True when name A comes before name B.
bool NaturalNameLess(const std::string& A, const std::string& B);

}  // namespace vidorra
