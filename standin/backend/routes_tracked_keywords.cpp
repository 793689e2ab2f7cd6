// "teams/{id}/tracked-keywords": the keywords tracked per application and country.
#include "backend/standin_backend_impl.h"

namespace standin {

// Listing needs only membership, which teamRoutes has checked; adding and removing need a writer.
// Single and bulk adding share `addOne`, so both treat duplicates alike.
HttpReply StandinBackend::Impl::trackedKeywordRoutes(const HttpRequest &request, User &user, Team &team, const QStringList &p, const QByteArray &m)
{
    QSet<QString> knownApplications; // found during this request
    // Returns the tracked row, old or new, and also appends it to `existing` or `created`, from
    // which the callers build their answer. Keyword and country are lowercased before they are
    // compared or stored.
    auto addOne = [this, &team, &knownApplications](const Json &item, Json &created, Json &existing) {
        if (!item.is_object()) {
            fail(422, QStringLiteral("Each keyword must be an object."));
        }
        const QString applicationId = requiredText(item, "application_id");
        const QString keyword = requiredText(item, "keyword").toLower();
        const QString country = requiredText(item, "country").toLower();
        // The search for an application walks the team's list, so a bulk request with 500 keywords
        // for one application does it once.
        if (!knownApplications.contains(applicationId)) {
            if (!application(team, applicationId)) {
                fail(404, QStringLiteral("Application not found."));
            }
            knownApplications.insert(applicationId);
        }
        // Tracking the same keyword again is no error. After "Puzzle" in "US", "puzzle" in "us"
        // yields the first row, also when both stand in one bulk list.
        if (const Json *tracked = team.tracked(applicationId, keyword, country)) {
            existing.push_back(*tracked);
            return *tracked;
        }
        Json tracked = Json::object();
        // The counter also numbers new users, so the ids of tracked keywords can have gaps.
        tracked["id"] = nextNumber++;
        tracked["team_id"] = s(team.id);
        tracked["application_id"] = s(applicationId);
        tracked["keyword"] = s(keyword);
        tracked["country"] = s(country);
        team.trackedKeywords.push_back(tracked);
        created.push_back(tracked);
        return tracked;
    };
    if (p.size() == 3 && m == "GET") {
        return jsonList(200, team.trackedKeywords.rows());
    }
    if (p.size() == 3 && m == "POST") {
        requireWriter(team, user);
        Json created = Json::array();
        Json existing = Json::array();
        const Json tracked = addOne(objectBody(request), created, existing);
        // 201 tells the caller that a row was added, 200 that it was tracked already.
        return json(created.empty() ? 200 : 201, tracked);
    }
    if (p.size() == 4 && p[3] == QLatin1String("bulk") && m == "POST") {
        requireWriter(team, user);
        const Json body = objectBody(request);
        const auto list = body.find("keywords");
        if (list == body.end() || !list->is_array()) {
            fail(422, QStringLiteral("The keywords field is required."));
        }
        Json created = Json::array();
        Json existing = Json::array();
        for (const Json &item : *list) {
            addOne(item, created, existing);
        }
        return json(200, Json{{"created", created}, {"existing", existing}});
    }
    if (p.size() == 4 && m == "DELETE") {
        requireWriter(team, user);
        const QString id = p[3];
        // The id is stored as a number but compared as text with the path segment.
        const auto gone = std::find_if(team.trackedKeywords.begin(), team.trackedKeywords.end(),
                                       [&id](const Json &t) { return field(t, "id") == id; });
        if (gone == team.trackedKeywords.end()) {
            fail(404, QStringLiteral("Tracked keyword not found."));
        }
        // These are copied out before removeIf, which invalidates `gone`; the ranks are matched
        // with them afterwards.
        const QString applicationId = field(*gone, "application_id");
        const QString keyword = field(*gone, "keyword").toLower();
        const QString country = field(*gone, "country").toLower();
        team.trackedKeywords.removeIf([&id](const Json &t) { return field(t, "id") == id; });
        team.trackedKeywordsRemoved();
        // The keyword's ranks go with it (its rank history stays).
        const std::size_t ranksGone = team.ranks.removeIf([&](const Json &rank) {
            // Ranks are matched by application, keyword and country, lowercased on both sides so
            // that a rank stored under "US" goes with a keyword tracked under "us".
            return field(rank, "application_id") == applicationId && field(rank, "keyword").toLower() == keyword &&
                   field(rank, "country").toLower() == country;
        });
        if (ranksGone > 0) {
            team.ranksRemoved();
        }
        return noContent();
    }
    fail(404, QStringLiteral("Not found."));
}

} // namespace standin
