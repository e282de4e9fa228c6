/*
 * Each message becomes one line on the error stream, flushed at once: the program's prefix, an
 * optional kind, then the text. Errors and error reports are counted, and every confirmation
 * prints as a warning and answers yes.
 */
#include "CliConsole.h"

namespace vidorra::cli {

std::string ConsoleLine(const std::string& AKind, const std::string& AText) {
    std::string text;
    // Carriage returns are dropped and line feeds become spaces, so "a\r\nb" gives "a b" and the
    // message stays on one console line.
    for (char c : AText) {
        if (c == '\r') continue;
        text += c == '\n' ? ' ' : c;
    }
    return "vidorra-cli: " + (AKind.empty() ? std::string() : AKind + ": ") + text + "\n";
}

void TConsoleMessages::ShowInformation(const std::string& AText) { FErr << ConsoleLine("", AText) << std::flush; }

void TConsoleMessages::ShowWarning(const std::string& AText) { FErr << ConsoleLine("warning", AText) << std::flush; }

void TConsoleMessages::ShowError(const std::string& AText) {
    ++FErrors;
    FErr << ConsoleLine("error", AText) << std::flush;
}

bool TConsoleMessages::Confirm(const std::string& AText) {
    FErr << ConsoleLine("warning", AText + " Yes: vidorra-cli goes on.") << std::flush;
    return true;
}

void TConsoleReporter::ReportError(const std::string& AMessage, const std::string& AMark) {
    ++FReports;
    FErr << ConsoleLine("error", AMessage + " [" + AMark + "]") << std::flush;
}

}  // namespace vidorra::cli
