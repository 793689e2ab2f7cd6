#pragma once

#include "services/server_communication/auth_token_provider.h"
#include "services/server_communication/request_failure_reporter.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace testkit {

// A session for the backend client: a fixed token (or none) and an active team (or none).
class FakeAuthTokenProvider final : public AuthTokenProvider {
public:
    std::optional<QString> token;
    std::optional<QString> teamId;
    int tokenRequests = 0;
    mutable int teamReads = 0;

    QCoro::Task<std::optional<QString>> getIdToken() override;
    std::optional<QString> activeTeamId() const override;
};

// Records what the backend client reports; installed for its lifetime.
class RecordingFailureReporter final : public RequestFailureReporter {
public:
    RecordingFailureReporter();
    ~RecordingFailureReporter() override;

    struct Entry {
        QString kind;   // "server", "parse" or "request"
        QString detail; // "500 GET /api/v1/x", the parse label, or "GET path <what()>"
    };
    QList<Entry> entries;
    int count(const QString &kind) const;

    void serverError(int status, const QString &method, const QString &path) override;
    void parseError(std::exception_ptr error, const QString &label) override;
    void requestFailure(std::exception_ptr error, const QString &method, const QString &path) override;
};

} // namespace testkit
