#pragma once

#include "services/auth/firebase_auth.h"

#include <QStringList>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace testkit {

// A scripted sign-in service. Every operation is recorded in `calls`; `failNext` makes the next
// call of the named operation throw the given error. Users are kept in `accounts`.
class FakeFirebaseAuth final : public FirebaseAuth {
    Q_OBJECT
public:
    struct Account {
        QString password;
        AuthUser user;
    };

    std::optional<AuthUser> currentUser() const override { return m_user; }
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

    // Signs the user in directly (no call recorded) and reports the change.
    void setSignedIn(std::optional<AuthUser> user);
    // Marks an account verified, as a click on the link in another application would.
    void markVerified(const QString &email);

    // After a created account, when the signed-in state is reported: at once (none), after a
    // delay on the time source, or never (std::chrono::milliseconds::max()).
    std::optional<std::chrono::milliseconds> reportCreatedUserAfter;
    // How long each call takes on the time source (zero: completes at once).
    std::chrono::milliseconds latency{0};
    // A hook run by reload (for instance to hold it up).
    std::function<QCoro::Task<void>()> onReload;
    // The ID token of the signed-in user (an emulator-style token for a stand-in backend);
    // "token-of-" and the uid when unset.
    std::function<QString(const AuthUser &)> idToken;

    void failNext(const QString &operation, std::exception_ptr error);
    QStringList calls;
    QMap<QString, Account> accounts;
    QStringList verificationMailsTo;
    QStringList resetMailsTo;

private:
    QCoro::Task<void> step(QString operation);
    std::optional<AuthUser> m_user;
    QMap<QString, std::exception_ptr> m_failures;
};

} // namespace testkit
