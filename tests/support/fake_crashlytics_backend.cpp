/*
 * Keeps two records of what is sent to the crash service: one list of call names with JSON
 * arguments, and one typed list per kind of call. Each service method fills both before it looks
 * at `failCalls`, so a failing call leaves the same trace as a successful one. The scoped helper
 * puts one shared backend behind CrashReportingService and must exist before the service asks its
 * factory for a backend.
 */
#include "support/fake_crashlytics_backend.h"

#include <stdexcept>

namespace testkit {

void FakeCrashlyticsBackend::note(QString name, Json arguments)
{
    calls.append({std::move(name), std::move(arguments)});
}

QCoro::Task<void> FakeCrashlyticsBackend::recordError(CrashError error, QString stackTrace, QString reason, bool fatal)
{
    // A QCoro task starts running at the call, so the record is made even if the caller does not
    // await the result.
    note(QStringLiteral("recordError"), Json::array({toJson(error.type), toJson(error.text), toJson(stackTrace), toJson(reason), fatal}));
    errors.append({error, stackTrace, reason, fatal});
    // The task stores the exception, so the caller meets it at co_await and not at the call
    // itself.
    if (failCalls) throw std::runtime_error("crash service unavailable");
    co_return;
}

QCoro::Task<void> FakeCrashlyticsBackend::recordFrameworkError(FrameworkErrorDetails details)
{
    note(QStringLiteral("recordFrameworkError"), Json::array({toJson(details.exception.type), toJson(details.exception.text)}));
    frameworkErrors.append(details);
    if (failCalls) throw std::runtime_error("crash service unavailable");
    co_return;
}

QCoro::Task<void> FakeCrashlyticsBackend::log(QString message)
{
    note(QStringLiteral("log"), Json::array({toJson(message)}));
    logs.append(message);
    if (failCalls) throw std::runtime_error("crash service unavailable");
    co_return;
}

QCoro::Task<void> FakeCrashlyticsBackend::setCustomKey(QString key, Json value)
{
    note(QStringLiteral("setCustomKey"), Json::array({toJson(key), value}));
    customKeys.append({key, value});
    if (failCalls) throw std::runtime_error("crash service unavailable");
    co_return;
}

QCoro::Task<void> FakeCrashlyticsBackend::setUserIdentifier(QString id)
{
    note(QStringLiteral("setUserIdentifier"), Json::array({toJson(id)}));
    userIds.append(id);
    if (failCalls) throw std::runtime_error("crash service unavailable");
    co_return;
}

QCoro::Task<void> FakeCrashlyticsBackend::setCollectionEnabled(bool enabled)
{
    note(QStringLiteral("setCollectionEnabled"), Json::array({enabled}));
    collectionEnabled.append(enabled);
    if (failCalls) throw std::runtime_error("crash service unavailable");
    co_return;
}

QStringList FakeCrashlyticsBackend::callNames() const
{
    QStringList names;
    for (const auto &c : calls) names << c.name;
    return names;
}

void FakeCrashlyticsBackend::clear()
{
    // `failCalls` is not reset here: a test that set it still gets failures after clearing.
    calls.clear();
    errors.clear();
    frameworkErrors.clear();
    logs.clear();
    customKeys.clear();
    userIds.clear();
    collectionEnabled.clear();
}

ScopedFakeCrashlytics::ScopedFakeCrashlytics() : m_backend(std::make_shared<FakeCrashlyticsBackend>())
{
    std::shared_ptr<FakeCrashlyticsBackend> backend = m_backend;
    // The lambda owns a share of the backend rather than pointing at this object, and returns the
    // same instance each time.
    CrashReportingService::setBackendFactory([backend] { return backend; });
}

ScopedFakeCrashlytics::~ScopedFakeCrashlytics() { CrashReportingService::setBackendFactory({}); }

} // namespace testkit
