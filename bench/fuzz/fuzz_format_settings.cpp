// The format settings editor without its window: a format line (the catalogue's notation) fills
// the eight boxes as showing the window does, the user's typing and choices follow, then "OK"
// stores them into the format and estimates a job again. Input: the format line, then after a
// line feed the typed resolution, then after another line feed one byte per box choosing an item
// (255: the box as it was).
#include <cstdint>
#include <string>

#include "Catalogue.h"
#include "CatalogueText.h"
#include "ErrorReporter.h"
#include "FormatSettings.h"
#include "VideoFile.h"

namespace {

using namespace vidorra;

class TQuietReporter : public TErrorReporter {
public:
    void ReportError(const std::string&, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    const std::string input(reinterpret_cast<const char*>(AData), ASize);
    const std::size_t lineEnd = input.find('\n');
    const std::string line = input.substr(0, lineEnd);
    std::string typed;
    std::string choices;
    bool typedResolution = false;
    if (lineEnd != std::string::npos) {
        const std::size_t typedEnd = input.find('\n', lineEnd + 1);
        typed = input.substr(lineEnd + 1, typedEnd == std::string::npos ? std::string::npos : typedEnd - lineEnd - 1);
        typedResolution = true;
        if (typedEnd != std::string::npos) choices = input.substr(typedEnd + 1);
    }

    TQuietReporter reporter;
    TCatalogue catalogue("", reporter);
    TFormat format;
    ParseFormatLine(line, format);
    catalogue.ProfileList.push_back(TProfile{"Profile", "p", "icon", {format}});

    TSettingsBoxes boxes = SettingsOnShow(format);
    for (const std::string& label : boxes[sbVideoResolution].Labels)
        (void)IsValidResolution(ParseResolution(label));
    if (typedResolution) boxes[sbVideoResolution].Text = typed;
    for (std::size_t i = 0; i < choices.size() && i < sbCount; ++i) {
        const auto choice = static_cast<unsigned char>(choices[i]);
        TSettingBoxState& box = boxes.Boxes[i];
        if (choice == 255 || box.Labels.empty()) continue;
        box.Selected = choice % static_cast<int>(box.Labels.size());
        box.Text = box.Labels[static_cast<std::size_t>(box.Selected)];
    }

    TJobList jobs(1);
    jobs[0].TrimmedLength = 10000000;
    jobs[0].TimeEnd = 10000000;
    (void)StoreSettings(boxes, catalogue, jobs, reporter);
    return 0;
}
