/*
 * Draws the active team as a button, opens a popup menu under it, and turns the chosen entry into
 * one of the owner's callbacks. setConfig is the one place where the data changes, and it derives
 * visibility, height, cursor, focus and accessible name from it. Clicks and keys start openMenu, a
 * coroutine that waits for the menu to close and passes the chosen value to act. The switcher
 * never changes the active team itself: the owner does so by passing a new config.
 */
#include "resources/widgets/team/team_switcher.h"

#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/image_cache.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "resources/widgets/team/team_card.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {
// These values share one space with team ids in the menu, and act tests them first, so none of
// them may equal a real team id.
const QString kInvites = QStringLiteral("__invites__");
const QString kCreate = QStringLiteral("__create__");
const QString kManage = QStringLiteral("__manage__");
constexpr double kInsetH = 10;
constexpr double kInsetV = 4;
} // namespace

TeamSwitcher::TeamSwitcher(Config config, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The focus ring goes round the button, not the whole widget with its insets.
    focus_ring::enable(this, {.box = [this] { return buttonRect(); }, .radius = 8});
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    connect(&ImageCache::instance(), &ImageCache::pictureChanged, this, [this](const QString &address) {
        // avatar() is optional, and an empty one never equals an address, so a team without a
        // picture causes no repaint here.
        if (m_config.activeTeam && m_config.activeTeam->avatar() == address)
            update();
    });
    setConfig(std::move(config));
}

void TeamSwitcher::setConfig(Config config)
{
    m_config = std::move(config);
    // isShown reads m_config, so the new config has to be in place first.
    const bool shown = isShown();
    setCursor(shown ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(shown ? Qt::StrongFocus : Qt::NoFocus);
    // Height zero makes the switcher take no vertical room when there is nothing to show.
    // Otherwise the insets are added to the card: 44 + 2 * 4 = 52.
    setFixedHeight(shown ? int(team_card::height(false) + 2 * kInsetV) : 0);
    setAccessibleName(shown ? m_config.activeTeam->name() : QString());
    update();
}

bool TeamSwitcher::isShown() const { return !m_config.teams.isEmpty() && m_config.activeTeam.has_value(); }

QSize TeamSwitcher::sizeHint() const { return QSize(220, isShown() ? int(team_card::height(false) + 2 * kInsetV) : 0); }
QSize TeamSwitcher::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

QRectF TeamSwitcher::buttonRect() const { return QRectF(rect()).adjusted(kInsetH, kInsetV, -kInsetH, -kInsetV); }

void TeamSwitcher::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void TeamSwitcher::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void TeamSwitcher::mouseReleaseEvent(QMouseEvent *event)
{
    // Clicks in the insets around the button do not open the menu.
    if (isShown() && event->button() == Qt::LeftButton && buttonRect().contains(event->position())) {
        // An event handler cannot wait for the menu, so the coroutine is started detached and
        // finishes later.
        spawnDetached(openMenu());
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TeamSwitcher::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (isShown() && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)) {
        spawnDetached(openMenu());
        return;
    }
    QWidget::keyPressEvent(event);
}

QList<ThemedMenuEntry> TeamSwitcher::menuEntries() const
{
    QList<ThemedMenuEntry> entries;
    if (!isShown())
        return entries;
    const QString activeId = m_config.activeTeam->id();
    for (const Team &team : m_config.teams) {
        // The team id is the entry's value and comes back to act when the row is chosen. The name
        // is given as the label, while paintContent below draws the card.
        ThemedMenuEntry row = themedMenuItem(KitIcon::none, team.name(), team.id());
        const bool active = team.id() == activeId;
        row.height = 42;
        // The team is captured by value, because setConfig may replace the list while the menu is
        // still open.
        row.paintContent = [team, active](QPainter &p, const QRect &box) {
            team_card::paint(p, QRectF(box).adjusted(4, 0, -4, 0), team, active, true, currentLayoutDirection());
        };
        row.contentWidth = 240;
        entries.append(row);
    }
    if (m_config.pendingInviteCount > 0) {
        ThemedMenuEntry divider = themedMenuDivider();
        divider.height = 16;
        entries.append(divider);
        entries.append(themedMenuItem(KitIcon::mail,
                                      translate(QStringLiteral("team_pending_invites")) + QStringLiteral(" (")
                                          + QString::number(m_config.pendingInviteCount) + QLatin1Char(')'),
                                      kInvites));
    }
    // This divider stands with or without the invitations entry, so the create entry is set apart
    // from the teams in both cases.
    ThemedMenuEntry divider = themedMenuDivider();
    divider.height = 16;
    entries.append(divider);
    entries.append(themedMenuItem(KitIcon::groupAdd, translate(QStringLiteral("team_create")), kCreate));
    // Managing is offered only when the user's role in the active team is exactly "owner".
    if (m_config.activeTeam->role() == QLatin1String("owner"))
        entries.append(themedMenuItem(KitIcon::people, translate(QStringLiteral("team_manage")), kManage));
    return entries;
}

QCoro::Task<void> TeamSwitcher::openMenu()
{
    // One menu at a time: a second click or key press while it is open ends here.
    if (m_open)
        co_return;
    // The widget can be destroyed while the coroutine is suspended, so it must be checked before
    // any member is used again.
    QPointer<TeamSwitcher> self(this);
    m_open = true;
    // Named before the co_await: GCC 12 mishandles temporaries with destructors inside one.
    // The menu stands under the button (not the whole switcher with its insets): edges aligned,
    // 4 clear of it above and below.
    const QRect button = buttonRect().toAlignedRect().translated(mapTo(window(), QPoint(0, 0)));
    // For a 220 x 52 switcher at the window's origin the button is 200 x 44 at (10, 4), and the
    // rect passed on is 200 x 52 at (10, 0).
    QCoro::Task<std::optional<QString>> menu =
        showThemedPopupMenu(this, menuEntries(), button.adjusted(0, -4, 0, 4));
    const std::optional<QString> chosen = co_await std::move(menu);
    if (!self)
        co_return;
    // Cleared before acting, so a callback is free to open the menu again.
    m_open = false;
    act(chosen);
}

void TeamSwitcher::act(const std::optional<QString> &value)
{
    // No value means nothing was chosen. The active team is checked again because the config may
    // have changed while the menu was open.
    if (!value || !m_config.activeTeam)
        return;
    // A copy of the callback is run, not the member: the callback may call setConfig, which would
    // replace the function while it is executing.
    std::function<void()> action;
    if (*value == kCreate)
        action = m_config.onCreate;
    else if (*value == kManage)
        action = m_config.onManage;
    else if (*value == kInvites)
        action = m_config.onInvites;
    else if (*value == m_config.activeTeam->id())
        return;
    else if (m_config.onSwitch) {
        // Copied for the same reason, since switching teams is likely to end in a new config.
        auto onSwitch = m_config.onSwitch;
        onSwitch(*value);
        return;
    }
    if (action)
        action();
}

void TeamSwitcher::paintEvent(QPaintEvent *)
{
    if (!isShown())
        return;
    const CustomThemes &c = CurrentTheme::instance().colors();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF button = buttonRect();
    QColor fill = c.accent;
    fill.setAlpha(m_hovered ? 25 : 15);
    QColor line = c.accent;
    line.setAlpha(40);
    p.setPen(QPen(line, 0.5));
    p.setBrush(fill);
    p.drawRoundedRect(button.adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);

    // The trailing mark: the invitation badge, or the chevrons.
    const double trailing = 16;
    // The mark has a 16 slot, 8 in from the trailing edge. In a 220 wide switcher the button spans
    // 10 to 210, so the mark starts at 186 and the card ends there; right to left, the mark starts
    // at 18 and the card at 34.
    const double markX = rtl ? button.left() + 8 : button.right() - 8 - trailing;
    const double mid = button.center().y();
    if (m_config.pendingInviteCount > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        const QRectF badge(markX, mid - 8, 16, 16);
        p.drawEllipse(badge);
        QFont f = pieces::font(9, QFont::Bold);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, QString::number(m_config.pendingInviteCount));
    } else {
        // The 12 icon is centred in the 16 slot: 2 in from its side, and 6 above and below the
        // middle.
        paintKitIcon(p, KitIcon::unfoldMore, QRectF(markX + 2, mid - 6, 12, 12), c.textMuted);
    }
    const QRectF card = rtl ? button.adjusted(8 + trailing, 0, 0, 0) : button.adjusted(0, 0, -(8 + trailing), 0);
    // Passed as not active because the button has drawn the tint and outline already; active would
    // draw them twice. Initials therefore stand on the grey square here.
    team_card::paint(p, card, *m_config.activeTeam, false, false, layoutDirection());
}
