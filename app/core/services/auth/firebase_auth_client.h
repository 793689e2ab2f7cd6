#pragma once

#include "services/auth/firebase_auth.h"
#include "services/auth/firebase_options.h"
#include "services/auth/secret_store.h"
#include "services/network/http_exchange.h"
#include "utils/json.h"

#include <QUrl>
#include <chrono>
#include <exception>
#include <memory>

// Firebase Authentication over its public REST API (Identity Toolkit and Secure Token), against
// the cloud or the Auth emulator. Keeps the session (user data and refresh token) in a
// SecretStore between runs; the ID token lives in memory only. Tokens and passwords are never
// logged.
class FirebaseAuthClient final : public FirebaseAuth {
    Q_OBJECT
public:
    FirebaseAuthClient(FirebaseOptions options, std::shared_ptr<SecretStore> secrets,
                       QObject *parent = nullptr);
    ~FirebaseAuthClient() override;

    // The time-out of one request to the service, and the largest answer taken.
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};
    qint64 maxAnswerBytes = 1024 * 1024;
    // An ID token this close to its expiry is renewed before it is handed out.
    std::chrono::milliseconds tokenRefreshMargin{std::chrono::minutes(5)};

    const FirebaseOptions &options() const { return m_options; }

    // Restores the session kept by an earlier run, without asking the service; the token is
    // renewed when it is first needed. A store that cannot be read leaves nobody signed in.
    QCoro::Task<void> restoreSession();
    // Resolves once every pending change of the kept session has been written.
    QCoro::Task<void> waitForPersistence();

    std::optional<AuthUser> currentUser() const override;
    QCoro::Task<AuthUser> signInWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString email, QString password) override;
    QCoro::Task<void> signOut() override;
    QCoro::Task<void> reload() override;
    QCoro::Task<std::optional<QString>> getIdToken(bool forceRefresh) override;
    QCoro::Task<void> sendEmailVerification() override;
    QCoro::Task<void> sendPasswordResetEmail(QString email) override;
    QCoro::Task<void> updateDisplayName(QString displayName) override;
    QCoro::Task<void> reauthenticateWithPassword(QString email, QString password) override;
    QCoro::Task<void> updatePassword(QString newPassword) override;
    QCoro::Task<void> deleteUser() override;

    // The key under which the session is kept: one per project, so that the emulator's demo
    // sessions and the cloud's never mix.
    QString sessionKey() const;

signals:
    void persistenceIdle();
    void tokenRefreshFinished();

private:
    struct Session {
        AuthUser user;
        QString idToken;      // empty until first obtained after a restore
        QString refreshToken;
        std::int64_t expiresAtMicros = 0;
    };

    QUrl serviceUrl(const QString &host, const QString &path) const;
    QUrl identityToolkitUrl(const QString &method) const;
    QUrl secureTokenUrl() const;
    QCoro::Task<Json> postJson(QUrl url, Json body);
    QCoro::Task<Json> postForm(QUrl url, QByteArray body);
    QCoro::Task<Json> send(QUrl url, QByteArray body, QByteArray contentType);
    // Calls `method` as the signed-in user: `fields` go with the user's fresh ID token. Empty
    // when the client went away or the session changed (signed out, someone else signed in)
    // while the call ran; otherwise the caller, resumed at once, finds the same session.
    QCoro::Task<std::optional<Json>> postAsUser(QString method, Json fields);

    void startSession(const Json &answer, const QString &fallbackEmail);
    void applyTokens(const QString &idToken, const QString &refreshToken, const Json &expiresIn);
    void applyAnswerTokens(const Json &answer);
    void endSession();
    QCoro::Task<QString> freshIdToken();
    std::optional<QString> currentIdToken() const;
    QCoro::Task<void> refreshTokens(quint64 generation);
    // Ends the session `generation` when the service's error `code` says its credential is no
    // longer any good.
    void endRevokedSession(quint64 generation, const QString &code);
    void schedulePersist();
    QCoro::Task<void> persistLoop();
    std::optional<QString> sessionBlob() const;

    FirebaseOptions m_options;
    std::shared_ptr<SecretStore> m_secrets;
    // Ends the requests still out when the client goes.
    std::shared_ptr<HttpExchange::Cancel> m_requests = std::make_shared<HttpExchange::Cancel>();
    std::optional<Session> m_session;
    quint64 m_generation = 0;   // grows at every sign-in and sign-out
    bool m_refreshing = false;
    std::exception_ptr m_lastRefreshError;
    bool m_persistPending = false;
    bool m_persisting = false;
};
