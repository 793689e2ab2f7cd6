#pragma once

#include "resources/widgets/pieces/row_pieces.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

// Thin widgets around the row pieces, for places that show one piece on its own. They hold only
// what the caller sets and repaint themselves on a theme change.

// An application's icon, size x size in layouts; the platform badge overhangs the square's right
// and bottom edges beyond the widget. With a tap action it takes the focus, and Enter or Space
// taps it.
class AppIcon : public QWidget {
    Q_OBJECT
public:
    explicit AppIcon(const QString &iconUrl = QString(), double size = 32, QWidget *parent = nullptr);
    ~AppIcon() override;

    void setIconUrl(const QString &iconUrl);
    void setIconSize(double size);
    void setOnTap(std::function<void()> onTap);
    void setTooltipText(const std::optional<QString> &text);
    void setGradient(const std::optional<QColor> &start, const std::optional<QColor> &end);
    void setPlatform(const std::optional<StorePlatform> &platform);

    const pieces::AppIconLook &look() const { return m_look; }
    double iconSize() const { return m_size; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void relayout();
    // Puts the badge's overhang beside the icon (or hides it).
    void placeBadge();

    pieces::AppIconLook m_look;
    double m_size;
    std::function<void()> m_onTap;
    std::optional<QString> m_tooltip;
    // The platform badge, drawn by a sibling just above the icon: it reaches beyond the icon's
    // square, which alone counts in layouts.
    QPointer<QWidget> m_badge;
};

// The App Store or Google Play glyph.
class PlatformIcon : public QWidget {
    Q_OBJECT
public:
    PlatformIcon(StorePlatform platform, double size, const QColor &color = QColor(), bool showTooltip = false,
                 QWidget *parent = nullptr);

    void setPlatform(StorePlatform platform);
    StorePlatform platform() const { return m_platform; }

    static QColor colorFor(StorePlatform platform) { return pieces::platformColor(platform); }
    static QString tooltipFor(StorePlatform platform) { return pieces::platformTooltip(platform); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StorePlatform m_platform;
    double m_size;
    QColor m_color;
};

// A flag with the country's short label, 52 wide.
class CountryBadge : public QWidget {
    Q_OBJECT
public:
    explicit CountryBadge(const QString &countryCode, QWidget *parent = nullptr);
    void setCountryCode(const QString &countryCode);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_code;
};

// A keyword's rank in its colour band, or its fetch state; with a retry action a failed fetch
// shows "retry" and a click calls the action.
class RankBadge : public QWidget {
    Q_OBJECT
public:
    explicit RankBadge(const pieces::RankBadgeState &state = {}, std::function<void()> onRetry = {},
                       QWidget *parent = nullptr);

    void setState(const pieces::RankBadgeState &state);
    void setOnRetry(std::function<void()> onRetry);
    pieces::RankBadgeCase shownCase() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();

    pieces::RankBadgeState m_state;
    std::function<void()> m_onRetry;
};

// The new-entry or dropped-out badge.
class StatusBadge : public QWidget {
    Q_OBJECT
public:
    static StatusBadge *newEntry(const QString &label, QWidget *parent = nullptr);
    static StatusBadge *droppedOut(const QString &label, QWidget *parent = nullptr);
    static StatusBadge *newEntryCompact(const QString &label, QWidget *parent = nullptr);
    static StatusBadge *droppedOutCompact(const QString &label, QWidget *parent = nullptr);

    const pieces::StatusBadgeLook &look() const { return m_look; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StatusBadge(const QString &label, bool newEntry, bool compact, QWidget *parent);
    void rebuild();

    QString m_label;
    bool m_newEntry;
    bool m_compact;
    pieces::StatusBadgeLook m_look;
};

// A rank change with an arrow, 90 wide.
class ChangeChip : public QWidget {
    Q_OBJECT
public:
    explicit ChangeChip(int change = 0, QWidget *parent = nullptr);
    void setChange(int change);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_change;
};
