/*
 * Shows a team's members and pending invitations and, for an owner, lets the name, avatar, roles,
 * invitations and the team itself be changed. The constructor builds the widgets, then _loadData()
 * fills m_members and m_invites, from which rebuildLists() makes the rows, while refresh() brings
 * the other controls in line with the state flags. Each edit runs as a detached coroutine that may
 * outlive the dialog, so it holds a QPointer and tests it after waiting. Saved changes to the team
 * or its members set m_changed.
 */
#include "resources/widgets/dialogs/team_management_dialog.h"

#include "all_services.h"
#include "resources/widgets/shared/fitting_scroll_area.h"
#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/spinner.h"
#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/shared/kit_icon_view.h"
#include "resources/widgets/shared/settings/ellipsis_text.h"
#include "resources/widgets/shared/settings/settings_group.h"
#include "resources/widgets/team/team_avatar_picker.h"
#include "services/server_communication/team_server_service.h"
#include "services/portfolio/team_service.h"
#include "system/extensions/build_context_extension.h"
#include "services/errors/error_text.h"
#include "system/theme/current_theme.h"
#include "utils/toast_service.h"
#include "utils/detached.h"
#include "resources/widgets/pieces/row_pieces.h"

#include <QKeyEvent>
#include <QLabel>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// These strings are the values sent to the services and compared with member roles, so they stay
// untranslated; roleLabel() gives the text to show. Their order is the order of the role menus.
const QStringList kRoles{QStringLiteral("owner"), QStringLiteral("member"), QStringLiteral("viewer")};

QString roleLabel(const QString &role) { return Team::localizedRoleString(role, translate); }

QList<GlassOption> roleItems()
{
    QList<GlassOption> items;
    for (const QString &role : kRoles)
        items.append({role, roleLabel(role)});
    return items;
}

QLabel *sectionLabel(const QString &key)
{
    return dialog_look::label(translate(key), 12, QFont::DemiBold, &dialog_look::textSecondary);
}

// Makes a label that follows the theme: the paint step runs once now and again at each theme
// change. The badge is the context object of the connection, so Qt drops the connection when a
// rebuilt list deletes the badge, and the captured pointer is not used after that.
QWidget *roleBadge(const QString &role)
{
    auto *badge = new QLabel(roleLabel(role));
    badge->setTextFormat(Qt::PlainText);
    badge->setFont(pieces::font(11));
    badge->setObjectName(QStringLiteral("roleBadge"));
    auto paint = [badge] {
        const QColor accent = dialog_look::accent();
        QColor fill = accent;
        fill.setAlpha(30);
        // HexArgb keeps the alpha in the colour text. The default form of name() leaves it out,
        // and the fill would then be as solid as the text on it and hide it.
        badge->setStyleSheet(QStringLiteral("QLabel{background:%1;color:%2;border-radius:8px;padding:2px 8px;}")
                                 .arg(fill.name(QColor::HexArgb), accent.name(QColor::HexArgb)));
    };
    paint();
    QObject::connect(&CurrentTheme::instance(), &CurrentTheme::changed, badge, paint);
    return badge;
}

// Shows these rows in the card in place of the ones it held, which go once the event that led
// here is over (a row's own control may be what asked for this).
void replaceRows(SettingsGroup *card, const QList<QWidget *> &rows)
{
    // The old rows are read before setRows() replaces them, as the card no longer lists them
    // afterwards. Hiding takes them off the screen at once, while deleteLater() waits for the
    // event loop.
    const QList<QWidget *> old = card->rows();
    card->setRows(rows);
    for (QWidget *gone : old) {
        gone->hide();
        gone->deleteLater();
    }
}

} // namespace

QCoro::Task<bool> TeamManagementDialog::show(QWidget *context, Team team, double horizontalOffset)
{
    // The lambda holds its own copy of the team, so building the dialog does not depend on the
    // lifetime of this function's arguments.
    return showYesNoDialog([team, horizontalOffset](DialogScope scope) { return new TeamManagementDialog(team, horizontalOffset, scope); },
                           context);
}

// The parameter `team` is moved into m_team, so the body reads m_team. Controls for owners are
// created just when isOwner() is true and refresh() uses them under the same test, so that answer
// must not turn true later in the dialog's life.
TeamManagementDialog::TeamManagementDialog(Team team, double horizontalOffset, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, {horizontalOffset, 16, 560}, parent), m_scope(scope), m_team(std::move(team))
{
    setObjectName(QStringLiteral("TeamManagementDialog"));
    const CustomThemes &c = CurrentTheme::instance().colors();
    m_avatar = m_team.avatar();
    // The name last known to be stored. The title shows it and canSaveName() compares the field
    // with it; m_team keeps the values the dialog was opened with.
    m_savedName = m_team.name();
    body()->addWidget(makeTitleLine(m_savedName, &m_title, [this] { closeWithChanged(); }));
    m_loadingSpinner = new Spinner(22, 2);
    m_loadingSpinner->setColor(c.accent);
    body()->addWidget(m_loadingSpinner, 0, Qt::AlignHCenter);

    auto *scroll = new FittingScrollArea;
    m_content = new QWidget;
    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 4, 0);
    col->setSpacing(8);
    if (isOwner()) {
        col->addWidget(sectionLabel(QStringLiteral("team_select_avatar")));
        m_avatars = new TeamAvatarPicker(m_avatar, [this](const std::optional<QString> &value) { updateAvatar(value); });
        col->addWidget(m_avatars);
        col->addWidget(sectionLabel(QStringLiteral("team_name")));
        auto *nameRow = new QHBoxLayout;
        LiquidGlassTextField::Config config;
        config.hintText = translate(QStringLiteral("team_name_hint"));
        config.initialText = m_savedName;
        config.onChanged = [this](const QString &) { refresh(); };
        // The enter key does not pass through the save button, so it still arrives while that
        // button is hidden during a save. saveTeamName() also rejects empty and unchanged names.
        config.onSubmitted = [this](const QString &) {
            if (!m_savingName)
                saveTeamName();
        };
        m_nameField = new LiquidGlassTextField(config);
        m_nameField->setObjectName(QStringLiteral("teamNameField"));
        nameRow->addWidget(m_nameField, 1);
        // Created without a handler; refresh() supplies one whenever the name in the field can be
        // saved.
        m_saveName = new LiquidGlassPillButton(translate(QStringLiteral("save")), {}, dialog_look::accent());
        m_saveName->setObjectName(QStringLiteral("teamSaveName"));
        nameRow->addWidget(m_saveName);
        m_nameSpinner = new Spinner(18, 2);
        m_nameSpinner->setColor(c.accent);
        nameRow->addWidget(m_nameSpinner);
        col->addLayout(nameRow);
    }
    col->addWidget(sectionLabel(QStringLiteral("team_members")));
    m_memberList = new SettingsGroup;
    col->addWidget(m_memberList);
    m_invitesLabel = sectionLabel(QStringLiteral("team_invitations"));
    col->addWidget(m_invitesLabel);
    m_inviteList = new SettingsGroup;
    col->addWidget(m_inviteList);
    if (isOwner()) {
        col->addWidget(sectionLabel(QStringLiteral("team_invite")));
        auto *inviteRow = new QHBoxLayout;
        inviteRow->setSpacing(8);
        LiquidGlassTextField::Config config;
        config.hintText = translate(QStringLiteral("team_invite_email_hint"));
        config.onSubmitted = [this](const QString &) { sendInvite(); };
        m_inviteField = new LiquidGlassTextField(config);
        m_inviteField->setObjectName(QStringLiteral("inviteEmailField"));
        inviteRow->addWidget(m_inviteField, 1);
        // The button takes both the translated label and the raw role. A choice goes to
        // setInviteRole(), and refresh() then writes both back to the button.
        m_inviteRoleButton = new LiquidGlassDropdown(roleLabel(m_inviteRole), roleItems(), m_inviteRole,
                                                     [this](const QVariant &v) { setInviteRole(v.toString()); });
        m_inviteRoleButton->setObjectName(QStringLiteral("inviteRole"));
        inviteRow->addWidget(m_inviteRoleButton);
        m_sendInvite = new LiquidGlassPillButton(translate(QStringLiteral("team_invite_send")), [this] { sendInvite(); },
                                                 dialog_look::accent());
        m_sendInvite->setObjectName(QStringLiteral("inviteSend"));
        m_sendInvite->setIcon(KitIcon::send);
        inviteRow->addWidget(m_sendInvite);
        m_inviteSpinner = new Spinner(18, 2);
        m_inviteSpinner->setColor(c.accent);
        inviteRow->addWidget(m_inviteSpinner);
        col->addLayout(inviteRow);

        col->addWidget(sectionLabel(QStringLiteral("team_danger_zone")));
        auto *danger = new QWidget;
        // The name is what the #teamDanger selector below matches. It confines the border and
        // background to this box, where a bare declaration would also reach the labels and the
        // button inside it.
        danger->setObjectName(QStringLiteral("teamDanger"));
        // Lets a plain QWidget paint the background its style sheet gives it.
        danger->setAttribute(Qt::WA_StyledBackground);
        // Both colours derive from the theme's red: alpha 22 of 255 is about 9 percent for the
        // fill and 90 about 35 percent for the edge. They are worked out anew at each theme
        // change.
        auto paintDanger = [danger] {
            QColor tint = dialog_look::red();
            tint.setAlpha(22);
            QColor edge = dialog_look::red();
            edge.setAlpha(90);
            danger->setStyleSheet(QStringLiteral("#teamDanger{background:%1;border:1px solid %2;border-radius:10px;}")
                                      .arg(tint.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
        };
        paintDanger();
        connect(&CurrentTheme::instance(), &CurrentTheme::changed, danger, paintDanger);
        auto *dangerRow = new QHBoxLayout(danger);
        dangerRow->setContentsMargins(14, 10, 14, 10);
        auto *dangerTexts = new QVBoxLayout;
        auto *dangerTitle = dialog_look::label(translate(QStringLiteral("team_delete_title")), 13, QFont::DemiBold, &dialog_look::red);
        auto *dangerText = dialog_look::label(translate(QStringLiteral("team_delete_warning")), 12, QFont::Normal, &dialog_look::textSecondary);
        dangerText->setWordWrap(true);
        dangerTexts->addWidget(dangerTitle);
        dangerTexts->addWidget(dangerText);
        dangerRow->addLayout(dangerTexts, 1);
        auto *del = new LiquidGlassPillButton(translate(QStringLiteral("delete")), [this] { deleteTeam(); }, dialog_look::red());
        del->setObjectName(QStringLiteral("teamDelete"));
        del->setIcon(KitIcon::bin);
        dangerRow->addWidget(del, 0, Qt::AlignVCenter);
        col->addWidget(danger);
    }
    scroll->setWidget(m_content);
    body()->addWidget(scroll, 1);
    // These calls come last because refresh() and rebuildLists() use the widgets made above
    // without null tests. _loadData() starts running at once and, with no team service, reaches
    // its catch block before it ever suspends, so it too needs the finished widgets.
    refresh();
    rebuildLists();
    spawnDetached(_loadData());
}

QList<TeamInvite> TeamManagementDialog::pendingInvites() const
{
    QList<TeamInvite> pending;
    for (const TeamInvite &invite : m_invites)
        if (invite.isPending())
            pending.append(invite);
    return pending;
}

// The name is compared after trimming. With "Ops" stored, "Ops " and "   " cannot be saved, while
// "Ops 2" can. Without the owner's name field the answer is false.
bool TeamManagementDialog::canSaveName() const
{
    if (!m_nameField)
        return false;
    const QString name = m_nameField->text().trimmed();
    return !name.isEmpty() && name != m_savedName;
}

void TeamManagementDialog::setInviteRole(const QString &role)
{
    m_inviteRole = role;
    refresh();
}

// Derives the visible state of the controls from the members, so code that changes m_loading,
// m_savingName, m_sending, m_savedName, m_avatar or m_inviteRole calls this afterwards. It leaves
// the member and invitation rows alone; those belong to rebuildLists().
void TeamManagementDialog::refresh()
{
    m_title->setText(m_savedName);
    m_loadingSpinner->setVisible(m_loading);
    m_content->setVisible(!m_loading);
    if (isOwner()) {
        const bool ready = canSaveName();
        m_saveName->setVisible(!m_savingName);
        m_nameSpinner->setVisible(m_savingName);
        // An empty function takes the handler away while the name is empty or unchanged. This runs
        // on each edit of the field, so the button follows the typing.
        m_saveName->setOnPressed(ready ? std::function<void()>([this] { saveTeamName(); }) : std::function<void()>());
        m_inviteRoleButton->setLabel(roleLabel(m_inviteRole));
        m_inviteRoleButton->setValue(m_inviteRole);
        m_sendInvite->setVisible(!m_sending);
        m_inviteSpinner->setVisible(m_sending);
        if (m_avatars)
            m_avatars->setSelected(m_avatar);
    }
    // Spinners, buttons and the whole content may just have been shown or hidden, which changes
    // the space the dialog needs.
    relayout();
}

namespace {

// A name or address of a list row: one line, cut with an ellipsis when long, so that a long
// address never pushes the row's role and remove controls out of line.
EllipsisText *rowText(const QString &text, int pixelSize, QColor CustomThemes::*role)
{
    auto *label = new EllipsisText(text);
    label->setFont(pieces::font(pixelSize));
    label->setTextRole(role);
    return label;
}

} // namespace

// Builds all rows anew from m_members and m_invites rather than updating them in place, so a
// control that shows a rejected choice returns to the stored value. Before the first load both
// lists are empty, and so are the cards.
void TeamManagementDialog::rebuildLists()
{
    QList<QWidget *> memberRows;
    for (const TeamMember &member : std::as_const(m_members)) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("memberRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(14, 8, 14, 8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        // A member without a name is shown by address on the first line, so the second line is
        // added just when there is a name; otherwise the address would appear twice.
        texts->addWidget(rowText(member.name().isEmpty() ? member.email() : member.name(), 13, &CustomThemes::textPrimary));
        if (!member.name().isEmpty())
            texts->addWidget(rowText(member.email(), 11, &CustomThemes::textMuted));
        layout->addLayout(texts, 1);
        layout->setAlignment(texts, Qt::AlignVCenter); // one line or two, centred beside the controls
        // A viewer of the dialog who is not an owner gets plain badges for all members. An owner
        // gets controls for the others, but rows with the owner role stay a badge, so they can be
        // neither changed nor removed here.
        if (!isOwner() || member.role() == QLatin1String("owner")) {
            layout->addWidget(roleBadge(member.role()));
        } else {
            // Copied out because the callbacks run long after this loop, and `member` refers to an
            // element of a list that _loadData() replaces.
            const qint64 id = member.id();
            auto *role = new LiquidGlassDropdown(roleLabel(member.role()), roleItems(), member.role(),
                                                 [this, id](const QVariant &v) { changeRole(id, v.toString()); });
            role->setObjectName(QStringLiteral("memberRole"));
            // At least 96 wide, so that short role names give equal buttons: a hint of 80 becomes
            // 96, a hint of 120 stays 120.
            role->setFixedWidth(std::max(96, role->sizeHint().width()));
            layout->addWidget(role);
            auto *remove = new LiquidGlassPillButton(translate(QStringLiteral("team_remove_member")), [this, id] { removeMember(id); },
                                                     dialog_look::red());
            remove->setObjectName(QStringLiteral("memberRemove"));
            remove->setQuiet(true);
            layout->addWidget(remove);
        }
        memberRows.append(row);
    }
    replaceRows(m_memberList, memberRows);
    QList<QWidget *> inviteRows;
    const QList<TeamInvite> pending = pendingInvites();
    for (const TeamInvite &invite : pending) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("pendingInviteRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(14, 8, 14, 8);
        layout->addWidget(rowText(invite.email(), 13, &CustomThemes::textPrimary), 1);
        layout->addWidget(roleBadge(invite.role()));
        layout->addWidget(new KitIconView(KitIcon::hourglass, 12, &CustomThemes::textMuted));
        layout->addWidget(dialog_look::label(translate(QStringLiteral("team_invite_status_pending")), 11, QFont::Normal, &dialog_look::textMuted));
        inviteRows.append(row);
    }
    replaceRows(m_inviteList, inviteRows);
    // With nothing pending, the heading goes along with the card, so no title stands over an empty
    // space.
    m_invitesLabel->setVisible(!pending.isEmpty());
    m_inviteList->setVisible(!pending.isEmpty());
    relayout();
}

// Fetches members and then invitations, and redraws. It does not set m_loading to true, so a
// reload after an edit leaves the present content visible instead of swapping it for the spinner.
// If a request fails, the lists keep what they held and no message is shown.
QCoro::Task<void> TeamManagementDialog::_loadData()
{
    // The dialog can be deleted while a request is awaited; the QPointer then reads as null, where
    // `this` would dangle.
    QPointer<TeamManagementDialog> self(this);
    // A copy in the coroutine's own frame, since the second request uses it after the first wait,
    // when m_team may be gone.
    const QString id = m_team.id();
    try {
        auto teams = AllServices::instance().teamService;
        if (!teams)
            throw std::runtime_error("No team service");
        auto membersRequest = teams->getTeamMembers(id);
        QList<TeamMember> members = co_await std::move(membersRequest);
        auto invitesRequest = teams->getTeamInvites(id);
        QList<TeamInvite> invites = co_await std::move(invitesRequest);
        // Nothing is stored until both answers are in, so a failed invitation request does not
        // leave new members beside old invitations. A dialog that exists but is already closed is
        // left untouched as well.
        if (!self || !self->m_scope.isOpen())
            co_return;
        self->m_members = members;
        self->m_invites = invites;
        self->m_loading = false;
    } catch (...) {
        if (!self || !self->m_scope.isOpen())
            co_return;
        self->m_loading = false;
    }
    self->refresh();
    self->rebuildLists();
}

void TeamManagementDialog::saveTeamName()
{
    // Both the button and the enter key lead here, so the tests are repeated. The flag is set
    // before the coroutine starts, which makes a second call during the save return at once.
    if (!canSaveName() || m_savingName)
        return;
    m_savingName = true;
    refresh();
    spawnDetached(_saveTeamName(m_nameField->text().trimmed()));
}

// The name is taken by value, so the text being saved stays fixed while the user types on in the
// field.
QCoro::Task<void> TeamManagementDialog::_saveTeamName(QString name)
{
    QPointer<TeamManagementDialog> self(this);
    const QString id = m_team.id();
    try {
        Json body = Json::object();
        body["name"] = name.toStdString();
        auto update = AllServices::instance().teamServerService->update(id, body);
        co_await std::move(update);
        auto reload = AllServices::instance().teamService->loadTeams();
        co_await std::move(reload);
        // Recorded even if the dialog was closed meanwhile, as long as the object exists. With "B"
        // saved and "BC" typed by now, the refresh below makes the button usable again, because
        // the field differs from the new m_savedName.
        if (self) {
            self->m_changed = true;
            self->m_savedName = name;
        }
    } catch (...) {
        if (!self || !self->m_scope.isOpen())
            co_return;
        ToastService().showError(userErrorText(std::current_exception()), self);
    }
    // Reached after success and after a reported error alike, so the save button comes back in
    // both cases.
    if (self && self->m_scope.isOpen()) {
        self->m_savingName = false;
        self->refresh();
    }
}

// Marks the new choice at once, without waiting for the server's answer.
void TeamManagementDialog::updateAvatar(std::optional<QString> avatar)
{
    m_avatar = avatar;
    refresh();
    spawnDetached(_updateAvatar(avatar));
}

QCoro::Task<void> TeamManagementDialog::_updateAvatar(std::optional<QString> avatar)
{
    QPointer<TeamManagementDialog> self(this);
    const QString id = m_team.id();
    try {
        Json body = Json::object();
        // No avatar is sent as an explicit JSON null, so the key is present in the request either
        // way.
        body["avatar"] = avatar ? Json(avatar->toStdString()) : Json(nullptr);
        auto update = AllServices::instance().teamServerService->update(id, body);
        co_await std::move(update);
        auto reload = AllServices::instance().teamService->loadTeams();
        co_await std::move(reload);
        if (self)
            self->m_changed = true;
    } catch (...) {
        if (self && self->m_scope.isOpen())
            ToastService().showError(userErrorText(std::current_exception()), self);
    }
}

void TeamManagementDialog::changeRole(qint64 memberId, QString role) { spawnDetached(_changeRole(memberId, role)); }

// The steps depend on their order: the server must hold the new role before the teams are loaded
// again, and _loadData() then rebuilds the rows from what it returns.
QCoro::Task<void> TeamManagementDialog::_changeRole(qint64 memberId, QString role)
{
    QPointer<TeamManagementDialog> self(this);
    const QString id = m_team.id();
    try {
        auto update = AllServices::instance().teamServerService->updateMemberRole(id, memberId, role);
        co_await std::move(update);
        auto reload = AllServices::instance().teamService->loadTeams();
        co_await std::move(reload);
        if (!self)
            co_return;
        self->m_changed = true;
        // Awaited here, so the list has been redrawn before this coroutine ends. _loadData()
        // catches its own failures, so the catch block below deals with the role update and the
        // reload of the teams.
        auto loading = self->_loadData();
        co_await std::move(loading);
    } catch (...) {
        if (self && self->m_scope.isOpen()) {
            ToastService().showError(userErrorText(std::current_exception()), self);
            self->rebuildLists(); // the menu shows the stored role again
        }
    }
}

void TeamManagementDialog::removeMember(qint64 memberId) { spawnDetached(_removeMember(memberId)); }

QCoro::Task<void> TeamManagementDialog::_removeMember(qint64 memberId)
{
    QPointer<TeamManagementDialog> self(this);
    const QString id = m_team.id();
    try {
        auto remove = AllServices::instance().teamService->removeMember(id, memberId);
        co_await std::move(remove);
        auto reload = AllServices::instance().teamService->loadTeams();
        co_await std::move(reload);
        // _loadData() is a member call, so the dialog must still exist here; whether it is still
        // open is tested inside.
        if (!self)
            co_return;
        self->m_changed = true;
        auto loading = self->_loadData();
        co_await std::move(loading);
    } catch (...) {
        if (self && self->m_scope.isOpen())
            ToastService().showError(userErrorText(std::current_exception()), self);
    }
}

// A blank address or a send already under way is ignored. The test of the field also covers a
// dialog built without the owner's controls.
void TeamManagementDialog::sendInvite()
{
    if (!m_inviteField || m_sending)
        return;
    const QString email = m_inviteField->text().trimmed();
    if (email.isEmpty())
        return;
    m_sending = true;
    refresh();
    spawnDetached(_sendInvite(email));
}

QCoro::Task<void> TeamManagementDialog::_sendInvite(QString email)
{
    QPointer<TeamManagementDialog> self(this);
    const QString id = m_team.id();
    try {
        // The role is read from the member before the first suspension, while the dialog is sure
        // to exist; a later change in the menu does not affect this invitation.
        auto invite = AllServices::instance().teamService->inviteMember(id, email, m_inviteRole);
        co_await std::move(invite);
        if (!self || !self->m_scope.isOpen())
            co_return;
        self->m_inviteField->editor()->clear();
        ToastService().showSuccess(translate(QStringLiteral("team_invite_sent")), self);
        // m_sending stays true during this reload, so the spinner remains and no second invitation
        // can start until the list has been fetched again.
        auto loading = self->_loadData();
        co_await std::move(loading);
    } catch (...) {
        if (!self || !self->m_scope.isOpen())
            co_return;
        ToastService().showError(userErrorText(std::current_exception()), self);
    }
    if (self && self->m_scope.isOpen()) {
        self->m_sending = false;
        self->refresh();
    }
}

void TeamManagementDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape closes as the close mark does: a change already saved is reported, so the caller
    // shows the team as it is now.
    if (event->key() == Qt::Key_Escape) {
        // Escape ends here and is not passed to the base class, which leaves closeWithChanged() as
        // the single handler for it.
        event->accept();
        closeWithChanged();
        return;
    }
    DialogFrame::keyPressEvent(event);
}

void TeamManagementDialog::deleteTeam() { spawnDetached(_deleteTeam()); }

QCoro::Task<void> TeamManagementDialog::_deleteTeam()
{
    QPointer<TeamManagementDialog> self(this);
    const QString message = translate(QStringLiteral("team_delete_message")) + QStringLiteral(" \"") + m_team.name() +
                            QStringLiteral("\"? ") + translate(QStringLiteral("team_delete_warning"));
    // Over the same part of the window as this dialog, placed by the offset it was given (lined
    // up with the delete button at the card's far end, it would stand against the window's edge).
    auto asking = ConfirmationDialog::showWithOffset(this, placement().anchor, translate(QStringLiteral("team_delete_title")),
                                                     message, translate(QStringLiteral("delete")));
    const bool confirmed = co_await std::move(asking);
    // The dialog may have closed or been deleted while the question stood open. Once this test has
    // passed, m_team can be read through `this` on the next line, as nothing suspends in between.
    if (!confirmed || !self || !self->m_scope.isOpen())
        co_return;
    const QString id = m_team.id();
    try {
        auto remove = AllServices::instance().teamServerService->deleteTeam(id);
        co_await std::move(remove);
        auto reload = AllServices::instance().teamService->loadTeams();
        co_await std::move(reload);
        if (!self)
            co_return;
        // Set before closing and also when the dialog was closed during the request. The scope is
        // closed with true just while it is still open; after a failure it stays open, so the user
        // can try again.
        self->m_changed = true;
        if (self->m_scope.isOpen())
            self->m_scope.close(true);
    } catch (...) {
        if (self && self->m_scope.isOpen())
            ToastService().showError(userErrorText(std::current_exception()), self);
    }
}
