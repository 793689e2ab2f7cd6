#pragma once

#include "services/crash/crash_reporting_service.h"
#include "services/crash/crashlytics_backend.h"

#include <QList>
#include <QString>
#include <memory>

namespace testkit {

// Records every call made to the crash service, in order. `failCalls` makes every call fail
// (after recording it), for tests of what callers do when the service fails.
class FakeCrashlyticsBackend final : public CrashlyticsBackend {
public:
    struct ErrorRecord {
        CrashError error;
        QString stackTrace;
        QString reason;
        bool fatal = false;
    };
    struct Call {
        QString name;  // "recordError", "recordFrameworkError", "log", "setCustomKey", "setUserIdentifier", "setCollectionEnabled"
        Json arguments; // the call's arguments as a JSON array
    };

    QCoro::Task<void> recordError(CrashError error, QString stackTrace, QString reason, bool fatal = false) override;
    QCoro::Task<void> recordFrameworkError(FrameworkErrorDetails details) override;
    QCoro::Task<void> log(QString message) override;
    QCoro::Task<void> setCustomKey(QString key, Json value) override;
    QCoro::Task<void> setUserIdentifier(QString id) override;
    QCoro::Task<void> setCollectionEnabled(bool enabled) override;

    QList<Call> calls;
    QList<ErrorRecord> errors;
    QList<FrameworkErrorDetails> frameworkErrors;
    QStringList logs;
    QList<QPair<QString, Json>> customKeys;
    QStringList userIds;
    QList<bool> collectionEnabled;
    bool failCalls = false;

    // The names of the calls, in order.
    QStringList callNames() const;
    void clear();

private:
    void note(QString name, Json arguments);
};

// Makes CrashReportingService create this fake (every time it makes a backend) for the lifetime
// of the object, then restores the default backend.
class ScopedFakeCrashlytics {
public:
    ScopedFakeCrashlytics();
    ~ScopedFakeCrashlytics();
    ScopedFakeCrashlytics(const ScopedFakeCrashlytics &) = delete;
    ScopedFakeCrashlytics &operator=(const ScopedFakeCrashlytics &) = delete;

    FakeCrashlyticsBackend &backend() { return *m_backend; }
    FakeCrashlyticsBackend *operator->() { return m_backend.get(); }

private:
    std::shared_ptr<FakeCrashlyticsBackend> m_backend;
};

} // namespace testkit
