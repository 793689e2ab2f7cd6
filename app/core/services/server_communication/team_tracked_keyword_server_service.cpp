#include "services/server_communication/team_tracked_keyword_server_service.h"

namespace {
QString collection(const QString &teamId)
{
    return QStringLiteral("teams/") + BaseServerService::pathSegment(teamId) + QStringLiteral("/tracked-keywords");
}
} // namespace

QCoro::Task<JsonList> TeamTrackedKeywordServerService::getAll(QString teamId)
{
    auto sent = sendAuthorizedGet(collection(teamId));
    const HttpAnswer answer = co_await std::move(sent);
    co_return AnswerReader::handleListResponse(answer);
}

QCoro::Task<void> TeamTrackedKeywordServerService::getAllEach(QString teamId, std::function<void(Json &&)> each)
{
    auto sent = sendAuthorizedGet(collection(teamId));
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleListResponseEach(answer, each);
}

QCoro::Task<Json> TeamTrackedKeywordServerService::add(QString teamId, QString applicationId, QString country, QString keyword)
{
    Json body = Json::object();
    body["applicationId"] = toJson(applicationId);
    body["keyword"] = toJson(keyword);
    body["country"] = toJson(country);
    auto sent = sendAuthorizedPost(collection(teamId), std::move(body));
    const HttpAnswer answer = co_await std::move(sent);
    co_return AnswerReader::handleResponse(answer);
}

QCoro::Task<Json> TeamTrackedKeywordServerService::addBulk(QString teamId, JsonList keywords)
{
    Json body = Json::object();
    body["keywords"] = Json(std::move(keywords));
    auto sent = sendAuthorizedPost(collection(teamId) + QStringLiteral("/bulk"), std::move(body));
    const HttpAnswer answer = co_await std::move(sent);
    co_return AnswerReader::handleResponse(answer);
}

QCoro::Task<void> TeamTrackedKeywordServerService::remove(QString teamId, qint64 trackedKeywordId)
{
    auto sent = sendAuthorizedDelete(collection(teamId) + QLatin1Char('/') + pathSegment(trackedKeywordId));
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleRawResponse(answer);
}
