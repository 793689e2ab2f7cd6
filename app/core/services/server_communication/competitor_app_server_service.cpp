#include "services/server_communication/competitor_app_server_service.h"

QCoro::Task<JsonList> CompetitorAppServerService::getAll()
{
    auto sent = sendAuthorizedGet(QStringLiteral("competitor-apps"));
    const HttpAnswer answer = co_await std::move(sent);
    co_return AnswerReader::handleListResponse(answer);
}

QCoro::Task<std::optional<Json>> CompetitorAppServerService::getById(QString appId)
{
    try {
        auto sent = sendAuthorizedGet(QStringLiteral("competitor-apps/") + pathSegment(appId));
        const HttpAnswer answer = co_await std::move(sent);
        if (answer.statusCode == 404) {
            co_return std::nullopt;
        }
        co_return AnswerReader::handleResponse(answer);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> CompetitorAppServerService::save(Json competitor)
{
    auto sent = sendAuthorizedPost(QStringLiteral("competitor-apps"), std::move(competitor));
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleRawResponse(answer);
}

QCoro::Task<void> CompetitorAppServerService::saveBulk(JsonList competitors)
{
    for (std::size_t start = 0; start < competitors.size(); start += kSaveChunkSize) {
        const std::size_t end = std::min(competitors.size(), start + kSaveChunkSize);
        Json chunk = Json::array();
        for (std::size_t i = start; i < end; ++i) {
            chunk.push_back(std::move(competitors[i]));
        }
        auto sent = sendAuthorizedPost(QStringLiteral("competitor-apps"), std::move(chunk));
        const HttpAnswer answer = co_await std::move(sent);
        if (!AnswerReader::isSuccess(answer)) {
            AnswerReader::throwForStatus(answer);
        }
        if (!answer.body.isEmpty()) {
            AnswerReader::decodeBody(answer);
        }
    }
}

QCoro::Task<JsonList> CompetitorAppServerService::getBulk(QStringList appIds)
{
    JsonList result;
    for (qsizetype start = 0; start < appIds.size(); start += kGetChunkSize) {
        Json ids = Json::array();
        for (const QString &id : appIds.mid(start, kGetChunkSize)) {
            ids.push_back(toJson(id));
        }
        Json body = Json::object();
        body["app_ids"] = std::move(ids);
        try {
            auto sent = sendAuthorizedPostRaw(QStringLiteral("competitor-apps/bulk-show"), QByteArray::fromStdString(body.dump()));
            const HttpAnswer answer = co_await std::move(sent);
            JsonList part = AnswerReader::handleListResponse(answer);
            for (Json &map : part) {
                result.push_back(std::move(map));
            }
        } catch (...) {
            // A failed chunk is skipped; the client has reported what it reports.
        }
    }
    co_return result;
}
