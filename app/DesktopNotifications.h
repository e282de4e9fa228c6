// Desktop notifications through the freedesktop.org notification service
// (org.freedesktop.Notifications on the session bus). Nothing here waits for the service: without
// one (or without a session bus) a notice is simply not shown. The notice's action opens its
// folder (OnOpenFolder); a click on the notice itself brings the program forward (OnActivate).
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <string>

#include "RunNotice.h"

class QDBusConnection;

namespace vidorra {

inline constexpr const char* NotificationsService = "org.freedesktop.Notifications";
inline constexpr const char* NotificationsPath = "/org/freedesktop/Notifications";
inline constexpr const char* NotificationsInterface = "org.freedesktop.Notifications";
// The desktop entry the notices and the launcher's progress belong to.
inline constexpr const char* DesktopEntryName = "vidorra";

// The session bus: the desktop session names it (DBUS_SESSION_BUS_ADDRESS, or the socket "bus" in
// the user's runtime folder). Without it the program asks for none: no bus is started for it.
QDBusConnection SessionBus();

class TFreedesktopNotifications : public QObject, public TDesktopNotifier {
    Q_OBJECT
public:
    // ABusAddress empty: the session bus; otherwise the address of another bus (tests).
    explicit TFreedesktopNotifications(std::string ABusAddress = {});
    ~TFreedesktopNotifications() override;

    void Notify(const TDesktopNotice& ANotice) override;

    std::function<void(const std::string& AFolder)> OnOpenFolder;
    std::function<void()> OnActivate;

private slots:
    void ActionInvoked(uint AId, const QString& AKey);
    void NotificationClosed(uint AId, uint AReason);

private:
    QDBusConnection Bus() const;

    QString FConnectionName;  // a private connection's name; empty on the session bus
    bool FListening = false;
    std::map<uint, std::string> FShown;  // the folders of the notices on the desktop, by id
    uint FLastId = 0;                    // the last notice, replaced by the next one
};

}  // namespace vidorra
