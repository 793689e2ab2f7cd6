/*
 * Declares the report editor's events, its state signal, the backend it talks to and the bloc that
 * joins them. A widget sends an event and, on each state, reads the form and its errors through
 * the const accessors. Editing events change the form in memory, while the test and save events
 * call the backend. The bloc enforces ranges and limits itself, so the numbers and texts in events
 * may be raw.
 */
#pragma once

#include "data/application.h"
#include "data/report_channel.h"
#include "data/report_frequency.h"
#include "data/report_subscription.h"
#include "routes/settings/widgets/reports/report_error.h"
#include "utils/bloc.h"
#include "utils/json.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class ReportSubscriptionServerService;

struct ChangeFrequencyReportSubscriptionDialogEvent { ReportFrequency frequency; };
// Clamped by the bloc to 1 to 7.
struct ChangeWeekdayReportSubscriptionDialogEvent { int weekday; };
// Clamped by the bloc to 1 to 28, so 31 becomes 28.
struct ChangeMonthDayReportSubscriptionDialogEvent { int monthDay; };
struct ChangeHourReportSubscriptionDialogEvent { int hour; };
struct AddRecipientReportSubscriptionDialogEvent { QString text; };
struct RemoveRecipientReportSubscriptionDialogEvent { QString email; };
struct ChangeAllAppsReportSubscriptionDialogEvent { bool allApps; };
// Selects the application, or deselects it if it was selected.
struct ToggleApplicationReportSubscriptionDialogEvent { QString applicationId; };
struct TestSlackReportSubscriptionDialogEvent { QString webhook; };
// recipientText is what still stands in the recipient field; saving an email report adds it to the
// list first, saving a Slack report ignores it.
struct SaveReportSubscriptionDialogEvent { QString webhook; QString recipientText; };
// The webhook address was edited: an error shown for the earlier text no longer applies.
struct EditWebhookReportSubscriptionDialogEvent {};
using ReportSubscriptionDialogEvent =
    std::variant<ChangeFrequencyReportSubscriptionDialogEvent, ChangeWeekdayReportSubscriptionDialogEvent,
                 ChangeMonthDayReportSubscriptionDialogEvent, ChangeHourReportSubscriptionDialogEvent,
                 AddRecipientReportSubscriptionDialogEvent, RemoveRecipientReportSubscriptionDialogEvent,
                 ChangeAllAppsReportSubscriptionDialogEvent, ToggleApplicationReportSubscriptionDialogEvent,
                 TestSlackReportSubscriptionDialogEvent, SaveReportSubscriptionDialogEvent,
                 EditWebhookReportSubscriptionDialogEvent>;

// Travels with a finishLoading state and tells what succeeded. recipientAdded can also come during
// a save, ahead of saved.
enum class ReportSubscriptionDialogAction { saved, slackTested, recipientAdded };

// The states are signals; the form lives in the bloc's fields.
struct ReportSubscriptionDialogState {
    enum Kind { initial, loading, finishLoading, error };
    Kind kind = initial;
    std::optional<ReportSubscriptionDialogAction> action;
};

// Where the editor saves: the team's report endpoint and the active team.
struct ReportBackend {
    // If this is null, or teamId is empty or returns nothing, a test does nothing and a save ends
    // in the generic error.
    std::shared_ptr<ReportSubscriptionServerService> endpoint;
    std::function<std::optional<QString>()> teamId;
    // The registry's endpoint and the session's active team.
    static ReportBackend fromServices();
};

// The report editor's form: schedule, recipients or webhook, applications; saves on the backend.
class ReportSubscriptionDialogBloc : public Bloc<ReportSubscriptionDialogEvent, ReportSubscriptionDialogState> {
    Q_OBJECT
public:
    // Checked when an address is added; a longer list in an existing subscription is loaded whole.
    static constexpr int kMaxRecipients = 10;
    // Slack's incoming-webhook addresses and the page that explains them.
    static const QString kSlackWebhookPrefix;
    static const QString kSlackWebhookDocs;

    // With existing set, saving updates that subscription and its channel replaces the argument;
    // without it, saving creates a new one.
    ReportSubscriptionDialogBloc(QList<Application> applications, ReportChannel channel, QString currentUserEmail,
                                 std::optional<ReportSubscription> existing, QString timezone,
                                 ReportBackend backend = ReportBackend::fromServices(), QObject *parent = nullptr);

    ReportChannel channel() const { return m_channel; }
    const std::optional<ReportSubscription> &existing() const { return m_existing; }
    const QString &timezone() const { return m_timezone; }
    // In the order of _sortApplications, which is also the order of the ids in a request.
    QList<Application> applications() const { return m_applications; }
    ReportFrequency frequency() const { return m_frequency; }
    int weekday() const { return m_weekday; }
    int monthDay() const { return m_monthDay; }
    int hour() const { return m_hour; }
    QStringList recipients() const { return m_recipients; }
    bool allApps() const { return m_allApps; }
    // Looks at the selection alone, so it can be true while allApps() is true or for an id that
    // applications() lacks.
    bool isApplicationSelected(const QString &id) const { return m_selectedIds.contains(id); }
    bool saving() const { return m_saving; }
    bool testingSlack() const { return m_testingSlack; }
    const std::optional<ReportError> &recipientsError() const { return m_recipientsError; }
    const std::optional<ReportError> &webhookError() const { return m_webhookError; }
    const std::optional<ReportError> &saveError() const { return m_saveError; }
    // Empty until a save succeeds, then the subscription the backend answered with.
    const std::optional<ReportSubscription> &saved() const { return m_saved; }

    // Stable order: myApps, clients, research, competitors, anything else.
    static QList<Application> _sortApplications(QList<Application> applications);
    // The error of a webhook text (trimmed first), or none.
    static std::optional<ReportError> _validateWebhook(const QString &text, bool required);

protected:
    QCoro::Task<void> handle(ReportSubscriptionDialogEvent event) override;

private:
    void emitKind(ReportSubscriptionDialogState::Kind kind, std::optional<ReportSubscriptionDialogAction> action = {});
    // On false the list is unchanged and m_recipientsError holds the reason.
    bool _tryAddRecipient(const QString &text);
    QStringList _selectedApplicationIds() const;
    Json _body() const;
    QCoro::Task<void> _onTestSlack(QString text);
    QCoro::Task<void> _onSave(QString webhook, QString recipientText);

    ReportBackend m_backend;
    ReportChannel m_channel;
    std::optional<ReportSubscription> m_existing;
    QString m_timezone;
    QList<Application> m_applications;
    // These initial values describe a new report: weekly on weekday 1, at hour 9, for all
    // applications.
    ReportFrequency m_frequency = ReportFrequency::weekly;
    int m_weekday = 1;
    int m_monthDay = 1;
    int m_hour = 9;
    QStringList m_recipients;
    // While true, m_selectedIds is kept but not sent, so switching back restores the earlier
    // choice.
    bool m_allApps = true;
    QSet<QString> m_selectedIds;
    // True while the request runs, and a further save is then ignored. m_testingSlack does the
    // same for tests; neither flag blocks the other operation.
    bool m_saving = false;
    bool m_testingSlack = false;
    std::optional<ReportError> m_recipientsError;
    std::optional<ReportError> m_webhookError;
    std::optional<ReportError> m_saveError;
    std::optional<ReportSubscription> m_saved;
    // Passes the trimmed webhook from _onSave to _body; empty for an email report.
    QString m_webhookForBody;
};
