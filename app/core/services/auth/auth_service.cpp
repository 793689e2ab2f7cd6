/*
 * Carries out the account actions by passing them to the default app's FirebaseAuth and awaiting
 * the answer, and keeps the active team id in memory and in the preference store. With no
 * signed-in user, some actions return quietly while others throw. Registration is the one action
 * with a wait of its own, in which an auth-state signal races a timer. The stored team id is
 * visible only after loadActiveTeamId has run, and both logout and account deletion clear it.
 */
#include "services/auth/auth_service.h"
#include "services/network/network_exceptions.h"

#include "services/auth/firebase_app.h"
#include "services/auth/firebase_exception.h"
#include "utils/detached.h"
#include "utils/preference_keys.h"
#include "utils/preference_store.h"
#include "utils/time_source.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <memory>

namespace {

// For actions that need the app but not a signed-in user; it turns a missing app into an exception
// instead of a null dereference.
FirebaseAuth &requireAuth()
{
    FirebaseAuth *auth = FirebaseApp::auth();
    if (!auth) {
        throw FirebaseException(QStringLiteral("core"), QStringLiteral("no-app"),
                                QStringLiteral("No Firebase App '[DEFAULT]' has been created"));
    }
    return *auth;
}

std::optional<AuthUser> currentUser()
{
    FirebaseAuth *auth = FirebaseApp::auth();
    return auth ? auth->currentUser() : std::nullopt;
}

// Resolves with true at the first auth-state change that carries a user, or with false once
// the wait has passed on the time source.
class SignedInWaiter : public QObject {
    Q_OBJECT
public:
    explicit SignedInWaiter(FirebaseAuth *auth)
    {
        // Having the waiter as context ends the connection with it. A change that leaves no user,
        // such as a sign-out, is ignored and the wait goes on.
        connect(auth, &FirebaseAuth::authStateChanged, this, [this, auth] {
            if (auth->currentUser()) {
                finish(true);
            }
        });
    }
    // The first outcome wins: a timeout that comes after the sign-in is dropped. The flag is set
    // before the signal, so a receiver already sees done() as true.
    void finish(bool signedIn)
    {
        if (!m_done) {
            m_done = true;
            emit finished(signedIn);
        }
    }
    bool done() const { return m_done; }

signals:
    void finished(bool signedIn);

private:
    bool m_done = false;
};

// Registration may end and destroy the waiter before the time is up; the sleep still runs out,
// then finds a null pointer and does nothing.
QCoro::Task<void> expireAfter(QPointer<SignedInWaiter> waiter, std::chrono::milliseconds wait)
{
    auto sleep = TimeSource::instance().sleep(wait);
    co_await std::move(sleep);
    if (waiter) {
        waiter->finish(false);
    }
}

} // namespace

AuthService &AuthService::instance()
{
    static AuthService service;
    return service;
}

QCoro::Task<AuthUser> AuthService::login(QString email, QString password)
{
    auto task = requireAuth().signInWithEmailAndPassword(std::move(email), std::move(password));
    co_return co_await std::move(task);
}

QCoro::Task<void> AuthService::registerUser(QString email, QString password)
{
    FirebaseAuth &auth = requireAuth();
    QPointer<FirebaseAuth> guard(&auth);
    // Listen before creating, so that a report arriving with the creation is not missed.
    auto waiter = std::make_unique<SignedInWaiter>(&auth);
    auto create = auth.createUserWithEmailAndPassword(std::move(email), std::move(password));
    co_await std::move(create);
    // When the user is already signed in at this point, no timer is started. The guard is null if
    // the authentication object was destroyed during the creation.
    if (guard && guard->currentUser()) {
        co_return;
    }
    // The timer starts only now, so registerWait does not include the time the creation took.
    if (!waiter->done()) {
        spawnDetached(expireAfter(QPointer<SignedInWaiter>(waiter.get()), registerWait), [](std::exception_ptr) {});
    }
    bool signedIn = false;
    // Checked again because the timer may have finished the waiter while it was being started.
    // Awaiting a signal that has already been emitted would never resume.
    if (waiter->done()) {
        // done() does not tell which outcome came first, so the current user decides.
        signedIn = guard && guard->currentUser();
    } else {
        auto finished = qCoro(waiter.get(), &SignedInWaiter::finished);
        signedIn = co_await std::move(finished);
    }
    if (!signedIn) {
        throw TimeoutException(QStringLiteral("The new account was not signed in within the waiting time"));
    }
}

QCoro::Task<void> AuthService::updateDisplayName(QString name)
{
    FirebaseAuth *auth = FirebaseApp::auth();
    if (!auth || !auth->currentUser()) {
        co_return;
    }
    QPointer<FirebaseAuth> guard(auth);
    auto task = auth->updateDisplayName(std::move(name));
    co_await std::move(task);
    // The sign-in service keeps the ID token it had: renew it, so that the backend (which reads
    // the name from the token, as the registration's sync does next) sees the new name.
    if (guard && guard->currentUser()) {
        // True forces a new token even though the present one has not expired.
        auto renew = guard->getIdToken(true);
        co_await std::move(renew);
    }
}

QCoro::Task<void> AuthService::sendVerificationEmail()
{
    FirebaseAuth *auth = FirebaseApp::auth();
    if (!auth || !auth->currentUser()) {
        co_return;
    }
    auto task = auth->sendEmailVerification();
    co_await std::move(task);
}

// Reloads first, because the address is confirmed outside the application and the local user data
// would still say unverified. The answer is then read from the refreshed user, and is false if
// there is none by then.
QCoro::Task<bool> AuthService::checkEmailVerified()
{
    FirebaseAuth *auth = FirebaseApp::auth();
    if (!auth || !auth->currentUser()) {
        co_return false;
    }
    auto reload = auth->reload();
    co_await std::move(reload);
    co_return isEmailVerified();
}

bool AuthService::isEmailVerified() const
{
    const auto user = currentUser();
    return user && user->emailVerified;
}

bool AuthService::isLoggedIn() const
{
    return currentUser().has_value();
}

// Empty both without a user and for a user who has no e-mail address.
std::optional<QString> AuthService::currentUserEmail() const
{
    const auto user = currentUser();
    return user ? user->email : std::nullopt;
}

std::optional<QString> AuthService::currentUserId() const
{
    const auto user = currentUser();
    return user ? std::optional<QString>(user->uid) : std::nullopt;
}

QCoro::Task<std::optional<QString>> AuthService::getIdToken()
{
    FirebaseAuth *auth = FirebaseApp::auth();
    if (!auth || !auth->currentUser()) {
        co_return std::nullopt;
    }
    // False accepts the token already held as long as it has not expired.
    auto task = auth->getIdToken(false);
    co_return co_await std::move(task);
}

QCoro::Task<void> AuthService::sendPasswordResetEmail(QString email)
{
    auto task = requireAuth().sendPasswordResetEmail(std::move(email));
    co_await std::move(task);
}

QCoro::Task<void> AuthService::reauthenticate(QString password)
{
    FirebaseAuth *auth = FirebaseApp::auth();
    const auto user = auth ? auth->currentUser() : std::nullopt;
    if (!user || !user->email) {
        throw AuthStateException("Not logged in");
    }
    auto again = auth->reauthenticateWithPassword(*user->email, std::move(password));
    co_await std::move(again);
}

// The current password is checked first: if that throws, the new one is never sent. The guard
// covers the authentication object going away during that wait.
QCoro::Task<void> AuthService::changePassword(QString currentPassword, QString newPassword)
{
    QPointer<FirebaseAuth> guard(FirebaseApp::auth());
    auto again = reauthenticate(std::move(currentPassword));
    co_await std::move(again);
    if (!guard) {
        throw AuthStateException("Not logged in");
    }
    auto update = guard->updatePassword(std::move(newPassword));
    co_await std::move(update);
}

// Clears the memory copy even when there is no preference store.
void AuthService::clearActiveTeamId()
{
    m_activeTeamId.reset();
    if (PreferenceStore *store = PreferenceStore::instance()) {
        store->remove(prefkeys::activeTeamId);
    }
}

// The team id is cleared only after the sign-out succeeds; if that throws, the id stays.
QCoro::Task<void> AuthService::logout()
{
    auto signOut = requireAuth().signOut();
    co_await std::move(signOut);
    clearActiveTeamId();
}

// Unlike logout, clears the team id first, so that it is gone even if the sign-out fails. A
// missing app is swallowed too, as requireAuth runs inside the try.
QCoro::Task<void> AuthService::deleteAccount()
{
    clearActiveTeamId();
    try {
        auto signOut = requireAuth().signOut();
        co_await std::move(signOut);
    } catch (...) {
        // The account is already gone at the backend; a failed local sign-out changes nothing.
    }
}

// Replaces the id in memory with the stored one, or with none when there is no store.
QCoro::Task<void> AuthService::loadActiveTeamId()
{
    PreferenceStore *store = PreferenceStore::instance();
    m_activeTeamId = store ? store->getString(prefkeys::activeTeamId) : std::nullopt;
    co_return;
}

// Without a store the id still applies, but only until the process ends.
QCoro::Task<void> AuthService::setActiveTeamId(QString teamId)
{
    m_activeTeamId = teamId;
    if (PreferenceStore *store = PreferenceStore::instance()) {
        store->setString(prefkeys::activeTeamId, teamId);
    }
    co_return;
}

#include "auth_service.moc"
