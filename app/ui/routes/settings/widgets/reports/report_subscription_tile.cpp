/*
 * Draws one report subscription as a row with a channel badge, texts, action buttons and a switch.
 * Data comes in through setData, which compares it with what is shown and passes on changes; the
 * buttons and the switch answer through the callbacks given with it. A theme or language change
 * replays the last data through the same path. The row's content sits in a body widget that the
 * tile sizes itself: a new width or a layout request leads to fitHeight, which fixes the tile's
 * height to fit the wrapped texts.
 */
#include "routes/settings/widgets/reports/report_subscription_tile.h"
#include "resources/widgets/shared/motion.h"

#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/elided_text_label.h"
#include "resources/widgets/shared/kit_icon_view.h"
#include "resources/widgets/shared/liquid_glass_toggle.h"
#include "resources/widgets/shared/spinner.h"
#include "resources/widgets/shared/themed_label.h"
#include "routes/settings/widgets/reports/report_labels.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/theme/current_theme.h"
#include "utils/date_time_service.h"
#include "utils/outside_text.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

// The channel's icon on a square of the accent, fainter while the report is paused.
class ChannelBadge : public QWidget {
public:
    // Colours are read while painting, so a theme change needs no more than a repaint.
    ChannelBadge()
    {
        setFixedSize(34, 34);
        connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    }
    void setLook(KitIcon icon, bool enabled)
    {
        if (icon == m_icon && enabled == m_enabled)
            return;
        m_icon = icon;
        m_enabled = enabled;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor bg = c.accent;
        bg.setAlphaF(m_enabled ? 0.14 : 0.06);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        // The 16 pixel icon starts at 9, leaving 9 pixels on each side of the 34 pixel square.
        paintKitIcon(p, m_icon, QRectF(9, 9, 16, 16), m_enabled ? c.accent : c.textMuted);
    }

private:
    KitIcon m_icon = KitIcon::mail;
    bool m_enabled = true;
};

// The spinner is created once and hidden; setAction shows it and paintEvent places it where the
// icon would be.
ReportTileAction::ReportTileAction(KitIcon icon, const QString &label, bool destructive, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_label(label), m_destructive(destructive)
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    setFont(f);
    m_spinner = new Spinner(12, 1.5, this);
    m_spinner->hide();
}

// An empty onTap disables the button. With loading set as well, the spinner replaces the icon and
// the label keeps its full strength.
void ReportTileAction::setAction(std::function<void()> onTap, bool loading)
{
    const bool wasActive = bool(m_onTap);
    // The new callback is stored before the comparison, so it takes effect even when the look is
    // unchanged.
    m_onTap = std::move(onTap);
    if (wasActive == bool(m_onTap) && m_loading == loading)
        return; // the same look: no repaint
    m_loading = loading;
    m_spinner->setVisible(loading);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void ReportTileAction::setLabel(const QString &label)
{
    if (m_label == label)
        return;
    m_label = label;
    // The width depends on the label, so the layout has to ask for sizeHint again.
    updateGeometry();
    update();
}

void ReportTileAction::click()
{
    if (m_onTap) {
        // Runs a copy, because the callback may lead to setAction, and replacing m_onTap would
        // destroy the function while it is still running.
        auto action = m_onTap;
        action();
    }
}

// The 34 pixels hold the 26 before the text, the 4 after it and 4 to spare, so a label 50 pixels
// wide asks for 84.
QSize ReportTileAction::sizeHint() const { return QSize(QFontMetrics(font()).horizontalAdvance(m_label) + 34, 26); }

void ReportTileAction::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = m_destructive ? c.red : c.textSecondary;
    // Without a callback the button is faded, except while loading, when the spinner already
    // explains why it takes no click.
    const bool dim = !m_onTap && !m_loading;
    if (m_hover && m_onTap) {
        QColor bg = color;
        bg.setAlpha(26);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // Set after the hover background and before the icon and label, so both of those fade
    // together.
    if (dim)
        p.setOpacity(0.4);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Right-to-left layouts mirror the icon's strip: it starts 22 pixels from the right edge,
    // leaving the same 6 pixel margin as on the left.
    const QRect iconRect = rtl ? QRect(width() - 22, 0, 16, height()) : QRect(6, 0, 16, height());
    // Spinner and icon share one 12 pixel square centred in the strip. At a height of 26 the
    // left-to-right centre is (13, 12), so the square starts at (7, 6). The spinner is moved here
    // because its place depends on the width and the layout direction.
    m_spinner->move(iconRect.center().x() - 6, iconRect.center().y() - 6);
    m_spinner->setColor(color);
    if (!m_loading) {
        paintKitIcon(p, m_icon, QRectF(iconRect.center().x() - 6, iconRect.center().y() - 6, 12, 12), color);
    }
    p.setPen(color);
    p.setFont(font());
    p.drawText(rtl ? rect().adjusted(4, 0, -26, 0) : rect().adjusted(26, 0, -4, 0),
               Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), m_label);
}

void ReportTileAction::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void ReportTileAction::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void ReportTileAction::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        click();
}

// Builds the parts once, without data; setData fills them. The tile has no layout of its own, and
// m_body gets its geometry from fitHeight.
ReportSubscriptionTile::ReportSubscriptionTile(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reportTile"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_body = new QWidget(this);
    auto *row = new QHBoxLayout(m_body);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    m_badge = new ChannelBadge;
    row->addWidget(m_badge, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(3);
    // The summary takes at most two lines and the last error at most three, each ending in an
    // ellipsis when cut.
    m_summary = new ElidedTextLabel;
    m_summary->setFont(pieces::font(13, QFont::Medium));
    m_summary->setMaxLines(2);
    m_summary->setTextRole(&CustomThemes::textPrimary);
    // Lets eventFilter replace the summary's usual tooltip handling with the recipients' own
    // delay.
    m_summary->installEventFilter(this);
    col->addWidget(m_summary);
    m_meta = new ThemedLabel(QString(), 11, &CustomThemes::textMuted);
    m_meta->setWordWrap(true);
    col->addWidget(m_meta);
    m_errorRow = new QWidget;
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(4);
    errorLayout->addWidget(new KitIconView(KitIcon::errorCircle, 12, &CustomThemes::red), 0, Qt::AlignTop);
    m_error = new ElidedTextLabel;
    m_error->setFont(pieces::font(11));
    m_error->setMaxLines(3);
    m_error->setTextRole(&CustomThemes::red);
    errorLayout->addWidget(m_error, 1);
    col->addWidget(m_errorRow);
    m_actions = new QWidget;
    auto *actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 2, 0, 0);
    actions->setSpacing(4);
    m_edit = new ReportTileAction(KitIcon::pencil, {}, false);
    m_sendTest = new ReportTileAction(KitIcon::send, {}, false);
    m_delete = new ReportTileAction(KitIcon::bin, {}, true);
    m_edit->setObjectName(QStringLiteral("reportEdit"));
    m_sendTest->setObjectName(QStringLiteral("reportSendTest"));
    m_delete->setObjectName(QStringLiteral("reportDelete"));
    actions->addWidget(m_edit);
    actions->addWidget(m_sendTest);
    actions->addWidget(m_delete);
    actions->addStretch(1);
    col->addWidget(m_actions);
    row->addLayout(col, 1);
    m_switch = new LiquidGlassToggle(false, {});
    m_switch->setObjectName(QStringLiteral("reportSwitch"));
    // The switch is dimmed through this effect while a request runs; setData changes its opacity.
    m_switchDim = new QGraphicsOpacityEffect(m_switch);
    m_switchDim->setOpacity(1.0);
    m_switch->setGraphicsEffect(m_switchDim);
    row->addWidget(m_switch, 0, Qt::AlignTop);
    m_tooltipTimer = new QTimer(this);
    m_tooltipTimer->setSingleShot(true);
    // The text is checked again when the timer fires, since new data may have emptied it during
    // the wait.
    connect(m_tooltipTimer, &QTimer::timeout, this, [this] {
        if (!m_recipientsTip.isEmpty())
            QToolTip::showText(QCursor::pos(), outside_text::forToolTip(m_recipientsTip), m_summary);
    });
    // Translated texts are stored in the child widgets, so a language change has to build them
    // anew; a theme change takes the same route.
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &ReportSubscriptionTile::reshow);
    connect(&LocalizationNotifier::instance(), &LocalizationNotifier::changed, this, &ReportSubscriptionTile::reshow);
}

// Does nothing before the first setData. Afterwards it forgets what is shown, since setData would
// otherwise find equal data and return early.
void ReportSubscriptionTile::reshow()
{
    if (!m_shown)
        return;
    // A copy, because the reset on the next line destroys the original.
    const Shown was = *m_shown;
    m_shown.reset();
    setData(m_subscription, was.machineTimezone, was.mayEdit, was.busy, was.sending, m_actionsGiven);
}

bool ReportSubscriptionTile::eventFilter(QObject *watched, QEvent *event)
{
    // The recipients show after the pointer rested on the summary for a while of their own,
    // not the application's tooltip wait.
    if (watched == m_summary) {
        switch (event->type()) {
        // Swallowed here, so the application's own tooltip does not appear beside the delayed one.
        case QEvent::ToolTip:
            return true;
        case QEvent::Enter:
            // An empty text, as for a Slack report, starts no timer.
            if (!m_recipientsTip.isEmpty())
                m_tooltipTimer->start(std::max(0, Motion::tooltipDelay(recipientsTooltipMs)));
            break;
        case QEvent::Leave:
            // Stopping the timer cancels a tooltip still waiting, and hideText removes one already
            // open.
            m_tooltipTimer->stop();
            QToolTip::hideText();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Widths straight from the body's layout: asking the body widget would also wrap the texts for
// that width.
QSize ReportSubscriptionTile::sizeHint() const { return QSize(m_body->layout()->sizeHint().width(), height()); }

QSize ReportSubscriptionTile::minimumSizeHint() const { return QSize(m_body->layout()->minimumSize().width(), 0); }

bool ReportSubscriptionTile::event(QEvent *event)
{
    // The body's layout asks again after its content changed.
    if (event->type() == QEvent::LayoutRequest)
        fitHeight();
    return QWidget::event(event);
}

// Texts wrap differently at another width, so the height is worked out again.
void ReportSubscriptionTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitHeight();
}

void ReportSubscriptionTile::fitHeight()
{
    // The tile's height for its width is worked out here, once per width or content change, and
    // the list sees a fixed height: the list's layout never asks every tile to wrap its texts again.
    const int w = width();
    // heightForWidth gives a negative value when the content's height does not depend on its
    // width; the plain size hint is used then.
    int h = m_body->heightForWidth(w);
    if (h < 0)
        h = m_body->sizeHint().height();
    // Setting a height can itself cause a resize and bring control back here. Acting just on a
    // difference lets that repetition end once the values agree.
    if (minimumHeight() != h || maximumHeight() != h)
        setFixedHeight(h);
    if (m_body->geometry() != QRect(0, 0, w, h))
        m_body->setGeometry(0, 0, w, h);
}

// Joins the applications, the time zone if it differs from this machine's, the next run or the
// paused text, and the last sending. An enabled report without a next run leaves that part out, so
// the line has two to four parts.
QString ReportSubscriptionTile::_metaLine(const ReportSubscription &s, const QString &machineTimezone)
{
    QStringList parts;
    parts.append(ReportLabels::apps(s));
    if (s.timezone() != machineTimezone)
        parts.append(s.timezone());
    if (s.enabled()) {
        if (s.nextRunAt())
            parts.append(translate(QStringLiteral("reports_next_run"))
                             .replace(QStringLiteral("{date}"), DateTimeService::formatDateTime(*s.nextRunAt())));
    } else {
        parts.append(translate(QStringLiteral("reports_paused")));
    }
    if (s.lastSentAt())
        parts.append(translate(QStringLiteral("reports_last_sent"))
                         .replace(QStringLiteral("{date}"), DateTimeService::formatDateTime(*s.lastSentAt())));
    else
        parts.append(translate(QStringLiteral("reports_never_sent")));
    return parts.join(QStringLiteral("  \u00B7  "));
}

// Compares the record and flags with those shown and returns early if they are equal. When reshow
// calls it, s refers to m_subscription itself.
void ReportSubscriptionTile::setData(const ReportSubscription &s, const QString &machineTimezone, bool mayEdit,
                                     bool busy, bool sending, Actions actions)
{
    Shown shown{s.fields(), machineTimezone, mayEdit, busy, sending};
    // Kept even when the look is unchanged, so a later reshow hands out the latest callbacks.
    m_actionsGiven = actions;
    if (m_shown == shown)
        return; // the same look, and the actions it had act on the same record
    m_shown = std::move(shown);
    m_subscription = s;
    const bool enabled = s.enabled();
    // Each part is set only when it changes: a new state reaches every tile of the list, and a
    // tile whose look stays the same must cause no layout pass and no repaint.
    m_badge->setLook(s.channel() == ReportChannel::slack ? KitIcon::hashTag : KitIcon::mail, enabled);
    m_summary->setText(ReportLabels::summary(s));
    m_summary->setTextRole(enabled ? &CustomThemes::textPrimary : &CustomThemes::textSecondary);
    // The addresses one per line, as plain text: the tooltip shows them through
    // outside_text::forToolTip.
    m_recipientsTip = s.channel() == ReportChannel::email ? s.recipients().join(QLatin1Char('\n')) : QString();
    m_meta->setTextIfChanged(_metaLine(s, machineTimezone));
    const bool hasError = s.lastError().has_value() && !s.lastError()->isEmpty();
    // isVisibleTo asks whether the row would show if the tile did. isVisible would be false in a
    // tile not yet on screen and make the comparison misleading.
    if (m_errorRow->isVisibleTo(this) != hasError)
        m_errorRow->setVisible(hasError);
    // Without an error the old text stays in the label, but its row is hidden.
    if (hasError)
        m_error->setText(translate(QStringLiteral("reports_last_error")).replace(QStringLiteral("{error}"), *s.lastError()));
    if (m_actions->isVisibleTo(this) != mayEdit)
        m_actions->setVisible(mayEdit);
    m_edit->setLabel(translate(QStringLiteral("reports_action_edit")));
    m_sendTest->setLabel(translate(QStringLiteral("reports_action_send_test")));
    m_delete->setLabel(translate(QStringLiteral("delete")));
    // An empty function while a request runs takes the click away and fades the button.
    m_edit->setAction(busy ? std::function<void()>() : actions.onEdit);
    // Sending blocks this button alone and shows its spinner; busy takes the callback from all
    // three.
    m_sendTest->setAction(busy || sending ? std::function<void()>() : actions.onSendTest, sending);
    m_delete->setAction(busy ? std::function<void()>() : actions.onDelete);
    m_switch->setValue(enabled);
    // Editors may switch it unless a request runs (then it is dimmed); viewers see it at full
    // strength, taking no input.
    m_switch->setEnabled(mayEdit && !busy);
    // The dimming needs both flags: a viewer's switch stays at 1.0 even while busy, an editor's
    // drops to 0.6.
    m_switchDim->setOpacity(mayEdit && busy ? 0.6 : 1.0);
    m_switch->setOnChanged(actions.onToggle);
}
