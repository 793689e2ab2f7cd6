#include "services/server_communication/keyword_ranks_snapshot_server_service.h"

QCoro::Task<JsonList> KeywordRanksSnapshotServerService::getAll(QString applicationId, GetAllOptions options)
{
    QueryParameters query{{QStringLiteral("application_id"), applicationId}};
    if (options.keyword) {
        query.append({QStringLiteral("keyword"), *options.keyword});
    }
    if (options.country) {
        query.append({QStringLiteral("country"), *options.country});
    }
    if (options.limit) {
        query.append({QStringLiteral("limit"), QString::number(*options.limit)});
    }
    if (options.offset) {
        query.append({QStringLiteral("offset"), QString::number(*options.offset)});
    }
    auto sent = sendAuthorizedGet(QStringLiteral("keyword-ranks-snapshots"), query);
    const HttpAnswer answer = co_await std::move(sent);
    co_return AnswerReader::handleListResponse(answer);
}

QCoro::Task<void> KeywordRanksSnapshotServerService::save(Json snapshot)
{
    auto sent = sendAuthorizedPost(QStringLiteral("keyword-ranks-snapshots"), std::move(snapshot));
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleRawResponse(answer);
}
