// The REST client against the Firebase Auth emulator (started by the ctest fixture).
#include "services/auth/firebase_auth_client.h"
#include "services/auth/firebase_exception.h"
#include "support/auth_emulator.h"
#include "support/auth_error_code.h"
#include "support/await.h"
#include "support/in_memory_secret_store.h"

#include <QSignalSpy>
#include <QTest>

using namespace testkit;

namespace {

// Ten characters, so registration accepts it, while the five of "12345" are refused further down
// as weak-password.
const QString kPassword = QStringLiteral("secret-123");

} // namespace

// One emulator object serves all the tests, so each test registers its own address from
// uniqueEmail() and does not depend on accounts another test left behind.
class FirebaseAuthEmulatorTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AuthEmulator> emulator;
    // Replaced before each test and handed to every client of that test, which is how a later
    // client can find the session an earlier one stored.
    std::shared_ptr<InMemorySecretStore> secrets;

    // Needs initTestCase() and init() to have run. A second call within one test stands for an
    // application restart: new client object, same stored secrets.
    std::unique_ptr<FirebaseAuthClient> newClient()
    {
        return std::make_unique<FirebaseAuthClient>(emulator->options(), secrets);
    }

private slots:
    void initTestCase()
    {
        emulator = std::make_unique<AuthEmulator>();
        if (!emulator->available()) {
            // QSKIP in initTestCase() skips all test functions of the class, so a machine without
            // the emulator reports a skip rather than failures.
            QSKIP(qPrintable(emulator->unavailableReason()));
        }
    }

    // A fresh store before each test function keeps a session saved by one test from being
    // restored in the next.
    void init() { secrets = std::make_shared<InMemorySecretStore>(); }

    void registerVerifyAndSignInAgain()
    {
        const QString email = uniqueEmail();
        auto client = newClient();
        // The spy has to be attached before the sign-up, or the first change would be missed.
        QSignalSpy changes(client.get(), &FirebaseAuth::authStateChanged);
        const AuthUser created = await(client->createUserWithEmailAndPassword(email, kPassword));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(created.email, std::optional<QString>(email));
        QVERIFY(client->currentUser());
        QVERIFY(!client->currentUser()->emailVerified);

        await(client->updateDisplayName(QStringLiteral("Ann Example")));
        await(client->sendEmailVerification());
        const Json codes = emulator->oobCodes(email, QStringLiteral("VERIFY_EMAIL"));
        QCOMPARE(codes.size(), std::size_t(1));

        // Sending the mail alone must not mark the address as verified. verifyEmail() then acts on
        // the emulator's side, and the following reload() brings the new state into currentUser().
        await(client->reload());
        QVERIFY(!client->currentUser()->emailVerified);
        QVERIFY(emulator->verifyEmail(email));
        await(client->reload());
        QVERIFY(client->currentUser()->emailVerified);
        QCOMPARE(client->currentUser()->displayName, std::optional<QString>(QStringLiteral("Ann Example")));

        await(client->signOut());
        QVERIFY(!client->currentUser());
        // Sign-up was change one and sign-out is change two, so the display name update, the mail
        // and both reloads in between emitted nothing.
        QCOMPARE(changes.count(), 2);
        const AuthUser again = await(client->signInWithEmailAndPassword(email, kPassword));
        QVERIFY(again.emailVerified);
        // The same uid shows that the second sign-in reached the existing account and did not
        // create another.
        QCOMPARE(again.uid, created.uid);
    }

    void signInAndRegistrationErrors()
    {
        const QString email = uniqueEmail();
        auto client = newClient();
        await(client->createUserWithEmailAndPassword(email, kPassword));
        await(client->signOut());

        // Either code passes, because Firebase gives the general invalid-credential when email
        // enumeration protection is on, and the specific one otherwise. The unknown address below
        // is treated the same way.
        const QString wrong = authErrorCode([&] { await(client->signInWithEmailAndPassword(email, QStringLiteral("nope-nope"))); });
        QVERIFY2(wrong == QLatin1String("wrong-password") || wrong == QLatin1String("invalid-credential"), qPrintable(wrong));
        const QString unknown = authErrorCode([&] { await(client->signInWithEmailAndPassword(uniqueEmail(), kPassword)); });
        QVERIFY2(unknown == QLatin1String("user-not-found") || unknown == QLatin1String("invalid-credential"), qPrintable(unknown));
        QCOMPARE(authErrorCode([&] { await(client->createUserWithEmailAndPassword(email, kPassword)); }),
                 QStringLiteral("email-already-in-use"));
        // Five characters, one below Firebase's minimum of six. The address is new, so
        // email-already-in-use cannot hide the password error.
        QCOMPARE(authErrorCode([&] { await(client->createUserWithEmailAndPassword(uniqueEmail(), QStringLiteral("12345"))); }),
                 QStringLiteral("weak-password"));
        QCOMPARE(authErrorCode([&] { await(client->createUserWithEmailAndPassword(QStringLiteral("not-an-address"), kPassword)); }),
                 QStringLiteral("invalid-email"));
        // The client was signed out before the five refused calls, so a user here would mean that
        // one of them opened a session.
        QVERIFY(!client->currentUser());
    }

    void disabledAccountCannotSignIn()
    {
        const QString email = uniqueEmail();
        auto client = newClient();
        const AuthUser user = await(client->createUserWithEmailAndPassword(email, kPassword));
        await(client->signOut());
        // The account is addressed by uid, not by email. The password used next is the right one,
        // so the disabled state alone explains the refusal.
        emulator->setDisabled(user.uid, true);
        QCOMPARE(authErrorCode([&] { await(client->signInWithEmailAndPassword(email, kPassword)); }), QStringLiteral("user-disabled"));
    }

    void passwordChangeNeedsTheCurrentPassword()
    {
        const QString email = uniqueEmail();
        const QString newPassword = QStringLiteral("another-456");
        auto client = newClient();
        await(client->createUserWithEmailAndPassword(email, kPassword));

        const QString wrong = authErrorCode([&] { await(client->reauthenticateWithPassword(email, QStringLiteral("nope-nope"))); });
        QVERIFY2(wrong == QLatin1String("wrong-password") || wrong == QLatin1String("invalid-credential"), qPrintable(wrong));
        QVERIFY(client->currentUser()); // a failed re-authentication keeps the session

        // Firebase wants a recent sign-in before it changes a password, so the successful
        // re-authentication comes directly before updatePassword().
        await(client->reauthenticateWithPassword(email, kPassword));
        await(client->updatePassword(newPassword));
        QVERIFY(await(client->getIdToken(true)).has_value()); // the renewed tokens still work
        await(client->signOut());

        // The old password must fail and the new one must work; checking just one of them would
        // not prove that the password was replaced.
        const QString old = authErrorCode([&] { await(client->signInWithEmailAndPassword(email, kPassword)); });
        QVERIFY2(old == QLatin1String("wrong-password") || old == QLatin1String("invalid-credential"), qPrintable(old));
        await(client->signInWithEmailAndPassword(email, newPassword));
        QVERIFY(client->currentUser());
    }

    void passwordResetMail()
    {
        const QString email = uniqueEmail();
        auto client = newClient();
        await(client->createUserWithEmailAndPassword(email, kPassword));
        await(client->signOut());
        // Sent while signed out: a reset has to work without a session.
        await(client->sendPasswordResetEmail(email));
        QCOMPARE(emulator->oobCodes(email, QStringLiteral("PASSWORD_RESET")).size(), std::size_t(1));
        QCOMPARE(authErrorCode([&] { await(client->sendPasswordResetEmail(uniqueEmail())); }), QStringLiteral("user-not-found"));
    }

    void sessionIsRestoredByANewClient()
    {
        const QString email = uniqueEmail();
        QString uid;
        {
            auto client = newClient();
            uid = await(client->createUserWithEmailAndPassword(email, kPassword)).uid;
            // The first client is destroyed at the end of this block, so the session must have
            // reached the store by then; otherwise the next client could find nothing to restore.
            await(client->waitForPersistence());
        }
        auto restored = newClient();
        await(restored->restoreSession());
        QVERIFY(restored->currentUser());
        QCOMPARE(restored->currentUser()->uid, uid);
        QVERIFY(await(restored->getIdToken(false)).has_value()); // renewed with the kept refresh token
        QVERIFY(emulator->verifyEmail(email) == false); // no code was sent yet
        await(restored->sendEmailVerification());
        QVERIFY(emulator->verifyEmail(email));
        await(restored->reload());
        QVERIFY(restored->currentUser()->emailVerified);

        // Signing out must also remove the stored session. A third client on the same store proves
        // it, as a check on this client would only cover its memory.
        await(restored->signOut());
        auto afterSignOut = newClient();
        await(afterSignOut->restoreSession());
        QVERIFY(!afterSignOut->currentUser());
    }

    void deletedAccountIsGone()
    {
        const QString email = uniqueEmail();
        auto client = newClient();
        await(client->createUserWithEmailAndPassword(email, kPassword));
        await(client->deleteUser());
        QVERIFY(!client->currentUser());
        const QString code = authErrorCode([&] { await(client->signInWithEmailAndPassword(email, kPassword)); });
        QVERIFY2(code == QLatin1String("user-not-found") || code == QLatin1String("invalid-credential"), qPrintable(code));
    }
};

// The REST client needs an event loop but no windows, so a core application without GUI is enough.
QTEST_GUILESS_MAIN(FirebaseAuthEmulatorTest)
#include "tst_firebase_auth_emulator.moc"
