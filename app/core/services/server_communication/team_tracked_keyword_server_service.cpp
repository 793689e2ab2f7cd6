/*
 * Reads and changes a team's tracked keywords through requests under one collection path. Reading
 * and adding come in two layers: getAllMaps, addAnswer and addBulkAnswer send the request and
 * return the JSON, and getAll, add and addBulk convert that JSON to records. A change to one of
 * those requests therefore reaches both kinds of caller. getAllEach and remove send their own
 * requests.
 */
#include "services/server_communication/team_tracked_keyword_server_service.h"

#include "services/server_communication/answer_records.h"

namespace {
QString collection(const QString &teamId)
{
    return QStringLiteral("teams/") + BaseServerService::pathSegment(teamId) + QStringLiteral("/tracked-keywords");
}
} // namespace

QCoro::Task<QList<TeamTrackedKeyword>> TeamTrackedKeywordServerService::getAll(QString teamId)
{
    // The arguments are only passed on; the conversion to records starts once the complete list of
    // maps has arrived.
    auto maps = getAllMaps(std::move(teamId));
    co_return recordsOf<TeamTrackedKeyword>(co_await std::move(maps));
}

QCoro::Task<JsonList> TeamTrackedKeywordServerService::getAllMaps(QString teamId)
{
    auto sent = sendAuthorizedGet(collection(teamId));
    const HttpAnswer answer = co_await std::move(sent);
    co_return AnswerReader::handleListResponse(answer);
}

QCoro::Task<void> TeamTrackedKeywordServerService::getAllEach(QString teamId,
                                                              std::function<void(TeamTrackedKeyword &&)> each)
{
    auto sent = sendAuthorizedGet(collection(teamId));
    const HttpAnswer answer = co_await std::move(sent);
    // The lambda may hold `each` by reference because the by-value parameter lives in this
    // coroutine's frame across the wait. A map is converted before `each` is called, so a failing
    // conversion never reaches it.
    AnswerReader::handleListResponseEach(answer, [&each](Json &&map) { each(TeamTrackedKeyword::fromMap(map)); });
}

QCoro::Task<TeamTrackedKeyword> TeamTrackedKeywordServerService::add(QString teamId, QString applicationId, QString country,
                                                                    QString keyword)
{
    auto answer = addAnswer(std::move(teamId), std::move(applicationId), std::move(country), std::move(keyword));
    co_return TeamTrackedKeyword::fromMap(co_await std::move(answer));
}

QCoro::Task<Json> TeamTrackedKeywordServerService::addAnswer(QString teamId, QString applicationId, QString country,
                                                             QString keyword)
{
    Json body = Json::object();
    // The parameters are all QString and country comes before keyword, so swapped arguments would
    // still compile. The names given here decide what the backend receives.
    body["applicationId"] = toJson(applicationId);
    body["keyword"] = toJson(keyword);
    body["country"] = toJson(country);
    auto sent = sendAuthorizedPost(collection(teamId), std::move(body));
    const HttpAnswer answer = co_await std::move(sent);
    co_return AnswerReader::handleResponse(answer);
}

QCoro::Task<TrackedKeywordsAdded> TeamTrackedKeywordServerService::addBulk(QString teamId, JsonList keywords)
{
    auto answer = addBulkAnswer(std::move(teamId), std::move(keywords));
    co_return TrackedKeywordsAdded::fromMap(co_await std::move(answer));
}

QCoro::Task<Json> TeamTrackedKeywordServerService::addBulkAnswer(QString teamId, JsonList keywords)
{
    Json body = Json::object();
    // The whole list becomes one value under "keywords"; its elements are not checked here.
    body["keywords"] = Json(std::move(keywords));
    auto sent = sendAuthorizedPost(collection(teamId) + QStringLiteral("/bulk"), std::move(body));
    const HttpAnswer answer = co_await std::move(sent);
    co_return AnswerReader::handleResponse(answer);
}

QCoro::Task<void> TeamTrackedKeywordServerService::remove(QString teamId, qint64 trackedKeywordId)
{
    // The record's id extends the collection path, so the request carries no body.
    auto sent = sendAuthorizedDelete(collection(teamId) + QLatin1Char('/') + pathSegment(trackedKeywordId));
    const HttpAnswer answer = co_await std::move(sent);
    // A record the backend no longer holds is what the removal wanted: it went with its
    // application, or a teammate removed it first.
    if (answer.statusCode == 404) co_return;
    // The 404 test has to come before this call, so that an already removed record ends as success
    // without passing through the reader. Answers with other statuses are read here.
    AnswerReader::handleRawResponse(answer);
}
