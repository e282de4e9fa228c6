// A desktop shell that keeps what it was asked to open instead of opening it.
#pragma once

#include <string>
#include <vector>

#include "ErrorReport.h"

namespace vidorra::test {

class TRecordingShell : public TShell {
public:
    bool Open(const std::string& AAddress) override {
        Opened.push_back(AAddress);
        return true;
    }
    std::vector<std::string> Opened;
};

}  // namespace vidorra::test
