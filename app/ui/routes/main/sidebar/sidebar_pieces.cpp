/*
 * Paints and drives the fixed parts around the sidebar list: background fills with a rounded hole,
 * navigation tiles, the add button and the resize strip. Tiles and the button keep their own hover
 * state, draw themselves from the current theme and run a stored callback on a click or an
 * activation key. A tile's text lives in a child label, so its state changes go through placeLabel
 * before the repaint. The resize strip only reports horizontal steps and leaves the resizing to
 * whoever listens.
 */
#include "routes/main/sidebar/sidebar_pieces.h"

#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/settings/ellipsis_text.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/theme/current_theme.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A point in the hole lies inside both shapes, an even count, and stays unpainted; a point outside
// the hole is inside the rectangle only and is filled. The hole must stay within the canvas: a
// part sticking out would count once and be painted.
void fillAround(QPainter &p, const QSizeF &canvas, const QRectF &hole, double radius, const QColor &color)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(QPointF(0, 0), canvas));
    path.addRoundedRect(hole, radius, radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, color);
    p.restore();
}

} // namespace

QRectF FullBackgroundPainter::hole(const QSizeF &canvas) const
{
    // A given left wins over right. With neither, a canvas 1000 wide and a hole 200 wide give x =
    // 1000 - 10 - 200 = 790.
    const double x = left ? *left : canvas.width() - right.value_or(10.0) - width;
    return QRectF(x, top, width, canvas.height() - top - bottom);
}

void FullBackgroundPainter::paint(QPainter &p, const QSizeF &canvas) const
{
    fillAround(p, canvas, hole(canvas), radius, color);
}

QRectF SidebarMarginPainter::hole(const QSizeF &canvas) const
{
    // The hole is equally wide either way. For a canvas 300 wide and a margin of 10 it spans 10 to
    // 300, or 0 to 290 when mirrored.
    const double x = mirrored ? 0 : margin;
    return QRectF(x, top, canvas.width() - margin, canvas.height() - top - bottom);
}

void SidebarMarginPainter::paint(QPainter &p, const QSizeF &canvas) const
{
    fillAround(p, canvas, hole(canvas), 10, color);
}

// --- Navigation tile --------------------------------------------------------------------------

SidebarNavigationTile::SidebarNavigationTile(Icon icon, QString labelKey, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_labelKey(std::move(labelKey)), m_label(new EllipsisText(QString(), this)),
      m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    // One more than the painted box, which runs from 0.5 to 24.5.
    setFixedHeight(25);
    setAttribute(Qt::WA_Hover);
    m_label->setObjectName(QStringLiteral("label"));
    // The label holds its own copy of the text and is given its colour explicitly, so a theme or
    // language change has to push both again.
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &SidebarNavigationTile::placeLabel);
    connect(&LocalizationNotifier::instance(), &LocalizationNotifier::changed, this, &SidebarNavigationTile::placeLabel);
    placeLabel();
    // Reached with Tab; Return, Enter or Space taps it, and the ring shows around its box.
    setFocusPolicy(Qt::StrongFocus);
    // The box is a callback because it depends on the width, which changes after construction.
    focus_ring::enable(this, {.box = [this] { return QRectF(10, 0.5, width() - 20, 24); }, .radius = 6, .inside = true});
}

namespace {

bool isActivationKey(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
}

} // namespace

void SidebarNavigationTile::keyPressEvent(QKeyEvent *event)
{
    // Without a callback the key goes on to the base class like any other key.
    if (isActivationKey(event) && m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SidebarNavigationTile::setSelected(bool selected)
{
    if (m_selected != selected) {
        m_selected = selected;
        // placeLabel changes the weight and colour of the child label; update repaints the box,
        // icon and dot drawn by the tile itself.
        placeLabel();
        update();
    }
}

void SidebarNavigationTile::setShowDot(bool show)
{
    if (m_showDot != show) {
        m_showDot = show;
        // The dot takes 12 px from the label, so a long name may have to be cut shorter before the
        // repaint.
        placeLabel();
        update();
    }
}

void SidebarNavigationTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeLabel();
}

void SidebarNavigationTile::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The label is placed by absolute coordinates, so it does not mirror by itself when the
    // direction changes.
    if (event->type() == QEvent::LayoutDirectionChange) placeLabel();
}

void SidebarNavigationTile::placeLabel()
{
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(m_selected ? QFont::Medium : QFont::Normal);
    // Font and text must be set before the size hint is read below, or the width would be that of
    // the previous state.
    m_label->setFont(font);
    m_label->setText(translate(m_labelKey));
    m_label->setTextColor(m_selected ? QColor(Qt::white) : CurrentTheme::instance().colors().textSecondary);
    // After the icon (6 in, 14 wide, 8 apart), as wide as the text up to what the dot leaves.
    const QRectF box(10, 0.5, width() - 20, 24);
    // The 12 is the dot's gap of 6 plus its width of 6. A tile 200 wide has a box of 180, leaving
    // 146 for the label, or 134 with the dot. The lower bound of 0 covers tiles too narrow for any
    // text.
    const qreal available = std::max<qreal>(0, box.width() - 28 - 6 - (m_showDot ? 12 : 0));
    const qreal w = std::min<qreal>(available, m_label->sizeHint().width());
    const qreal x = layoutDirection() == Qt::RightToLeft ? box.right() - 28 - w : box.left() + 28;
    m_label->setGeometry(QRectF(x, box.top(), w, box.height()).toRect());
}

void SidebarNavigationTile::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box(10, 0.5, width() - 20, 24);
    if (m_selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawRoundedRect(box, 6, 6);
    } else if (m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.surfaceVariant);
        p.drawRoundedRect(box, 6, 6);
    }
    const QColor ink = m_selected ? QColor(Qt::white) : c.textSecondary;
    // Gives the left x of a part from its distance to the leading edge. For a tile 200 wide the
    // icon starts at 16, or at 190 - 6 - 14 = 170 in right-to-left.
    auto at = [&](qreal from, qreal w) { return rtl ? box.right() - from - w : box.left() + from; };
    // Indexed by the Icon value, so the order here must match the enum.
    static const KitIcon glyphs[] = {KitIcon::house, KitIcon::gear, KitIcon::person, KitIcon::chat};
    paintKitIcon(p, glyphs[int(m_icon)], QRectF(at(6, 14), box.center().y() - 7, 14, 14), ink);
    if (m_showDot) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        // Follows the label's real width, so the dot sits right after a short name; this relies on
        // placeLabel having run for the current state.
        p.drawEllipse(QRectF(at(28 + m_label->width() + 6, 6), box.center().y() - 3, 6, 6));
    }
}

void SidebarNavigationTile::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void SidebarNavigationTile::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void SidebarNavigationTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the painted box taps, not the 10 px margins beside it.
    const QRectF box(10, 0.5, width() - 20, 24);
    // The position is checked on release, so dragging off the box before letting go cancels the
    // tap.
    if (event->button() == Qt::LeftButton && box.contains(event->position()) && m_onTap) {
        m_onTap();
    }
}

// --- Add-application button -------------------------------------------------------------------

AddApplicationButton::AddApplicationButton(std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("AddApplicationButton"));
    setFixedHeight(24);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::enable(this, {.radius = 6, .inside = true});
}

void AddApplicationButton::keyPressEvent(QKeyEvent *event)
{
    // Unlike the tile, activation keys are consumed here even when nothing is run.
    if (isActivationKey(event)) {
        if (m_enabled && m_onTap) m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AddApplicationButton::setEnabledState(bool enabled)
{
    // This flag is separate from QWidget's own enabled state, so events still arrive and the key
    // and mouse handlers test it themselves.
    if (m_enabled == enabled) {
        return;
    }
    m_enabled = enabled;
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    update();
}

void AddApplicationButton::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (m_enabled && m_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.surfaceVariant);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QColor ink = m_enabled ? c.textSecondary : c.textMuted;
    const qreal iconX = rtl ? width() - 8 - 13 : 8;
    paintKitIcon(p, KitIcon::plus, QRectF(iconX, (height() - 13) / 2.0, 13, 13), ink);
    QFont font = this->font();
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(ink);
    // The text starts 6 after the icon (8 + 13 + 6 = 27) and leaves 8 at the far side. At a width
    // of 160 it spans 27 to 152, mirrored 8 to 133 with the icon at 139.
    const QRectF text(rtl ? 8 : 27, 0, width() - 35, height());
    p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetrics(font).elidedText(translate(QStringLiteral("add_application")), Qt::ElideRight, int(text.width())));
}

void AddApplicationButton::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void AddApplicationButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void AddApplicationButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_enabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        m_onTap();
    }
}

// --- Resize handle ----------------------------------------------------------------------------

ResizeHandle::ResizeHandle(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(6);
    setCursor(Qt::SplitHCursor);
}

void ResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        // Global coordinates keep the steps right even if the listener moves this strip while it
        // is dragged.
        m_lastX = int(event->globalPosition().x());
    }
}

void ResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    // Filters out moves made with another button held.
    if (!m_pressed) {
        return;
    }
    const int x = int(event->globalPosition().x());
    const int dx = x - m_lastX;
    // Each step is measured from the previous move, not from the press: going from 300 to 304 and
    // then 310 reports 4 and 6, which the listener has to add up.
    m_lastX = x;
    if (dx != 0) {
        emit dragged(dx);
    }
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
}
