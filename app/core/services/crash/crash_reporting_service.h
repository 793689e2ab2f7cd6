#pragma once

#include "services/crash/crashlytics_backend.h"
#include "services/crash/error_rate_limiter.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class PreferenceStore;

// Sends fatal and non-fatal errors, breadcrumbs, a few custom keys and the user id to the crash
// service. It is active only in the release build and only while the user's opt-in
// ("send_crash_reports", on by default) is on, and it throttles records with ErrorRateLimiter.
// No operation passes an error on; calls to the crash service are never awaited by callers.
class CrashReportingService {
public:
    using BackendFactory = std::function<std::shared_ptr<CrashlyticsBackend>()>;
    // The platform of every application of the active team ("android" for Google Play, anything
    // else for the App Store); may throw when the data is not there yet.
    using ApplicationPlatforms = std::function<QStringList()>;

    static constexpr const char *kReleaseBundleId = "com.morvale.tallyfox";

    static CrashReportingService &instance();

    // Creates the crash-service objects (by default a LocalCrashlyticsBackend); tests inject a fake.
    // An empty factory restores the default.
    static void setBackendFactory(BackendFactory factory);
    // Where refreshContext reads the applications; unset, refreshContext does nothing.
    void setApplicationPlatforms(ApplicationPlatforms provider) { m_applicationPlatforms = std::move(provider); }

    static bool isReportableBuild(const QString &bundleId);
    // The label of a request path with identifiers replaced by ":id" ("teams/:id/applications").
    static QString routeOf(const QString &path);

    QCoro::Task<void> initialize(QString buildNumber, QString bundleId, QString version);
    QCoro::Task<void> setEnabled(bool enabled);
    void setUser(std::optional<QString> userId);
    void refreshContext();
    void breadcrumb(const QString &message);

    void recordNonFatal(std::exception_ptr error, const QString &stackTrace, const QString &key, const QString &reason);
    void recordUncaught(std::exception_ptr error, const QString &stackTrace);
    void recordFrameworkError(const FrameworkErrorDetails &details);
    void recordServerError(int status, const QString &method, const QString &path);
    void recordParseError(std::exception_ptr error, const QString &stackTrace, const QString &label);
    void recordRequestFailure(std::exception_ptr error, const QString &stackTrace, const QString &method,
                              const QString &path);

    bool isEnabled() const { return m_isEnabled; }
    bool isReportable() const { return m_isReportable; }
    bool isActive() const { return m_isReportable && m_isEnabled; }
    ErrorRateLimiter &limiter() { return m_limiter; }

    static constexpr const char *kFrameworkPrefix = "framework:";

private:
    CrashReportingService() = default;

    static QString fingerprint(const CrashError &error, const QString &stackTrace);
    // A request that got no answer (refused, lost connection, time-out, TLS failure, an error of
    // the HTTP client): such failures become breadcrumbs rather than records.
    static bool isConnectivityError(std::exception_ptr error);
    QCoro::Task<void> setKey(QString key, Json value);
    QCoro::Task<void> applyIdentity();
    // Starts the call without waiting; a failure only prints "Crashlytics call failed: ...".
    void guard(QCoro::Task<void> call);
    PreferenceStore *preferenceStore();

    std::shared_ptr<CrashlyticsBackend> m_backend;
    PreferenceStore *m_preferences = nullptr;
    ErrorRateLimiter m_limiter;
    bool m_isReportable = false;
    bool m_isEnabled = true;
    std::map<QString, Json> m_sentKeys;
    QString m_appVersion = QStringLiteral("unknown");
    QString m_appBuild = QStringLiteral("unknown");
    std::optional<QString> m_userId;
    ApplicationPlatforms m_applicationPlatforms;
};

// Sends the errors that escape detached tasks to recordUncaught. Start-up calls it once.
void installCrashReportingTaskHook();
