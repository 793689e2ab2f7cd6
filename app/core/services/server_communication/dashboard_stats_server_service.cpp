/*
 * Fetches the two dashboard records. Both calls pass their answer through readObject, which yields
 * a JSON object or throws, so the record classes are only ever given an object.
 */
#include "services/server_communication/dashboard_stats_server_service.h"

#include "services/server_communication/wire_errors.h"

Json DashboardStatsServerService::readObject(const HttpAnswer &answer)
{
    if (!AnswerReader::isSuccess(answer)) {
        AnswerReader::handleResponse(answer); // throws the exception of the status
    }
    // Checked after the status, otherwise an error answer without a body would pass as an empty
    // object.
    if (answer.body.isEmpty()) {
        return Json::object();
    }
    Json value = AnswerReader::parseBodyText(answer); // not reported when malformed
    // Lists, strings and null are valid JSON too, so parsing alone does not prove the shape.
    if (!value.is_object()) {
        throw WireTypeError("The dashboard statistics are not an object");
    }
    return value;
}

QCoro::Task<DashboardStats> DashboardStatsServerService::getOverview()
{
    auto sent = sendAuthorizedGet(QStringLiteral("dashboard-stats/overview"));
    const HttpAnswer answer = co_await std::move(sent);
    co_return DashboardStats::fromOverview(readObject(answer));
}

QCoro::Task<DashboardChangeSets> DashboardStatsServerService::getChanges()
{
    auto sent = sendAuthorizedGet(QStringLiteral("dashboard-stats/changes"));
    const HttpAnswer answer = co_await std::move(sent);
    co_return DashboardChangeSets::fromMap(readObject(answer));
}
