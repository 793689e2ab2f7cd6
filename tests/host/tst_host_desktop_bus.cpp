// The bridge against a mock notification daemon and a mock logind, each on a private bus that
// this test starts (a session bus, and a second bus standing in for the system bus).
#include "host/host_runner.h"
#include "utils/preference_store.h"
#include "host/main_window.h"
#include "host_test_kit.h"
#include "support/await.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QProcess>
#include <QtTest>

using channel::Value;

namespace {

const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kMock = hostkit::DBusMock::kMockInterface;
// Serves as bus name and as interface name of the tray watcher alike.
const QString kTrayWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kTrayWatcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

// The buses and mocks live for the whole run, while settings, window, messenger, platform and
// library end are built anew for each test. What the mock daemon has recorded therefore carries
// over from test to test, and tests count from the number of calls they found.
class TestHostDesktopBus : public QObject {
    Q_OBJECT

    std::unique_ptr<hostkit::PrivateBus> session;
    std::unique_ptr<hostkit::PrivateBus> system;
    std::unique_ptr<hostkit::DBusMock> notificationDaemon;
    std::unique_ptr<hostkit::DBusMock> logind;

    // Shared by all tests, so settings and configuration written by one test are still there for
    // the next.
    QTemporaryDir dir;
    // The environment gets the address of this flag in init(), so a test can switch the host
    // between foreground and background by assigning to it.
    bool active = false;
    std::unique_ptr<SettingsPreferenceStore> settings;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<channel::Messenger> messenger;
    std::unique_ptr<MacPlatform> platform;
    std::unique_ptr<hostkit::LibraryEnd> library;

    // One entry per launcher signal: the application's URI at index 0, its property map at index
    // 1.
    QList<QVariantList> badgeUpdates;

    // Sends to the App side as the library would and waits for the reply. A failed check in here
    // is recorded but only leaves this helper, so the calling test runs on to its own checks.
    void call(const QString &method, Value argument)
    {
        const channel::Reply reply = testkit::await(messenger->send(
            channel::Side::App, MacPlatform::kChannelName, channel::MethodCall{method, std::move(argument)}));
        QCOMPARE(reply.kind, channel::Reply::Kind::Success);
    }

    static QList<QVariantList> notifyCalls() { return hostkit::notifyCalls(QDBusConnection::sessionBus()); }

    // Adds to the kit's function the check that the mock accepted the request; a refused emission
    // would otherwise look like a signal the host ignored.
    static void emitFromMock(QDBusConnection bus, const QString &service, const QString &path, const QString &interface,
                             const QString &name, const QString &signature, const QVariantList &arguments)
    {
        const QDBusMessage reply = hostkit::emitFromMock(bus, service, path, interface, name, signature, arguments);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

    // (Re)starts the mock notification daemon with the given capabilities (empty: its defaults).
    void startNotificationDaemon(const QString &capabilities = {})
    {
        if (notificationDaemon) {
            notificationDaemon.reset();
            // The old name must be gone first, or the wait for the new daemon below could be met
            // by the one just stopped.
            QTRY_VERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(kNotifications));
        }
        notificationDaemon = std::make_unique<hostkit::DBusMock>();
        QStringList arguments{"--template", "notification_daemon"};
        // For "body actions sound" the parameter becomes {"capabilities": "body actions sound"}.
        if (!capabilities.isEmpty())
            arguments << "--parameters" << QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities);
        QVERIFY(notificationDaemon->start(arguments));
        QTRY_VERIFY2_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(kNotifications),
                                  "mock notification daemon missing (package python3-dbusmock)", 15000);
    }

    // Posts one notification and gives the id the daemon gave it (the mock numbers
    // notifications from 1 in the order they arrive).
    void postOne(const QString &title, uint *id)
    {
        // With two calls already recorded, the new notification is the third and gets id 3. This
        // holds as long as the recorded calls and the ids both start with the same daemon.
        const int before = notifyCalls().size();
        call(QStringLiteral("showNotification"), Value{{"title", title.toStdString()}, {"body", "b"}});
        QTRY_COMPARE(notifyCalls().size(), before + 1);
        *id = uint(before + 1);
    }

public slots:
    // Public, since Qt Test runs private slots as tests, and found by the signature text given to
    // connect() in initTestCase.
    void onBadgeUpdate(const QString &appUri, const QVariantMap &properties)
    {
        badgeUpdates.append({appUri, properties});
    }

private slots:
    void initTestCase()
    {
        session = std::make_unique<hostkit::PrivateBus>();
        system = std::make_unique<hostkit::PrivateBus>();
        QVERIFY2(session->start() && system->start(), "dbus-daemon did not start (package dbus)");
        // Has to precede the first use of sessionBus() and systemBus(), which connect once and
        // keep that connection for the rest of the program.
        qputenv("DBUS_SESSION_BUS_ADDRESS", session->address().toUtf8());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", system->address().toUtf8());

        logind = std::make_unique<hostkit::DBusMock>();
        QVERIFY(logind->start({"--system", "--template", "logind"}));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(QDBusConnection::systemBus().isConnected());
        startNotificationDaemon();
        QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::systemBus().interface()->isServiceRegistered(kLogin), 15000);

        // A connection of its own, so the launcher signals arrive over the bus as they would in
        // another program. It is closed by name in cleanupTestCase.
        QDBusConnection listener = QDBusConnection::connectToBus(session->address(), QStringLiteral("listener"));
        QVERIFY(listener.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                 QStringLiteral("Update"), this, SLOT(onBadgeUpdate(QString, QVariantMap))));
    }

    void cleanupTestCase()
    {
        // Connections go first, then the mocks, then the buses, so nothing is still connected when
        // its bus ends. The one named "foreign" is opened by foreignClicksAreIgnored.
        QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
        QDBusConnection::disconnectFromBus(QStringLiteral("foreign"));
        notificationDaemon.reset();
        logind.reset();
        session.reset();
        system.reset();
    }

    void init()
    {
        // Each test starts in the background, the state in which a badge may be shown.
        active = false;
        badgeUpdates.clear();
        settings = std::make_unique<SettingsPreferenceStore>(dir.filePath(QStringLiteral("host.ini")));
        window = std::make_unique<MainWindow>(settings.get());
        messenger = std::make_unique<channel::Messenger>();
        // The last argument ties the host's view of being active to the flag that tests set.
        MacPlatform::Environment env = hostkit::quietEnvironment(dir.filePath(QStringLiteral("config")), nullptr, &active);
        env.sessionBus = QDBusConnection::sessionBus();
        env.systemBus = QDBusConnection::systemBus();
        env.preferences = settings.get();
        // The environment is moved from here, so its fields have to be filled in before this line.
        platform = std::make_unique<MacPlatform>(window.get(), std::move(env));
        platform->attach(messenger.get());
        platform->didFinishLaunching();
        library = std::make_unique<hostkit::LibraryEnd>(messenger.get());
    }
    void cleanup()
    {
        // The reverse of the order in init(): the platform was given plain pointers to the window,
        // the messenger and the settings, and the window one to the settings, so each user must go
        // before what it points to.
        library.reset();
        platform.reset();
        messenger.reset();
        window.reset();
        settings.reset();
    }

    void notifyArguments()
    {
        const int before = notifyCalls().size();
        // The title holds markup on purpose: the summary is plain text and must arrive unchanged.
        // How the body is escaped is left to the next test.
        call(QStringLiteral("showNotification"), Value{{"title", "Rank up: <b>fox</b>"}, {"body", "\"Tally\" & <i>co</i>"}});
        QTRY_COMPARE(notifyCalls().size(), before + 1);
        const QVariantList notify = notifyCalls().last();
        // Notify takes eight arguments: application name, replaced id, icon, summary, body,
        // actions, hints and timeout.
        QCOMPARE(notify.size(), 8);
        QCOMPARE(notify.at(0).toString(), QStringLiteral("Tallyfox"));
        QCOMPARE(notify.at(1).toUInt(), 0u);  // never replaces an earlier one
        QCOMPARE(notify.at(2).toString(), QStringLiteral(TALLYFOX_APP_ID));
        QCOMPARE(notify.at(3).toString(), QStringLiteral("Rank up: <b>fox</b>"));
        // Actions come as pairs of key and label. The key "default" is what the daemon sends back
        // in ActionInvoked when the notification is clicked.
        QCOMPARE(notify.at(5).toStringList(), (QStringList{"default", "Open"}));
        // The nested map arrives still packed as a D-Bus argument, so it needs qdbus_cast; a plain
        // toMap() would come out empty.
        const QVariantMap hints = qdbus_cast<QVariantMap>(notify.at(6));
        QCOMPARE(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral(TALLYFOX_APP_ID));
        // A timeout of -1 leaves it to the daemon how long the notification stays.
        QCOMPARE(notify.at(7).toInt(), -1);

        // A map with the title only: the body is empty.
        call(QStringLiteral("showNotification"), Value{{"title", "Only a title"}});
        QTRY_COMPARE(notifyCalls().size(), before + 2);
        QCOMPARE(notifyCalls().last().at(3).toString(), QStringLiteral("Only a title"));
        QCOMPARE(notifyCalls().last().at(4).toString(), QString());
    }

    // The body is escaped only for a daemon that reads markup, and the message sound is named to
    // one that plays sounds; a daemon taking over is asked again.
    void notificationsFollowTheDaemonsCapabilities()
    {
        // Counts the recorded calls anew each time, because a restarted daemon has a record of its
        // own.
        const auto post = [this]() -> QVariantList {
            const int before = notifyCalls().size();
            call(QStringLiteral("showNotification"), Value{{"title", "Alerts"}, {"body", "\"Notes\" & <Lists>"}});
            // On failure the macro executes a bare return, which does not compile in a lambda that
            // returns a list, so it is wrapped in one that returns nothing.
            [&] { QTRY_COMPARE(notifyCalls().size(), before + 1); }();
            // After a timeout there is no entry at this index; value() then gives an empty list,
            // where at() would stop the program.
            return notifyCalls().value(before);
        };

        // The default daemon reads markup and plays no sounds.
        QVariantList notify = post();
        QCOMPARE(notify.value(4).toString(), QStringLiteral("&quot;Notes&quot; &amp; &lt;Lists&gt;"));
        QVariantMap hints = qdbus_cast<QVariantMap>(notify.value(6));
        // Compared as a QVariant, so a missing hint, which gives an invalid one, fails as well as
        // true does.
        QCOMPARE(hints.value(QStringLiteral("suppress-sound")), QVariant(false));
        QVERIFY(!hints.contains(QStringLiteral("sound-name")));

        // This list names sound but no markup, so both results turn round: the same body has to
        // arrive unescaped, and a sound name has to be present.
        startNotificationDaemon(QStringLiteral("body actions sound"));
        notify = post();
        QCOMPARE(notify.value(4).toString(), QStringLiteral("\"Notes\" & <Lists>"));
        hints = qdbus_cast<QVariantMap>(notify.value(6));
        QCOMPARE(hints.value(QStringLiteral("suppress-sound")), QVariant(false));
        QCOMPARE(hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));

        // Later tests share the daemon, so the one with default capabilities is put back.
        startNotificationDaemon();
    }

    // The tray item appears when a panel's tray does, after the program started, and goes with
    // it; closing the window hides it only while the item is there.
    void trayItemFollowsTheDesktopsTray()
    {
        // Declared before the runner, whose quit callback refers to it, and so outlives it.
        int quits = 0;
        HostRunner::Options options;
        options.preferences = std::make_shared<SettingsPreferenceStore>(dir.filePath(QStringLiteral("tray.ini")));
        options.platform = hostkit::quietEnvironment(dir.filePath(QStringLiteral("config")));
        options.platform.sessionBus = QDBusConnection::sessionBus();
        options.platform.trayAvailable = [] { return true; };  // the item could show once a tray is there
        // Counts requests to quit instead of ending the test program.
        options.quit = [&quits] { ++quits; };
        options.startLibrary = false;
        HostRunner runner(std::move(options));
        runner.start();
        MainWindow *main = runner.window();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        // An item that wrongly appears gives no signal to wait for, so it gets 200 ms to show up
        // before its absence is checked.
        QTest::qWait(200);
        QVERIFY(!runner.platform()->statusItem());

        // The panel starts: its watcher, then its host.
        hostkit::DBusMock watcher;
        QVERIFY(watcher.start({kTrayWatcher, kTrayWatcherPath, kTrayWatcher}));
        QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(kTrayWatcher), 15000);
        QTest::qWait(200);
        QVERIFY(!runner.platform()->statusItem());  // a watcher without a host is no tray yet
        // The property is set before the signal goes out, so that whoever reads it on hearing the
        // signal already finds true. The QDBusVariant wrapper makes the value travel as a D-Bus
        // variant, not as a bare boolean.
        QDBusMessage added = hostkit::callMock(QDBusConnection::sessionBus(), kTrayWatcher, kTrayWatcherPath,
                                               QStringLiteral("AddProperty"),
                                               {kTrayWatcher, QStringLiteral("IsStatusNotifierHostRegistered"),
                                                QVariant::fromValue(QDBusVariant(true))});
        QVERIFY2(added.type() == QDBusMessage::ReplyMessage, qPrintable(added.errorMessage()));
        emitFromMock(QDBusConnection::sessionBus(), kTrayWatcher, kTrayWatcherPath, kTrayWatcher,
                     QStringLiteral("StatusNotifierHostRegistered"), QString(), {});
        // Watcher and host are both there now, which is the first moment the item may appear.
        QTRY_VERIFY(runner.platform()->statusItem());

        // A maximised window closed to the tray comes back maximised.
        main->showMaximized();
        QTRY_VERIFY(main->isMaximized());
        main->close();
        QVERIFY(main->isHidden());
        // With the item there, closing only hides the window and must not ask to quit.
        QCOMPARE(quits, 0);
        runner.activate();
        QVERIFY(main->isVisible());
        QVERIFY(main->isMaximized());
        // So does a maximised window that was minimised.
        main->showMinimized();
        QTRY_VERIFY(main->isMinimized());
        runner.activate();
        // Leaving the minimised state must not drop the maximised one: Qt keeps both as separate
        // flags of the window state.
        QVERIFY(!main->isMinimized());
        QVERIFY(main->isMaximized());

        // The panel goes: the item goes, a hidden window comes back, and closing it quits.
        main->close();
        QVERIFY(main->isHidden());
        // Stopping the mock takes the watcher's name off the bus, as when a panel exits.
        watcher.stop();
        QTRY_VERIFY(!runner.platform()->statusItem());
        // Without the item a hidden window could not be reached any more, so it has to be back by
        // the time the item is gone.
        QVERIFY(main->isVisible());
        main->close();
        // The same close() that hid the window earlier now asks to quit, exactly once in the whole
        // test.
        QCOMPARE(quits, 1);
    }

    void clickOnOursRaisesAndSendsDashboard()
    {
        uint id = 0;
        postOne(QStringLiteral("ours"), &id);
        // Hidden first, so that the visibility check below can only pass if the click brought the
        // window back.
        window->hide();
        emitFromMock(QDBusConnection::sessionBus(), kNotifications, kNotificationsPath, kNotifications,
                     QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id, QStringLiteral("default")});
        QTRY_COMPARE(library->commands(), QStringList{"dashboard"});
        QVERIFY(window->isVisible());
    }

    void foreignClicksAreIgnored()
    {
        uint id = 0;
        postOne(QStringLiteral("ours"), &id);
        window->hide();
        // The same signal from another peer on the bus.
        QDBusConnection foreign = QDBusConnection::connectToBus(session->address(), QStringLiteral("foreign"));
        // Path, interface, signal name and id all match a real click; only the sender on the bus
        // differs, so the host has to tell the two apart by that.
        QDBusMessage forged = QDBusMessage::createSignal(kNotificationsPath, kNotifications, QStringLiteral("ActionInvoked"));
        forged << id << QStringLiteral("default");
        QVERIFY(foreign.send(forged));
        // The daemon, about a notification that is not ours, or with another action.
        emitFromMock(QDBusConnection::sessionBus(), kNotifications, kNotificationsPath, kNotifications,
                     QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id + 1000, QStringLiteral("default")});
        emitFromMock(QDBusConnection::sessionBus(), kNotifications, kNotificationsPath, kNotifications,
                     QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id, QStringLiteral("other")});
        // A closed notification is forgotten: a later click on its id does nothing.
        emitFromMock(QDBusConnection::sessionBus(), kNotifications, kNotificationsPath, kNotifications,
                     QStringLiteral("NotificationClosed"), QStringLiteral("uu"), {id, 2u});
        // Id and action are those of a real click on our notification, so only the closing before
        // it can make the host ignore this one.
        emitFromMock(QDBusConnection::sessionBus(), kNotifications, kNotificationsPath, kNotifications,
                     QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id, QStringLiteral("default")});
        // Ignored signals leave nothing to wait for, so a fixed pause gives a wrong reaction time
        // to appear. The two checks after it cover all four clicks at once.
        QTest::qWait(300);
        QCOMPARE(library->commands(), QStringList{});
        QVERIFY(window->isHidden());
    }

    void oneDidWakePerWake()
    {
        // Calls only a static member, so it needs no capture. True stands for going to sleep,
        // false for waking.
        const auto sleep = [](bool sleeping) {
            emitFromMock(QDBusConnection::systemBus(), kLogin, kLoginPath, QStringLiteral("org.freedesktop.login1.Manager"),
                         QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {sleeping});
        };
        sleep(true);
        sleep(false);
        QTRY_COMPARE(library->count(QStringLiteral("didWake")), 1);
        sleep(true);
        sleep(false);
        // Reaching 2 and not 3 or 4 shows that the wakes are counted, not the four signals, and
        // that the host still listens after the first one.
        QTRY_COMPARE(library->count(QStringLiteral("didWake")), 2);
        // A sleep without a wake after it must add nothing, so the count stays at 2 after the
        // pause.
        sleep(true);
        QTest::qWait(300);
        QCOMPARE(library->count(QStringLiteral("didWake")), 2);
        // Counts calls of every name, so nothing but the two wakes may have reached the library.
        QCOMPARE(library->calls.size(), 2);
    }

    void badgeOnlyWhileInactive()
    {
        const QString uri = QStringLiteral("application://" TALLYFOX_APP_ID ".desktop");
        call(QStringLiteral("setDockBadge"), "3");
        QTRY_COMPARE(badgeUpdates.size(), 1);
        QCOMPARE(badgeUpdates.at(0).at(0).toString(), uri);
        QVariantMap shown = badgeUpdates.at(0).at(1).toMap();
        QCOMPARE(shown.value(QStringLiteral("count")).toLongLong(), 3);
        QCOMPARE(shown.value(QStringLiteral("count-visible")).toBool(), true);

        // Coming back clears it; while active, a new badge changes nothing.
        active = true;
        // Emitted by hand, since no desktop activates the window here. The flag is set before it,
        // so the host finds itself active when the signal arrives.
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE(badgeUpdates.size(), 2);
        QCOMPARE(badgeUpdates.at(1).at(1).toMap().value(QStringLiteral("count-visible")).toBool(), false);
        // Should send no update. If it did, that update would take index 2 with a visible count,
        // and the check after the null badge would fail.
        call(QStringLiteral("setDockBadge"), "4");

        // In the background again: null and non-numbers clear it.
        active = false;
        call(QStringLiteral("setDockBadge"), nullptr);
        QTRY_COMPARE(badgeUpdates.size(), 3);
        QCOMPARE(badgeUpdates.at(2).at(1).toMap().value(QStringLiteral("count-visible")).toBool(), false);
        // An integer 5 is not the text "5", so unlike the "3" above it counts as no number and
        // clears the badge.
        call(QStringLiteral("setDockBadge"), 5);
        QTRY_COMPARE(badgeUpdates.size(), 4);
        QCOMPARE(badgeUpdates.at(3).at(1).toMap().value(QStringLiteral("count-visible")).toBool(), false);
    }
};

int main(int argc, char *argv[])
{
    // Must come before the application object, which loads the platform plugin; with offscreen the
    // windows need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestHostDesktopBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_host_desktop_bus.moc"
