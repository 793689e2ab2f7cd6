/*
 * Builds a modal editor for one report subscription and keeps it in step with its bloc. Clicks and
 * text input become bloc events, the bloc announces a new state, and onState() first handles
 * one-time results and then has refresh() copy the bloc's values into the widgets. The widgets
 * hold no choices of their own apart from the text typed into the recipient and webhook fields,
 * which is read when an event needs it. The channel is fixed at construction and decides whether
 * the recipient part or the webhook part is built, so the pointers of the other part stay null.
 */
#include "routes/settings/widgets/reports/dialog/report_subscription_dialog.h"

#include "data/application_categories.h"
#include "resources/widgets/dialogs/wrap_layout.h"
#include "resources/widgets/pieces/row_piece_widgets.h"
#include "resources/widgets/shared/external_link.h"
#include "resources/widgets/shared/fitting_scroll_area.h"
#include "resources/widgets/shared/kit_environment.h"
#include "resources/widgets/shared/kit_icon_button.h"
#include "resources/widgets/shared/kit_icon_view.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_pill_selector.h"
#include "resources/widgets/shared/settings/ellipsis_text.h"
#include "resources/widgets/shared/settings/settings_group.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "routes/settings/widgets/reports/report_labels.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/toast_service.h"
#include "utils/date_time_service.h"
#include "resources/widgets/pieces/row_pieces.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A known category by its translated name; any other text as it is.
QString categoryLabel(const QString &category)
{
    return applicationCategories().contains(category) ? translate(categoryLabelKey(category)) : category;
}

// Puts the texts on the stretching side and the control at its own width beside them. labelKey is
// translated here, while description is shown as given, so a caller has to pass it already
// translated. An empty description adds no second line.
QWidget *fieldRow(const QString &labelKey, QWidget *control, const QString &description = {})
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(14, 8, 14, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(dialog_look::label(translate(labelKey), 13, QFont::Medium, &dialog_look::textPrimary));
    if (!description.isEmpty()) {
        auto *desc = dialog_look::label(description, 11, QFont::Normal, &dialog_look::textSecondary);
        desc->setWordWrap(true);
        texts->addWidget(desc);
    }
    h->addLayout(texts, 1);
    h->addWidget(control, 0, Qt::AlignVCenter);
    return row;
}

// The label starts empty and hidden, so it shows nothing until showError() gives it an error.
QLabel *errorText()
{
    auto *label = dialog_look::label({}, 12, QFont::Normal, &dialog_look::red);
    label->setWordWrap(true);
    label->hide();
    return label;
}

// Passing no error hides the label and also empties it, so an old message cannot come back with
// the next showing.
void showError(QLabel *label, const std::optional<ReportError> &error)
{
    label->setVisible(error.has_value());
    label->setText(error ? error->resolve() : QString());
}

// One application with its tick box; a click anywhere toggles it.
class AppCheckRow : public QWidget {
public:
    AppCheckRow(const Application &app, std::function<void()> onToggle) : m_onToggle(std::move(onToggle))
    {
        setObjectName(QStringLiteral("appCheckRow"));
        setCursor(Qt::PointingHandCursor);
        auto *h = new QHBoxLayout(this);
        // The wide left margin leaves space for the tick box, which paintEvent() draws by hand and
        // the layout knows nothing about. The box spans x 10 to 26, so content starting at 34
        // leaves a gap of 8. Change these numbers together.
        h->setContentsMargins(34, 4, 8, 4);
        h->setSpacing(8);
        auto *icon = new AppIcon(app.iconUrl(), 22);
        icon->setPlatform(app.platform());
        // The gradient needs both ends, so with just one of them set the icon keeps its default
        // look. The stored numbers are read as 32-bit ARGB values, and fromRgba keeps their alpha
        // part.
        if (app.gradientStart() && app.gradientEnd())
            icon->setGradient(QColor::fromRgba(QRgb(*app.gradientStart())), QColor::fromRgba(QRgb(*app.gradientEnd())));
        h->addWidget(icon);
        h->addWidget(new EllipsisText(app.appName()), 1);
        h->addWidget(dialog_look::label(categoryLabel(app.category()), 11, QFont::Normal, &dialog_look::textMuted));
    }
    // Sets what is painted and does not call m_onToggle, so refresh() can set every row without
    // sending events back to the bloc.
    void setTicked(bool ticked)
    {
        m_ticked = ticked;
        update();
    }
    bool ticked() const { return m_ticked; }

protected:
    // Draws the hover background first, then the box, then the tick, so that each lies on top of
    // the one before.
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(CurrentTheme::instance().isDark() ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 7));
            p.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The box is centred vertically: in a row 30 high its top is 30 / 2 - 8 = 7 and its bottom
        // 23. In a right-to-left layout it sits 10 from the right edge instead of 10 from the
        // left.
        QRectF box(rtl ? width() - 26 : 10, height() / 2.0 - 8, 16, 16);
        p.setPen(QPen(m_ticked ? c.accent : c.border, 1.5));
        p.setBrush(m_ticked ? c.accent : Qt::transparent);
        p.drawRoundedRect(box, 4, 4);
        if (m_ticked) {
            p.setPen(QPen(Qt::white, 2));
            // Two strokes form the tick. Measured from the box's top left corner they run from (4,
            // 8) down to (7, 12) and then up to (13, 4).
            p.drawLine(QPointF(box.left() + 4, box.center().y()), QPointF(box.left() + 7, box.bottom() - 4));
            p.drawLine(QPointF(box.left() + 7, box.bottom() - 4), QPointF(box.right() - 3, box.top() + 4));
        }
    }
    // The hover background depends on underMouse() at paint time, so entering and leaving must
    // each ask for a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    // Reports the click and leaves m_ticked alone. The tick changes when the bloc's new selection
    // comes back through refresh(), so the row shows what the bloc holds.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_onToggle();
    }

private:
    std::function<void()> m_onToggle;
    bool m_ticked = false;
};

} // namespace

// The parameters are taken by value and so live in the coroutine's frame. The builder below
// captures them by reference, which holds because that frame exists until the awaited dialog has
// finished.
QCoro::Task<std::optional<ReportSubscription>> ReportSubscriptionDialog::show(
    QWidget *context, QList<Application> applications, ReportChannel channel, QString currentUserEmail,
    std::optional<ReportSubscription> existing, QString timezone, double sidebarWidth, ReportBackend backend)
{
    // Named builder and task: a temporary in the awaited call would be touched after this
    // frame had gone.
    DialogBuilder builder = [&](DialogScope scope) {
        // The bloc is created without a parent; the dialog's constructor adopts it.
        auto *bloc = new ReportSubscriptionDialogBloc(applications, channel, currentUserEmail, existing, timezone, backend);
        return new ReportSubscriptionDialog(bloc, sidebarWidth, scope);
    };
    auto showing = showBlurDialog<ReportSubscription>(std::move(builder), context, false);
    co_return co_await std::move(showing);
}

ReportSubscriptionDialog::ReportSubscriptionDialog(ReportSubscriptionDialogBloc *bloc, double sidebarWidth,
                                                   DialogScope scope, QWidget *parent)
    : DialogFrame(scope, {sidebarWidth, 16, 480}, parent), m_bloc(bloc), m_scope(scope)
{
    setObjectName(QStringLiteral("ReportSubscriptionDialog"));
    // Makes the dialog the bloc's owner, so the two are destroyed together. A caller must not
    // delete the bloc itself or share it with a second dialog.
    m_bloc->setParent(this);
    const bool slack = m_bloc->channel() == ReportChannel::slack;
    const bool editing = m_bloc->existing().has_value();

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(new KitIconView(slack ? KitIcon::hashTag : KitIcon::mail, 16, &CustomThemes::accent));
    // The key is put together from two choices. Editing a Slack subscription gives
    // reports_dialog_edit_slack_title, and adding an e-mail one gives
    // reports_dialog_add_email_title. All four combinations need a translation.
    const QString titleKey = QStringLiteral("reports_dialog_") + (editing ? QStringLiteral("edit_") : QStringLiteral("add_")) +
                             (slack ? QStringLiteral("slack") : QStringLiteral("email")) + QStringLiteral("_title");
    titleRow->addWidget(dialog_look::label(translate(titleKey), 16, QFont::DemiBold, &dialog_look::textPrimary), 1);
    body()->addLayout(titleRow);
    auto *intro = dialog_look::label(translate(slack ? QStringLiteral("reports_dialog_slack_intro") : QStringLiteral("reports_dialog_email_intro")),
                                     12, QFont::Normal, &dialog_look::textSecondary);
    intro->setWordWrap(true);
    body()->addWidget(intro);

    // The fields go into this scroll area, while the title, the save error and the footer buttons
    // are added to the body directly and so stay in view when the content scrolls.
    auto *scroll = new FittingScrollArea;
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 6, 0);
    col->setSpacing(12);

    // Schedule.
    auto *schedule = new SettingsGroup;
    // The selector carries plain integers, so the frequency is turned into an int for each option
    // and back through ReportFrequency::Member when a choice arrives. The callback only sends the
    // event; the rows that belong to the frequency are switched in refresh().
    m_frequency = new LiquidGlassPillSelector(
        {{int(ReportFrequency::daily), translate(QStringLiteral("reports_frequency_daily"))},
         {int(ReportFrequency::weekly), translate(QStringLiteral("reports_frequency_weekly"))},
         {int(ReportFrequency::monthly), translate(QStringLiteral("reports_frequency_monthly"))}},
        int(m_bloc->frequency()), [this](const QVariant &v) {
            m_bloc->add(ChangeFrequencyReportSubscriptionDialogEvent{ReportFrequency(ReportFrequency::Member(v.toInt()))});
        });
    m_frequency->setObjectName(QStringLiteral("reportFrequency"));
    schedule->addRow(fieldRow(QStringLiteral("reports_field_frequency"), m_frequency));
    QList<GlassOption> days;
    for (int d = 1; d <= 7; ++d)
        days.append({d, ReportLabels::weekday(d)});
    m_weekday = new LiquidGlassDropdown(ReportLabels::weekday(m_bloc->weekday()), days, m_bloc->weekday(), [this](const QVariant &v) {
        m_bloc->add(ChangeWeekdayReportSubscriptionDialogEvent{v.toInt()});
    });
    m_weekday->setObjectName(QStringLiteral("reportWeekday"));
    // The whole row is kept, not just the dropdown, because refresh() hides the label together
    // with the control.
    m_weekdayRow = fieldRow(QStringLiteral("reports_field_weekday"), m_weekday);
    schedule->addRow(m_weekdayRow);
    QList<GlassOption> monthDays;
    // The choice ends at 28 because every month has that day; 29, 30 and 31 are missing from some
    // months.
    for (int d = 1; d <= 28; ++d)
        monthDays.append({d, QString::number(d)});
    m_monthDay = new LiquidGlassDropdown(QString::number(m_bloc->monthDay()), monthDays, m_bloc->monthDay(), [this](const QVariant &v) {
        m_bloc->add(ChangeMonthDayReportSubscriptionDialogEvent{v.toInt()});
    });
    m_monthDay->setObjectName(QStringLiteral("reportMonthDay"));
    m_monthDayRow = fieldRow(QStringLiteral("reports_field_month_day"), m_monthDay);
    schedule->addRow(m_monthDayRow);
    QList<GlassOption> hours;
    // Hours run from 0 to 23, and the number itself is the option's value. The choice for one in
    // the afternoon therefore sends 13, however the label is written.
    for (int h = 0; h < 24; ++h)
        hours.append({h, DateTimeService::formatHour(h)});
    m_hour = new LiquidGlassDropdown(ReportLabels::hour(m_bloc->hour()), hours, m_bloc->hour(), [this](const QVariant &v) {
        m_bloc->add(ChangeHourReportSubscriptionDialogEvent{v.toInt()});
    });
    m_hour->setObjectName(QStringLiteral("reportHour"));
    // The hour is meaningful only together with a time zone, so the note names the one the bloc
    // was given by filling the {timezone} mark in the translated text.
    schedule->addRow(fieldRow(QStringLiteral("reports_field_time"), m_hour,
                              translate(QStringLiteral("reports_timezone_note")).replace(QStringLiteral("{timezone}"), m_bloc->timezone())));
    col->addWidget(schedule);

    // Exactly one of the two branches runs. Later code tells them apart by null checks:
    // m_recipientsCount or m_recipientField stands for the e-mail part and m_webhookField for the
    // Slack part. A widget added to one branch must be used under the matching check.
    if (!slack) {
        auto *recipients = new QWidget;
        auto *r = new QVBoxLayout(recipients);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(6);
        auto *head = new QHBoxLayout;
        head->addWidget(dialog_look::label(translate(QStringLiteral("reports_field_recipients")), 13, QFont::Medium, &dialog_look::textPrimary), 1);
        m_recipientsCount = dialog_look::label({}, 12, QFont::Normal, &dialog_look::textMuted);
        head->addWidget(m_recipientsCount);
        r->addLayout(head);
        // The chips side by side, wrapping to further rows as the width asks.
        m_chips = new QWidget;
        // The layout installs itself on m_chips through its parent argument. The next line and
        // rebuildRecipients() both reach it through m_chips->layout(), so no pointer to it is
        // kept.
        new WrapLayout(m_chips, 6, 6);
        m_chips->layout()->setContentsMargins(0, 0, 0, 0);
        r->addWidget(m_chips);
        m_addRow = new QWidget;
        auto *add = new QHBoxLayout(m_addRow);
        add->setContentsMargins(0, 0, 0, 0);
        LiquidGlassTextField::Config config;
        config.hintText = translate(QStringLiteral("reports_recipient_hint"));
        // Enter and the add button send the same event. Neither clears the field: onState() does
        // that once the bloc reports recipientAdded, so text that was not accepted stays there to
        // be corrected.
        config.onSubmitted = [this](const QString &text) { m_bloc->add(AddRecipientReportSubscriptionDialogEvent{text}); };
        m_recipientField = new LiquidGlassTextField(config);
        m_recipientField->setObjectName(QStringLiteral("recipientField"));
        add->addWidget(m_recipientField, 1);
        auto *addButton = new LiquidGlassPillButton(translate(QStringLiteral("reports_recipient_add")), [this] {
            m_bloc->add(AddRecipientReportSubscriptionDialogEvent{m_recipientField->text()});
        }, dialog_look::accent());
        addButton->setIcon(KitIcon::plus);
        add->addWidget(addButton);
        r->addWidget(m_addRow);
        m_recipientsError = errorText();
        r->addWidget(m_recipientsError);
        col->addWidget(recipients);
    } else {
        auto *hook = new QWidget;
        auto *w = new QVBoxLayout(hook);
        w->setContentsMargins(0, 0, 0, 0);
        w->setSpacing(6);
        w->addWidget(dialog_look::label(translate(QStringLiteral("reports_field_webhook")), 13, QFont::Medium, &dialog_look::textPrimary));
        // When a webhook is already stored, a line shows its hint in place of the address, while
        // the text field below starts without it. A missing or empty hint is shown as three dots.
        if (editing && m_bloc->existing()->slackWebhookSet()) {
            const auto &hint = m_bloc->existing()->slackWebhookHint();
            w->addWidget(dialog_look::label(translate(QStringLiteral("reports_webhook_current"))
                                                .replace(QStringLiteral("{hint}"), hint && !hint->isEmpty() ? *hint : QStringLiteral("...")),
                                            12, QFont::Normal, &dialog_look::textSecondary));
        }
        LiquidGlassTextField::Config config;
        config.hintText = translate(QStringLiteral("reports_webhook_hint"));
        // Enter in this field saves the whole dialog. The text argument is ignored because save()
        // reads the field itself.
        config.onSubmitted = [this](const QString &) { save(); };
        // The event tells the bloc that the text has changed but does not carry it. The text is
        // read from the field when the user tests or saves.
        config.onChanged = [this](const QString &) { m_bloc->add(EditWebhookReportSubscriptionDialogEvent{}); };
        m_webhookField = new LiquidGlassTextField(config);
        m_webhookField->setObjectName(QStringLiteral("webhookField"));
        w->addWidget(m_webhookField);
        m_webhookError = errorText();
        w->addWidget(m_webhookError);
        auto *help = dialog_look::label(translate(QStringLiteral("reports_webhook_help")), 11, QFont::Normal, &dialog_look::textSecondary);
        help->setWordWrap(true);
        w->addWidget(help);
        auto *linkRow = new QHBoxLayout;
        auto *docs = new ExternalLink(translate(QStringLiteral("reports_webhook_link")),
                                      [] { KitEnvironment::current().openUrl(ReportSubscriptionDialogBloc::kSlackWebhookDocs); });
        docs->setObjectName(QStringLiteral("linkText"));
        linkRow->addWidget(docs);
        linkRow->addStretch(1);
        // Starts without an action. refresh() supplies it, since it depends on whether a test or a
        // save is running.
        m_testButton = new LiquidGlassPillButton(translate(QStringLiteral("reports_test_connection")), {}, dialog_look::accent());
        m_testButton->setObjectName(QStringLiteral("testConnection"));
        m_testButton->setIcon(KitIcon::bolt);
        linkRow->addWidget(m_testButton);
        w->addLayout(linkRow);
        col->addWidget(hook);
    }

    // Applications.
    auto *apps = new QWidget;
    auto *a = new QVBoxLayout(apps);
    a->setContentsMargins(0, 0, 0, 0);
    a->setSpacing(6);
    auto *appsHead = new QHBoxLayout;
    appsHead->addWidget(dialog_look::label(translate(QStringLiteral("reports_field_apps")), 13, QFont::Medium, &dialog_look::textPrimary), 1);
    // The option values are booleans: true stands for all applications and false for a chosen
    // list, matching allApps() in the bloc.
    m_allApps = new LiquidGlassPillSelector(
        {{true, translate(QStringLiteral("reports_apps_all"))}, {false, translate(QStringLiteral("reports_apps_choose"))}}, m_bloc->allApps(),
        [this](const QVariant &v) { m_bloc->add(ChangeAllAppsReportSubscriptionDialogEvent{v.toBool()}); });
    m_allApps->setObjectName(QStringLiteral("reportAllApps"));
    appsHead->addWidget(m_allApps);
    a->addLayout(appsHead);
    m_allAppsText = dialog_look::label(translate(QStringLiteral("reports_apps_all_desc")), 12, QFont::Normal, &dialog_look::textSecondary);
    m_allAppsText->setWordWrap(true);
    a->addWidget(m_allAppsText);
    auto *appScroll = new FittingScrollArea;
    // Caps the list at 208 pixels, so a long one scrolls within itself and does not stretch the
    // dialog's outer scroll area.
    appScroll->setMaximumHeight(208);
    m_appList = new QWidget;
    auto *list = new QVBoxLayout(m_appList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // The rows are built once, from the list the bloc has now. Later states change their ticks but
    // add or remove no rows.
    for (const Application &app : m_bloc->applications()) {
        const QString id = app.id();
        // The id is captured by value because app refers to an element of the list being looped
        // over, while the callback runs much later.
        auto *row = new AppCheckRow(app, [this, id] { m_bloc->add(ToggleApplicationReportSubscriptionDialogEvent{id}); });
        // Stores the id on the widget so that refresh() can ask the bloc about this row without
        // keeping a separate map.
        row->setProperty("applicationId", id);
        list->addWidget(row);
    }
    appScroll->setWidget(m_appList);
    a->addWidget(appScroll);
    m_appScroll = appScroll;
    m_noApps = dialog_look::label(translate(QStringLiteral("reports_apps_empty")), 12, QFont::Normal, &dialog_look::textSecondary);
    a->addWidget(m_noApps);
    col->addWidget(apps);
    scroll->setWidget(content);
    body()->addWidget(scroll, 1);

    m_saveError = errorText();
    body()->addWidget(m_saveError);
    // The footer hands back its two buttons through m_save and m_cancel. Both must be set before
    // refresh() runs, which gives them their actions and the save button its label.
    body()->addLayout(makeActionFooter(card(), QStringLiteral("reportSave"), &m_save, {}, FooterLayout::equal, &m_cancel));
    m_cancel->setObjectName(QStringLiteral("reportCancel"));

    // Connecting does not replay the current state, so refresh() is called once by hand. It has to
    // come last because it uses nearly every widget made above.
    connect(m_bloc, &BlocBase::stateChanged, this, &ReportSubscriptionDialog::onState);
    refresh();
}

// Sends both texts, with an empty string for the field that this channel does not have. An address
// typed but not yet added is passed along too, so the bloc gets to see it.
void ReportSubscriptionDialog::save()
{
    m_bloc->add(SaveReportSubscriptionDialogEvent{m_webhookField ? m_webhookField->text() : QString(),
                                                   m_recipientField ? m_recipientField->text() : QString()});
}

// Runs on every state change of the bloc. An action is looked at only together with finishLoading;
// all other states go straight to refresh().
void ReportSubscriptionDialog::onState()
{
    const ReportSubscriptionDialogState &state = m_bloc->state();
    if (state.kind == ReportSubscriptionDialogState::finishLoading && state.action) {
        switch (*state.action) {
        case ReportSubscriptionDialogAction::saved:
            // The result travels with the close: the dialog may be gone when its opener resumes.
            if (m_bloc->saved())
                m_scope.close(QVariant::fromValue(*m_bloc->saved()));
            else
                m_scope.dismiss();
            // Skips refresh(), as the dialog has just been closed and needs no redraw.
            return;
        case ReportSubscriptionDialogAction::slackTested:
            ToastService().showSuccess(translate(QStringLiteral("reports_test_connection_ok")), this);
            break;
        // Empties the field and puts the cursor back, so several addresses can be entered one
        // after another.
        case ReportSubscriptionDialogAction::recipientAdded:
            if (m_recipientField) {
                m_recipientField->editor()->clear();
                m_recipientField->editor()->setFocus();
            }
            break;
        }
    }
    refresh();
}

// Throws away all chips and makes new ones from the bloc's list, so no comparison of old and new
// is needed. It runs on each refresh() of an e-mail dialog.
void ReportSubscriptionDialog::rebuildRecipients()
{
    auto *layout = m_chips->layout();
    // takeAt(0) hands over the first item and moves the rest up, until it returns null: three
    // chips take four calls. The caller owns the item and deletes it at once. The widget goes
    // through deleteLater() because the rebuild may have been started by a click on that chip's
    // own remove button.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    for (const QString &email : m_bloc->recipients()) {
        auto *chip = new QWidget;
        chip->setObjectName(QStringLiteral("recipientChip"));
        chip->setAttribute(Qt::WA_StyledBackground);
        // Alpha 26 of 255 gives about a tenth of the accent's strength. HexArgb keeps that alpha
        // in the colour's text, where the default format would drop it. The selector by object
        // name keeps the background off the chip's children.
        auto paintChip = [chip] {
            QColor fill = dialog_look::accent();
            fill.setAlpha(26);
            chip->setStyleSheet(QStringLiteral("#recipientChip{background:%1;border-radius:12px;}").arg(fill.name(QColor::HexArgb)));
        };
        paintChip();
        // With chip as the context object the connection ends when the chip is destroyed, so a
        // later theme change cannot reach a chip that is gone.
        connect(&CurrentTheme::instance(), &CurrentTheme::changed, chip, paintChip);
        auto *h = new QHBoxLayout(chip);
        h->setContentsMargins(10, 3, 4, 3);
        auto *text = new EllipsisText(email);
        text->setFont(pieces::font(12));
        text->setMaximumWidth(280);
        h->addWidget(text);
        // The address is copied into the callback, since the loop variable refers into the
        // recipient list and that list changes when the event is handled.
        auto *remove = new KitIconButton(KitIcon::close, 12, [] { return dialog_look::textSecondary(); },
                                         [this, email] { m_bloc->add(RemoveRecipientReportSubscriptionDialogEvent{email}); });
        remove->setObjectName(QStringLiteral("recipientRemove"));
        remove->setToolTip(translate(QStringLiteral("delete")));
        remove->setFixedSize(22, 22);
        remove->setHoverLook({.color = [] { return dialog_look::textPrimary(); }});
        h->addWidget(remove);
        layout->addWidget(chip);
    }
}

// Copies everything shown from the bloc, whatever has changed, so it can be called at any time
// after construction and any number of times.
void ReportSubscriptionDialog::refresh()
{
    const ReportFrequency frequency = m_bloc->frequency();
    m_frequency->setSelected(int(frequency));
    // At most one of the two day rows is visible: weekly shows the weekday, monthly the day of the
    // month, and daily neither.
    m_weekdayRow->setVisible(frequency == ReportFrequency::weekly);
    m_monthDayRow->setVisible(frequency == ReportFrequency::monthly);
    m_weekday->setValue(m_bloc->weekday());
    m_weekday->setLabel(ReportLabels::weekday(m_bloc->weekday()));
    m_monthDay->setValue(m_bloc->monthDay());
    m_monthDay->setLabel(QString::number(m_bloc->monthDay()));
    m_hour->setValue(m_bloc->hour());
    m_hour->setLabel(ReportLabels::hour(m_bloc->hour()));
    if (m_recipientsCount) {
        m_recipientsCount->setText(QStringLiteral("%1/%2").arg(m_bloc->recipients().size()).arg(ReportSubscriptionDialogBloc::kMaxRecipients));
        rebuildRecipients();
        // At the limit the field and its button disappear together. Removing one recipient brings
        // them back with the next refresh.
        m_addRow->setVisible(m_bloc->recipients().size() < ReportSubscriptionDialogBloc::kMaxRecipients);
        showError(m_recipientsError, m_bloc->recipientsError());
    }
    if (m_webhookField) {
        showError(m_webhookError, m_bloc->webhookError());
        m_testButton->setLoading(m_bloc->testingSlack());
        // While a test or a save is running the button gets an empty function, so pressing it
        // starts no second test.
        const bool canTest = !m_bloc->testingSlack() && !m_bloc->saving();
        m_testButton->setOnPressed(canTest ? std::function<void()>([this] {
            m_bloc->add(TestSlackReportSubscriptionDialogEvent{m_webhookField->text()});
        })
                                           : std::function<void()>());
        m_testButton->setIcon(KitIcon::bolt);
    }
    m_allApps->setSelected(m_bloc->allApps());
    m_allAppsText->setVisible(m_bloc->allApps());
    // One of three things is shown: the explanation when all applications are included, the list
    // when choosing among some, or the empty note when choosing but there are none.
    const bool hasApps = !m_bloc->applications().isEmpty();
    m_appScroll->setVisible(!m_bloc->allApps() && hasApps);
    m_noApps->setVisible(!m_bloc->allApps() && !hasApps);
    // The cast relies on the object name: only AppCheckRow widgets are placed directly in
    // m_appList under it. Rows are found by name because AppCheckRow has no Q_OBJECT macro to
    // search by type.
    for (auto *row : m_appList->findChildren<QWidget *>(QStringLiteral("appCheckRow"), Qt::FindDirectChildrenOnly))
        static_cast<AppCheckRow *>(row)->setTicked(m_bloc->isApplicationSelected(row->property("applicationId").toString()));
    showError(m_saveError, m_bloc->saveError());
    const bool saving = m_bloc->saving();
    // A running save comes first. Otherwise the label is the general save text for an existing
    // subscription and the create text for a new one.
    m_save->setLabel(translate(saving ? QStringLiteral("reports_saving")
                                      : (m_bloc->existing() ? QStringLiteral("save") : QStringLiteral("reports_create"))));
    // Both footer buttons lose their action while saving, so they can neither send a second save
    // nor dismiss the dialog before the result arrives.
    m_save->setOnPressed(saving ? std::function<void()>() : [this] { save(); });
    m_cancel->setOnPressed(saving ? std::function<void()>() : [this] { m_scope.dismiss(); });
    // Comes after all changes of text and visibility above, since these alter the height the
    // dialog needs.
    relayout();
}
