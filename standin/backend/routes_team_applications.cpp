// "teams/{id}/applications": the applications a team keeps.
#include "backend/standin_backend_impl.h"

namespace standin {

// `p` holds the path after "api/v1", so `p[2]` is "applications" and `p[3]`, when present, an
// application's id. teamRoutes has already checked membership; changes also need a role above
// viewer. A stored row is an entry that wraps the application object and carries its own list
// fields beside it.
HttpReply StandinBackend::Impl::teamApplicationRoutes(const HttpRequest &request, User &user, Team &team, const QStringList &p, const QByteArray &m)
{
    if (p.size() == 3 && m == "GET") {
        return jsonList(200, team.applications.rows());
    }
    if (p.size() == 3 && m == "POST") {
        requireWriter(team, user);
        Json app = objectBody(request);
        requiredText(app, "app_name");
        // An id in the body is overwritten, so the caller cannot choose one.
        app["id"] = s(QStringLiteral("app-") + newId());
        if (!app.contains("app_id") || app["app_id"].is_null()) {
            app["app_id"] = "";
        }
        if (!app.contains("created_at") || !app["created_at"].is_string()) {
            app["created_at"] = s(nowText());
        }
        // The entry below copies this value, so it must be an array by then.
        if (!app.contains("countries") || !app["countries"].is_array()) {
            app["countries"] = Json::array();
        }
        Json entry = Json::object();
        entry["id"] = app["id"];
        entry["countries"] = app["countries"];
        // A value of the wrong type falls back like a missing one: a sort_order of 2.5 is no
        // integer and becomes 0. The folder_id is taken as sent, or null when absent.
        entry["category"] = app.contains("category") && app["category"].is_string() ? app["category"] : Json("myApps");
        entry["sort_order"] = app.contains("sort_order") && app["sort_order"].is_number_integer() ? app["sort_order"] : Json(0);
        entry["folder_id"] = app.contains("folder_id") ? app["folder_id"] : Json();
        entry["application"] = app;
        team.applications.push_back(entry);
        return json(201, entry);
    }
    if (p.size() == 4 && (m == "PUT" || m == "DELETE")) {
        requireWriter(team, user);
        const auto index = applicationIndex(team, p[3]);
        if (!index) {
            fail(404, QStringLiteral("Application not found."));
        }
        if (m == "DELETE") {
            const QString id = p[3];
            team.applications.removeIf([&id](const Json &e) { return field(e.at("application"), "id") == id; });
            // Its tracked keywords and their ranks go with it (its rank history stays, as when a
            // keyword is untracked).
            const auto ofApplication = [&id](const Json &row) { return field(row, "application_id") == id; };
            // The team is told of a removal only when at least one row went.
            if (team.trackedKeywords.removeIf(ofApplication) > 0) {
                team.trackedKeywordsRemoved();
            }
            if (team.ranks.removeIf(ofApplication) > 0) {
                team.ranksRemoved();
            }
            return noContent();
        }
        Json body = objectBody(request);
        // Tracked keywords and ranks refer to the application by this id, so an update must not
        // change it.
        body.erase("id");
        Json *entry = &team.applications.edit(*index);
        Json &app = (*entry)["application"];
        merge(app, body);
        // The entry has its own copies of these four fields, so a body of {"sort_order": 3} must
        // set the entry's sort_order to 3 as well; fields not sent keep their values there.
        for (const char *key : {"countries", "category", "sort_order", "folder_id"}) {
            if (body.contains(key)) {
                (*entry)[key] = body[key];
            }
        }
        return json(200, *entry);
    }
    fail(404, QStringLiteral("Not found."));
}

} // namespace standin
