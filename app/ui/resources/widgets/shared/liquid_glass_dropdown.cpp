/*
 * Paints a label beside a chevron and turns a left click or a key press into a coroutine that
 * shows a menu and waits for the choice. Both input handlers start openMenu() detached, and m_open
 * keeps a second start from stacking another menu. The choice goes only to the m_onChanged
 * callback: m_value stays as it was until the owner calls setValue(), and the label until
 * setLabel().
 */
#include "resources/widgets/shared/liquid_glass_dropdown.h"

#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {
constexpr int kChevron = 14;
constexpr int kGap = 4;
} // namespace

LiquidGlassDropdown::LiquidGlassDropdown(const QString &label, QList<GlassOption> items, QVariant value,
                                         std::function<void(const QVariant &)> onChanged, QWidget *parent)
    : QWidget(parent), m_label(label), m_items(std::move(items)), m_value(std::move(value)),
      m_onChanged(std::move(onChanged))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    focus_ring::enable(this, {.radius = 6});
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void LiquidGlassDropdown::setLabel(const QString &label)
{
    m_label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

QFont LiquidGlassDropdown::labelFont() const
{
    QFont f = font();
    f.setPixelSize(13);
    return f;
}

QSize LiquidGlassDropdown::sizeHint() const
{
    // One pixel beyond the measured text, then gap and chevron: a 60 px label gives 60 + 1 + 4 +
    // 14 = 79 px.
    return QSize(QFontMetrics(labelFont()).horizontalAdvance(m_label) + 1 + kGap + kChevron, 24);
}

void LiquidGlassDropdown::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.setFont(labelFont());
    p.setPen(c.textSecondary);
    const int textWidth = std::max(0, width() - kGap - kChevron);
    const QRect text = rtl ? QRect(width() - textWidth, 0, textWidth, height()) : QRect(0, 0, textWidth, height());
    // AlignAbsolute stops Qt from swapping left and right in a right-to-left layout; the side is
    // already chosen here.
    p.drawText(text, int(Qt::AlignVCenter) | int(Qt::AlignAbsolute) | int(rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetrics(labelFont()).elidedText(m_label, Qt::ElideRight, textWidth));
    const qreal x = rtl ? 0 : width() - kChevron;
    paintKitIcon(p, KitIcon::chevronUpDown, QRectF(x, (height() - kChevron) / 2.0, kChevron, kChevron), c.textTertiary);
}

void LiquidGlassDropdown::mouseReleaseEvent(QMouseEvent *event)
{
    // A release after dragging off the widget opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        spawnDetached(openMenu());
}

void LiquidGlassDropdown::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->key() == Qt::Key_Down) {
        spawnDetached(openMenu());
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<void> LiquidGlassDropdown::openMenu()
{
    if (m_open)
        co_return;
    const QColor accent = CurrentTheme::instance().colors().accent;
    QList<ThemedMenuEntry> entries;
    for (int i = 0; i < m_items.size(); ++i) {
        // While m_value is invalid no entry is checked.
        const bool current = m_value.isValid() && m_items[i].first == m_value;
        // The entry carries its index as text, since the menu answers with a string.
        ThemedMenuEntry e = themedMenuItem(current ? KitIcon::check : KitIcon::none, m_items[i].second,
                                           QString::number(i), true, accent);
        e.keepIconSlot = true;
        e.iconSize = 14;
        entries << e;
    }
    // setItems() can replace m_items while the menu is open, so the answer is looked up in the
    // list the menu was built from.
    const QList<GlassOption> items = m_items;
    QPointer<LiquidGlassDropdown> self(this);
    m_open = true;
    QCoro::Task<std::optional<QString>> menu = showThemedPopupMenuBelow(this, entries);
    const std::optional<QString> chosen = co_await std::move(menu);
    // The widget may be destroyed during the wait, so no member is touched before this test.
    if (!self)
        co_return;
    m_open = false;
    if (!chosen)
        co_return;
    const int index = chosen->toInt();
    if (index >= 0 && index < items.size() && m_onChanged) {
        // Runs a copy, because the callback may replace m_onChanged or delete this widget while it
        // is running.
        auto callback = m_onChanged;
        callback(items[index].first);
    }
}
