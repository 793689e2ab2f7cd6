// What a failure tells the user, per screen, and what the log keeps of it.
#include "services/auth/auth_service.h"
#include "services/auth/firebase_exception.h"
#include "services/errors/error_text.h"
#include "services/server_communication/exceptions.h"
#include "services/server_communication/wire_errors.h"
#include "services/stores/play_store/play_store_exceptions.h"
#include "services/stores/store_http.h"
#include "system/language/app_localizations.h"

#include <QTest>

#include <functional>

using Raise = std::function<std::exception_ptr()>;
// QTest::addColumn and QFETCH carry values through Qt's meta-type system, so both column types are
// declared here, at global scope and ahead of their first use.
Q_DECLARE_METATYPE(Raise)
Q_DECLARE_METATYPE(ErrorUse)

namespace {

// Makes a factory instead of an exception, so a table row can be stored and the error built only
// when the test runs. The arguments are captured by copy, which keeps QString temporaries alive
// after the row is written; a const char pointer is copied as a pointer, so pass string literals.
// E is named by the caller and is the exact type held in the exception_ptr, so handlers that tell
// classes apart see the real one.
template <typename E, typename... A>
Raise raise(A... args)
{
    return [=] { return std::make_exception_ptr(E(args...)); };
}

// Shortens the sign-in rows. The message stays empty unless a row has to show that the code
// decides and not the words.
Raise cloud(const char *code, const char *message = "")
{
    return raise<FirebaseAuthException>(QString::fromLatin1(code), QString::fromLatin1(message));
}

} // namespace

// The table in keys_data() pairs an error and the screen it appears on with the expected
// translation key and detail; keys() runs once per row. The last test follows one error through to
// the finished sentence and the log line.
class TestErrorText : public QObject {
    Q_OBJECT
private slots:
    void keys_data()
    {
        QTest::addColumn<Raise>("error");
        QTest::addColumn<ErrorUse>("use");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("detail"); // empty: none
        const ErrorUse general = ErrorUse::general;
        // The backend's statuses: the refused request's readable message comes along.
        QTest::newRow("422 with a message") << raise<HttpException>(QStringLiteral("The app_id field is required."), 422)
                                            << general << "error_rejected" << "The app_id field is required.";
        // A body that is markup is no readable message, so the sentence stands alone.
        QTest::newRow("422 html page") << raise<HttpException>(QStringLiteral("<html>oops</html>"), 422) << general
                                       << "error_rejected" << "";
        // The spaces around the message are trimmed before it becomes the detail.
        QTest::newRow("404") << raise<NotFoundException>(QStringLiteral(" Invitation not found. ")) << general
                             << "error_not_found" << "Invitation not found.";
        QTest::newRow("403") << raise<ForbiddenException>(QStringLiteral("Viewers cannot edit.")) << general
                             << "error_forbidden" << "Viewers cannot edit.";
        // Unlike the 403 and 404 above, a 401 drops its message: the session sentence says enough.
        QTest::newRow("401") << raise<UnauthorizedException>(QStringLiteral("Token expired")) << general
                             << "error_session_ended" << "";
        QTest::newRow("500 says nothing of itself") << raise<ServerException>(QStringLiteral("SQLSTATE[42S02]")) << general
                                                    << "error_server" << "";
        // A plain HttpException with a 5xx status ends up with the same key as ServerException,
        // and its text is held back too.
        QTest::newRow("502") << raise<HttpException>(QStringLiteral("Bad gateway"), 502) << general << "error_server" << "";
        // No answer: one sentence for the backend, the stores and sign-in alike.
        QTest::newRow("time-out") << raise<TimeoutException>(QStringLiteral("No answer within 60000 ms")) << general
                                  << "error_timeout" << "";
        QTest::newRow("refused") << raise<NetworkException>(QNetworkReply::ConnectionRefusedError,
                                                            QStringLiteral("Connection refused"))
                                 << general << "error_network" << "";
        QTest::newRow("store unreachable") << raise<store_http::RequestError>(QStringLiteral("host not found")) << general
                                           << "error_network" << "";
        // The store's own exception follows the same split by status: 503 is a server failure, 400
        // a refusal. It is built from the status alone, so there is no message to pass on.
        QTest::newRow("Google Play 503") << raise<PlayHttpException>(503) << general << "error_server" << "";
        QTest::newRow("Google Play 400") << raise<PlayHttpException>(400) << general << "error_rejected" << "";
        // The package name given to the exception is not shown as detail, whereas the text of the
        // backend's NotFoundException is.
        QTest::newRow("no such package") << raise<PlayNotFoundException>(QStringLiteral("com.x")) << general
                                         << "error_not_found" << "";
        QTest::newRow("unreadable answer") << raise<WireFormatError>("Malformed JSON answer") << general
                                           << "error_unreadable" << "";
        QTest::newRow("anything else") << raise<std::runtime_error>("std::bad_weak_ptr") << general << "error_generic" << "";
        // An int matches no handler for std::exception, so this row needs a catch-all to reach the
        // generic sentence.
        QTest::newRow("not a std::exception") << Raise([] { return std::make_exception_ptr(42); }) << general
                                              << "error_generic" << "";
        // A null exception_ptr must be caught before any rethrow, since std::rethrow_exception
        // requires a non-null one.
        QTest::newRow("no error") << Raise([] { return std::exception_ptr(); }) << general << "error_generic" << "";
        // Sign-in's codes, in the words of each screen.
        QTest::newRow("sign-in: wrong password") << cloud("auth/wrong-password") << ErrorUse::signIn
                                                 << "auth_error_wrong_password" << "";
        // A code without a sentence of its own falls back to the screen's failure text, while an
        // error with no code at all, as in the next row, gets the generic one.
        QTest::newRow("sign-in: other code") << cloud("internal-error") << ErrorUse::signIn << "auth_error_login_failed" << "";
        QTest::newRow("sign-in: no code") << raise<std::runtime_error>("timed out") << ErrorUse::signIn
                                          << "auth_error_generic" << "";
        // The code is recognised without the "auth/" prefix that the wrong-password row carries,
        // so both spellings have to work.
        QTest::newRow("registration: in use") << cloud("email-already-in-use") << ErrorUse::registration
                                              << "auth_error_email_in_use" << "";
        QTest::newRow("registration: other code") << cloud("user-disabled") << ErrorUse::registration
                                                  << "auth_error_registration_failed" << "";
        // The answer is the generic key, so the reset screen does not reveal whether an address
        // has an account.
        QTest::newRow("reset: no account is never told") << cloud("user-not-found") << ErrorUse::passwordReset
                                                         << "auth_error_generic" << "";
        QTest::newRow("reset: bad address") << cloud("invalid-email") << ErrorUse::passwordReset
                                            << "auth_error_email_invalid" << "";
        // The text equals a sign-in code, but the exception is not a sign-in one, so it must not
        // be read as a code.
        QTest::newRow("reset: the backend's 404 is not the account's") << raise<NotFoundException>(QStringLiteral("user-not-found"))
                                                                       << ErrorUse::passwordReset << "auth_error_generic" << "";
        // Code and message point to different sentences here; the code wins, giving the
        // wrong-password key and not the too-many-requests one.
        QTest::newRow("change: the code, not the words") << cloud("invalid-credential", "too-many-requests")
                                                         << ErrorUse::passwordChange << "auth_error_wrong_password" << "";
        QTest::newRow("change: too many") << cloud("too-many-requests") << ErrorUse::passwordChange
                                          << "auth_error_too_many_requests" << "";
        QTest::newRow("change: not signed in") << raise<AuthStateException>("Not logged in") << ErrorUse::passwordChange
                                               << "auth_error_generic" << "";
        QTest::newRow("elsewhere: offline sign-in") << cloud("network-request-failed") << general << "auth_error_network" << "";
        // Shares its key with the backend's 401, so both ways of losing a session read the same to
        // the user.
        QTest::newRow("elsewhere: sign in again") << cloud("requires-recent-login") << general << "error_session_ended" << "";
        // The reports keep a refused request's own message.
        QTest::newRow("reports: 403") << raise<ForbiddenException>(QStringLiteral("No")) << ErrorUse::reports
                                      << "reports_error_forbidden" << "";
        // The general screens give a 422 the key error_rejected; here the key is the reports'
        // generic one, yet the detail still comes through.
        QTest::newRow("reports: 422") << raise<HttpException>(QStringLiteral("Bad hour"), 422) << ErrorUse::reports
                                      << "reports_error_generic" << "Bad hour";
        // Same key as the 422, but a server failure's text is dropped here as well.
        QTest::newRow("reports: 500") << raise<ServerException>(QStringLiteral("boom")) << ErrorUse::reports
                                      << "reports_error_generic" << "";
    }
    void keys()
    {
        QFETCH(Raise, error);
        QFETCH(ErrorUse, use);
        QFETCH(QString, key);
        QFETCH(QString, detail);
        // Calling error() builds the exception now, from the factory stored in the row.
        const UserError told = userError(error(), use);
        QCOMPARE(told.key, key);
        // An absent detail is folded into an empty string to match the table. That would also let
        // a present but empty detail pass, so the next check rejects it: no detail must mean
        // nullopt.
        QCOMPARE(told.detail.value_or(QString()), detail);
        QVERIFY(told.detail != std::optional<QString>(QString()));
    }

    // The user reads a sentence and the backend's words; the class and the status stay in the log.
    void theLogKeepsWhatTheUserIsNotShown()
    {
        const std::exception_ptr refused =
            std::make_exception_ptr(HttpException(QStringLiteral("The app_id field is required."), 422));
        // No use is passed, and the default must give the same sentence as ErrorUse::general.
        const QString shown = userErrorText(refused);
        // The sentence is looked up and not spelled out, so rewording the translation does not
        // break the test. One space joins it to the detail.
        QCOMPARE(shown, AppLocalizations::of().translate(QStringLiteral("error_rejected")) +
                            QStringLiteral(" The app_id field is required."));
        QVERIFY(!shown.contains(QStringLiteral("HttpException")));
        QVERIFY(!shown.contains(QStringLiteral("422")));
        QCOMPARE(errorLogText(refused), QStringLiteral("HttpException: The app_id field is required. (status: 422)"));

        // Any other error by its type name; outside text cannot split the log line.
        const QString logged = errorLogText(std::make_exception_ptr(std::runtime_error("line\nbreak")));
        // The newline is logged as two characters, a backslash and an n, which keeps the entry on
        // one line.
        QCOMPARE(logged, QStringLiteral("std::runtime_error: line\\nbreak"));
    }
};

QTEST_GUILESS_MAIN(TestErrorText)
#include "tst_error_text.moc"
