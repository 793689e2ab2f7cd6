#pragma once

#include "services/server_communication/base_server_service.h"

// Scheduled rank reports of a team ("teams/<team>/report-subscriptions").
class ReportSubscriptionServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // Subscription maps (ReportSubscription); accepts a bare array or one wrapped under "data".
    QCoro::Task<JsonList> getAll(QString teamId);
    QCoro::Task<Json> create(QString teamId, Json subscription);
    QCoro::Task<Json> update(QString teamId, QString subscriptionId, Json subscription);
    QCoro::Task<void> deleteSubscription(QString teamId, QString subscriptionId);
    // True exactly when the backend answered "ok": true.
    QCoro::Task<bool> sendTest(QString teamId, QString subscriptionId);
    QCoro::Task<bool> testSlack(QString teamId, QString webhookUrl);

private:
    static QString endpoint(const QString &teamId);
    static Json unwrap(Json map);
};
