/*
 * Fills a team with demo folders, applications, ranks and store texts by passing requests straight
 * to the backend's handle(). The content comes from fixed tables and arithmetic without random
 * numbers, so the same `now` gives the same figures. Folders go first because applications name
 * their ids; each application must be accepted before its keywords, ranks and version, which carry
 * the id from its reply. A failed request is counted rather than ending the run.
 */
#include "backend/demo_seed.h"

#include "backend/standin_backend.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QStringList>

#include <cmath>

namespace standin {
namespace {

using Json = nlohmann::ordered_json;

// The form of appId decides the kind: "com.morvale.notes" has a dot and is Android, "389801252"
// has none and is iOS, and an empty string is a research entry. Unused places in countries and
// keywords are nullptr, which the loops skip.
struct DemoApp {
    const char *name;
    const char *appId; // empty: a research entry
    const char *category;
    int folder;        // index of kFolders, -1 none
    const char *countries[3];
    const char *keywords[5];
    int baseRank;      // where its keywords stand, roughly
};

struct DemoFolder {
    const char *name;
    const char *category;
};

// The position matters: DemoApp::folder counts from 0, while the ids and sort_order count from 1,
// so folder 2 is "demo-folder-3". Each application placed in a folder has the folder's category.
const DemoFolder kFolders[] = {{"Launch 2027", "myApps"}, {"Agency clients", "clients"}, {"Photo rivals", "competitors"}};

const DemoApp kApps[] = {
    {"Lumina Photo Editor", "389801252", "myApps", -1, {"us", "gb", "de"}, {"photo editor", "picture editor", "filters", "collage maker", "retouch"}, 4},
    {"Snapster Camera", "447188370", "myApps", -1, {"us", "de", nullptr}, {"camera", "vintage camera", "photo booth", "selfie", nullptr}, 12},
    {"Morvale Notes", "com.morvale.notes", "myApps", 0, {"us", "gb", nullptr}, {"notes", "notepad", "to do list", "journal", nullptr}, 8},
    {"Morvale Tasks", "com.morvale.tasks", "myApps", 0, {"us", nullptr, nullptr}, {"task manager", "planner", "habit tracker", nullptr, nullptr}, 18},
    {"Harbor Bank", "com.harbor.bank", "clients", -1, {"us", "fr", nullptr}, {"budget planner", "mobile banking", "expense tracker", nullptr, nullptr}, 25},
    {"Cityline Transit", "1122334455", "clients", 1, {"de", "fr", nullptr}, {"bus times", "train tickets", "transit map", nullptr, nullptr}, 9},
    {"Greenleaf Grocer", "1200300400", "clients", 1, {"us", nullptr, nullptr}, {"grocery list", "meal planner", "recipes", nullptr, nullptr}, 35},
    {"PixelPro Studio", "310633997", "competitors", -1, {"us", "gb", nullptr}, {"photo editor", "filters", "collage maker", nullptr, nullptr}, 2},
    {"SnapFix", "com.snapfix.app", "competitors", 2, {"us", nullptr, nullptr}, {"photo editor", "retouch", "selfie", nullptr, nullptr}, 6},
    {"FotoLab", "com.fotolab.pro", "competitors", 2, {"de", nullptr, nullptr}, {"filters", "picture editor", nullptr, nullptr, nullptr}, 14},
    {"Idea: pet diary", "", "research", -1, {"us", nullptr, nullptr}, {"pet diary", "dog walk", nullptr, nullptr, nullptr}, 0},
    {"Idea: plant care", "", "research", -1, {"us", "gb", nullptr}, {"plant care", "watering reminder", nullptr, nullptr, nullptr}, 0},
};

std::string text(const QString &value)
{
    return value.toStdString();
}

// UTC with milliseconds: 0 gives "1970-01-01T00:00:00.000Z".
QString timeText(std::int64_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(Qt::ISODateWithMs);
}

// A rank that wanders around the application's level from day to day (0: not ranked).
int rankOn(int base, int keyword, int country, int day)
{
    // Without this the keyword and country offsets would give research entries a rank.
    if (base <= 0) {
        return 0;
    }
    // One full swing takes about 57 days (2 pi times 9), and its height grows with base: 3 + 12 /
    // 3 = 7 places for base 12. The keyword and country shift the wave so that the curves do not
    // move in step.
    const double wave = std::sin((day + keyword * 7 + country * 3) / 9.0) * (3 + base / 3.0);
    // Each further keyword stands 6 places lower and each further country 2, and the last term
    // shrinks from 3 on day 0 to almost nothing on day 89. For base 12, keyword 1, country 1, day
    // 89, the wave is sin(99 / 9) * 7, about -7, so 12 + 6 + 2 - 7 gives rank 13.
    const int rank = int(std::lround(base + keyword * 6 + country * 2 + wave + (90 - day) / 30.0));
    // Past 200 counts as not ranked. The lower limit keeps a strong application, such as one with
    // base 2, from reaching 0, which would read as not ranked.
    return rank > 200 ? 0 : std::max(1, rank);
}

class Seeder {
public:
    Seeder(StandinBackend &backend, QByteArray authorization, QString teamId)
        : m_backend(backend), m_authorization(std::move(authorization)), m_teamId(std::move(teamId))
    {
    }

    // Builds the request by hand, with path and segments in step: "/folders" becomes
    // "/api/v1/folders" and the segments api, v1, folders. A failure raises the count and gives
    // null JSON, so a caller that needs the reply must check it.
    Json call(const QByteArray &method, const QString &path, const Json &body)
    {
        HttpRequest request;
        request.method = method;
        request.rawPath = QByteArray("/api/v1") + path.toUtf8();
        request.segments = QString::fromUtf8(request.rawPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        request.headers["authorization"] = m_authorization;
        request.headers["x-team-id"] = m_teamId.toUtf8();
        request.headers["content-type"] = "application/json";
        request.body = QByteArray::fromStdString(body.dump());
        const HttpReply reply = m_backend.handle(request);
        if (reply.status < 200 || reply.status >= 300) {
            ++failures;
            return Json();
        }
        // With exceptions off, a body that is not JSON gives a discarded value, for which
        // is_object() is false as well.
        return reply.body.isEmpty() ? Json() : Json::parse(reply.body.toStdString(), nullptr, false);
    }

    int failures = 0;

private:
    StandinBackend &m_backend;
    QByteArray m_authorization;
    QString m_teamId;
};

} // namespace

int seedDemoTeam(StandinBackend &backend, const QByteArray &authorization, const QString &teamId, std::int64_t now)
{
    Seeder seeder(backend, authorization, teamId);
    const std::int64_t day = 24 * 3600;
    // The demo's last daily check was the day before: the first refresh in the sandbox (the menu
    // command or the daily run's catch-up) finds every rank due and checks it against the stand-in
    // stores, so the figures move. Checked today, they would be skipped unless forced.
    const std::int64_t lastCheck = now - day;

    QStringList folderIds;
    int folderOrder = 1;
    for (const DemoFolder &folder : kFolders) {
        const QString id = QStringLiteral("demo-folder-%1").arg(folderOrder);
        seeder.call("POST", QStringLiteral("/folders"),
                    Json{{"id", text(id)}, {"name", folder.name}, {"category", folder.category}, {"sort_order", folderOrder},
                         {"is_expanded", true}});
        // Added even if the request failed, so that positions still match DemoApp::folder.
        folderIds << id;
        ++folderOrder;
    }

    int order = 1;
    for (const DemoApp &app : kApps) {
        const bool research = QString::fromLatin1(app.appId).isEmpty();
        const bool android = QString::fromLatin1(app.appId).contains(QLatin1Char('.'));
        Json countries = Json::array();
        for (const char *country : app.countries) {
            if (country) countries.push_back(country);
        }
        // Creation times lie an hour apart in table order, about 120 days back and so before the
        // oldest snapshot, which is 90 days old.
        Json body{{"app_id", app.appId},
                  {"app_name", app.name},
                  {"bundle_id", research ? "" : app.appId},
                  {"icon_url", ""},
                  {"created_at", text(timeText(now - 120 * day + order * 3600))},
                  {"last_refreshed_at", research ? Json() : Json(text(timeText(lastCheck)))},
                  {"countries", countries},
                  {"category", app.category},
                  {"sort_order", order},
                  {"folder_id", app.folder >= 0 ? Json(text(folderIds[app.folder])) : Json()},
                  {"platform", android ? "android" : "ios"}};
        if (research) {
            body["gradient_start"] = order % 2 ? 0xFFFF9F0A : 0xFF0A84FF;
            body["gradient_end"] = order % 2 ? 0xFFFF375F : 0xFF7B6FEE;
        }
        const Json added = seeder.call("POST", QStringLiteral("/teams/%1/applications").arg(teamId), body);
        // Raised before the check below, so a rejected application still uses up its number. From
        // here on order is one above the sort_order sent: the first application works with 2 and
        // gets "demo-version-2".
        ++order;
        if (!added.is_object() || !added.contains("id")) {
            continue;
        }
        const QString applicationId = QString::fromStdString(added["id"].get<std::string>());

        Json tracked = Json::array();
        Json ranks = Json::array();
        int countryIndex = 0;
        for (const char *country : app.countries) {
            if (!country) continue;
            int keywordIndex = 0;
            for (const char *keyword : app.keywords) {
                if (!keyword) continue;
                tracked.push_back(Json{{"application_id", text(applicationId)}, {"keyword", keyword}, {"country", country}});
                // 90 days of history, one check a day.
                for (int d = 89; d >= 0; --d) {
                    // d counts days back from the last check, and 89 - d turns that into rankOn's
                    // day: d = 89 is day 0, d = 0 is day 89. Every check is its own request, so an
                    // application with 5 keywords in 3 countries takes 5 * 3 * 90 = 1350.
                    seeder.call("POST", QStringLiteral("/keyword-ranks-snapshots"),
                                Json{{"application_id", text(applicationId)},
                                     {"keyword", keyword},
                                     {"country", country},
                                     {"rank", rankOn(app.baseRank, keywordIndex, countryIndex, 89 - d)},
                                     {"checked_at", text(timeText(lastCheck - d * day))}});
                }
                const int today = rankOn(app.baseRank, keywordIndex, countryIndex, 89);
                // Positive when the rank improved: from 20 to 13 gives 7. A day without a rank
                // counts as 201 on iOS, one past the limit in rankOn, and as 31 on Android;
                // unranked on both days gives 0.
                auto changeOver = [&](int days) {
                    const int before = rankOn(app.baseRank, keywordIndex, countryIndex, 89 - days);
                    const int unranked = android ? 31 : 201;
                    return (before < 1 ? unranked : before) - (today < 1 ? unranked : today);
                };
                // The remainder keeps this between 20 and 89. For the first application order is 2
                // here, so keyword 1 in country 1 gives 20 + (17 + 11 + 10) % 70 = 58.
                const int popularity = 20 + (keywordIndex * 17 + countryIndex * 11 + order * 5) % 70;
                // The id stays unique as long as no application lists a keyword twice. The
                // new-entry flags go by position, not by rank: the third keyword is new within 28
                // days in each country, but within 7 days just in the first.
                ranks.push_back(Json{{"id", text(applicationId + QLatin1Char(':') + QString::fromUtf8(keyword) + QLatin1Char(':')
                                                 + QString::fromLatin1(country))},
                                     {"application_id", text(applicationId)},
                                     {"keyword", keyword},
                                     {"country", country},
                                     {"rank", today},
                                     {"popularity", popularity},
                                     {"difficulty", 15 + (keywordIndex * 23 + order * 7) % 75},
                                     {"relevance", 50 + (keywordIndex * 13) % 50},
                                     {"change", changeOver(1)},
                                     {"checked_at", text(timeText(lastCheck))},
                                     {"competitor_app_ids", Json::array()},
                                     {"change24h", changeOver(1)},
                                     {"change7d", changeOver(7)},
                                     {"change28d", changeOver(28)},
                                     {"is_new_entry24h", false},
                                     {"is_new_entry7d", keywordIndex == 2 && countryIndex == 0},
                                     {"is_new_entry28d", keywordIndex == 2},
                                     {"is_dropped24h", false},
                                     {"is_dropped7d", false},
                                     {"is_dropped28d", today == 0 && rankOn(app.baseRank, keywordIndex, countryIndex, 61) > 0}});
                ++keywordIndex;
            }
            ++countryIndex;
        }
        seeder.call("POST", QStringLiteral("/teams/%1/tracked-keywords/bulk").arg(teamId), Json{{"keywords", tracked}});
        seeder.call("POST", QStringLiteral("/keyword-ranks"), ranks);

        if (!research) {
            Json metadata = Json::object();
            Json aso = Json::object();
            for (const char *country : app.countries) {
                if (!country) continue;
                // Keyed by country code, with the same values for each country. The rating count
                // follows order, so the first application has 1200 + 2 * 37 = 1274.
                metadata[country] = Json{{"appName", app.name},
                                         {"appDescription", std::string(app.name) + " helps you every day."},
                                         {"appDeveloper", "Morvale Labs"},
                                         {"appPrimaryGenre", android ? "Productivity" : "Photo & Video"},
                                         {"appContentRating", "4+"},
                                         {"appRating", 4.6},
                                         {"appRatingCount", 1200 + order * 37},
                                         {"appPrice", 0},
                                         {"appStoreUrl", ""},
                                         {"appGenres", Json::array({android ? "Productivity" : "Photo & Video"})},
                                         {"appCurrentVersionReleaseDate", text(timeText(now - 20 * day))}};
                aso[country] = android ? Json{{"playTitle", app.name}, {"playShortDescription", "Made for every day"}}
                                       : Json{{"asoSubtitle", "Made for every day"}, {"asoKeywords", "photo,editor,filters"}};
            }
            seeder.call("POST", QStringLiteral("/app-versions"),
                        Json{{"id", text(QStringLiteral("demo-version-%1").arg(order))},
                             {"application_id", text(applicationId)},
                             {"version_string", "2.4.1"},
                             {"created_at", text(timeText(now - 20 * day))},
                             {"app_developer", "Morvale Labs"},
                             {"app_primary_genre", android ? "Productivity" : "Photo & Video"},
                             {"region_metadata", metadata},
                             {"region_aso_fields", aso},
                             {"released_at", text(timeText(now - 20 * day))},
                             {"notes", Json()},
                             {"source", "manual"}});
        }
    }
    // 0 means that each request was answered with a 2xx status. An accepted application whose
    // reply has no id is skipped without being counted.
    return seeder.failures;
}

} // namespace standin
