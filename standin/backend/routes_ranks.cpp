// "keyword-ranks": the ranks of the tracked keywords.
#include "backend/standin_backend_impl.h"
#include "backend/rank_periods.h"

#include <limits>

namespace standin {

// Stores one rank map of the team (replacing the rank of the same id) and gives the stored map.
// `knownApplications` keeps the application ids already found during one request.
Json StandinBackend::Impl::storeRank(Team &team, const Json &rank, QSet<QString> &knownApplications)
{
    if (!rank.is_object()) {
        fail(422, QStringLiteral("Each rank must be an object."));
    }
    const QString applicationId = requiredText(rank, "application_id");
    const QString keyword = requiredText(rank, "keyword");
    const QString country = requiredText(rank, "country");
    // Saves the application lookup for each further rank of the same application in one request.
    // An id enters the set only after it was found.
    if (!knownApplications.contains(applicationId)) {
        if (!application(team, applicationId)) {
            fail(404, QStringLiteral("Application not found."));
        }
        knownApplications.insert(applicationId);
    }
    Json stored = rank;
    QString id = field(rank, "id");
    if (id.isEmpty()) {
        // The derived id makes a later save of the same keyword meet the same row, whatever the
        // letter case: application 12, "Photo Editor" and "US" give "12:photo editor:us".
        id = applicationId + QLatin1Char(':') + keyword.toLower() + QLatin1Char(':') + country.toLower();
        stored["id"] = s(id);
    }
    if (const auto existing = team.rank(id)) {
        // Replaces the whole row and merges nothing, so fields missing from the new rank are gone
        // afterwards.
        team.ranks.edit(*existing) = stored;
    } else {
        team.ranks.push_back(stored);
    }
    return stored;
}

// Lists, counts and stores the team's ranks, and refreshes them from a store search. The last
// route does most of the work: it turns the results into positions, saves them as a metrics
// snapshot, updates the fitting rows and may create one through storeRank.
HttpReply StandinBackend::Impl::rankRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m)
{
    Team &team = headerTeam(request, user);
    if (p.size() == 1 && m == "GET") {
        const auto applicationId = request.queryValue(QStringLiteral("application_id"));
        // A missing parameter is an empty optional, which does not equal "1", so competitors are
        // left out by default.
        const bool withCompetitors = request.queryValue(QStringLiteral("include_top_competitors")) == QStringLiteral("1");
        const qint64 offset = request.queryValue(QStringLiteral("offset")).value_or(QStringLiteral("0")).toLongLong();
        const auto limitText = request.queryValue(QStringLiteral("limit"));
        const qint64 limit = limitText ? limitText->toLongLong() : std::numeric_limits<qint64>::max();
        Json list = Json::array();
        qint64 index = 0;
        // Converted once, before the loop, to the text form in which the rows are compared.
        const std::optional<std::string> wanted = applicationId ? std::optional(s(*applicationId)) : std::nullopt;
        for (const Json &rank : team.ranks) {
            if (wanted && !sameText(rank, "application_id", *wanted)) {
                continue;
            }
            // index counts only rows that passed the filter, so offset and limit apply to the
            // chosen application's rows: offset 2 skips its first two.
            if (index++ < offset || qint64(list.size()) >= limit) {
                continue;
            }
            // The competitors are emptied in a copy; the stored row keeps them.
            Json copy = rank;
            if (!withCompetitors) {
                copy["top_competitors"] = Json::array();
            }
            list.push_back(std::move(copy));
        }
        return json(200, list);
    }
    if (p.size() == 2 && p[1] == QLatin1String("count") && m == "GET") {
        return json(200, Json{{"count", team.ranks.size()}});
    }
    if (p.size() == 1 && m == "POST") {
        requireWriter(team, user);
        const Json body = parseBody(request);
        // Shared by the whole array, so many ranks of one application need one lookup.
        QSet<QString> knownApplications;
        if (body.is_array()) {
            Json stored = Json::array();
            for (const Json &rank : body) {
                stored.push_back(storeRank(team, rank, knownApplications));
            }
            return json(201, stored);
        }
        return json(201, storeRank(team, body, knownApplications));
    }
    if (p.size() == 2 && p[1] == QLatin1String("refresh-from-results") && m == "POST") {
        requireWriter(team, user);
        const Json body = objectBody(request);
        // Lowered once here; the rows' own texts are lowered when compared, so their spelling does
        // not matter.
        const QString keyword = requiredText(body, "keyword").toLower();
        const QString country = requiredText(body, "country").toLower();
        const QString platform = requiredText(body, "platform");
        Json positions = Json::object();
        Json ids = Json::array();
        if (const auto raw = body.find("raw_results"); raw != body.end() && raw->is_array()) {
            int position = 1;
            for (const Json &result : *raw) {
                const QString appId = result.is_object() ? field(result, "app_id") : QString();
                if (!appId.isEmpty()) {
                    // The position moves on only for a result with an id. Results a, one without
                    // id, then b give a = 1 and b = 2, in step with the order of ids.
                    positions[s(appId)] = position++;
                    ids.push_back(s(appId));
                }
            }
        }
        Json snapshot = Json::object();
        snapshot["keyword"] = s(keyword);
        snapshot["country"] = s(country);
        snapshot["platform"] = s(platform);
        snapshot["popularity"] = body.value("popularity", Json(0));
        snapshot["difficulty"] = body.value("difficulty", Json(0));
        snapshot["competitor_positions"] = positions;
        snapshot["checked_at"] = s(nowText());
        // Saved even if no row of the team matches, because new rank history entries take their
        // metrics from here.
        metricsSnapshots.push_back(snapshot);

        // Every rank row of the team for this keyword and country whose application is on the
        // searched store takes its application's position in the results: 1-based, counted
        // within the positions the client reads for that store (30 on Google Play, 200 on the
        // App Store), 0 when absent. A named application without a row gets one, unless the
        // caller asked for updates only.
        const QString applicationId = field(body, "application_id");
        const auto updateOnlyIt = body.find("update_only");
        const bool updateOnly = updateOnlyIt != body.end() && updateOnlyIt->is_boolean() && updateOnlyIt->get<bool>();
        const int limit = platform == QLatin1String("android") ? 30 : 200;
        // Gives the first place of the id within the limit, counted from 1. An empty id never
        // matches; an id in place 31 of an Android search gives 0.
        auto rankOf = [&ids, limit](const QString &storeId) {
            const std::string wanted = s(storeId);
            const int n = std::min<int>(limit, int(ids.size()));
            for (int i = 0; i < n && !wanted.empty(); ++i) {
                if (ids[std::size_t(i)].get<std::string>() == wanted) {
                    return i + 1;
                }
            }
            return 0;
        };
        auto refreshRank = [&](Json &rank, const Json &app) {
            // A position just past the depth read, 31 or 201, stands in for "not found", so that
            // entering or leaving the results also gives a change.
            const int unranked = field(app, "platform") == QLatin1String("android") ? 31 : 201;
            // The row's own change is this check's against the row's previous check; a row that
            // was never checked (no position and no results: a keyword just added) has none.
            const auto held = rank.find("rank");
            const int previous = held != rank.end() && held->is_number_integer() ? held->get<int>() : 0;
            const auto heldIds = rank.find("competitor_app_ids");
            // The old rank and the old result ids must be read before they are overwritten below.
            // Ids without a rank mean the row was checked and the application not found, unlike a
            // row that is new.
            const bool checked = previous >= 1 || (heldIds != rank.end() && heldIds->is_array() && !heldIds->empty());
            const int current = rankOf(field(app, "app_id"));
            // A smaller position is better, so old minus new is positive for a rise: from 12 to 5
            // gives 7. Dropping out from 12 on Android gives 12 - 31 = -19, and entering at 5 on
            // the App Store after a check without a find gives 201 - 5 = 196.
            rank["change"] = checked ? (previous >= 1 ? previous : unranked) - (current >= 1 ? current : unranked) : 0;
            rank["rank"] = current;
            rank["popularity"] = snapshot["popularity"];
            rank["difficulty"] = snapshot["difficulty"];
            rank["competitor_app_ids"] = ids;
            rank["checked_at"] = snapshot["checked_at"];
            // The period columns follow the new rank against the stored history.
            applyRankPeriods(rank, team.rankSnapshots.rows(), now(), unranked);
        };
        Json answer = Json::object();
        int updated = 0;
        for (std::size_t i = 0; i < team.ranks.size(); ++i) {
            if (field(team.ranks[i], "keyword").toLower() != keyword || field(team.ranks[i], "country").toLower() != country) {
                continue;
            }
            const Json &rank = team.ranks[i];
            const QString rowApplication = field(rank, "application_id");
            const Json *entry = application(team, rowApplication);
            // Rows whose application is not in the team are left as they are.
            if (!entry) {
                continue;
            }
            const Json &app = entry->at("application");
            const QString appPlatform = field(app, "platform");
            // The row of the application named in the request is refreshed whatever its platform.
            // Other rows are skipped only if their platform is known and differs from the searched
            // one.
            if (rowApplication != applicationId && !appPlatform.isEmpty() && appPlatform != platform) {
                continue;
            }
            // Editing starts only after all tests have passed; the rows passed over are merely
            // read.
            Json &refreshed = team.ranks.edit(i);
            refreshRank(refreshed, app);
            ++updated;
            if (rowApplication == applicationId) {
                // Copied after the refresh, so the reply shows the new values.
                answer = refreshed;
            }
        }
        const Json *named = applicationId.isEmpty() ? nullptr : application(team, applicationId);
        // An empty answer here means that the loop met no row of the named application.
        if (named && answer.empty() && !updateOnly) {
            Json created = Json::object();
            created["application_id"] = s(applicationId);
            // Keeps the caller's spelling instead of the lowered text. Both keys exist, since
            // requiredText has already asked for them.
            created["keyword"] = body["keyword"];
            created["country"] = body["country"];
            // Rank 0 together with the empty result ids below makes refreshRank see a row that was
            // never checked, so its first change is 0 and not a jump from 201.
            for (const char *key : {"rank", "popularity", "difficulty", "relevance", "change"}) {
                created[key] = 0;
            }
            created["checked_at"] = snapshot["checked_at"];
            created["competitor_app_ids"] = Json::array();
            created["top_competitors"] = Json::array();
            refreshRank(created, named->at("application"));
            // The application was found just above, so storeRank is told to skip its lookup. The
            // row has no id yet and gets the derived one there.
            QSet<QString> knownApplications{applicationId};
            answer = storeRank(team, created, knownApplications);
            ++updated;
        }
        // Without a row of the named application to show, the reply is the number of rows
        // refreshed, such as {"updated": 3}, or 0 if none matched.
        if (answer.empty()) {
            answer["updated"] = updated;
        }
        return json(200, answer);
    }
    fail(404, QStringLiteral("Not found."));
}

} // namespace standin
