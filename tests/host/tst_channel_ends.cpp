// Both real ends of the two channels together: the library's platform and updater clients
// against the host's handlers, each method checked by what it does on the other side, so that a
// method or argument renamed on one side only fails here.
#include "host/app_updater.h"
#include "host/main_window.h"
#include "host_test_kit.h"
#include "services/platform/app_updater_service.h"
#include "services/platform/mac_platform_service.h"
#include "support/await.h"
#include "support/scripted_http_server.h"
#include "utils/preference_keys.h"
#include "utils/preference_store.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The bus name initTestCase waits for: once it is registered, the mock daemon can take calls.
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
// Waited for in initTestCase, then addressed again by platformChannel, which makes the mock emit
// the sleep signals under this name.
const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");

// Overrides only the id and the feed. Version and build stay those of the running build, which is
// why updaterChannel can compare the library's answer with this same object.
BundleInfo releaseBundle(const QString &feed)
{
    BundleInfo info = BundleInfo::fromBuild();
    info.bundleId = AppUpdater::kReleaseId;
    info.feedUrl = feed;
    return info;
}

} // namespace

// Both tests share the buses and mocks that initTestCase starts once. Each test builds its own
// messenger, with the host attached at one end and the library's client at the other.
class TestChannelEnds : public QObject {
    Q_OBJECT

    hostkit::PrivateBus session;
    hostkit::PrivateBus system;
    // The mocks are declared after the buses. Members are destroyed in reverse order, so the mocks
    // go before the buses they are connected to.
    hostkit::DBusMock notificationDaemon;
    hostkit::DBusMock logind;
    QTemporaryDir dir;
    // Filled by onBadgeUpdate while the event loop runs, so tests poll its size instead of reading
    // it straight after a call.
    QList<QVariantMap> badges;

public slots:
    // A public slot, because Qt Test would run a private one as a test. The connection names it by
    // its signature in text, so a change to the parameters must be repeated in the SLOT() in
    // initTestCase.
    void onBadgeUpdate(const QString &, const QVariantMap &properties) { badges.append(properties); }

private slots:
    void initTestCase()
    {
        QVERIFY2(session.start() && system.start(), "dbus-daemon did not start (package dbus)");
        // Both addresses must be set before the first call of sessionBus() or systemBus(): Qt
        // connects on first use and keeps that connection, so a later change would leave the test
        // on the desktop's real buses.
        qputenv("DBUS_SESSION_BUS_ADDRESS", session.address().toUtf8());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", system.address().toUtf8());
        QVERIFY(notificationDaemon.start({"--template", "notification_daemon"}));
        QVERIFY(logind.start({"--system", "--template", "logind"}));
        QTRY_VERIFY2_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(kNotifications),
                                  "mock notification daemon missing (package python3-dbusmock)", 15000);
        QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::systemBus().interface()->isServiceRegistered(kLogin), 15000);
        // The empty service and path match any sender and any object, so the update is caught
        // whatever connection name or path the host sends it from.
        QVERIFY(QDBusConnection::sessionBus().connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                      QStringLiteral("Update"), this,
                                                      SLOT(onBadgeUpdate(QString, QVariantMap))));
    }

    // One long run in which later steps build on earlier ones: the login item has to start
    // switched off, and the checks for exactly one notification and one badge update count from
    // the start of the run.
    void platformChannel()
    {
        SettingsPreferenceStore settings(dir.filePath(QStringLiteral("host.ini")));
        MainWindow window(&settings);
        channel::Messenger messenger;
        MacPlatform::Environment env = hostkit::quietEnvironment(dir.filePath(QStringLiteral("config")), nullptr);
        // The kit's environment is completed with the private buses and the shared settings here,
        // before it is moved into the host.
        env.sessionBus = QDBusConnection::sessionBus();
        env.systemBus = QDBusConnection::systemBus();
        env.preferences = &settings;
        MacPlatform host(&window, std::move(env));
        host.attach(&messenger);
        host.didFinishLaunching();
        MacPlatformService library(&messenger);
        QSignalSpy commands(&library, &MacPlatformService::commands);
        QSignalSpy wakes(&library, &MacPlatformService::didWake);

        // Library to host.
        library.enableCommands(this, {"search", "refreshOutdated"});
        // enableCommands is not awaited, so the host's side is polled. Comparing as a set leaves
        // the order of the commands open.
        QTRY_COMPARE(host.enabledCommands(), (QSet<QString>{"search", "refreshOutdated"}));

        testkit::await(library.setStatusSummary({"Notes & Lists: 3 changes"}, QStringLiteral("Update 2 Apps"),
                                                QStringLiteral("Updated just now")));
        // Nobody opens the menu here, so the signal is emitted by hand and the entries are read
        // afterwards, as a user opening it would see them.
        emit host.statusMenu()->aboutToShow();
        QStringList menu;
        for (QAction *item : host.statusMenu()->actions())
            menu.append(item->text());
        // A single ampersand in an action's text marks a shortcut letter, so "Notes & Lists" has
        // to arrive as "Notes && Lists" to be shown with its ampersand. Only the first three
        // entries are held to their order.
        QCOMPARE(menu.mid(0, 3), (QStringList{"Tallyfox", "Notes && Lists: 3 changes", "Updated just now"}));
        QVERIFY(menu.contains(QStringLiteral("Update 2 Apps")));

        QVERIFY(host.isStatusItemVisible());
        testkit::await(library.setStatusItemVisible(false));
        QVERIFY(!host.isStatusItemVisible());
        // Read through a second store on the same path, so the change must have gone into the
        // settings and not just into the host's own state. The optional also tells a stored false
        // from a key that was never written.
        QCOMPARE(SettingsPreferenceStore(dir.filePath(QStringLiteral("host.ini"))).getBool(prefkeys::statusItemVisible),
                 std::optional<bool>(false));

        // Only the second flag follows the switch through these four checks: off, on, still on
        // when asked again, off.
        QCOMPARE(testkit::await(library.getLoginItem()), (LoginItemStatus{true, false, false}));
        QCOMPARE(testkit::await(library.setLoginItemEnabled(true)), (LoginItemStatus{true, true, false}));
        QCOMPARE(testkit::await(library.getLoginItem()), (LoginItemStatus{true, true, false}));
        QCOMPARE(testkit::await(library.setLoginItemEnabled(false)), (LoginItemStatus{true, false, false}));

        testkit::await(library.showNotification(QStringLiteral("Rank alerts"), QStringLiteral("fox: 4 → 2")));
        QList<QVariantList> notified;
        // The assignment inside the condition fetches the calls anew at each poll, so notified
        // ends up holding the very list that passed.
        QTRY_VERIFY_WITH_TIMEOUT((notified = hostkit::notifyCalls(QDBusConnection::sessionBus())).size() == 1, 10000);
        // In a Notify call, argument 3 is the summary and argument 4 the body.
        QCOMPARE(notified.at(0).at(3).toString(), QStringLiteral("Rank alerts"));
        QCOMPARE(notified.at(0).at(4).toString(), QStringLiteral("fox: 4 → 2"));

        testkit::await(library.setDockBadge(QStringLiteral("3")));  // the test's window is not active
        // The library sends the text "3"; the launcher signal has to carry it as the number 3.
        QTRY_COMPARE(badges.size(), 1);
        QCOMPARE(badges.at(0).value(QStringLiteral("count")).toLongLong(), 3);

        testkit::await(MacPlatformService::setLanguage(&messenger, QStringLiteral("de")));
        QCOMPARE(window.menuNamed(QStringLiteral("fileMenu"))->title(), QStringLiteral("Datei"));
        testkit::await(MacPlatformService::setLanguage(&messenger, QStringLiteral("en")));
        QCOMPARE(window.menuNamed(QStringLiteral("fileMenu"))->title(), QStringLiteral("File"));

        // Host to library.
        host.performCommand(QStringLiteral("search"));
        QTRY_COMPARE(commands.count(), 1);
        QCOMPARE(commands.at(0).at(0).toString(), QStringLiteral("search"));

        // logind sends true before the machine sleeps and false after it wakes, so the loop plays
        // one full sleep.
        for (bool sleeping : {true, false}) {
            const QDBusMessage sent = hostkit::emitFromMock(QDBusConnection::systemBus(), kLogin, kLoginPath,
                                                            QStringLiteral("org.freedesktop.login1.Manager"),
                                                            QStringLiteral("PrepareForSleep"), QStringLiteral("b"),
                                                            {sleeping});
            QVERIFY2(sent.type() == QDBusMessage::ReplyMessage, qPrintable(sent.errorMessage()));
        }
        // Two signals went out, but only the wake may reach the library, hence one and not two.
        QTRY_COMPARE(wakes.count(), 1);
    }

    void updaterChannel()
    {
        testkit::ScriptedHttpServer feed;
        feed.route("GET", QStringLiteral("/feed.json"),
                   testkit::ScriptedResponse::json(200, QByteArray("{\"version\":\"0.1\",\"build\":\"1\"}")));
        const BundleInfo bundle = releaseBundle(feed.url(QStringLiteral("/feed.json")).toString());
        channel::Messenger messenger;
        AppUpdater host(bundle);
        host.attach(&messenger);
        MainWindow window;
        const AppUpdaterService library(&messenger);

        // Before the end of launch there is no checker yet.
        AppUpdateInfo info = testkit::await(library.getInfo());
        // Version, build and id are answered even before start(); only the support flag and the
        // check itself depend on the checker.
        QCOMPARE(info.version(), bundle.version);
        QCOMPARE(info.build(), bundle.build);
        QCOMPARE(info.bundleId(), bundle.bundleId);
        QVERIFY(!info.supported());
        QVERIFY(!testkit::await(library.checkForUpdates()));

        // From here on a checker exists, so the spy on it can only be set up after this call.
        host.start(window.appMenu(), &window);
        info = testkit::await(library.getInfo());
        QVERIFY(info.supported());
        QVERIFY(info.canCheck());
        QSignalSpy checked(host.checker(), &UpdateChecker::checked);
        // The awaited true only says that the check was accepted. Its outcome comes later, through
        // the checker's signal.
        QVERIFY(testkit::await(library.checkForUpdates()));
        QTRY_COMPARE(checked.count(), 1);
        // Closes message boxes the check may have opened, so that none is left over when the
        // window and the host are destroyed.
        for (QWidget *shown : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(shown))
                shown->close();
    }

};

int main(int argc, char *argv[])
{
    // The platform plugin is chosen while the application object is constructed, so this has to
    // come first. Offscreen lets the test run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestChannelEnds test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_channel_ends.moc"
