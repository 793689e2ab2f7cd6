#pragma once

#include "resources/widgets/shared/kit_icons.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;
class QVariantAnimation;

// One row of a settings card: a title, an optional subtitle under it, and a trailing control.
// With a tap action the whole row is clickable and tints while hovered; without one it is inert.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(const QString &title, QWidget *trailing, std::function<void()> onTap = {},
                const QString &subtitle = QString(), QWidget *parent = nullptr);

    // Length of the hover tint's change (read through Motion).
    static constexpr int hoverAnimationMs = 120;

    // New texts in place (a change of language); an empty subtitle hides it.
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    QString title() const;
    QString subtitle() const;
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }

    bool isTappable() const { return bool(m_onTap); }
    bool isHovered() const { return m_hover; }
    // The tint now shown: 0 (none) to 1 (hovered).
    qreal hoverLevel() const { return m_level; }
    QWidget *trailing() const { return m_trailing; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void animateTo(qreal level);
    void applyColors();

    std::function<void()> m_onTap;
    QLabel *m_title;
    QLabel *m_subtitle = nullptr;
    QVBoxLayout *m_texts;
    QWidget *m_trailing;
    bool m_hover = false;
    qreal m_level = 0;
    QVariantAnimation *m_animation = nullptr;
};

// The small trailing icon of a row that opens something (a chevron) or adds something (a plus).
class LinkIcon : public QWidget {
    Q_OBJECT
public:
    explicit LinkIcon(KitIcon icon, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(14, 14); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KitIcon m_icon;
};
