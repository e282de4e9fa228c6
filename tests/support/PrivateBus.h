// A message bus (dbus-daemon) of the test's own, ended with the test: D-Bus clients are pointed at
// its address instead of the system's or the session's bus.
#pragma once

#include <QProcess>

#include <string>

#include "TestSupport.h"

namespace vidorra::test {

class TPrivateBus {
public:
    TPrivateBus();
    ~TPrivateBus();
    TPrivateBus(const TPrivateBus&) = delete;
    TPrivateBus& operator=(const TPrivateBus&) = delete;

    // Empty when the daemon did not start.
    const std::string& Address() const { return FAddress; }

private:
    TTempDir FDir;
    QProcess FDaemon;
    std::string FAddress;
};

}  // namespace vidorra::test
