/*
 * Runs the backend endpoint classes against a scripted local HTTP server and checks both the bytes
 * they send and the values they return. The table in cases() pairs a call with the request it must
 * produce, a canned answer and the expected result as text. op() builds the service for a row, and
 * the text() overloads reduce its differing return types to a QByteArray, so one test body can
 * serve the whole table. The remaining slots cover what a table row can't show: errors reaching
 * the caller, pages with unreadable records, bulk calls split into chunks, and which failures are
 * reported. They share the server and token provider of the fixture, which init() sets up and
 * cleanup() takes down around each run.
 */
#include "services/server_communication/backend_fixture.h"
#include "services/server_communication/app_version_server_service.h"
#include "services/server_communication/application_server_service.h"
#include "services/server_communication/auth_server_service.h"
#include "services/server_communication/competitor_app_server_service.h"
#include "services/server_communication/dashboard_stats_server_service.h"
#include "services/server_communication/feedback_server_service.h"
#include "services/server_communication/folder_server_service.h"
#include "services/server_communication/keyword_metrics_snapshot_server_service.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "services/server_communication/keyword_ranks_snapshot_server_service.h"
#include "services/server_communication/report_subscription_server_service.h"
#include "services/server_communication/team_application_server_service.h"
#include "services/server_communication/team_server_service.h"
#include "services/server_communication/team_tracked_keyword_server_service.h"
#include "data/record_parse_exception.h"
#include "services/server_communication/answer_reader.h"
#include "services/server_communication/wire_errors.h"
#include "support/await.h"
#include "support/backend_fakes.h"
#include "support/closed_port.h"
#include "support/scripted_http_server.h"

#include <QtTest>

#include <functional>
#include <map>

using testkit::await;
using testkit::closedPort;
using testkit::FakeAuthTokenProvider;
using testkit::RecordingFailureReporter;
using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;

namespace {

// Malformed text throws here, so a typing slip in a table row shows up as an exception while the
// call is being made.
Json parse(const char *text) { return Json::parse(text); }
// The tests compare dumped text, not values, so key order matters: expected texts list keys in the
// order in which they were inserted, for example id before appName.
QByteArray dump(const Json &value) { return QByteArray::fromStdString(value.dump()); }
// The list is wrapped in a Json first, so that it is written as one JSON array.
QByteArray dump(const JsonList &value) { return dump(Json(value)); }
// A competitor by its id and the name and icon it has.
Json brief(const CompetitorApp &competitor)
{
    Json out{{"appId", competitor.appId().toStdString()}};
    // An empty name or icon leaves its key out. A competitor known only by its id therefore gives
    // {"appId":"1"}, and an expected text shows by its keys which fields were filled.
    if (!competitor.appName().isEmpty()) out["appName"] = competitor.appName().toStdString();
    if (!competitor.iconUrl().isEmpty()) out["iconUrl"] = competitor.iconUrl().toStdString();
    return out;
}
// Starts from an explicit array, so that an empty list gives [] and not null.
QByteArray dump(const QList<CompetitorApp> &value)
{
    Json out = Json::array();
    for (const CompetitorApp &competitor : value) out.push_back(brief(competitor));
    return dump(out);
}

// A rank as the backend lists it, with snake_case keys of every kind.
QByteArray rankMap(int i, const QByteArray &extra = {})
{
    // With i = 1 this gives the id a:k1:us, the keyword k1 and the rank 1. The text in extra is
    // pasted in just before the closing brace, so it must start with a comma. It may repeat a key
    // that is already there, which is how a row gives a record a rank of 1.5.
    return "{\"id\":\"a:k" + QByteArray::number(i) + ":us\",\"application_id\":\"a\",\"keyword\":\"k" + QByteArray::number(i)
           + "\",\"country\":\"us\",\"rank\":" + QByteArray::number(i)
           + ",\"checked_at\":\"2026-03-01T08:30:00.123Z\",\"competitor_app_ids\":[\"1\",\"2\"],"
             "\"top_competitors\":[{\"app_id\":\"1\",\"icon_url\":\"u\"}],\"change_24h\":-2,\"is_dropped_7d\":true"
           + extra + "}";
}

// Builds a service of type S that talks to the test server. The token provider is passed as a
// plain pointer and stays the caller's, so it has to outlive the service.
template <typename S>
std::unique_ptr<S> make(FakeAuthTokenProvider *auth, const ScriptedHttpServer &server)
{
    auto service = std::make_unique<S>(auth);
    service->setBaseUrl(server.baseUrl().toString());
    // Two seconds bound one attempt, so an answer that never comes fails the test soon instead of
    // stalling the run.
    service->attemptTimeout = std::chrono::milliseconds(2000);
    return service;
}

// One operation of an endpoint class and what it must send.
struct Case {
    // Takes the provider and server as arguments because the table is built once, while the
    // fixture sets these up anew for each run.
    std::function<QCoro::Task<QByteArray>(FakeAuthTokenProvider *, ScriptedHttpServer *)> call; // gives the result as JSON text
    QByteArray method;
    // Kept percent-encoded, so that a row can prove an id stays one path segment: i/1 has to
    // appear as i%2F1.
    QByteArray path;  // raw path after /api/v1/
    QByteArray query; // raw query
    QByteArray body;  // exact body bytes sent
    // Body of the 200 response that the server gives. It may be empty, which several operations
    // must accept.
    QByteArray answer;
    // What the matching text() overload makes of the returned value. It is not JSON in every row:
    // a void operation gives none, and an id is written without quotes.
    QByteArray result;
};

// Wraps a row's lambda f, which takes a service S and returns a Task<QByteArray>, into the common
// signature of Case::call. S has to be named by the caller, while F is deduced.
template <typename S, typename F>
std::function<QCoro::Task<QByteArray>(FakeAuthTokenProvider *, ScriptedHttpServer *)> op(F f)
{
    // This outer lambda is no coroutine, as it only returns the task of the inner one. Its
    // captured f is thus read before it returns, and nothing depends on the closure later.
    return [f](FakeAuthTokenProvider *auth, ScriptedHttpServer *server) -> QCoro::Task<QByteArray> {
        // The function and the service are parameters, not captures, because a coroutine moves its
        // parameters into its own frame but does not keep the closure alive. The service then
        // lives until the awaited operation has finished. With captures, the coroutine would go on
        // with a closure that is already gone.
        return [](F fn, std::unique_ptr<S> service) -> QCoro::Task<QByteArray> {
            auto task = fn(*service);
            co_return co_await std::move(task);
        }(f, make<S>(auth, *server));
    };
}

// Adapters that turn each operation's result into JSON text.
QCoro::Task<QByteArray> text(QCoro::Task<Json> task) { co_return dump(co_await std::move(task)); }
QCoro::Task<QByteArray> text(QCoro::Task<JsonList> task) { co_return dump(co_await std::move(task)); }
// For this list the plain overload wins over the template below, so competitors are written in
// their brief form and not through toMap().
QCoro::Task<QByteArray> text(QCoro::Task<QList<CompetitorApp>> task) { co_return dump(co_await std::move(task)); }
// Records with a map form, as that form.
template <typename Record>
QCoro::Task<QByteArray> text(QCoro::Task<QList<Record>> task)
{
    // Serves lists of records that have no plain overload of their own, and needs a toMap() on the
    // record. Defaults become visible this way: a folder sent without sort_order comes out with
    // "sortOrder":0.
    Json out = Json::array();
    for (const Record &record : co_await std::move(task)) out.push_back(record.toMap());
    co_return dump(out);
}
// Snapshots by their keyword, time and competitor positions (the map form drops the positions).
Json positionsOf(const QMap<QString, int> &positions)
{
    // An explicit object makes an empty map come out as {} and not as null. QMap iterates in key
    // order, so the text is the same on each run.
    Json out = Json::object();
    for (auto it = positions.begin(); it != positions.end(); ++it) out[it.key().toStdString()] = it.value();
    return out;
}
QCoro::Task<QByteArray> text(QCoro::Task<QList<KeywordRanksSnapshot>> task)
{
    Json out = Json::array();
    for (const KeywordRanksSnapshot &s : co_await std::move(task)) {
        // The time is written again from the parsed value, not copied from the answer:
        // 2026-03-01T08:30:00Z comes out as 2026-03-01T08:30:00.000Z, which shows that it was
        // really read as a time.
        out.push_back(Json{{"keyword", s.keyword().toStdString()},
                           {"checkedAt", s.checkedAt().toIso8601().toStdString()},
                           {"competitorPositions", positionsOf(s.competitorPositions())}});
    }
    co_return dump(out);
}
QCoro::Task<QByteArray> text(QCoro::Task<QList<KeywordMetricsSnapshot>> task)
{
    Json out = Json::array();
    for (const KeywordMetricsSnapshot &s : co_await std::move(task)) {
        // Only the popularity and the positions are shown, so a row for these snapshots says
        // nothing about how their keyword, country or time were read.
        out.push_back(Json{{"popularity", s.popularity()}, {"competitorPositions", positionsOf(s.competitorPositions())}});
    }
    co_return dump(out);
}
QCoro::Task<QByteArray> text(QCoro::Task<QList<PendingInvite>> task)
{
    Json out = Json::array();
    for (const PendingInvite &invite : co_await std::move(task)) {
        // The id is text even when the backend sends a number: the row for the invites answers
        // with 3 and expects "3".
        out.push_back(Json{{"id", invite.id().toStdString()}, {"teamName", invite.teamName().toStdString()}});
    }
    co_return dump(out);
}
// Shared by the list of teams and the list of teams with a sole owner, which are read into the
// same type.
Json brief(const Team &team)
{
    return Json{{"id", team.id().toStdString()}, {"name", team.name().toStdString()}, {"memberCount", team.memberCount()}};
}
QCoro::Task<QByteArray> text(QCoro::Task<QList<Team>> task)
{
    Json out = Json::array();
    for (const Team &team : co_await std::move(task)) {
        out.push_back(brief(team));
    }
    co_return dump(out);
}
// Gives the bare id without JSON quotes, so the expected result of creating a team is t1. An
// answer without an id would show as the word nothing.
QCoro::Task<QByteArray> text(QCoro::Task<std::optional<QString>> task)
{
    const std::optional<QString> id = co_await std::move(task);
    co_return id ? id->toUtf8() : QByteArray("nothing");
}
// A team's members by id and role, and the number of its invitations.
QCoro::Task<QByteArray> text(QCoro::Task<TeamDetails> task)
{
    // The details stay in a named local because the loop below walks a list taken from them.
    const TeamDetails details = co_await std::move(task);
    Json members = Json::array();
    for (const TeamMember &member : details.members()) {
        // The role sits one level deeper in the answer than the id:
        // {"id":4,"pivot":{"role":"viewer"}} must give {"id":4,"role":"viewer"}.
        members.push_back(Json{{"id", member.id()}, {"role", member.role().toStdString()}});
    }
    // Invitations are only counted. A null in place of their list has to count as 0, as the row
    // for the team details expects.
    co_return dump(Json{{"members", members}, {"invites", details.invites().size()}});
}
// The dashboard's figures by the snake_case keys they were read from.
QCoro::Task<QByteArray> text(QCoro::Task<DashboardStats> task)
{
    const DashboardStats stats = co_await std::move(task);
    // Not every figure stands in the answer under its own name. In the overview row top5 is 4
    // because the distribution holds r1 = 4, and ranked is 0 because the answer has no such key,
    // while the total of 9 is taken over as it is.
    co_return dump(Json{{"memberCount", stats.team().memberCount()},
                        {"appCount", stats.team().appCount()},
                        {"total", stats.ranking().total()},
                        {"ranked", stats.ranking().ranked()},
                        {"top5", stats.ranking().top5()}});
}
QCoro::Task<QByteArray> text(QCoro::Task<DashboardChangeSets> task)
{
    const DashboardChangeSets changes = co_await std::move(task);
    // Refers into changes, which is why that value is kept in a local for the whole of the body.
    const DashboardChangeSets::Fields &f = changes.fields();
    co_return dump(Json{{"newEntries24h", f.changes24h.newEntries()},
                        {"improved7d", f.changes7d.improved()},
                        {"topMovers7d", f.topMovers7d.size()}});
}
// A report subscription by its id and the fields the answers set.
Json brief(const ReportSubscription &subscription)
{
    Json out{{"id", subscription.id().toStdString()}};
    // Optional fields appear only when they are set, so the expected texts also prove that a
    // missing field was not filled with a default.
    if (subscription.monthDay()) out["monthDay"] = *subscription.monthDay();
    // Written as a plain true, so that a row checks that a next run was read without depending on
    // how the time is printed.
    if (subscription.nextRunAt()) out["nextRunAt"] = true;
    return out;
}
QCoro::Task<QByteArray> text(QCoro::Task<ReportSubscription> task) { co_return dump(brief(co_await std::move(task))); }
QCoro::Task<QByteArray> text(QCoro::Task<QList<ReportSubscription>> task)
{
    // Three answer shapes lead here. A plain list is read entry by entry, and in
    // [{"id":"s1",...},3] the number is left out. A map with a list under data is unwrapped, and a
    // map without data, such as {"items":[...]}, gives an empty list.
    Json out = Json::array();
    for (const ReportSubscription &subscription : co_await std::move(task)) out.push_back(brief(subscription));
    co_return dump(out);
}
// A tracked keyword by its id and the rank id of its pair.
Json brief(const TeamTrackedKeyword &tracked) { return Json{{"id", tracked.id()}, {"rankId", tracked.rankId().toStdString()}}; }
// Used for the plain list and for both halves of a bulk answer, so that these are written alike.
Json briefs(const QList<TeamTrackedKeyword> &list)
{
    Json out = Json::array();
    for (const TeamTrackedKeyword &tracked : list) out.push_back(brief(tracked));
    return out;
}
QCoro::Task<QByteArray> text(QCoro::Task<TeamTrackedKeyword> task) { co_return dump(brief(co_await std::move(task))); }
// The row for this list answers with the id "0x10" and expects 16, and with KW and US in capitals
// but expects the rank id a1:kw:us. The id is thus turned into a number and the pair into lower
// case.
QCoro::Task<QByteArray> text(QCoro::Task<QList<TeamTrackedKeyword>> task) { co_return dump(briefs(co_await std::move(task))); }
QCoro::Task<QByteArray> text(QCoro::Task<TrackedKeywordsAdded> task)
{
    const TrackedKeywordsAdded added = co_await std::move(task);
    // Keeps apart the keywords that were newly made and those that were there before, so that a
    // mix-up of the two lists would show.
    co_return dump(Json{{"created", briefs(added.created())}, {"existing", briefs(added.existing())}});
}
// An application of a team by its id, name and the team's settings.
Json brief(const Application &application)
{
    Json out{{"id", application.id().toStdString()},
             {"appName", application.appName().toStdString()},
             {"category", application.category().toStdString()},
             {"sortOrder", application.sortOrder()}};
    // The key is left out when the application is in no folder. The row that adds an application
    // relies on this, as its answer names no folder.
    if (application.folderId()) out["folderId"] = application.folderId()->toStdString();
    return out;
}
QCoro::Task<QByteArray> text(QCoro::Task<Application> task) { co_return dump(brief(co_await std::move(task))); }
QCoro::Task<QByteArray> text(QCoro::Task<QList<Application>> task)
{
    Json out = Json::array();
    for (const Application &application : co_await std::move(task)) out.push_back(brief(application));
    co_return dump(out);
}
// Ranks by their id and the competitors they hold.
QCoro::Task<QByteArray> text(QCoro::Task<std::vector<KeywordRank>> task)
{
    // The competitors are copied one by one into a fresh array. Their keys have to arrive in
    // camelCase: {"app_id":"1"} in the answer is expected as {"appId":"1"}.
    Json out = Json::array();
    for (const KeywordRank &rank : co_await std::move(task)) {
        Json competitors = Json::array();
        for (const Json &competitor : rank.topCompetitors()) competitors.push_back(competitor);
        out.push_back(Json{{"id", rank.id().toStdString()}, {"topCompetitors", competitors}});
    }
    co_return dump(out);
}
QCoro::Task<QByteArray> text(QCoro::Task<std::optional<CompetitorApp>> task)
{
    const std::optional<CompetitorApp> competitor = co_await std::move(task);
    // A missing competitor is the word nothing. In the getById row the answer holds just an icon,
    // and the id in the result is the one that was asked for.
    co_return competitor ? dump(brief(*competitor)) : QByteArray("nothing");
}
QCoro::Task<QByteArray> text(QCoro::Task<void> task)
{
    // There is no value to show, but the await is still needed: it carries the operation to its
    // end and lets its exception through to the test.
    co_await std::move(task);
    co_return QByteArray("none");
}
// Written as a bare word, like the other scalar results, so the expected text is true or false
// without quotes.
QCoro::Task<QByteArray> text(QCoro::Task<bool> task) { co_return (co_await std::move(task)) ? "true" : "false"; }
QCoro::Task<QByteArray> text(QCoro::Task<qint64> task) { co_return QByteArray::number(co_await std::move(task)); }
QCoro::Task<QByteArray> text(QCoro::Task<std::optional<Json>> task)
{
    auto value = co_await std::move(task);
    // An empty optional gives the same word as a void operation, so the two can't be told apart by
    // the result text alone.
    co_return value ? dump(*value) : QByteArray("none");
}

// The table is built on the first call and then kept, so the function that makes the rows and the
// test that runs them see the same entries and the references stay valid. Being a std::map, it
// hands out rows sorted by name and not in the order written here.
const std::map<QString, Case> &cases()
{
    using KR = KeywordRankServerService;
    // A row's name must be unique: of two equal keys the map keeps the first and drops the other
    // without a word. Some rows fix edge values. A count of 12.9 reads as 12 and a null count as
    // 0. A false flag is left out of the query, while an offset of 0 is sent. POST auth/sync has
    // no data and carries {} as its body, whereas the DELETE rows without data send an empty one.
    static const std::map<QString, Case> all{
        // KeywordRankServerService
        {"ranks getAll none", {op<KR>([](KR &s) { return text(s.getAllRanks()); }), "GET", "keyword-ranks", "", "",
                               R"([{"id":"a:k:us","application_id":"a","keyword":"k","country":"us","checked_at":"2026-01-01T00:00:00Z",)"
                               R"("top_competitors":[{"app_id":"1"}]}])",
                               R"([{"id":"a:k:us","topCompetitors":[{"appId":"1"}]}])"}},
        {"ranks getAll all", {op<KR>([](KR &s) { return text(s.getAllRanks({QStringLiteral("a b"), true, 5000, 10})); }), "GET",
                              "keyword-ranks", "application_id=a%20b&include_top_competitors=1&limit=5000&offset=10", "", "[]", "[]"}},
        {"ranks getAll false flag", {op<KR>([](KR &s) { return text(s.getAllRanks({std::nullopt, false, std::nullopt, 0})); }), "GET",
                                     "keyword-ranks", "offset=0", "", "", "[]"}},
        {"ranks getCount real", {op<KR>([](KR &s) { return text(s.getCount()); }), "GET", "keyword-ranks/count", "", "",
                                 R"({"count":12.9})", "12"}},
        {"ranks getCount absent", {op<KR>([](KR &s) { return text(s.getCount()); }), "GET", "keyword-ranks/count", "", "",
                                   R"({"count":null})", "0"}},
        {"ranks save array answer", {op<KR>([](KR &s) { return text(s.save(parse(R"({"projectId":"p","topCompetitors":[{"appId":"x"}]})"))); }),
                                     "POST", "keyword-ranks", "", R"({"application_id":"p","top_competitors":[{"app_id":"x"}]})",
                                     R"([{"rank_id":"r"},{"x":1}])", R"({"rankId":"r"})"}},
        {"ranks saveBulk", {op<KR>([](KR &s) { return text(s.saveBulk({parse(R"({"appId":"1"})"), parse(R"({"appId":"2"})")})); }),
                            "POST", "keyword-ranks", "", R"([{"app_id":"1"},{"app_id":"2"}])", "", "none"}},
        {"ranks refreshFromResults", {op<KR>([](KR &s) {
                                          // Two plain integers stand in this argument list, so the
                                          // values differ on purpose: 40 must arrive as difficulty
                                          // and 55 as popularity. The value com.a_b keeps its
                                          // underscore, since only keys are converted. The false
                                          // at the end sends no update_only key.
                                          return text(s.refreshFromResults("us", 40, "photo", StorePlatform::android, 55,
                                                                           {parse(R"({"appId":"com.a_b"})")}, {QStringLiteral("app1"), false}));
                                      }),
                                      "POST", "keyword-ranks/refresh-from-results", "",
                                      R"({"keyword":"photo","country":"us","raw_results":[{"app_id":"com.a_b"}],"popularity":55,"difficulty":40,"platform":"android","application_id":"app1"})",
                                      R"({"id":"x","new_rank":3})", R"({"id":"x","newRank":3})"}},
        {"ranks refreshFromResults update only", {op<KR>([](KR &s) {
                                                      // Here the application id is absent and its key is
                                                      // left out, while the true flag is sent. The empty
                                                      // result list still goes out as []. The answer is a
                                                      // list, and the expected result is {}, unlike
                                                      // save(), which takes the first map of a list.
                                                      return text(s.refreshFromResults("gb", 1, "k", StorePlatform::ios, 2, {}, {std::nullopt, true}));
                                                  }),
                                                  "POST", "keyword-ranks/refresh-from-results", "",
                                                  R"({"keyword":"k","country":"gb","raw_results":[],"popularity":2,"difficulty":1,"platform":"ios","update_only":true})",
                                                  R"([{"id":"x"}])", "{}"}},
        // KeywordRanksSnapshotServerService
        {"snapshots getAll", {op<KeywordRanksSnapshotServerService>([](KeywordRanksSnapshotServerService &s) {
                                  // The filter lists country before keyword, but the query has
                                  // keyword first. The plus signs in c++ have to be encoded as
                                  // %2B, because a bare plus in a query is commonly read as a
                                  // space. The name com.a_b under the positions is data although
                                  // it is a key, and must not turn into camelCase.
                                  return text(s.getAll("app1", {QStringLiteral("us"), QStringLiteral("c++"), 10, 20}));
                              }),
                              "GET", "keyword-ranks-snapshots", "application_id=app1&keyword=c%2B%2B&country=us&limit=10&offset=20", "",
                              R"([{"application_id":"app1","keyword":"c++","country":"us","checked_at":"2026-03-01T08:30:00Z","competitor_positions":{"com.a_b":1}}])",
                              R"([{"keyword":"c++","checkedAt":"2026-03-01T08:30:00.000Z","competitorPositions":{"com.a_b":1}}])"}},
        {"snapshots getAllMaps", {op<KeywordRanksSnapshotServerService>([](KeywordRanksSnapshotServerService &s) {
                                      // Same request as getAll(), with limit and offset left out
                                      // because they are not set. The entries are returned as maps
                                      // and not read into snapshots, so one that holds nothing but
                                      // positions is accepted here.
                                      return text(s.getAllMaps("app1", {QStringLiteral("us"), QStringLiteral("k")}));
                                  }),
                                  "GET", "keyword-ranks-snapshots", "application_id=app1&keyword=k&country=us", "",
                                  R"([{"competitor_positions":{"com.a_b":1}}])", R"([{"competitorPositions":{"com.a_b":1}}])"}},
        {"snapshots save", {op<KeywordRanksSnapshotServerService>([](KeywordRanksSnapshotServerService &s) {
                                // The outer keys become snake_case, but com.Foo must keep its
                                // capital, since the keys inside the positions are app names and
                                // not field names.
                                return text(s.save(parse(R"({"rankId":"r","competitorPositions":{"com.Foo":1}})")));
                            }),
                            "POST", "keyword-ranks-snapshots", "", R"({"rank_id":"r","competitor_positions":{"com.Foo":1}})", "{}", "none"}},
        // KeywordMetricsSnapshotServerService
        {"metrics getAll", {op<KeywordMetricsSnapshotServerService>([](KeywordMetricsSnapshotServerService &s) {
                                // Country and keyword are both strings, so the row would show a
                                // swap: de must end up as the country. The space is sent as %20.
                                return text(s.getAll("de", "foto app", StorePlatform::android));
                            }),
                            "GET", "keyword-metrics-snapshots", "platform=android&keyword=foto%20app&country=de", "",
                            R"([{"keyword":"foto app","country":"de","popularity":7,"checked_at":"2026-03-01T08:30:00Z","competitor_positions":{"com.a_b":2}}])",
                            R"([{"popularity":7,"competitorPositions":{"com.a_b":2}}])"}},
        // CompetitorAppServerService
        {"competitors getAll", {op<CompetitorAppServerService>([](CompetitorAppServerService &s) { return text(s.getAll()); }), "GET",
                                "competitor-apps", "", "", R"([{"app_id":"1"}])", R"([{"appId":"1"}])"}},
        {"competitors getById", {op<CompetitorAppServerService>([](CompetitorAppServerService &s) { return text(s.getById("id/../x y")); }),
                                 "GET", "competitor-apps/id%2F..%2Fx%20y", "", "", R"({"icon_url":"u"})", R"({"appId":"id/../x y","iconUrl":"u"})"}},
        {"competitors save", {op<CompetitorAppServerService>([](CompetitorAppServerService &s) { return text(s.save(parse(R"({"appId":"1"})"))); }),
                              "POST", "competitor-apps", "", R"({"app_id":"1"})", "", "none"}},
        {"competitors getBulk", {op<CompetitorAppServerService>([](CompetitorAppServerService &s) {
                                     // The ids go out in the order given. The answer may hold
                                     // fewer competitors than were asked for, and the result then
                                     // has just those.
                                     return text(s.getBulk({"com.a_b", "2"}));
                                 }),
                                 "POST", "competitor-apps/bulk-show", "", R"({"app_ids":["com.a_b","2"]})", R"([{"app_id":"2"}])",
                                 R"([{"appId":"2"}])"}},
        // AuthServerService
        {"auth syncUser", {op<AuthServerService>([](AuthServerService &s) { return text(s.syncUser()); }), "POST", "auth/sync", "", "{}",
                           R"({"user_id":1})", "none"}},
        {"auth invites", {op<AuthServerService>([](AuthServerService &s) { return text(s.getPendingInvites()); }), "GET", "auth/invites", "",
                          "", R"([{"id":3,"team_name":"T","expires_at":"2026-02-01T00:00:00Z","created_at":"2026-01-01T00:00:00Z"}])",
                          R"([{"id":"3","teamName":"T"}])"}},
        {"auth accept", {op<AuthServerService>([](AuthServerService &s) { return text(s.acceptInvite("i/1")); }), "POST",
                         "auth/invites/i%2F1/accept", "", "{}", "{}", "none"}},
        {"auth decline", {op<AuthServerService>([](AuthServerService &s) { return text(s.declineInvite("9")); }), "POST",
                          "auth/invites/9/decline", "", "{}", "", "none"}},
        {"auth sole owner", {op<AuthServerService>([](AuthServerService &s) { return text(s.getSoleOwnerTeams()); }), "GET",
                             "auth/sole-owner-teams", "", "", R"([{"id":"t1","name":"T","member_count":3}])",
                             R"([{"id":"t1","name":"T","memberCount":3}])"}},
        {"auth delete account", {op<AuthServerService>([](AuthServerService &s) { return text(s.deleteAccount("pa\"ss")); }), "DELETE",
                                 "auth/me", "", R"({"password":"pa\"ss"})", "", "none"}},
        // TeamServerService
        {"teams getAll", {op<TeamServerService>([](TeamServerService &s) { return text(s.getAll()); }), "GET", "teams", "", "",
                          R"([{"id":"t1","name":"T","member_count":2}])", R"([{"id":"t1","name":"T","memberCount":2}])"}},
        {"teams create", {op<TeamServerService>([](TeamServerService &s) { return text(s.create(parse(R"({"name":"A","isDefault":false})"))); }),
                          "POST", "teams", "", R"({"name":"A","is_default":false})", R"({"id":"t1"})", "t1"}},
        {"teams details", {op<TeamServerService>([](TeamServerService &s) { return text(s.getDetails("t 1")); }), "GET", "teams/t%201", "",
                           "", R"({"id":"t 1","users":[{"id":4,"email":"a@b.c","pivot":{"role":"viewer"}}],"invites":null})",
                           R"({"members":[{"id":4,"role":"viewer"}],"invites":0})"}},
        {"teams update", {op<TeamServerService>([](TeamServerService &s) { return text(s.update("t1", parse(R"({"name":"B"})"))); }), "PUT",
                          "teams/t1", "", R"({"name":"B"})", "{}", "none"}},
        {"teams delete", {op<TeamServerService>([](TeamServerService &s) { return text(s.deleteTeam("t1")); }), "DELETE", "teams/t1", "", "",
                          "", "none"}},
        {"teams invite", {op<TeamServerService>([](TeamServerService &s) { return text(s.invite("t1", "a@b.c", "viewer")); }), "POST",
                          "teams/t1/invite", "", R"({"email":"a@b.c","role":"viewer"})", "{}", "none"}},
        {"teams remove member", {op<TeamServerService>([](TeamServerService &s) { return text(s.removeMember("t1", 42)); }), "POST",
                                 "teams/t1/remove-member", "", R"({"user_id":42})", "{}", "none"}},
        {"teams member role", {op<TeamServerService>([](TeamServerService &s) { return text(s.updateMemberRole("t1", 7, "owner")); }), "POST",
                               "teams/t1/update-member-role", "", R"({"user_id":7,"role":"owner"})", "{}", "none"}},
        {"teams leave", {op<TeamServerService>([](TeamServerService &s) { return text(s.leaveTeam("t1")); }), "POST", "teams/t1/leave", "",
                         "{}", "{}", "none"}},
        {"teams reorder", {op<TeamServerService>([](TeamServerService &s) { return text(s.reorder({"b", "a", "c"})); }), "POST",
                           "teams/reorder", "", R"({"team_ids":["b","a","c"]})", "{}", "none"}},
        // TeamApplicationServerService
        {"team apps getAll", {op<TeamApplicationServerService>([](TeamApplicationServerService &s) { return text(s.getAll("t1")); }), "GET",
                              "teams/t1/applications", "", "",
                              R"([{"application":{"id":"a1","app_id":"1","app_name":"A","created_at":"2026-01-01T00:00:00Z","countries":[]},)"
                              R"("category":"competitors","sort_order":2,"folder_id":"f1"}])",
                              R"([{"id":"a1","appName":"A","category":"competitors","sortOrder":2,"folderId":"f1"}])"}},
        {"team apps add", {op<TeamApplicationServerService>([](TeamApplicationServerService &s) {
                               // The answer wraps the application in a map and says nothing about
                               // the team's settings, so the result shows their defaults: the
                               // category myApps and a sort order of 0.
                               return text(s.add("t1", parse(R"({"appId":"1","bundleId":"b"})")));
                           }),
                           "POST", "teams/t1/applications", "", R"({"app_id":"1","bundle_id":"b"})",
                           R"({"application":{"id":"a1","app_id":"1","app_name":"A","created_at":"2026-01-01T00:00:00Z","countries":["us"]}})",
                           R"({"id":"a1","appName":"A","category":"myApps","sortOrder":0})"}},
        {"team apps update", {op<TeamApplicationServerService>([](TeamApplicationServerService &s) {
                                  // The slash in a/1 belongs to the id. Sent as it is, it would
                                  // split the path into one segment more, so it has to appear as
                                  // %2F.
                                  return text(s.update("t1", "a/1", parse(R"({"folderId":"f"})")));
                              }),
                              "PUT", "teams/t1/applications/a%2F1", "", R"({"folder_id":"f"})", "", "none"}},
        {"team apps remove", {op<TeamApplicationServerService>([](TeamApplicationServerService &s) { return text(s.remove("t1", "a1")); }),
                              "DELETE", "teams/t1/applications/a1", "", "", "", "none"}},
        // ApplicationServerService
        {"metadata with icon", {op<ApplicationServerService>([](ApplicationServerService &s) {
                                    // With an icon both keys are sent. The next row calls the same
                                    // method without one and expects icon_url to be absent, not
                                    // null.
                                    return text(s.updateMetadata("a1", "Name", QStringLiteral("https://i/x.png")));
                                }),
                                "PATCH", "applications/a1/metadata", "", R"({"app_name":"Name","icon_url":"https://i/x.png"})", "{}", "none"}},
        {"metadata without icon", {op<ApplicationServerService>([](ApplicationServerService &s) { return text(s.updateMetadata("a1", "Name")); }),
                                   "PATCH", "applications/a1/metadata", "", R"({"app_name":"Name"})", "{}", "none"}},
        // TeamTrackedKeywordServerService
        {"tracked getAll", {op<TeamTrackedKeywordServerService>([](TeamTrackedKeywordServerService &s) { return text(s.getAll("t1")); }), "GET",
                            "teams/t1/tracked-keywords", "", "",
                            R"([{"id":"0x10","application_id":"a1","keyword":"KW","country":"US","team_id":"t1"}])",
                            R"([{"id":16,"rankId":"a1:kw:us"}])"}},
        {"tracked add", {op<TeamTrackedKeywordServerService>([](TeamTrackedKeywordServerService &s) { return text(s.add("t1", "a1", "us", "kw")); }),
                         "POST", "teams/t1/tracked-keywords", "", R"({"application_id":"a1","keyword":"kw","country":"us"})",
                         R"({"id":5,"application_id":"a1","keyword":"kw","country":"us","team_id":"t1"})", R"({"id":5,"rankId":"a1:kw:us"})"}},
        {"tracked addBulk", {op<TeamTrackedKeywordServerService>([](TeamTrackedKeywordServerService &s) {
                                 // The list is wrapped in a map under keywords, unlike the bulk
                                 // save of ranks, which posts a bare array. A null for existing
                                 // has to read as an empty list.
                                 return text(s.addBulk("t1", {parse(R"({"applicationId":"a1","keyword":"k","country":"us"})")}));
                             }),
                             "POST", "teams/t1/tracked-keywords/bulk", "", R"({"keywords":[{"application_id":"a1","keyword":"k","country":"us"}]})",
                             R"({"created":[{"id":7,"application_id":"a1","keyword":"k","country":"us","team_id":"t1"}],"existing":null})",
                             R"({"created":[{"id":7,"rankId":"a1:k:us"}],"existing":[]})"}},
        {"tracked remove", {op<TeamTrackedKeywordServerService>([](TeamTrackedKeywordServerService &s) { return text(s.remove("t1", 17)); }),
                            "DELETE", "teams/t1/tracked-keywords/17", "", "", "", "none"}},
        // AppVersionServerService
        {"versions getAll", {op<AppVersionServerService>([](AppVersionServerService &s) { return text(s.getAll()); }), "GET", "app-versions", "",
                             "", "[]", "[]"}},
        {"versions getAll app", {op<AppVersionServerService>([](AppVersionServerService &s) { return text(s.getAll(QStringLiteral("a&1"))); }),
                                 "GET", "app-versions", "application_id=a%261", "", "[]", "[]"}},
        {"versions save", {op<AppVersionServerService>([](AppVersionServerService &s) {
                               // Keys are converted at every depth of this body: appName, two
                               // levels down, becomes app_name, while us has no capital and stays
                               // as it is.
                               return text(s.save(parse(R"({"versionString":"1.2","regionMetadata":{"us":{"appName":"A"}}})")));
                           }),
                           "POST", "app-versions", "", R"({"version_string":"1.2","region_metadata":{"us":{"app_name":"A"}}})", "{}", "{}"}},
        {"versions delete", {op<AppVersionServerService>([](AppVersionServerService &s) { return text(s.deleteVersion("v/1 2")); }), "DELETE",
                             "app-versions/v%2F1%202", "", "", "", "none"}},
        // FolderServerService
        {"folders getAll", {op<FolderServerService>([](FolderServerService &s) { return text(s.getAll()); }), "GET", "folders", "", "",
                            R"([{"id":"f1","name":"N","category":"c","is_expanded":false}])",
                            R"([{"id":"f1","name":"N","category":"c","sortOrder":0,"isExpanded":false}])"}},
        {"folders save", {op<FolderServerService>([](FolderServerService &s) { return text(s.save(parse(R"({"sortOrder":2})"))); }), "POST",
                          "folders", "", R"({"sort_order":2})", "{}", "{}"}},
        {"folders delete", {op<FolderServerService>([](FolderServerService &s) { return text(s.deleteFolder("f/1")); }), "DELETE",
                            "folders/f%2F1", "", "", "", "none"}},
        // DashboardStatsServerService
        {"dashboard overview", {op<DashboardStatsServerService>([](DashboardStatsServerService &s) { return text(s.getOverview()); }), "GET",
                                "dashboard-stats/overview", "", "",
                                R"({"team":{"member_count":2,"app_count":3},"ranking":{"total":9,"distribution":{"r1":4}},"top_apps":[]})",
                                R"({"memberCount":2,"appCount":3,"total":9,"ranked":0,"top5":4})"}},
        {"dashboard changes", {op<DashboardStatsServerService>([](DashboardStatsServerService &s) { return text(s.getChanges()); }), "GET",
                               "dashboard-stats/changes", "", "",
                               R"({"changes_24h":{"new_entries":1},"changes_7d":{"improved":2},"changes_28d":{},"top_movers_7d":[{"keyword":"k"}]})",
                               R"({"newEntries24h":1,"improved7d":2,"topMovers7d":1})"}},
        // ReportSubscriptionServerService
        {"reports getAll array", {op<ReportSubscriptionServerService>([](ReportSubscriptionServerService &s) { return text(s.getAll("t1")); }),
                                  "GET", "teams/t1/report-subscriptions", "", "", R"([{"id":"s1","last_sent_at":null,"month_day":4},3])",
                                  R"([{"id":"s1","monthDay":4}])"}},
        {"reports getAll data", {op<ReportSubscriptionServerService>([](ReportSubscriptionServerService &s) { return text(s.getAll("t1")); }),
                                 "GET", "teams/t1/report-subscriptions", "", "", R"({"data":[{"id":"s2","month_day":3}]})", R"([{"id":"s2","monthDay":3}])"}},
        {"reports getAll object", {op<ReportSubscriptionServerService>([](ReportSubscriptionServerService &s) { return text(s.getAll("t1")); }),
                                   "GET", "teams/t1/report-subscriptions", "", "", R"({"items":[{"a":1}]})", "[]"}},
        {"reports create", {op<ReportSubscriptionServerService>([](ReportSubscriptionServerService &s) {
                                // The created subscription comes inside a data map and has to be
                                // unwrapped before it is read.
                                return text(s.create("t1", parse(R"({"applicationIds":["a"],"monthDay":2})")));
                            }),
                            "POST", "teams/t1/report-subscriptions", "", R"({"application_ids":["a"],"month_day":2})",
                            R"({"data":{"id":"s1","next_run_at":"2030-01-01T09:00:00Z"}})", R"({"id":"s1","nextRunAt":true})"}},
        {"reports update", {op<ReportSubscriptionServerService>([](ReportSubscriptionServerService &s) {
                                // Here data is null, so the subscription is read from the outer
                                // map instead, which holds the id s1.
                                return text(s.update("t1", "s1", parse(R"({"enabled":false})")));
                            }),
                            "PUT", "teams/t1/report-subscriptions/s1", "", R"({"enabled":false})", R"({"id":"s1","data":null})",
                            R"({"id":"s1"})"}},
        {"reports delete", {op<ReportSubscriptionServerService>([](ReportSubscriptionServerService &s) { return text(s.deleteSubscription("t1", "s1")); }),
                            "DELETE", "teams/t1/report-subscriptions/s1", "", "", "", "none"}},
        {"reports send test", {op<ReportSubscriptionServerService>([](ReportSubscriptionServerService &s) { return text(s.sendTest("t1", "s1")); }),
                               "POST", "teams/t1/report-subscriptions/s1/send-test", "", "{}", R"({"ok":true})", "true"}},
        {"reports slack", {op<ReportSubscriptionServerService>([](ReportSubscriptionServerService &s) {
                               // Only a real JSON true counts as success. The answer holds the
                               // string "true" and the expected result is false, whereas the row
                               // before it answers with the boolean.
                               return text(s.testSlack("t1", "https://hooks.slack.com/services/x"));
                           }),
                           "POST", "teams/t1/report-subscriptions/test-slack", "", R"({"slack_webhook_url":"https://hooks.slack.com/services/x"})",
                           R"({"ok":"true"})", "false"}},
        // FeedbackServerService
        {"feedback", {op<FeedbackServerService>([](FeedbackServerService &s) { return text(s.sendFeedback("Nice_app", "bug")); }), "POST",
                      "feedback", "", R"({"message":"Nice_app","type":"bug","appVersion":"1.0.1+3"})", R"({"ok":true})", "true"}},
    };
    return all;
}

} // namespace

// Q_OBJECT requires QObject to be the first base class. The fixture supplies the server and auth
// members that the slots use.
class TestEndpoints : public QObject, BackendFixture {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and also before every data row, so the request
    // counts below start afresh.
    void init()
    {
        // These two values come back in the request headers: the token as Bearer tok and the team
        // as X-Team-Id.
        setUp(QStringLiteral("tok"), QStringLiteral("team-9"));
    }

    // Qt Test also calls this after a failed test, so one failure does not leak its server into
    // the next run.
    void cleanup() { tearDown(); }

    // Qt Test finds this by its _data suffix and runs the test of the same name once for each row.
    void eachOperationSendsExactlyItsRequest_data()
    {
        // A row carries only its name, and the test looks the rest up in cases(). That way Case
        // needs no registration as a Qt meta type.
        QTest::addColumn<QString>("name");
        for (const auto &[name, c] : cases()) {
            // The temporary byte array lives until the end of the statement, which is long enough
            // for newRow() to take its own copy of the tag.
            QTest::newRow(name.toUtf8().constData()) << name;
        }
    }

    void eachOperationSendsExactlyItsRequest()
    {
        QFETCH(QString, name);
        // The names come from the same map, so at() finds an entry. An unknown name would throw.
        const Case &c = cases().at(name);
        // Set as the default and not queued once, so a second request would be answered as well
        // and then be caught by the count below.
        server->setDefault(ScriptedResponse::json(200, c.answer));
        const QByteArray result = await(c.call(&auth, server));
        // Checked before lastRequest() is used, as that needs a request to have arrived. It also
        // proves that a successful call is not repeated.
        QCOMPARE(server->requestCount(), 1);
        const auto request = server->lastRequest();
        QCOMPARE(request.method, c.method);
        // Compares the path as it was sent, without decoding, so that %2F and a real slash stay
        // different.
        QCOMPARE(request.rawPath, "/api/v1/" + c.path);
        QCOMPARE(request.rawQuery, c.query);
        QCOMPARE(request.body, c.body);
        // These three headers are required of every operation, including GET and DELETE requests
        // that have no body.
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok"));
        QCOMPARE(request.header("X-Team-Id"), QByteArray("team-9"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        // Comes last, so that a wrong request is reported as such and not as the odd result it may
        // lead to.
        QCOMPARE(result, c.result);
    }

    // The counterpart of the table, which answers with status 200 throughout: a failing status and
    // answers of the wrong kind must reach the caller as typed exceptions.
    void failuresReachTheCaller()
    {
        server->setDefault(ScriptedResponse::json(403, R"({"message":"viewer"})"));
        TeamApplicationServerService apps(&auth);
        apps.setBaseUrl(server->baseUrl().toString());
        // A try block is used because the message inside the exception is checked too, and the
        // throwing macro used elsewhere in this class looks only at the type.
        try {
            await(apps.add("t1", Json::object()));
            QFAIL("no exception");
        } catch (const ForbiddenException &e) {
            QCOMPARE(e.message(), QStringLiteral("viewer"));
        }
        KeywordRankServerService ranks(&auth);
        ranks.setBaseUrl(server->baseUrl().toString());
        // Counts that are no number, or none a 64-bit integer can hold.
        for (const QByteArray count : {"\"many\"", "\"NaN\"", "1e300", "-1e300", "18446744073709551615", "9.3e18"}) {
            // The text is pasted in unquoted, so the first two entries are strings and the others
            // numbers. 18446744073709551615 and 9.3e18 both lie above 9223372036854775807, the
            // largest signed 64-bit value. Compare the table, where 12.9 and null are still
            // accepted.
            server->setDefault(ScriptedResponse::json(200, "{\"count\":" + count + "}"));
            QVERIFY_THROWS_EXCEPTION(WireTypeError, await(ranks.getCount()));
        }
        // save() has to return a map, and an empty body offers none. saveBulk() returns nothing
        // and accepts the same body in its table row.
        server->setDefault(ScriptedResponse::json(200, ""));
        QVERIFY_THROWS_EXCEPTION(WireTypeError, await(ranks.save(Json::object())));
        // A list is accepted by save() only if it has a first map to take, so an empty one fails
        // like the empty body.
        server->setDefault(ScriptedResponse::json(200, "[]"));
        QVERIFY_THROWS_EXCEPTION(WireTypeError, await(ranks.save(Json::object())));
    }

    // A rank page is read record by record into ranks: a record that is no rank is left out (logged,
    // and reported once per page) and the others are kept; text that is no list of maps fails the
    // page, and so does a failing status.
    void rankPagesKeepTheReadableRecords_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("outcome"); // "ranks", "format", "type" or "forbidden"
        QTest::addColumn<QStringList>("ids");
        // The number of parse reports expected for the page, which is not the number of bad
        // records.
        QTest::addColumn<int>("reports");
        // Fixes the column order in one place. Values are streamed into a row by position, so they
        // must follow the addColumn() calls above, in order and in type.
        auto row = [](const char *name, int status, const QByteArray &body, const char *outcome, QStringList ids, int reports) {
            QTest::newRow(name) << status << body << QString::fromLatin1(outcome) << ids << reports;
        };
        // Extra fields, nested ones included, must not make a rank unreadable, so nothing is
        // dropped and nothing is reported.
        row("three ranks", 200,
            "[" + rankMap(1) + "," + rankMap(2, R"(,"competitor_positions":{"x_y":1})") + ","
                + rankMap(3, R"(,"project_id":"p","unknown_key":[1,{"a_b":2}])") + "]",
            "ranks", {"a:k1:us", "a:k2:us", "a:k3:us"}, 0);
        row("empty list", 200, "[]", "ranks", {}, 0);
        // An empty body counts as an empty page, not as broken text.
        row("empty body", 200, QByteArray(), "ranks", {}, 0);
        // The bad record stands between two good ones, which shows that reading goes on after it
        // and that the order of the others is kept.
        row("a rank without id", 200, "[" + rankMap(1) + R"(,{"keyword":"k"},)" + rankMap(2) + "]", "ranks",
            {"a:k1:us", "a:k2:us"}, 1);
        // The first record has no id. The second repeats the rank key with 1.5, and the repeated
        // value is the one that counts, so it is dropped as well. Two records are lost, yet only
        // one report is made.
        row("two unreadable records, one report", 200,
            R"([{"keyword":"k"},)" + rankMap(1, R"(,"rank":1.5)") + "," + rankMap(3) + "]", "ranks", {"a:k3:us"}, 1);
        // A single rank that is not inside a list is not taken for a page of one.
        row("object instead of a list", 200, rankMap(1), "type", {}, 0);
        // A value that is no map fails the whole page, even though the ranks around it are
        // readable. Only maps can be skipped.
        row("a number among the ranks", 200, "[" + rankMap(1) + ",7," + rankMap(2) + "]", "type", {}, 0);
        row("a list among the ranks", 200, "[" + rankMap(1) + ",[]]", "type", {}, 0);
        // Unreadable text wins over the kind of value, which wins over a record that fails.
        row("bad rank then broken text", 200, R"([{"keyword":"k"},7,)" + rankMap(1), "format", {}, 1);
        // The text is whole here, so the number decides the outcome. The rank without an id comes
        // first, but it is neither the cause of the failure nor reported, since no page is
        // returned. In the row above the closing bracket is absent, and that broken text is
        // reported once.
        row("bad rank then a number", 200, R"([{"keyword":"k"},7])", "type", {}, 0);
        // The status is judged before the body, so a map that would be the wrong kind for a page
        // doesn't turn this into a type error.
        row("failing status", 403, R"({"message":"No such team"})", "forbidden", {}, 0);
    }
    void rankPagesKeepTheReadableRecords()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, outcome);
        QFETCH(QStringList, ids);
        QFETCH(int, reports);
        // It is not handed to the service, so it has to exist before the request is made in order
        // to record what that request reports.
        RecordingFailureReporter reported;
        auto ranks = make<KeywordRankServerService>(&auth, *server);
        server->setDefault(ScriptedResponse::json(status, body));
        if (outcome == "ranks") {
            // Has to be announced before the call. Qt Test fails the run if an announced message
            // never comes, so this line also proves that dropping records is logged. Rows without
            // dropped records announce nothing.
            if (reports > 0) QTest::ignoreMessage(QtWarningMsg, QRegularExpression(R"(^\[RANKS\] \d+ unreadable rank record)"));
            const std::vector<KeywordRank> read = await(ranks->getAllRanks());
            QStringList readIds;
            for (const KeywordRank &rank : read) readIds << rank.id();
            // Compares the order as well as the set of ids.
            QCOMPARE(readIds, ids);
            // Each kept rank is what the whole-answer reader makes of the same record.
            HttpAnswer answer;
            // Builds by hand the answer that the service received, so the same bytes can be read a
            // second time through the reader that takes the whole body at once.
            answer.statusCode = 200;
            answer.body = body;
            answer.contentType = "application/json";
            std::vector<Json> expected;
            for (Json &map : AnswerReader::handleListResponse(answer)) {
                try {
                    // Both sides go through toMap(), so the comparison covers what a rank keeps
                    // and ignores keys it doesn't know. A record that fromMap() rejects is
                    // skipped, just as the page should do.
                    expected.push_back(KeywordRank::fromMap(map).toMap());
                } catch (const RecordParseException &) {
                }
            }
            // Must come before the loop: QCOMPARE leaves the function on a mismatch, so the index
            // below can't run past the shorter list.
            QCOMPARE(read.size(), expected.size());
            for (std::size_t i = 0; i < read.size(); ++i) QCOMPARE(read[i].toMap().dump(), expected[i].dump());
        } else if (outcome == "format") {
            QVERIFY_THROWS_EXCEPTION(WireFormatError, await(ranks->getAllRanks()));
        } else if (outcome == "type") {
            QVERIFY_THROWS_EXCEPTION(WireTypeError, await(ranks->getAllRanks()));
        } else {
            // Takes any outcome other than the three named above, so a new kind of outcome needs
            // its own branch here.
            QVERIFY_THROWS_EXCEPTION(ForbiddenException, await(ranks->getAllRanks()));
        }
        // Checked for every outcome, so that failing pages are held to their number of reports
        // too.
        QCOMPARE(reported.count("parse"), reports);
    }

    void competitorSaveBulkSendsChunksAndStopsAtFirstFailure()
    {
        CompetitorAppServerService competitors(&auth);
        competitors.setBaseUrl(server->baseUrl().toString());
        JsonList maps;
        for (int i = 0; i < 120; ++i) {
            // The ids run from 0 to 119, so the first entry of a chunk tells where that chunk
            // starts.
            maps.push_back(Json{{"appId", std::to_string(i)}});
        }
        // Status 201 has to count as success just like 200.
        server->setDefault(ScriptedResponse::json(201, "[]"));
        await(competitors.saveBulk(maps));
        // 120 entries in chunks of at most 50 make 50 + 50 + 20, so three requests.
        QCOMPARE(server->requestCount(), 3);
        QList<int> sizes;
        for (const auto &r : server->requests()) {
            sizes << int(Json::parse(r.body.toStdString()).size());
        }
        QCOMPARE(sizes, QList<int>({50, 50, 20}));
        // The second chunk has to start with id 50. That rules out entries skipped, repeated or
        // reordered at the boundary, which the sizes alone would not show.
        QCOMPARE(QByteArray::fromStdString(Json::parse(server->requests()[1].body.toStdString())[0].dump()), QByteArray(R"({"app_id":"50"})"));

        // Clears the three requests of the first half, so that the count at the end covers only
        // the second call.
        server->reset();
        server->enqueue(ScriptedResponse::json(200, ""));
        server->enqueue(ScriptedResponse::json(422, R"({"message":"bad chunk"})"));
        // A third request would get this successful answer, so carrying on after the failure would
        // show in the count and not as a missing answer.
        server->setDefault(ScriptedResponse::json(200, ""));
        QVERIFY_THROWS_EXCEPTION(HttpException, await(competitors.saveBulk(maps)));
        // The chunk after the failure is not sent. The first 50 entries had been accepted by then,
        // so a caller that catches the exception must expect a partly saved list.
        QCOMPARE(server->requestCount(), 2);
    }

    void competitorGetBulkSkipsFailedChunks()
    {
        RecordingFailureReporter reports;
        CompetitorAppServerService competitors(&auth);
        competitors.setBaseUrl(server->baseUrl().toString());
        QStringList ids;
        for (int i = 0; i < 450; ++i) {
            ids << QString::number(i);
        }
        // With no ids there is nothing to ask for, so no request may be sent.
        QVERIFY(await(competitors.getBulk({})).empty());
        QCOMPARE(server->requestCount(), 0);
        // The three answers are used up in order, one for each chunk, so the result depends on the
        // chunks being sent one after the other.
        server->enqueue(ScriptedResponse::json(200, R"([{"app_id":"first"}])"));
        server->enqueue(ScriptedResponse::json(500, R"({"message":"down"})"));
        server->enqueue(ScriptedResponse::json(200, R"([{"app_id":"third"}])"));
        const QList<CompetitorApp> result = await(competitors.getBulk(ids));
        // The failed chunk only leaves a gap: its ids are missing, no exception is thrown, and the
        // others keep their order. A caller can't tell from the list alone that a chunk failed.
        QCOMPARE(dump(result), QByteArray(R"([{"appId":"first"},{"appId":"third"}])"));
        QList<int> sizes;
        for (const auto &r : server->requests()) {
            sizes << int(Json::parse(r.body.toStdString())["app_ids"].size());
        }
        // 450 ids in chunks of at most 200 make 200 + 200 + 50. Exactly three requests also show
        // that the chunk answered with status 500 was not sent again.
        QCOMPARE(sizes, QList<int>({200, 200, 50}));
        // The skipped chunk is reported once, under the kind server.
        QCOMPARE(reports.count("server"), 1);
    }

    // Whatever goes wrong here, the caller gets an empty optional and no exception: a failing
    // status, unreadable text, an empty id and a refused connection are tried in turn.
    void competitorGetByIdNeverFails()
    {
        CompetitorAppServerService competitors(&auth);
        competitors.setBaseUrl(server->baseUrl().toString());
        server->setDefault(ScriptedResponse::json(404, R"({"message":"no such app"})"));
        QVERIFY(!await(competitors.getById("123")));
        server->setDefault(ScriptedResponse::json(200, "{not json"));
        QVERIFY(!await(competitors.getById("123")));
        QVERIFY(!await(competitors.getById("")));
        // Nothing listens on this port, so the connection itself fails and there is no answer to
        // read.
        competitors.setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        // Cuts the wait between attempts to a millisecond, so that trying again doesn't slow the
        // test down.
        competitors.retryWait = std::chrono::milliseconds(1);
        QVERIFY(!await(competitors.getById("123")));
    }

    // Each failure of these two calls must reach the caller as its own exception type, and none of
    // them may be recorded by the reporter.
    void dashboardParsesItselfWithoutReports()
    {
        RecordingFailureReporter reports;
        DashboardStatsServerService dashboard(&auth);
        dashboard.setBaseUrl(server->baseUrl().toString());
        server->setDefault(ScriptedResponse::json(200, "{oops"));
        QVERIFY_THROWS_EXCEPTION(WireFormatError, await(dashboard.getOverview()));
        // The text is valid JSON but a list where a map is needed, so this is a type error and not
        // a format error.
        server->setDefault(ScriptedResponse::json(200, "[1]"));
        QVERIFY_THROWS_EXCEPTION(WireTypeError, await(dashboard.getOverview()));
        // An empty answer, and an answer whose figures are no maps, are no figures.
        server->setDefault(ScriptedResponse::json(200, ""));
        QVERIFY_THROWS_EXCEPTION(RecordParseException, await(dashboard.getChanges()));
        // The ranking is a map but the team is a list. The outer answer is fine, so the failure
        // comes from reading the record and has a different type from the one above.
        server->setDefault(ScriptedResponse::json(200, R"({"team":[],"ranking":{}})"));
        QVERIFY_THROWS_EXCEPTION(RecordParseException, await(dashboard.getOverview()));
        server->setDefault(ScriptedResponse::json(404, R"({"error":"none"})"));
        QVERIFY_THROWS_EXCEPTION(NotFoundException, await(dashboard.getChanges()));
        // Looks at the whole list of entries and not at one kind, so a report of any sort during
        // the five failures would show.
        QCOMPARE(reports.entries.size(), 0);
    }

    // The snapshot page is read off the window's thread; it fails as a list answer read there.
    void snapshotPageFailsAsAListAnswer()
    {
        RecordingFailureReporter reports;
        KeywordRanksSnapshotServerService snapshots(&auth);
        snapshots.setBaseUrl(server->baseUrl().toString());
        server->setDefault(ScriptedResponse::json(200, "[{oops"));
        QVERIFY_THROWS_EXCEPTION(WireFormatError, await(snapshots.getAll("app1")));
        QCOMPARE(reports.entries.size(), 1); // unreadable text is reported, once
        // A value that is no map fails before a map that is no snapshot.
        server->setDefault(ScriptedResponse::json(200, R"([{"keyword":"k"},1])"));
        // The map with only a keyword stands first and would by itself raise a
        // RecordParseException. That the type error wins shows that the kinds of all entries are
        // checked before any of them is read as a snapshot.
        QVERIFY_THROWS_EXCEPTION(WireTypeError, await(snapshots.getAll("app1")));
        // One map that is no snapshot fails the page, wherever it stands.
        server->setDefault(ScriptedResponse::json(
            200, R"([{"application_id":"a","keyword":"k","country":"us","checked_at":"2026-03-01T08:30:00Z"},{"keyword":"k"}])"));
        // The first snapshot is readable, yet the page fails as a whole. This is the difference
        // from rank pages, which leave out a bad record and keep the rest.
        QVERIFY_THROWS_EXCEPTION(RecordParseException, await(snapshots.getAll("app1")));
        server->setDefault(ScriptedResponse::json(200, ""));
        // An empty body is an empty page here as well.
        QVERIFY(await(snapshots.getAll("app1")).isEmpty());
    }

    void feedbackSendsTheRunningVersion()
    {
        // The macros are joined with the plus sign as adjacent literals, so both must be defined
        // as strings. The feedback row in cases() holds the same value written out as 1.0.1+3, so
        // a change of either macro has to be followed by a change of that row. That row also shows
        // that the appVersion key is sent in camelCase.
        QCOMPARE(FeedbackServerService::appVersion(), QStringLiteral(TALLYFOX_VERSION "+" TALLYFOX_BUILD_NUMBER));
    }
};

// Provides a main() with a core application and no GUI, which is enough for the event loop that Qt
// networking needs. The class is declared in a source file, so the moc output has to be included
// below for Q_OBJECT to link.
QTEST_GUILESS_MAIN(TestEndpoints)
#include "tst_endpoints.moc"
