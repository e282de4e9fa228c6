// The catalogue as the program reads it at start-up, from a folder holding one fuzzed file and
// the shipped other one: profiles, formats, distribution, the current format, then everything
// the later steps read out of each format (choice lists, option text, numbers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vidorra::fuzz {

// AFuzzedFile "Profiles.dat" or "Formats.dat" (the stored, complemented form).
void ReadCatalogueWith(const std::string& AFuzzedFile, const std::uint8_t* AData, std::size_t ASize);

}  // namespace vidorra::fuzz
