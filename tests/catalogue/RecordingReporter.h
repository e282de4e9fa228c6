// A reporter that keeps every report instead of showing a window.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ErrorReporter.h"

namespace vidorra::test {

class TRecordingReporter : public TErrorReporter {
public:
    void ReportError(const std::string& AMessage, const std::string& AMark) override {
        Reports.emplace_back(AMessage, AMark);
    }
    std::vector<std::pair<std::string, std::string>> Reports;
};

}  // namespace vidorra::test
