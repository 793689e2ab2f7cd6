#pragma once

#include "backend/standin_http.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace standin {

// The backend's REST API under "/api/v1", in memory or kept in a SQLite file (openData). Every request needs a valid ID token of the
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

    // Deleting an account ("DELETE auth/me") asks for a caller who signed in with their
    // credentials at most this long ago (the token's auth_time); others get 401.
    static constexpr std::int64_t kRecentSignInSeconds = 5 * 60;
    // Deletes the sign-in account of the user whose account is being deleted, before any of
    // their data goes; gives the reason when it could not (the deletion then fails with 502 and
    // deletes nothing). Unset: only the backend's data is deleted.
    void setSignInAccountDeleter(std::function<std::optional<QString>(const QString &uid)> deleter);

    // The origin of the stand-in store server that serves the pictures now ("http://127.0.0.1:
    // <port>"). Picture addresses of a stand-in store server in the answers
    // ("http://127.0.0.1:<any port>/artwork/...", stored in an earlier run, whose server listened
    // elsewhere) name this origin, so they stay valid from one run to the next. Empty: answers
    // keep the addresses as stored.
    void setArtworkOrigin(const QString &origin) { m_artworkOrigin = origin.toUtf8(); }

    // Answers one request (what the server does for each request it receives).
    HttpReply handle(const HttpRequest &request);
    // Called after every answer, with the request and its answer (the sandbox seeds a demo team
    // after the first sign-in).
    std::function<void(const HttpRequest &, const HttpReply &)> onAnswered;

    // Keeps the data in the SQLite file at `path` (created when missing) from now on, in place of
    // memory alone: what the file holds is read now, and every answered request stores its
    // changes there in one transaction before the answer leaves. Gives the reason when the file
    // cannot be used (it is then left as it was, and the backend keeps to memory).
    std::optional<QString> openData(const QString &path);
    // Whether the data file held no data when it was opened (true in memory).
    bool dataIsNew() const { return m_dataIsNew; }
    // Runs `writes` (requests handed to handle()) and stores all their changes in one
    // transaction at its end.
    void inOneTransaction(const std::function<void()> &writes);

    // The latest requests answered, in the order received, each with its answer's status;
    // refused ones (401, 403) are not kept. Bodies longer than kLoggedBodyBytes are kept as a short view.
    struct LoggedRequest {
        QByteArray method;
        QByteArray path; // as requested, without the query
        QByteArray body;
        int status = 0;
    };
    static constexpr qsizetype kLoggedRequests = 2000;
    static constexpr qsizetype kLoggedBodyBytes = 1024;
    static constexpr qsizetype kLoggedBodyLimit = 8 * 1024;
    const QList<LoggedRequest> &requestLog() const { return m_log; }
    void clearRequestLog() { m_log.clear(); }

private:
    HttpReply answer(const HttpRequest &request);
    std::optional<QString> store();
    void log(const HttpRequest &request, const HttpReply &reply);

    struct Impl;
    std::unique_ptr<Impl> d;
    HttpServer *m_server;
    QList<LoggedRequest> m_log;
    bool m_dataIsNew = true;
    bool m_deferStore = false;
    QByteArray m_artworkOrigin;
};

} // namespace standin
