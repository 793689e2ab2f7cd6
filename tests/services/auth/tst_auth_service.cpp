// AuthService over a scripted sign-in service: the waits of registration, the active team id
// and its preference around sign-out, and the getters without a user.
#include "services/auth/auth_service.h"
#include "services/network/network_exceptions.h"
#include "services/auth/firebase_app.h"
#include "services/auth/firebase_exception.h"
#include "support/await.h"
#include "support/fake_firebase_auth.h"
#include "support/in_memory_preference_store.h"
#include "support/virtual_clock.h"

#include <QTest>

using namespace testkit;
using namespace std::chrono_literals;

// Drives the process-wide AuthService against a fake sign-in backend, an in-memory preference
// store and a virtual clock, so waits of several seconds pass without real delay. Because the
// service outlives each test, init installs fresh doubles and then reloads the active team id,
// which drops what the previous test left in memory. Most tests await a service call directly;
// registration goes through runAdvancing, which alternates event processing with clock steps.
// Results are then checked through the service's getters, the fake's accounts and call log, and
// the preference store.
class AuthServiceTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<FakeFirebaseAuth> auth;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<ScopedTimeSource> scopedClock;
    std::unique_ptr<ScopedPreferenceStore> prefs;
    // The same object serves every test, so state it holds in memory survives cleanup and has to
    // be reset through its own methods in init.
    AuthService &service = AuthService::instance();

    // Runs a task while advancing the virtual clock in steps, until it finishes.
    template <typename T>
    T runAdvancing(QCoro::Task<T> task, std::chrono::milliseconds step, int steps, int *stepsTaken = nullptr)
    {
        bool done = false;
        std::exception_ptr error;
        // The task is moved into the runner's own parameter so that it lives as long as the
        // coroutine does. The two references point at locals of runAdvancing.
        auto runner = [](QCoro::Task<T> inner, bool &finished, std::exception_ptr &failure) -> QCoro::Task<void> {
            try {
                co_await std::move(inner);
            } catch (...) {
                // The exception is carried out as a pointer and rethrown after the loop, so
                // callers can catch the original type, such as TimeoutException.
                failure = std::current_exception();
            }
            finished = true;
        };
        // QCoro starts a coroutine at once, so a task that never has to wait is already done here
        // and the loop takes no step.
        auto running = runner(std::move(task), done, error);
        int taken = 0;
        // Events are processed before each step so that work already due finishes without moving
        // the clock, which keeps the measured wait free of a needless extra step. The step limit
        // bounds the loop: 20 steps of 500 ms give a task ten virtual seconds.
        while (!done && taken < steps) {
            QCoreApplication::processEvents();
            if (done) {
                break;
            }
            clock->advance(step);
            ++taken;
            QCoreApplication::processEvents();
        }
        if (stepsTaken) {
            *stepsTaken = taken;
        }
        if (!done) {
            throw std::runtime_error("task still running");
        }
        if (error) {
            std::rethrow_exception(error);
        }
        if constexpr (!std::is_void_v<T>) {
            return T{};
        }
    }

private slots:
    void init()
    {
        auth = std::make_unique<FakeFirebaseAuth>();
        // Only a raw pointer is handed over; the fixture keeps ownership and has to withdraw it
        // before the fake is destroyed.
        FirebaseApp::setAuthForTesting(auth.get());
        clock = std::make_unique<VirtualClock>();
        scopedClock = std::make_unique<ScopedTimeSource>(*clock);
        prefs = std::make_unique<ScopedPreferenceStore>();
        // Needs the fresh preference store to be in place already: loading from it replaces a team
        // id remembered from an earlier test with none.
        await(service.loadActiveTeamId());
    }

    void cleanup()
    {
        // A registration that was signed in early leaves its expiry sleeping; let it run out
        // rather than drop it with the clock.
        clock->advance(service.registerWait);
        // The pointer is withdrawn before the fake goes, and below the scoped time source goes
        // before the clock it refers to.
        FirebaseApp::setAuthForTesting(nullptr);
        auth.reset();
        scopedClock.reset();
        clock.reset();
        prefs.reset();
    }

    void withoutUserEverythingIsAbsent()
    {
        QVERIFY(!service.isLoggedIn());
        QVERIFY(!service.isEmailVerified());
        QCOMPARE(service.currentUserEmail(), std::optional<QString>());
        QCOMPARE(await(service.getIdToken()), std::optional<QString>());
        QCOMPARE(await(service.checkEmailVerified()), false);
        await(service.updateDisplayName(QStringLiteral("Ann")));
        await(service.sendVerificationEmail());
        // An empty log shows that the calls above returned early instead of asking the backend and
        // ignoring its answer. changePassword is the exception to this quiet behaviour: it throws.
        QVERIFY2(auth->calls.isEmpty(), qPrintable(auth->calls.join(',')));
        try {
            await(service.changePassword(QStringLiteral("a"), QStringLiteral("b")));
            QFAIL("changePassword without a user succeeded");
        } catch (const AuthStateException &error) {
            QCOMPARE(QString::fromLatin1(error.what()), QStringLiteral("Not logged in"));
        }
    }

    void registerWaitsForTheSignedInState_data()
    {
        QTest::addColumn<int>("reportAfterMs"); // -1: at once, -2: never
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<int>("secondsWaited");
        QTest::newRow("at once") << -1 << true << 0;
        QTest::newRow("two seconds later") << 2000 << true << 2;
        QTest::newRow("never") << -2 << false << 5;
    }

    void registerWaitsForTheSignedInState()
    {
        QFETCH(int, reportAfterMs);
        QFETCH(bool, succeeds);
        QFETCH(int, secondsWaited);
        // The value -1 matches neither branch and so leaves the fake's default delay in place.
        if (reportAfterMs == -2) {
            auth->reportCreatedUserAfter = std::chrono::milliseconds::max();
        } else if (reportAfterMs >= 0) {
            auth->reportCreatedUserAfter = std::chrono::milliseconds(reportAfterMs);
        }
        const std::int64_t start = clock->monotonicMillis();
        int steps = 0;
        bool failedWithTimeout = false;
        try {
            runAdvancing(service.registerUser(QStringLiteral("ann@example.com"), QStringLiteral("secret1")), 500ms, 20, &steps);
        } catch (const TimeoutException &) {
            failedWithTimeout = true;
        }
        QCOMPARE(failedWithTimeout, !succeeds);
        // Integer division after adding 499 tolerates one extra 500 ms step: 2000 and 2500 ms both
        // give 2, while 3000 ms gives 3.
        QCOMPARE((clock->monotonicMillis() - start + 499) / 1000, qint64(secondsWaited));
        QVERIFY(auth->accounts.contains(QStringLiteral("ann@example.com"))); // created in every case
        // After a timeout the account exists but nobody is signed in, so callers cannot take a
        // failed registration to mean that the address is still free.
        QCOMPARE(service.isLoggedIn(), succeeds);
    }

    void registrationErrorsPropagateUnchanged()
    {
        // The address is taken beforehand, so the backend's own error has to come through with its
        // type and code, without the clock being advanced.
        auth->accounts.insert(QStringLiteral("ann@example.com"), {QStringLiteral("x"), AuthUser{}});
        try {
            await(service.registerUser(QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
            QFAIL("registered twice");
        } catch (const FirebaseAuthException &error) {
            QCOMPARE(error.code(), QStringLiteral("email-already-in-use"));
        }
    }

    void checkEmailVerifiedReloadsTheUser()
    {
        auth->accounts.insert(QStringLiteral("ann@example.com"),
                              {QStringLiteral("secret1"), AuthUser{QStringLiteral("u1"), QStringLiteral("ann@example.com"), false, {}}});
        await(service.login(QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
        QCOMPARE(await(service.checkEmailVerified()), false);
        auth->markVerified(QStringLiteral("ann@example.com"));
        QVERIFY(!service.isEmailVerified()); // the held flag, not reloaded
        QCOMPARE(await(service.checkEmailVerified()), true);
        QVERIFY(service.isEmailVerified());
        // One reload for each checkEmailVerified; isEmailVerified only reads the held user and
        // adds none.
        QCOMPARE(auth->calls.count(QStringLiteral("reload")), 2);
    }

    void activeTeamIdAndSignOut()
    {
        await(service.setActiveTeamId(QStringLiteral("team-7")));
        QCOMPARE(service.activeTeamId(), std::optional<QString>(QStringLiteral("team-7")));
        QCOMPARE(prefs->store().getString(QStringLiteral("active_team_id")), std::optional<QString>(QStringLiteral("team-7")));

        // A failed sign-out leaves the id and the preference.
        auth->setSignedIn(AuthUser{QStringLiteral("u1"), QStringLiteral("ann@example.com"), true, {}});
        // The failure applies to the next signOut alone, which is why the second logout below
        // succeeds.
        auth->failNext(QStringLiteral("signOut"), std::make_exception_ptr(FirebaseAuthException(QStringLiteral("network-request-failed"))));
        QVERIFY_THROWS_EXCEPTION(FirebaseAuthException, await(service.logout()));
        QCOMPARE(service.activeTeamId(), std::optional<QString>(QStringLiteral("team-7")));
        QVERIFY(prefs->store().contains(QStringLiteral("active_team_id")));

        await(service.logout());
        QVERIFY(!service.isLoggedIn());
        QCOMPARE(service.activeTeamId(), std::optional<QString>());
        QVERIFY(!prefs->store().contains(QStringLiteral("active_team_id")));

        // A new start reads what was saved.
        await(service.setActiveTeamId(QStringLiteral("team-8")));
        await(service.loadActiveTeamId());
        QCOMPARE(service.activeTeamId(), std::optional<QString>(QStringLiteral("team-8")));
    }

    // Differs from logout: here a failing signOut is not reported to the caller, and the team id
    // is cleared from memory and preferences all the same.
    void deleteAccountClearsEvenWhenSignOutFails()
    {
        await(service.setActiveTeamId(QStringLiteral("team-7")));
        auth->setSignedIn(AuthUser{QStringLiteral("u1"), QStringLiteral("ann@example.com"), true, {}});
        auth->failNext(QStringLiteral("signOut"), std::make_exception_ptr(FirebaseAuthException(QStringLiteral("network-request-failed"))));
        await(service.deleteAccount());
        QCOMPARE(service.activeTeamId(), std::optional<QString>());
        QVERIFY(!prefs->store().contains(QStringLiteral("active_team_id")));
    }

    void loadWithoutSavedIdLeavesItAbsent()
    {
        await(service.setActiveTeamId(QStringLiteral("team-7")));
        // Emptied behind the service's back, so team-7 is still held in memory. Loading has to
        // overwrite it with none rather than keep the old value when nothing is found.
        prefs->store().clear();
        await(service.loadActiveTeamId());
        QCOMPARE(service.activeTeamId(), std::optional<QString>());
    }

    void changePasswordReauthenticatesFirst()
    {
        auth->accounts.insert(QStringLiteral("ann@example.com"),
                              {QStringLiteral("old-pass"), AuthUser{QStringLiteral("u1"), QStringLiteral("ann@example.com"), true, {}}});
        await(service.login(QStringLiteral("ann@example.com"), QStringLiteral("old-pass")));
        // A wrong current password stops the change at reauthentication, so the stored password
        // stays as it was.
        QVERIFY_THROWS_EXCEPTION(FirebaseAuthException, await(service.changePassword(QStringLiteral("bad"), QStringLiteral("new-pass"))));
        QCOMPARE(auth->accounts[QStringLiteral("ann@example.com")].password, QStringLiteral("old-pass"));
        await(service.changePassword(QStringLiteral("old-pass"), QStringLiteral("new-pass")));
        QCOMPARE(auth->accounts[QStringLiteral("ann@example.com")].password, QStringLiteral("new-pass"));
        // Only the last two entries are compared, because the login and the rejected attempt come
        // earlier in the log. Their order is the point: reauthenticate, then updatePassword.
        QCOMPARE(auth->calls.mid(auth->calls.size() - 2), QStringList({QStringLiteral("reauthenticate"), QStringLiteral("updatePassword")}));
    }

    void tokenForTheBackend()
    {
        auth->setSignedIn(AuthUser{QStringLiteral("u1"), QStringLiteral("ann@example.com"), true, {}});
        // Called through the interface to show that code knowing only AuthTokenProvider gets the
        // signed-in user's token.
        AuthTokenProvider &provider = service;
        QCOMPARE(await(provider.getIdToken()), std::optional<QString>(QStringLiteral("token-of-u1")));
    }
};

// Supplies main with a QCoreApplication, enough for event processing without a display. The moc
// include below is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(AuthServiceTest)
#include "tst_auth_service.moc"
