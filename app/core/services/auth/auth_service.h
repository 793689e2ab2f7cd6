#pragma once

#include "services/auth/firebase_auth.h"
#include "services/server_communication/auth_token_provider.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>

// A failure of AuthService itself (not of the sign-in service): "Not logged in".
class AuthStateException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The application's one front to Firebase Authentication and the keeper of the active team id.
// Keeps no copy of the user: every call asks the default app's authentication (FirebaseApp)
// for the current user at the moment it runs. Errors of the sign-in service reach the caller
// unchanged (FirebaseAuthException).
class AuthService final : public AuthTokenProvider {
public:
    static AuthService &instance();

    // How long `registerUser` waits for the signed-in state after creating the account.
    std::chrono::milliseconds registerWait{std::chrono::seconds(5)};

    // Signs in with e-mail and password; the result is the signed-in user.
    QCoro::Task<AuthUser> login(QString email, QString password);
    // Creates the account (which signs it in) and waits, at most `registerWait`, until the
    // sign-in service reports a signed-in user; then fails with TimeoutException.
    // (Named `register` where C++ allows it.)
    QCoro::Task<void> registerUser(QString email, QString password);
    QCoro::Task<void> updateDisplayName(QString name);
    QCoro::Task<void> sendVerificationEmail();
    QCoro::Task<bool> checkEmailVerified();
    bool isEmailVerified() const;
    bool isLoggedIn() const;
    std::optional<QString> currentUserEmail() const;
    // The signed-in user's id, or none (crash reporting's user).
    std::optional<QString> currentUserId() const;
    QCoro::Task<std::optional<QString>> getIdToken() override;
    QCoro::Task<void> sendPasswordResetEmail(QString email);
    // Signs the current user in again with their e-mail address and this password, so that the
    // next ID token is a fresh one (what account deletion asks for). A wrong password fails with
    // the sign-in service's "wrong-password" or "invalid-credential"; "Not logged in" without a
    // user that has an e-mail address.
    QCoro::Task<void> reauthenticate(QString password);
    QCoro::Task<void> changePassword(QString currentPassword, QString newPassword);
    QCoro::Task<void> logout();
    QCoro::Task<void> deleteAccount();
    QCoro::Task<void> loadActiveTeamId();
    QCoro::Task<void> setActiveTeamId(QString teamId);

    std::optional<QString> activeTeamId() const override { return m_activeTeamId; }

private:
    AuthService() = default;
    void clearActiveTeamId();

    std::optional<QString> m_activeTeamId;
};
