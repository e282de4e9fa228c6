// The catalogue's choice lists (the eight value$label lists of a format), with the integer
// conversion the conversion building applies to the values. The settings editor's use of them
// (and of resolution texts) is fuzz_format_settings.
#include <cstdint>
#include <string>

#include "Catalogue.h"
#include "CatalogueText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    using namespace vidorra;
    const std::string text(reinterpret_cast<const char*>(AData), ASize);
    const TChoiceList list = ParseChoiceList(text);
    for (const std::string& value : list.Values)
        if (IsIntegerText(value)) (void)TextToInt(value);
    for (const std::string& label : list.Labels) (void)TrimText(label);
    // A choice list as an attribute of a format line reads back the same way.
    TFormat format;
    ParseFormatLine("<format id=\"x\" name=\"y\" resolutions=\"" + text + "\" />", format);
    (void)ParseChoiceList(format.Resolutions);
    return 0;
}
