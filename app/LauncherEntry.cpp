/*
 * Sends the launcher's progress as a D-Bus signal keyed by the desktop entry's application URI.
 * With a bus address, the constructor opens a named connection of its own, which the destructor
 * closes. SetProgress does nothing while that connection is down.
 */
#include "LauncherEntry.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include "DesktopNotifications.h"

namespace vidorra {

TUnityLauncherEntry::TUnityLauncherEntry(std::string ABusAddress) {
    if (ABusAddress.empty()) return;
    // The connection name includes the object's address in hex, so two entries open separate
    // connections without their names clashing.
    FConnectionName = QStringLiteral("vidorra-launcher-%1").arg(reinterpret_cast<quintptr>(this), 0, 16);
    QDBusConnection::connectToBus(QString::fromStdString(ABusAddress), FConnectionName);
}

TUnityLauncherEntry::~TUnityLauncherEntry() {
    if (!FConnectionName.isEmpty()) QDBusConnection::disconnectFromBus(FConnectionName);
}

QDBusConnection TUnityLauncherEntry::Bus() const {
    return FConnectionName.isEmpty() ? SessionBus() : QDBusConnection(FConnectionName);
}

QString TUnityLauncherEntry::ApplicationUri() {
    return QStringLiteral("application://%1.desktop").arg(QString::fromLatin1(DesktopEntryName));
}

void TUnityLauncherEntry::SetProgress(int APercent) {
    QDBusConnection bus = Bus();
    if (!bus.isConnected()) return;
    QVariantMap properties;
    // A negative percent hides the progress; otherwise the value is sent as a fraction, so 45
    // becomes 0.45.
    properties.insert(QStringLiteral("progress-visible"), APercent >= 0);
    if (APercent >= 0) properties.insert(QStringLiteral("progress"), APercent / 100.0);
    QDBusMessage update = QDBusMessage::createSignal(QString::fromLatin1(LauncherEntryPath),
                                                     QString::fromLatin1(LauncherEntryInterface), QStringLiteral("Update"));
    update << ApplicationUri() << properties;
    bus.send(update);
}

}  // namespace vidorra
