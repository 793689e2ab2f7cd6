/*
 * Declares the events, the state and the sources of the report subscriptions list, and the bloc
 * that ties them together. A caller adds an event, waits for the state change and then reads the
 * data through the accessors, since a state carries only its kind and an optional action or
 * failure. Outside data comes in through the sources, which fall back to the application's
 * services when left unset.
 */
#pragma once

#include "data/application.h"
#include "data/report_subscription.h"
#include "routes/settings/widgets/reports/dialog/report_subscription_dialog_bloc.h"
#include "routes/settings/widgets/reports/report_error.h"
#include "services/server_communication/base_server_service.h"
#include "utils/bloc.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

struct LoadReportsSettingsEvent { bool silent = false; };
// Only the subscription's id is used; the bloc looks up its own current entry.
struct ToggleEnabledReportsSettingsEvent { ReportSubscription subscription; bool enabled; };
struct DeleteReportsSettingsEvent { ReportSubscription subscription; };
struct SendTestReportsSettingsEvent { ReportSubscription subscription; };
struct UpsertReportsSettingsEvent { ReportSubscription subscription; bool created; };
using ReportsSettingsEvent = std::variant<LoadReportsSettingsEvent, ToggleEnabledReportsSettingsEvent,
                                          DeleteReportsSettingsEvent, SendTestReportsSettingsEvent,
                                          UpsertReportsSettingsEvent>;

// The order matters: the settings section uses the value as an index into its toast keys, so
// deleted, the third, picks index 2. A new value needs a key at the same position.
enum class ReportsSettingsAction { created, saved, deleted, testSent };

// error carries the failure of a toggle, delete or test send. A failed load ends in initial
// instead and is found in loadError(). action comes with finishLoading only, and stays empty for a
// load or a toggle.
struct ReportsSettingsState {
    enum Kind { initial, loading, finishLoading, error };
    Kind kind = initial;
    std::optional<ReportsSettingsAction> action;
    std::optional<ReportError> failure;
};

struct ReportsSettingsSources {
    ReportBackend backend = ReportBackend::fromServices();
    std::function<QCoro::Task<QString>()> localTimezone; // the registry's date service by default
    std::function<QList<Application>()> applications;    // the application service by default
    std::function<QString()> currentUserEmail;            // the session by default
    // Where the list comes from; the backend's endpoint when unset.
    std::function<QCoro::Task<QList<ReportSubscription>>(QString teamId)> fetchAll;
};

// The active team's report subscriptions: load, optimistic pause and resume, delete, test send.
class ReportsSettingsBloc : public Bloc<ReportsSettingsEvent, ReportsSettingsState> {
    Q_OBJECT
public:
    using Sources = ReportsSettingsSources;
    explicit ReportsSettingsBloc(Sources sources = {}, QObject *parent = nullptr);

    QList<ReportSubscription> subscriptions() const { return m_subscriptions; }
    // True once a load has ended, even in failure, so it does not vouch for the list.
    bool loaded() const { return m_loaded; }
    // Cleared only by a load that succeeds; toggles, deletes and upserts leave it.
    const std::optional<ReportError> &loadError() const { return m_loadError; }
    const QString &timezone() const { return m_timezone; }
    bool isBusy(const QString &id) const { return m_busyIds.contains(id); }
    bool isSending(const QString &id) const { return m_sendingIds.contains(id); }
    // Asks the source on each call; nothing is cached here.
    QList<Application> applications() const;
    QString currentUserEmail() const;
    // Where the list is read and its editor saves.
    const ReportBackend &backend() const { return m_sources.backend; }

protected:
    QCoro::Task<void> handle(ReportsSettingsEvent event) override;

private:
    void emitKind(ReportsSettingsState::Kind kind, std::optional<ReportsSettingsAction> action = {},
                  std::optional<ReportError> error = {});
    std::optional<QString> _teamId() const;
    void replaceById(const QString &id, const ReportSubscription &with);
    QCoro::Task<void> onLoad(bool silent);
    QCoro::Task<void> onToggle(ReportSubscription subscription, bool enabled);
    QCoro::Task<void> onDelete(ReportSubscription subscription);
    QCoro::Task<void> onSendTest(ReportSubscription subscription);
    void onUpsert(const ReportSubscription &subscription, bool created);

    Sources m_sources;
    QList<ReportSubscription> m_subscriptions;
    bool m_loaded = false;
    std::optional<ReportError> m_loadError;
    // Stands in until the first load has asked for the machine's zone; later loads ask again.
    QString m_timezone = QStringLiteral("UTC");
    QSet<QString> m_busyIds;
    QSet<QString> m_sendingIds;
};
