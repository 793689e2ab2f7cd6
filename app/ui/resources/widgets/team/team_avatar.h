#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

// A team's picture in a rounded square: the image at the team's avatar address when there is
// one (and it loads), else the first character of the team name, upper case ("?" for an empty
// name), bold on the accent colour.
class TeamAvatar : public QWidget {
    Q_OBJECT
public:
    TeamAvatar(const QString &name, const std::optional<QString> &address, int size, qreal radius, QWidget *parent = nullptr);

    void setTeam(const QString &name, const std::optional<QString> &address);
    // The initial's colour; the theme's text on colour when unset.
    void setInitialColor(const QColor &color);
    QString initial() const;
    // Whether the image is what is shown now.
    bool showsImage() const;
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    QString m_address;
    int m_size;
    qreal m_radius;
    QColor m_initialColor;
};
