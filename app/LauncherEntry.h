// The launcher's progress through the com.canonical.Unity.LauncherEntry signal on the session bus,
// which docks and task managers (Plasma's, Dash to Dock, Plank) read: the entry of the program's
// desktop file shows the run's progress. A signal needs no listener: without a bus or a dock
// nothing happens.
#pragma once

#include <QString>

#include <string>

#include "RunNotice.h"

class QDBusConnection;

namespace vidorra {

inline constexpr const char* LauncherEntryInterface = "com.canonical.Unity.LauncherEntry";
inline constexpr const char* LauncherEntryPath = "/com/canonical/unity/launcherentry/vidorra";

class TUnityLauncherEntry : public TLauncherProgress {
public:
    // ABusAddress empty: the session bus; otherwise the address of another bus (tests).
    explicit TUnityLauncherEntry(std::string ABusAddress = {});
    ~TUnityLauncherEntry() override;

    void SetProgress(int APercent) override;

    // "application://vidorra.desktop"
    static QString ApplicationUri();

private:
    QDBusConnection Bus() const;

    QString FConnectionName;
};

}  // namespace vidorra
