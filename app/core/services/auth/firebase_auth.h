#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

// The signed-in user as the sign-in service reports it.
struct AuthUser {
    QString uid;
    std::optional<QString> email;
    bool emailVerified = false;
    std::optional<QString> displayName;
};

// The operations of Firebase Authentication (e-mail and password accounts) the application
// uses. Every failure of the service is a FirebaseAuthException carrying the SDK's text code.
// `FirebaseAuthClient` implements it over the REST API; tests may fake it.
class FirebaseAuth : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The signed-in user, or none; always the current state, never a copy kept by callers.
    virtual std::optional<AuthUser> currentUser() const = 0;

    virtual QCoro::Task<AuthUser> signInWithEmailAndPassword(QString email, QString password) = 0;
    virtual QCoro::Task<AuthUser> createUserWithEmailAndPassword(QString email, QString password) = 0;
    // Ends the session locally (and forgets the kept session).
    virtual QCoro::Task<void> signOut() = 0;
    // Reads the current user's data anew from the service ("no-current-user" without one).
    virtual QCoro::Task<void> reload() = 0;
    // The current user's ID token, renewed when it has expired or when forced; none without a user.
    virtual QCoro::Task<std::optional<QString>> getIdToken(bool forceRefresh) = 0;
    virtual QCoro::Task<void> sendEmailVerification() = 0;
    virtual QCoro::Task<void> sendPasswordResetEmail(QString email) = 0;
    virtual QCoro::Task<void> updateDisplayName(QString displayName) = 0;
    // Signs the current user in again with an e-mail/password credential ("user-mismatch" when
    // the credential belongs to someone else).
    virtual QCoro::Task<void> reauthenticateWithPassword(QString email, QString password) = 0;
    virtual QCoro::Task<void> updatePassword(QString newPassword) = 0;
    // Deletes the current user's account at the service, then signs out.
    virtual QCoro::Task<void> deleteUser() = 0;

signals:
    // After every sign-in and sign-out, and once a kept session has been restored.
    void authStateChanged();
};
