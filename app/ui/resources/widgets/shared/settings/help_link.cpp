/*
 * Paints an icon with a label as a link and opens the help address on a left click or on Space,
 * Return or Enter. The enter and leave events keep m_hover, from which labelFont() and
 * currentColor() derive the look at each painting. The address is put together from the current
 * KitEnvironment at each use.
 */
#include "resources/widgets/shared/settings/help_link.h"

#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/kit_environment.h"
#include "resources/widgets/shared/kit_icons.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kIcon = 15;
constexpr int kGap = 6;
} // namespace

HelpLink::HelpLink(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the link, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(translate(QStringLiteral("help_link")));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    focus_ring::enable(this, {.radius = 4});
    // Colours are read while painting, so a theme change needs no more than a repaint.
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

QString HelpLink::helpAddress() { return KitEnvironment::current().siteAddress + QStringLiteral("/help"); }

// Shared by sizeHint() and paintEvent(), so the width asked for is measured in the font that is
// drawn.
QFont HelpLink::labelFont() const
{
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    f.setUnderline(m_hover);
    return f;
}

QColor HelpLink::currentColor() const
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    return m_hover ? c.accentHover : c.accent;
}

QSize HelpLink::sizeHint() const
{
    // A label 60 wide asks for 15 + 6 + 60 + 2 = 83.
    return QSize(kIcon + kGap + QFontMetrics(labelFont()).horizontalAdvance(translate(QStringLiteral("help_link"))) + 2, 20);
}

void HelpLink::paintEvent(QPaintEvent *)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    const QColor color = currentColor();
    const qreal iconX = rtl ? width() - kIcon : 0;
    paintKitIcon(p, KitIcon::helpCircle, QRectF(iconX, (height() - kIcon) / 2.0, kIcon, kIcon), color);
    p.setFont(labelFont());
    p.setPen(color);
    // The text gets what the icon and gap leave. At width 100 it spans 21 to 100 beside an icon at
    // 0, or in a right-to-left layout 0 to 79 beside an icon at 85.
    const QRect text = rtl ? QRect(0, 0, width() - kIcon - kGap, height()) : QRect(kIcon + kGap, 0, width() - kIcon - kGap, height());
    p.drawText(text, int(Qt::AlignVCenter) | int(Qt::AlignAbsolute) | int(rtl ? Qt::AlignRight : Qt::AlignLeft), translate(QStringLiteral("help_link")));
}

void HelpLink::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void HelpLink::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void HelpLink::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing the button away from the link after pressing on it opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        KitEnvironment::current().openUrl(helpAddress());
}

void HelpLink::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        KitEnvironment::current().openUrl(helpAddress());
        return;
    }
    QWidget::keyPressEvent(event);
}
