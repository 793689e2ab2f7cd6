// "app-versions": the store-text versions of the applications.
#include "backend/standin_backend_impl.h"

namespace standin {

// The team comes from the X-Team-Id header, as the path names none, and membership is checked even
// for listing.
HttpReply StandinBackend::Impl::versionRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m)
{
    Team &team = headerTeam(request, user);
    if (p.size() == 1 && m == "GET") {
        // Without this parameter the versions of all the team's applications are listed.
        const auto applicationId = request.queryValue(QStringLiteral("application_id"));
        Json list = Json::array();
        for (const Json &version : team.versions) {
            if (!applicationId || field(version, "application_id") == *applicationId) {
                list.push_back(version);
            }
        }
        return json(200, list);
    }
    if (p.size() == 1 && m == "POST") {
        requireWriter(team, user);
        Json version = objectBody(request);
        // A version can only be stored for an application this team keeps.
        if (!application(team, requiredText(version, "application_id"))) {
            fail(404, QStringLiteral("Application not found."));
        }
        // The caller may choose the id, which is what makes a POST able to replace an earlier
        // version.
        if (field(version, "id").isEmpty()) {
            version["id"] = s(newId());
        }
        // A version with a known id is replaced whole, not merged, so fields left out of the body
        // are gone. Both cases answer 201.
        if (const auto existing = indexById(team.versions, field(version, "id"))) {
            team.versions.edit(*existing) = version;
        } else {
            team.versions.push_back(version);
        }
        return json(201, version);
    }
    if (p.size() == 2 && m == "DELETE") {
        requireWriter(team, user);
        if (!indexById(team.versions, p[1])) {
            fail(404, QStringLiteral("App version not found."));
        }
        const QString id = p[1];
        team.versions.removeIf([&id](const Json &v) { return field(v, "id") == id; });
        return noContent();
    }
    fail(404, QStringLiteral("Not found."));
}

} // namespace standin
