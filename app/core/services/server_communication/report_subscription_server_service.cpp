/*
 * Manages a team's report subscriptions: list, create, update, delete and two test sends. Every
 * route is built on endpoint(), and answers may carry their content directly or under "data".
 * Create and update go through unwrap for that, getAll does its own unwrapping because it also
 * accepts a bare array, and the test calls reduce the answer to a bool.
 */
#include "services/server_communication/report_subscription_server_service.h"

namespace {
// The type is checked before the value is read, so "ok": 1 or "ok": "true" counts as false and
// does not throw.
bool okIsTrue(const Json &map)
{
    const auto it = map.find("ok");
    return it != map.end() && it->is_boolean() && it->get<bool>();
}
} // namespace

QString ReportSubscriptionServerService::endpoint(const QString &teamId)
{
    return QStringLiteral("teams/") + pathSegment(teamId) + QStringLiteral("/report-subscriptions");
}

// Only an object under "data" is taken out. If "data" is absent, null or an array, the whole map
// is returned and the record parser gets that.
Json ReportSubscriptionServerService::unwrap(Json map)
{
    const auto it = map.find("data");
    if (it != map.end() && it->is_object()) {
        return *it;
    }
    return map;
}

QCoro::Task<QList<ReportSubscription>> ReportSubscriptionServerService::getAll(QString teamId)
{
    auto sent = sendAuthorizedGet(endpoint(teamId));
    const HttpAnswer answer = co_await std::move(sent);
    std::optional<Json> raw = AnswerReader::handleRawResponse(answer);
    QList<ReportSubscription> result;
    // An answer without a value counts as a team with no subscriptions, not as an error.
    if (!raw) {
        co_return result;
    }
    Json value = std::move(*raw);
    if (value.is_object()) {
        const auto it = value.find("data");
        // The inner value is moved into a temporary first, because it lives inside the object
        // being overwritten. Without "data" the value becomes null, fails the array test below and
        // gives an empty list.
        value = it != value.end() ? Json(std::move(*it)) : Json();
    }
    if (value.is_array()) {
        for (Json &element : value) {
            if (element.is_object()) {
                result.append(ReportSubscription::fromMap(KeyCase::toCamelCaseMap(std::move(element))));
            }
        }
    }
    co_return result;
}

QCoro::Task<ReportSubscription> ReportSubscriptionServerService::create(QString teamId, Json subscription)
{
    auto sent = sendAuthorizedPost(endpoint(teamId), std::move(subscription));
    const HttpAnswer answer = co_await std::move(sent);
    co_return ReportSubscription::fromMap(unwrap(AnswerReader::handleResponse(answer)));
}

QCoro::Task<ReportSubscription> ReportSubscriptionServerService::update(QString teamId, QString subscriptionId,
                                                                        Json subscription)
{
    auto sent = sendAuthorizedPut(endpoint(teamId) + QLatin1Char('/') + pathSegment(subscriptionId), std::move(subscription));
    const HttpAnswer answer = co_await std::move(sent);
    co_return ReportSubscription::fromMap(unwrap(AnswerReader::handleResponse(answer)));
}

QCoro::Task<void> ReportSubscriptionServerService::deleteSubscription(QString teamId, QString subscriptionId)
{
    auto sent = sendAuthorizedDelete(endpoint(teamId) + QLatin1Char('/') + pathSegment(subscriptionId));
    const HttpAnswer answer = co_await std::move(sent);
    // The returned value is dropped, so the caller learns only that the call finished or threw.
    AnswerReader::handleRawResponse(answer);
}

QCoro::Task<bool> ReportSubscriptionServerService::sendTest(QString teamId, QString subscriptionId)
{
    auto sent = sendAuthorizedPost(endpoint(teamId) + QLatin1Char('/') + pathSegment(subscriptionId) + QStringLiteral("/send-test"),
                                   Json::object());
    const HttpAnswer answer = co_await std::move(sent);
    co_return okIsTrue(AnswerReader::handleResponse(answer));
}

QCoro::Task<bool> ReportSubscriptionServerService::testSlack(QString teamId, QString webhookUrl)
{
    // No subscription id is involved: the webhook URL travels in the body, so it need not belong
    // to a saved subscription.
    Json body = Json::object();
    body["slackWebhookUrl"] = toJson(webhookUrl);
    auto sent = sendAuthorizedPost(endpoint(teamId) + QStringLiteral("/test-slack"), std::move(body));
    const HttpAnswer answer = co_await std::move(sent);
    co_return okIsTrue(AnswerReader::handleResponse(answer));
}
