/*
 * Turns errors and app state into calls on a CrashlyticsBackend and decides which of them go out.
 * Until initialize() has chosen the backend and read the preference, isActive() is false and the
 * record methods send nothing. The server, parse and request recorders reduce an error to a label
 * and a limiter key and pass through recordNonFatal(), whereas uncaught and framework errors build
 * their key from fingerprint(). What passes the limiter is started through guard(), which takes
 * care of failures. Custom keys go through setKey(), which remembers sent values and skips
 * unchanged ones.
 */
#include "services/crash/crash_reporting_service.h"

#include "services/crash/error_description.h"
#include "services/crash/local_crashlytics_backend.h"
#include "services/crash/reported_failure.h"
#include "services/network/network_exceptions.h"
#include "utils/detached.h"
#include "utils/preference_keys.h"
#include "utils/preference_store.h"

#include <QDebug>
#include <QRegularExpression>

#include <stdexcept>

namespace {

// Read each time initialize() makes a backend, so a factory set later takes effect only at the
// next initialize().
CrashReportingService::BackendFactory g_factory;

std::shared_ptr<CrashlyticsBackend> makeBackend()
{
    if (g_factory) return g_factory();
    return std::make_shared<LocalCrashlyticsBackend>();
}

void console(const QString &line) { qWarning().noquote() << line; }

QString errorText(std::exception_ptr error) { return describeError(error).text; }

// Throws rather than returning null; initialize() and setEnabled() call it inside their try blocks
// and turn the error into a console line.
PreferenceStore &requirePreferences()
{
    PreferenceStore *store = PreferenceStore::instance();
    if (!store) throw std::runtime_error("the preference store is not ready");
    return *store;
}

} // namespace

CrashReportingService &CrashReportingService::instance()
{
    static CrashReportingService service;
    return service;
}

void CrashReportingService::setBackendFactory(BackendFactory factory) { g_factory = std::move(factory); }

bool CrashReportingService::isReportableBuild(const QString &bundleId)
{
    return bundleId == QLatin1String(kReleaseBundleId);
}

// Makes one label for requests that differ only in identifiers, so they share a limiter key.
// "/api/v1/teams/42/applications?page=2" loses its query, then the "/api/v1/" prefix, and 42
// becomes ":id", which gives "teams/:id/applications".
QString CrashReportingService::routeOf(const QString &path)
{
    static const QRegularExpression apiPrefix(QStringLiteral("^/?api/v[0-9]+/?"));
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")));
    static const QRegularExpression word(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-zA-Z_]+")));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));

    QString p = path.section(QLatin1Char('?'), 0, 0);
    const auto prefix = apiPrefix.match(p);
    if (prefix.hasMatch()) p.remove(0, prefix.capturedLength());
    QStringList segments;
    for (const QString &segment : p.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // A long word counts as an identifier only if it also holds a digit: "a1b2c3d4e5f6a7b8"
        // (16 characters) is replaced, "notification_settings" is kept.
        const bool id = digits.match(segment).hasMatch() || uuid.match(segment).hasMatch()
            || (segment.size() >= 16 && word.match(segment).hasMatch() && segment.contains(digit));
        segments << (id ? QStringLiteral(":id") : segment);
    }
    return segments.isEmpty() ? QStringLiteral("/") : segments.join(QLatin1Char('/'));
}

// Two errors count as the same when their type and first three non-blank stack lines agree, as in
// "type:line1|line2|line3". Deeper frames are ignored, so one fault reached by different routes
// can still be recognised as a repeat.
QString CrashReportingService::fingerprint(const CrashError &error, const QString &stackTrace)
{
    QStringList kept;
    for (const QString &line : stackTrace.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty()) continue;
        kept << line;
        if (kept.size() == 3) break;
    }
    // Without a stack trace (an error that escaped a background task has none) the message tells
    // two errors of one type apart, so that the limiter does not drop the second as a repeat.
    if (kept.isEmpty()) return error.type + QLatin1Char(':') + error.text;
    return error.type + QLatin1Char(':') + kept.join(QLatin1Char('|'));
}

bool CrashReportingService::isConnectivityError(std::exception_ptr error)
{
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const NetworkException &) {
        return true;
    } catch (...) {
        return false;
    }
}

QCoro::Task<void> CrashReportingService::initialize(QString buildNumber, QString bundleId, QString version)
{
    try {
        // Limiter, sent keys and user start afresh, so calling initialize() again carries nothing
        // over from the previous backend. A user id set before this point is dropped and has to be
        // set again.
        m_limiter = ErrorRateLimiter();
        m_sentKeys.clear();
        m_userId.reset();
        m_isEnabled = requirePreferences().getBool(prefkeys::sendCrashReports).value_or(true);
        m_isReportable = isReportableBuild(bundleId);
        if (!m_isReportable) {
            m_backend.reset();
            // Other builds need a backend just long enough to switch collection off. It stays
            // local and m_backend stays empty, so later calls have nothing to send to.
            std::shared_ptr<CrashlyticsBackend> once = makeBackend();
            auto off = once->setCollectionEnabled(false);
            co_await std::move(off);
            co_return;
        }
        m_backend = makeBackend();
        // Collection is set before the identity keys, so the backend knows the user's choice
        // before it receives any data.
        auto collection = m_backend->setCollectionEnabled(m_isEnabled);
        co_await std::move(collection);
        m_appVersion = version.isEmpty() ? QStringLiteral("unknown") : version;
        m_appBuild = buildNumber.isEmpty() ? QStringLiteral("unknown") : buildNumber;
        if (m_isEnabled) {
            auto identity = applyIdentity();
            co_await std::move(identity);
        }
    } catch (...) {
        // A failed start leaves the service inactive until a later initialize() succeeds; the app
        // itself carries on.
        m_isReportable = false;
        m_backend.reset();
        console(QStringLiteral("Crash reporting could not start: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<void> CrashReportingService::setEnabled(bool enabled)
{
    // Changed before anything that can throw, so an opt-out holds for this process even when
    // saving the preference or calling the backend fails.
    m_isEnabled = enabled;
    try {
        requirePreferences().setBool(prefkeys::sendCrashReports, enabled);
        if (m_isReportable && m_backend) {
            // The local copy keeps the backend alive across the await, even if initialize()
            // replaces m_backend meanwhile.
            std::shared_ptr<CrashlyticsBackend> backend = m_backend;
            auto collection = backend->setCollectionEnabled(enabled);
            co_await std::move(collection);
        }
        if (enabled) {
            // Forgetting the sent values makes setKey() send them all again after opting in;
            // otherwise unchanged keys would be skipped.
            m_sentKeys.clear();
            auto identity = applyIdentity();
            co_await std::move(identity);
            refreshContext();
        }
    } catch (...) {
        console(QStringLiteral("Crash reporting setting not applied: ") + errorText(std::current_exception()));
    }
}

void CrashReportingService::setUser(std::optional<QString> userId)
{
    // Stored even while inactive, so that applyIdentity() can send the id once the user opts in.
    // No user is sent as an empty identifier.
    m_userId = std::move(userId);
    if (!isActive() || !m_backend) return;
    guard(m_backend->setUserIdentifier(m_userId.value_or(QString())));
}

void CrashReportingService::refreshContext()
{
    if (!isActive() || !m_applicationPlatforms) return;
    QStringList platforms;
    try {
        platforms = m_applicationPlatforms();
    } catch (...) {
        return; // the data services may not exist yet
    }
    qint64 android = 0;
    for (const QString &p : platforms) {
        if (p.trimmed().compare(QLatin1String("android"), Qt::CaseInsensitive) == 0) ++android;
    }
    // Whatever is not "android" counts as iOS. For "android", "ios", "ios" the counts are 1 and 2,
    // and platform_count is 2 because both kinds occur.
    const qint64 ios = platforms.size() - android;
    // The coroutine takes its data as parameters, which are copied into its frame. Captures would
    // live in the lambda object, which is gone when this function returns while the task may still
    // be suspended.
    auto keys = [](CrashReportingService *self, qint64 platformCount, qint64 iosCount, qint64 androidCount) -> QCoro::Task<void> {
        auto a = self->setKey(QStringLiteral("platform_count"), Json(platformCount));
        co_await std::move(a);
        auto b = self->setKey(QStringLiteral("ios_app_count"), Json(iosCount));
        co_await std::move(b);
        auto c = self->setKey(QStringLiteral("android_app_count"), Json(androidCount));
        co_await std::move(c);
    };
    guard(keys(this, (android >= 1 ? 1 : 0) + (ios >= 1 ? 1 : 0), ios, android));
}

void CrashReportingService::breadcrumb(const QString &message)
{
    if (!isActive() || !m_backend) return;
    guard(m_backend->log(message));
}

void CrashReportingService::recordNonFatal(std::exception_ptr error, const QString &stackTrace, const QString &key,
                                           const QString &reason)
{
    if (!isActive() || !m_backend) return;
    // The limiter is asked only once sending is possible, since a granted call uses up part of the
    // shared allowance. The prefix keeps these keys apart from those of uncaught and framework
    // errors.
    if (!m_limiter.allow(QStringLiteral("nonfatal:") + key)) return;
    guard(m_backend->recordError(describeError(error), stackTrace, reason, false));
}

// The console line is printed in every build and for every repeat; the activity check and the
// limiter govern only the fatal record sent to the backend.
void CrashReportingService::recordUncaught(std::exception_ptr error, const QString &stackTrace)
{
    const CrashError described = describeError(error);
    console(QStringLiteral("Uncaught error: ") + described.text + QLatin1Char('\n') + stackTrace);
    if (!isActive() || !m_backend) return;
    if (!m_limiter.allow(QStringLiteral("uncaught:") + fingerprint(described, stackTrace))) return;
    guard(m_backend->recordError(described, stackTrace, QStringLiteral("Uncaught error"), true));
}

void CrashReportingService::recordFrameworkError(const FrameworkErrorDetails &details)
{
    // The framework's own presentation of the error: the console.
    QString text = QStringLiteral("Error caught by the UI framework: ") + details.exception.type + QStringLiteral(": ")
        + details.exception.text;
    if (!details.context.isEmpty()) text += QStringLiteral("\nwhile ") + details.context;
    for (const QString &line : details.information) text += QLatin1Char('\n') + line;
    if (!details.stackTrace.isEmpty()) text += QLatin1Char('\n') + details.stackTrace;
    console(text);
    if (!isActive() || !m_backend) return;
    if (!m_limiter.allow(QLatin1String(kFrameworkPrefix) + fingerprint(details.exception, details.stackTrace))) return;
    guard(m_backend->recordFrameworkError(details));
}

void CrashReportingService::recordServerError(int status, const QString &method, const QString &path)
{
    if (!isActive()) return;
    // A 503 for GET "/api/v1/teams/42" gives the label "GET teams/:id" and the key "server:503:GET
    // teams/:id", so the same failure for another team is throttled with it.
    const QString label = method + QLatin1Char(' ') + routeOf(path);
    const QString code = QString::number(status);
    recordNonFatal(std::make_exception_ptr(ReportedFailure(QStringLiteral("Server error ") + code, label)),
                   currentStackTrace(), QStringLiteral("server:") + code + QLatin1Char(':') + label,
                   QStringLiteral("Backend answered ") + code);
}

void CrashReportingService::recordParseError(std::exception_ptr error, const QString &stackTrace, const QString &label)
{
    if (!isActive()) return;
    // Taken before the swap below, after which the type would be ReportedFailure for every format
    // error and the key could not tell them apart.
    const QString raisedType = describeError(error).type;
    std::exception_ptr sent = error;
    if (isFormatError(error)) {
        // A format error can quote the response it failed on, so a new error carrying only the
        // shortened message is sent in its place. Other errors go out unchanged.
        sent = std::make_exception_ptr(ReportedFailure(QStringLiteral("Unreadable ") + label + QStringLiteral(" response"),
                                                       formatErrorMessage(error)));
    }
    recordNonFatal(sent, stackTrace, QStringLiteral("parse:") + label + QLatin1Char(':') + raisedType,
                   QStringLiteral("Could not read ") + label + QStringLiteral(" response"));
}

void CrashReportingService::recordRequestFailure(std::exception_ptr error, const QString &stackTrace,
                                                 const QString &method, const QString &path)
{
    if (!isActive()) return;
    const QString label = method + QLatin1Char(' ') + routeOf(path);
    const QString type = describeError(error).type;
    // Connectivity failures leave a breadcrumb and use none of the limiter's allowance, so a spell
    // offline cannot crowd out real errors.
    if (isConnectivityError(error)) {
        breadcrumb(QStringLiteral("Request failed after retries: ") + label + QStringLiteral(" (") + type + QLatin1Char(')'));
        return;
    }
    // Only the label and the type name are sent; the text of the original error stays out of the
    // record.
    recordNonFatal(std::make_exception_ptr(ReportedFailure(QStringLiteral("Request failed"),
                                                           label + QStringLiteral(" (") + type + QLatin1Char(')'))),
                   stackTrace, QStringLiteral("request:") + label + QLatin1Char(':') + type,
                   QStringLiteral("Request failed after retries"));
}

QCoro::Task<void> CrashReportingService::setKey(QString key, Json value)
{
    auto it = m_sentKeys.find(key);
    if (it != m_sentKeys.end() && it->second == value) co_return;
    // Noted before the await, so a second call with the same value is skipped while the first is
    // still under way.
    m_sentKeys[key] = value;
    if (!m_backend) co_return;
    std::shared_ptr<CrashlyticsBackend> backend = m_backend;
    auto call = backend->setCustomKey(key, value);
    co_await std::move(call);
}

// Sends what identifies this installation's build and user. It needs the version and build that
// initialize() stores first; until then both are "unknown".
QCoro::Task<void> CrashReportingService::applyIdentity()
{
    auto version = setKey(QStringLiteral("app_version"), toJson(m_appVersion));
    co_await std::move(version);
    auto build = setKey(QStringLiteral("app_build"), toJson(m_appBuild));
    co_await std::move(build);
    if (m_userId && m_backend) {
        std::shared_ptr<CrashlyticsBackend> backend = m_backend;
        auto user = backend->setUserIdentifier(*m_userId);
        co_await std::move(user);
    }
}

void CrashReportingService::guard(QCoro::Task<void> call)
{
    // The handler prints and records nothing, so a failing crash service does not cause further
    // records about itself.
    spawnDetached(std::move(call), [](std::exception_ptr error) {
        console(QStringLiteral("Crashlytics call failed: ") + errorText(error));
    });
}

void installCrashReportingTaskHook()
{
    // These errors come without a stack, and the empty trace makes fingerprint() fall back to the
    // type and message.
    setDefaultDetachedErrorHook([](std::exception_ptr error) {
        CrashReportingService::instance().recordUncaught(error, QString());
    });
}
