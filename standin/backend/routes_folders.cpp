// "folders": the team's folders of applications.
#include "backend/standin_backend_impl.h"

namespace standin {

HttpReply StandinBackend::Impl::folderRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m)
{
    Team &team = headerTeam(request, user);
    if (p.size() == 1 && m == "GET") {
        return json(200, Json(team.folders));
    }
    if (p.size() == 1 && m == "POST") {
        requireWriter(team, user);
        Json folder = objectBody(request);
        requiredText(folder, "name");
        if (field(folder, "id").isEmpty()) {
            folder["id"] = s(newId());
        }
        if (Json *existing = findById(team.folders, field(folder, "id"))) {
            merge(*existing, folder);
            folder = *existing;
        } else {
            team.folders.push_back(folder);
        }
        return json(201, folder);
    }
    if (p.size() == 2 && m == "DELETE") {
        requireWriter(team, user);
        if (!findById(team.folders, p[1])) {
            fail(404, QStringLiteral("Folder not found."));
        }
        const QString id = p[1];
        team.folders.erase(std::remove_if(team.folders.begin(), team.folders.end(), [&id](const Json &f) { return field(f, "id") == id; }),
                           team.folders.end());
        return noContent();
    }
    fail(404, QStringLiteral("Not found."));
}

} // namespace standin
