// The team service against a scripted backend whose listing order and details follow the
// backend's documented shapes.
#include "services/portfolio/data_services_fixture.h"
#include "support/await.h"
#include "support/scripted_http_server.h"

#include <QTest>

using testkit::DataServices;
using testkit::RecordedRequest;
using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;

// QObject has to come first among the bases because moc requires it. The fixture base, private by
// default in a class, supplies `services` and `server`, which the slots use to script answers,
// await a service call and then check its result or the recorded request.
class TestTeamService : public QObject, testkit::ServicesFixture {
    Q_OBJECT

private slots:
    // Qt Test runs init and cleanup around each test function and each data row, so the request
    // counts and indexes checked below start from zero every time.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void activeTeamFallsBackToTheFirst()
    {
        TeamService &teams = *services->teams;
        // Nothing is loaded yet, so there is no first team to fall back to and the result is
        // empty.
        QVERIFY(!teams.getActiveTeam());
        // One id is a JSON number and the other a string; the number 12 has to come out as the
        // string "12" below.
        server->route("GET", QStringLiteral("/api/v1/teams"),
                      ScriptedResponse::json(200, R"([{"id":12,"name":"First"},{"id":"t1","name":"Second","role":"viewer"}])"));
        testkit::await(teams.loadTeams());
        // "Second" has id t1, so the session already points at t1 here and wins over list order.
        QCOMPARE(teams.getActiveTeam()->name(), QStringLiteral("Second"));
        // An id that matches no loaded team and, further down, no id at all both lead to the first
        // team.
        services->session.teamId = QStringLiteral("gone");
        QCOMPARE(teams.getActiveTeam()->id(), QStringLiteral("12"));
        services->session.teamId.reset();
        QCOMPARE(teams.getActiveTeam()->id(), QStringLiteral("12"));

        // The list handed out is a copy.
        QList<Team> copy = teams.teams();
        copy.clear();
        QCOMPARE(teams.teams().size(), 2);
        // Switching is checked through the session, where getActiveTeam looks up the chosen id.
        testkit::await(teams.switchTeam(QStringLiteral("t1")));
        QCOMPARE(services->session.teamId, std::optional<QString>(QStringLiteral("t1")));
    }

    // The backend lists teams by name, so the new team is not the last one.
    void createdTeamIsTheOneTheBackendAnswered()
    {
        server->route("POST", QStringLiteral("/api/v1/teams"), ScriptedResponse::json(201, R"({"id":"t9","name":"Aardvark"})"));
        server->route("GET", QStringLiteral("/api/v1/teams"),
                      ScriptedResponse::json(200, R"([{"id":"t9","name":"Aardvark"},{"id":"t1","name":"Zebra"}])"));
        const Team created = testkit::await(services->teams->createTeam(QStringLiteral("Aardvark")));
        QCOMPARE(created.id(), QStringLiteral("t9"));
        // createTeam posts first and then fetches the list, so the first recorded request is the
        // POST and the second the GET.
        const RecordedRequest post = server->requests().first();
        QCOMPARE(post.body, QByteArray(R"({"name":"Aardvark"})")); // no avatar given: none sent

        // An answer without an id: the last team of the list, as before.
        server->enqueue(ScriptedResponse::json(201, "{}"));
        // Queued answers are used in order and ahead of the routes above: the `{}` goes to the
        // POST, this list to the GET. Had the POST route answered instead, the result would be t9
        // rather than t1.
        server->enqueue(ScriptedResponse::json(200, R"([{"id":"t9","name":"Aardvark"},{"id":"t1","name":"Zebra"}])"));
        QCOMPARE(testkit::await(services->teams->createTeam(QStringLiteral("X"), QStringLiteral("🦊"))).id(),
                 QStringLiteral("t1"));
        QVERIFY(server->lastRequest().method == "GET");
        // Two requests per creation put the first pair at 0 and 1, so index 2 is the second POST,
        // which was given an avatar.
        QVERIFY(server->requests()[2].body.contains("avatar"));

        server->enqueue(ScriptedResponse::json(201, R"({"id":"t5","name":"Y"})"));
        // The POST succeeds with id t5, but the list that follows is empty, so there is no team to
        // return and the call fails.
        server->enqueue(ScriptedResponse::json(200, "[]"));
        QVERIFY_THROWS_EXCEPTION(std::exception, testkit::await(services->teams->createTeam(QStringLiteral("Y"))));
    }

    void membersAndInvitesFromTheDetails()
    {
        // The role sits in a user's `pivot`. User 43 has none and is expected to get the role
        // "member". Members and invites are both read from this one answer.
        server->route("GET", QStringLiteral("/api/v1/teams/t1"),
                      ScriptedResponse::json(200, R"({"id":"t1","name":"T","users":[{"id":42,"name":"Ann","email":"a@x",
                          "pivot":{"role":"viewer","joined_at":"2026-01-01T00:00:00Z"}},{"id":43}],
                          "invites":[{"id":"i1","email":"b@x","expires_at":"2026-02-01T00:00:00Z",
                          "created_at":"2026-01-01T00:00:00Z"}]})"));
        const auto members = testkit::await(services->teams->getTeamMembers(QStringLiteral("t1")));
        QCOMPARE(members.size(), 2);
        QCOMPARE(members[0].role(), QStringLiteral("viewer"));
        QCOMPARE(members[1].role(), QStringLiteral("member"));
        const auto invites = testkit::await(services->teams->getTeamInvites(QStringLiteral("t1")));
        QCOMPARE(invites.size(), 1);
        QCOMPARE(invites[0].email(), QStringLiteral("b@x"));

        // Details without a `users` key give an empty member list, not a failure.
        server->route("GET", QStringLiteral("/api/v1/teams/t2"), ScriptedResponse::json(200, R"({"id":"t2","name":"T"})"));
        QVERIFY(testkit::await(services->teams->getTeamMembers(QStringLiteral("t2"))).isEmpty());

        testkit::await(services->teams->removeMember(QStringLiteral("t1"), 42));
        QCOMPARE(server->lastRequest().path, QStringLiteral("/api/v1/teams/t1/remove-member"));
        // The body is compared byte for byte, so the user id must go out as a number, not as "42".
        QCOMPARE(server->lastRequest().body, QByteArray(R"({"user_id":42})"));
    }

    // Each team change is one request, as the backend expects it; the list is not reloaded.
    void teamChangesSendOneRequest_data()
    {
        // The column names must match the QFETCH names in the test function, and each `change`
        // value selects a branch of its `send` lambda.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("rename") << "rename" << QByteArray("PUT") << "/api/v1/teams/t1" << QByteArray(R"({"name":"Ünïcode team"})");
        QTest::newRow("avatar") << "avatar" << QByteArray("PUT") << "/api/v1/teams/t1" << QByteArray(R"({"avatar":"🦊"})");
        // Clearing an avatar sends an explicit null, unlike createTeam, which leaves the key out
        // when no avatar is given.
        QTest::newRow("no avatar") << "noAvatar" << QByteArray("PUT") << "/api/v1/teams/t1" << QByteArray(R"({"avatar":null})");
        // Key order counts in the byte comparison: `user_id` precedes `role`, whereas a
        // QJsonObject would write its keys sorted, with `role` first.
        QTest::newRow("member role") << "role" << QByteArray("POST") << "/api/v1/teams/t1/update-member-role"
                                     << QByteArray(R"({"user_id":42,"role":"viewer"})");
        QTest::newRow("delete") << "delete" << QByteArray("DELETE") << "/api/v1/teams/t1" << QByteArray();
        QTest::newRow("leave") << "leave" << QByteArray("POST") << "/api/v1/teams/t1/leave" << QByteArray("{}");
        QTest::newRow("reorder") << "reorder" << QByteArray("POST") << "/api/v1/teams/reorder"
                                 << QByteArray(R"({"team_ids":["t2","t1"]})");
    }
    void teamChangesSendOneRequest()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        TeamService &teams = *services->teams;
        const QString t1 = QStringLiteral("t1");
        // Each call starts a new request, so the same change can be sent again for the refusal.
        // All branches must return the same type, as the lambda's return type is deduced. A
        // `change` value that matches no branch ends up in reorderTeams.
        const auto send = [&] {
            if (change == u"rename") return teams.renameTeam(t1, QStringLiteral("Ünïcode team"));
            if (change == u"avatar") return teams.setTeamAvatar(t1, QStringLiteral("🦊"));
            if (change == u"noAvatar") return teams.setTeamAvatar(t1, std::nullopt);
            if (change == u"role") return teams.updateMemberRole(t1, 42, QStringLiteral("viewer"));
            if (change == u"delete") return teams.deleteTeam(t1);
            if (change == u"leave") return teams.leaveTeam(t1);
            return teams.reorderTeams({QStringLiteral("t2"), t1});
        };
        // The default answers whatever path is asked for, so a list reload would also succeed and
        // show up only in the request count.
        server->setDefault(ScriptedResponse::json(200, "{}"));
        testkit::await(send());
        QCOMPARE(server->requests().size(), 1);
        const RecordedRequest sent = server->lastRequest();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.path, path);
        QCOMPARE(sent.body, body);

        // A refusal reaches the caller.
        server->setDefault(ScriptedResponse::json(403, R"({"message":"Only owners can do that."})"));
        QVERIFY_THROWS_EXCEPTION(std::exception, testkit::await(send()));
        // One request from the accepted call plus one from the refused call: a refusal triggers
        // neither a retry nor a reload.
        QCOMPARE(server->requests().size(), 2);
    }

    void teamChangesWithoutABackendFail()
    {
        // With a null first argument there is nothing to send through, and the failure must reach
        // the caller as an exception, for a change to one team as well as for the reordering.
        TeamService offline(nullptr, {});
        QVERIFY_THROWS_EXCEPTION(std::exception, testkit::await(offline.deleteTeam(QStringLiteral("t1"))));
        QVERIFY_THROWS_EXCEPTION(std::exception, testkit::await(offline.reorderTeams({QStringLiteral("t1")})));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestTeamService)
#include "tst_team_service.moc"
