#include "resources/widgets/shared/menus/themed_popup_menu.h"

#include "resources/widgets/shared/box_shadow.h"
#include "system/theme/current_theme.h"
#include "utils/outside_text.h"

#include <QCoro/QCoroSignal>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace {

constexpr int kItemHeight = 36;
constexpr int kDividerHeight = 9;
constexpr int kVerticalPadding = 6;
constexpr int kSidePadding = 12;
constexpr int kIcon = 15;
constexpr int kIconGap = 10;
constexpr int kCheck = 14;
constexpr int kMinWidth = 160;
constexpr int kMaxWidth = 340;
constexpr int kRadius = 12;

// Carries a menu's outcome to the awaiting task; it outlives the layer.
class MenuResultRelay : public QObject {
    Q_OBJECT
signals:
    void done(const QVariant &value);
};

} // namespace

ThemedMenuEntry themedMenuItem(KitIcon icon, const QString &label, const QString &value, bool enabled,
                               std::optional<QColor> iconColor, std::optional<QColor> textColor)
{
    ThemedMenuEntry e;
    e.icon = icon;
    e.label = label;
    e.value = value;
    e.enabled = enabled;
    e.iconColor = iconColor;
    e.textColor = textColor;
    return e;
}

ThemedMenuEntry themedMenuDivider()
{
    ThemedMenuEntry e;
    e.divider = true;
    e.enabled = false;
    return e;
}

QRect themedMenuRect(const QRect &anchor, const QSize &menu, const QSize &window, Qt::LayoutDirection direction,
                     int margin)
{
    const int w = std::min(menu.width(), std::max(0, window.width() - 2 * margin));
    int h = std::min(menu.height(), std::max(0, window.height() - 2 * margin));
    const int anchorBottom = anchor.top() + anchor.height();
    const int below = window.height() - margin - anchorBottom;
    const int above = anchor.top() - margin;
    int y = anchorBottom;
    if (h > below) {
        if (h <= above) {
            y = anchor.top() - h; // no room below: open above the anchor
        } else if (below >= above) {
            h = std::max(below, kItemHeight + 2 * kVerticalPadding); // too tall either way: the larger side, scrolled
        } else {
            h = std::max(above, kItemHeight + 2 * kVerticalPadding);
            y = anchor.top() - h;
        }
    }
    int x = direction == Qt::RightToLeft ? anchor.left() + anchor.width() - w : anchor.left();
    x = std::clamp(x, margin, std::max(margin, window.width() - margin - w));
    y = std::clamp(y, margin, std::max(margin, window.height() - margin - h));
    return QRect(x, y, w, h);
}

ThemedMenuLayer::ThemedMenuLayer(QList<ThemedMenuEntry> entries, QRect anchor, QWidget *window)
    : OverlayLayer(window), m_entries(std::move(entries)), m_anchor(anchor)
{
    setObjectName(QStringLiteral("ThemedMenuLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    for (ThemedMenuEntry &e : m_entries) {
        if (e.divider)
            continue;
        // Labels often name outside things (teams, folders, applications).
        e.label = outside_text::forDisplay(e.label);
        m_iconSlot = m_iconSlot || e.icon != KitIcon::none || !e.leadingText.isEmpty() || e.keepIconSlot;
        m_checkSlot = m_checkSlot || e.trailingCheck;
    }
    for (const ThemedMenuEntry &e : m_entries) {
        if (!e.divider && !e.label.isEmpty())
            setAccessibleDescription(accessibleDescription() + e.label + QLatin1Char('\n'));
    }
}

ThemedMenuLayer::~ThemedMenuLayer()
{
    if (!m_finished) {
        m_finished = true;
        emit finished(QVariant());
    }
}

QFont ThemedMenuLayer::labelFont(const ThemedMenuEntry &entry) const
{
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(entry.emphasised ? QFont::Medium : QFont::Normal);
    return f;
}

int ThemedMenuLayer::textWidth() const
{
    int widest = 0;
    for (const ThemedMenuEntry &e : m_entries) {
        if (!e.divider)
            widest = std::max(widest, QFontMetrics(labelFont(e)).horizontalAdvance(e.label) + 1);
    }
    return widest;
}

QSize ThemedMenuLayer::menuSize() const
{
    const int chrome = 2 * kSidePadding + (m_iconSlot ? kIcon + kIconGap : 0) + (m_checkSlot ? kCheck + kIconGap : 0);
    int width = std::clamp(chrome + textWidth(), kMinWidth, kMaxWidth);
    for (const ThemedMenuEntry &e : m_entries)
        width = std::max(width, std::min(kMaxWidth, e.contentWidth + 2 * kSidePadding));
    int height = 2 * kVerticalPadding;
    for (int i = 0; i < m_entries.size(); ++i)
        height += entryHeight(i);
    return QSize(width, height);
}

int ThemedMenuLayer::entryHeight(int index) const
{
    const ThemedMenuEntry &e = m_entries[index];
    if (e.height > 0)
        return e.height;
    return e.divider ? kDividerHeight : kItemHeight;
}

QRect ThemedMenuLayer::entryRect(int index) const
{
    if (index < 0 || index >= m_entries.size())
        return QRect();
    int y = m_menuRect.top() + kVerticalPadding - m_scroll;
    for (int i = 0; i < index; ++i)
        y += entryHeight(i);
    return QRect(m_menuRect.left(), y, m_menuRect.width(), entryHeight(index));
}

int ThemedMenuLayer::entryAt(const QPoint &pos) const
{
    if (!m_menuRect.contains(pos))
        return -1;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (entryRect(i).contains(pos))
            return i;
    }
    return -1;
}

void ThemedMenuLayer::layoutIn(const QSize &windowSize)
{
    OverlayLayer::layoutIn(windowSize);
    QSize size = menuSize();
    if (m_maxHeight > 0)
        size.setHeight(std::min(size.height(), m_maxHeight));
    m_menuRect = themedMenuRect(m_anchor, size, windowSize, layoutDirection());
    m_scroll = std::clamp(m_scroll, 0, maxScroll());
    if (!m_placed) {
        m_placed = true;
        revealEmphasised();
    }
    update();
}

// A menu that scrolls opens with its current entry (the emphasised one, as the checked
// language) in the middle of the view, rather than at its top.
void ThemedMenuLayer::revealEmphasised()
{
    if (maxScroll() == 0)
        return;
    int top = kVerticalPadding;
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].emphasised && m_entries[i].isSelectable()) {
            scrollTo(top + entryHeight(i) / 2 - m_menuRect.height() / 2);
            return;
        }
        top += entryHeight(i);
    }
}

QStringList ThemedMenuLayer::labelLines(const ThemedMenuEntry &entry, int width) const
{
    // Up to two lines; the second ends in an ellipsis when the label is longer still.
    const QFont f = labelFont(entry);
    const QFontMetrics fm(f);
    if (fm.horizontalAdvance(entry.label) <= width)
        return {entry.label};
    QTextLayout layout(entry.label, f);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    const QString head = entry.label.left(first.textLength()).trimmed();
    const QString rest = entry.label.mid(first.textLength()).trimmed();
    return {head, fm.elidedText(rest, Qt::ElideRight, width)};
}

void ThemedMenuLayer::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const bool dark = CurrentTheme::instance().isDark();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF surface(m_menuRect);
    paintBoxShadow(p, surface, kRadius, dark ? QColor(0, 0, 0, 140) : QColor(0, 0, 0, 40), 16, 0, QPointF(0, 4));
    p.setPen(QPen(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 10), 0.5));
    p.setBrush(dark ? QColor(0xFF3B3B40) : QColor(Qt::white));
    p.drawRoundedRect(surface.adjusted(0.25, 0.25, -0.25, -0.25), kRadius, kRadius);

    p.save();
    p.setClipRect(m_menuRect.adjusted(0, 2, 0, -2));
    for (int i = 0; i < m_entries.size(); ++i) {
        const ThemedMenuEntry &e = m_entries[i];
        const QRect box = entryRect(i);
        if (e.divider) {
            p.setPen(QPen(dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10), 0.5));
            const qreal y = box.top() + box.height() / 2.0;
            p.drawLine(QPointF(box.left() + 12, y), QPointF(box.right() - 12 + 1, y));
            continue;
        }
        if (i == m_hover && e.enabled) {
            p.setPen(Qt::NoPen);
            p.setBrush(dark ? QColor(255, 255, 255, 22) : QColor(0, 0, 0, 12));
            p.drawRoundedRect(QRectF(box).adjusted(5, 1, -5, -1), 7, 7);
        }
        if (e.paintContent) {
            p.save();
            e.paintContent(p, box.adjusted(kSidePadding - 8, 0, -(kSidePadding - 8), 0));
            p.restore();
            continue;
        }
        const QColor iconColor = e.iconColor ? *e.iconColor : (e.enabled ? QColor(0xFF98989D) : c.textMuted);
        const QColor textColor = e.textColor ? *e.textColor : (e.enabled ? c.textPrimary : c.textMuted);
        int lead = box.left() + kSidePadding;
        int trail = box.right() + 1 - kSidePadding;
        auto take = [&](int w) {
            // The next slot from the leading side.
            QRect slot = rtl ? QRect(trail - w, box.top(), w, box.height()) : QRect(lead, box.top(), w, box.height());
            if (rtl)
                trail -= w + kIconGap;
            else
                lead += w + kIconGap;
            return slot;
        };
        if (m_iconSlot) {
            const QRect slot = take(kIcon);
            if (!e.leadingText.isEmpty()) {
                QFont f = font();
                f.setPixelSize(15);
                p.setFont(f);
                p.setPen(textColor);
                p.drawText(slot.adjusted(-4, 0, 4, 0), Qt::AlignCenter, e.leadingText);
            } else {
                const double size = e.iconSize > 0 ? std::min(e.iconSize, kIcon) : kIcon;
                paintKitIcon(p, e.icon,
                             QRectF(slot.left() + (kIcon - size) / 2.0, slot.center().y() - size / 2.0 + 0.5, size, size),
                             iconColor);
            }
        }
        QRect checkSlot;
        if (m_checkSlot) {
            checkSlot = rtl ? QRect(box.left() + kSidePadding, box.top(), kCheck, box.height())
                            : QRect(box.right() + 1 - kSidePadding - kCheck, box.top(), kCheck, box.height());
            if (rtl)
                lead += kCheck + kIconGap;
            else
                trail -= kCheck + kIconGap;
            if (e.trailingCheck)
                paintKitIcon(p, KitIcon::check, QRectF(checkSlot.left(), checkSlot.center().y() - kCheck / 2.0 + 0.5, kCheck, kCheck), c.accent);
        }
        const QRect textBox(lead, box.top(), std::max(0, trail - lead), box.height());
        const QStringList lines = labelLines(e, textBox.width());
        p.setFont(labelFont(e));
        p.setPen(textColor);
        const int align = int(Qt::AlignVCenter) | int(Qt::AlignAbsolute) | int(rtl ? Qt::AlignRight : Qt::AlignLeft);
        p.drawText(textBox, align, lines.join(QLatin1Char('\n')));
    }
    p.restore();
}

void ThemedMenuLayer::mouseMoveEvent(QMouseEvent *event)
{
    const int at = entryAt(event->position().toPoint());
    const int hover = at >= 0 && m_entries[at].isSelectable() ? at : -1;
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
    setCursor(hover >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ThemedMenuLayer::leaveEvent(QEvent *event)
{
    m_hover = -1;
    update();
    OverlayLayer::leaveEvent(event);
}

void ThemedMenuLayer::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    m_pressed = entryAt(event->position().toPoint());
    if (!m_menuRect.contains(event->position().toPoint()))
        dismiss(); // a click beside the menu closes it and goes no further
}

void ThemedMenuLayer::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const int at = entryAt(event->position().toPoint());
    if (at >= 0 && at == m_pressed && m_entries[at].isSelectable())
        choose(at);
    m_pressed = -1;
}

int ThemedMenuLayer::maxScroll() const { return std::max(0, menuSize().height() - m_menuRect.height()); }

void ThemedMenuLayer::scrollTo(int offset)
{
    const int clamped = std::clamp(offset, 0, maxScroll());
    if (clamped == m_scroll)
        return;
    m_scroll = clamped;
    update();
}

void ThemedMenuLayer::wheelEvent(QWheelEvent *event)
{
    // A menu taller than the window scrolls; the window below never does.
    event->accept();
    if (m_menuRect.contains(event->position().toPoint()))
        scrollTo(m_scroll - event->angleDelta().y() / 2);
}

void ThemedMenuLayer::moveHover(int step)
{
    const int n = int(m_entries.size());
    int i = m_hover;
    for (int k = 0; k < n; ++k) {
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (m_entries[i].isSelectable()) {
            m_hover = i;
            // Keep the chosen entry in view in a scrolled menu.
            const QRect box = entryRect(i);
            const QRect inner = m_menuRect.adjusted(0, kVerticalPadding, 0, -kVerticalPadding);
            if (box.top() < inner.top())
                scrollTo(m_scroll - (inner.top() - box.top()));
            else if (box.bottom() > inner.bottom())
                scrollTo(m_scroll + (box.bottom() - inner.bottom()));
            update();
            return;
        }
    }
}

void ThemedMenuLayer::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        dismiss();
        break;
    case Qt::Key_Down:
    case Qt::Key_Tab:
        moveHover(1);
        break;
    case Qt::Key_Up:
    case Qt::Key_Backtab:
        moveHover(-1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_hover >= 0)
            choose(m_hover);
        break;
    default:
        break;
    }
    event->accept();
}


void ThemedMenuLayer::choose(int index)
{
    if (index < 0 || index >= m_entries.size() || !m_entries[index].isSelectable())
        return;
    finish(m_entries[index].value);
}

void ThemedMenuLayer::dismiss() { finish(QVariant()); }

void ThemedMenuLayer::finish(const QVariant &value)
{
    if (m_finished)
        return;
    m_finished = true;
    emit finished(value);
    removeFromHost();
}

QCoro::Task<std::optional<QString>> showThemedPopupMenu(QWidget *context, QList<ThemedMenuEntry> entries, QRect anchor,
                                                        int maxHeight)
{
    const bool anyItem = std::any_of(entries.cbegin(), entries.cend(), [](const ThemedMenuEntry &e) { return !e.divider; });
    OverlayHost *host = anyItem ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return std::nullopt;
    QPointer<QWidget> previousFocus = host->window()->focusWidget();
    QPointer<ThemedMenuLayer> layer = new ThemedMenuLayer(std::move(entries), anchor, host->window());
    layer->setLayoutDirection(context->layoutDirection());
    layer->setMaxHeight(maxHeight);
    auto relay = std::make_unique<MenuResultRelay>();
    QObject::connect(layer.data(), &ThemedMenuLayer::finished, relay.get(), &MenuResultRelay::done,
                     Qt::DirectConnection);
    // A change of the window's size closes the menu rather than leaving it beside its anchor.
    QObject::connect(host, &OverlayHost::metricsChanged, layer.data(), &ThemedMenuLayer::dismiss);
    host->push(layer);
    layer->setFocus(Qt::PopupFocusReason);
    auto waiting = qCoro(relay.get(), &MenuResultRelay::done);
    const QVariant value = co_await std::move(waiting);
    if (previousFocus)
        previousFocus->setFocus(Qt::PopupFocusReason);
    if (!value.isValid())
        co_return std::nullopt;
    co_return value.toString();
}

QCoro::Task<std::optional<QString>> showThemedPopupMenuBelow(QWidget *anchor, QList<ThemedMenuEntry> entries, int maxHeight)
{
    if (!anchor)
        return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
    const QPoint corner = anchor->mapTo(anchor->window(), QPoint(0, 0));
    // The anchor rectangle: the anchor's width, 4 clear of the anchor above and below.
    const QRect rect(corner.x(), corner.y() - 4, anchor->width(), anchor->height() + 8);
    return showThemedPopupMenu(anchor, std::move(entries), rect, maxHeight);
}

QCoro::Task<std::optional<QString>> showThemedPopupMenuAt(QWidget *context, QPoint windowPosition,
                                                          QList<ThemedMenuEntry> entries)
{
    return showThemedPopupMenu(context, std::move(entries), QRect(windowPosition, QSize(0, 0)));
}

#include "themed_popup_menu.moc"
