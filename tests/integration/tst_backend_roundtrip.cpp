// The endpoint classes against the stand-in backend: a team with an application, tracked
// keywords, ranks and snapshots, read back through the records; a viewer and a stranger refused.
#include "backend/standin_backend.h"
#include "data/application.h"
#include "data/keyword_rank.h"
#include "services/server_communication/auth_server_service.h"
#include "services/server_communication/competitor_app_server_service.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "services/server_communication/keyword_ranks_snapshot_server_service.h"
#include "services/server_communication/team_application_server_service.h"
#include "services/server_communication/team_server_service.h"
#include "services/server_communication/team_tracked_keyword_server_service.h"
#include "support/await.h"
#include "support/backend_fakes.h"
#include "support/fake_id_token.h"

#include <algorithm>
#include <QtTest>

using testkit::await;
using testkit::FakeAuthTokenProvider;

namespace {

// One signed-in user of the stand-in with the endpoint objects it uses.
struct Session {
    // Declared first because the endpoints below take its address when they are initialised. They
    // keep using it, so later changes to the token or teamId apply to their next calls, and a
    // Session must not be copied or moved.
    FakeAuthTokenProvider auth;
    AuthServerService account{&auth};
    TeamServerService teams{&auth};
    TeamApplicationServerService applications{&auth};
    TeamTrackedKeywordServerService tracked{&auth};
    KeywordRankServerService ranks{&auth};
    KeywordRanksSnapshotServerService snapshots{&auth};
    CompetitorAppServerService competitors{&auth};

    Session(const standin::StandinBackend &backend, const QString &uid)
    {
        auth.token = QString::fromLatin1(testkit::fakeIdToken(uid, uid + QStringLiteral("@example.com"), backend.projectId()));
        // The list type is spelled out because the pointers have different types, from which a
        // bare braced list could not be deduced.
        for (BaseServerService *service : std::initializer_list<BaseServerService *>{&account, &teams, &applications, &tracked, &ranks,
                                                                                     &snapshots, &competitors}) {
            service->setBaseUrl(backend.origin());
            // Each attempt may take 5 s at most, so a hanging request fails the test instead of
            // stalling it.
            service->attemptTimeout = std::chrono::milliseconds(5000);
        }
    }
};

// Fills a rank whose figures differ from those the refresh uses later (popularity 40 against 42,
// difficulty 60 against 61), so a value read back shows which of the two wrote it.
KeywordRank rankOf(const QString &applicationId, const QString &keyword, int rank)
{
    KeywordRank::Fields f;
    // The id is made from the same application, keyword and country as the fields below, so the
    // two must be changed together.
    f.id = KeywordRank::makeId(applicationId, keyword, QStringLiteral("US"));
    f.applicationId = applicationId;
    f.keyword = keyword;
    f.country = QStringLiteral("US");
    f.rank = rank;
    f.popularity = 40;
    f.difficulty = 60;
    f.change = 3;
    // Six decimals, to show that microseconds survive the way to the backend and back.
    f.checkedAt = *Timestamp::parse(QStringLiteral("2026-03-01T08:30:00.123456Z"));
    // The underscore in this store id matters: a key conversion that treated it as a field name
    // would turn it into com.rivalApp.
    f.competitorAppIds = {QStringLiteral("com.rival_app"), QStringLiteral("555")};
    f.topCompetitors = {Json{{"appId", "com.rival_app"}, {"iconUrl", "https://icons.example/r.png"}}};
    f.change24h = 2;
    f.isNewEntry7d = true;
    return KeywordRank(f);
}

} // namespace

// Runs one scenario against a backend started inside the test, with a Session for each of three
// users: the owner who builds the data, an invited viewer and a stranger. Ids returned by earlier
// steps are used by later ones, so the order of the steps matters. The data is first read back as
// the owner, then the refusals are checked on that same data.
class TestBackendRoundtrip : public QObject {
    Q_OBJECT

    void roundTrip();

private slots:
    void teamDataRoundTripsAndRolesAreEnforced()
    {
        try {
            // Refused or failed requests arrive as exceptions from await(), and one that escaped
            // the slot would end the run. Here it becomes a failure with its text. A failed
            // QVERIFY leaves just roundTrip(), so nothing after this call may rely on its having
            // finished.
            roundTrip();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
    }
};

// Declared outside the private slots, so Qt Test does not run it as a test of its own.
void TestBackendRoundtrip::roundTrip()
{
        standin::StandinBackend backend;
        // The backend's record times: a fixed moment (the session's token is valid in real time, later).
        backend.setClock([] { return std::int64_t(1780000000); });
        QVERIFY(backend.listen());
        Session owner(backend, QStringLiteral("owner-uid"));

        // A team of its own.
        qInfo() << "token" << *owner.auth.token;
    // The first sync creates the user and a personal team, which is why two teams are expected
    // below.
    await(owner.account.syncUser());
    qInfo() << "synced";
        const std::optional<QString> created = await(owner.teams.create(Json{{"name", "Growth"}}));
        QVERIFY(created);
        const QString teamId = *created;
        // Calls such as ranks.save() take no team argument; they work on the team set here.
        owner.auth.teamId = teamId;
        const QList<Team> teams = await(owner.teams.getAll());
        QCOMPARE(int(teams.size()), 2); // the personal team of the sync, and this one
        // Looked up by id, so the order of the two teams does not matter.
        const auto growth = std::find_if(teams.begin(), teams.end(), [&](const Team &team) { return team.id() == teamId; });
        QVERIFY(growth != teams.end());
        QCOMPARE(growth->role(), QStringLiteral("owner"));

        // An application.
        Application::Fields appFields;
        // A local id that the backend must replace with its own; later steps therefore use
        // stored.id().
        appFields.id = QStringLiteral("local-1");
        appFields.appId = QStringLiteral("com.example.photo");
        appFields.appName = QStringLiteral("Photo Pro");
        appFields.createdAt = *Timestamp::parse(QStringLiteral("2026-01-02T03:04:05Z"));
        appFields.countries = {QStringLiteral("us"), QStringLiteral("gb")};
        appFields.platform = StorePlatform::android;
        const Application stored = await(owner.applications.add(teamId, Application(appFields).toMap()));
        QVERIFY(stored.id() != appFields.id); // the backend's identifier
        QCOMPARE(stored.appName(), QStringLiteral("Photo Pro"));
        QCOMPARE(stored.platform(), StorePlatform::android);
        QCOMPARE(stored.countries(), QStringList({"us", "gb"}));
        QCOMPARE(int(await(owner.applications.getAll(teamId)).size()), 1);

        // Tracked keywords.
        const TrackedKeywordsAdded bulk = await(owner.tracked.addBulk(
            teamId, {Json{{"applicationId", toJson(stored.id())}, {"keyword", "Photo Editor"}, {"country", "US"}},
                     Json{{"applicationId", toJson(stored.id())}, {"keyword", "collage"}, {"country", "us"}}}));
        QCOMPARE(bulk.created().size(), 2);
        const QList<TeamTrackedKeyword> tracked = await(owner.tracked.getAll(teamId));
        QCOMPARE(tracked[0].keyword(), QStringLiteral("photo editor"));
        QCOMPARE(tracked[0].applicationId(), stored.id());

        // Ranks, the backend's refresh and a snapshot.
        const Json saved = await(owner.ranks.save(rankOf(stored.id(), QStringLiteral("Photo Editor"), 4).toMap()));
        QCOMPARE(jsonString(saved["id"]), KeywordRank::makeId(stored.id(), QStringLiteral("Photo Editor"), QStringLiteral("US")));
        // Rank 0 must survive as a value of its own; this record is not refreshed later, so it
        // also shows what the refresh leaves alone.
        await(owner.ranks.saveBulk({rankOf(stored.id(), QStringLiteral("collage"), 0).toMap()}));
        // Names the keyword in lower case, yet must meet the rank saved as Photo Editor: the count
        // below stays at 2 instead of rising to 3. The numbers are difficulty 61 and popularity
        // 42.
        const Json refreshed = await(owner.ranks.refreshFromResults(
            QStringLiteral("US"), 61, QStringLiteral("photo editor"), StorePlatform::android, 42,
            {Json{{"appId", "com.rival_app"}}, Json{{"appId", "com.example.photo"}}}, {stored.id(), false}));
        QCOMPARE(refreshed["popularity"].get<int>(), 42);
        QCOMPARE(refreshed["rank"].get<int>(), 2); // the application's store id is the second result
        // Carries neither popularity nor competitors. Those read back later, 42 and the positions
        // 1 and 2, match the refresh above, so the refresh has to come first.
        await(owner.snapshots.save(Json{{"applicationId", toJson(stored.id())},
                                        {"keyword", "photo editor"},
                                        {"country", "us"},
                                        {"rank", 4},
                                        {"checkedAt", "2026-03-01T08:30:00.123Z"}}));
        await(owner.competitors.saveBulk({Json{{"appId", "com.rival_app"}, {"appName", "Rival"}, {"platform", "android"}}}));

        // Read back through the records.
        QCOMPARE(await(owner.ranks.getCount()), 2);
        // The second value asks for the competitors, and the last two, left empty here, set no
        // limit; the shorter read below uses both.
        const std::vector<KeywordRank> ranks = await(owner.ranks.getAllRanks({stored.id(), true, std::nullopt, std::nullopt}));
        QCOMPARE(int(ranks.size()), 2);
        const KeywordRank first = ranks[0];
        QCOMPARE(first.rank(), 2); // as the refresh found it
        QCOMPARE(first.popularity(), 42);
        QCOMPARE(first.difficulty(), 61);
        // The refresh is stamped by the backend's fixed clock: 1780000000 s times 1000000 gives
        // microseconds.
        QCOMPARE(first.checkedAt().microsSinceEpoch(), std::int64_t(1780000000) * 1000000);
        // The refresh works the period figures out from the rank history, which held no earlier
        // check of the pair: no change and no flag, whatever the saved rank carried.
        QCOMPARE(first.change24h(), 0);
        QVERIFY(!first.isNewEntry7d());
        QCOMPARE(first.competitorAppIds(), QStringList({"com.rival_app", "com.example.photo"}));
        QCOMPARE(jsonString(first.topCompetitors().value(0)["appId"]), QStringLiteral("com.rival_app"));
        // The second record is collage, which the refresh did not touch: rank 0 and the time as it
        // was sent.
        QCOMPARE(ranks[1].rank(), 0);
        QCOMPARE(ranks[1].checkedAt().toIso8601(), QStringLiteral("2026-03-01T08:30:00.123456Z"));
        // Two ranks exist, so a single result shows that the limit works, and the empty list below
        // that competitors were left out.
        const std::vector<KeywordRank> withoutCompetitors = await(owner.ranks.getAllRanks({stored.id(), false, 1, 1}));
        QCOMPARE(int(withoutCompetitors.size()), 1);
        QVERIFY(withoutCompetitors[0].topCompetitors().isEmpty());

        // Asks with the case the other way round from how the snapshot was saved, and must still
        // find it.
        const QList<KeywordRanksSnapshot> snapshots =
            await(owner.snapshots.getAll(stored.id(), {QStringLiteral("us"), QStringLiteral("Photo Editor")}));
        QCOMPARE(int(snapshots.size()), 1);
        // The snapshot keeps the rank it was sent, 4, although the refresh has since set the
        // current rank to 2.
        QCOMPARE(snapshots[0].rank(), 4);
        QCOMPARE(snapshots[0].popularity(), 42);
        // Store ids keep their exact text through the key conversion.
        const QMap<QString, int> positions{{QStringLiteral("com.rival_app"), 1}, {QStringLiteral("com.example.photo"), 2}};
        QCOMPARE(snapshots[0].competitorPositions(), positions);
        QCOMPARE(await(owner.competitors.getById(QStringLiteral("com.rival_app")))->appName(), QStringLiteral("Rival"));

        // A viewer reads but cannot change anything.
        await(owner.teams.invite(teamId, QStringLiteral("viewer-uid@example.com"), QStringLiteral("viewer")));
        Session viewer(backend, QStringLiteral("viewer-uid"));
        const QList<PendingInvite> invites = await(viewer.account.getPendingInvites());
        QCOMPARE(int(invites.size()), 1);
        QCOMPARE(invites[0].teamName(), QStringLiteral("Growth"));
        await(viewer.account.acceptInvite(invites[0].id()));
        // The team is set after the invitation is accepted, since membership begins there.
        viewer.auth.teamId = teamId;
        QCOMPARE(int(await(viewer.ranks.getAllRanks()).size()), 2);
        // The viewer has just read the same ranks, so the refusal comes from the role and not from
        // a missing membership.
        QVERIFY_THROWS_EXCEPTION(ForbiddenException, await(viewer.ranks.save(rankOf(stored.id(), QStringLiteral("new"), 1).toMap())));
        QVERIFY_THROWS_EXCEPTION(ForbiddenException, await(viewer.applications.add(teamId, Application(appFields).toMap())));
        QVERIFY_THROWS_EXCEPTION(ForbiddenException, await(viewer.tracked.remove(teamId, tracked[0].id())));
        const TeamDetails details = await(owner.teams.getDetails(teamId));
        QCOMPARE(details.members().size(), 2);
        // The owner comes first in the list, the viewer, who joined later, second.
        QCOMPARE(details.members()[1].role(), QStringLiteral("viewer"));

        // Someone outside the team is refused; a missing record is 404; no session is 401.
        Session stranger(backend, QStringLiteral("stranger-uid"));
        // Names an existing team without belonging to it, so the refusal must come from the
        // membership check.
        stranger.auth.teamId = teamId;
        QVERIFY_THROWS_EXCEPTION(ForbiddenException, await(stranger.ranks.getAllRanks()));
        QVERIFY_THROWS_EXCEPTION(ForbiddenException, await(stranger.applications.getAll(teamId)));
        try {
            await(owner.applications.remove(teamId, QStringLiteral("no-such-app")));
            // Reached if the call did not throw. Another exception type passes this catch and
            // fails the test in the slot; the catch is written out because the message is compared
            // as well.
            QFAIL("no exception");
        } catch (const NotFoundException &e) {
            QCOMPARE(e.message(), QStringLiteral("Application not found."));
        }
        // Removes the whole token, and getAll() needs no team, so the missing session is the one
        // reason left for a refusal.
        stranger.auth.token.reset();
        QVERIFY_THROWS_EXCEPTION(UnauthorizedException, await(stranger.teams.getAll()));
}

// No widgets are used, so a QCoreApplication is enough; it still provides the event loop the
// requests need.
QTEST_GUILESS_MAIN(TestBackendRoundtrip)
#include "tst_backend_roundtrip.moc"
