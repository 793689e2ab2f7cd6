#include "services/server_communication/team_application_server_service.h"

namespace {
QString collection(const QString &teamId)
{
    return QStringLiteral("teams/") + BaseServerService::pathSegment(teamId) + QStringLiteral("/applications");
}
} // namespace

QCoro::Task<JsonList> TeamApplicationServerService::getAll(QString teamId)
{
    auto sent = sendAuthorizedGet(collection(teamId));
    const HttpAnswer answer = co_await std::move(sent);
    co_return AnswerReader::handleListResponse(answer);
}

QCoro::Task<Json> TeamApplicationServerService::add(QString teamId, Json application)
{
    auto sent = sendAuthorizedPost(collection(teamId), std::move(application));
    const HttpAnswer answer = co_await std::move(sent);
    co_return AnswerReader::handleResponse(answer);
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
