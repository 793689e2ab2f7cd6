/*
 * Reads and stores competitor records through authorized backend requests, passing answers to
 * AnswerReader for status checks and decoding. Reads then turn the decoded maps into CompetitorApp
 * values, and list reads share one helper that drops unusable maps. getAll, save and saveBulk let
 * failures reach the awaiting caller, while getById and getBulk absorb them. Bulk work is strictly
 * sequential, because each chunk's answer is awaited before the next chunk is built.
 */
#include "services/server_communication/competitor_app_server_service.h"

#include "data/record_parse_exception.h"

namespace {

// The competitors of a list answer; a map without an id is left out.
QList<CompetitorApp> competitorsOf(const JsonList &maps)
{
    QList<CompetitorApp> competitors;
    competitors.reserve(qsizetype(maps.size()));
    for (const Json &map : maps) {
        try {
            // Only RecordParseException is handled per map; an exception of another type abandons
            // the whole list.
            competitors.append(CompetitorApp::fromMap(map));
        } catch (const RecordParseException &error) {
            qWarning("Competitor left out of the answer: %s", qUtf8Printable(error.message));
        }
    }
    return competitors;
}

} // namespace

QCoro::Task<QList<CompetitorApp>> CompetitorAppServerService::getAll()
{
    auto sent = sendAuthorizedGet(QStringLiteral("competitor-apps"));
    const HttpAnswer answer = co_await std::move(sent);
    co_return competitorsOf(AnswerReader::handleListResponse(answer));
}

QCoro::Task<std::optional<CompetitorApp>> CompetitorAppServerService::getById(QString appId)
{
    try {
        auto sent = sendAuthorizedGet(QStringLiteral("competitor-apps/") + pathSegment(appId));
        const HttpAnswer answer = co_await std::move(sent);
        // Tested before handleResponse, so an unknown app is an ordinary empty result and skips
        // the status handling there.
        if (answer.statusCode == 404) {
            co_return std::nullopt;
        }
        Json map = AnswerReader::handleResponse(answer);
        // Either key is enough, and only its presence counts, not its value.
        if (!map.contains("appId") && !map.contains("id")) {
            map["appId"] = toJson(appId); // the answer is the asked app's record
        }
        co_return CompetitorApp::fromMap(map);
    } catch (...) {
        // Never fails: the client has reported what it reports, and a map without an id is
        // no competitor.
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
        // The minimum keeps the last chunk in bounds: 120 competitors go out as 0 to 49, 50 to 99
        // and 100 to 119. An empty list sends nothing.
        const std::size_t end = std::min(competitors.size(), start + kSaveChunkSize);
        Json chunk = Json::array();
        for (std::size_t i = start; i < end; ++i) {
            // Moving empties the elements but leaves the list's size alone, so the loop bounds
            // stay valid.
            chunk.push_back(std::move(competitors[i]));
        }
        auto sent = sendAuthorizedPost(QStringLiteral("competitor-apps"), std::move(chunk));
        const HttpAnswer answer = co_await std::move(sent);
        if (!AnswerReader::isSuccess(answer)) {
            AnswerReader::throwForStatus(answer);
        }
        // A success without a body is accepted; a body that is present is decoded, though its
        // value is not used.
        if (!answer.body.isEmpty()) {
            AnswerReader::decodeBody(answer);
        }
    }
}

QCoro::Task<QList<CompetitorApp>> CompetitorAppServerService::getBulk(QStringList appIds)
{
    QList<CompetitorApp> result;
    for (qsizetype start = 0; start < appIds.size(); start += kGetChunkSize) {
        Json ids = Json::array();
        // mid() shortens the last slice by itself: 450 ids give chunks of 200, 200 and 50.
        for (const QString &id : appIds.mid(start, kGetChunkSize)) {
            ids.push_back(toJson(id));
        }
        Json body = Json::object();
        body["app_ids"] = std::move(ids);
        // The try sits inside the loop so that a failure costs only this chunk's ids; records
        // gathered earlier stay in the result.
        try {
            auto sent = sendAuthorizedPostRaw(QStringLiteral("competitor-apps/bulk-show"), QByteArray::fromStdString(body.dump()));
            const HttpAnswer answer = co_await std::move(sent);
            result.append(competitorsOf(AnswerReader::handleListResponse(answer)));
        } catch (...) {
            // A failed chunk is skipped; the client has reported what it reports.
        }
    }
    co_return result;
}
