// How vidorra-cli shows what the shared conversion code reports: messages and error reports go to
// the error stream, one line each, and are counted so that the exit status can tell.
#pragma once

#include <ostream>
#include <string>

#include "ErrorReporter.h"
#include "UserMessages.h"

namespace vidorra::cli {

// "vidorra-cli: " + AText, with every line break of the text kept on one line.
std::string ConsoleLine(const std::string& AKind, const std::string& AText);

class TConsoleMessages : public TUserMessages {
public:
    explicit TConsoleMessages(std::ostream& AErr) : FErr(AErr) {}
    void ShowInformation(const std::string& AText) override;
    void ShowWarning(const std::string& AText) override;
    void ShowError(const std::string& AText) override;
    // Printed as a warning; the command goes on.
    bool Confirm(const std::string& AText) override;
    int Errors() const { return FErrors; }

private:
    std::ostream& FErr;
    int FErrors = 0;
};

// Error reports with their code line mark, which a bug report names.
class TConsoleReporter : public TErrorReporter {
public:
    explicit TConsoleReporter(std::ostream& AErr) : FErr(AErr) {}
    void ReportError(const std::string& AMessage, const std::string& AMark) override;
    int Reports() const { return FReports; }

private:
    std::ostream& FErr;
    int FReports = 0;
};

}  // namespace vidorra::cli
