/*
 * Fetches the metrics snapshots of one keyword, country and store platform with a single
 * authorized GET, then turns the maps of the answer's list into records.
 */
#include "services/server_communication/keyword_metrics_snapshot_server_service.h"

#include "services/server_communication/answer_records.h"

QCoro::Task<QList<KeywordMetricsSnapshot>> KeywordMetricsSnapshotServerService::getAll(QString country, QString keyword,
                                                                                      StorePlatform platform)
{
    // All three filters are put in the query unconditionally, so an empty country or keyword still
    // appears as a parameter.
    const QueryParameters query{{QStringLiteral("platform"), platform.value()},
                                {QStringLiteral("keyword"), keyword},
                                {QStringLiteral("country"), country}};
    auto sent = sendAuthorizedGet(QStringLiteral("keyword-metrics-snapshots"), query);
    const HttpAnswer answer = co_await std::move(sent);
    co_return recordsOf<KeywordMetricsSnapshot>(AnswerReader::handleListResponse(answer));
}
