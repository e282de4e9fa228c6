// Formats.dat in its stored (complemented) form: any bytes, read with the shipped profiles.
#include "FuzzCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    vidorra::fuzz::ReadCatalogueWith("Formats.dat", AData, ASize);
    return 0;
}
