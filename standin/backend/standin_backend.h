#pragma once

#include "backend/standin_http.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace standin {

// The backend's REST API under "/api/v1", in memory. Every request needs a valid ID token of the
// Firebase Auth emulator for the configured project (401 otherwise). Team data is scoped by the
// team in the path or, for the resources without one, by the "X-Team-Id" header; a user who is
// not a member of that team gets 403, a viewer's changes get 403, a missing record 404; every
// error answer is a JSON object with a "message". Answers use snake_case keys.
class StandinBackend : public QObject {
    Q_OBJECT
public:
    explicit StandinBackend(QString projectId = QStringLiteral("demo-tallyfox"), QObject *parent = nullptr);
    ~StandinBackend() override;

    bool listen(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const;
    // "http://127.0.0.1:<port>" (the origin; the API lies under "/api/v1").
    QString origin() const;
    QString projectId() const;

    // The clock used for token expiry and record times (Unix seconds); the system clock by default.
    void setClock(std::function<std::int64_t()> nowSeconds);

    // Answers one request (what the server does for each request it receives).
    HttpReply handle(const HttpRequest &request);
    // Called after every answer, with the request and its answer (the sandbox seeds a demo team
    // after the first sign-in).
    std::function<void(const HttpRequest &, const HttpReply &)> onAnswered;

    // Every request answered, in the order received, with its answer's status.
    struct LoggedRequest {
        QByteArray method;
        QByteArray path; // as requested, without the query
        QByteArray body;
        int status = 0;
    };
    const QList<LoggedRequest> &requestLog() const { return m_log; }
    void clearRequestLog() { m_log.clear(); }

private:
    HttpReply answer(const HttpRequest &request);

    struct Impl;
    std::unique_ptr<Impl> d;
    HttpServer *m_server;
    QList<LoggedRequest> m_log;
};

} // namespace standin
