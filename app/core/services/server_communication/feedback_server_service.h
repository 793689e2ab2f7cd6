#pragma once

#include "services/server_communication/base_server_service.h"

// User feedback ("feedback").
class FeedbackServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // "<version>+<build>" of the running application, e.g. "1.0.1+3".
    static QString appVersion();

    // Sends {"message", "type", "appVersion"} as written (no key conversion). True exactly when
    // the backend answered "ok": true.
    QCoro::Task<bool> sendFeedback(QString message, QString feedbackType);
};
