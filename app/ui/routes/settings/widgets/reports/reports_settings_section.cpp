/*
 * Builds the settings card that lists report subscriptions and turns clicks into events for its
 * bloc. Data flows one way: a tile or button adds an event, the bloc changes its data and emits a
 * state, and onState() shows a toast if due and calls rebuild(), which derives the whole view from
 * the bloc. Creating, editing and deleting first go through a dialog in a detached coroutine,
 * which adds its event only if the section still exists. Fixed texts and colours are set apart
 * from this, in retranslate().
 */
#include "routes/settings/widgets/reports/reports_settings_section.h"

#include "all_services.h"
#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/shared/kit_icon_view.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/themed_label.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/settings/settings_group.h"
#include "resources/widgets/shared/settings/settings_section_title.h"
#include "resources/widgets/shared/spinner.h"
#include "routes/settings/widgets/reports/dialog/report_subscription_dialog.h"
#include "routes/settings/widgets/reports/report_subscription_tile.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"
#include "utils/toast_service.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>


// Builds the widgets with empty texts and lets retranslate() and rebuild() fill them, so the first
// display and later updates share one path. An empty mayEdit falls back to the application's own
// check.
ReportsSettingsSection::ReportsSettingsSection(MainWindowLink link, ReportsSettingsBloc::Sources sources,
                                               std::function<bool()> mayEdit, QWidget *parent)
    : QWidget(parent), m_link(std::move(link)), m_mayEdit(mayEdit ? std::move(mayEdit) : &AllServices::mayEdit)
{
    setObjectName(QStringLiteral("ReportsSettingsSection"));
    const QColor accent = CurrentTheme::instance().colors().accent;
    m_bloc = new ReportsSettingsBloc(std::move(sources), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(8);
    m_caption = new SettingsSectionTitle(QString());
    outer->addWidget(m_caption);

    auto *header = new QWidget;
    auto *h = new QVBoxLayout(header);
    h->setContentsMargins(16, 12, 16, 12);
    h->setSpacing(2);
    m_title = new ThemedLabel(QString(), 14, &CustomThemes::textPrimary, QFont::DemiBold);
    m_description = new ThemedLabel(QString(), 12, &CustomThemes::textSecondary);
    m_description->setWordWrap(true);
    h->addWidget(m_title);
    h->addWidget(m_description);

    auto *body = new QWidget;
    auto *b = new QVBoxLayout(body);
    b->setContentsMargins(0, 0, 0, 0);
    b->setSpacing(0);
    // The body stacks four parts: spinner, failure row, empty text and tile list. rebuild() shows
    // exactly one of them at a time.
    m_spinner = new Spinner(18, 2);
    m_spinnerBox = new QWidget;
    auto *spinnerRow = new QHBoxLayout(m_spinnerBox);
    spinnerRow->setContentsMargins(0, 16, 0, 16);
    spinnerRow->addWidget(m_spinner, 0, Qt::AlignCenter);
    b->addWidget(m_spinnerBox);
    m_failedRow = new QWidget;
    auto *f = new QHBoxLayout(m_failedRow);
    f->setContentsMargins(16, 12, 16, 12);
    m_failedText = new ThemedLabel(QString(), 12, &CustomThemes::red);
    m_failedText->setWordWrap(true);
    f->addWidget(m_failedText, 1);
    // Not silent, so the loading state is emitted and the spinner takes the place of this row
    // while the list is empty.
    m_retry = new LiquidGlassPillButton(QString(), [this] { m_bloc->add(LoadReportsSettingsEvent{false}); }, accent);
    m_retry->setObjectName(QStringLiteral("reportsRetry"));
    f->addWidget(m_retry);
    b->addWidget(m_failedRow);
    m_bodyText = new ThemedLabel(QString(), 12, &CustomThemes::textSecondary);
    m_bodyText->setObjectName(QStringLiteral("reportsBodyText"));
    m_bodyText->setContentsMargins(16, 14, 16, 14);
    b->addWidget(m_bodyText);
    // The tiles, with thin lines between them.
    m_list = new SettingsGroup;
    m_list->setObjectName(QStringLiteral("reportTiles"));
    b->addWidget(m_list);

    auto *footer = new QWidget;
    auto *fl = new QHBoxLayout(footer);
    fl->setContentsMargins(16, 10, 16, 10);
    // Both footers sit in the same row with the same stretch; rebuild() shows one of them,
    // depending on whether the user may edit.
    m_editorFooter = new QWidget;
    auto *ef = new QHBoxLayout(m_editorFooter);
    ef->setContentsMargins(0, 0, 0, 0);
    // Created without an action; rebuild() supplies one when adding becomes possible.
    m_addEmail = new LiquidGlassPillButton(QString(), {}, accent);
    m_addEmail->setObjectName(QStringLiteral("reportsAddEmail"));
    m_addSlack = new LiquidGlassPillButton(QString(), {}, accent);
    m_addSlack->setObjectName(QStringLiteral("reportsAddSlack"));
    ef->addWidget(m_addEmail);
    ef->addWidget(m_addSlack);
    ef->addStretch(1);
    fl->addWidget(m_editorFooter, 1);
    m_viewerFooter = new QWidget;
    auto *vf = new QHBoxLayout(m_viewerFooter);
    vf->setContentsMargins(0, 0, 0, 0);
    vf->addWidget(new KitIconView(KitIcon::eye, 14, &CustomThemes::textMuted));
    m_viewerText = new ThemedLabel(QString(), 12, &CustomThemes::textMuted);
    vf->addWidget(m_viewerText, 1);
    fl->addWidget(m_viewerFooter, 1);

    // Header, body and footer with thin lines between them.
    outer->addWidget(new SettingsGroup({header, body, footer}));

    // Connected before the load event is added below, so no state of the first load can be missed.
    connect(m_bloc, &BlocBase::stateChanged, this, &ReportsSettingsSection::onState);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &ReportsSettingsSection::retranslate);
    connect(&LocalizationNotifier::instance(), &LocalizationNotifier::changed, this, [this] {
        retranslate();
        rebuild(); // the tiles' texts
    });
    retranslate();
    rebuild();
    m_bloc->add(LoadReportsSettingsEvent{false});
}

// The bloc is a child object and is deleted only later, by the base class destructor; it is closed
// here while the section's own members still exist.
ReportsSettingsSection::~ReportsSettingsSection() { m_bloc->close(); }

// Follows the order of the bloc's list, not that of the map, and skips a subscription that has no
// tile yet.
QList<ReportSubscriptionTile *> ReportsSettingsSection::tiles() const
{
    QList<ReportSubscriptionTile *> list;
    for (const ReportSubscription &s : m_bloc->subscriptions())
        if (auto *tile = m_tiles.value(s.id()))
            list.append(tile);
    return list;
}

// Null when no tile has this id.
ReportSubscriptionTile *ReportsSettingsSection::tileFor(const QString &id) const { return m_tiles.value(id); }

// Sets the fixed texts and the accent colour, so it serves a change of theme as well as of
// language. The failure text is not among them: rebuild() composes it, which is one more reason
// why a language change calls both.
void ReportsSettingsSection::retranslate()
{
    const QColor accent = CurrentTheme::instance().colors().accent;
    m_caption->setText(translate(QStringLiteral("reports_title")));
    m_title->setTextIfChanged(translate(QStringLiteral("reports_card_title")));
    m_description->setTextIfChanged(translate(QStringLiteral("reports_description")));
    m_spinner->setColor(accent);
    m_retry->setLabel(translate(QStringLiteral("reports_retry")));
    m_retry->setColor(accent);
    m_retry->setIcon(KitIcon::refresh);
    m_bodyText->setTextIfChanged(translate(QStringLiteral("reports_empty")));
    m_addEmail->setLabel(translate(QStringLiteral("reports_add_email")));
    m_addEmail->setColor(accent);
    m_addEmail->setIcon(KitIcon::mail);
    m_addSlack->setLabel(translate(QStringLiteral("reports_add_slack")));
    m_addSlack->setColor(accent);
    m_addSlack->setIcon(KitIcon::hashTag);
    m_viewerText->setTextIfChanged(translate(QStringLiteral("reports_view_only")));
}

// Runs for each state the bloc emits. A failed toggle, for example, gives error and then initial:
// the first shows the toast, the second only rebuilds. A successful load or toggle carries no
// action and so shows no toast.
void ReportsSettingsSection::onState()
{
    const ReportsSettingsState &state = m_bloc->state();
    switch (state.kind) {
    case ReportsSettingsState::error:
        if (state.failure)
            ToastService().showError(state.failure->resolve(), this);
        break;
    case ReportsSettingsState::finishLoading:
        if (state.action) {
            // Indexed by ReportsSettingsAction, so the keys must keep the order of that enum:
            // testSent has the value 3 and picks the fourth key.
            static const char *keys[] = {"reports_created_toast", "reports_saved_toast", "reports_deleted_toast",
                                         "reports_test_sent_toast"};
            ToastService().showSuccess(translate(QString::fromLatin1(keys[int(*state.action)])), this);
        }
        break;
    default:
        break;
    }
    rebuild();
}

// Derives everything visible from the bloc's current data, so it can be called at any time and
// repeated without harm. The edit permission is asked anew on each call and reaches both the tiles
// and the footer.
void ReportsSettingsSection::rebuild()
{
    const bool loading = m_bloc->state().kind == ReportsSettingsState::loading;
    const QList<ReportSubscription> subs = m_bloc->subscriptions();
    const bool mayEdit = m_mayEdit();
    const auto &error = m_bloc->loadError();
    m_spinnerBox->setVisible(loading && subs.isEmpty());
    // Needs an empty list: with subscriptions on show, a load error does not replace them. For an
    // empty list, loading gives the spinner, a recorded error this row, and neither of them the
    // empty text.
    const bool failed = !(loading && subs.isEmpty()) && error && subs.isEmpty();
    m_failedRow->setVisible(failed);
    if (failed)
        m_failedText->setTextIfChanged(translate(QStringLiteral("reports_load_failed")) +
                                       (error->message() ? QLatin1Char(' ') + *error->message() : QString()));
    m_bodyText->setVisible(!(loading && subs.isEmpty()) && !failed && subs.isEmpty());

    // Tiles: kept by id, in list order; each takes its new data in place (a toggle repaints one
    // tile), and the card's rows change only when the ids or their order did.
    QSet<QString> present;
    QList<QWidget *> order;
    for (const ReportSubscription &s : subs) {
        present.insert(s.id());
        ReportSubscriptionTile *tile = m_tiles.value(s.id());
        if (!tile) {
            tile = new ReportSubscriptionTile;
            m_tiles.insert(s.id(), tile);
        }
        order.append(tile);
        ReportSubscriptionTile::Actions actions;
        // The callbacks hold a copy of the subscription, since the list they are made from ends
        // with this call. They are handed over again on each rebuild, so a tile does not keep
        // acting on old data.
        actions.onToggle = [this, s](bool enabled) { m_bloc->add(ToggleEnabledReportsSettingsEvent{s, enabled}); };
        actions.onEdit = [this, s] { openEditor(s.channel(), s); };
        actions.onSendTest = [this, s] { m_bloc->add(SendTestReportsSettingsEvent{s}); };
        actions.onDelete = [this, s] { confirmDelete(s); };
        tile->setData(s, m_bloc->timezone(), mayEdit, m_bloc->isBusy(s.id()), m_bloc->isSending(s.id()), actions);
    }
    // The list gets its new order before dropped tiles are removed. With tiles A, B and C and
    // subscriptions A and C, the rows become A and C, and then B leaves the map.
    m_list->setRows(order);
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (!present.contains(it.key())) {
            // Deferred, because this may run inside a handler of that very tile. erase() returns
            // the next position, so the loop steps forward itself only for tiles it keeps.
            it.value()->deleteLater();
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    m_list->setVisible(!subs.isEmpty());

    m_editorFooter->setVisible(mayEdit);
    m_viewerFooter->setVisible(!mayEdit);
    // Adding needs a finished load without an error; a merely empty list is fine.
    const bool canAdd = m_bloc->loaded() && !error;
    // Returns early when nothing changed for the add buttons, so a step that must run on each
    // rebuild belongs above this line.
    if (m_canAdd == canAdd)
        return;
    m_canAdd = canAdd;
    // An empty function takes the action away from the button again.
    m_addEmail->setOnPressed(canAdd ? std::function<void()>([this] { openEditor(ReportChannel::email, std::nullopt); })
                                    : std::function<void()>());
    m_addSlack->setOnPressed(canAdd ? std::function<void()>([this] { openEditor(ReportChannel::slack, std::nullopt); })
                                    : std::function<void()>());
}

// Without an existing subscription the dialog creates one, otherwise it edits the one given.
// Returns at once; the dialog runs on in the detached coroutine.
void ReportsSettingsSection::openEditor(ReportChannel channel, std::optional<ReportSubscription> existing)
{
    spawnDetached(_openDialog(channel, std::move(existing)));
}

// The parameters are taken by value because the coroutine outlives the call that started it.
QCoro::Task<void> ReportsSettingsSection::_openDialog(ReportChannel channel, std::optional<ReportSubscription> existing)
{
    // The section can be destroyed while the dialog is open. The pointer then becomes null, and no
    // member may be used after the wait without testing it.
    QPointer<ReportsSettingsSection> self(this);
    const bool created = !existing.has_value();
    auto showing = ReportSubscriptionDialog::show(this, m_bloc->applications(), channel, m_bloc->currentUserEmail(),
                                                  existing, m_bloc->timezone(), m_link.width(), m_bloc->backend());
    const std::optional<ReportSubscription> saved = co_await std::move(showing);
    // An empty result adds nothing. A saved one goes straight into the bloc's list, without a
    // reload.
    if (saved && self)
        self->m_bloc->add(UpsertReportsSettingsEvent{*saved, created});
}

void ReportsSettingsSection::confirmDelete(const ReportSubscription &subscription)
{
    spawnDetached(_confirmDelete(subscription));
}

// Takes a copy, as the reference given to confirmDelete() need not last until the user answers.
QCoro::Task<void> ReportsSettingsSection::_confirmDelete(ReportSubscription subscription)
{
    QPointer<ReportsSettingsSection> self(this);
    // Beside the sidebar; Escape dismisses it.
    const QString title = translate(QStringLiteral("reports_delete_title"));
    const QString message = translate(QStringLiteral("reports_delete_message"));
    const QString confirm = translate(QStringLiteral("delete"));
    const double inset = m_link.width();
    // Captures the texts and the inset by value and does not use the section, so the builder does
    // not depend on its lifetime.
    DialogBuilder builder = [=](DialogScope scope) { return new ConfirmationDialog(title, message, confirm, inset, scope); };
    auto asking = showBlurDialog<bool>(std::move(builder), this);
    const std::optional<bool> confirmed = co_await std::move(asking);
    // A dialog closed without an answer counts as no. The row is still there after a yes and
    // leaves only when the bloc reports the new list.
    if (confirmed.value_or(false) && self)
        self->m_bloc->add(DeleteReportsSettingsEvent{subscription});
}
