#include "routes/account/account_route.h"

#include "all_services.h"
#include "resources/widgets/dialogs/change_password_dialog.h"
#include "resources/widgets/dialogs/create_team_dialog.h"
#include "resources/widgets/dialogs/delete_account_dialog.h"
#include "resources/widgets/dialogs/team_management_dialog.h"
#include "services/auth/auth_service.h"
#include "services/server_communication/auth_server_service.h"
#include "services/server_communication/team_server_service.h"
#include "services/portfolio/team_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace settings_ui;

namespace {

// The drag handle: pressing it and moving drags the row; the drop position is reported on release.
class DragHandle : public QWidget {
public:
    DragHandle(int index, std::function<void(int, int)> onDrop) : m_index(index), m_onDrop(std::move(onDrop))
    {
        setObjectName(QStringLiteral("dragHandle"));
        setFixedSize(18, 24);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(CurrentTheme::instance().colors().textMuted);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                p.drawEllipse(QPointF(6 + c * 6, 6 + r * 6), 1.4, 1.4);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        setCursor(Qt::ClosedHandCursor);
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        setCursor(Qt::OpenHandCursor);
        QWidget *list = parentWidget() ? parentWidget()->parentWidget() : nullptr;
        if (list && m_onDrop)
            m_onDrop(m_index, mapTo(list, event->position().toPoint()).y());
    }

private:
    int m_index;
    std::function<void(int, int)> m_onDrop;
};

QWidget *pushButtonLike(TextButton *button, const QString &style)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    button->setMaximumWidth(200);
    if (style == QLatin1String("primary")) {
        button->setFilled(c.accent);
        button->setTextColor(Qt::white); // as on the pill buttons: the dark look's on-colour text is dark
    } else if (style == QLatin1String("destructive")) {
        button->setFilled(CurrentTheme::instance().isDark() ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 8));
        button->setTextColor(c.red);
    } else {
        button->setFilled(CurrentTheme::instance().isDark() ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 8));
        button->setTextColor(c.textPrimary);
    }
    return button;
}

QString memberLine(const Team &team)
{
    return team.localizedRole(translate) + QStringLiteral(" \u00B7 ") + QString::number(team.memberCount()) +
           QLatin1Char(' ') + translate(team.memberCount() == 1 ? QStringLiteral("team_member_singular")
                                                                : QStringLiteral("team_member_plural"));
}

} // namespace

AccountTeamRow::AccountTeamRow(const Team &team, bool active, std::optional<int> dragIndex, std::function<void()> onManage,
                               std::function<void()> onLeave, std::function<void(int, int)> onDrop, QWidget *parent)
    : QWidget(parent), m_team(team)
{
    setObjectName(QStringLiteral("accountTeamRow"));
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(12, 10, 16, 10);
    h->setSpacing(10);
    if (dragIndex) {
        m_handle = new DragHandle(*dragIndex, std::move(onDrop));
        h->addWidget(m_handle);
    }
    h->addWidget(new InitialAvatar(team.name(), 28, 7));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    auto *name = plainLabel(team.name(), 13);
    setLabelWeight(name, QFont::Medium);
    nameRow->addWidget(name);
    if (active) {
        auto *mark = new GlyphLabel(glyph::check, [] { return CurrentTheme::instance().colors().accent; }, 12);
        mark->setObjectName(QStringLiteral("activeMark"));
        mark->setToolTip(translate(QStringLiteral("account_team_active")));
        nameRow->addWidget(mark);
    }
    nameRow->addStretch(1);
    texts->addLayout(nameRow);
    auto *line = plainLabel(memberLine(team), 11);
    setLabelColor(line, c.textSecondary);
    texts->addWidget(line);
    h->addLayout(texts, 1);
    const bool owner = team.role() == QLatin1String("owner");
    m_action = new TextButton(translate(owner ? QStringLiteral("team_manage") : QStringLiteral("team_leave")),
                              owner ? std::move(onManage) : std::move(onLeave));
    m_action->setObjectName(owner ? QStringLiteral("teamManage") : QStringLiteral("teamLeave"));
    pushButtonLike(m_action, owner ? QStringLiteral("plain") : QStringLiteral("destructive"));
    h->addWidget(m_action);
}

QList<Team> AccountRoute::reorderTeams(QList<Team> teams, int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= teams.size())
        return teams;
    const Team moved = teams.takeAt(oldIndex);
    int at = oldIndex < newIndex ? newIndex - 1 : newIndex;
    at = std::clamp(at, 0, int(teams.size()));
    teams.insert(at, moved);
    return teams;
}

AccountRoute::AccountRoute(MainWindowLink link, QWidget *parent) : QWidget(parent), m_link(std::move(link))
{
    setObjectName(QStringLiteral("AccountRoute"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    outer->addWidget(scroll);
    auto *page = new QWidget;
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 24, 24, 32);
    m_dynamic = new QWidget;
    m_dynamic->setMaximumWidth(720);
    centre->addWidget(m_dynamic, 0, Qt::AlignTop);
    m_layout = new QVBoxLayout(m_dynamic);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    scroll->setWidget(page);
    if (m_link.onMainState)
        m_link.onMainState(this, [this] { rebuild(); });
    connect(&LocalizationNotifier::instance(), &LocalizationNotifier::changed, this, &AccountRoute::rebuild);
    rebuild();
    reloadInvites();
}

QList<AccountTeamRow *> AccountRoute::teamRows() const
{
    return m_dynamic->findChildren<AccountTeamRow *>(QStringLiteral("accountTeamRow"));
}

void AccountRoute::rebuild()
{
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *title = plainLabel(translate(QStringLiteral("account_title")), 24);
    setLabelWeight(title, QFont::Bold);
    m_layout->addWidget(title);
    m_layout->addSpacing(8);

    // Profile.
    const QString email = AuthService::instance().currentUserEmail().value_or(QString());
    auto *profile = new QWidget;
    profile->setObjectName(QStringLiteral("accountProfile"));
    auto *ph = new QHBoxLayout(profile);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->setSpacing(12);
    auto *avatar = new InitialAvatar(email, 48, 24);
    avatar->setObjectName(QStringLiteral("profileAvatar"));
    ph->addWidget(avatar);
    auto *pt = new QVBoxLayout;
    auto *emailLabel = plainLabel({}, 15);
    emailLabel->setObjectName(QStringLiteral("profileEmail"));
    setLabelWeight(emailLabel, QFont::DemiBold);
    emailLabel->setText(email);
    emailLabel->setVisible(!email.isEmpty()); // no empty line above the caption
    emailLabel->setMinimumWidth(0);
    emailLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    pt->addWidget(emailLabel);
    auto *desc = plainLabel(translate(QStringLiteral("account_email_desc")), 12);
    setLabelColor(desc, c.textSecondary);
    pt->addWidget(desc);
    ph->addLayout(pt, 1);
    m_layout->addWidget(profile);

    // Teams.
    auto caption = [this](const QString &text) {
        auto *label = new SettingsCaption;
        label->setText(text);
        m_layout->addSpacing(10);
        m_layout->addWidget(label);
    };
    caption(translate(QStringLiteral("account_teams")));
    auto *teamsCard = new SettingsCard;
    teamsCard->setObjectName(QStringLiteral("teamsCard"));
    auto teamService = AllServices::instance().teamService;
    const QList<Team> teams = teamService ? teamService->teams() : QList<Team>();
    const QString activeId = AuthService::instance().activeTeamId().value_or(QString());
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("teamList"));
    auto *lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(1);
    for (int i = 0; i < teams.size(); ++i) {
        const Team team = teams[i];
        auto *row = new AccountTeamRow(
            team, team.id() == activeId, teams.size() >= 2 ? std::optional<int>(i) : std::nullopt,
            [this, team] { manage(team); }, [this, team] { leave(team); },
            [this, list](int from, int y) {
                // The drop position counts the rows above it, in the list as it was.
                int to = 0;
                for (AccountTeamRow *r : list->findChildren<AccountTeamRow *>(QStringLiteral("accountTeamRow"),
                                                                              Qt::FindDirectChildrenOnly))
                    if (y > r->geometry().center().y())
                        ++to;
                if (to != from && to != from + 1)
                    reorder(from, to);
            });
        lv->addWidget(row);
    }
    teamsCard->addRow(list);
    auto *createRow = new SettingsLine;
    createRow->setObjectName(QStringLiteral("team_create"));
    createRow->setTitle(translate(QStringLiteral("team_create")));
    createRow->setSubtitle(translate(QStringLiteral("team_create_description")));
    createRow->setTrailing(new GlyphLabel(glyph::plus, [] { return CurrentTheme::instance().colors().textSecondary; }, 16));
    createRow->setOnTap([this] { createTeam(); });
    teamsCard->addRow(createRow);
    m_layout->addWidget(teamsCard);

    // Invitations.
    if (!m_invites.isEmpty()) {
        caption(translate(QStringLiteral("team_pending_invites")) + QStringLiteral(" (") + QString::number(m_invites.size()) +
                QStringLiteral(")"));
        auto *invitesCard = new SettingsCard;
        invitesCard->setObjectName(QStringLiteral("invitesCard"));
        for (const PendingInvite &invite : std::as_const(m_invites)) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("accountInviteRow"));
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(16, 10, 16, 10);
            h->setSpacing(10);
            h->addWidget(new InitialAvatar(invite.teamName(), 28, 7));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(1);
            auto *name = plainLabel(invite.teamName(), 13);
            setLabelWeight(name, QFont::Medium);
            texts->addWidget(name);
            auto *line = plainLabel(invite.invitedBy() + QStringLiteral(" \u00B7 ") + Team::localizedRoleString(invite.role(), translate), 11);
            setLabelColor(line, c.textSecondary);
            texts->addWidget(line);
            h->addLayout(texts, 1);
            auto *decline = new TextButton(translate(QStringLiteral("team_invite_decline")), [this, invite] { declineInvite(invite); });
            decline->setObjectName(QStringLiteral("accountDecline"));
            h->addWidget(pushButtonLike(decline, QStringLiteral("plain")));
            auto *accept = new TextButton(translate(QStringLiteral("team_invite_accept")), [this, invite] { acceptInvite(invite); });
            accept->setObjectName(QStringLiteral("accountAccept"));
            h->addWidget(pushButtonLike(accept, QStringLiteral("primary")));
            invitesCard->addRow(row);
        }
        m_layout->addWidget(invitesCard);
    }

    // Security.
    caption(translate(QStringLiteral("account_security")));
    auto *security = new SettingsCard;
    auto *password = new SettingsLine;
    password->setObjectName(QStringLiteral("account_change_password"));
    password->setTitle(translate(QStringLiteral("account_change_password")));
    password->setSubtitle(translate(QStringLiteral("account_change_password_desc")));
    auto *passwordMark = new GlyphLabel(glyph::chevron, [] { return CurrentTheme::instance().colors().textSecondary; }, 16);
    passwordMark->setMirroredInRightToLeft(true);
    password->setTrailing(passwordMark);
    password->setOnTap([this] { changePassword(); });
    security->addRow(password);
    auto *signOutRow = new SettingsLine;
    signOutRow->setObjectName(QStringLiteral("account_sign_out_label"));
    signOutRow->setTitle(translate(QStringLiteral("account_sign_out_label")));
    signOutRow->setSubtitle(translate(QStringLiteral("account_sign_out_desc")));
    auto *signOutMark = new GlyphLabel(glyph::exit, [] { return CurrentTheme::instance().colors().textSecondary; }, 14);
    signOutMark->setMirroredInRightToLeft(true);
    signOutRow->setTrailing(signOutMark);
    signOutRow->setOnTap([this] { signOut(); });
    security->addRow(signOutRow);
    m_layout->addWidget(security);

    // Danger zone.
    caption(translate(QStringLiteral("team_danger_zone")));
    auto *danger = new SettingsCard;
    auto *deleteRow = new SettingsLine;
    deleteRow->setObjectName(QStringLiteral("account_delete_label"));
    deleteRow->setTitle(translate(QStringLiteral("account_delete_label")));
    setLabelColor(deleteRow->titleLabel(), c.red);
    deleteRow->setSubtitle(translate(QStringLiteral("account_delete_desc")));
    deleteRow->setTrailing(new GlyphLabel(glyph::trash, [] { return CurrentTheme::instance().colors().red; }, 14));
    deleteRow->setOnTap([this] { deleteAccount(); });
    danger->addRow(deleteRow);
    m_layout->addWidget(danger);
    m_layout->addStretch(1);
}

void AccountRoute::reorder(int oldIndex, int newIndex)
{
    auto teams = AllServices::instance().teamService;
    if (!teams)
        return;
    const QList<Team> order = reorderTeams(teams->teams(), oldIndex, newIndex);
    teams->reorderLocal(order);
    if (m_link.refresh)
        m_link.refresh();
    rebuild();
    QStringList ids;
    for (const Team &team : order)
        ids.append(team.id());
    if (auto endpoint = AllServices::instance().teamServerService) {
        spawnDetached([](std::shared_ptr<TeamServerService> server, QStringList order) -> QCoro::Task<void> {
            try {
                co_await server->reorder(order);
            } catch (...) {
                // The local order stays; nothing is rolled back.
            }
        }(endpoint, ids));
    }
}

void AccountRoute::reloadInvites() { spawnDetached(_loadInvites()); }

QCoro::Task<void> AccountRoute::_loadInvites()
{
    QPointer<AccountRoute> self(this);
    try {
        auto endpoint = AllServices::instance().authServerService;
        if (!endpoint)
            co_return;
        auto request = endpoint->getPendingInvites();
        const JsonList maps = co_await std::move(request);
        QList<PendingInvite> invites;
        for (const Json &map : maps)
            invites.append(PendingInvite::fromMap(map));
        if (!self)
            co_return;
        self->m_invites = invites;
        self->rebuild();
    } catch (...) {
    }
}

void AccountRoute::switchToActiveTeam()
{
    auto teams = AllServices::instance().teamService;
    if (!teams)
        return;
    if (const auto active = teams->getActiveTeam(); active && m_link.switchTeam)
        m_link.switchTeam(active->id());
}

void AccountRoute::manage(const Team &team) { spawnDetached(_manage(team)); }

QCoro::Task<void> AccountRoute::_manage(Team team)
{
    QPointer<AccountRoute> self(this);
    auto showing = TeamManagementDialog::show(this, team, m_link.width());
    const bool changed = co_await std::move(showing);
    if (changed && self && self->m_link.refresh)
        self->m_link.refresh();
}

void AccountRoute::leave(const Team &team) { spawnDetached(_leave(team)); }

QCoro::Task<void> AccountRoute::_leave(Team team)
{
    QPointer<AccountRoute> self(this);
    try {
        auto request = AllServices::instance().teamServerService->leaveTeam(team.id());
        co_await std::move(request);
        auto teams = AllServices::instance().teamService;
        auto reload = teams->loadTeams();
        co_await std::move(reload);
        if (const auto active = teams->getActiveTeam(); active && self && self->m_link.switchTeam)
            self->m_link.switchTeam(active->id());
        if (self)
            self->rebuild();
    } catch (...) {
        if (self)
            toastError(self, failureText(std::current_exception()));
    }
}

void AccountRoute::createTeam() { spawnDetached(_create()); }

QCoro::Task<void> AccountRoute::_create()
{
    QPointer<AccountRoute> self(this);
    auto showing = CreateTeamDialog::show(this, m_link.width());
    const bool created = co_await std::move(showing);
    if (created && self)
        self->switchToActiveTeam();
}

void AccountRoute::acceptInvite(const PendingInvite &invite) { spawnDetached(_accept(invite)); }

QCoro::Task<void> AccountRoute::_accept(PendingInvite invite)
{
    QPointer<AccountRoute> self(this);
    const QString success = translate(QStringLiteral("team_invite_accepted")) + QLatin1Char(' ') + invite.teamName();
    try {
        auto request = AllServices::instance().authServerService->acceptInvite(invite.id());
        co_await std::move(request);
        auto reload = AllServices::instance().teamService->loadTeams();
        co_await std::move(reload);
        if (self && self->m_link.refresh)
            self->m_link.refresh();
        if (self)
            self->reloadInvites();
        if (self)
            toastSuccess(self, success);
    } catch (...) {
        if (self)
            toastError(self, failureText(std::current_exception()));
    }
}

void AccountRoute::declineInvite(const PendingInvite &invite) { spawnDetached(_decline(invite)); }

QCoro::Task<void> AccountRoute::_decline(PendingInvite invite)
{
    QPointer<AccountRoute> self(this);
    try {
        auto request = AllServices::instance().authServerService->declineInvite(invite.id());
        co_await std::move(request);
        if (self)
            self->reloadInvites();
    } catch (...) {
        if (self)
            toastError(self, failureText(std::current_exception()));
    }
}

void AccountRoute::changePassword() { spawnDetached(_changePassword()); }

QCoro::Task<void> AccountRoute::_changePassword()
{
    QPointer<AccountRoute> self(this);
    auto showing = ChangePasswordDialog::show(this, m_link.width());
    const bool changed = co_await std::move(showing);
    if (changed && self)
        toastSuccess(self, translate(QStringLiteral("account_password_changed")));
}

void AccountRoute::signOut()
{
    if (m_link.logout)
        m_link.logout();
}

void AccountRoute::deleteAccount() { spawnDetached(_deleteAccount()); }

QCoro::Task<void> AccountRoute::_deleteAccount()
{
    QPointer<AccountRoute> self(this);
    auto showing = DeleteAccountDialog::show(this, m_link.width());
    const bool deleted = co_await std::move(showing);
    if (deleted && self && self->m_link.accountDeleted)
        self->m_link.accountDeleted();
}
