/*
 * Plays a sign-in service from a map of accounts and one current user. Every service operation
 * first awaits `step`, which records the name, waits out the latency and throws a planned failure,
 * so nothing in the accounts or the signed-in state has changed when such a failure arrives. The
 * current user is a copy of the account's user, not a reference to it, so changes have to be
 * carried between the two. Changes of who is signed in go through `setSignedIn`, which emits the
 * signal.
 */
#include "fake_firebase_auth.h"

#include "services/auth/firebase_exception.h"
#include "utils/detached.h"
#include "utils/time_source.h"

#include <QPointer>

namespace testkit {

void FakeFirebaseAuth::failNext(const QString &operation, std::exception_ptr error)
{
    // One failure is held per operation name; a second call before it is used replaces the first.
    m_failures.insert(operation, std::move(error));
}

QCoro::Task<void> FakeFirebaseAuth::step(QString operation)
{
    calls << operation;
    if (latency.count() > 0) {
        auto wait = TimeSource::instance().sleep(latency);
        co_await std::move(wait);
    }
    // The check comes after the wait, so a failure planned while a slow call is pending still hits
    // that call. Taking it out of the map lets the next call of the same name succeed.
    if (m_failures.contains(operation)) {
        std::exception_ptr error = m_failures.take(operation);
        std::rethrow_exception(error);
    }
}

void FakeFirebaseAuth::setSignedIn(std::optional<AuthUser> user)
{
    // The user is stored before the signal, so a slot that asks for `currentUser` sees the new
    // state. The signal is sent even if the value is the same as before.
    m_user = std::move(user);
    emit authStateChanged();
}

void FakeFirebaseAuth::markVerified(const QString &email)
{
    // Indexing a QMap with an unknown key would insert an empty account, hence the check. The
    // signed-in copy keeps its old flag until `reload` fetches this one.
    if (accounts.contains(email)) {
        accounts[email].user.emailVerified = true;
    }
}

QCoro::Task<AuthUser> FakeFirebaseAuth::signInWithEmailAndPassword(QString email, QString password)
{
    auto s = step(QStringLiteral("signIn"));
    co_await std::move(s);
    if (!accounts.contains(email)) {
        throw FirebaseAuthException(QStringLiteral("user-not-found"));
    }
    if (accounts[email].password != password) {
        throw FirebaseAuthException(QStringLiteral("wrong-password"));
    }
    setSignedIn(accounts[email].user);
    // A copy: QCoro 0.8 moves from an lvalue given to co_return.
    const AuthUser signedIn = *m_user;
    co_return signedIn;
}

QCoro::Task<AuthUser> FakeFirebaseAuth::createUserWithEmailAndPassword(QString email, QString password)
{
    auto s = step(QStringLiteral("createUser"));
    co_await std::move(s);
    if (accounts.contains(email)) {
        throw FirebaseAuthException(QStringLiteral("email-already-in-use"));
    }
    AuthUser user;
    // The number is the count of stored accounts plus one: with two accounts present, the new one
    // gets "uid-3".
    user.uid = QStringLiteral("uid-%1").arg(accounts.size() + 1);
    user.email = email;
    // The account is stored before any report, so signing in with it works even when the creation
    // is never reported.
    accounts.insert(email, Account{password, user});
    if (!reportCreatedUserAfter) {
        setSignedIn(user);
    } else if (*reportCreatedUserAfter != std::chrono::milliseconds::max()) {
        // The lambda captures nothing and takes parameters instead, because parameters are kept in
        // the coroutine frame while captures would go with the lambda object. The QPointer turns
        // null if the fake is destroyed during the wait.
        auto later = [](QPointer<FakeFirebaseAuth> self, AuthUser created, std::chrono::milliseconds after) -> QCoro::Task<void> {
            auto wait = TimeSource::instance().sleep(after);
            co_await std::move(wait);
            if (self) {
                self->setSignedIn(created);
            }
        };
        spawnDetached(later(QPointer<FakeFirebaseAuth>(this), user, *reportCreatedUserAfter));
    }
    co_return user;
}

QCoro::Task<void> FakeFirebaseAuth::signOut()
{
    auto s = step(QStringLiteral("signOut"));
    co_await std::move(s);
    // Signing out with nobody signed in is recorded but sends no signal, unlike `deleteUser`,
    // which reports in either case.
    if (m_user) {
        setSignedIn(std::nullopt);
    }
}

QCoro::Task<void> FakeFirebaseAuth::reload()
{
    auto s = step(QStringLiteral("reload"));
    co_await std::move(s);
    // The hook runs before the user is checked, so a hook that signs the user out makes this
    // reload fail with "no-current-user".
    if (onReload) {
        auto hook = onReload();
        co_await std::move(hook);
    }
    if (!m_user) {
        throw FirebaseAuthException(QStringLiteral("no-current-user"));
    }
    if (m_user->email && accounts.contains(*m_user->email)) {
        // Only the verified flag is copied, and no signal is sent; callers have to read
        // `currentUser` again.
        m_user->emailVerified = accounts[*m_user->email].user.emailVerified;
    }
}

QCoro::Task<std::optional<QString>> FakeFirebaseAuth::getIdToken(bool)
{
    auto s = step(QStringLiteral("getIdToken"));
    co_await std::move(s);
    // Having no user is an empty result here, not an exception as in `reload`.
    if (!m_user) {
        co_return std::nullopt;
    }
    if (idToken) {
        co_return idToken(*m_user);
    }
    co_return QStringLiteral("token-of-") + m_user->uid;
}

QCoro::Task<void> FakeFirebaseAuth::sendEmailVerification()
{
    auto s = step(QStringLiteral("sendEmailVerification"));
    co_await std::move(s);
    if (!m_user) {
        throw FirebaseAuthException(QStringLiteral("no-current-user"));
    }
    verificationMailsTo << m_user->email.value_or(QString());
}

QCoro::Task<void> FakeFirebaseAuth::sendPasswordResetEmail(QString email)
{
    auto s = step(QStringLiteral("sendPasswordResetEmail"));
    co_await std::move(s);
    if (!accounts.contains(email)) {
        throw FirebaseAuthException(QStringLiteral("user-not-found"));
    }
    resetMailsTo << email;
}

QCoro::Task<void> FakeFirebaseAuth::updateDisplayName(QString displayName)
{
    auto s = step(QStringLiteral("updateDisplayName"));
    co_await std::move(s);
    if (!m_user) {
        throw FirebaseAuthException(QStringLiteral("no-current-user"));
    }
    m_user->displayName = displayName;
    if (m_user->email && accounts.contains(*m_user->email)) {
        accounts[*m_user->email].user.displayName = displayName;
    }
}

QCoro::Task<void> FakeFirebaseAuth::reauthenticateWithPassword(QString email, QString password)
{
    auto s = step(QStringLiteral("reauthenticate"));
    co_await std::move(s);
    // An unknown address and a wrong password give the same code. The address is looked up among
    // the accounts and is not compared with the current user.
    if (!accounts.contains(email) || accounts[email].password != password) {
        throw FirebaseAuthException(QStringLiteral("wrong-password"));
    }
}

QCoro::Task<void> FakeFirebaseAuth::updatePassword(QString newPassword)
{
    auto s = step(QStringLiteral("updatePassword"));
    co_await std::move(s);
    if (m_user && m_user->email && accounts.contains(*m_user->email)) {
        accounts[*m_user->email].password = newPassword;
    }
}

QCoro::Task<void> FakeFirebaseAuth::deleteUser()
{
    auto s = step(QStringLiteral("deleteUser"));
    co_await std::move(s);
    // The account is removed first, because its key comes from the user that the last step clears.
    if (m_user && m_user->email) {
        accounts.remove(*m_user->email);
    }
    setSignedIn(std::nullopt);
}

} // namespace testkit
