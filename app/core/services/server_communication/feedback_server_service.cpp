/*
 * Posts one feedback message together with the application's version and reduces the answer to a
 * yes or no.
 */
#include "services/server_communication/feedback_server_service.h"

QString FeedbackServerService::appVersion()
{
    // QStringLiteral needs both macros to expand to string literals.
    return QStringLiteral(TALLYFOX_VERSION) + QLatin1Char('+') + QStringLiteral(TALLYFOX_BUILD_NUMBER);
}

QCoro::Task<bool> FeedbackServerService::sendFeedback(QString message, QString feedbackType)
{
    Json body = Json::object();
    body["message"] = toJson(message);
    body["type"] = toJson(feedbackType);
    body["appVersion"] = toJson(appVersion());
    auto sent = sendAuthorizedPostRaw(QStringLiteral("feedback"), QByteArray::fromStdString(body.dump()));
    const HttpAnswer answer = co_await std::move(sent);
    const Json map = AnswerReader::handleResponse(answer);
    const auto it = map.find("ok");
    // The type check comes before get<bool>(), which throws on other types; "ok": 1 or "ok":
    // "true" therefore gives false.
    co_return it != map.end() && it->is_boolean() && it->get<bool>();
}
