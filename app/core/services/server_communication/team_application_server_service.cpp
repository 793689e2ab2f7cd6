/*
 * Lists, adds, updates and removes the applications of a team. All four calls share the collection
 * route, and update and remove append the application id to it. Listing and adding build
 * Application records from the answer, while update and remove return nothing.
 */
#include "services/server_communication/team_application_server_service.h"

namespace {
QString collection(const QString &teamId)
{
    return QStringLiteral("teams/") + BaseServerService::pathSegment(teamId) + QStringLiteral("/applications");
}
} // namespace

QCoro::Task<QList<Application>> TeamApplicationServerService::getAll(QString teamId)
{
    auto sent = sendAuthorizedGet(collection(teamId));
    const HttpAnswer answer = co_await std::move(sent);
    const JsonList maps = AnswerReader::handleListResponse(answer);
    QList<Application> applications;
    applications.reserve(qsizetype(maps.size()));
    // No element is passed over here, so the result has one application per map, in the answer's
    // order.
    for (const Json &map : maps) applications.append(Application::fromTeamApplicationMap(map));
    co_return applications;
}

QCoro::Task<Application> TeamApplicationServerService::add(QString teamId, Json application)
{
    auto sent = sendAuthorizedPost(collection(teamId), std::move(application));
    const HttpAnswer answer = co_await std::move(sent);
    // The result is built from the answer, not from the map that was sent, so it holds what the
    // backend returned.
    co_return Application::fromTeamApplicationMap(AnswerReader::handleResponse(answer));
}

QCoro::Task<void> TeamApplicationServerService::update(QString teamId, QString applicationId, Json application)
{
    auto sent = sendAuthorizedPut(collection(teamId) + QLatin1Char('/') + pathSegment(applicationId), std::move(application));
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleRawResponse(answer);
}

QCoro::Task<void> TeamApplicationServerService::remove(QString teamId, QString applicationId)
{
    auto sent = sendAuthorizedDelete(collection(teamId) + QLatin1Char('/') + pathSegment(applicationId));
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleRawResponse(answer);
}
