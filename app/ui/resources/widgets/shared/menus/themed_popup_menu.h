#pragma once

#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/overlay_host.h"

#include <QColor>
#include <QPainter>
#include <QCoro/QCoroTask>
#include <QList>
#include <QRect>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// One entry of a themed menu: an item (icon, label, value) or a divider.
struct ThemedMenuEntry {
    bool divider = false;
    QString value;
    QString label;
    KitIcon icon = KitIcon::none;
    // Drawn in place of the icon when set (a flag, a globe).
    QString leadingText;
    bool enabled = true;
    std::optional<QColor> iconColor;
    std::optional<QColor> textColor;
    // Label at medium weight.
    bool emphasised = false;
    // Keeps the icon's room even without an icon, so that labels line up with checked ones.
    bool keepIconSlot = false;
    // The icon's size inside its slot when smaller than the usual (0: the slot's size).
    int iconSize = 0;
    // A check mark in the accent colour after the label.
    bool trailingCheck = false;
    // A row with content of its own (a team card): its height (0: the usual), the painter that
    // draws it in place of icon and label, and the width it asks for.
    int height = 0;
    std::function<void(QPainter &, const QRect &)> paintContent;
    int contentWidth = 0;

    bool isSelectable() const { return !divider && enabled; }
};

// An item: icon, label and value; colours default to the theme's when not given.
ThemedMenuEntry themedMenuItem(KitIcon icon, const QString &label, const QString &value, bool enabled = true,
                               std::optional<QColor> iconColor = std::nullopt,
                               std::optional<QColor> textColor = std::nullopt);
// A thin line between groups; never chosen.
ThemedMenuEntry themedMenuDivider();

// Where a menu of the given size goes: at the bottom edge of the anchor rectangle, aligned with
// its leading edge (left, or right in a right-to-left layout); above the anchor's top edge when
// there is no room below; then moved inside the window, `margin` from its edges.
QRect themedMenuRect(const QRect &anchor, const QSize &menu, const QSize &window, Qt::LayoutDirection direction,
                     int margin = 8);

// Opens a menu at the anchor rectangle (window coordinates) and completes with the chosen
// item's value, or nothing when dismissed (a click beside it, Escape) or when the window goes.
// A menu without any item is not opened and completes with nothing at once.
// `maxHeight` (0: none) caps the menu's height; a longer menu scrolls.
QCoro::Task<std::optional<QString>> showThemedPopupMenu(QWidget *context, QList<ThemedMenuEntry> entries,
                                                        QRect anchor, int maxHeight = 0);
// Under the anchor view: left edges aligned, 4 below it.
QCoro::Task<std::optional<QString>> showThemedPopupMenuBelow(QWidget *anchor, QList<ThemedMenuEntry> entries,
                                                             int maxHeight = 0);
// At a point of the window (the pointer position of a secondary click).
QCoro::Task<std::optional<QString>> showThemedPopupMenuAt(QWidget *context, QPoint windowPosition,
                                                          QList<ThemedMenuEntry> entries);

// The menu's layer: a transparent catcher over the whole window with the menu on it.
class ThemedMenuLayer : public OverlayLayer {
    Q_OBJECT
public:
    ThemedMenuLayer(QList<ThemedMenuEntry> entries, QRect anchor, QWidget *window);
    ~ThemedMenuLayer() override;

    const QList<ThemedMenuEntry> &entries() const { return m_entries; }
    // The menu surface and one entry's box, in the layer's coordinates.
    QRect menuRect() const { return m_menuRect; }
    QRect entryRect(int index) const;
    bool isFinished() const { return m_finished; }

    void choose(int index);
    void dismiss();

    void layoutIn(const QSize &windowSize) override;
    QSize menuSize() const;
    // A cap on the menu's height (0: none); a longer menu scrolls.
    // `maxHeight` set before the layer is first laid out (a scrolling menu then opens showing its
    // emphasised entry).
    void setMaxHeight(int maxHeight) { m_maxHeight = maxHeight; }
    // How far a menu taller than the window is scrolled.
    int scrollOffset() const { return m_scroll; }
    void scrollTo(int offset);

signals:
    // Exactly once: the chosen value, or an invalid QVariant when dismissed.
    void finished(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    int entryAt(const QPoint &pos) const;
    int entryHeight(int index) const;
    void moveHover(int step);
    void revealEmphasised();
    void finish(const QVariant &value);
    QFont labelFont(const ThemedMenuEntry &entry) const;
    QStringList labelLines(const ThemedMenuEntry &entry, int width) const;
    int textWidth() const;
    int maxScroll() const;
    int m_maxHeight = 0;

    QList<ThemedMenuEntry> m_entries;
    QRect m_anchor;
    QRect m_menuRect;
    int m_hover = -1;
    int m_pressed = -1;
    int m_scroll = 0;
    bool m_placed = false;
    bool m_finished = false;
    bool m_iconSlot = false;
    bool m_checkSlot = false;
};
