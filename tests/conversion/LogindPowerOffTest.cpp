// The power-off request against a stand-in logind on a private message bus: the call it makes,
// and a refusal or a missing service raised as failures (which the end handling reports).
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QThread>

#include <atomic>
#include <mutex>

#include "LogindPowerOff.h"
#include "PrivateBus.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

// Answers every call on /org/freedesktop/login1 and keeps what it was asked.
class TFakeLogind : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& AMessage, const QDBusConnection& AConnection) override {
        // The lock is needed because Calls() is read from the test thread while this handler
        // records calls.
        std::lock_guard lock(FLock);
        // Each call is recorded as interface.member(args), with the arguments' strings joined
        // without separators: PowerOff with the single argument false becomes
        // "org.freedesktop.login1.Manager.PowerOff(false)".
        QString call = AMessage.interface() + "." + AMessage.member() + "(";
        for (const QVariant& argument : AMessage.arguments()) call += argument.toString();
        FCalls.push_back((call + ")").toStdString());
        // A NotAllowed error reply while Refuse is set, otherwise an empty reply; returning true
        // marks the message as handled.
        AConnection.send(Refuse ? AMessage.createErrorReply("org.freedesktop.login1.NotAllowed", "Not allowed")
                                : AMessage.createReply());
        return true;
    }
    // Returns a copy taken under the lock, so the caller never sees the list change.
    std::vector<std::string> Calls() {
        std::lock_guard lock(FLock);
        return FCalls;
    }
    // Atomic because the test sets it while the handler reads it on the service thread.
    std::atomic<bool> Refuse = false;

private:
    std::mutex FLock;
    std::vector<std::string> FCalls;
};

class LogindPowerOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::TestApplication();
        ASSERT_FALSE(bus.Address().empty()) << "the test's message bus did not start (dbus-daemon)";
        thread.start();
        // The fake is moved to the started thread so that its QObject lives there rather than on
        // the test's thread.
        logind.moveToThread(&thread);
    }
    void TearDown() override {
        // The named connection opened by Serve is dropped before the thread it serves is stopped.
        QDBusConnection::disconnectFromBus("fake-logind");
        thread.quit();
        thread.wait();
    }
    // Until this runs, no service named org.freedesktop.login1 exists on the bus.
    void Serve() {
        QDBusConnection connection = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "fake-logind");
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerService("org.freedesktop.login1"));
        ASSERT_TRUE(connection.registerVirtualObject("/org/freedesktop/login1", &logind));
    }

    test::TPrivateBus bus;
    QThread thread;
    TFakeLogind logind;
};

TEST_F(LogindPowerOffTest, AsksLogindToPowerOffWithoutInteraction) {
    Serve();
    TLogindPowerOff(bus.Address()).PowerOff();
    EXPECT_EQ(logind.Calls(), std::vector<std::string>{"org.freedesktop.login1.Manager.PowerOff(false)"});
}

TEST_F(LogindPowerOffTest, ARefusalOrAMissingServiceRaises) {
    try {
        // Runs before Serve, so this is the missing-service case, which must also report "Power
        // off refused".
        TLogindPowerOff(bus.Address()).PowerOff();
        FAIL() << "no logind on the bus, yet no failure";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Power off refused"), std::string::npos) << e.what();
    }
    Serve();
    logind.Refuse = true;
    EXPECT_THROW(TLogindPowerOff(bus.Address()).PowerOff(), std::runtime_error);
    // One call only: the refused one, since the first request never reached the fake.
    EXPECT_EQ(logind.Calls().size(), 1u);
}

}  // namespace
}  // namespace vidorra
