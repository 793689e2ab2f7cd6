/*
 * Fills a backend with one team, three applications, their tracked keywords and held ranks, all
 * through the endpoints of a RefreshGraph. seedDailyTeam creates the team first, since its id is
 * needed for each application, and the applications before the ranks, since their ids go into the
 * rank and tracking records. Each request is awaited before the next begins. Times are counted in
 * microseconds from the caller's midnight, so ranks land on known sides of it. The graph and
 * session are held by pointer and must outlive the task.
 */
#include "support/daily_team_seed.h"

#include "data/keyword_rank.h"

namespace testkit {

namespace {

constexpr std::int64_t kSecond = 1000000;
// 3,600,000,000 microseconds, more than a 32-bit integer holds, which is why the constants are
// 64-bit.
constexpr std::int64_t kHour = 3600 * kSecond;

Application draft(const QString &name, const QString &storeId, StorePlatform platform, const QString &category,
                  int sortOrder, QStringList countries, std::int64_t createdMicros)
{
    Application::Fields f;
    f.appId = storeId;
    f.appName = name;
    f.platform = platform;
    f.category = category;
    f.sortOrder = sortOrder;
    f.countries = std::move(countries);
    f.createdAt = Timestamp::fromMicrosSinceEpoch(createdMicros);
    return Application(f);
}

// Returns the application as the endpoint hands it back; that one, not the draft, is used from
// then on because its id goes into later records.
QCoro::Task<Application> addApplication(RefreshGraph *graph, QString teamId, Application application)
{
    auto request = graph->teamApplicationEndpoint->add(teamId, application.toMap());
    co_return co_await std::move(request);
}

Json rankMap(const Application &app, const QString &keyword, const QString &country, int rank, int popularity,
             std::int64_t checkedMicros)
{
    KeywordRank::Fields f;
    // The id is made from the same three values that are stored below, so all four fields must
    // stay in step.
    f.id = KeywordRank::makeId(app.id(), keyword, country);
    f.applicationId = app.id();
    f.keyword = keyword;
    f.country = country;
    f.rank = rank;
    f.popularity = popularity;
    f.difficulty = 30;
    f.checkedAt = Timestamp::fromMicrosSinceEpoch(checkedMicros);
    return KeywordRank(f).toMap();
}

} // namespace

QCoro::Task<DailyTeam> seedDailyTeam(RefreshGraph *graph, FakeAuthTokenProvider *session, std::int64_t midnightMicros)
{
    DailyTeam team;
    auto create = graph->teamEndpoint->create(Json{{"name", "Daily"}});
    const std::optional<QString> created = co_await std::move(create);
    team.teamId = created.value_or(QString());
    // Set before the applications are added, so that the new team is already the active one during
    // those requests.
    session->teamId = team.teamId;

    const std::int64_t before = midnightMicros - 30 * 24 * kHour;
    auto lumina = addApplication(graph, team.teamId,
                                 draft(QStringLiteral("Lumina Photo Editor"), QStringLiteral("1000000001"),
                                       StorePlatform::ios, QStringLiteral("myApps"), 1, {"us", "gb"}, before));
    team.lumina = co_await std::move(lumina);
    auto snapster = addApplication(graph, team.teamId,
                                   draft(QStringLiteral("Snapster Collage Maker"), QStringLiteral("1000000002"),
                                         StorePlatform::ios, QStringLiteral("myApps"), 2, {"us", "gb"}, before));
    team.snapster = co_await std::move(snapster);
    auto notes = addApplication(graph, team.teamId,
                                draft(QStringLiteral("Morvale Notes"), QStringLiteral("com.morvale.notes"),
                                      StorePlatform::android, QStringLiteral("clients"), 3, {"us", "de"}, before));
    team.notes = co_await std::move(notes);

    struct Held {
        const Application *app;
        const char *keyword;
        const char *country;
        int rank;
        int popularity;
        std::int64_t checked;
    };
    const std::int64_t dayBefore = midnightMicros - 24 * kHour;
    // Popularity goes with the search: both ios applications hold 40 for photo editor in us and 30
    // in gb, while the android one holds 10 for the same words in us.
    const Held held[] = {
        {&team.lumina, "photo editor", "us", 5, 40, midnightMicros},
        {&team.lumina, "photo editor", "gb", 1, 30, midnightMicros + kSecond},
        {&team.lumina, "vintage camera", "us", 3, 20, midnightMicros + 9 * kHour},
        {&team.snapster, "photo editor", "us", 12, 40, dayBefore},
        {&team.snapster, "photo editor", "gb", 2, 30, midnightMicros - kSecond},
        {&team.snapster, "collage maker", "us", 0, 25, midnightMicros - 2 * kHour},
        {&team.notes, "notes", "us", 20, 50, dayBefore},
        {&team.notes, "notizen", "de", 0, 35, dayBefore},
        {&team.notes, "photo editor", "us", 0, 10, dayBefore},
    };
    JsonList ranks;
    JsonList tracked;
    for (const Held &h : held) {
        ranks.push_back(rankMap(*h.app, QString::fromLatin1(h.keyword), QString::fromLatin1(h.country), h.rank,
                                h.popularity, h.checked));
        tracked.push_back(Json{{"applicationId", h.app->id().toStdString()}, {"keyword", h.keyword}, {"country", h.country}});
    }
    // The keywords are tracked before their ranks are saved; both lists have one entry per row
    // above, nine each.
    auto track = graph->trackedEndpoint->addBulk(team.teamId, tracked);
    co_await std::move(track);
    auto save = graph->rankEndpoint->saveBulk(ranks);
    co_await std::move(save);
    co_return team;
}

} // namespace testkit
