// The application service's reading of team-application maps and its local-first changes.
#include "services/portfolio/data_services_fixture.h"
#include "support/await.h"
#include "support/scripted_http_server.h"

#include <QTest>

using testkit::DataServices;
using testkit::RecordedRequest;
using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;

namespace {
// Both parsing tests put this map under "application". It has its own category, folderId and
// countries but no sortOrder, so a parsed value shows which level it came from.
Json inner()
{
    return Json{{"id", "a1"}, {"appId", "123"}, {"appName", "A"}, {"createdAt", "2026-01-01T00:00:00Z"},
                {"countries", {"us"}}, {"category", "competitors"}, {"folderId", "inner-folder"}};
}
} // namespace

// init() and cleanup() run around every test function and every data row, so no team or cached
// application carries over. QObject has to stay the first base, as moc expects it there.
class TestApplicationService : public QObject, testkit::ServicesFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void teamLevelSettingsWin_data()
    {
        QTest::addColumn<QByteArray>("teamLevel"); // JSON object members besides "application"
        QTest::addColumn<QString>("category");
        QTest::addColumn<int>("sortOrder");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("countries");
        // The fallback differs per member: without a team-level value the category is "myApps",
        // not the nested "competitors", and sortOrder is 0, while folderId and countries come from
        // the nested map.
        QTest::newRow("nothing at team level") << QByteArray("") << "myApps" << 0 << "inner-folder" << "us";
        QTest::newRow("all at team level") << QByteArray(R"("category":"clients","sortOrder":3,"folderId":"f","countries":["de","fr"])")
                                           << "clients" << 3 << "f" << "de,fr";
        // A null counts as missing. countries given as plain text instead of a list is passed over
        // as well, so the nested "us" stays and the parse does not fail.
        QTest::newRow("nulls") << QByteArray(R"("category":null,"sortOrder":null,"folderId":null,"countries":"de")")
                               << "myApps" << 0 << "inner-folder" << "us";
    }
    void teamLevelSettingsWin()
    {
        QFETCH(QByteArray, teamLevel);
        QFETCH(QString, category);
        QFETCH(int, sortOrder);
        QFETCH(QString, folder);
        QFETCH(QString, countries);
        // An empty teamLevel gives "{}". The nested map is added after parsing, so a row holds
        // team-level members only.
        Json map = Json::parse(std::string("{").append(teamLevel.toStdString()).append("}"));
        map["application"] = inner();
        const Application app = Application::fromTeamApplicationMap(map);
        QCOMPARE(app.category(), category);
        QCOMPARE(app.sortOrder(), sortOrder);
        QCOMPARE(app.folderId().value_or(QString()), folder);
        QCOMPARE(app.countries().join(QLatin1Char(',')), countries);
    }

    void wrongKindsFailTheParse_data()
    {
        QTest::addColumn<QByteArray>("teamLevel");
        QTest::newRow("category number") << QByteArray(R"("category":1)");
        QTest::newRow("sortOrder text") << QByteArray(R"("sortOrder":"2")");
        QTest::newRow("sortOrder real") << QByteArray(R"("sortOrder":2.5)");
        // 2147483648 is 2^31, one more than a 32-bit int holds; it has to throw, not wrap to a
        // negative order.
        QTest::newRow("sortOrder beyond int") << QByteArray(R"("sortOrder":2147483648)");
        // This is 2^64 - 1. Converted to a signed 64-bit number it would become -1 and look like a
        // valid int, so the parse must notice it before such a conversion.
        QTest::newRow("sortOrder beyond 64 bits") << QByteArray(R"("sortOrder":18446744073709551615)");
        QTest::newRow("sortOrder 1e300") << QByteArray(R"("sortOrder":1e300)");
        QTest::newRow("folderId number") << QByteArray(R"("folderId":7)");
    }
    void wrongKindsFailTheParse()
    {
        QFETCH(QByteArray, teamLevel);
        Json map = Json::parse(std::string("{").append(teamLevel.toStdString()).append("}"));
        map["application"] = inner();
        QVERIFY_THROWS_EXCEPTION(std::exception, Application::fromTeamApplicationMap(map));
    }

    void withoutActiveTeamChangesStayLocal()
    {
        services->session.teamId.reset();
        ApplicationService &apps = *services->applications;
        // Only addToTeam reports the missing team, as an exception that comes out of await; the
        // calls below have to finish without one.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, testkit::await(apps.addToTeam(Application::fromMap(inner()))));
        apps.save(Application::fromMap(inner()));
        apps.reorderApplications({Application::fromMap(inner())});
        apps.deleteApplication(QStringLiteral("a1"));
        testkit::await(apps.loadAll());
        // A request sent in the background would arrive only while events are processed, so the
        // zero below means something only after this wait.
        testkit::drain(std::chrono::milliseconds(50));
        QCOMPARE(server->requestCount(), 0);
    }

    void reorderNumbersFromOneAndSendsEveryUpdate()
    {
        ApplicationService &apps = *services->applications;
        Json second = inner();
        second["id"] = "a2";
        apps.updateLocal(Application::fromMap(inner()));
        apps.updateLocal(Application::fromMap(second));
        Json uncached = inner();
        uncached["id"] = "a9";
        // Numbers follow the place in this list: a2 gets 1, a9 gets 2 and a1 gets 3. The uncached
        // a9 still uses up a number and is still sent.
        apps.reorderApplications({Application::fromMap(second), Application::fromMap(uncached), Application::fromMap(inner())});
        QCOMPARE(apps.getById(QStringLiteral("a2"))->sortOrder(), 1);
        QCOMPARE(apps.getById(QStringLiteral("a1"))->sortOrder(), 3);
        QVERIFY(!apps.getById(QStringLiteral("a9"))); // not added
        QVERIFY(server->waitForRequests(3));
        QStringList sent;
        for (const RecordedRequest &r : server->requests()) {
            sent << QString::fromUtf8(r.method) + QLatin1Char(' ') + r.path + QLatin1Char(' ')
                        + QString::number(Json::parse(r.body.toStdString())["sort_order"].get<int>());
        }
        // Sorting makes the comparison independent of arrival order. The list covers all requests,
        // so one sent by updateLocal would fail it too.
        sent.sort();
        QCOMPARE(sent, (QStringList{"PUT /api/v1/teams/t1/applications/a1 3", "PUT /api/v1/teams/t1/applications/a2 1",
                                    "PUT /api/v1/teams/t1/applications/a9 2"}));
    }
};

QTEST_GUILESS_MAIN(TestApplicationService)
#include "tst_application_service.moc"
