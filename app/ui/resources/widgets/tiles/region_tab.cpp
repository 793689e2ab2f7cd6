/*
 * Draws and operates a single region tab. Size, label and close icon follow from the values given
 * at construction, and hover events merely change flags and request a repaint. closeRect() is
 * shared by painting, hover tracking and clicking, so the icon and its active area stay together.
 * Mouse and keyboard both end in the same two callbacks.
 */
#include "resources/widgets/tiles/region_tab.h"

#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/tiles/version_tile.h"
#include "resources/widgets/tiles/version_tile_paint.h"
#include "system/theme/current_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

// ---- RegionTab ----

RegionTab::RegionTab(const QString &regionCode, bool selected, bool removable, std::function<void()> onTap,
                     std::function<void()> onRemove, QWidget *parent)
    : QWidget(parent), m_code(regionCode), m_selected(selected), m_removable(removable), m_onTap(std::move(onTap)),
      m_onRemove(std::move(onRemove))
{
    setCursor(Qt::PointingHandCursor);
    // Without tracking, move events would arrive only while a button is held, and the close icon
    // could not react to hovering.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setFixedHeight(24);
    setAccessibleName(regionLabel(regionCode));
    // sizeHint() reads the code, selection and removable flag, which the initialiser list has
    // already set. The width is not computed again later.
    setFixedWidth(sizeHint().width());
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::enable(this, {.radius = 12, .inside = true});
}

void RegionTab::keyPressEvent(QKeyEvent *event)
{
    // Enter or Space selects; Delete or Backspace removes (through the confirmation).
    std::function<void()> action;
    if (activates(event))
        action = m_onTap;
    else if (m_removable && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace))
        action = m_onRemove;
    // An unrelated key, or an empty callback, goes to the base class so that a parent widget can
    // still receive it.
    if (!action)
        return QWidget::keyPressEvent(event);
    action();
}

QSize RegionTab::sizeHint() const
{
    const QFont f = pieces::font(12, m_selected ? QFont::Medium : QFont::Normal);
    const double text = std::ceil(QFontMetricsF(f).horizontalAdvance(regionLabel(m_code)));
    // The 20 is the 10 px padding on both sides and the 16 is room for the close icon, matching
    // paintEvent. A removable label 40.3 px wide gives 41 + 20 + 16 = 77.
    return QSize(int(text) + 20 + (m_removable ? 16 : 0), 24);
}

QRect RegionTab::closeRect() const
{
    // An empty rectangle contains no point, so the hover and click tests need no check of their
    // own for removability.
    if (!m_removable)
        return QRect();
    // The icon sits 6 px from the trailing edge, which is the left one in right-to-left layouts.
    // At a width of 77, x is 57.
    const int x = layoutDirection() == Qt::RightToLeft ? 6 : width() - 6 - 14;
    return QRect(x, (height() - 14) / 2, 14, 14);
}

void RegionTab::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void RegionTab::leaveEvent(QEvent *event)
{
    m_hovered = false;
    // No move events follow once the pointer has left, so the icon's highlight has to be cleared
    // here.
    m_closeHovered = false;
    update();
    QWidget::leaveEvent(event);
}

void RegionTab::mouseMoveEvent(QMouseEvent *event)
{
    const bool over = closeRect().contains(event->position().toPoint());
    if (over != m_closeHovered) {
        m_closeHovered = over;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void RegionTab::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the tab cancels the click, as with ordinary buttons.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // The close icon removes (through the confirmation) and does not select.
    std::function<void()> action = closeRect().contains(event->position().toPoint()) ? m_onRemove : m_onTap;
    if (action)
        action();
}

void RegionTab::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Qt::transparent;
    // Selection wins over hovering, so a selected tab looks the same under the pointer.
    if (m_selected)
        fill = glass(30, 20);
    else if (m_hovered)
        fill = glass(10, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    const QFont f = pieces::font(12, m_selected ? QFont::Medium : QFont::Normal);
    p.setFont(f);
    p.setPen(m_selected ? c.textPrimary : c.textSecondary);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The label is centred in what remains beside the icon, not in the whole tab, so the two do
    // not overlap.
    QRectF text = QRectF(rect()).adjusted(10, 0, -10, 0);
    if (m_removable)
        text = rtl ? text.adjusted(16, 0, 0, 0) : text.adjusted(0, 0, -16, 0);
    p.drawText(text, Qt::AlignCenter, regionLabel(m_code));
    if (m_removable)
        paintKitIcon(p, KitIcon::close, QRectF(closeRect()).adjusted(1, 1, -1, -1), m_closeHovered ? c.red : c.textMuted);
}
