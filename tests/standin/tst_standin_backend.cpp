/*
 * Drives the backend in process: a hand-built request goes to handle(), and the tests compare the
 * reply's status and JSON body with what a client relies on. A fixed clock and tokens made for it
 * keep sign-in checks repeatable, and a new backend before each test means no state carries over.
 * Scenarios begin by creating a team, then send its id in the path or in the team header,
 * depending on the route. What a write did is judged through later reads, such as lists, the
 * overview or the changes, and not by its status alone. The last test goes through a real socket
 * to cover the HTTP layer that the others bypass.
 */
#include "backend/standin_backend.h"
#include "data/keyword_rank.h"
#include "data/team_invite.h"
#include "data/team_member.h"
#include "services/server_communication/base_server_service.h"
#include "support/fake_id_token.h"
#include "utils/json.h"

#include <QtTest>

#include <array>
#include <tuple>

using standin::HttpReply;
using standin::HttpRequest;
using standin::StandinBackend;
using testkit::FakeIdToken;

namespace {

// Seconds since the epoch, shared by the backend's clock and the default issue time of tokens.
// Code that compares it with a Timestamp has to scale it to microseconds first.
const std::int64_t kNow = 1800000000;

// Fills in the fields that an HTTP parser would otherwise provide. Nothing is percent-decoded
// here, so a path containing %2F keeps it as written; only the test over a real connection covers
// decoding. Leaving out the token or team leaves out the header altogether, which is how the tests
// for missing headers work.
HttpRequest request(QByteArray method, QString path, QByteArray token, QByteArray body = {}, QByteArray team = {})
{
    HttpRequest r;
    r.method = std::move(method);
    // indexOf gives -1 without a question mark, and then the whole path is used and the query
    // stays empty. With "/x?limit=2&offset=1" the raw path is "/x" and the query holds limit=2 and
    // offset=1.
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    const QString pathOnly = mark < 0 ? path : path.left(mark);
    r.rawPath = pathOnly.toUtf8();
    // Skipping empty parts drops the one before the leading slash, so "/api/v1/teams" becomes the
    // three segments api, v1 and teams.
    for (const QString &segment : pathOnly.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        r.segments << segment;
    }
    if (mark >= 0) {
        for (const QString &pair : path.mid(mark + 1).split(QLatin1Char('&'))) {
            // The name ends at the first equals sign and the rest is the value, so a value may
            // itself contain equals signs. A pair without one gets an empty value.
            r.query.append({pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1)});
        }
    }
    if (!token.isEmpty()) {
        // The header map is filled directly, so the keys are spelled in lower case here; no parser
        // normalises them on the way to handle().
        r.headers["authorization"] = "Bearer " + token;
    }
    if (!team.isEmpty()) {
        r.headers["x-team-id"] = team;
    }
    r.body = std::move(body);
    return r;
}

QByteArray token(const QString &uid, std::int64_t issuedAt = kNow)
{
    FakeIdToken t;
    t.uid = uid;
    t.email = uid + QStringLiteral("@example.com");
    t.issuedAt = issuedAt;
    return t.encode();
}

// The address contains the word "secret", so a search of a reply for that word reveals a leak, and
// it ends in XYZ1, the four characters expected in the hint. No hour is given, so the stored
// report takes the default, which a later test expects to be 9.
const QByteArray kSlackBody = R"({"channel":"slack","slack_webhook_url":"https://hooks.slack.com/services/T0/B0/secretXYZ1"})";

// A reply without content, such as a 204, gives a null Json, because the parser throws on empty
// text. Invalid JSON still throws and fails the running test.
Json body(const HttpReply &reply) { return reply.body.isEmpty() ? Json() : Json::parse(reply.body.toStdString()); }

} // namespace

// Qt Test calls the private slots as tests and pairs a slot with the one named the same plus
// _data, which supplies its rows. The helpers above the slots use the current backend, so they
// work only after init() has run.
class TestStandinBackend : public QObject {
    Q_OBJECT

    std::unique_ptr<StandinBackend> backend;

    // The id of a new team "Acme" that `user` owns.
    QByteArray newTeam(const QByteArray &user)
    {
        // The status is not checked here. A refused creation has no id in its answer, so
        // get<std::string>() throws on the null value and the test stops at this point.
        return QByteArray::fromStdString(
            body(backend->handle(request("POST", "/api/v1/teams", user, R"({"name":"Acme"})")))["id"].get<std::string>());
    }

    // The id of a new application "A" in the team.
    std::string addApplication(const QByteArray &owner, const QByteArray &teamId)
    {
        // Each call sends the same name and store id, yet a test that calls this twice in one team
        // needs two distinct backend ids back. The returned id is the backend's own, not the store
        // id 111.
        const HttpReply added = backend->handle(request("POST", QString::fromUtf8("/api/v1/teams/" + teamId + "/applications"), owner,
                                                        R"({"app_name":"A","app_id":"111","platform":"ios"})"));
        return body(added)["id"].get<std::string>();
    }

    // Tracks the keyword and saves its rank: the tracking's answer and the rank's status.
    std::pair<HttpReply, int> trackWithRank(const QByteArray &owner, const QByteArray &teamId, const std::string &applicationId,
                                            const std::string &keyword, const std::string &country, int rank)
    {
        // The tracked keyword and its rank are separate records, saved by two requests with the
        // same application, keyword and country. The first route takes the team from its path, the
        // second from the team header, hence the different arguments to request().
        const Json tracked{{"application_id", applicationId}, {"keyword", keyword}, {"country", country}};
        const HttpReply reply = backend->handle(request("POST", QString::fromUtf8("/api/v1/teams/" + teamId + "/tracked-keywords"),
                                                        owner, QByteArray::fromStdString(tracked.dump())));
        const Json ranked{{"application_id", applicationId}, {"keyword", keyword}, {"country", country}, {"rank", rank}};
        const int status =
            backend->handle(request("POST", "/api/v1/keyword-ranks", owner, QByteArray::fromStdString(ranked.dump()), teamId)).status;
        // Nothing is asserted in here, because a failed QCOMPARE returns only from the function it
        // stands in. The callers compare both results themselves.
        return {reply, status};
    }

private slots:
    // Runs before each test and also before each data row, so rows can create the same users and
    // teams without meeting records of an earlier row.
    void init()
    {
        backend = std::make_unique<StandinBackend>();
        // With the clock standing at kNow, a default token has an age of exactly zero and the
        // limits in the data rows can be hit to the second.
        backend->setClock([] { return kNow; });
    }

    void tokensAreChecked_data()
    {
        QTest::addColumn<QByteArray>("bearer");
        QTest::addColumn<int>("status");
        // The rows below start from a copy of this token and change one field, so a 401 can be
        // traced to that field. Assigning good again before each change keeps an earlier change
        // from spilling into the next row.
        FakeIdToken good;
        good.issuedAt = kNow;
        QTest::newRow("valid") << good.encode() << 200;
        QTest::newRow("missing") << QByteArray() << 401;
        QTest::newRow("garbage") << QByteArray("not-a-jwt") << 401;
        // This has the three dot-separated parts of a JWT, unlike the row before, but the middle
        // part uses characters outside the base64 alphabet.
        QTest::newRow("bad base64") << QByteArray("e30.@@@.") << 401;
        FakeIdToken other = good;
        other.audience = QStringLiteral("another-project");
        QTest::newRow("wrong audience") << other.encode() << 401;
        other = good;
        other.issuer = QStringLiteral("https://evil.example/demo-tallyfox");
        QTest::newRow("wrong issuer") << other.encode() << 401;
        other = good;
        // Only the issue time moves, to two hours ago. No expiry is set, so the row relies on a
        // default token lifetime of less than 7200 seconds.
        other.issuedAt = kNow - 7200;
        QTest::newRow("expired") << other.encode() << 401;
        other = good;
        // The expiry second itself already counts as expired: a token is valid while now is less
        // than its expiry, not when the two are equal.
        other.expiresAt = kNow;
        QTest::newRow("expires now") << other.encode() << 401;
        other = good;
        // Only the algorithm named in the token differs from the valid row, so naming a signing
        // algorithm is enough for a refusal.
        other.algorithm = QStringLiteral("RS256");
        QTest::newRow("claims a signature") << other.encode() << 401;
        other = good;
        other.uid.clear();
        QTest::newRow("no user") << other.encode() << 401;
    }

    void tokensAreChecked()
    {
        QFETCH(QByteArray, bearer);
        QFETCH(int, status);
        // This route needs a signed-in user but no team, so the token alone decides between 200
        // and 401.
        const HttpReply reply = backend->handle(request("GET", "/api/v1/teams", bearer));
        QCOMPARE(reply.status, status);
        // The rows expecting 401 share one message, so the answer does not tell a caller which
        // check failed.
        if (status == 401) {
            QCOMPARE(QString::fromStdString(body(reply)["message"].get<std::string>()), QStringLiteral("Unauthenticated."));
        }
    }

    void teamsScopeTheData()
    {
        const QByteArray owner = token("owner");
        const QByteArray stranger = token("stranger");
        // Syncing the account needs no team header. The stranger below never syncs and is still
        // recognised, getting 403 and not 401.
        QCOMPARE(backend->handle(request("POST", "/api/v1/auth/sync", owner)).status, 200);
        const HttpReply created = backend->handle(request("POST", "/api/v1/teams", owner, R"({"name":"Acme"})"));
        QCOMPARE(created.status, 201);
        const QByteArray teamId = QByteArray::fromStdString(body(created)["id"].get<std::string>());
        QCOMPARE(QString::fromStdString(body(created)["role"].get<std::string>()), QStringLiteral("owner"));

        // Data routes without a team header are refused; a stranger gets 403 for another team.
        QCOMPARE(backend->handle(request("GET", "/api/v1/folders", owner)).status, 400);
        // Membership is checked for a team named in the header and, in the next line, for one
        // named in the path. Both ways need the check, since routes differ in where they take the
        // team from.
        QCOMPARE(backend->handle(request("GET", "/api/v1/folders", stranger, {}, teamId)).status, 403);
        QCOMPARE(backend->handle(request("GET", "/api/v1/teams/" + teamId + "/applications", stranger)).status, 403);
        // A team id that does not exist gives 404, while an existing team the caller is not in
        // gives 403.
        QCOMPARE(backend->handle(request("GET", "/api/v1/folders", owner, {}, "999")).status, 404);

        // Missing records answer 404 with a message.
        const HttpReply missing = backend->handle(request("DELETE", "/api/v1/folders/nope", owner, {}, teamId));
        QCOMPARE(missing.status, 404);
        QVERIFY(body(missing)["message"].is_string());
        // An unknown route answers 404 for a signed-in caller, the same status as a missing
        // record, so only the message can tell the two apart.
        QCOMPARE(backend->handle(request("GET", "/api/v1/no-such-route", owner)).status, 404);
    }

    void viewersCannotWrite()
    {
        const QByteArray owner = token("owner");
        const QByteArray viewer = token("viewer");
        const QByteArray teamId = newTeam(owner);
        // The invitation is tied to an email and not to a uid. It reaches the viewer because
        // token() gives that user the invited address.
        const HttpReply invited = backend->handle(
            request("POST", "/api/v1/teams/" + teamId + "/invite", owner, R"({"email":"viewer@example.com","role":"viewer"})"));
        QCOMPARE(invited.status, 201);
        const Json invites = body(backend->handle(request("GET", "/api/v1/auth/invites", viewer)));
        QCOMPARE(int(invites.size()), 1);
        const QByteArray inviteId = QByteArray::fromStdString(invites[0]["id"].get<std::string>());
        // Accepting turns the invitation into a membership with the role it carried. Until then
        // the viewer would be a stranger to the team and get 403 even for reading.
        QCOMPARE(backend->handle(request("POST", "/api/v1/auth/invites/" + inviteId + "/accept", viewer, "{}")).status, 200);

        // Reading is allowed, so the 403 answers that follow come from the role and not from a
        // missing membership.
        QCOMPARE(backend->handle(request("GET", "/api/v1/folders", viewer, {}, teamId)).status, 200);
        QCOMPARE(backend->handle(request("POST", "/api/v1/folders", viewer, R"({"name":"F","category":"myApps"})", teamId)).status, 403);
        QCOMPARE(backend->handle(request("POST", "/api/v1/teams/" + teamId + "/applications", viewer, R"({"app_name":"A"})")).status, 403);
        QCOMPARE(backend->handle(request("POST", "/api/v1/teams/" + teamId + "/invite", viewer, R"({"email":"x@y.z"})")).status, 403);
        // The owner sends the same folder body that was refused for the viewer. Its 201 shows that
        // the body was valid and the role made the difference.
        QCOMPARE(backend->handle(request("POST", "/api/v1/folders", owner, R"({"name":"F","category":"myApps"})", teamId)).status, 201);
    }

    void teamDetailsCarryUsersAndInvites()
    {
        // The details answer lists the members under "users" and the invitations under
        // "invites", in a form the member and invitation records read.
        const QByteArray owner = token("owner");
        const QByteArray viewer = token("viewer");
        const QByteArray teamId = newTeam(owner);
        // Two invitations go out and only the first is accepted, so the details hold a joined
        // member and a pending invitation at the same time.
        for (const QByteArray &invite : {QByteArray(R"({"email":"viewer@example.com","role":"viewer"})"),
                                        QByteArray(R"({"email":"later@example.com","role":"member"})")}) {
            QCOMPARE(backend->handle(request("POST", "/api/v1/teams/" + teamId + "/invite", owner, invite)).status, 201);
        }
        const Json pending = body(backend->handle(request("GET", "/api/v1/auth/invites", viewer)));
        const QByteArray inviteId = QByteArray::fromStdString(pending[0]["id"].get<std::string>());
        QCOMPARE(backend->handle(request("POST", "/api/v1/auth/invites/" + inviteId + "/accept", viewer, "{}")).status, 200);

        const HttpReply reply = backend->handle(request("GET", "/api/v1/teams/" + teamId, owner));
        QCOMPARE(reply.status, 200);
        // The backend answers with snake_case keys while the records read camelCase ones, so the
        // same conversion as in the client has to come before fromMap.
        const Json details = KeyCase::toCamelCaseMap(body(reply));
        QVERIFY(!details.contains("members") && !details.contains("invitations"));
        // The order matters to the next checks: the owner who created the team comes first and the
        // member who joined later second.
        QCOMPARE(int(details["users"].size()), 2);
        QCOMPARE(TeamMember::fromMap(details["users"][0]).role(), QStringLiteral("owner"));
        const TeamMember joined = TeamMember::fromMap(details["users"][1]);
        QCOMPARE(joined.role(), QStringLiteral("viewer"));
        QCOMPARE(joined.email(), QStringLiteral("viewer@example.com"));
        QStringList invited;
        // Only the pending address is looked for. The check does not settle whether an accepted
        // invitation remains in the list.
        for (const Json &map : details["invites"]) {
            invited << TeamInvite::fromMap(map).email();
        }
        QVERIFY(invited.contains(QStringLiteral("later@example.com")));
    }

    void accountDeletionNeedsAFreshSignIn_data()
    {
        QTest::addColumn<std::int64_t>("signedInAgo");
        QTest::addColumn<bool>("signInAccountGoes");
        QTest::addColumn<int>("status");
        QTest::newRow("signed in just now") << std::int64_t(0) << true << 204;
        // Together with the next row this brackets the limit for a recent sign-in: 240 seconds is
        // still accepted and 600 is not. The exact limit in between is not pinned down.
        QTest::newRow("signed in four minutes ago") << std::int64_t(240) << true << 204;
        QTest::newRow("signed in ten minutes ago") << std::int64_t(600) << true << 401;
        // The sign-in is recent, but the outside deletion reports an error. The answer is then 502
        // and the team data must still be there.
        QTest::newRow("sign-in account not deleted") << std::int64_t(0) << false << 502;
    }
    void accountDeletionNeedsAFreshSignIn()
    {
        // Deleting an account takes the user's own team, their memberships and their sign-in
        // account, and only for a caller who has just signed in with their password; otherwise
        // nothing at all goes.
        QFETCH(std::int64_t, signedInAgo);
        QFETCH(bool, signInAccountGoes);
        QFETCH(int, status);
        QStringList deletedSignIns;
        // The deleter reports success with nullopt and failure with a text. It captures locals by
        // reference, so it may be called only while this function runs; init() gives the next row
        // a backend without it.
        backend->setSignInAccountDeleter([&](const QString &uid) -> std::optional<QString> {
            if (!signInAccountGoes)
                return QStringLiteral("refused");
            deletedSignIns << uid;
            return std::nullopt;
        });
        const QByteArray other = token("other");
        // The aged token is also used to create a team and accept an invitation, and both succeed
        // even at ten minutes. The age limit belongs to account deletion alone, not to the token's
        // validity.
        const QByteArray leaver = token("leaver", kNow - signedInAgo);
        const QByteArray shared = newTeam(other);
        newTeam(leaver);
        // The invitation names no role and is still taken, so the role is optional in this
        // request.
        QCOMPARE(backend->handle(request("POST", "/api/v1/teams/" + shared + "/invite", other, R"({"email":"leaver@example.com"})")).status,
                 201);
        const Json invites = body(backend->handle(request("GET", "/api/v1/auth/invites", leaver)));
        const QByteArray inviteId = QByteArray::fromStdString(invites[0]["id"].get<std::string>());
        QCOMPARE(backend->handle(request("POST", "/api/v1/auth/invites/" + inviteId + "/accept", leaver, "{}")).status, 200);

        const HttpReply deleted = backend->handle(request("DELETE", "/api/v1/auth/me", leaver, R"({"password":"pw"})"));
        QCOMPARE(deleted.status, status);
        const bool gone = status == 204;
        // The list stays empty in both failing cases for different reasons: with an old sign-in
        // the deleter must not be called at all, and with a refusing one it returns before noting
        // the uid.
        QCOMPARE(deletedSignIns, gone ? QStringList{QStringLiteral("leaver")} : QStringList());
        // Seen again (a new sign-in of the same uid), the user has no teams left only when deleted.
        const Json teams = body(backend->handle(request("GET", "/api/v1/teams", token("leaver"))));
        // Before the deletion the leaver is in two teams, their own and the shared one. A refused
        // or failed deletion has to leave both.
        QCOMPARE(int(teams.size()), gone ? 0 : 2);
        const Json details = body(backend->handle(request("GET", "/api/v1/teams/" + shared, other)));
        // The shared team outlives the leaver because someone else owns it. Its users go from two
        // to one, or stay at two when nothing was deleted.
        QCOMPARE(int(details["users"].size()), gone ? 1 : 2);
    }

    void snapshotsComeNewestFirst()
    {
        // Pages of the rank history are cut from the newest check backwards; among snapshots of
        // the same time the later saved one comes first.
        const QByteArray owner = token("owner");
        const QByteArray teamId = newTeam(owner);
        const HttpReply app = backend->handle(request("POST", "/api/v1/teams/" + teamId + "/applications", owner, R"({"app_name":"A"})"));
        QCOMPARE(app.status, 201);
        const std::string appId = body(app)["id"].get<std::string>();
        // The rank doubles as a label for the order of saving. Ranks 1, 4 and 5 have the same
        // time, since 10:00 at +02:00 is 08:00 UTC; comparing the times as text would put 5 apart
        // from the others.
        const QList<QPair<int, const char *>> saved{{1, "2026-03-02T08:00:00.000Z"},
                                                    {2, "2026-03-01T08:00:00.000Z"},
                                                    {3, "2026-03-03T08:00:00.000Z"},
                                                    {4, "2026-03-02T08:00:00.000Z"},
                                                    {5, "2026-03-02T10:00:00+02:00"}};
        for (const auto &[rank, checkedAt] : saved) {
            const Json snapshot{{"application_id", appId}, {"keyword", "k"}, {"country", "us"}, {"rank", rank}, {"checked_at", checkedAt}};
            QCOMPARE(backend->handle(request("POST", "/api/v1/keyword-ranks-snapshots", owner,
                                             QByteArray::fromStdString(snapshot.dump()), teamId))
                         .status,
                     201);
        }
        // The query argument is either empty or starts with an ampersand, as it is appended right
        // after the application id.
        auto ranks = [&](const QString &query) {
            const HttpReply reply = backend->handle(request(
                "GET", QStringLiteral("/api/v1/keyword-ranks-snapshots?application_id=%1%2").arg(QString::fromStdString(appId), query),
                owner, {}, teamId));
            QList<int> out;
            for (const Json &snapshot : body(reply)) {
                out << snapshot["rank"].get<int>();
            }
            return out;
        };
        // Rank 3 is from March 3, then come the three from March 2 in reverse order of saving, 5,
        // 4, 1, and last rank 2 from March 1.
        QCOMPARE(ranks(QString()), (QList<int>{3, 5, 4, 1, 2}));
        // The offset counts from the newest entry: skipping 3 leaves 5, 4, 1, 2, of which the
        // limit takes two.
        QCOMPARE(ranks(QStringLiteral("&limit=2&offset=1")), (QList<int>{5, 4}));
        // Only one entry is left after skipping four, and a limit larger than the remainder is no
        // error.
        QCOMPARE(ranks(QStringLiteral("&limit=10&offset=4")), (QList<int>{2}));
    }

    void refreshFromResultsRanksTheSearchedApplications_data()
    {
        QTest::addColumn<QString>("named"); // the application sent as application_id; empty: none
        QTest::addColumn<bool>("updateOnly");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QStringList>("refreshed"); // the rank rows checked now, in stored order
        QTest::addColumn<QString>("answer");
        // Held rows: A and B (App Store) and C (Google Play) for "photo editor" in the US, A in
        // GB, B for "collage" in the US; D (App Store) has none.
        const QString a = QStringLiteral("A photo editor/us #%1");
        // B's row is stored with other capitals than the search uses. It must be found regardless
        // of case and keep its own spelling when refreshed.
        const QString b = QStringLiteral("B Photo Editor/US #%1");
        // The rank is the one-based place in the results: 111 is third and 222 second, so A gets 3
        // and B gets 2. Naming A decides which row is sent back, not which rows are refreshed.
        QTest::newRow("first application of a shared search")
            << "A" << false << "ios" << QStringList{"9", "222", "111"} << QStringList{a.arg(3), b.arg(2)} << a.arg(3);
        // Without a named application the answer is a count. B is absent from the results, so its
        // row is refreshed to 0 and still counts as updated.
        QTest::newRow("updates only, no application")
            << "" << true << "ios" << QStringList{"111"} << QStringList{a.arg(1), b.arg(0)} << "updated 2";
        // The platform selects the rows: an Android search leaves the iOS rows of A and B
        // untouched, although keyword and country match.
        QTest::newRow("the other store's row alone")
            << "C" << false << "android" << QStringList{"com.c"} << QStringList{"C photo editor/us #1"}
            << "C photo editor/us #1";
        QStringList thirty;
        // Makes 29 filler ids, com.x1 to com.x29, so the id appended in the next row is in place
        // 30, the last one that counts.
        for (int i = 1; i < 30; ++i) thirty << QStringLiteral("com.x%1").arg(i);
        QTest::newRow("30th on Google Play")
            << "C" << false << "android" << (thirty + QStringList{"com.c"}) << QStringList{"C photo editor/us #30"}
            << "C photo editor/us #30";
        // One more filler moves com.c to place 31, which is past the limit, so it is ranked 0 as
        // if it were absent.
        QTest::newRow("past the 30 the client reads")
            << "C" << false << "android" << (thirty + QStringList{"com.x30", "com.c"})
            << QStringList{"C photo editor/us #0"} << "C photo editor/us #0";
        // D held no row for this search and gets one because it is named. The new row comes after
        // the older ones in stored order.
        QTest::newRow("named application without a row gets one")
            << "D" << false << "ios" << QStringList{"444", "111"}
            << QStringList{a.arg(2), b.arg(0), "D photo editor/us #1"} << "D photo editor/us #1";
        // The same results with update_only: D gets no row even though it is named and in first
        // place, and the answer is the count of A and B.
        QTest::newRow("updates only create nothing")
            << "D" << true << "ios" << QStringList{"444", "111"} << QStringList{a.arg(2), b.arg(0)} << "updated 2";
    }

    void refreshFromResultsRanksTheSearchedApplications()
    {
        QFETCH(QString, named);
        QFETCH(bool, updateOnly);
        QFETCH(QString, platform);
        QFETCH(QStringList, results);
        QFETCH(QStringList, refreshed);
        QFETCH(QString, answer);
        const QByteArray owner = token("owner");
        const QByteArray teamId = newTeam(owner);
        QMap<QString, QString> labels; // backend id -> label
        QMap<QString, QString> ids;    // label -> backend id
        const QList<std::array<const char *, 3>> apps{{"A", "111", "ios"}, {"B", "222", "ios"}, {"C", "com.c", "android"}, {"D", "444", "ios"}};
        for (const auto &[label, storeId, store] : apps) {
            const Json app{{"app_name", label}, {"app_id", storeId}, {"platform", store}};
            const HttpReply added = backend->handle(request("POST", "/api/v1/teams/" + teamId + "/applications", owner,
                                                            QByteArray::fromStdString(app.dump())));
            QCOMPARE(added.status, 201);
            ids[label] = QString::fromStdString(body(added)["id"].get<std::string>());
            labels[ids[label]] = label;
        }
        // Must differ from the clock's time, because the check time is what later separates
        // refreshed rows from kept ones.
        const char *held = "2026-01-01T00:00:00.000Z";
        // Two of the rows must survive each refresh unchanged: A in another country and B with
        // another keyword. They guard against matching on too few of the three fields.
        const QList<std::tuple<const char *, const char *, const char *, int>> seeded{
            {"A", "photo editor", "us", 5}, {"B", "Photo Editor", "US", 12}, {"C", "photo editor", "us", 7},
            {"A", "photo editor", "gb", 1}, {"B", "collage", "us", 3}};
        Json ranks = Json::array();
        QMap<QString, QString> seededById;
        for (const auto &[label, keyword, country, rank] : seeded) {
            // Keyed by the id the client would compute, so a kept row is found again only if the
            // backend uses the same id for it.
            seededById[KeywordRank::makeId(ids[label], keyword, country)] =
                QStringLiteral("%1 %2/%3 #%4").arg(label, keyword, country).arg(rank);
            ranks.push_back(Json{{"application_id", ids[label].toStdString()}, {"keyword", keyword}, {"country", country},
                                 {"rank", rank}, {"popularity", 10}, {"checked_at", held}});
        }
        // One request carries the whole array of ranks and answers with a single 201.
        QCOMPARE(backend->handle(request("POST", "/api/v1/keyword-ranks", owner, QByteArray::fromStdString(ranks.dump()), teamId)).status, 201);

        Json raw = Json::array();
        for (const QString &id : results) raw.push_back(Json{{"app_id", id.toStdString()}});
        Json refresh{{"keyword", "photo editor"}, {"country", "us"}, {"raw_results", raw}, {"popularity", 55}, {"difficulty", 44}, {"platform", platform.toStdString()}};
        // The key is left out when no application is named, and not sent as an empty text.
        if (!named.isEmpty()) refresh["application_id"] = ids[named].toStdString();
        if (updateOnly) refresh["update_only"] = true;
        const HttpReply reply = backend->handle(
            request("POST", "/api/v1/keyword-ranks/refresh-from-results", owner, QByteArray::fromStdString(refresh.dump()), teamId));
        QCOMPARE(reply.status, 200);

        // Every row reads as a rank record; the refreshed ones carry the new check, the others are kept.
        auto describe = [&labels](const KeywordRank &rank) {
            return QStringLiteral("%1 %2/%3 #%4").arg(labels.value(rank.applicationId()), rank.keyword(), rank.country()).arg(rank.rank());
        };
        QStringList fresh;
        for (const Json &map : body(backend->handle(request("GET", "/api/v1/keyword-ranks", owner, {}, teamId)))) {
            const KeywordRank rank = KeywordRank::fromMap(KeyCase::toCamelCaseMap(map));
            // Timestamps count microseconds, so kNow in seconds is multiplied by a million. Only a
            // row written by this refresh can have exactly this time.
            if (rank.checkedAt().microsSinceEpoch() == kNow * 1000000) {
                fresh << describe(rank);
                QCOMPARE(rank.popularity(), 55);
                QCOMPARE(rank.difficulty(), 44);
                // The row keeps the full list of results in their order, including the
                // application's own id. In the row with 31 results the whole list is kept too: the
                // limit of 30 applies to the rank only.
                QCOMPARE(rank.competitorAppIds(), results);
                QCOMPARE(rank.id(), KeywordRank::makeId(rank.applicationId(), rank.keyword(), rank.country()));
            } else {
                QCOMPARE(rank.popularity(), 10);
                QCOMPARE(rank.checkedAt().toIso8601(), Timestamp::parse(QString::fromLatin1(held))->toIso8601());
                // Rank, keyword and country are compared in the original spelling, so a refresh
                // that normalised the text of a row it should not touch would fail here.
                QCOMPARE(describe(rank), seededById.value(rank.id()));
            }
        }
        // The rows are collected in the order the backend lists them, so this also checks that a
        // refresh does not move existing rows.
        QCOMPARE(fresh, refreshed);
        const Json answered = body(reply);
        // A row in the answer is recognised by its id, otherwise a count is expected. If neither
        // is present, the default gives "updated -1", which matches no expected answer.
        QCOMPARE(answered.contains("id") ? describe(KeywordRank::fromMap(KeyCase::toCamelCaseMap(answered)))
                                         : QStringLiteral("updated %1").arg(answered.value("updated", -1)),
                 answer);
    }

    void changesCountEachPeriodApart()
    {
        const QByteArray owner = token("owner");
        const QByteArray teamId = newTeam(owner);
        const HttpReply added = backend->handle(request("POST", "/api/v1/teams/" + teamId + "/applications", owner,
                                                        R"({"app_name":"A","app_id":"111","platform":"ios"})"));
        const QByteArray app = QByteArray::fromStdString(body(added)["id"].get<std::string>());
        // keyword, then its fields beside the rank.
        const QList<QPair<QByteArray, QByteArray>> ranks = {
            {"a", R"("change24h":3,"change7d":-2,"is_new_entry7d":true)"},
            {"b", R"("change24h":3,"change28d":-5,"is_dropped28d":true,"is_dropped24h":false)"},
            {"c", R"("change24h":-1,"change7d":"4","is_new_entry24h":true)"},
            {"d", R"("change7d":-2,"change28d":-5,"is_dropped7d":true)"},
        };
        for (const auto &[keyword, fields] : ranks) {
            // The fields are spliced in as raw JSON text so that each value arrives with its
            // written type, such as the change sent as the text "4".
            QCOMPARE(backend->handle(request("POST", "/api/v1/keyword-ranks", owner,
                                             R"({"application_id":")" + app + R"(","keyword":")" + keyword
                                                 + R"(","country":"us","rank":7,)" + fields + "}",
                                             teamId))
                         .status,
                     201);
        }
        const Json changes = body(backend->handle(request("GET", "/api/v1/dashboard-stats/changes", owner, {}, teamId)));
        auto keywords = [&changes](const char *list) {
            QStringList found;
            for (const Json &mover : changes[list]) found << QString::fromStdString(mover["keyword"].get<std::string>());
            return found.join(QLatin1Char(','));
        };
        // Puts the four counts of a period into one text, in the order improved, declined, new
        // entries, dropped, so one comparison covers them all.
        auto counts = [&changes](const char *period) {
            const Json &c = changes[period];
            return QStringLiteral("%1 %2 %3 %4")
                .arg(c["improved"].get<int>())
                .arg(c["declined"].get<int>())
                .arg(c["new_entries"].get<int>())
                .arg(c["dropped"].get<int>());
        };
        // a and b rose by 3, c fell by 1 and is also a new entry. d has no change for this period,
        // and b's dropped flag is explicitly false, so nothing counts as dropped.
        QCOMPARE(counts("changes_24h"), QStringLiteral("2 1 1 0"));
        // a and d fell by 2, a is new and d dropped out. c's change is the text "4", which counts
        // neither as a rise nor as a fall.
        QCOMPARE(counts("changes_7d"), QStringLiteral("0 2 1 1"));
        // b and d fell by 5, and only b is marked as dropped in this period. d's mark belongs to
        // the 7 days and must not show up here.
        QCOMPARE(counts("changes_28d"), QStringLiteral("0 2 0 1"));
        // Equal rises: the earlier rank first; equal falls: the later rank first.
        QCOMPARE(keywords("top_movers_24h"), QStringLiteral("a,b"));
        QCOMPARE(keywords("biggest_drops_24h"), QStringLiteral("c"));
        // No row has a numeric rise over 7 days; taking c's text as a number would put it in this
        // list.
        QCOMPARE(keywords("top_movers_7d"), QString());
        // Both fell by 2 and have rank 7, so the order of saving decides, and d was saved after a.
        QCOMPARE(keywords("biggest_drops_7d"), QStringLiteral("d,a"));
        QCOMPARE(keywords("biggest_drops_28d"), QStringLiteral("d,b"));
    }

    void storedNumbersBeyondTheRangeCountAsNone_data()
    {
        QTest::addColumn<QByteArray>("rank");
        QTest::addColumn<int>("answered");
        QTest::newRow("in range") << QByteArray("5") << 5;
        // The fraction is dropped: 5.5 is answered as 5.
        QTest::newRow("real") << QByteArray("5.5") << 5;
        QTest::newRow("1e300") << QByteArray("1e300") << 0;
        QTest::newRow("-1e300") << QByteArray("-1e300") << 0;
        // JSON has no number for NaN, so it can only arrive as a text, which counts as no rank.
        QTest::newRow("NaN as text") << QByteArray("\"NaN\"") << 0;
        // This is the largest unsigned 64-bit value. It fits an unsigned integer but not a signed
        // one, so it takes another path through the number types than the reals above.
        QTest::newRow("above 64 bits") << QByteArray("18446744073709551615") << 0;
    }
    void storedNumbersBeyondTheRangeCountAsNone()
    {
        QFETCH(QByteArray, rank);
        QFETCH(int, answered);
        const QByteArray owner = token("owner");
        const QByteArray teamId = newTeam(owner);
        const HttpReply added = backend->handle(request("POST", "/api/v1/teams/" + teamId + "/applications", owner,
                                                        R"({"app_name":"A","app_id":"111","platform":"ios"})"));
        const QByteArray applicationId = QByteArray::fromStdString(body(added)["id"].get<std::string>());
        // The rank is inserted as text instead of through a Json value, so the backend's own
        // parser meets the number exactly as written. The rise of 2 puts the row among the top
        // movers whatever its rank is.
        QCOMPARE(backend->handle(request("POST", "/api/v1/keyword-ranks", owner,
                                         R"({"application_id":")" + applicationId + R"(","keyword":"notes","country":"us","rank":)"
                                             + rank + R"(,"change24h":2})",
                                         teamId))
                     .status,
                 201);
        const Json changes = body(backend->handle(request("GET", "/api/v1/dashboard-stats/changes", owner, {}, teamId)));
        // The smallest signed 64-bit number is a common result of converting a real that is out of
        // range. Finding it anywhere in the answer would mean that such a conversion took place.
        QCOMPARE(QString::fromStdString(changes.dump()).contains(QStringLiteral("-9223372036854775808")), false);
        QCOMPARE(changes["top_movers_24h"][0]["rank"].get<int>(), answered);
        const Json overview = body(backend->handle(request("GET", "/api/v1/dashboard-stats/overview", owner, {}, teamId)));
        // A value that was replaced by 0 must also count as unranked, so the overview agrees with
        // the movers list.
        QCOMPARE(overview["ranking"]["ranked"].get<int>(), answered > 0 ? 1 : 0);
    }

    void aDeletedKeywordTakesItsRanksAlong()
    {
        // Ranks of the same application and keyword in another country, and of another keyword,
        // stay; the overview counts only what is left.
        const QByteArray owner = token("owner");
        const QByteArray teamId = newTeam(owner);
        const QByteArray base = "/api/v1/teams/" + teamId;
        const std::string applicationId = addApplication(owner, teamId);
        QByteArray deletedId;
        // The first entry is the one to be deleted. The second shares its keyword but not its
        // country, the third its country but not its keyword; capitals differ as well, so the
        // removal has to match precisely without depending on case.
        for (const auto &[keyword, country, rank] : {std::tuple{"Notes", "US", 3}, {"notes", "gb", 5}, {"todo", "us", 0}}) {
            const auto [reply, rankStatus] = trackWithRank(owner, teamId, applicationId, keyword, country, rank);
            QCOMPARE(reply.status, 201);
            if (deletedId.isEmpty()) {
                // dump() writes the id as it stands in JSON, which suits a numeric id in a path. A
                // text id would keep its quotes and miss the record.
                deletedId = QByteArray::fromStdString(body(reply)["id"].dump());
            }
            QCOMPARE(rankStatus, 201);
        }
        QCOMPARE(backend->handle(request("DELETE", QString::fromUtf8(base + "/tracked-keywords/" + deletedId), owner)).status, 204);

        // Asks the backend anew at each call, which the last check needs because a rank changes in
        // between.
        auto overview = [&] { return body(backend->handle(request("GET", "/api/v1/dashboard-stats/overview", owner, {}, teamId))); };
        QCOMPARE(overview()["team"]["keyword_count"].get<int>(), 2);
        QCOMPARE(overview()["ranking"]["total"].get<int>(), 2);
        QCOMPARE(overview()["ranking"]["ranked"].get<int>(), 1);
        // A rank saved again after the removal replaces its own record, not another one.
        const Json again{{"application_id", applicationId}, {"keyword", "todo"}, {"country", "us"}, {"rank", 9}};
        QCOMPARE(backend->handle(request("POST", "/api/v1/keyword-ranks", owner, QByteArray::fromStdString(again.dump()), teamId))
                     .status,
                 201);
        QStringList left;
        for (const Json &rank : body(backend->handle(request("GET", "/api/v1/keyword-ranks", owner, {}, teamId)))) {
            left << QString::fromStdString(rank["keyword"].get<std::string>() + "/" + rank["country"].get<std::string>() + "/"
                                           + rank["rank"].dump());
        }
        QCOMPARE(left, (QStringList{"notes/gb/5", "todo/us/9"}));
        QCOMPARE(overview()["ranking"]["ranked"].get<int>(), 2);
    }

    // A deleted application takes its tracked keywords and their ranks along; another
    // application's stay, and the overview counts only those.
    void aDeletedApplicationTakesItsKeywordsAlong()
    {
        const QByteArray owner = token("owner");
        const QByteArray teamId = newTeam(owner);
        const QByteArray base = "/api/v1/teams/" + teamId;
        const std::string doomed = addApplication(owner, teamId);
        const std::string kept = addApplication(owner, teamId);
        // Both applications get the same keywords, countries and rank, so the application id is
        // the only thing that tells their records apart.
        for (const std::string &application : {doomed, kept}) {
            for (const auto &[keyword, country] : {std::pair{"notes", "us"}, {"notes", "gb"}, {"todo", "us"}}) {
                const auto [reply, rankStatus] = trackWithRank(owner, teamId, application, keyword, country, 4);
                QCOMPARE(reply.status, 201);
                QCOMPARE(rankStatus, 201);
            }
        }
        QCOMPARE(backend->handle(request("DELETE", QString::fromUtf8(base + "/applications/") + QString::fromStdString(doomed), owner))
                     .status,
                 204);
        const QSet<QString> onlyKept{QString::fromStdString(kept)};
        QSet<QString> trackedFor;
        for (const Json &row : body(backend->handle(request("GET", QString::fromUtf8(base + "/tracked-keywords"), owner))))
            trackedFor << QString::fromStdString(row["application_id"].get<std::string>());
        // Comparing sets catches both mistakes: a leftover of the deleted application adds an id,
        // and removing too much leaves the set empty.
        QCOMPARE(trackedFor, onlyKept);
        QSet<QString> rankedFor;
        for (const Json &rank : body(backend->handle(request("GET", "/api/v1/keyword-ranks", owner, {}, teamId))))
            rankedFor << QString::fromStdString(rank["application_id"].get<std::string>());
        QCOMPARE(rankedFor, onlyKept);
        const Json overview = body(backend->handle(request("GET", "/api/v1/dashboard-stats/overview", owner, {}, teamId)));
        // The sets would not notice a partial loss. The count shows that all three tracked
        // keywords of the remaining application are still there.
        QCOMPARE(overview["team"]["keyword_count"].get<int>(), 3);
    }

    // Each rank counts in the one bucket that holds it; 0 and below count as unranked.
    void overviewBucketsTheRanks()
    {
        const QByteArray owner = token("owner");
        const QByteArray teamId = newTeam(owner);
        const std::string applicationId = addApplication(owner, teamId);
        // The values sit on both edges of each range, such as 6 and 10 or 11 and 20, so a limit
        // that is off by one moves a count into the neighbouring bucket.
        for (const int rank : {1, 2, 5, 6, 10, 11, 20, 21, 50, 51, 100, 101, 5000, 0, -3}) {
            // The keyword contains the rank, which makes it unique. With one keyword for all, each
            // save would replace the rank before it.
            const auto [reply, rankStatus] =
                trackWithRank(owner, teamId, applicationId, std::string("k").append(std::to_string(rank)), "us", rank);
            QCOMPARE(reply.status, 201);
            QCOMPARE(rankStatus, 201);
        }
        const Json ranking = body(backend->handle(request("GET", "/api/v1/dashboard-stats/overview", owner, {}, teamId)))["ranking"];
        // Of the 15 ranks, 0 and -3 are unranked. The other 13 match the sum of the buckets: 1, 2
        // and 5 count once each, and five ranges hold two each.
        QCOMPARE(ranking["ranked"].get<int>(), 13);
        QCOMPARE(ranking["unranked"].get<int>(), 2);
        const Json expected{{"r1", 1},     {"r2", 1},      {"r3", 0},      {"r4", 0},       {"r5", 1},
                            {"r6_10", 2}, {"r11_20", 2}, {"r21_50", 2}, {"r51_100", 2}, {"r100_plus", 2}};
        // Empty buckets must be present with 0, since a missing key would change the text.
        // QCOMPARE also prints both texts when they differ.
        QCOMPARE(QString::fromStdString(ranking["distribution"].dump()), QString::fromStdString(expected.dump()));
    }

    void webhookAddressIsNeverSentBack()
    {
        const QByteArray owner = token("owner");
        const QByteArray teamId = newTeam(owner);
        const HttpReply created = backend->handle(request("POST", "/api/v1/teams/" + teamId + "/report-subscriptions", owner,
                                                          kSlackBody));
        QCOMPARE(created.status, 201);
        QVERIFY(!created.body.contains("secret"));
        // In place of the address the client gets a flag that one is stored.
        QCOMPARE(body(created)["data"]["slack_webhook_set"].get<bool>(), true);
        const HttpReply list = backend->handle(request("GET", "/api/v1/teams/" + teamId + "/report-subscriptions", owner));
        QVERIFY(!list.body.contains("secret"));
    }

    void onlySlackWebhooksAreTaken_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("status");
        QTest::newRow("slack") << "https://hooks.slack.com/services/T1/B1/xyz" << 201;
        QTest::newRow("other host") << "https://hooks.example/T1/B1/xyz" << 422;
        QTest::newRow("plain http") << "http://hooks.slack.com/services/T1/B1/xyz" << 422;
        // The host begins with the accepted one but goes on after it, so comparing only the start
        // of the address would let it through.
        QTest::newRow("look-alike host") << "https://hooks.slack.com.evil.io/services/x" << 422;
        QTest::newRow("not an address") << "hooks.slack.com/services/x" << 422;
    }
    void onlySlackWebhooksAreTaken()
    {
        QFETCH(QString, address);
        QFETCH(int, status);
        const QByteArray owner = token("owner");
        const QByteArray teamId = newTeam(owner);
        const QByteArray base = "/api/v1/teams/" + teamId + "/report-subscriptions";
        // The hour of 7 differs from the default on purpose: it shows later whether an edit was
        // applied.
        const QByteArray withAddress =
            QByteArray::fromStdString(Json{{"channel", "slack"}, {"hour", 7}, {"slack_webhook_url", address.toStdString()}}.dump());
        QCOMPARE(backend->handle(request("POST", base, owner, withAddress)).status, status);
        // The test message route applies the same address check but creates nothing, so it answers
        // 200 where creating answers 201.
        QCOMPARE(backend->handle(request("POST", base + "/test-slack", owner, withAddress)).status, status == 201 ? 200 : 422);

        // A refused address on an edit changes nothing of the stored report.
        const HttpReply stored = backend->handle(request("POST", base, owner, kSlackBody));
        QCOMPARE(stored.status, 201);
        const QByteArray id = QByteArray::fromStdString(body(stored)["data"]["id"].get<std::string>());
        // The edit carries both a new hour and the address. If the address is refused, the hour
        // must not be saved either.
        QCOMPARE(backend->handle(request("PUT", base + "/" + id, owner, withAddress)).status, status == 201 ? 200 : 422);
        const Json list = body(backend->handle(request("GET", base, owner)))["data"];
        // In the accepted case the list already holds the report created at the start, so the
        // edited one is the last of two; in the refused cases it is the only one.
        const Json &after = list.back();
        QCOMPARE(after["hour"].get<int>(), status == 201 ? 7 : 9);
        // The hint is an ellipsis and the last four characters of the address. An accepted edit
        // gives "/xyz" as its ending, and a refused one leaves XYZ1.
        QCOMPARE(after["slack_webhook_hint"].get<std::string>(), status == 201 ? std::string("…") + address.right(4).toStdString()
                                                                                 : std::string("…XYZ1"));
    }

    void programServesOverHttp()
    {
        // The server part answers real HTTP requests (keep-alive, percent-decoded segments).
        QVERIFY(backend->listen());
        QNetworkAccessManager manager;
        // The %2F has to stay inside one segment and be decoded after the path is split. Split too
        // late, it would make two segments and no longer match the route for a single competitor
        // app.
        QNetworkRequest req(QUrl(backend->origin() + QStringLiteral("/api/v1/competitor-apps/a%2Fb")));
        req.setRawHeader("Authorization", "Bearer " + testkit::fakeIdToken("u", "u@example.com"));
        // The token for this request is made without a given issue time, so the backend is
        // switched from the fixed clock to the real one before it gets to check it.
        backend->setClock([] { return QDateTime::currentSecsSinceEpoch(); });
        QNetworkReply *reply = manager.get(req);
        // Attaching the spy after get() misses nothing, because the reply finishes only once the
        // event loop runs, which happens in the wait below.
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);
        // The message separates this 404 from that of an unknown route and so proves that the path
        // was matched. The request has no team header, and this route does not ask for one.
        QVERIFY(reply->readAll().contains("Competitor app not found"));
        // The caller owns the reply of a QNetworkAccessManager; deleteLater leaves the deletion to
        // the event loop.
        reply->deleteLater();
    }
};

// The main without a GUI still creates a QCoreApplication, whose event loop the network test
// needs. The moc include after it is required because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TestStandinBackend)
#include "tst_standin_backend.moc"
