// Powering the computer off through systemd-logind (its PowerOff call on the system bus), the
// Linux counterpart of the forced shutdown after a conversion. Never used by tests except against
// a private bus.
#pragma once

#include <string>

#include "ConversionEnd.h"

namespace vidorra {

class TLogindPowerOff : public TPowerOff {
public:
    // ABusAddress empty: the system bus; otherwise the address of another bus (tests).
    explicit TLogindPowerOff(std::string ABusAddress = {}) : FBusAddress(std::move(ABusAddress)) {}
    // Asks logind to power off without interactive authorisation; raises std::runtime_error with
    // the bus's text when the bus cannot be reached or logind refuses.
    void PowerOff() override;

private:
    std::string FBusAddress;
};

}  // namespace vidorra
