/*
 * Holds the report editor's form and turns its events into field changes, webhook tests and saves.
 * Events enter through handle, which updates the fields and then emits a state; a state carries
 * just a kind and an optional action, so listeners read the values and errors through the
 * accessors. Testing and saving are coroutines that check the input, raise a busy flag, await the
 * endpoint and report the outcome through the error fields and further states. A save builds its
 * JSON body from the fields once the checks have passed.
 */
#include "routes/settings/widgets/reports/dialog/report_subscription_dialog_bloc.h"

#include "all_services.h"
#include "services/auth/auth_service.h"
#include "services/server_communication/report_subscription_server_service.h"

#include <QRegularExpression>

#include <algorithm>

// _validateWebhook compares against this case-sensitively and with the trailing slash, so an
// address that stops at the host name is refused.
const QString ReportSubscriptionDialogBloc::kSlackWebhookPrefix = QStringLiteral("https://hooks.slack.com/");
const QString ReportSubscriptionDialogBloc::kSlackWebhookDocs = QStringLiteral("https://api.slack.com/messaging/webhooks");

namespace {

// Built on the first call and shared afterwards. It wants a single @ with text on both sides, a
// dot with text around it in the domain, and no whitespace anywhere; name@host fails for want of
// the dot.
const QRegularExpression &emailPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The position in the list is the rank, so clients gives 1. A category missing from the list gets
// 4, one past the last index, and sorts to the end; a longer list needs a higher fallback.
int categoryRank(const QString &category)
{
    static const QStringList order{QStringLiteral("myApps"), QStringLiteral("clients"), QStringLiteral("research"),
                                   QStringLiteral("competitors")};
    const auto index = order.indexOf(category);
    return index < 0 ? 4 : int(index);
}

} // namespace

// The team is given as a function and not as a value, so each test or save asks for the team
// active at that moment.
ReportBackend ReportBackend::fromServices()
{
    return ReportBackend{AllServices::instance().reportSubscriptionServerService,
                         [] { return AuthService::instance().activeTeamId(); }};
}

// An existing subscription overrides the channel argument and fills the form, and currentUserEmail
// is then ignored. For a new report that address becomes the first recipient, unless it is empty.
ReportSubscriptionDialogBloc::ReportSubscriptionDialogBloc(QList<Application> applications, ReportChannel channel,
                                                           QString currentUserEmail,
                                                           std::optional<ReportSubscription> existing, QString timezone,
                                                           ReportBackend backend, QObject *parent)
    : Bloc(ReportSubscriptionDialogState{}, parent), m_backend(std::move(backend)), m_channel(channel),
      m_existing(std::move(existing)), m_timezone(std::move(timezone)),
      m_applications(_sortApplications(std::move(applications)))
{
    if (m_existing) {
        const ReportSubscription &e = *m_existing;
        m_channel = e.channel();
        m_frequency = e.frequency();
        // Absent or out-of-range values are pulled into the form's range: no weekday gives 1, and
        // a month day of 31 gives 28, a day every month has.
        m_weekday = std::clamp(e.weekday().value_or(1), 1, 7);
        m_monthDay = std::clamp(e.monthDay().value_or(1), 1, 28);
        m_hour = std::clamp(e.hour(), 0, 23);
        m_recipients = e.recipients();
        // Absent ids mean all applications; a list, even an empty one, means a chosen set.
        m_allApps = !e.applicationIds().has_value();
        if (e.applicationIds())
            for (const QString &id : *e.applicationIds())
                m_selectedIds.insert(id);
    } else if (!currentUserEmail.isEmpty()) {
        m_recipients.append(currentUserEmail);
    }
}

QList<Application> ReportSubscriptionDialogBloc::_sortApplications(QList<Application> applications)
{
    // Applications of equal rank keep the order they came in, which std::sort would not promise.
    std::stable_sort(applications.begin(), applications.end(), [](const Application &a, const Application &b) {
        return categoryRank(a.category()) < categoryRank(b.category());
    });
    return applications;
}

std::optional<ReportError> ReportSubscriptionDialogBloc::_validateWebhook(const QString &text, bool required)
{
    const QString webhook = text.trimmed();
    // A blank text passes this test and is judged by required alone, so an optional webhook may
    // stay empty.
    if (!webhook.isEmpty() && !webhook.startsWith(kSlackWebhookPrefix))
        return ReportError(QStringLiteral("reports_error_webhook_invalid"));
    if (webhook.isEmpty() && required)
        return ReportError(QStringLiteral("reports_error_webhook_required"));
    return std::nullopt;
}

void ReportSubscriptionDialogBloc::emitKind(ReportSubscriptionDialogState::Kind kind,
                                            std::optional<ReportSubscriptionDialogAction> action)
{
    emitState(ReportSubscriptionDialogState{kind, action});
}

// The checks run in the order format, duplicate, limit; the first failure sets m_recipientsError
// and leaves the list alone. With a full list, an address already in it is therefore reported as a
// duplicate and not as one too many.
bool ReportSubscriptionDialogBloc::_tryAddRecipient(const QString &text)
{
    const QString email = text.trimmed();
    if (!emailPattern().match(email).hasMatch()) {
        m_recipientsError = ReportError(QStringLiteral("reports_error_invalid_email"));
        return false;
    }
    // Case is ignored for the comparison, while the address is stored with the case it was typed
    // in.
    const QString lower = email.toLower();
    if (std::any_of(m_recipients.cbegin(), m_recipients.cend(), [&](const QString &r) { return r.toLower() == lower; })) {
        m_recipientsError = ReportError(QStringLiteral("reports_error_duplicate_email"));
        return false;
    }
    // With a limit of 10, the tenth address is still accepted (size 9) and the eleventh is refused
    // (size 10).
    if (m_recipients.size() >= kMaxRecipients) {
        m_recipientsError = ReportError(QStringLiteral("reports_error_max_recipients"));
        return false;
    }
    m_recipients.append(email);
    m_recipientsError.reset();
    return true;
}

QStringList ReportSubscriptionDialogBloc::_selectedApplicationIds() const
{
    QStringList ids;
    // With no applications to check against, the chosen ids are all kept. They are sorted because
    // a QSet has no fixed order.
    if (m_applications.isEmpty()) {
        for (const QString &id : m_selectedIds)
            ids.append(id);
        ids.sort();
        return ids;
    }
    // Walking the applications gives the ids that list's order and drops a selected id the list
    // does not contain. A selection made up of such ids counts as empty in _onSave.
    for (const Application &app : m_applications)
        if (m_selectedIds.contains(app.id()))
            ids.append(app.id());
    return ids;
}

// Reads the current fields and m_webhookForBody, which _onSave has to set first.
Json ReportSubscriptionDialogBloc::_body() const
{
    Json body = Json::object();
    body["frequency"] = m_frequency.apiValue().toStdString();
    body["hour"] = m_hour;
    body["timezone"] = m_timezone.toStdString();
    if (m_allApps) {
        // JSON null stands for all applications, the counterpart of absent ids in the constructor.
        body["application_ids"] = nullptr;
    } else {
        Json ids = Json::array();
        for (const QString &id : _selectedApplicationIds())
            ids.push_back(id.toStdString());
        body["application_ids"] = ids;
    }
    // The form may still hold a weekday or month day from an earlier choice, so each is sent just
    // for the frequency that uses it.
    if (m_frequency == ReportFrequency::weekly)
        body["weekday"] = m_weekday;
    if (m_frequency == ReportFrequency::monthly)
        body["month_day"] = m_monthDay;
    if (m_channel == ReportChannel::email) {
        Json list = Json::array();
        for (const QString &r : m_recipients)
            list.push_back(r.toStdString());
        body["recipients"] = list;
    }
    // _onSave lets a blank webhook through when the existing subscription already has one; the key
    // is then left out, so no empty address is sent.
    if (m_channel == ReportChannel::slack && !m_webhookForBody.isEmpty())
        body["slack_webhook_url"] = m_webhookForBody.toStdString();
    // An update carries neither key, so saving an edit makes no statement about the channel or
    // about a paused report.
    if (!m_existing) {
        body["channel"] = m_channel.apiValue().toStdString();
        body["enabled"] = true;
    }
    return body;
}

// Branches that do not return reach the closing initial state, which tells listeners to read the
// fields again. Testing and saving return early because they emit their own states.
QCoro::Task<void> ReportSubscriptionDialogBloc::handle(ReportSubscriptionDialogEvent event)
{
    using Kind = ReportSubscriptionDialogState::Kind;
    if (auto *e = std::get_if<ChangeFrequencyReportSubscriptionDialogEvent>(&event)) {
        m_frequency = e->frequency;
    } else if (auto *e = std::get_if<ChangeWeekdayReportSubscriptionDialogEvent>(&event)) {
        m_weekday = std::clamp(e->weekday, 1, 7);
    } else if (auto *e = std::get_if<ChangeMonthDayReportSubscriptionDialogEvent>(&event)) {
        m_monthDay = std::clamp(e->monthDay, 1, 28);
    } else if (auto *e = std::get_if<ChangeHourReportSubscriptionDialogEvent>(&event)) {
        m_hour = std::clamp(e->hour, 0, 23);
    } else if (auto *e = std::get_if<AddRecipientReportSubscriptionDialogEvent>(&event)) {
        // Success gives two states, finishLoading with recipientAdded and then initial. Failure
        // gives initial alone, with the reason in m_recipientsError.
        if (_tryAddRecipient(e->text))
            emitKind(Kind::finishLoading, ReportSubscriptionDialogAction::recipientAdded);
    } else if (auto *e = std::get_if<RemoveRecipientReportSubscriptionDialogEvent>(&event)) {
        m_recipients.removeOne(e->email);
        m_recipientsError.reset();
    } else if (auto *e = std::get_if<ChangeAllAppsReportSubscriptionDialogEvent>(&event)) {
        m_allApps = e->allApps;
        // A save can fail because no application is chosen, so a change to that choice takes the
        // shown error back.
        m_saveError.reset();
    } else if (auto *e = std::get_if<ToggleApplicationReportSubscriptionDialogEvent>(&event)) {
        // remove tells whether the id was present: a selected id is dropped here, another one is
        // inserted.
        if (!m_selectedIds.remove(e->applicationId))
            m_selectedIds.insert(e->applicationId);
        m_saveError.reset();
    } else if (auto *e = std::get_if<TestSlackReportSubscriptionDialogEvent>(&event)) {
        co_await _onTestSlack(e->webhook);
        co_return;
    } else if (auto *e = std::get_if<SaveReportSubscriptionDialogEvent>(&event)) {
        co_await _onSave(e->webhook, e->recipientText);
        co_return;
    } else if (std::holds_alternative<EditWebhookReportSubscriptionDialogEvent>(event)) {
        if (!m_webhookError)
            co_return; // nothing shown to take back
        m_webhookError.reset();
    }
    emitKind(Kind::initial);
}

// The text is taken by value, so the coroutine keeps its own copy while it is suspended.
QCoro::Task<void> ReportSubscriptionDialogBloc::_onTestSlack(QString text)
{
    using Kind = ReportSubscriptionDialogState::Kind;
    const auto teamId = m_backend.teamId ? m_backend.teamId() : std::nullopt;
    // A test already running, a missing team or a missing endpoint ends the call silently; _onSave
    // reports the last two as an error.
    if (m_testingSlack || !teamId || !m_backend.endpoint)
        co_return;
    const QString webhook = text.trimmed();
    if (auto error = _validateWebhook(webhook, true)) {
        m_webhookError = error;
        // The error state signals the failure and initial ends it; m_webhookError stays set
        // through both.
        emitKind(Kind::error);
        emitKind(Kind::initial);
        co_return;
    }
    m_testingSlack = true;
    m_webhookError.reset();
    emitKind(Kind::loading);
    // The bloc may be gone by the time the request ends, so alive is checked after the await,
    // before a member is touched, in the catch branch too.
    auto alive = guard();
    try {
        auto request = m_backend.endpoint->testSlack(*teamId, webhook);
        const bool ok = co_await std::move(request);
        if (!alive)
            co_return;
        // Cleared before the next state goes out, so listeners already see the test as finished.
        m_testingSlack = false;
        if (ok) {
            emitKind(Kind::finishLoading, ReportSubscriptionDialogAction::slackTested);
        } else {
            m_webhookError = ReportError(QStringLiteral("reports_error_slack_test_failed"));
            emitKind(Kind::error);
        }
    } catch (...) {
        if (!alive)
            co_return;
        m_testingSlack = false;
        m_webhookError = ReportError::from(std::current_exception());
        emitKind(Kind::error);
    }
    emitKind(Kind::initial);
}

// Each failed check records its error, emits a state and returns before m_saving is set, so the
// user can correct the form and save again.
QCoro::Task<void> ReportSubscriptionDialogBloc::_onSave(QString webhookText, QString recipientText)
{
    using Kind = ReportSubscriptionDialogState::Kind;
    if (m_saving)
        co_return;
    const auto teamId = m_backend.teamId ? m_backend.teamId() : std::nullopt;
    if (!teamId || !m_backend.endpoint) {
        m_saveError = ReportError(QStringLiteral("reports_error_generic"));
        emitKind(Kind::initial);
        co_return;
    }
    const QString webhook = webhookText.trimmed();
    m_saveError.reset();
    m_webhookError.reset();
    if (m_channel == ReportChannel::slack) {
        // A webhook must be typed unless the subscription being edited already has one stored.
        const bool required = !(m_existing && m_existing->slackWebhookSet());
        if (auto error = _validateWebhook(webhook, required)) {
            m_webhookError = error;
            emitKind(Kind::initial);
            co_return;
        }
    } else {
        // Text left in the recipient field counts as a recipient. It is added before the check for
        // an empty list, so one typed address is enough; an invalid one stops the save.
        if (!recipientText.trimmed().isEmpty()) {
            if (!_tryAddRecipient(recipientText)) {
                emitKind(Kind::initial);
                co_return;
            }
            // Emitted at once, because the address is in the list even if a later check stops the
            // save.
            emitKind(Kind::finishLoading, ReportSubscriptionDialogAction::recipientAdded);
        }
        if (m_recipients.isEmpty()) {
            m_recipientsError = ReportError(QStringLiteral("reports_error_no_recipients"));
            emitKind(Kind::initial);
            co_return;
        }
    }
    if (!m_allApps && _selectedApplicationIds().isEmpty()) {
        m_saveError = ReportError(QStringLiteral("reports_error_no_apps"));
        emitKind(Kind::initial);
        co_return;
    }
    // Has to be set before _body runs, which reads it.
    m_webhookForBody = m_channel == ReportChannel::slack ? webhook : QString();
    const Json body = _body();
    m_saving = true;
    emitKind(Kind::loading);
    auto alive = guard();
    try {
        ReportSubscription answer;
        if (!m_existing) {
            auto request = m_backend.endpoint->create(*teamId, body);
            answer = co_await std::move(request);
        } else {
            auto request = m_backend.endpoint->update(*teamId, m_existing->id(), body);
            answer = co_await std::move(request);
        }
        if (!alive)
            co_return;
        // Stored before the action is emitted, so saved() holds the answer when listeners hear of
        // it.
        m_saved = std::move(answer);
        m_saving = false;
        emitKind(Kind::finishLoading, ReportSubscriptionDialogAction::saved);
    } catch (...) {
        if (!alive)
            co_return;
        m_saving = false;
        m_saveError = ReportError::from(std::current_exception());
        emitKind(Kind::error);
        emitKind(Kind::initial);
    }
}
