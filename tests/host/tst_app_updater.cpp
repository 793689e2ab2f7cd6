// The updater channel: build information, the support rule, and the check against the feed
// (read only: the result is shown, nothing is downloaded or run).
#include "host/app_updater.h"
#include "host/main_window.h"
#include "support/await.h"
#include "support/scripted_http_server.h"

#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QtTest>

using channel::Value;

namespace {

// The installed build is always version 1.0.1, build 3; only the id and the feed vary. The
// expected JSON texts and the newer-or-not rows rely on these two numbers.
BundleInfo bundle(const QString &id, const QString &feed)
{
    BundleInfo info;
    info.name = QStringLiteral("Tallyfox");
    info.version = QStringLiteral("1.0.1");
    info.build = QStringLiteral("3");
    info.bundleId = id;
    info.feedUrl = feed;
    info.siteUrl = QUrl(QStringLiteral("https://tallyfox.app"));
    return info;
}

// Sends from the App side, as the library would, and waits for the reply, so a test can treat the
// asynchronous channel as a plain function call.
channel::Reply call(channel::Messenger &messenger, const QString &method, Value argument = nullptr)
{
    return testkit::await(messenger.send(channel::Side::App, AppUpdater::kChannelName,
                                         channel::MethodCall{method, std::move(argument)}));
}

QString dump(const Value &value)
{
    return QString::fromStdString(value.dump());
}

} // namespace

// Reaches most behaviour through the channel, the way the library does, and calls the support and
// version rules directly where a table of cases is enough.
class TestAppUpdater : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // Runs after each test and each data row. A finished check shows its result in a message
        // box, and one left open would carry over into the next row.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox *>(w))
                w->close();
    }

    void supportRule_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<bool>("supported");
        QTest::newRow("release with an https feed") << "com.morvale.tallyfox" << "https://tallyfox.app/feed.json" << true;
        QTest::newRow("release without a feed") << "com.morvale.tallyfox" << "" << false;
        // The id must match exactly: neither a longer id nor a different case counts as the
        // release.
        QTest::newRow("development id") << "com.morvale.tallyfox.dev" << "https://tallyfox.app/feed.json" << false;
        QTest::newRow("id of other case") << "com.Morvale.tallyfox" << "https://tallyfox.app/feed.json" << false;
        QTest::newRow("plain http elsewhere") << "com.morvale.tallyfox" << "http://tallyfox.app/feed.json" << false;
        // Plain http is accepted only for the loopback address, which is what lets a local server
        // act as the feed; elsewhere the feed must be https.
        QTest::newRow("plain http on loopback") << "com.morvale.tallyfox" << "http://127.0.0.1:8080/feed" << true;
        QTest::newRow("file address") << "com.morvale.tallyfox" << "file:///tmp/feed.json" << false;
        QTest::newRow("not an address") << "com.morvale.tallyfox" << "feed" << false;
    }
    void supportRule()
    {
        QFETCH(QString, id);
        QFETCH(QString, feed);
        QFETCH(bool, supported);
        QCOMPARE(AppUpdater::isSupported(bundle(id, feed)), supported);
    }

    void unsupportedBuild()
    {
        channel::Messenger messenger;
        AppUpdater updater(bundle(QStringLiteral("com.morvale.tallyfox.dev"), QString()));
        updater.attach(&messenger);
        MainWindow window;
        // Counted before start so that the comparison afterwards shows that an unsupported build
        // adds no menu item.
        const int items = window.appMenu()->actions().size();
        updater.start(window.appMenu(), &window);
        QCOMPARE(window.appMenu()->actions().size(), items);

        const channel::Reply info = call(messenger, QStringLiteral("getInfo"), Value("ignored"));
        QCOMPARE(info.kind, channel::Reply::Kind::Success);
        // An unsupported build reports only these four members; canCheck and automaticChecks
        // appear once updates are supported.
        QCOMPARE(dump(info.value),
                 QStringLiteral("{\"version\":\"1.0.1\",\"build\":\"3\",\"bundleId\":\"com.morvale.tallyfox.dev\",\"supported\":false}"));
        // The call itself succeeds and answers false, so the caller can tell a refused check from
        // an unknown method, which gives NotImplemented.
        const channel::Reply check = call(messenger, QStringLiteral("checkForUpdates"));
        QCOMPARE(check.kind, channel::Reply::Kind::Success);
        QCOMPARE(dump(check.value), QStringLiteral("false"));
        QCOMPARE(call(messenger, QStringLiteral("install")).kind, channel::Reply::Kind::NotImplemented);
        // Method names are case-sensitive.
        QCOMPARE(call(messenger, QStringLiteral("GetInfo")).kind, channel::Reply::Kind::NotImplemented);
    }

    void newerRelease_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<bool>("newer");
        QTest::newRow("higher version") << "1.2.0" << "1" << true;
        QTest::newRow("longer version") << "1.0.1.1" << "1" << true;
        QTest::newRow("same version, higher build") << "1.0.1" << "4" << true;
        QTest::newRow("same version and build") << "1.0.1" << "3" << false;
        // A build that is not entirely a number does not count as higher; the leading 4 is not
        // used.
        QTest::newRow("same version, build not a number") << "1.0.1" << "4a" << false;
        // The build matters only when the versions are equal, so 99 cannot make up for the lower
        // version.
        QTest::newRow("lower version") << "1.0.0" << "99" << false;
        QTest::newRow("two-digit minor") << "1.10.0" << "1" << true;
    }
    void newerRelease()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(bool, newer);
        QCOMPARE(UpdateChecker::isNewer({version, build, QUrl()}, bundle(QString(), QString())), newer);
    }

    void checkAgainstTheFeed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("newer") << 200 << QByteArray("{\"version\":\"1.2.0\",\"build\":\"7\",\"page\":\"https://tallyfox.app/download\"}")
                               << "available";
        QTest::newRow("current") << 200 << QByteArray("{\"version\":\"1.0.1\",\"build\":\"3\"}") << "current";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << "failed";
        QTest::newRow("version missing") << 200 << QByteArray("{\"build\":\"9\"}") << "failed";
        QTest::newRow("server error") << 500 << QByteArray() << "failed";
        // The text is valid and names a higher version, so it would count as available if its
        // size, over 200000 bytes, did not make the check fail.
        QTest::newRow("too large") << 200 << (QByteArray("{\"version\":\"9.0\",\"pad\":\"") + QByteArray(200000, 'x') + "\"}")
                                   << "failed";
    }
    void checkAgainstTheFeed()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        testkit::ScriptedHttpServer server;
        server.route("GET", QStringLiteral("/feed.json"), testkit::ScriptedResponse::json(status, body));
        channel::Messenger messenger;
        // The release id is required here, because with another id the updater would be
        // unsupported and never ask the server.
        AppUpdater updater(bundle(AppUpdater::kReleaseId, server.url(QStringLiteral("/feed.json")).toString()));
        updater.attach(&messenger);
        MainWindow window;
        updater.start(window.appMenu(), &window);

        // The item sits right after About.
        QCOMPARE(window.appMenu()->actions().at(1)->text(), QStringLiteral("Check for Updates…"));

        const channel::Reply before = call(messenger, QStringLiteral("getInfo"));
        QCOMPARE(dump(before.value),
                 QStringLiteral("{\"version\":\"1.0.1\",\"build\":\"3\",\"bundleId\":\"com.morvale.tallyfox\",\"supported\":true,\"canCheck\":true,\"automaticChecks\":false}"));

        // The spy is attached before the check is requested, so the signal cannot be missed.
        QSignalSpy checked(updater.checker(), &UpdateChecker::checked);
        const qint64 startMs = QDateTime::currentMSecsSinceEpoch();
        // True means that a check was started, not that an update exists; the outcome arrives
        // later through the checked signal.
        QCOMPARE(dump(call(messenger, QStringLiteral("checkForUpdates")).value), QStringLiteral("true"));
        // While the check is running, canCheck is false; it turns true again once the outcome is
        // known.
        QCOMPARE(call(messenger, QStringLiteral("getInfo")).value["canCheck"].get<bool>(), false);
        QTRY_COMPARE(checked.count(), 1);
        QCOMPARE(checked.at(0).at(0).toString(), outcome);

        const Value after = call(messenger, QStringLiteral("getInfo")).value;
        QCOMPARE(after["canCheck"].get<bool>(), true);
        // The time is absent from the exact text compared before the check. It is set after failed
        // checks too, since the failing rows pass through here as well.
        QVERIFY(after["lastCheckMs"].is_number_integer());
        QVERIFY(after["lastCheckMs"].get<qint64>() >= startMs);
    }
};

// This main creates the application object, which the window, its menu and the message boxes need,
// unlike tests without widgets.
QTEST_MAIN(TestAppUpdater)
#include "tst_app_updater.moc"
