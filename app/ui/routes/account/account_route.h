#pragma once

#include "data/pending_invite.h"
#include "data/team.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "routes/account/account_bloc.h"
#include "routes/settings/main_window_link.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QWidget>

#include <functional>
#include <optional>

class EllipsisText;
class KitIconView;
class ThemedLabel;
class QLabel;
class SettingsGroup;
class SettingsRow;
class SettingsSectionTitle;
class TeamAvatar;

// The danger zone's row: the title in red over the description, a red bin at the end, a faint
// red background while hovered; a click anywhere runs the action.
class AccountDangerRow : public QWidget {
    Q_OBJECT
public:
    AccountDangerRow(std::function<void()> onTap, QWidget *parent = nullptr);
    void setTexts(const QString &title, const QString &description);
    bool isHovered() const { return m_hover; }
    QColor backgroundColor() const;
    ThemedLabel *titleLabel() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
    ThemedLabel *m_title;
    ThemedLabel *m_description;
    bool m_hover = false;
};

// One team row: a drag handle (with two or more teams), the avatar, the name with the active
// team's filled check circle, role and member count, and manage (owners) or leave.
class AccountTeamRow : public QWidget {
    Q_OBJECT
public:
    // onDrag: the handle's press, moves and release, with the pointer's global position.
    AccountTeamRow(std::function<void(const Team &)> onManage, std::function<void(const Team &)> onLeave,
                   std::function<void(AccountTeamRow *, QEvent::Type, QPoint)> onDrag, QWidget *parent = nullptr);
    void setTeam(const Team &team, bool active, bool draggable);
    const Team &team() const { return m_team; }
    bool hasHandle() const;
    bool isActiveMarked() const;
    LiquidGlassPillButton *actionButton() const { return m_action; }
    QWidget *handle() const { return m_handle; }
    // While dragged the row is drawn on the card's colour, over the rows it passes.
    void setLifted(bool lifted);
    bool isLifted() const { return m_lifted; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_lifted = false;
    Team m_team;
    QWidget *m_handle;
    TeamAvatar *m_avatar;
    EllipsisText *m_name;
    KitIconView *m_activeMark;
    ThemedLabel *m_line;
    LiquidGlassPillButton *m_action;
};

// The teams in order with thin dividers between them. Dragging a row's handle lifts the row,
// which follows the pointer while the others make room; the drop reports the old and the new
// index, counted in the list as it was before the row was taken out.
class TeamList : public QWidget {
    Q_OBJECT
public:
    explicit TeamList(std::function<void(int oldIndex, int newIndex)> onReorder, QWidget *parent = nullptr);

    static constexpr int slideMs = 150; // read through Motion

    void setRows(const QList<AccountTeamRow *> &rows);
    QList<AccountTeamRow *> rows() const { return m_rows; }
    void drag(AccountTeamRow *row, QEvent::Type type, QPoint globalPos);
    bool isDragging() const { return m_dragged != nullptr; }
    // Where the dragged row would drop now (its index in the list without it), or -1.
    int dropSlot() const { return m_dragged ? m_slot : -1; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int rowHeight() const;
    void place(bool animated);

    std::function<void(int, int)> m_onReorder;
    QList<AccountTeamRow *> m_rows;
    AccountTeamRow *m_dragged = nullptr;
    int m_from = -1;
    int m_slot = -1;
    int m_grabOffset = 0;
    int m_dragY = 0;
};

// One invitation: the team's avatar, its name over the inviter and role, decline and accept.
class AccountInviteRow : public QWidget {
    Q_OBJECT
public:
    AccountInviteRow(std::function<void(const PendingInvite &)> onAccept, std::function<void(const PendingInvite &)> onDecline,
                     QWidget *parent = nullptr);
    void setInvite(const PendingInvite &invite);
    const PendingInvite &invite() const { return m_invite; }
    LiquidGlassPillButton *acceptButton() const { return m_accept; }
    LiquidGlassPillButton *declineButton() const { return m_decline; }

private:
    PendingInvite m_invite;
    TeamAvatar *m_avatar;
    ThemedLabel *m_name;
    ThemedLabel *m_line;
    LiquidGlassPillButton *m_decline;
    LiquidGlassPillButton *m_accept;
};

// The account page: who is signed in, the teams in a draggable order with manage or leave, the
// invitations waiting for the user, password change, sign-out and account deletion. Its values
// live in an AccountBloc; each state updates the rows in place.
class AccountRoute : public QWidget {
    Q_OBJECT
public:
    explicit AccountRoute(MainWindowLink link = {}, AccountBloc::Sources sources = {}, QWidget *parent = nullptr);

    AccountBloc *bloc() const { return m_bloc; }
    QList<AccountTeamRow *> teamRows() const;
    QList<AccountInviteRow *> inviteRows() const;
    TeamList *teamList() const { return m_teamList; }
    SettingsGroup *invitesGroup() const { return m_invitesGroup; }
    SettingsSectionTitle *invitesCaption() const { return m_invitesCaption; }
    AccountDangerRow *dangerRow() const { return m_danger; }
    SettingsRow *row(const QString &titleKey) const { return m_rows.value(titleKey); }
    ThemedLabel *titleLabel() const { return m_title; }

    void manage(const Team &team);
    void createTeam();
    void changePassword();
    void deleteAccount();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    void syncTeams();
    void syncInvites();
    void onState();
    QCoro::Task<void> _manage(Team team);
    QCoro::Task<void> _create();
    QCoro::Task<void> _changePassword();
    QCoro::Task<void> _deleteAccount();

    MainWindowLink m_link;
    AccountBloc *m_bloc;
    ThemedLabel *m_title;
    QWidget *m_profileAvatar;
    EllipsisText *m_email;
    ThemedLabel *m_emailDesc;
    QList<QPair<SettingsSectionTitle *, QString>> m_captions;
    TeamList *m_teamList;
    QMap<QString, AccountTeamRow *> m_teamRows;
    SettingsSectionTitle *m_invitesCaption;
    SettingsGroup *m_invitesGroup;
    QList<AccountInviteRow *> m_inviteRows;
    QMap<QString, SettingsRow *> m_rows;
    AccountDangerRow *m_danger;
};
