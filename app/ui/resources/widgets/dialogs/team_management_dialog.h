/*
 * Keeps the state of one team's dialog beside the widgets that display it: the team, its members
 * and invitations, the avatar, and flags for work in progress. The public actions return void, and
 * each has a private coroutine counterpart whose name starts with an underscore, so callers have
 * nothing to await. m_changed becomes the dialog's result when closeWithChanged() passes it to the
 * scope.
 */
#pragma once

#include "data/team.h"
#include "data/team_invite.h"
#include "data/team_member.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <optional>

class LiquidGlassDropdown;
class LiquidGlassPillButton;
class SettingsGroup;
class TeamAvatarPicker;
class LiquidGlassTextField;
class Spinner;
class QVBoxLayout;

// One team's members and pending invitations; its owner also renames it, changes its avatar,
// changes roles, removes members, invites people and deletes the team.
class TeamManagementDialog : public DialogFrame {
    Q_OBJECT
public:
    // True when something changed (closed by its close mark or Escape, or after a deletion);
    // false otherwise.
    static QCoro::Task<bool> show(QWidget *context, Team team, double horizontalOffset);

    TeamManagementDialog(Team team, double horizontalOffset, DialogScope scope, QWidget *parent = nullptr);

    // Worked out from m_team on each call, so it follows a replaced team. Any role other than
    // exactly "owner", an empty one included, counts as not the owner.
    bool isOwner() const { return m_team.role() == QLatin1String("owner"); }
    bool isLoading() const { return m_loading; }
    bool isSending() const { return m_sending; } // an invitation and the reload after it
    bool changed() const { return m_changed; }
    // Returns a snapshot: a caller's list stays as it was when m_members is replaced later.
    QList<TeamMember> members() const { return m_members; }
    QList<TeamInvite> pendingInvites() const;
    QString savedName() const { return m_savedName; }
    LiquidGlassTextField *nameField() const { return m_nameField; }
    LiquidGlassTextField *inviteField() const { return m_inviteField; }
    QString inviteRole() const { return m_inviteRole; }
    void setInviteRole(const QString &role);
    bool canSaveName() const;

    void saveTeamName();
    void updateAvatar(std::optional<QString> avatar);
    void changeRole(qint64 memberId, QString role);
    void removeMember(qint64 memberId);
    void sendInvite();
    void deleteTeam();
    void closeWithChanged() { m_scope.close(m_changed); }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<void> _loadData();
    QCoro::Task<void> _saveTeamName(QString name);
    // The coroutines take their strings and optionals by value: a reference could dangle once the
    // coroutine suspends and the caller's variable is gone.
    QCoro::Task<void> _updateAvatar(std::optional<QString> avatar);
    QCoro::Task<void> _changeRole(qint64 memberId, QString role);
    QCoro::Task<void> _removeMember(qint64 memberId);
    QCoro::Task<void> _sendInvite(QString email);
    QCoro::Task<void> _deleteTeam();
    void refresh();
    void rebuildLists();

    DialogScope m_scope;
    Team m_team;
    QList<TeamMember> m_members;
    QList<TeamInvite> m_invites;
    // Starts true, so the dialog counts as loading from construction on, before any data has been
    // asked for.
    bool m_loading = true;
    // No value is a separate state from a value that holds an empty string.
    std::optional<QString> m_avatar;
    bool m_changed = false;
    QString m_inviteRole = QStringLiteral("member");
    bool m_sending = false;
    bool m_savingName = false;
    QString m_savedName;

    QLabel *m_title = nullptr;
    Spinner *m_loadingSpinner = nullptr;
    QWidget *m_content = nullptr;
    TeamAvatarPicker *m_avatars = nullptr;
    // Null until the widget is created, and nameField() passes that null on.
    LiquidGlassTextField *m_nameField = nullptr;
    LiquidGlassPillButton *m_saveName = nullptr;
    Spinner *m_nameSpinner = nullptr;
    SettingsGroup *m_memberList = nullptr;
    QLabel *m_invitesLabel = nullptr;
    SettingsGroup *m_inviteList = nullptr;
    LiquidGlassTextField *m_inviteField = nullptr;
    LiquidGlassDropdown *m_inviteRoleButton = nullptr;
    LiquidGlassPillButton *m_sendInvite = nullptr;
    Spinner *m_inviteSpinner = nullptr;
};
