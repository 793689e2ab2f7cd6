/*
 * Builds the account page and keeps it in step with its AccountBloc. User actions become events
 * for the bloc, dialogs run as coroutines or calls to the main window's link; the bloc answers
 * with a state, and onState() shows a toast or calls render(), which updates the existing widgets
 * from the bloc's values. Row widgets are reused between renders, so their buttons act on the team
 * or invitation last set. In a drag, a row's handle reports to TeamList, which moves the rows
 * itself and passes the finished move on for the bloc to store.
 */
#include "routes/account/account_route.h"
#include "resources/widgets/shared/motion.h"

#include "resources/widgets/dialogs/change_password_dialog.h"
#include "resources/widgets/dialogs/create_team_dialog.h"
#include "resources/widgets/dialogs/delete_account_dialog.h"
#include "resources/widgets/dialogs/team_management_dialog.h"
#include "resources/widgets/shared/kit_icon_view.h"
#include "resources/widgets/shared/settings/ellipsis_text.h"
#include "resources/widgets/shared/themed_label.h"
#include "resources/widgets/shared/settings/settings_group.h"
#include "resources/widgets/shared/settings/settings_row.h"
#include "resources/widgets/shared/settings/settings_section_title.h"
#include "resources/widgets/team/team_avatar.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"
#include "utils/toast_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kMaxWidth = 720;

// A count of 1 takes the singular key; 0 and 2 or more take the plural.
QString memberLine(const Team &team)
{
    return team.localizedRole(translate) + QStringLiteral(" \u00B7 ") + QString::number(team.memberCount()) + QLatin1Char(' ') +
           translate(team.memberCount() == 1 ? QStringLiteral("team_member_singular") : QStringLiteral("team_member_plural"));
}

// The user's round picture: the first character of the address on a gradient of the accent.
class ProfileAvatar : public QWidget {
public:
    ProfileAvatar()
    {
        setObjectName(QStringLiteral("profileAvatar"));
        setFixedSize(48, 48);
        // The colours are read at paint time, so a theme change needs only a repaint.
        connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    }
    void setEmail(const QString &email)
    {
        // " bob" gives "B"; an empty address or one of blanks alone gives "?".
        const QString initial = email.trimmed().isEmpty() ? QStringLiteral("?") : email.trimmed().left(1).toUpper();
        if (initial != m_initial) {
            m_initial = initial;
            update();
        }
    }
    QString initial() const { return m_initial; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, c.accent.lighter(125));
        gradient.setColorAt(1, c.accent.darker(115));
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(QRectF(rect()));
        QFont f = font();
        f.setPixelSize(20);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(c.textOnColor);
        p.drawText(rect(), Qt::AlignCenter, m_initial);
    }

private:
    QString m_initial = QStringLiteral("?");
};

// The drag handle: pressing it starts the drag at once; the moves and the release go to the list.
class DragHandle : public QWidget {
public:
    explicit DragHandle(std::function<void(QEvent::Type, QPoint)> onDrag) : m_onDrag(std::move(onDrag))
    {
        setObjectName(QStringLiteral("dragHandle"));
        setFixedSize(18, 24);
        setCursor(Qt::OpenHandCursor);
        connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintKitIcon(p, KitIcon::dragIndicator, QRectF(0, 3, 18, 18), CurrentTheme::instance().colors().textMuted);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Other buttons start no drag. Their moves and release still reach the list, which ignores
        // them while no row is dragged.
        if (event->button() != Qt::LeftButton)
            return;
        setCursor(Qt::ClosedHandCursor);
        // The position is global because the handle moves with the dragged row, so its own
        // coordinates would shift under the pointer.
        m_onDrag(QEvent::MouseButtonPress, event->globalPosition().toPoint());
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override { m_onDrag(QEvent::MouseMove, event->globalPosition().toPoint()); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        setCursor(Qt::OpenHandCursor);
        m_onDrag(QEvent::MouseButtonRelease, event->globalPosition().toPoint());
    }

private:
    std::function<void(QEvent::Type, QPoint)> m_onDrag;
};

} // namespace

// ---- AccountDangerRow ----

AccountDangerRow::AccountDangerRow(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("account_delete_label"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(48);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new ThemedLabel(QString(), 13, &CustomThemes::red);
    m_title->setWordWrap(true);
    m_description = new ThemedLabel(QString(), 11, &CustomThemes::textTertiary);
    m_description->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    row->addLayout(texts, 1);
    row->addWidget(new KitIconView(KitIcon::bin, 16, &CustomThemes::red), 0, Qt::AlignVCenter);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void AccountDangerRow::setTexts(const QString &title, const QString &description)
{
    m_title->setTextIfChanged(title);
    m_description->setTextIfChanged(description);
}

// Transparent unless hovered. The red tint has an alpha of 26 out of 255 (about 10%) in the dark
// theme and 18 (about 7%) in the light one.
QColor AccountDangerRow::backgroundColor() const
{
    if (!m_hover)
        return Qt::transparent;
    QColor tint = CurrentTheme::instance().colors().red;
    tint.setAlpha(CurrentTheme::instance().isDark() ? 26 : 18);
    return tint;
}

void AccountDangerRow::paintEvent(QPaintEvent *)
{
    if (!m_hover)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (parentWidget()) {
        // Inside its card the tint keeps to the card's rounded corners.
        QPainterPath card;
        // The card's rectangle in the row's own coordinates: for a row at y 48 the card starts at
        // y -48, so only the corners that the row touches cut into the tint.
        card.addRoundedRect(QRectF(QPointF(-pos()), QSizeF(parentWidget()->size())), SettingsGroup::cornerRadius,
                            SettingsGroup::cornerRadius);
        p.setClipPath(card);
    }
    p.fillRect(rect(), backgroundColor());
}

void AccountDangerRow::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void AccountDangerRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void AccountDangerRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The release counts only inside the row, so moving off it before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}


// ---- AccountTeamRow ----

AccountTeamRow::AccountTeamRow(std::function<void(const Team &)> onManage, std::function<void(const Team &)> onLeave,
                               std::function<void(AccountTeamRow *, QEvent::Type, QPoint)> onDrag, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("accountTeamRow"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(12, 10, 16, 10);
    h->setSpacing(10);
    // The row adds itself to the handle's report, because the list handles the drags of its rows
    // in one drag().
    m_handle = new DragHandle([this, onDrag](QEvent::Type type, QPoint at) { onDrag(this, type, at); });
    h->addWidget(m_handle);
    m_avatar = new TeamAvatar(QString(), std::nullopt, 28, 7);
    h->addWidget(m_avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    m_name = new EllipsisText(QString());
    QFont nf = m_name->font();
    nf.setPixelSize(13);
    nf.setWeight(QFont::Medium);
    m_name->setFont(nf);
    nameRow->addWidget(m_name, 0);
    m_activeMark = new KitIconView(KitIcon::checkCircle, 14, &CustomThemes::accent);
    m_activeMark->setObjectName(QStringLiteral("activeMark"));
    nameRow->addWidget(m_activeMark);
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    m_line = new ThemedLabel(QString(), 11, &CustomThemes::textSecondary);
    texts->addWidget(m_line);
    h->addLayout(texts, 1);
    // The role is tested at the click, on the team last set, so a row whose role changes needs no
    // new button.
    m_action = new LiquidGlassPillButton(QString(), [this, onManage, onLeave] {
        if (m_team.role() == QLatin1String("owner"))
            onManage(m_team);
        else
            onLeave(m_team);
    }, LiquidGlassPillButton::Style::accountPlain);
    m_action->setIcon(KitIcon::people);
    h->addWidget(m_action);
}

// Fills a new row or refreshes a reused one. What depends on the role (object name, style, icon,
// label) is set for owners and others alike, since a reused row would otherwise keep the look of
// its former role.
void AccountTeamRow::setTeam(const Team &team, bool active, bool draggable)
{
    m_team = team;
    m_handle->setVisible(draggable);
    m_avatar->setTeam(team.name(), team.avatar());
    m_name->setText(team.name());
    m_activeMark->setVisible(active);
    m_activeMark->setToolTip(translate(QStringLiteral("account_team_active")));
    m_line->setTextIfChanged(memberLine(team));
    const bool owner = team.role() == QLatin1String("owner");
    m_action->setObjectName(owner ? QStringLiteral("teamManage") : QStringLiteral("teamLeave"));
    m_action->setButtonStyle(owner ? LiquidGlassPillButton::Style::accountPlain : LiquidGlassPillButton::Style::accountDestructive);
    m_action->setIcon(owner ? KitIcon::people : KitIcon::logout);
    m_action->setLabel(translate(owner ? QStringLiteral("team_manage") : QStringLiteral("team_leave")));
}

void AccountTeamRow::setLifted(bool lifted)
{
    m_lifted = lifted;
    update();
}

// A resting row paints nothing and lets the card show through; a lifted one fills itself with the
// card's colour, since it passes over other rows.
void AccountTeamRow::paintEvent(QPaintEvent *)
{
    if (!m_lifted)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(CurrentTheme::instance().colors().cardBackground);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

// isHidden() tells what setTeam() asked for; isVisible() would also be false while the page itself
// is not shown.
bool AccountTeamRow::hasHandle() const { return !m_handle->isHidden(); }
bool AccountTeamRow::isActiveMarked() const { return !m_activeMark->isHidden(); }

// ---- TeamList ----

TeamList::TeamList(std::function<void(int, int)> onReorder, QWidget *parent) : QWidget(parent), m_onReorder(std::move(onReorder))
{
    setObjectName(QStringLiteral("teamList"));
    // The fixed policy holds the height to sizeHint(), which is the row height times the number of
    // rows, so the slots fill the list.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

// The tallest row sets the height of all slots. Equal slots let place() turn an index into a y
// with one multiplication, and drag() turn a y into an index with one division. The result is 0
// without rows.
int TeamList::rowHeight() const
{
    int h = 0;
    for (AccountTeamRow *row : m_rows)
        h = std::max(h, row->sizeHint().height());
    return h;
}

QSize TeamList::sizeHint() const { return QSize(200, rowHeight() * int(m_rows.size())); }

// Takes the rows in their display order and makes them children of the list. A row left out is not
// deleted here; syncTeams() does that.
void TeamList::setRows(const QList<AccountTeamRow *> &rows)
{
    m_rows = rows;
    for (AccountTeamRow *row : m_rows) {
        if (row->parentWidget() != this)
            row->setParent(this);
        // setParent() leaves a widget hidden, so a newly added row has to be shown.
        row->show();
    }
    updateGeometry();
    place(false);
    update();
}

void TeamList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place(false);
}

// Gives the rows their slots. Outside a drag, row i sits at i times the row height. During one,
// the dragged row follows the pointer at m_dragY and the others leave its slot free: with A, B, C
// and A dragged to slot 1 the order is B, A, C, so B slides to the top.
void TeamList::place(bool animated)
{
    const int h = rowHeight();
    // The slots in order, the dragged row's slot left free at the drop position.
    QList<AccountTeamRow *> order = m_rows;
    if (m_dragged) {
        order.removeOne(m_dragged);
        order.insert(m_slot, m_dragged);
    }
    for (int i = 0; i < order.size(); ++i) {
        AccountTeamRow *row = order[i];
        if (row == m_dragged) {
            row->setGeometry(0, m_dragY, width(), h);
            continue;
        }
        const QRect target(0, i * h, width(), h);
        // Only the position is animated, so a row whose size changes is placed at once, as is
        // every row when the slide's duration is 0.
        if (!animated || Motion::ms(slideMs) <= 0 || row->geometry().size() != target.size()) {
            row->setGeometry(target);
            continue;
        }
        if (row->pos() == target.topLeft())
            continue;
        // With no start value, the slide begins where the row is now. The row is its parent, so
        // deleting the row ends the slide too.
        auto *slide = new QPropertyAnimation(row, "pos", row);
        slide->setDuration(Motion::ms(slideMs));
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->setEndValue(target.topLeft());
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
    update();
}

// The press stores where the pointer holds the row; the moves and the release work out the row's
// top and its slot from that. m_rows keeps its order until the release, and syncTeams() holds off
// meanwhile, so m_from stays the row's index throughout the drag.
void TeamList::drag(AccountTeamRow *row, QEvent::Type type, QPoint globalPos)
{
    const int y = mapFromGlobal(globalPos).y();
    const int h = rowHeight();
    if (type == QEvent::MouseButtonPress) {
        m_dragged = row;
        m_from = int(m_rows.indexOf(row));
        m_slot = m_from;
        // A row at y 50 pressed at y 62 gives an offset of 12; with the pointer at 92 the row's
        // top is then at 80.
        m_grabOffset = y - row->y();
        m_dragY = row->y();
        row->raise();
        row->setLifted(true);
        return;
    }
    if (!m_dragged || row != m_dragged)
        return;
    // Keeps the row inside the list. max() stops the upper bound from falling below 0, because
    // clamp() needs its bounds in order.
    m_dragY = std::clamp(y - m_grabOffset, 0, std::max(0, height() - h));
    // The row's middle decides the slot: with a height of 50, a top at 74 gives 99 / 50, slot 1,
    // and a top at 75 gives 100 / 50, slot 2. max(1, h) avoids a division by zero.
    m_slot = std::clamp((m_dragY + h / 2) / std::max(1, h), 0, int(m_rows.size()) - 1);
    if (type == QEvent::MouseMove) {
        place(true);
        return;
    }
    // Dropped: the new index counts the rows as they were, the moved one included.
    const int from = m_from;
    const int slot = m_slot;
    m_dragged->setLifted(false);
    // The row stays where it was dropped; the new order comes back with the next state.
    m_rows.move(from, slot);
    // Cleared before place() and the callback: place() would otherwise keep the row at m_dragY
    // instead of its slot, and syncTeams() skips its work during a drag.
    m_dragged = nullptr;
    m_from = m_slot = -1;
    place(false);
    // The receiver counts gaps before the move: a row dropped from slot 0 on slot 2 is reported as
    // 0 to 3, one from slot 2 on slot 0 as 2 to 0. A drop on the row's own slot reports nothing.
    if (slot != from && m_onReorder)
        m_onReorder(from, slot > from ? slot + 1 : slot);
}

void TeamList::paintEvent(QPaintEvent *)
{
    // A thin divider before every slot after the first.
    const int h = rowHeight();
    if (h <= 0)
        return;
    QPainter p(this);
    const bool dark = CurrentTheme::instance().isDark();
    p.setPen(QPen(dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10), 0.5));
    // The lines follow the slots and not the rows, so they stay put while rows slide.
    for (int i = 1; i < m_rows.size(); ++i)
        p.drawLine(QLineF(16, i * h, width() - 16, i * h));
}

// ---- AccountInviteRow ----

AccountInviteRow::AccountInviteRow(std::function<void(const PendingInvite &)> onAccept,
                                   std::function<void(const PendingInvite &)> onDecline, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("accountInviteRow"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(16, 10, 16, 10);
    h->setSpacing(10);
    m_avatar = new TeamAvatar(QString(), std::nullopt, 28, 7);
    h->addWidget(m_avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name = new ThemedLabel(QString(), 13, &CustomThemes::textPrimary, QFont::Medium);
    texts->addWidget(m_name);
    m_line = new ThemedLabel(QString(), 11, &CustomThemes::textSecondary);
    texts->addWidget(m_line);
    h->addLayout(texts, 1);
    // Both buttons pass on m_invite as it is at the click, which setInvite() may have replaced
    // since the row was made.
    m_decline = new LiquidGlassPillButton(QString(), [this, onDecline] { onDecline(m_invite); }, LiquidGlassPillButton::Style::accountPlain);
    m_decline->setObjectName(QStringLiteral("accountDecline"));
    h->addWidget(m_decline);
    m_accept = new LiquidGlassPillButton(QString(), [this, onAccept] { onAccept(m_invite); }, LiquidGlassPillButton::Style::accountPrimary);
    m_accept->setObjectName(QStringLiteral("accountAccept"));
    h->addWidget(m_accept);
}

void AccountInviteRow::setInvite(const PendingInvite &invite)
{
    m_invite = invite;
    m_avatar->setTeam(invite.teamName(), invite.teamAvatar());
    m_name->setTextIfChanged(invite.teamName());
    m_name->setVisible(!invite.teamName().isEmpty()); // a team without a name: the line alone, centred
    m_line->setTextIfChanged(invite.invitedBy() + QStringLiteral(" \u00B7 ") + Team::localizedRoleString(invite.role(), translate));
    m_decline->setLabel(translate(QStringLiteral("team_invite_decline")));
    m_accept->setLabel(translate(QStringLiteral("team_invite_accept")));
}

// ---- AccountRoute ----

AccountRoute::AccountRoute(MainWindowLink link, AccountBloc::Sources sources, QWidget *parent)
    : QWidget(parent), m_link(std::move(link))
{
    setObjectName(QStringLiteral("AccountRoute"));
    // The bloc takes a copy of the link and reads its values in its constructor, so they are there
    // for the render() at the end.
    m_bloc = new AccountBloc(m_link, std::move(sources), this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 24, 24, 32);
    auto *column = new QWidget;
    column->setMaximumWidth(kMaxWidth);
    centre->addWidget(column, 0, Qt::AlignTop);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    scroll->setWidget(page);
    // Has to come after setWidget(), which turns on the background filling of the widget it is
    // given.
    page->setAutoFillBackground(false);

    // Stores the title with its key instead of a finished text, so that render() can translate it
    // again after a change of language.
    auto caption = [this, layout](const QString &key) {
        auto *title = new SettingsSectionTitle(QString());
        m_captions.append({title, key});
        layout->addSpacing(10);
        layout->addWidget(title);
        return title;
    };

    m_title = new ThemedLabel(QString(), 24, &CustomThemes::textPrimary, QFont::Bold);
    m_title->setObjectName(QStringLiteral("accountTitle"));
    layout->addWidget(m_title);
    layout->addSpacing(8);

    // Profile.
    auto *profile = new QWidget;
    profile->setObjectName(QStringLiteral("accountProfile"));
    auto *ph = new QHBoxLayout(profile);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->setSpacing(12);
    m_profileAvatar = new ProfileAvatar;
    ph->addWidget(m_profileAvatar);
    auto *pt = new QVBoxLayout;
    pt->setSpacing(2);
    m_email = new EllipsisText(QString());
    m_email->setObjectName(QStringLiteral("profileEmail"));
    QFont ef = m_email->font();
    ef.setPixelSize(15);
    ef.setWeight(QFont::DemiBold);
    m_email->setFont(ef);
    pt->addWidget(m_email);
    m_emailDesc = new ThemedLabel(QString(), 12, &CustomThemes::textSecondary);
    pt->addWidget(m_emailDesc);
    ph->addLayout(pt, 1);
    layout->addWidget(profile);

    // Teams.
    caption(QStringLiteral("account_teams"));
    auto *teamsGroup = new SettingsGroup;
    teamsGroup->setObjectName(QStringLiteral("teamsCard"));
    // The list already reports the move in the way reorderTeams() counts it, so the indexes go
    // into the event unchanged.
    m_teamList = new TeamList([this](int from, int to) { m_bloc->add(ReorderTeamsAccountEvent{from, to}); });
    teamsGroup->addRow(m_teamList);
    auto *create = new SettingsRow(QString(), new LinkIcon(KitIcon::plus), [this] { createTeam(); });
    create->setObjectName(QStringLiteral("team_create"));
    // render() looks the rows up by these keys and uses the result without a null test, so a row
    // must be inserted before the first render() and under the same spelling.
    m_rows.insert(QStringLiteral("team_create"), create);
    teamsGroup->addRow(create);
    layout->addWidget(teamsGroup);

    // Invitations (only while there are any).
    m_invitesCaption = new SettingsSectionTitle(QString());
    m_invitesCaption->setObjectName(QStringLiteral("invitesCaption"));
    layout->addSpacing(10);
    layout->addWidget(m_invitesCaption);
    m_invitesGroup = new SettingsGroup;
    m_invitesGroup->setObjectName(QStringLiteral("invitesCard"));
    layout->addWidget(m_invitesGroup);

    // Security.
    caption(QStringLiteral("account_security"));
    auto *password = new SettingsRow(QString(), new LinkIcon(KitIcon::chevronRight), [this] { changePassword(); });
    password->setObjectName(QStringLiteral("account_change_password"));
    m_rows.insert(QStringLiteral("account_change_password"), password);
    auto *signOutMark = new KitIconView(KitIcon::logout, 16, &CustomThemes::textTertiary);
    signOutMark->setMirroredInRightToLeft(true);
    auto *signOut = new SettingsRow(QString(), signOutMark,
                                    [this] {
                                        if (m_link.logout)
                                            m_link.logout();
                                    });
    signOut->setObjectName(QStringLiteral("account_sign_out_label"));
    m_rows.insert(QStringLiteral("account_sign_out_label"), signOut);
    layout->addWidget(new SettingsGroup({password, signOut}));

    // Danger zone.
    caption(QStringLiteral("team_danger_zone"));
    m_danger = new AccountDangerRow([this] { deleteAccount(); });
    layout->addWidget(new SettingsGroup({m_danger}));
    layout->addStretch(1);

    connect(m_bloc, &BlocBase::stateChanged, this, &AccountRoute::onState);
    // With this hook a change in the main window makes the bloc read its values again, which is
    // how reloaded teams and invitations reach the page.
    if (m_link.onMainState)
        m_link.onMainState(this, [this] { m_bloc->add(ReadAccountEvent{}); });
    // Texts and colours of the page follow a change of language or theme at once.
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &AccountRoute::render);
    connect(&LocalizationNotifier::instance(), &LocalizationNotifier::changed, this, &AccountRoute::render);
    // Comes last, because it fills the rows, captions and lists made above without testing for
    // them.
    render();
}

QList<AccountTeamRow *> AccountRoute::teamRows() const { return m_teamList->rows(); }

// Leaves out the spare rows that syncInvites() keeps hidden.
QList<AccountInviteRow *> AccountRoute::inviteRows() const
{
    QList<AccountInviteRow *> shown;
    for (AccountInviteRow *row : m_inviteRows)
        if (!row->isHidden())
            shown.append(row);
    return shown;
}

void AccountRoute::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_bloc->add(ReadAccountEvent{});
}

// A toast state does not render: the bloc sends the plain state right after it, and that one does.
void AccountRoute::onState()
{
    const AccountState &state = m_bloc->state();
    switch (state.kind) {
    case AccountState::toastError:
        ToastService().showError(state.message, this);
        return;
    case AccountState::toastSuccess:
        ToastService().showSuccess(state.message, this);
        return;
    case AccountState::initial:
        render();
        return;
    }
}

// Runs for a plain state and for a change of theme or language, so it must bear repeating: it sets
// the texts anew from the bloc and makes row widgets only where there are too few.
void AccountRoute::render()
{
    m_title->setTextIfChanged(translate(QStringLiteral("account_title")));
    for (const auto &[caption, key] : m_captions)
        caption->setText(translate(key));
    // The cast holds because the constructor puts a ProfileAvatar there; a different widget in its
    // place would make it undefined behaviour.
    static_cast<ProfileAvatar *>(m_profileAvatar)->setEmail(m_bloc->email());
    m_email->setText(m_bloc->email());
    m_email->setVisible(!m_bloc->email().isEmpty()); // no empty line above the caption
    m_emailDesc->setTextIfChanged(translate(QStringLiteral("account_email_desc")));
    syncTeams();
    syncInvites();
    m_rows.value(QStringLiteral("team_create"))->setTitle(translate(QStringLiteral("team_create")));
    m_rows.value(QStringLiteral("team_create"))->setSubtitle(translate(QStringLiteral("team_create_description")));
    m_rows.value(QStringLiteral("account_change_password"))->setTitle(translate(QStringLiteral("account_change_password")));
    m_rows.value(QStringLiteral("account_change_password"))->setSubtitle(translate(QStringLiteral("account_change_password_desc")));
    m_rows.value(QStringLiteral("account_sign_out_label"))->setTitle(translate(QStringLiteral("account_sign_out_label")));
    m_rows.value(QStringLiteral("account_sign_out_label"))->setSubtitle(translate(QStringLiteral("account_sign_out_desc")));
    m_danger->setTexts(translate(QStringLiteral("account_delete_label")), translate(QStringLiteral("account_delete_desc")));
}

// Matches teams to rows by id, so a team keeps its widget when the order changes. take() removes a
// row that is still needed from m_teamRows, and what is left there belongs to teams now gone. With
// rows a, b and teams b, c, row b is reused, c is made and a is deleted.
void AccountRoute::syncTeams()
{
    if (m_teamList->isDragging())
        return; // the drop repaints
    const QList<Team> &teams = m_bloc->teams();
    QMap<QString, AccountTeamRow *> kept;
    QList<AccountTeamRow *> order;
    for (const Team &team : teams) {
        AccountTeamRow *row = m_teamRows.take(team.id());
        if (!row) {
            row = new AccountTeamRow([this](const Team &t) { manage(t); },
                                     [this](const Team &t) { m_bloc->add(LeaveTeamAccountEvent{t}); },
                                     [this](AccountTeamRow *r, QEvent::Type type, QPoint at) { m_teamList->drag(r, type, at); });
        }
        // A single team has nothing to be sorted against, so it gets no handle.
        row->setTeam(team, team.id() == m_bloc->activeTeamId(), teams.size() >= 2);
        kept.insert(team.id(), row);
        order.append(row);
    }
    // deleteLater() waits for the event loop, so a row whose own button led here is not destroyed
    // under its running handler.
    for (AccountTeamRow *gone : std::as_const(m_teamRows))
        gone->deleteLater();
    m_teamRows = kept;
    m_teamList->setRows(order);
}

// Matches by position, not by id: rows are added when there are too few and hidden when there are
// too many, but not removed. Going from three invitations to one refills the first row and hides
// the other two; a second invitation later takes the second row again.
void AccountRoute::syncInvites()
{
    const QList<PendingInvite> &invites = m_bloc->invites();
    while (m_inviteRows.size() < invites.size()) {
        auto *row = new AccountInviteRow([this](const PendingInvite &i) { m_bloc->add(AcceptInviteAccountEvent{i}); },
                                         [this](const PendingInvite &i) { m_bloc->add(DeclineInviteAccountEvent{i}); });
        m_inviteRows.append(row);
        m_invitesGroup->addRow(row);
    }
    for (int i = 0; i < m_inviteRows.size(); ++i) {
        const bool shown = i < invites.size();
        if (shown)
            m_inviteRows[i]->setInvite(invites[i]);
        m_inviteRows[i]->setVisible(shown);
    }
    const bool any = !invites.isEmpty();
    m_invitesCaption->setVisible(any);
    m_invitesGroup->setVisible(any);
    m_invitesCaption->setText(translate(QStringLiteral("team_pending_invites")) + QStringLiteral(" (") +
                              QString::number(invites.size()) + QStringLiteral(")"));
}

void AccountRoute::manage(const Team &team) { spawnDetached(_manage(team)); }

// The team comes by value because the caller's reference may point into a row, which can be
// deleted while the dialog is open. `self` turns null when the page is destroyed in that time, so
// after the await members are reached only through it, once tested.
QCoro::Task<void> AccountRoute::_manage(Team team)
{
    QPointer<AccountRoute> self(this);
    auto showing = TeamManagementDialog::show(this, team, m_link.width());
    const bool changed = co_await std::move(showing);
    if (changed && self)
        self->m_bloc->add(TeamChangedAccountEvent{});
}

void AccountRoute::createTeam() { spawnDetached(_create()); }

QCoro::Task<void> AccountRoute::_create()
{
    QPointer<AccountRoute> self(this);
    auto showing = CreateTeamDialog::show(this, m_link.width());
    const bool created = co_await std::move(showing);
    // A created team needs a switch to it and not just a refresh, hence an event apart from
    // TeamChangedAccountEvent.
    if (created && self)
        self->m_bloc->add(TeamCreatedAccountEvent{});
}

void AccountRoute::changePassword() { spawnDetached(_changePassword()); }

QCoro::Task<void> AccountRoute::_changePassword()
{
    QPointer<AccountRoute> self(this);
    auto showing = ChangePasswordDialog::show(this, m_link.width());
    const bool changed = co_await std::move(showing);
    // Goes straight to a toast, past the bloc: none of the values it holds depends on the
    // password.
    if (changed && self)
        ToastService().showSuccess(translate(QStringLiteral("account_password_changed")), self);
}

void AccountRoute::deleteAccount() { spawnDetached(_deleteAccount()); }

QCoro::Task<void> AccountRoute::_deleteAccount()
{
    QPointer<AccountRoute> self(this);
    auto showing = DeleteAccountDialog::show(this, m_link.width());
    const bool deleted = co_await std::move(showing);
    // The link is a member of the page and is gone with it, so it too is reached through `self`.
    // What follows the deletion is left to the link's callback.
    if (deleted && self && self->m_link.accountDeleted)
        self->m_link.accountDeleted();
}
