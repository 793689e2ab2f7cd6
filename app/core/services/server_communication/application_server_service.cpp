/*
 * Sends one PATCH with an application's name and, when given, its icon address. Keys are camelCase
 * here; sendAuthorizedPatch converts them.
 */
#include "services/server_communication/application_server_service.h"

QCoro::Task<void> ApplicationServerService::updateMetadata(QString applicationId, QString appName, std::optional<QString> iconUrl)
{
    Json body = Json::object();
    body["appName"] = toJson(appName);
    // Without an icon the key is left out, not sent as null.
    if (iconUrl) {
        body["iconUrl"] = toJson(*iconUrl);
    }
    auto sent = sendAuthorizedPatch(QStringLiteral("applications/") + pathSegment(applicationId) + QStringLiteral("/metadata"),
                                    std::move(body));
    const HttpAnswer answer = co_await std::move(sent);
    AnswerReader::handleResponse(answer);
}
