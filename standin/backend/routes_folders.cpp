// "folders": the team's folders of applications.
#include "backend/standin_backend_impl.h"

namespace standin {

// Works on the team that headerTeam picks from the request. Reading needs no more than that, while
// saving and deleting first pass requireWriter. A POST both creates and updates, depending on
// whether the folder's id is already stored.
HttpReply StandinBackend::Impl::folderRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m)
{
    Team &team = headerTeam(request, user);
    if (p.size() == 1 && m == "GET") {
        return jsonList(200, team.folders.rows());
    }
    if (p.size() == 1 && m == "POST") {
        requireWriter(team, user);
        Json folder = objectBody(request);
        requiredText(folder, "name");
        if (field(folder, "id").isEmpty()) {
            folder["id"] = s(newId());
        }
        // A known id is merged into the stored folder, and the reply carries the merged result;
        // otherwise the folder is appended, with a new id if it came without one.
        if (const auto existing = indexById(team.folders, field(folder, "id"))) {
            Json &stored = team.folders.edit(*existing);
            merge(stored, folder);
            folder = stored;
        } else {
            team.folders.push_back(folder);
        }
        return json(201, folder);
    }
    if (p.size() == 2 && m == "DELETE") {
        requireWriter(team, user);
        // Tested first because removeIf would simply match nothing, and an unknown id has to give
        // 404.
        if (!indexById(team.folders, p[1])) {
            fail(404, QStringLiteral("Folder not found."));
        }
        const QString id = p[1];
        team.folders.removeIf([&id](const Json &f) { return field(f, "id") == id; });
        return noContent();
    }
    fail(404, QStringLiteral("Not found."));
}

} // namespace standin
