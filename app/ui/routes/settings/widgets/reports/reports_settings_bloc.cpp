/*
 * Keeps a list of report subscriptions in step with the server and signals each change. handle()
 * passes an event to one handler, which checks its preconditions, changes the members and only
 * then emits a state, because observers read the list, the load error and the ids in flight from
 * the members. Handlers that wait take a guard() before their first co_await and return when it no
 * longer holds afterwards, before touching a member. An operation that runs through ends by
 * emitting initial, so error and finishLoading are passing signals.
 */
#include "routes/settings/widgets/reports/reports_settings_bloc.h"

#include "all_services.h"
#include "services/portfolio/application_service.h"
#include "services/auth/auth_service.h"
#include "services/server_communication/report_subscription_server_service.h"
#include "utils/date_time_service.h"

// Fills each source the caller left empty, so the accessors below can call them without a check.
// The backend stays as given, which is why _teamId() and the handlers test its parts before use.
ReportsSettingsBloc::ReportsSettingsBloc(Sources sources, QObject *parent)
    : Bloc(ReportsSettingsState{}, parent), m_sources(std::move(sources))
{
    if (!m_sources.localTimezone) {
        // Captures nothing on purpose of lifetime: a coroutine lambda's captures live in the
        // closure, not in the coroutine frame, and could be gone when it resumes.
        m_sources.localTimezone = []() -> QCoro::Task<QString> {
            auto service = AllServices::instance().dateTimeService;
            if (!service)
                co_return QStringLiteral("UTC");
            auto zone = service->localTimezone();
            co_return co_await std::move(zone);
        };
    }
    if (!m_sources.applications) {
        m_sources.applications = [] {
            auto service = AllServices::instance().applicationService;
            return service ? service->getAll() : QList<Application>();
        };
    }
    if (!m_sources.currentUserEmail)
        m_sources.currentUserEmail = [] { return AuthService::instance().currentUserEmail().value_or(QString()); };
}

QList<Application> ReportsSettingsBloc::applications() const { return m_sources.applications(); }
QString ReportsSettingsBloc::currentUserEmail() const { return m_sources.currentUserEmail(); }

// An operation asks once and keeps the answer across its server call, even if the active team
// changes meanwhile. Without a team, toggle, delete and test send do nothing, while a load records
// an error.
std::optional<QString> ReportsSettingsBloc::_teamId() const
{
    return m_sources.backend.teamId ? m_sources.backend.teamId() : std::nullopt;
}

void ReportsSettingsBloc::emitKind(ReportsSettingsState::Kind kind, std::optional<ReportsSettingsAction> action,
                                   std::optional<ReportError> error)
{
    emitState(ReportsSettingsState{kind, action, std::move(error)});
}

// Keeps order and length. An unknown id leaves the content as it was, so a late answer for a row
// that a reload has removed does not bring that row back.
void ReportsSettingsBloc::replaceById(const QString &id, const ReportSubscription &with)
{
    QList<ReportSubscription> list;
    list.reserve(m_subscriptions.size());
    for (const ReportSubscription &s : std::as_const(m_subscriptions))
        list.append(s.id() == id ? with : s);
    m_subscriptions = std::move(list);
}

QCoro::Task<void> ReportsSettingsBloc::handle(ReportsSettingsEvent event)
{
    if (auto *e = std::get_if<LoadReportsSettingsEvent>(&event))
        co_await onLoad(e->silent);
    else if (auto *e = std::get_if<ToggleEnabledReportsSettingsEvent>(&event))
        co_await onToggle(e->subscription, e->enabled);
    else if (auto *e = std::get_if<DeleteReportsSettingsEvent>(&event))
        co_await onDelete(e->subscription);
    else if (auto *e = std::get_if<SendTestReportsSettingsEvent>(&event))
        co_await onSendTest(e->subscription);
    else if (auto *e = std::get_if<UpsertReportsSettingsEvent>(&event))
        onUpsert(e->subscription, e->created);
}

QCoro::Task<void> ReportsSettingsBloc::onLoad(bool silent)
{
    using Kind = ReportsSettingsState::Kind;
    // Silence counts only once a load has ended; before that even a silent load is announced.
    if (!(silent && m_loaded))
        emitKind(Kind::loading);
    auto alive = guard();
    auto zone = m_sources.localTimezone();
    QString timezone = co_await std::move(zone);
    if (!alive)
        co_return;
    m_timezone = timezone;
    const auto teamId = _teamId();
    // fetchAll alone is enough to load the list, but toggle, delete and test send still need the
    // endpoint. This failure is recorded for a silent load too.
    if (!teamId || (!m_sources.backend.endpoint && !m_sources.fetchAll)) {
        m_loadError = ReportError(QStringLiteral("reports_error_generic"));
        m_loaded = true;
        emitKind(Kind::initial);
        co_return;
    }
    try {
        auto request = m_sources.fetchAll ? m_sources.fetchAll(*teamId) : m_sources.backend.endpoint->getAll(*teamId);
        QList<ReportSubscription> list = co_await std::move(request);
        if (!alive)
            co_return;
        m_subscriptions = std::move(list);
        m_loadError.reset();
        m_loaded = true;
        emitKind(Kind::finishLoading);
    } catch (...) {
        if (!alive)
            co_return;
        // A failed load counts as loaded as well, and the old list stays. When silent, m_loadError
        // is also left alone, so a failed refresh changes nothing on show.
        m_loaded = true;
        if (!silent)
            m_loadError = ReportError::from(std::current_exception());
    }
    emitKind(Kind::initial);
}

// Shows the new value before the server answers and puts the old entry back if the call throws.
// Switching off an enabled entry lists it as false at once and sends enabled = false; a failure
// restores the entry with true.
QCoro::Task<void> ReportsSettingsBloc::onToggle(ReportSubscription subscription, bool enabled)
{
    using Kind = ReportsSettingsState::Kind;
    const auto teamId = _teamId();
    const QString id = subscription.id();
    if (!teamId || !m_sources.backend.endpoint || m_busyIds.contains(id))
        co_return;
    // The event's copy may be older than the list, so only its id is used; the entry to change,
    // and to restore later, comes from the list. An id no longer listed ends here.
    auto current = std::find_if(m_subscriptions.cbegin(), m_subscriptions.cend(),
                                [&](const ReportSubscription &s) { return s.id() == id; });
    if (current == m_subscriptions.cend())
        co_return;
    const ReportSubscription before = *current;
    replaceById(id, before.copyWith({.enabled = enabled}));
    // Toggle and delete share this set, so while one runs for an id, the other is dropped. Success
    // and failure must both remove the id, or the row would stay busy.
    m_busyIds.insert(id);
    emitKind(Kind::initial);
    auto alive = guard();
    try {
        Json body = Json::object();
        body["enabled"] = enabled;
        auto request = m_sources.backend.endpoint->update(*teamId, id, body);
        const ReportSubscription saved = co_await std::move(request);
        if (!alive)
            co_return;
        // The server's answer replaces the provisional entry as a whole, not just its enabled
        // flag.
        replaceById(id, saved);
        m_busyIds.remove(id);
        emitKind(Kind::finishLoading);
    } catch (...) {
        if (!alive)
            co_return;
        replaceById(id, before);
        m_busyIds.remove(id);
        emitKind(Kind::error, std::nullopt, ReportError::from(std::current_exception()));
    }
    emitKind(Kind::initial);
}

// Not optimistic: the row stays listed and busy until the server has answered, so a failure has
// nothing to put back.
QCoro::Task<void> ReportsSettingsBloc::onDelete(ReportSubscription subscription)
{
    using Kind = ReportsSettingsState::Kind;
    const auto teamId = _teamId();
    const QString id = subscription.id();
    if (!teamId || !m_sources.backend.endpoint || m_busyIds.contains(id))
        co_return;
    m_busyIds.insert(id);
    emitKind(Kind::initial);
    auto alive = guard();
    try {
        auto request = m_sources.backend.endpoint->deleteSubscription(*teamId, id);
        co_await std::move(request);
        if (!alive)
            co_return;
        QList<ReportSubscription> list;
        for (const ReportSubscription &s : std::as_const(m_subscriptions))
            if (s.id() != id)
                list.append(s);
        m_subscriptions = std::move(list);
        m_busyIds.remove(id);
        emitKind(Kind::finishLoading, ReportsSettingsAction::deleted);
    } catch (...) {
        if (!alive)
            co_return;
        m_busyIds.remove(id);
        emitKind(Kind::error, std::nullopt, ReportError::from(std::current_exception()));
    }
    emitKind(Kind::initial);
}

QCoro::Task<void> ReportsSettingsBloc::onSendTest(ReportSubscription subscription)
{
    using Kind = ReportsSettingsState::Kind;
    const auto teamId = _teamId();
    const QString id = subscription.id();
    if (!teamId || !m_sources.backend.endpoint || m_sendingIds.contains(id))
        co_return;
    // A set of its own: a running test does not block toggle or delete, only a second test for the
    // same id.
    m_sendingIds.insert(id);
    emitKind(Kind::initial);
    auto alive = guard();
    try {
        auto request = m_sources.backend.endpoint->sendTest(*teamId, id);
        const bool ok = co_await std::move(request);
        if (!alive)
            co_return;
        m_sendingIds.remove(id);
        // Failure arrives in two ways: a false answer gives the generic error, an exception gives
        // the error built from it.
        if (ok)
            emitKind(Kind::finishLoading, ReportsSettingsAction::testSent);
        else
            emitKind(Kind::error, std::nullopt, ReportError(QStringLiteral("reports_error_generic")));
    } catch (...) {
        if (!alive)
            co_return;
        m_sendingIds.remove(id);
        emitKind(Kind::error, std::nullopt, ReportError::from(std::current_exception()));
    }
    emitKind(Kind::initial);
    // Reloads after success and failure alike.
    add(LoadReportsSettingsEvent{true});
}

// Makes no server call. The id decides between replacing in place and appending at the end, while
// created only picks the action reported; a new entry that a reload has already brought in is
// therefore not listed twice.
void ReportsSettingsBloc::onUpsert(const ReportSubscription &subscription, bool created)
{
    const bool present = std::any_of(m_subscriptions.cbegin(), m_subscriptions.cend(),
                                     [&](const ReportSubscription &s) { return s.id() == subscription.id(); });
    if (present) {
        replaceById(subscription.id(), subscription);
    } else {
        QList<ReportSubscription> list = m_subscriptions;
        list.append(subscription);
        m_subscriptions = std::move(list);
    }
    emitKind(ReportsSettingsState::finishLoading, created ? ReportsSettingsAction::created : ReportsSettingsAction::saved);
    emitKind(ReportsSettingsState::initial);
}
