// "competitor-apps": the competitor records shared by every team.
#include "backend/standin_backend_impl.h"

namespace standin {

// Keeps one record per app_id in competitors, with competitorIndex mapping each id to its record's
// position. Writes go through the store helper, which creates or merges a record, and reads find
// the position first and then the record. No record is removed here, which keeps the saved
// positions valid; removing one would mean renumbering the index.
HttpReply StandinBackend::Impl::competitorRoutes(const HttpRequest &request, const QStringList &p, const QByteArray &m)
{
    auto store = [this](const Json &competitor) {
        if (!competitor.is_object()) {
            fail(422, QStringLiteral("Each competitor must be an object."));
        }
        const QString appId = requiredText(competitor, "app_id");
        // The position noted for a new id is the list's present size, the very place push_back
        // fills next: with two records stored, a new id maps to 2. For a known id try_emplace
        // changes nothing and gives the old position.
        const auto [at, added] = competitorIndex.try_emplace(appId, competitors.size());
        if (added) {
            competitors.push_back(Json{{"app_id", s(appId)}, {"competitor", Json::object()}});
        }
        Json &slot = competitors.edit(at->second)["competitor"];
        merge(slot, competitor);
        // Returns a copy of the record after the merge, so the caller sees the stored result and
        // not just the fields sent.
        return slot;
    };
    if (p.size() == 1 && m == "GET") {
        Json list = Json::array();
        for (const auto &[id, index] : competitorIndex) {
            list.push_back(competitors[index].at("competitor"));
        }
        return json(200, list);
    }
    if (p.size() == 1 && m == "POST") {
        const Json body = parseBody(request);
        if (body.is_array()) {
            Json stored = Json::array();
            // An app_id that occurs twice in the array is merged into the same record twice, and
            // the reply has an entry for each time.
            for (const Json &competitor : body) {
                stored.push_back(store(competitor));
            }
            return json(201, stored);
        }
        return json(201, store(body));
    }
    if (p.size() == 2 && p[1] == QLatin1String("bulk-show") && m == "POST") {
        const Json body = objectBody(request);
        const auto ids = body.find("app_ids");
        if (ids == body.end() || !ids->is_array()) {
            fail(422, QStringLiteral("The app_ids field is required."));
        }
        Json list = Json::array();
        for (const Json &id : *ids) {
            const auto found = competitorIndex.find(textOf(id));
            // Unknown ids are left out without an error, so the reply can be shorter than the
            // request and positions need not line up.
            if (found != competitorIndex.end()) {
                list.push_back(competitors[found->second].at("competitor"));
            }
        }
        return json(200, list);
    }
    if (p.size() == 2 && m == "GET") {
        const auto found = competitorIndex.find(p[1]);
        if (found == competitorIndex.end()) {
            fail(404, QStringLiteral("Competitor app not found."));
        }
        return json(200, competitors[found->second].at("competitor"));
    }
    fail(404, QStringLiteral("Not found."));
}

} // namespace standin
