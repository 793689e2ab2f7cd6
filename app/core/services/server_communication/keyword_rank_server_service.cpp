#include "services/server_communication/keyword_rank_server_service.h"

#include "services/server_communication/wire_errors.h"
#include "services/server_communication/request_failure_reporter.h"
#include "utils/outside_json.h"
#include "utils/outside_text.h"

#include <QCoroFuture>
#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <exception>
#include <memory>

namespace {

QueryParameters getAllQuery(const KeywordRankGetAllOptions &options)
{
    QueryParameters query;
    if (options.applicationId) {
        query.append({QStringLiteral("application_id"), *options.applicationId});
    }
    if (options.includeTopCompetitors) {
        query.append({QStringLiteral("include_top_competitors"), QStringLiteral("1")});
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

QCoro::Task<std::vector<KeywordRank>> KeywordRankServerService::getAllRanks(
    GetAllOptions options, std::shared_ptr<QList<UnreadableRankRecord>> unreadable)
{
    auto sent = sendAuthorizedGet(QStringLiteral("keyword-ranks"), getAllQuery(options));
    const HttpAnswer answer = co_await std::move(sent);
    if (!AnswerReader::isSuccess(answer)) {
        AnswerReader::throwForStatus(answer);
    }
    // A page holds thousands of ranks (megabytes of text): it is read on a pool thread, so that
    // the window's thread goes on drawing meanwhile.
    // A record that cannot be read (a field of the wrong type, a number out of range) is left
    // out and the others kept: one bad record must not cost the whole page. Text that is not a
    // list of objects still fails the page.
    // The future hands out copies of its result: a shared pointer, so the ranks are not copied
    // (and the copies freed) on the window's thread.
    auto reading = QtConcurrent::run([answer] { return std::make_shared<RankPage>(readRankPage(answer)); });
    const std::shared_ptr<RankPage> read = co_await std::move(reading);
    if (read->failure) {
        AnswerReader::rethrowListFailure(answer, read->failure);
    }
    if (read->skipped > 0) {
        QString reason;
        try {
            std::rethrow_exception(read->firstSkipped);
        } catch (const std::exception &e) {
            reason = QString::fromUtf8(e.what());
        }
        qWarning().noquote() << QStringLiteral("[RANKS] %1 unreadable rank record(s) of %2 left out; the first: %3")
                                    .arg(read->skipped)
                                    .arg(read->skipped + qsizetype(read->ranks.size()))
                                    .arg(outside_text::forLog(reason));
        // One report per page, however many of its records were left out.
        RequestFailureReporter::instance().parseError(read->firstSkipped, AnswerReader::routeLabel(answer));
        if (unreadable) *unreadable << read->unreadable;
    }
    co_return std::move(read->ranks);
}

KeywordRankServerService::RankPage KeywordRankServerService::readRankPage(const HttpAnswer &answer)
{
    RankPage page;
    page.failure = AnswerReader::readListEachUnreported(answer, [&page](Json &&map) {
        try {
            page.ranks.push_back(KeywordRank::fromMap(std::move(map)));
        } catch (const std::exception &e) {
            if (!page.firstSkipped) page.firstSkipped = std::current_exception();
            ++page.skipped;
            // What the reader left of the map: it only takes the top competitors away.
            page.unreadable << UnreadableRankRecord::from(map, QString::fromUtf8(e.what()));
        }
    });
    return page;
}

QCoro::Task<qint64> KeywordRankServerService::getCount()
{
    auto sent = sendAuthorizedGet(QStringLiteral("keyword-ranks/count"));
    const HttpAnswer answer = co_await std::move(sent);
    const Json map = AnswerReader::handleResponse(answer);
    const auto it = map.find("count");
    if (it == map.end() || it->is_null()) {
        co_return 0;
    }
    if (it->is_number()) {
        const std::optional<std::int64_t> count = jsonInt64(*it);
        if (!count) {
            throw WireTypeError("The rank count is not a finite number in the range of 64-bit integers");
        }
        co_return *count;
    }
    throw WireTypeError("The rank count is not a number");
}

QCoro::Task<Json> KeywordRankServerService::save(Json rank)
{
    auto sent = sendAuthorizedPost(QStringLiteral("keyword-ranks"), std::move(rank));
    const HttpAnswer answer = co_await std::move(sent);
    std::optional<Json> raw = AnswerReader::handleRawResponse(answer);
    if (!raw) {
        throw WireTypeError("The saved rank is missing from the answer");
    }
    Json value = raw->is_array() && !raw->empty() ? std::move((*raw)[0]) : std::move(*raw);
    if (!value.is_object()) {
        throw WireTypeError("The saved rank is not an object");
    }
    co_return KeyCase::toCamelCaseMap(std::move(value));
}

QCoro::Task<void> KeywordRankServerService::saveBulk(JsonList ranks)
{
    auto sent = sendAuthorizedPost(QStringLiteral("keyword-ranks"), Json(std::move(ranks)));
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleRawResponse(answer);
}

QCoro::Task<Json> KeywordRankServerService::refreshFromResults(QString country, int difficulty, QString keyword,
                                                              StorePlatform platform, int popularity,
                                                              JsonList rawResults, RefreshOptions options)
{
    Json body = Json::object();
    body["keyword"] = toJson(keyword);
    body["country"] = toJson(country);
    body["rawResults"] = Json(std::move(rawResults));
    body["popularity"] = popularity;
    body["difficulty"] = difficulty;
    body["platform"] = toJson(platform.value());
    if (options.applicationId) {
        body["applicationId"] = toJson(*options.applicationId);
    }
    if (options.updateOnly) {
        body["updateOnly"] = true;
    }
    auto sent = sendAuthorizedPost(QStringLiteral("keyword-ranks/refresh-from-results"), std::move(body));
    const HttpAnswer answer = co_await std::move(sent);
    std::optional<Json> raw = AnswerReader::handleRawResponse(answer);
    if (raw && raw->is_object() && raw->contains("id")) {
        co_return KeyCase::toCamelCaseMap(std::move(*raw));
    }
    co_return Json::object();
}
