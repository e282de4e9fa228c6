// Profiles.dat: any bytes, read with the shipped formats.
#include "FuzzCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    vidorra::fuzz::ReadCatalogueWith("Profiles.dat", AData, ASize);
    return 0;
}
