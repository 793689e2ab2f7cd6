// "keyword-ranks-snapshots": the rank history.
#include "backend/standin_backend_impl.h"

#include <limits>

namespace standin {

// Reads and appends the rank history of the team chosen by headerTeam. A GET filters the history
// by application and optionally by keyword and country, sorts it by check time and cuts out a
// page. A POST adds one entry, filled up with the popularity, difficulty and competitor positions
// of the newest matching entry in metricsSnapshots, so those metrics must be stored before the
// history entry to appear in it.
HttpReply StandinBackend::Impl::snapshotRoutes(const HttpRequest &request, User &user, const QByteArray &m)
{
    Team &team = headerTeam(request, user);
    if (m == "GET") {
        const auto applicationId = request.queryValue(QStringLiteral("application_id"));
        if (!applicationId || applicationId->isEmpty()) {
            fail(422, QStringLiteral("The application_id parameter is required."));
        }
        const auto keyword = request.queryValue(QStringLiteral("keyword"));
        const auto country = request.queryValue(QStringLiteral("country"));
        const qint64 offset = request.queryValue(QStringLiteral("offset")).value_or(QStringLiteral("0")).toLongLong();
        const auto limitText = request.queryValue(QStringLiteral("limit"));
        // Without the parameter there is no limit. Text that is no number converts to 0 and gives
        // an empty page.
        const qint64 limit = limitText ? limitText->toLongLong() : std::numeric_limits<qint64>::max();
        // Newest check first (the later saved first among equal times), then the page.
        std::vector<std::pair<qint64, const Json *>> matches;
        // Walks backwards so that later saved entries come first; the stable sort below keeps that
        // order among equal times. The collected pointers refer into rankSnapshots, which must not
        // change before the page is copied.
        for (auto it = team.rankSnapshots.rbegin(); it != team.rankSnapshots.rend(); ++it) {
            const Json &snapshot = *it;
            if (field(snapshot, "application_id") != *applicationId
                || (keyword && field(snapshot, "keyword").toLower() != keyword->toLower())
                || (country && field(snapshot, "country").toLower() != country->toLower())) {
                continue;
            }
            const QDateTime checked = QDateTime::fromString(field(snapshot, "checked_at"), Qt::ISODateWithMs);
            // A time that cannot be parsed gets the smallest value, so its entry sorts last and is
            // still listed.
            matches.emplace_back(checked.isValid() ? checked.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                                 &snapshot);
        }
        std::stable_sort(matches.begin(), matches.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        Json list = Json::array();
        // A negative offset counts as 0. Five matches with offset 3 and limit 10 give the last
        // two.
        for (qint64 index = std::max<qint64>(offset, 0); index < qint64(matches.size()) && qint64(list.size()) < limit; ++index) {
            list.push_back(*matches[std::size_t(index)].second);
        }
        return json(200, list);
    }
    if (m == "POST") {
        requireWriter(team, user);
        const Json body = objectBody(request);
        const QString applicationId = requiredText(body, "application_id");
        const Json *entry = application(team, applicationId);
        if (!entry) {
            fail(404, QStringLiteral("Application not found."));
        }
        Json snapshot = Json::object();
        // The number comes from a counter that moves on with each use, so two entries saved here
        // do not share it.
        snapshot["id"] = nextNumber++;
        snapshot["application_id"] = s(applicationId);
        snapshot["keyword"] = s(requiredText(body, "keyword"));
        snapshot["country"] = s(requiredText(body, "country"));
        snapshot["rank"] = body.value("rank", Json(0));
        // Zeros and an empty object remain when no stored metrics match.
        snapshot["popularity"] = 0;
        snapshot["difficulty"] = 0;
        snapshot["checked_at"] = s(requiredText(body, "checked_at"));
        snapshot["competitor_positions"] = Json::object();
        // The metrics of the latest check of this keyword on the application's store.
        const QString platform = field(entry->at("application"), "platform");
        // The newest entries are at the end, so the backward search can stop at its first match.
        for (auto it = metricsSnapshots.rbegin(); it != metricsSnapshots.rend(); ++it) {
            // Metrics are stored with keyword and country in lower case, so only this entry's side
            // is lowered. An application without a platform accepts metrics of either store.
            if (field(*it, "keyword") == field(snapshot, "keyword").toLower()
                && field(*it, "country") == field(snapshot, "country").toLower()
                && (platform.isEmpty() || field(*it, "platform") == platform)) {
                snapshot["popularity"] = (*it)["popularity"];
                snapshot["difficulty"] = (*it)["difficulty"];
                snapshot["competitor_positions"] = (*it)["competitor_positions"];
                break;
            }
        }
        team.rankSnapshots.push_back(snapshot);
        return json(201, snapshot);
    }
    fail(404, QStringLiteral("Not found."));
}

} // namespace standin
