#pragma once

#include "data/team.h"

#include <QPainter>
#include <QRectF>
#include <QWidget>

// One team as an avatar with its name and role: in the team switcher's button (compact false)
// and in each row of its popup (compact true).
namespace team_card {

// The initials of a team name: the first characters of its first two words, upper-cased; the
// first character of a single word; "?" for a blank name.
QString initials(const QString &name);

// The card's height for a look.
double height(bool compact);
// Paints the card into the rect (the active card's tint included).
void paint(QPainter &p, const QRectF &rect, const Team &team, bool isActive, bool compact, Qt::LayoutDirection direction);
// The avatar alone: the team's picture, or the initials on the accent (active) or grey.
void paintAvatar(QPainter &p, const QRectF &square, const Team &team, bool isActive, bool compact);

} // namespace team_card

class TeamCard : public QWidget {
    Q_OBJECT
public:
    TeamCard(const Team &team, bool isActive, bool compact, QWidget *parent = nullptr);

    void setTeam(const Team &team, bool isActive);
    const Team &team() const { return m_team; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Team m_team;
    bool m_active;
    bool m_compact;
};
