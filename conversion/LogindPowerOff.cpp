/*
 * Calls logind's PowerOff over D-Bus, either on the shared system-bus connection or on a named
 * private connection to a given address. An unreachable bus or an error reply becomes
 * std::runtime_error.
 */
#include "LogindPowerOff.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <stdexcept>

namespace vidorra {

namespace {

// Milliseconds the blocking call waits for logind's reply.
constexpr int CallTimeoutMs = 25000;

// Closes a private connection by name once no QDBusConnection refers to it any more: declared
// before the connection, it goes after it.
class TPrivateConnectionCloser {
public:
    explicit TPrivateConnectionCloser(QString AName) : FName(std::move(AName)) {}
    ~TPrivateConnectionCloser() {
        // An empty name means there is nothing to close.
        if (!FName.isEmpty()) QDBusConnection::disconnectFromBus(FName);
    }

private:
    QString FName;
};

void CallPowerOff(QDBusConnection& ABus) {
    if (!ABus.isConnected())
        throw std::runtime_error("Cannot reach the system bus: " + ABus.lastError().message().toStdString());
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
    call << false;  // not interactive: no authorisation dialog
    const QDBusMessage reply = ABus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw std::runtime_error("Power off refused: " + reply.errorMessage().toStdString());
}

}  // namespace

void TLogindPowerOff::PowerOff() {
    // The shared system-bus connection is left open; only the private connection is closed
    // afterwards.
    if (FBusAddress.empty()) {
        QDBusConnection bus = QDBusConnection::systemBus();
        CallPowerOff(bus);
        return;
    }
    const QString name = QStringLiteral("vidorra-power-off");
    // Made before bus, so it is destroyed after it and closes the connection even when
    // CallPowerOff throws.
    TPrivateConnectionCloser closer(name);
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(FBusAddress), name);
    CallPowerOff(bus);
}

}  // namespace vidorra
