// "competitor-apps": the competitor records shared by every team.
#include "backend/standin_backend_impl.h"

namespace standin {

HttpReply StandinBackend::Impl::competitorRoutes(const HttpRequest &request, const QStringList &p, const QByteArray &m)
{
    auto store = [this](const Json &competitor) {
        if (!competitor.is_object()) {
            fail(422, QStringLiteral("Each competitor must be an object."));
        }
        const QString appId = requiredText(competitor, "app_id");
        Json &slot = competitors[appId];
        if (slot.is_null()) {
            slot = Json::object();
        }
        merge(slot, competitor);
        return slot;
    };
    if (p.size() == 1 && m == "GET") {
        Json list = Json::array();
        for (const auto &[id, competitor] : competitors) {
            list.push_back(competitor);
        }
        return json(200, list);
    }
    if (p.size() == 1 && m == "POST") {
        const Json body = parseBody(request);
        if (body.is_array()) {
            Json stored = Json::array();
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
            const auto found = competitors.find(textOf(id));
            if (found != competitors.end()) {
                list.push_back(found->second);
            }
        }
        return json(200, list);
    }
    if (p.size() == 2 && m == "GET") {
        const auto found = competitors.find(p[1]);
        if (found == competitors.end()) {
            fail(404, QStringLiteral("Competitor app not found."));
        }
        return json(200, found->second);
    }
    fail(404, QStringLiteral("Not found."));
}

} // namespace standin
