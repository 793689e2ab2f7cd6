/*
 * Drives the crash reporting service against a fake Crashlytics backend and checks which calls
 * reach it, in what order and with what text. Before each test, init() puts a virtual clock, a
 * preference store and the fake in place; a test then usually calls start(), clears the recorded
 * start-up calls and sends errors through the service. The service is a single instance shared by
 * the tests, so its surroundings are swapped around it. Results are read from the fake's lists,
 * and keyUsed() asks the limiter whether a report was counted under the expected key.
 */
#include "services/crash/crash_reporting_service.h"
#include "services/crash/error_description.h"
#include "services/crash/format_error.h"
#include "services/engine/engine_reports.h"
#include "services/stores/play_store/play_store_exceptions.h"
#include "services/server_communication/wire_errors.h"
#include "services/server_communication/exceptions.h"
#include "support/await.h"
#include "support/fake_crashlytics_backend.h"
#include "support/in_memory_preference_store.h"
#include "support/virtual_clock.h"
#include "utils/detached.h"

#include <QtTest>

using testkit::await;
using testkit::FakeCrashlyticsBackend;
using namespace std::chrono_literals;

namespace {

// The match is exact: a ".dev" suffix, capitals or a leading blank each make a build
// non-reportable.
const QString kRelease = QStringLiteral("com.morvale.tallyfox");

// Its place in the unnamed namespace is part of the type name that ends up in a limiter key,
// "(anonymous namespace)::UnreadablePage". Moving or renaming it changes the string a later test
// expects.
struct UnreadablePage : FormatError {
    UnreadablePage() : FormatError("no hints array") {}
};

// The exception is stored under its static type E, so pass the concrete class; an argument typed
// as a base would lose the derived type that the reports name.
template <typename E>
std::exception_ptr errorOf(E e) { return std::make_exception_ptr(std::move(e)); }

// The coroutine keeps just the pointer, so the message must outlive the task; string literals do.
QCoro::Task<void> failingTask(const char *message = "escaped from a task")
{
    throw std::runtime_error(message);
    // Never reached, but it makes this function a coroutine. Without it the exception would leave
    // the call itself instead of being kept in the task.
    co_return;
}

} // namespace

// Every test starts from a fresh preference store, fake crash service and virtual clock.
class TestCrashReportingService : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::VirtualClock> clock;
    // Refers to *clock, so the clock is declared before it and must be destroyed after it.
    std::unique_ptr<testkit::ScopedTimeSource> clockScope;
    std::unique_ptr<testkit::ScopedPreferenceStore> prefs;
    std::unique_ptr<testkit::ScopedFakeCrashlytics> fake;

    CrashReportingService &service() { return CrashReportingService::instance(); }
    // Valid only between init() and cleanup(), while the fake exists.
    FakeCrashlyticsBackend &backend() { return fake->backend(); }
    // Waits until initialize() has finished, so its calls are already recorded when a test looks.
    // The first argument is the build number "3" and the last the version "1.0.1".
    void start(const QString &bundleId = kRelease)
    {
        await(service().initialize(QStringLiteral("3"), bundleId, QStringLiteral("1.0.1")));
    }
    // True when the limiter has already seen the key (allowing it again now is refused).
    bool keyUsed(const QString &key) { return !service().limiter().allow(key); }

private slots:
    void init()
    {
        clock = std::make_unique<testkit::VirtualClock>();
        clockScope = std::make_unique<testkit::ScopedTimeSource>(*clock);
        prefs = std::make_unique<testkit::ScopedPreferenceStore>();
        fake = std::make_unique<testkit::ScopedFakeCrashlytics>();
        // The service outlives each test, so a platform callback left by the previous one is
        // dropped here before it can be called again.
        service().setApplicationPlatforms({});
    }
    void cleanup()
    {
        // Taken down in the reverse order of init(), with the clock last because its scope refers
        // to it. Resetting an already empty pointer does nothing, so a test may drop prefs early.
        fake.reset();
        prefs.reset();
        clockScope.reset();
        clock.reset();
    }

    void routeOf_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("route");
        // The query is cut at "?", the "api/v1" prefix goes, and the number 42 becomes ":id",
        // which lets requests for different teams share one route.
        QTest::newRow("team applications") << "/api/v1/teams/42/applications?active=1" << "teams/:id/applications";
        QTest::newRow("bare prefix") << "/api/v1" << "/";
        QTest::newRow("bare prefix slash") << "/api/v2/" << "/";
        QTest::newRow("empty") << "" << "/";
        QTest::newRow("prefix without slash") << "api/v12/users/me" << "users/me";
        QTest::newRow("prefix only once") << "/api/v1/api/v1/x" << "api/v1/x";
        QTest::newRow("16 letters stay") << "/items/abcdefghijklmnop" << "items/abcdefghijklmnop";
        // Length alone is not enough: sixteen letters stay, sixteen characters with a digit among
        // them count as an id, and the six of "abc123" are too few.
        QTest::newRow("16 with a digit") << "/items/abcdefghijklmno1" << "items/:id";
        QTest::newRow("short mixed stays") << "/items/abc123" << "items/abc123";
        // Hyphens do not save a UUID from being replaced, and capital hex digits count as well.
        QTest::newRow("uuid") << "/folders/123e4567-E89B-12d3-a456-426614174000/x" << "folders/:id/x";
        QTest::newRow("firebase uid") << "/users/Xy7pQ2rS9tUvW1zA3bC5dE6f" << "users/:id";
        // Has 21 characters with digits among them, yet the dots keep it: an application id stays
        // readable in the route.
        QTest::newRow("dotted id stays") << "/apps/com.example.app2021ab" << "apps/com.example.app2021ab";
        // Empty segments are dropped before the rest is joined, so only "teams" and "7" remain.
        QTest::newRow("double slashes") << "//teams//7//" << "teams/:id";
        // The slash inside the query must not count as a path separator.
        QTest::newRow("query only") << "?a=1/2" << "/";
    }
    void routeOf()
    {
        QFETCH(QString, path);
        QFETCH(QString, route);
        QCOMPARE(CrashReportingService::routeOf(path), route);
    }

    void nonReleaseBuildSendsNothing_data()
    {
        QTest::addColumn<QString>("bundleId");
        QTest::newRow("dev") << "com.morvale.tallyfox.dev";
        QTest::newRow("none") << "";
        QTest::newRow("other case") << "COM.MORVALE.TALLYFOX";
        QTest::newRow("blank around") << " com.morvale.tallyfox";
    }
    void nonReleaseBuildSendsNothing()
    {
        QFETCH(QString, bundleId);
        QVERIFY(!CrashReportingService::isReportableBuild(bundleId));
        QVERIFY(CrashReportingService::isReportableBuild(kRelease));
        // Gives refreshContext() something it could send, so its silence below comes from the
        // build and not from a missing list.
        service().setApplicationPlatforms([] { return QStringList{"ios"}; });
        start(bundleId);
        QVERIFY(!service().isReportable());
        // The single call a non-release build makes: it switches collection off. The list must
        // still be just this after all the record calls below.
        QCOMPARE(backend().callNames(), QStringList{"setCollectionEnabled"});
        QCOMPARE(backend().collectionEnabled, QList<bool>{false});

        // The uncaught error is printed even though nothing is sent. An expected message that
        // never comes fails the test, so this line checks the printing too.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Uncaught error: boom"));
        service().setUser(QStringLiteral("u1"));
        service().refreshContext();
        service().breadcrumb(QStringLiteral("b"));
        service().recordNonFatal(errorOf(std::runtime_error("x")), {}, QStringLiteral("k"), QStringLiteral("r"));
        service().recordUncaught(errorOf(std::runtime_error("boom")), {});
        service().recordServerError(500, QStringLiteral("GET"), QStringLiteral("/x"));
        service().recordParseError(errorOf(UnreadablePage()), {}, QStringLiteral("l"));
        service().recordRequestFailure(errorOf(std::runtime_error("x")), {}, QStringLiteral("GET"), QStringLiteral("/x"));
        // The user's switch cannot turn reporting on for a build that is not the release.
        await(service().setEnabled(true));
        QCOMPARE(backend().callNames(), QStringList{"setCollectionEnabled"});
    }

    void releaseBuildSendsIdentityAtStart()
    {
        start();
        QVERIFY(service().isActive());
        QCOMPARE(backend().callNames(), (QStringList{"setCollectionEnabled", "setCustomKey", "setCustomKey"}));
        QCOMPARE(backend().collectionEnabled, QList<bool>{true});
        QCOMPARE(backend().customKeys.at(0), qMakePair(QStringLiteral("app_version"), Json("1.0.1")));
        QCOMPARE(backend().customKeys.at(1), qMakePair(QStringLiteral("app_build"), Json("3")));

        backend().clear();
        // A missing build number and version are sent as "unknown" rather than as empty values.
        await(service().initialize(QString(), kRelease, QString()));
        QCOMPARE(backend().customKeys.at(0).second, Json("unknown"));
        QCOMPARE(backend().customKeys.at(1).second, Json("unknown"));
    }

    void optInSwitch()
    {
        // Stored before start(), because initialize() reads the setting.
        prefs->store().setBool(QStringLiteral("send_crash_reports"), false);
        start();
        QVERIFY(!service().isEnabled());
        QCOMPARE(backend().callNames(), QStringList{"setCollectionEnabled"});
        QCOMPARE(backend().collectionEnabled, QList<bool>{false});

        // Off: records send nothing, the uncaught error is still printed.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Uncaught error: boom\nframe 1$"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error caught by the UI framework: "));
        service().recordUncaught(errorOf(std::runtime_error("boom")), QStringLiteral("frame 1"));
        service().recordFrameworkError({{QStringLiteral("T"), QStringLiteral("e")}, {}, {}, {}});
        service().recordNonFatal(errorOf(std::runtime_error("x")), {}, QStringLiteral("k"), QStringLiteral("r"));
        // Nothing is sent while reporting is off, but the id is remembered: it shows up in userIds
        // once reporting is switched on.
        service().setUser(QStringLiteral("user-1"));
        QCOMPARE(backend().callNames(), QStringList{"setCollectionEnabled"});

        // On: saved, collection on, identity, user and context sent again.
        service().setApplicationPlatforms([] { return QStringList{"ios", "android"}; });
        await(service().setEnabled(true));
        QVERIFY(service().isActive());
        QCOMPARE(prefs->store().getBool(QStringLiteral("send_crash_reports")), std::optional<bool>(true));
        // The first entry comes from start() with collection off. Then follow collection on,
        // app_version and app_build, the remembered user, and three context keys: two platforms,
        // one iOS and one Android application.
        QCOMPARE(backend().callNames(), (QStringList{"setCollectionEnabled", "setCollectionEnabled", "setCustomKey",
                                                     "setCustomKey", "setUserIdentifier", "setCustomKey",
                                                     "setCustomKey", "setCustomKey"}));
        QCOMPARE(backend().userIds, QStringList{"user-1"});
        // The same key "k" was already tried while reporting was off. It goes through now, so a
        // refused attempt must not use up the limiter's key.
        service().recordNonFatal(errorOf(std::runtime_error("x")), {}, QStringLiteral("k"), QStringLiteral("r"));
        QCOMPARE(backend().errors.size(), 1);

        // Off again: at once, and saved.
        backend().clear();
        await(service().setEnabled(false));
        QCOMPARE(prefs->store().getBool(QStringLiteral("send_crash_reports")), std::optional<bool>(false));
        QCOMPARE(backend().collectionEnabled, QList<bool>{false});
        // A new key, since "k" was used a moment ago: with the old one, throttling could also
        // explain the silence.
        service().recordNonFatal(errorOf(std::runtime_error("x")), {}, QStringLiteral("k2"), QStringLiteral("r"));
        service().breadcrumb(QStringLiteral("b"));
        QCOMPARE(backend().callNames(), QStringList{"setCollectionEnabled"});
    }

    void settingThatCannotBeSavedStillSwitches()
    {
        start();
        // Set after start(), so only the write made by setEnabled() fails.
        prefs->store().failWrites = true;
        QTest::ignoreMessage(QtWarningMsg, "Crash reporting setting not applied: preference store: write failed");
        await(service().setEnabled(false));
        // The choice holds for the running application even though it could not be stored.
        QVERIFY(!service().isEnabled());
        backend().clear();
        service().recordNonFatal(errorOf(std::runtime_error("x")), {}, QStringLiteral("k"), QStringLiteral("r"));
        QVERIFY(backend().calls.isEmpty());
    }

    void startWithoutPreferencesTurnsReportingOff()
    {
        // Without a store, initialize() fails inside. The service has to catch that, print it and
        // stay off, even with the release bundle id, instead of letting the error out of start().
        prefs.reset();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Crash reporting could not start: "));
        start();
        QVERIFY(!service().isReportable());
        service().recordNonFatal(errorOf(std::runtime_error("x")), {}, QStringLiteral("k"), QStringLiteral("r"));
        QVERIFY(backend().errors.isEmpty());
    }

    void contextKeysAreSentOncePerValue()
    {
        // Platform names are counted without regard to case: "ios" three times, "android" and
        // "ANDROID" together twice, which makes two platforms.
        QStringList platforms{"ios", "android", "ios", "ANDROID", "ios"};
        // Captured by reference, so assigning a new list below changes what the next refresh
        // reads.
        service().setApplicationPlatforms([&platforms] { return platforms; });
        start();
        backend().clear();
        service().refreshContext();
        QCOMPARE(backend().customKeys,
                 (QList<QPair<QString, Json>>{{"platform_count", Json(2)}, {"ios_app_count", Json(3)}, {"android_app_count", Json(2)}}));
        // The list is unchanged, so no key is sent again and the count stays at three.
        service().refreshContext();
        QCOMPARE(backend().customKeys.size(), 3);

        platforms = QStringList{"ios", "ios", "ios"};
        service().refreshContext();
        // mid(3) skips the first three entries. The iOS count is still 3 and is not repeated,
        // while Android is sent as 0 so that the old 2 does not remain in later reports.
        QCOMPARE(backend().customKeys.mid(3),
                 (QList<QPair<QString, Json>>{{"platform_count", Json(1)}, {"android_app_count", Json(0)}}));

        // A list that cannot be read yet is ignored.
        service().setApplicationPlatforms([]() -> QStringList { throw std::runtime_error("no data yet"); });
        service().refreshContext();
        QCOMPARE(backend().customKeys.size(), 5);
    }

    // Each row picks the exception class that one of the readers would raise, as the body must
    // stay out of the report whichever it is.
    void parseReportDoesNotCarryTheBody_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("JSON reader") << 0;
        QTest::newRow("backend client") << 1;
        QTest::newRow("store client") << 2;
        QTest::newRow("Google Play client") << 3;
        QTest::newRow("own format error") << 4;
    }
    void parseReportDoesNotCarryTheBody()
    {
        QFETCH(int, kind);
        start();
        backend().clear();
        const QString label = QStringLiteral("GET teams/:id");
        std::exception_ptr raised;
        try {
            // Invalid on purpose at the bare word "oops". The JSON library's message can quote the
            // input it stopped at, which is how body text could get into a report.
            const Json parsed = Json::parse(R"({"note": "private answer text", oops})");
            QFAIL(parsed.dump().c_str());
        } catch (const Json::parse_error &e) {
            switch (kind) {
            // Keeps the library's own exception. The pointer holds it alive after the handler has
            // ended.
            case 0: raised = std::current_exception(); break;
            // Takes over the parser's message, so a wrapped error may carry the same quoted input
            // as the original.
            case 1: raised = errorOf(WireFormatError(std::string("Malformed JSON answer: ") + e.what())); break;
            case 2: raised = errorOf(StoreFormatError(QStringLiteral("not a plist"))); break;
            case 3: raised = errorOf(PlayParseException(QStringLiteral("batchexecute answer is not JSON"))); break;
            default: raised = errorOf(UnreadablePage()); break;
            }
        }
        // Read from the original error, because the service sends a ReportedFailure in its place
        // and the limiter key is built from the original type.
        const QString raisedType = describeError(raised).type;
        service().recordParseError(raised, QStringLiteral("frame"), label);
        QCOMPARE(backend().errors.size(), 1);
        const auto &sent = backend().errors.first();
        QCOMPARE(sent.error.type, QStringLiteral("ReportedFailure"));
        QVERIFY2(sent.error.text.startsWith(QStringLiteral("Unreadable GET teams/:id response: ")), qPrintable(sent.error.text));
        QVERIFY2(!sent.error.text.contains(QStringLiteral("private")), qPrintable(sent.error.text));
        QVERIFY(!sent.error.text.contains(QStringLiteral("oops")));
        QCOMPARE(sent.reason, QStringLiteral("Could not read GET teams/:id response"));
        QCOMPARE(sent.stackTrace, QStringLiteral("frame"));
        QVERIFY(!sent.fatal);
        // The limiter key names the error as raised, not the replacement.
        QVERIFY(raisedType != QStringLiteral("ReportedFailure"));
        QVERIFY(keyUsed(QStringLiteral("nonfatal:parse:GET teams/:id:") + raisedType));
    }

    void otherErrorsOfAParseAreSentAsTheyAre()
    {
        start();
        backend().clear();
        service().recordParseError(errorOf(UnreadablePage()), {}, QStringLiteral("App Store hints"));
        // An own format error keeps its message, placed after the label.
        QCOMPARE(backend().errors.at(0).error.text, QStringLiteral("Unreadable App Store hints response: no hints array"));
        QVERIFY(keyUsed(QStringLiteral("nonfatal:parse:App Store hints:(anonymous namespace)::UnreadablePage")));
        // An out_of_range is no format error, so it goes out with its own type and text and
        // without the label. The label "x" still appears in the limiter key.
        service().recordParseError(errorOf(std::out_of_range("index 3")), {}, QStringLiteral("x"));
        QCOMPARE(backend().errors.at(1).error.type, QStringLiteral("std::out_of_range"));
        QCOMPARE(backend().errors.at(1).error.text, QStringLiteral("index 3"));
        QVERIFY(keyUsed(QStringLiteral("nonfatal:parse:x:std::out_of_range")));
    }

    void serverErrorsAndRequestFailures()
    {
        start();
        backend().clear();
        service().recordServerError(503, QStringLiteral("GET"), QStringLiteral("/api/v1/teams/42/applications?x=1"));
        // Team 43 instead of 42, and no query: both paths reduce to "teams/:id/applications", so
        // the second report meets a key already in use.
        service().recordServerError(503, QStringLiteral("GET"), QStringLiteral("/api/v1/teams/43/applications"));
        QCOMPARE(backend().errors.size(), 1); // same route, same key: throttled
        const auto &server = backend().errors.first();
        QCOMPARE(server.error.type, QStringLiteral("ReportedFailure"));
        QCOMPARE(server.error.text, QStringLiteral("Server error 503: GET teams/:id/applications"));
        QCOMPARE(server.reason, QStringLiteral("Backend answered 503"));
        // recordServerError() is given no stack trace, so the service has to supply one itself.
        QVERIFY(!server.stackTrace.isEmpty());
        QVERIFY(keyUsed(QStringLiteral("nonfatal:server:503:GET teams/:id/applications")));

        service().recordRequestFailure(errorOf(std::runtime_error("bad")), QStringLiteral("s"), QStringLiteral("POST"),
                                       QStringLiteral("/api/v1/teams"));
        const auto &request = backend().errors.at(1);
        // Names method, route and error type; the error's own text "bad" is left out.
        QCOMPARE(request.error.text, QStringLiteral("Request failed: POST teams (std::runtime_error)"));
        QCOMPARE(request.reason, QStringLiteral("Request failed after retries"));
        QVERIFY(keyUsed(QStringLiteral("nonfatal:request:POST teams:std::runtime_error")));

        // A connectivity failure (no answer at all, or a time-out) is only a breadcrumb.
        service().recordRequestFailure(errorOf(NetworkException(QNetworkReply::ConnectionRefusedError, QStringLiteral("refused"))),
                                       {}, QStringLiteral("GET"), QStringLiteral("/api/v1/teams/9"));
        service().recordRequestFailure(errorOf(TimeoutException(QStringLiteral("No answer within 60000 ms"))), {}, QStringLiteral("DELETE"),
                                       QStringLiteral("/api/v1/folders/3"));
        // Still the two earlier records: neither the refused connection nor the time-out was
        // added.
        QCOMPARE(backend().errors.size(), 2);
        QCOMPARE(backend().logs, (QStringList{"Request failed after retries: GET teams/:id (NetworkException)",
                                              "Request failed after retries: DELETE folders/:id (TimeoutException)"}));
        // A backend status is not a connectivity failure.
        service().recordRequestFailure(errorOf(ServerException(QStringLiteral("down"))), {}, QStringLiteral("GET"),
                                       QStringLiteral("/api/v1/teams"));
        QCOMPARE(backend().errors.size(), 3);
        QCOMPARE(backend().errors.last().error.text, QStringLiteral("Request failed: GET teams (ServerException)"));
    }

    void uncaughtAndFrameworkErrorsUseFingerprints()
    {
        start();
        backend().clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Uncaught error: boom"));
        // Each expectation covers one message, and the second error is printed too although the
        // limiter keeps it from being sent.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Uncaught error: boom"));
        // The fingerprint skips blank lines and takes the first three frames as they are,
        // indentation included: "a", "  b" and "c" give "a|  b|c". The "e" appended to the second
        // trace comes too late to change it.
        const QString stack = QStringLiteral("a\n   \n  b\nc\nd");
        service().recordUncaught(errorOf(std::runtime_error("boom")), stack);
        service().recordUncaught(errorOf(std::runtime_error("boom")), stack + QStringLiteral("\ne"));
        QCOMPARE(backend().errors.size(), 1); // same type and first three frames
        QVERIFY(backend().errors.first().fatal);
        QCOMPARE(backend().errors.first().reason, QStringLiteral("Uncaught error"));
        QVERIFY(keyUsed(QStringLiteral("uncaught:std::runtime_error:a|  b|c")));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error caught by the UI framework: Bad: broken\nwhile painting"));
        // The empty second field is the stack trace, so the fingerprint falls back on type and
        // text. The third is the context, printed as "while painting".
        FrameworkErrorDetails details{{QStringLiteral("Bad"), QStringLiteral("broken")}, QString(), QStringLiteral("painting"), {}};
        service().recordFrameworkError(details);
        QCOMPARE(backend().frameworkErrors.size(), 1);
        QCOMPARE(backend().frameworkErrors.first().context, QStringLiteral("painting"));
        QVERIFY(keyUsed(QStringLiteral("framework:Bad:broken"))); // no stack trace: the message
    }

    void failingCrashServiceIsOnlyPrinted()
    {
        start();
        // Set after start(), so that initialization succeeds and just the record below fails.
        backend().failCalls = true;
        QTest::ignoreMessage(QtWarningMsg, "Crashlytics call failed: crash service unavailable");
        service().recordNonFatal(errorOf(std::runtime_error("x")), {}, QStringLiteral("k"), QStringLiteral("r"));
        // The call did reach the fake; its failure came back as a printed line and not as an
        // exception in the caller.
        QCOMPARE(backend().errors.size(), 1);
    }

    void escapedTaskErrorsBecomeUncaughtRecords()
    {
        start();
        backend().clear();
        installCrashReportingTaskHook();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Uncaught error: escaped from a task"));
        // The task throws without ever suspending, so the hook has already run when this call
        // returns and the checks need no waiting.
        spawnDetached(failingTask());
        // The hook is shared by the whole process. It is removed before the checks, because a
        // failed check leaves the function at once and would leave it installed for later tests.
        setDefaultDetachedErrorHook({});
        QCOMPARE(backend().errors.size(), 1);
        QCOMPARE(backend().errors.first().error.text, QStringLiteral("escaped from a task"));
        QVERIFY(backend().errors.first().fatal);

        // Such errors carry no stack trace: another error of the same type is a record of its own,
        // the same error again within the limiter's window is not.
        installCrashReportingTaskHook();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Uncaught error: another failure"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Uncaught error: escaped from a task"));
        spawnDetached(failingTask("another failure"));
        // Same type and text as the very first error, and the virtual clock has not moved, so it
        // is printed but not sent.
        spawnDetached(failingTask());
        setDefaultDetachedErrorHook({});
        QCOMPARE(backend().errors.size(), 2);
        QCOMPARE(backend().errors.last().error.text, QStringLiteral("another failure"));
        // With no frames to use, the message takes their place in the key, which is what keeps the
        // two runtime errors apart.
        QVERIFY(keyUsed(QStringLiteral("uncaught:std::runtime_error:another failure")));
    }
};

QTEST_MAIN(TestCrashReportingService)
#include "tst_crash_reporting_service.moc"
