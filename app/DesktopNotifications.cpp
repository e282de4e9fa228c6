/*
 * Sends notices to the freedesktop notification service with asynchronous Notify calls and
 * remembers each returned id with the notice's folder. The service's ActionInvoked signal then
 * opens that folder or brings the program forward, and NotificationClosed forgets the id. The bus
 * is the session bus, or a private connection opened by address in the constructor and closed in
 * the destructor. The two signals are subscribed on the first Notify that finds a connected bus.
 */
#include "DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

namespace vidorra {

namespace {
// A reply later than this counts as an error: that notice's id is not recorded.
constexpr int CallTimeoutMs = 10000;
}  // namespace

QDBusConnection SessionBus() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // With neither the address variable nor the runtime folder's "bus" socket, a connection that
    // was never opened is returned, so isConnected is false and no bus is started.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        (runtime.isEmpty() || !QFileInfo(runtime + QStringLiteral("/bus")).exists()))
        return QDBusConnection(QStringLiteral("vidorra-no-session-bus"));  // never connected
    return QDBusConnection::sessionBus();
}

TFreedesktopNotifications::TFreedesktopNotifications(std::string ABusAddress) {
    if (ABusAddress.empty()) return;
    // Built from this object's address, so two live objects never share a private connection.
    FConnectionName = QStringLiteral("vidorra-notifications-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    QDBusConnection::connectToBus(QString::fromStdString(ABusAddress), FConnectionName);
}

TFreedesktopNotifications::~TFreedesktopNotifications() {
    if (!FConnectionName.isEmpty()) QDBusConnection::disconnectFromBus(FConnectionName);
}

QDBusConnection TFreedesktopNotifications::Bus() const {
    return FConnectionName.isEmpty() ? SessionBus() : QDBusConnection(FConnectionName);
}

void TFreedesktopNotifications::Notify(const TDesktopNotice& ANotice) {
    QDBusConnection bus = Bus();
    if (!bus.isConnected()) return;  // no session bus: no notices, and no error
    if (!FListening) {
        const QString service = QString::fromLatin1(NotificationsService);
        const QString path = QString::fromLatin1(NotificationsPath);
        const QString interface = QString::fromLatin1(NotificationsInterface);
        bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                    SLOT(ActionInvoked(uint, QString)));
        bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                    SLOT(NotificationClosed(uint, uint)));
        FListening = true;
    }
    QStringList actions;
    // Actions come as key and label pairs; "default" is the key for a click on the notice itself,
    // offered only when OnActivate is set.
    if (OnActivate) actions << QStringLiteral("default") << QStringLiteral("Show Vidorra");
    if (!ANotice.Folder.empty()) actions << QString::fromLatin1(OpenFolderActionKey) << QString::fromLatin1(OpenFolderActionLabel);
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(DesktopEntryName));
    hints.insert(QStringLiteral("category"),
                 ANotice.Failure ? QStringLiteral("transfer.error") : QStringLiteral("transfer.complete"));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(1)));  // normal
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(NotificationsService),
                                                       QString::fromLatin1(NotificationsPath),
                                                       QString::fromLatin1(NotificationsInterface), QStringLiteral("Notify"));
    // Notify's arguments in order: application name, the id to replace (FLastId, so each notice
    // replaces the previous one; 0 asks for a new one), icon, summary, body, actions, hints, and
    // -1 for the server's default expiry.
    call << QStringLiteral("Vidorra") << FLastId << QString::fromLatin1(DesktopEntryName)
         << QString::fromStdString(ANotice.Summary) << QString::fromStdString(ANotice.Body) << actions << hints
         << qint32(-1);
    // The watcher is parented to this object and deletes itself once finished.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, CallTimeoutMs), this);
    const std::string folder = ANotice.Folder;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, folder](QDBusPendingCallWatcher* AWatcher) {
        const QDBusPendingReply<uint> reply = *AWatcher;
        AWatcher->deleteLater();
        if (reply.isError()) return;  // no service: the notice is not shown
        FLastId = reply.value();
        // The folder is captured by value, since ANotice may be gone by the time the reply comes;
        // an action for this id is ignored until the reply has been handled.
        FShown[FLastId] = folder;
    });
}

void TFreedesktopNotifications::ActionInvoked(uint AId, const QString& AKey) {
    const auto shown = FShown.find(AId);
    // The service signals every listener on the bus, so unknown ids are skipped.
    if (shown == FShown.end()) return;  // another program's notice
    if (AKey == QLatin1String(OpenFolderActionKey)) {
        if (OnOpenFolder) OnOpenFolder(shown->second);
    } else if (AKey == QLatin1String("default")) {
        if (OnActivate) OnActivate();
    }
}

// Whatever the reason for closing, the folder is forgotten.
void TFreedesktopNotifications::NotificationClosed(uint AId, uint) { FShown.erase(AId); }

}  // namespace vidorra
