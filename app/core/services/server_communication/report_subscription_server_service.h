#pragma once

#include "data/report_subscription.h"
#include "services/server_communication/base_server_service.h"

#include <QList>

// Scheduled rank reports of a team ("teams/<team>/report-subscriptions").
class ReportSubscriptionServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // The team's subscriptions; accepts a bare array or one wrapped under "data", and passes over
    // elements that are no maps. A map that is no subscription fails the call
    // (RecordParseException).
    QCoro::Task<QList<ReportSubscription>> getAll(QString teamId);
    // The subscription as saved (the answer's object, or the one under "data").
    QCoro::Task<ReportSubscription> create(QString teamId, Json subscription);
    QCoro::Task<ReportSubscription> update(QString teamId, QString subscriptionId, Json subscription);
    QCoro::Task<void> deleteSubscription(QString teamId, QString subscriptionId);
    // True exactly when the backend answered "ok": true.
    QCoro::Task<bool> sendTest(QString teamId, QString subscriptionId);
    QCoro::Task<bool> testSlack(QString teamId, QString webhookUrl);

private:
    static QString endpoint(const QString &teamId);
    static Json unwrap(Json map);
};
