// The bridge against a mock notification daemon and a mock logind, each on a private bus that
// this test starts (a session bus, and a second bus standing in for the system bus).
#include "host/host_settings.h"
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
const QString kMock = QStringLiteral("org.freedesktop.DBus.Mock");

// A private dbus-daemon; killed with the object.
class PrivateBus {
public:
    bool start()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            return false;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        return !m_address.isEmpty();
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// A python-dbusmock template served on the bus named by the environment.
class Mock {
public:
    bool start(const QString &templateName, bool systemBus)
    {
        QStringList arguments{"-m", "dbusmock"};
        if (systemBus)
            arguments << "--system";
        arguments << "--template" << templateName;
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        return m_process.waitForStarted(5000);
    }
    ~Mock()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

QVariant plain(const QVariant &value)
{
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

} // namespace

class TestHostDesktopBus : public QObject {
    Q_OBJECT

    std::unique_ptr<PrivateBus> session;
    std::unique_ptr<PrivateBus> system;
    std::unique_ptr<Mock> notificationDaemon;
    std::unique_ptr<Mock> logind;

    QTemporaryDir dir;
    bool active = false;
    std::unique_ptr<HostSettings> settings;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<channel::Messenger> messenger;
    std::unique_ptr<MacPlatform> platform;
    std::unique_ptr<hostkit::LibraryEnd> library;

    QList<QVariantList> badgeUpdates;

    void call(const QString &method, Value argument)
    {
        const channel::Reply reply = testkit::await(messenger->send(
            channel::Side::App, MacPlatform::kChannelName, channel::MethodCall{method, std::move(argument)}));
        QCOMPARE(reply.kind, channel::Reply::Kind::Success);
    }

    // The arguments of every Notify the mock daemon received, oldest first.
    QList<QVariantList> notifyCalls()
    {
        QDBusMessage ask = QDBusMessage::createMethodCall(kNotifications, kNotificationsPath, kMock,
                                                          QStringLiteral("GetMethodCalls"));
        ask << QStringLiteral("Notify");
        const QDBusMessage reply = QDBusConnection::sessionBus().call(ask);
        QList<QVariantList> calls;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return calls;
        const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            qulonglong time = 0;
            QVariantList arguments;
            list.beginStructure();
            list >> time >> arguments;
            list.endStructure();
            for (QVariant &argument : arguments)
                argument = plain(argument);
            calls.append(arguments);
        }
        list.endArray();
        return calls;
    }

    static void emitFromMock(QDBusConnection bus, const QString &service, const QString &path, const QString &interface,
                             const QString &name, const QString &signature, const QVariantList &arguments)
    {
        QDBusMessage emitCall = QDBusMessage::createMethodCall(service, path, kMock, QStringLiteral("EmitSignal"));
        QVariantList wrapped;
        for (const QVariant &argument : arguments)
            wrapped.append(QVariant::fromValue(QDBusVariant(argument)));
        emitCall << interface << name << signature << wrapped;
        const QDBusMessage reply = bus.call(emitCall);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }

    // Posts one notification and gives the id the daemon gave it (the mock numbers
    // notifications from 1 in the order they arrive).
    void postOne(const QString &title, uint *id)
    {
        const int before = notifyCalls().size();
        call(QStringLiteral("showNotification"), Value{{"title", title.toStdString()}, {"body", "b"}});
        QTRY_COMPARE(notifyCalls().size(), before + 1);
        *id = uint(before + 1);
    }

public slots:
    void onBadgeUpdate(const QString &appUri, const QVariantMap &properties)
    {
        badgeUpdates.append({appUri, properties});
    }

private slots:
    void initTestCase()
    {
        session = std::make_unique<PrivateBus>();
        system = std::make_unique<PrivateBus>();
        QVERIFY2(session->start() && system->start(), "dbus-daemon did not start (package dbus)");
        qputenv("DBUS_SESSION_BUS_ADDRESS", session->address().toUtf8());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", system->address().toUtf8());

        notificationDaemon = std::make_unique<Mock>();
        logind = std::make_unique<Mock>();
        QVERIFY(notificationDaemon->start(QStringLiteral("notification_daemon"), false));
        QVERIFY(logind->start(QStringLiteral("logind"), true));
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(QDBusConnection::systemBus().isConnected());
        QTRY_VERIFY2_WITH_TIMEOUT(QDBusConnection::sessionBus().interface()->isServiceRegistered(kNotifications), 
                                  "mock notification daemon missing (package python3-dbusmock)", 15000);
        QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::systemBus().interface()->isServiceRegistered(kLogin), 15000);

        QDBusConnection listener = QDBusConnection::connectToBus(session->address(), QStringLiteral("listener"));
        QVERIFY(listener.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                 QStringLiteral("Update"), this, SLOT(onBadgeUpdate(QString, QVariantMap))));
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("listener"));
        QDBusConnection::disconnectFromBus(QStringLiteral("foreign"));
        notificationDaemon.reset();
        logind.reset();
        session.reset();
        system.reset();
    }

    void init()
    {
        active = false;
        badgeUpdates.clear();
        settings = std::make_unique<HostSettings>(dir.filePath(QStringLiteral("host.ini")));
        window = std::make_unique<MainWindow>(settings.get());
        messenger = std::make_unique<channel::Messenger>();
        MacPlatform::Environment env = hostkit::quietEnvironment(dir.filePath(QStringLiteral("config")), nullptr, &active);
        env.sessionBus = QDBusConnection::sessionBus();
        env.systemBus = QDBusConnection::systemBus();
        env.settings = settings.get();
        platform = std::make_unique<MacPlatform>(window.get(), std::move(env));
        platform->attach(messenger.get());
        platform->didFinishLaunching();
        library = std::make_unique<hostkit::LibraryEnd>(messenger.get());
    }
    void cleanup()
    {
        library.reset();
        platform.reset();
        messenger.reset();
        window.reset();
        settings.reset();
    }

    void notifyArguments()
    {
        const int before = notifyCalls().size();
        call(QStringLiteral("showNotification"), Value{{"title", "Rank up: <b>fox</b>"}, {"body", "\"Tally\" & <i>co</i>"}});
        QTRY_COMPARE(notifyCalls().size(), before + 1);
        const QVariantList notify = notifyCalls().last();
        QCOMPARE(notify.size(), 8);
        QCOMPARE(notify.at(0).toString(), QStringLiteral("Tallyfox"));
        QCOMPARE(notify.at(1).toUInt(), 0u);  // never replaces an earlier one
        QCOMPARE(notify.at(2).toString(), QStringLiteral(TALLYFOX_APP_ID));
        QCOMPARE(notify.at(3).toString(), QStringLiteral("Rank up: <b>fox</b>"));
        QCOMPARE(notify.at(4).toString(), QStringLiteral("&quot;Tally&quot; &amp; &lt;i&gt;co&lt;/i&gt;"));
        QCOMPARE(notify.at(5).toStringList(), (QStringList{"default", "Open"}));
        const QVariantMap hints = qdbus_cast<QVariantMap>(notify.at(6));
        QCOMPARE(hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral(TALLYFOX_APP_ID));
        QCOMPARE(notify.at(7).toInt(), -1);

        // A map with the title only: the body is empty.
        call(QStringLiteral("showNotification"), Value{{"title", "Only a title"}});
        QTRY_COMPARE(notifyCalls().size(), before + 2);
        QCOMPARE(notifyCalls().last().at(3).toString(), QStringLiteral("Only a title"));
        QCOMPARE(notifyCalls().last().at(4).toString(), QString());
    }

    void clickOnOursRaisesAndSendsDashboard()
    {
        uint id = 0;
        postOne(QStringLiteral("ours"), &id);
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
        emitFromMock(QDBusConnection::sessionBus(), kNotifications, kNotificationsPath, kNotifications,
                     QStringLiteral("ActionInvoked"), QStringLiteral("us"), {id, QStringLiteral("default")});
        QTest::qWait(300);
        QCOMPARE(library->commands(), QStringList{});
        QVERIFY(window->isHidden());
    }

    void oneDidWakePerWake()
    {
        const auto sleep = [](bool sleeping) {
            emitFromMock(QDBusConnection::systemBus(), kLogin, kLoginPath, QStringLiteral("org.freedesktop.login1.Manager"),
                         QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {sleeping});
        };
        sleep(true);
        sleep(false);
        QTRY_COMPARE(library->count(QStringLiteral("didWake")), 1);
        sleep(true);
        sleep(false);
        QTRY_COMPARE(library->count(QStringLiteral("didWake")), 2);
        sleep(true);
        QTest::qWait(300);
        QCOMPARE(library->count(QStringLiteral("didWake")), 2);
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
        emit qApp->applicationStateChanged(Qt::ApplicationActive);
        QTRY_COMPARE(badgeUpdates.size(), 2);
        QCOMPARE(badgeUpdates.at(1).at(1).toMap().value(QStringLiteral("count-visible")).toBool(), false);
        call(QStringLiteral("setDockBadge"), "4");

        // In the background again: null and non-numbers clear it.
        active = false;
        call(QStringLiteral("setDockBadge"), nullptr);
        QTRY_COMPARE(badgeUpdates.size(), 3);
        QCOMPARE(badgeUpdates.at(2).at(1).toMap().value(QStringLiteral("count-visible")).toBool(), false);
        call(QStringLiteral("setDockBadge"), 5);
        QTRY_COMPARE(badgeUpdates.size(), 4);
        QCOMPARE(badgeUpdates.at(3).at(1).toMap().value(QStringLiteral("count-visible")).toBool(), false);
    }
};

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestHostDesktopBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_host_desktop_bus.moc"
