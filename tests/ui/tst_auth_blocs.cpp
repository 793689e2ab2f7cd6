// The state machines of the sign-in screens with scripted steps: validation, error keys, state
// order, the splash decision and the verification poll under the virtual clock.
#include "routes/login/login_bloc.h"
#include "routes/register/register_bloc.h"
#include "routes/splash/splash_bloc.h"
#include "routes/verify_email/verify_email_bloc.h"
#include "services/auth/firebase_exception.h"
#include "services/errors/error_text.h"
#include "system/language/app_localizations.h"
#include "support/virtual_clock.h"

#include <QSignalSpy>
#include <QTest>

using namespace testkit;
using namespace std::chrono_literals;

namespace {

// Records every state a bloc emits.
template <typename BlocT, typename StateT>
class StateLog {
public:
    // The lambda keeps this object's address, so a log has to stay where it was built and outlast
    // the last state its bloc emits. The bloc is also the connection's context, which drops the
    // connection when the bloc is destroyed.
    explicit StateLog(BlocT *bloc)
    {
        // The state is copied at the moment of the signal, so short-lived ones such as loading are
        // kept after the bloc has moved on.
        QObject::connect(bloc, &BlocBase::stateChanged, bloc, [this, bloc] { states.push_back(bloc->state()); });
    }
    // Reduces the recorded states to plain integers, so one list comparison checks their number,
    // kinds and order together.
    QList<int> kinds() const
    {
        QList<int> result;
        for (const StateT &s : states) {
            result << int(s.kind);
        }
        return result;
    }
    std::vector<StateT> states;
};

// Runs several passes because handling one event can post another, for example when a coroutine
// resumes. It does not move the virtual clock: tests with timers call advance first and settle
// afterwards.
void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

// Wraps a cloud error with the given code. The message is always "x", so an expected key can only
// come from the code.
std::exception_ptr cloud(const QString &code)
{
    return std::make_exception_ptr(FirebaseException(QStringLiteral("firebase_auth"), code, QStringLiteral("x")));
}

// A step that succeeds at once, for places where only its completion matters.
QCoro::Task<void> done()
{
    co_return;
}

} // namespace

// Each bloc gets its outside work as lambdas, so a test decides what a step returns or throws and
// can record its calls. The usual path is to build the bloc, attach a log, add an event, call
// settle and compare the recorded kinds.
class AuthBlocsTest : public QObject {
    Q_OBJECT

private slots:
    void loginValidation_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("key"); // empty: passes and signs in
        // Two spaces count as an empty address, so the key is "required" and not "invalid".
        QTest::newRow("empty address") << "  " << "pw" << "auth_error_email_required";
        QTest::newRow("no dot after @") << "ann@example" << "pw" << "auth_error_email_invalid";
        QTest::newRow("space inside") << "ann smith@example.com" << "pw" << "auth_error_email_invalid";
        QTest::newRow("two @") << "ann@x@example.com" << "pw" << "auth_error_email_invalid";
        QTest::newRow("no password") << "ann@example.com" << "" << "auth_error_password_required";
        QTest::newRow("spaces around address") << "  ann@example.com \t" << "pw" << "";
        // Unlike the address, the password is not trimmed: three spaces are a valid password here.
        QTest::newRow("spaces-only password") << "ann@example.com" << "   " << "";
    }

    void loginValidation()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, key);
        QStringList sent;
        LoginBloc bloc([&sent](QString e, QString p) -> QCoro::Task<void> {
            sent << e << p;
            co_return;
        });
        StateLog<LoginBloc, LoginState> log(&bloc);
        bloc.emailController()->setText(email);
        bloc.passwordController()->setText(password);
        bloc.add(SubmitLoginEvent{});
        settle();
        if (key.isEmpty()) {
            QCOMPARE(log.kinds(), (QList<int>{LoginState::loading, LoginState::finishLoading, LoginState::success}));
            // The step receives the address without its outer spaces but the password exactly as
            // typed.
            QCOMPARE(sent, (QStringList{email.trimmed(), password}));
        } else {
            // A validation error comes alone, with no loading state before it, and the sign-in
            // step is never called.
            QCOMPARE(log.kinds(), QList<int>{LoginState::error});
            QCOMPARE(log.states.back().message, key);
            QVERIFY(sent.isEmpty());
        }
    }

    // Two equal error states in a row must both be signalled; if the second were dropped as a
    // duplicate, pressing the button again would show nothing.
    void sameInvalidInputTwiceGivesTwoErrors()
    {
        LoginBloc bloc([](QString, QString) { return done(); });
        StateLog<LoginBloc, LoginState> log(&bloc);
        bloc.add(SubmitLoginEvent{});
        bloc.add(SubmitLoginEvent{});
        settle();
        QCOMPARE(log.kinds(), (QList<int>{LoginState::error, LoginState::error}));
    }

    void loginFailureClosesLoadingBeforeTheError()
    {
        LoginBloc bloc([](QString, QString) -> QCoro::Task<void> {
            std::rethrow_exception(cloud(QStringLiteral("wrong-password")));
            // Never reached, but it makes the lambda a coroutine, so the exception is kept in the
            // task and surfaces when the task is awaited, not at the call.
            co_return;
        });
        StateLog<LoginBloc, LoginState> log(&bloc);
        bloc.emailController()->setText(QStringLiteral("ann@example.com"));
        bloc.passwordController()->setText(QStringLiteral("pw"));
        bloc.add(SubmitLoginEvent{});
        settle();
        // Loading is closed before the error is emitted, so a screen that opened a progress
        // display on loading can close it first.
        QCOMPARE(log.kinds(), (QList<int>{LoginState::loading, LoginState::finishLoading, LoginState::error}));
        QCOMPARE(log.states.back().message, QStringLiteral("auth_error_wrong_password"));
    }

    void loginErrorKeys_data()
    {
        QTest::addColumn<QString>("code"); // empty: not a cloud error
        QTest::addColumn<QString>("key");
        QTest::newRow("user-not-found") << "user-not-found" << "auth_error_user_not_found";
        QTest::newRow("wrong-password") << "wrong-password" << "auth_error_wrong_password";
        // A code with the "auth/" prefix gives the same key as the bare code.
        QTest::newRow("prefixed") << "auth/wrong-password" << "auth_error_wrong_password";
        QTest::newRow("invalid-email") << "invalid-email" << "auth_error_invalid_email";
        QTest::newRow("user-disabled") << "user-disabled" << "auth_error_user_disabled";
        QTest::newRow("too-many-requests") << "too-many-requests" << "auth_error_too_many_requests";
        QTest::newRow("invalid-credential") << "invalid-credential" << "auth_error_invalid_credential";
        QTest::newRow("network") << "network-request-failed" << "auth_error_network";
        QTest::newRow("not allowed") << "operation-not-allowed" << "auth_error_not_allowed";
        // A cloud error whose code has no key of its own falls back to the sign-in failure key;
        // the next row, which is no cloud error at all, gets the generic one.
        QTest::newRow("other code") << "internal-error" << "auth_error_login_failed";
        QTest::newRow("no code (time-out)") << "" << "auth_error_generic";
    }

    void loginErrorKeys()
    {
        QFETCH(QString, code);
        QFETCH(QString, key);
        // An empty code in the table selects an ordinary runtime error in place of a cloud error.
        const std::exception_ptr error = code.isEmpty() ? std::make_exception_ptr(std::runtime_error("timed out")) : cloud(code);
        QCOMPARE(userError(error, ErrorUse::signIn).key, key);
    }

    void registrationErrorKeys_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::newRow("in use") << "email-already-in-use" << "auth_error_email_in_use";
        QTest::newRow("invalid-email") << "invalid-email" << "auth_error_invalid_email";
        QTest::newRow("weak") << "weak-password" << "auth_error_weak_password";
        // The key depends on the use as well as the code: at sign-in this same code gives
        // auth_error_not_allowed.
        QTest::newRow("disabled") << "operation-not-allowed" << "auth_error_registration_disabled";
        QTest::newRow("network") << "network-request-failed" << "auth_error_network";
        // This code has its own key at sign-in, but for registration it falls through to the
        // general failure key.
        QTest::newRow("other") << "user-disabled" << "auth_error_registration_failed";
        QTest::newRow("not a cloud error") << "" << "auth_error_generic";
    }

    void registrationErrorKeys()
    {
        QFETCH(QString, code);
        QFETCH(QString, key);
        const std::exception_ptr error = code.isEmpty() ? std::make_exception_ptr(std::runtime_error("backend down")) : cloud(code);
        QCOMPARE(userError(error, ErrorUse::registration).key, key);
    }

    void registerValidation_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("key");
        QTest::newRow("name of spaces") << "   " << "secret" << "secret" << "auth_error_name_required";
        QTest::newRow("no password") << "Ann" << "" << "" << "auth_error_password_required";
        // Five characters fail and the six of the next row pass, which fixes the minimum length at
        // six.
        QTest::newRow("five characters") << "Ann" << "12345" << "12345" << "auth_error_password_too_short";
        // Two spaces, two digits and two spaces make six, so the length is taken before any
        // trimming; trimmed, the password would have only two characters.
        QTest::newRow("six with spaces") << "Ann" << "  34  " << "  34  " << "";
        // The confirmation is compared character for character, so one trailing space is a
        // mismatch.
        QTest::newRow("trailing space differs") << "Ann" << "secret" << "secret " << "auth_error_passwords_mismatch";
    }

    void registerValidation()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, key);
        QStringList steps;
        // The steps are given by position: create the account, set the name, send the mail, then
        // sync. All four write to one list, so their order can be checked as well as their
        // arguments.
        RegisterBloc bloc(RegisterBloc::Steps{
            [&steps](QString e, QString p) { steps << QStringLiteral("register:") + e + QLatin1Char('/') + p; return done(); },
            [&steps](QString n) { steps << QStringLiteral("name:") + n; return done(); },
            [&steps] { steps << QStringLiteral("mail"); return done(); },
            [&steps] { steps << QStringLiteral("sync"); return done(); },
        });
        StateLog<RegisterBloc, RegisterState> log(&bloc);
        bloc.nameController()->setText(name);
        bloc.emailController()->setText(QStringLiteral(" ann@example.com "));
        bloc.passwordController()->setText(password);
        bloc.confirmPasswordController()->setText(confirmation);
        bloc.add(SubmitRegisterEvent{});
        settle();
        if (key.isEmpty()) {
            QCOMPARE(log.kinds(), (QList<int>{RegisterState::loading, RegisterState::finishLoading, RegisterState::success}));
            // The whole sequence is compared: the account must exist before it is named, and the
            // sync comes last. The address and name arrive trimmed, the password unchanged.
            QCOMPARE(steps, (QStringList{QStringLiteral("register:ann@example.com/") + password,
                                         QStringLiteral("name:") + name.trimmed(), QStringLiteral("mail"), QStringLiteral("sync")}));
        } else {
            QCOMPARE(log.kinds(), QList<int>{RegisterState::error});
            QCOMPARE(log.states.back().message, key);
            // A rejected form must not have started any step, above all not the creation of an
            // account.
            QVERIFY(steps.isEmpty());
        }
    }

    // The first three steps succeed and the last one throws. The result is still an error and not
    // a success, and the exception's own text is replaced by the generic key.
    void backendFailureAfterCreationIsGeneric()
    {
        RegisterBloc bloc(RegisterBloc::Steps{
            [](QString, QString) { return done(); },
            [](QString) { return done(); },
            [] { return done(); },
            []() -> QCoro::Task<void> {
                throw std::runtime_error("ServerException: down");
                co_return;
            },
        });
        StateLog<RegisterBloc, RegisterState> log(&bloc);
        bloc.nameController()->setText(QStringLiteral("Ann"));
        bloc.emailController()->setText(QStringLiteral("ann@example.com"));
        bloc.passwordController()->setText(QStringLiteral("secret"));
        bloc.confirmPasswordController()->setText(QStringLiteral("secret"));
        bloc.add(SubmitRegisterEvent{});
        settle();
        QCOMPARE(log.kinds(), (QList<int>{RegisterState::loading, RegisterState::finishLoading, RegisterState::error}));
        QCOMPARE(log.states.back().message, QStringLiteral("auth_error_generic"));
    }

    void splashDecides_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("dataRuns");
        QTest::newRow("nobody") << false << false << int(SplashState::navigateToLogin) << 0;
        // The data step is skipped for a signed-in user whose address is unverified; only the
        // verified row expects it to run.
        QTest::newRow("unverified") << true << false << int(SplashState::navigateToVerifyEmail) << 0;
        QTest::newRow("verified") << true << true << int(SplashState::navigateToMain) << 1;
    }

    void splashDecides()
    {
        QFETCH(bool, loggedIn);
        QFETCH(bool, verified);
        QFETCH(int, kind);
        QFETCH(int, dataRuns);
        int authRuns = 0;
        int data = 0;
        // By position, the steps are the authentication start-up, the data loading, the signed-in
        // question and the verified question.
        SplashBloc bloc(SplashBloc::Steps{
            [&authRuns] { ++authRuns; return done(); },
            [&data] { ++data; return done(); },
            [loggedIn] { return loggedIn; },
            [verified] { return verified; },
        });
        StateLog<SplashBloc, SplashState> log(&bloc);
        bloc.add(InitialSplashEvent{});
        settle();
        // Exactly one state is expected per start, so the screen navigates once.
        QCOMPARE(log.kinds(), QList<int>{kind});
        QCOMPARE(authRuns, 1);
        QCOMPARE(data, dataRuns);
    }

    void splashShowsAFailureInsteadOfSpinningForever()
    {
        // The step captures this flag by reference, so the same bloc can fail on the first start
        // and succeed on the second.
        bool failAuth = true;
        SplashBloc bloc(SplashBloc::Steps{
            [&failAuth]() -> QCoro::Task<void> {
                if (failAuth) {
                    throw std::runtime_error("preferences unreadable");
                }
                co_return;
            },
            [] { return done(); },
            [] { return false; },
            [] { return false; },
        });
        StateLog<SplashBloc, SplashState> log(&bloc);
        bloc.add(InitialSplashEvent{});
        settle();
        QCOMPARE(log.kinds(), QList<int>{SplashState::failed});
        // A sentence, not the error's own words.
        QCOMPARE(log.states.back().message, AppLocalizations::of().translate(QStringLiteral("error_generic")));
        failAuth = false;
        bloc.add(InitialSplashEvent{}); // "try again"
        settle();
        // The log keeps growing, so the earlier failure is still first. The retry ends at sign-in
        // because the signed-in step returns false.
        QCOMPARE(log.kinds(), (QList<int>{SplashState::failed, SplashState::navigateToLogin}));
    }

    void verificationPollsEveryFiveSeconds()
    {
        VirtualClock clock;
        // Installs the virtual clock as the time source before the bloc can start waiting. Both
        // are declared ahead of the bloc, so they are destroyed after it and its pending sleep
        // never outlives its clock.
        ScopedTimeSource scoped(clock);
        int checks = 0;
        bool verified = false;
        VerifyEmailBloc bloc(VerifyEmailBloc::Steps{
            [] { return std::optional<QString>(QStringLiteral("ann@example.com")); },
            [&checks, &verified]() -> QCoro::Task<bool> {
                ++checks;
                co_return verified;
            },
            [] { return done(); },
        });
        StateLog<VerifyEmailBloc, VerifyEmailState> log(&bloc);
        bloc.add(InitialVerifyEmailEvent{});
        settle();
        QCOMPARE(bloc.email(), QStringLiteral("ann@example.com"));
        QCOMPARE(log.kinds(), QList<int>{VerifyEmailState::waiting});
        // Stops one millisecond short of the interval; the next advance reaches exactly 5000 ms
        // and triggers the first check.
        clock.advance(4999ms);
        settle();
        QCOMPARE(checks, 0); // the first check comes 5 s after the screen opened
        clock.advance(1ms);
        settle();
        QCOMPARE(checks, 1);
        // From 5 s to 15 s there are two more ticks, at 10 s and 15 s, which takes the count from
        // 1 to 3.
        clock.advance(10s);
        settle();
        QCOMPARE(checks, 3);
        verified = true;
        // The tick at 20 s makes the fourth check, the first to see the address as verified.
        clock.advance(5s);
        settle();
        QCOMPARE(checks, 4);
        QCOMPARE(log.kinds(), (QList<int>{VerifyEmailState::waiting, VerifyEmailState::verified}));
        clock.advance(30s);
        settle();
        QCOMPARE(checks, 4); // polling stopped
        // No sleeper left means the poll loop has ended, rather than going on waiting without
        // checking.
        QCOMPARE(clock.pendingSleepers(), 0);
    }

    void slowChecksDoNotOverlapNorNavigateTwice()
    {
        VirtualClock clock;
        ScopedTimeSource scoped(clock);
        int checks = 0;
        VerifyEmailBloc bloc(VerifyEmailBloc::Steps{
            [] { return std::optional<QString>(); },
            [&checks]() -> QCoro::Task<bool> {
                ++checks;
                // The check starts at 5 s and answers at 17 s, so the ticks at 10 s and 15 s fall
                // while it is still running and must not start another.
                auto slow = TimeSource::instance().sleep(12s); // slower than two ticks
                co_await std::move(slow);
                co_return true;
            },
            [] { return done(); },
        });
        StateLog<VerifyEmailBloc, VerifyEmailState> log(&bloc);
        bloc.add(InitialVerifyEmailEvent{});
        settle();
        // A missing address becomes an empty string.
        QCOMPARE(bloc.email(), QString());
        // Eight steps of 5 s reach 40 s, well past the answer at 17 s, so a second check or a
        // second verified state would show up.
        for (int i = 0; i < 8; ++i) {
            clock.advance(5s);
            settle();
        }
        QCOMPARE(checks, 1);
        QCOMPARE(log.kinds(), (QList<int>{VerifyEmailState::waiting, VerifyEmailState::verified}));
    }

    // Closes the bloc in the middle of a check: the check begins at 5 s and would answer true at 7
    // s. The answer must not produce a verified state, since that would navigate a user who has
    // already left.
    void leavingStopsPollingAndLateAnswersAreDropped()
    {
        VirtualClock clock;
        ScopedTimeSource scoped(clock);
        int checks = 0;
        auto bloc = std::make_unique<VerifyEmailBloc>(VerifyEmailBloc::Steps{
            [] { return std::optional<QString>(); },
            [&checks]() -> QCoro::Task<bool> {
                ++checks;
                auto slow = TimeSource::instance().sleep(2s);
                co_await std::move(slow);
                co_return true;
            },
            [] { return done(); },
        });
        StateLog<VerifyEmailBloc, VerifyEmailState> log(bloc.get());
        bloc->add(InitialVerifyEmailEvent{});
        settle();
        clock.advance(5s);
        settle();
        QCOMPARE(checks, 1);
        bloc->close(); // the user went back to sign-in while a check was running
        // Long enough for the running check to finish and for twelve more polling intervals to
        // pass.
        clock.advance(60s);
        settle();
        QCOMPARE(checks, 1);
        QCOMPARE(log.kinds(), QList<int>{VerifyEmailState::waiting});
    }

    // Covers destruction without a call to close first: the destructor itself has to end the
    // waiting poll loop.
    void destroyingTheBlocEndsItsPollLoop()
    {
        VirtualClock clock;
        ScopedTimeSource scoped(clock);
        auto bloc = std::make_unique<VerifyEmailBloc>(VerifyEmailBloc::Steps{
            [] { return std::optional<QString>(); },
            []() -> QCoro::Task<bool> { co_return false; },
            [] { return done(); },
        });
        bloc->add(InitialVerifyEmailEvent{});
        settle();
        QVERIFY(bloc->isPolling());
        // The one sleeper is the poll loop waiting for its first tick; the clock has not moved
        // yet.
        QCOMPARE(clock.pendingSleepers(), 1);
        bloc.reset(); // the window closed on the screen, without going back first
        // Checked without calling settle in between, so the wait has to be gone as soon as the
        // destructor returns.
        QCOMPARE(clock.pendingSleepers(), 0);
    }

    void failedResendSaysWhyInWords()
    {
        VirtualClock clock;
        ScopedTimeSource scoped(clock);
        VerifyEmailBloc bloc(VerifyEmailBloc::Steps{
            [] { return std::optional<QString>(QStringLiteral("a@b.co")); },
            []() -> QCoro::Task<bool> { co_return false; },
            []() -> QCoro::Task<void> {
                throw FirebaseAuthException(QStringLiteral("too-many-requests"));
                co_return;
            },
        });
        StateLog<VerifyEmailBloc, VerifyEmailState> log(&bloc);
        // Both events are added before any is processed, and the expected list shows them handled
        // in order: waiting from the first, then the resend's states. The clock never advances, so
        // no check can add a state of its own.
        bloc.add(InitialVerifyEmailEvent{});
        bloc.add(ResendVerifyEmailEvent{});
        settle();
        QCOMPARE(log.kinds(), (QList<int>{VerifyEmailState::waiting, VerifyEmailState::loading, VerifyEmailState::finishLoading,
                                          VerifyEmailState::error}));
        QCOMPARE(log.states.back().message, QStringLiteral("auth_error_too_many_requests"));
        // A failed resend leaves the polling running, so a mail that arrived earlier can still
        // complete the verification.
        QVERIFY(bloc.isPolling());
    }
};

QTEST_MAIN(AuthBlocsTest)
#include "tst_auth_blocs.moc"
