/*
 * Reads and saves rank snapshots of an application. Both list calls send the same request and
 * differ in what they do with the answer: getAll builds records on a pool thread and brings any
 * failure back as a value, while getAllMaps hands on the maps themselves.
 */
#include "services/server_communication/keyword_ranks_snapshot_server_service.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>

namespace {

// Options are tested for presence, not for content: a limit of 0 is sent as "limit=0", and only an
// unset one is left out.
QueryParameters getAllQuery(const QString &applicationId, const KeywordRanksSnapshotGetAllOptions &options)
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
    return query;
}

} // namespace

QCoro::Task<QList<KeywordRanksSnapshot>> KeywordRanksSnapshotServerService::getAll(QString applicationId,
                                                                                  GetAllOptions options)
{
    auto sent = sendAuthorizedGet(QStringLiteral("keyword-ranks-snapshots"), getAllQuery(applicationId, options));
    const HttpAnswer answer = co_await std::move(sent);
    // An error status is dealt with before any pool work starts, so the reader below sees
    // successful answers only.
    if (!AnswerReader::isSuccess(answer)) {
        AnswerReader::throwForStatus(answer);
    }
    // The text is decoded and the records made off the window's thread, which goes on drawing.
    // The failures are those of handleListResponse and then of the first map that is no snapshot.
    struct Read {
        QList<KeywordRanksSnapshot> snapshots;
        std::exception_ptr failure;
    };
    // A shared pointer, so the future's copies of the result don't copy the records.
    auto reading = QtConcurrent::run([answer] {
        auto read = std::make_shared<Read>();
        read->failure = AnswerReader::readListEachUnreported(
            answer, [&read](Json &&map) { read->snapshots.append(KeywordRanksSnapshot::fromMap(map)); });
        return read;
    });
    const std::shared_ptr<Read> read = co_await std::move(reading);
    // This check comes before the records are used: after a failure partway through the list, the
    // snapshots already appended are dropped, not returned as a partial result.
    if (read->failure) {
        AnswerReader::rethrowListFailure(answer, read->failure);
    }
    // Moving empties the shared Read, which is fine because nothing reads it after this point.
    co_return std::move(read->snapshots);
}

QCoro::Task<JsonList> KeywordRanksSnapshotServerService::getAllMaps(QString applicationId, GetAllOptions options)
{
    auto sent = sendAuthorizedGet(QStringLiteral("keyword-ranks-snapshots"), getAllQuery(applicationId, options));
    const HttpAnswer answer = co_await std::move(sent);
    co_return AnswerReader::handleListResponse(answer);
}

QCoro::Task<void> KeywordRanksSnapshotServerService::save(Json snapshot)
{
    auto sent = sendAuthorizedPost(QStringLiteral("keyword-ranks-snapshots"), std::move(snapshot));
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleRawResponse(answer);
}
