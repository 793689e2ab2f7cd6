/*
 * Lists, saves and deletes version records through the authorized requests of the base class. Each
 * coroutine starts its request, waits for the answer and passes it to AnswerReader, which throws
 * for an error status. No member is read after the wait, so the service may be replaced meanwhile.
 */
#include "services/server_communication/app_version_server_service.h"

#include "services/server_communication/answer_records.h"

QCoro::Task<QList<AppVersion>> AppVersionServerService::getAll(std::optional<QString> applicationId)
{
    QueryParameters query;
    if (applicationId) {
        query.append({QStringLiteral("application_id"), *applicationId});
    }
    auto sent = sendAuthorizedGet(QStringLiteral("app-versions"), query);
    const HttpAnswer answer = co_await std::move(sent);
    co_return recordsOf<AppVersion>(AnswerReader::handleListResponse(answer));
}

QCoro::Task<Json> AppVersionServerService::save(Json version)
{
    auto sent = sendAuthorizedPost(QStringLiteral("app-versions"), std::move(version));
    const HttpAnswer answer = co_await std::move(sent);
    co_return AnswerReader::handleResponse(answer);
}

QCoro::Task<void> AppVersionServerService::deleteVersion(QString versionId)
{
    auto sent = sendAuthorizedDelete(QStringLiteral("app-versions/") + pathSegment(versionId));
    const HttpAnswer answer = co_await std::move(sent);
    // The value is dropped; the call is made for its status check.
    AnswerReader::handleRawResponse(answer);
}
