#pragma once

#include "data/team.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

struct ThemedMenuEntry;

// The active team at the top of the sidebar; a click opens a menu to switch teams, see pending
// invitations, create a team or manage the active one. Shows nothing without teams or an active
// team.
class TeamSwitcher : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QList<Team> teams;
        std::optional<Team> activeTeam;
        std::function<void(const QString &teamId)> onSwitch;
        std::function<void()> onCreate;
        std::function<void()> onManage;
        int pendingInviteCount = 0;
        std::function<void()> onInvites;
    };

    explicit TeamSwitcher(Config config, QWidget *parent = nullptr);

    void setConfig(Config config);
    const Config &config() const { return m_config; }
    bool isShown() const;
    bool isHovered() const { return m_hovered; }

    // The menu's entries for the current teams, invitations and role.
    QList<ThemedMenuEntry> menuEntries() const;
    // Opens the menu and acts on the choice once it has closed.
    QCoro::Task<void> openMenu();
    // What a chosen value does.
    void act(const std::optional<QString> &value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QRectF buttonRect() const;

    Config m_config;
    bool m_hovered = false;
    bool m_open = false;
};
