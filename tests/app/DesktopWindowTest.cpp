// The main window and the desktop. What the desktop hears of a conversion run: the notice's
// texts, when a notice goes out and what the launcher shows, the two D-Bus senders against a
// stand-in notification service and a listener on a private session bus, and a real run of the
// main window whose end, with the window inactive, sends one notice with its counts. Files from
// outside (the command line, a later start) wait while the trim window holds a job.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "BottomPanel.h"
#include "ClipForm.h"
#include "IncomingFiles.h"
#include "JobGrid.h"
#include "ConversionRun.h"
#include "DesktopNotifications.h"
#include "LauncherEntry.h"
#include "MainFormHarness.h"
#include "PrivateBus.h"
#include "RunNotice.h"
#include "SkinButton.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// ---- the rules, without the desktop --------------------------------------------------------------

TEST(RunEndNotice, SaysHowManyConvertedAndHowManyFailed) {
    // Each case gives the counts as converted, failed, stopped, the notice's two texts and whether
    // it is a failure. The summary is "completed" with no failures, "completed with errors" when
    // some converted and some failed, and "failed" when none converted. Stopped files add a
    // sentence of their own but never make the notice a failure.
    struct TCase {
        TRunCounts Counts;
        const char* Summary;
        const char* Body;
        bool Failure;
    };
    const TCase cases[] = {
        {{3, 0, 0}, "Conversion completed", "3 files converted, 0 failed.", false},
        {{1, 0, 0}, "Conversion completed", "1 file converted, 0 failed.", false},
        {{1, 1, 0}, "Conversion completed with errors", "1 file converted, 1 failed.", true},
        {{0, 2, 0}, "Conversion failed", "0 files converted, 2 failed.", true},
        {{2, 0, 1}, "Conversion completed", "2 files converted, 0 failed. 1 file stopped.", false},
    };
    // The output folder is passed through to the notice unchanged.
    for (const TCase& c : cases) {
        const TDesktopNotice notice = RunEndNotice(c.Counts, "/out");
        EXPECT_EQ(notice.Summary, c.Summary) << c.Body;
        EXPECT_EQ(notice.Body, c.Body);
        EXPECT_EQ(notice.Failure, c.Failure) << c.Body;
        EXPECT_EQ(notice.Folder, "/out");
    }
    // Count takes whether a job ended and whether it had an error; the four calls give one
    // converted (ended), two failed (error alone, and error with end) and one stopped (neither).
    TRunCounts counts;
    counts.Count(true, false);
    counts.Count(false, true);
    counts.Count(true, true);  // an error wins over the end
    counts.Count(false, false);
    EXPECT_EQ(counts.Converted, 1);
    EXPECT_EQ(counts.Failed, 2);
    EXPECT_EQ(counts.Stopped, 1);
}

// Stands in for the desktop: keeps every notice in the order it was given instead of sending it.
class TRecordingNotifier : public TDesktopNotifier {
public:
    void Notify(const TDesktopNotice& ANotice) override { Notices.push_back(ANotice); }
    std::vector<TDesktopNotice> Notices;
};

// Keeps every percentage the report hands to the launcher, in order.
class TRecordingLauncher : public TLauncherProgress {
public:
    void SetProgress(int APercent) override { Shown.push_back(APercent); }
    std::vector<int> Shown;
};

TEST(RunDesktopReport, TheLauncherFollowsTheRunAndANoticeGoesOutOnlyWhileTheProgramIsNotActive) {
    struct TCase {
        bool Active, Cancelled;
        std::size_t Notices;
    };
    // A notice goes out only in the first case, the one neither active nor cancelled; the
    // launcher's sequence is the same in all four.
    for (const TCase c : {TCase{false, false, 1}, TCase{true, false, 0}, TCase{false, true, 0}, TCase{true, true, 0}}) {
        TRecordingNotifier notifier;
        TRecordingLauncher launcher;
        TRunDesktopReport report(notifier, launcher);
        // The report asks this hook whether the program is active; here it answers with the case's
        // value.
        report.IsActive = [&] { return c.Active; };
        // The report passes only changes and caps at 100, so 0, 0, 5, 5, 50, 120 reach the
        // launcher as 0, 5, 50, 100, and the end adds -1, which hides the progress.
        for (int percent : {0, 0, 5, 5, 50, 120}) report.Progress(percent);
        report.Ended({2, 1, 0}, c.Cancelled, "/out");
        EXPECT_EQ(launcher.Shown, (std::vector<int>{0, 5, 50, 100, -1})) << "only changes, at most 100, hidden at the end";
        ASSERT_EQ(notifier.Notices.size(), c.Notices) << "active " << c.Active << ", cancelled " << c.Cancelled;
        if (c.Notices) {
            // The body is the one RunEndNotice builds from the counts 2, 1, 0.
            EXPECT_EQ(notifier.Notices[0].Body, "2 files converted, 1 failed.");
        }
    }
}

// ---- the senders on a private session bus -----------------------------------------------------------

// A stand-in notification service: answers Notify with increasing ids and keeps the calls.
class TFakeNotificationService : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // The service lives on its own thread while the test thread reads Calls, so the list is
    // guarded by the lock. Notify gets the next id as its answer and any other call an empty
    // reply, so no caller is left waiting.
    bool handleMessage(const QDBusMessage& AMessage, const QDBusConnection& AConnection) override {
        std::lock_guard lock(FLock);
        FCalls.push_back(AMessage);
        AConnection.send(AMessage.member() == QLatin1String("Notify") ? AMessage.createReply(QVariant::fromValue(++FNextId))
                                                                      : AMessage.createReply());
        return true;
    }
    std::vector<QDBusMessage> Calls() {
        std::lock_guard lock(FLock);
        return FCalls;
    }

private:
    std::mutex FLock;
    std::vector<QDBusMessage> FCalls;
    // The first Notify is answered with 41, the second with 42; the test's signals name these ids.
    uint FNextId = 40;
};

// Keeps the launcher's Update signals seen on the bus.
class TLauncherListener : public QObject {
    Q_OBJECT
public:
    // Updates and Uris grow together, so the same index names one signal's properties and its
    // entry.
    std::vector<QVariantMap> Updates;
    std::vector<QString> Uris;
public slots:
    // Connected by its signature string, so the parameter types must stay QString and QVariantMap.
    void Update(const QString& AUri, const QVariantMap& AProperties) {
        Uris.push_back(AUri);
        Updates.push_back(AProperties);
    }
};

class DesktopBusTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::TestApplication();
        ASSERT_FALSE(FBus.Address().empty()) << "the test's message bus did not start (dbus-daemon)";
        FServiceThread.start();
        FService.moveToThread(&FServiceThread);
    }
    // Named connections stay open until disconnected, and connecting again under the same name
    // would return the old one; dropping both here gives the next test fresh connections to its
    // own bus before the service thread stops.
    void TearDown() override {
        QDBusConnection::disconnectFromBus("fake-notifications");
        QDBusConnection::disconnectFromBus("launcher-listener");
        FServiceThread.quit();
        FServiceThread.wait();
    }
    // The stand-in takes the service's name on the bus.
    void Serve() {
        // The connection's name is how ServiceSignal and TearDown find it later.
        QDBusConnection connection =
            QDBusConnection::connectToBus(QString::fromStdString(FBus.Address()), "fake-notifications");
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerService(NotificationsService));
        ASSERT_TRUE(connection.registerVirtualObject(NotificationsPath, &FService));
    }
    // The service sends a signal of its own to everyone (ActionInvoked, NotificationClosed).
    void ServiceSignal(const char* AName, const QVariantList& AArguments) {
        QDBusMessage signal = QDBusMessage::createSignal(NotificationsPath, NotificationsInterface, AName);
        signal.setArguments(AArguments);
        QDBusConnection("fake-notifications").send(signal);
    }
    // Only Notify calls are kept, whatever else the sender calls on the service.
    std::vector<QDBusMessage> NotifyCalls() {
        std::vector<QDBusMessage> calls;
        for (const QDBusMessage& call : FService.Calls())
            if (call.member() == QLatin1String("Notify")) calls.push_back(call);
        return calls;
    }

    test::TPrivateBus FBus;
    QThread FServiceThread;
    TFakeNotificationService FService;
};

TEST_F(DesktopBusTest, ANoticeCarriesItsTextsAndItsActionsOpenTheFolderOrBringTheProgramForward) {
    Serve();
    TFreedesktopNotifications notifications(FBus.Address());
    std::vector<std::string> opened;
    int activated = 0;
    notifications.OnOpenFolder = [&](const std::string& AFolder) { opened.push_back(AFolder); };
    notifications.OnActivate = [&] { ++activated; };
    // Counts 2, 1, 0 give the "completed with errors" notice checked below.
    notifications.Notify(RunEndNotice({2, 1, 0}, "/home/u/Videos/out"));
    ASSERT_TRUE(test::PumpUntil([&] { return NotifyCalls().size() == 1; }, 10s));
    const QList<QVariant> arguments = NotifyCalls()[0].arguments();
    // Notify carries application name, id to replace, icon, summary, body, actions, hints and
    // timeout, in that order.
    ASSERT_EQ(arguments.size(), 8);
    EXPECT_EQ(arguments[0].toString(), "Vidorra");
    EXPECT_EQ(arguments[1].toUInt(), 0u);  // replaces nothing
    EXPECT_EQ(arguments[2].toString(), "vidorra");
    EXPECT_EQ(arguments[3].toString(), "Conversion completed with errors");
    EXPECT_EQ(arguments[4].toString(), "2 files converted, 1 failed.");
    // Actions come in pairs of key and label: "default" brings the program forward, "open-folder"
    // opens the output folder.
    EXPECT_EQ(arguments[5].toStringList(),
              (QStringList{"default", "Show Vidorra", "open-folder", "Open output folder"}));
    // A timeout of -1 leaves the notice's lifetime to the service.
    EXPECT_EQ(arguments[7].toInt(), -1);

    // The service's answer (id 41) is what its actions name.
    test::PumpUntil([] { return false; }, 100ms);
    // Id 7 was never answered to this program, so this action is ignored. Signals arrive in order
    // on one connection, so once the "default" on 41 has counted, both earlier signals have been
    // handled.
    ServiceSignal("ActionInvoked", {7u, QString("open-folder")});  // another program's notice
    ServiceSignal("ActionInvoked", {41u, QString("open-folder")});
    ServiceSignal("ActionInvoked", {41u, QString("default")});
    ASSERT_TRUE(test::PumpUntil([&] { return activated == 1; }, 10s));
    EXPECT_EQ(opened, std::vector<std::string>{"/home/u/Videos/out"});

    // The next run's notice replaces this one.
    notifications.Notify(RunEndNotice({1, 0, 0}, "/out"));
    ASSERT_TRUE(test::PumpUntil([&] { return NotifyCalls().size() == 2; }, 10s));
    // The second notice names 41, the id of the first, as the one to replace; the service answers
    // it with 42.
    EXPECT_EQ(NotifyCalls()[1].arguments()[1].toUInt(), 41u);
    // A closed notice's actions are no longer the program's.
    test::PumpUntil([] { return false; }, 100ms);
    // After the close, "open-folder" on 42 is dropped while "default" on 41 still counts, which
    // also shows the earlier signals were handled.
    ServiceSignal("NotificationClosed", {42u, 2u});
    ServiceSignal("ActionInvoked", {42u, QString("open-folder")});
    ServiceSignal("ActionInvoked", {41u, QString("default")});
    ASSERT_TRUE(test::PumpUntil([&] { return activated == 2; }, 10s));
    EXPECT_EQ(opened.size(), 1u);
}

// The bus runs but nobody holds the notification name, so Notify goes nowhere; OnOpenFolder fails
// the test if it is ever called.
TEST_F(DesktopBusTest, WithoutANotificationServiceOrABusNothingHappensAndNothingFails) {
    TFreedesktopNotifications notifications(FBus.Address());
    notifications.OnOpenFolder = [](const std::string&) { FAIL() << "no notice, no action"; };
    notifications.Notify(RunEndNotice({1, 0, 0}, "/out"));
    test::PumpUntil([] { return false; }, 300ms);
    // An address with no bus behind it: both senders must return without a connection and without
    // failing.
    TFreedesktopNotifications nowhere("unix:path=/nonexistent/bus");
    nowhere.Notify(RunEndNotice({1, 0, 0}, "/out"));
    TUnityLauncherEntry noLauncher("unix:path=/nonexistent/bus");
    noLauncher.SetProgress(10);
    test::PumpUntil([] { return false; }, 100ms);
}

// The program's own senders use the session the desktop names, and never start a bus of their own.
TEST_F(DesktopBusTest, TheSessionBusIsTheOneTheDesktopSessionNames) {
    test::TTempDir runtime;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
    EXPECT_FALSE(SessionBus().isConnected());
    TFreedesktopNotifications().Notify(RunEndNotice({1, 0, 0}, "/out"));  // nothing to tell, nothing fails
    Serve();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", FBus.Address().c_str(), 1);
    // SessionBus is asked again after the variable changes and now reaches the private bus.
    ASSERT_TRUE(SessionBus().isConnected());
    TFreedesktopNotifications notifications;
    notifications.Notify(RunEndNotice({1, 0, 0}, "/out"));
    EXPECT_TRUE(test::PumpUntil([&] { return NotifyCalls().size() == 1; }, 10s));
}

TEST_F(DesktopBusTest, TheLauncherEntryTellsTheDocksTheProgressOfTheProgramsDesktopEntry) {
    TLauncherListener listener;
    QDBusConnection listening = QDBusConnection::connectToBus(QString::fromStdString(FBus.Address()), "launcher-listener");
    // Empty service and path match Update signals from any sender and object.
    ASSERT_TRUE(listening.connect(QString(), QString(), LauncherEntryInterface, "Update", &listener,
                                  SLOT(Update(QString, QVariantMap))));
    TUnityLauncherEntry launcher(FBus.Address());
    launcher.SetProgress(42);
    launcher.SetProgress(-1);
    ASSERT_TRUE(test::PumpUntil([&] { return listener.Updates.size() == 2; }, 10s));
    // Each signal names the program's desktop entry.
    EXPECT_EQ(listener.Uris, (std::vector<QString>{"application://vidorra.desktop", "application://vidorra.desktop"}));
    EXPECT_TRUE(listener.Updates[0].value("progress-visible").toBool());
    // 42 percent is sent as the fraction 0.42, with the progress shown; -1 hides it.
    EXPECT_DOUBLE_EQ(listener.Updates[0].value("progress").toDouble(), 0.42);
    EXPECT_FALSE(listener.Updates[1].value("progress-visible").toBool());
}

// ---- a real run of the main window -----------------------------------------------------------------

class RunNoticeWindowTest : public DesktopBusTest {
protected:
    void SetUp() override {
        DesktopBusTest::SetUp();
        Serve();
        FNotifications = std::make_unique<TFreedesktopNotifications>(FBus.Address());
        FLauncher = std::make_unique<TUnityLauncherEntry>(FBus.Address());
        test::THarnessOptions options;
        options.Notifier = FNotifications.get();
        options.Launcher = FLauncher.get();
        FHarness = std::make_unique<test::TMainFormHarness>(options);
        FHarness->UseFormat("3GP Video");
        std::filesystem::create_directory(Output());
        FHarness->Form().BottomPanel->edOutput->setText(QString::fromStdString(Output()));
        FListening = QDBusConnection::connectToBus(QString::fromStdString(FBus.Address()), "launcher-listener");
        ASSERT_TRUE(FListening.connect(QString(), QString(), LauncherEntryInterface, "Update", &FLauncherUpdates,
                                       SLOT(Update(QString, QVariantMap))));
    }
    // The harness goes first, so the window and its run are gone before the base class drops the
    // bus connections and stops the service thread.
    void TearDown() override {
        FHarness.reset();
        DesktopBusTest::TearDown();
    }
    std::string Output() { return FHarness->Temp.File("out"); }
    // Converts the jobs; AWhileRunning runs on the user-interface thread during the run.
    void Convert(const std::function<void()>& AWhileRunning) {
        // Every 20 ms while events are pumped, the timer runs AWhileRunning on the user-interface
        // thread; it stops when Convert returns.
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, AWhileRunning);
        during.start(20);
        FHarness->Form().btnConvert->click();
        ASSERT_TRUE(test::PumpUntil([&] { return !FHarness->Form().Conversion().Running(); }, 120s));
    }

    // Outlasts the run's own 120 s limit, so a hang is reported by the watchdog rather than left
    // running.
    test::TWatchdog FWatchdog{180s, "the run's notice hangs"};
    std::unique_ptr<TFreedesktopNotifications> FNotifications;
    std::unique_ptr<TUnityLauncherEntry> FLauncher;
    std::unique_ptr<test::TMainFormHarness> FHarness;
    // An empty-named placeholder until SetUp connects it to the private bus.
    QDBusConnection FListening{QString()};
    TLauncherListener FLauncherUpdates;
};

TEST_F(RunNoticeWindowTest, ARunThatEndsWhileTheWindowIsInactiveSendsOneNoticeWithItsCounts) {
    FHarness->Drop({test::TestMedia("bars.mp4"), test::TestMedia("one_second.mp4")});
    ASSERT_EQ(FHarness->Form().Jobs().size(), 2u);
    // The second job's format asks for a size H.263 cannot code: its task fails.
    TCatalogue& catalogue = FHarness->Form().Catalogue();
    // The last profile's index; the second job's format under it is given a size it cannot code.
    const int all = static_cast<int>(catalogue.ProfileList.size()) - 1;
    TFormat* broken = catalogue.Format(all, catalogue.CurrentFormatIndex);
    ASSERT_NE(broken, nullptr);
    broken->Width = "320";
    broken->Height = "240";
    FHarness->Form().Jobs()[1].ProfileInd = all;

    // The user turns to another program while it converts.
    Convert([] { QApplication::setActiveWindow(nullptr); });
    ASSERT_TRUE(test::PumpUntil([&] { return NotifyCalls().size() == 1; }, 10s));
    // A further 300 ms shows that no second notice follows the first.
    test::PumpUntil([] { return false; }, 300ms);
    ASSERT_EQ(NotifyCalls().size(), 1u);
    const QList<QVariant> arguments = NotifyCalls()[0].arguments();
    EXPECT_EQ(arguments[3].toString(), "Conversion completed with errors");
    EXPECT_EQ(arguments[4].toString(), "1 file converted, 1 failed.");
    // The launcher showed the run's progress and hid it at the end.
    ASSERT_TRUE(test::PumpUntil([&] { return !FLauncherUpdates.Updates.empty() &&
                                             !FLauncherUpdates.Updates.back().value("progress-visible").toBool(); },
                                10s));
    // The first update showed the progress and the last one hid it.
    EXPECT_TRUE(FLauncherUpdates.Updates.front().value("progress-visible").toBool());
    EXPECT_EQ(FHarness->Reporter.Reports.size(), 1u);  // the failure, reported as ever
}

TEST_F(RunNoticeWindowTest, ARunThatEndsWhileTheProgramIsActiveSendsNoNotice) {
    FHarness->Drop({test::TestMedia("one_second.mp4")});
    // While the progress window is shown it is kept active, so the run ends with the program
    // active and no notice goes out.
    Convert([this] {
        if (QWidget* progress = FHarness->ConvForm.get(); progress->isVisible()) QApplication::setActiveWindow(progress);
    });
    test::PumpUntil([] { return false; }, 500ms);
    EXPECT_TRUE(NotifyCalls().empty());
    // The output takes the source's name with the 3GP format's extension.
    EXPECT_TRUE(std::filesystem::exists(Output() + "/one_second.3gp"));
}

// ---- files from outside ------------------------------------------------------------------------------

TEST(IncomingFiles, AreAddedAsADropAddsThemOnceNoModalWindowHoldsAJob) {
    test::TMainFormHarness harness;
    test::TWatchdog watchdog(120s, "files from outside hang");
    TMainForm& form = harness.Form();
    form.show();
    // Hands files to the form from outside, as the command line or a later start would.
    TIncomingFiles incoming(form);
    incoming.Add({test::TestMedia("bars.mp4")});
    ASSERT_TRUE(test::PumpUntil([&] { return form.Jobs().size() == 1; }, 20s));
    EXPECT_EQ(form.sgList->CurrentRow(), 1);  // as after a drop: the first job is the current one

    // The trim window edits the first job: files handed over meanwhile wait until it closes, so
    // the job it holds stays where it is.
    TClipForm& clip = *harness.ClipForm;
    std::size_t jobsWhileOpen = 0;
    bool waited = false;
    QTimer during;
    // Waits until the trim window is shown and has a position past zero, then stops itself so it
    // acts once; TrimCommand does not return until this handler closes the window with OK.
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!clip.isVisible() || clip.CurrentPosition() <= 0) return;
        during.stop();
        incoming.Add({test::TestMedia("h264_aac.mp4"), test::TestMedia("one_second.mp4")});
        // Events run for 600 ms inside the open trim window; the two files stay waiting and the
        // job list keeps its one job.
        test::PumpUntil([] { return false; }, 600ms);
        jobsWhileOpen = form.Jobs().size();
        waited = incoming.Waiting();
        // A start of 00:00:01 is stored on the first job as 1000000.
        clip.TimeStart->setText("00:00:01");
        clip.btnTimeStartOK->click();
        clip.btnOK->click();
    });
    during.start(5);
    form.TrimCommand();
    EXPECT_EQ(jobsWhileOpen, 1u);
    EXPECT_TRUE(waited);
    // After the window closes, both waiting files are added in the order given, so the last job is
    // one_second.mp4.
    ASSERT_TRUE(test::PumpUntil([&] { return form.Jobs().size() == 3; }, 20s));
    EXPECT_EQ(form.Jobs()[0].TimeStart, 1000000);
    EXPECT_EQ(form.Jobs()[2].Source, test::TestMedia("one_second.mp4"));
    EXPECT_FALSE(incoming.Waiting());
}

}  // namespace
}  // namespace vidorra

#include "DesktopWindowTest.moc"
