#include "resources/widgets/shared/popups/relevance_cell.h"

#include "resources/widgets/shared/popups/relevance_slider_popup.h"
#include "system/theme/current_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace {

constexpr qreal kBarWidth = 60;
constexpr qreal kBarHeight = 5;
constexpr qreal kNumberGap = 6;

// The value's bar: 60 x 5 filled to value / 100, then the number, both in the colour.
void paintValueBar(QPainter &p, const QRectF &box, int value, const QColor &color)
{
    const bool rtl = p.layoutDirection() == Qt::RightToLeft;
    const qreal y = box.center().y() - kBarHeight / 2;
    const qreal barX = rtl ? box.right() - kBarWidth : box.left();
    QColor track = color;
    track.setAlpha(40);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(QRectF(barX, y, kBarWidth, kBarHeight), kBarHeight / 2, kBarHeight / 2);
    const qreal fill = kBarWidth * std::clamp(value / 100.0, 0.0, 1.0);
    if (fill > 0) {
        p.setBrush(color);
        p.drawRoundedRect(QRectF(rtl ? barX + kBarWidth - fill : barX, y, fill, kBarHeight), kBarHeight / 2,
                          kBarHeight / 2);
    }
    QFont f = p.font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(color);
    const qreal textX = rtl ? box.left() : barX + kBarWidth + kNumberGap;
    const QRectF text(textX, box.top(), std::max<qreal>(0, box.width() - kBarWidth - kNumberGap), box.height());
    p.drawText(text, int(Qt::AlignVCenter) | int(Qt::AlignAbsolute) | int(rtl ? Qt::AlignRight : Qt::AlignLeft), QString::number(value));
}

} // namespace

void paintRelevanceCell(QPainter &painter, const QRectF &box, int value, const QColor &color, bool hovered)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovered) {
        QColor tint = CurrentTheme::instance().colors().accent;
        tint.setAlpha(15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawRoundedRect(box, 4, 4);
    }
    paintValueBar(painter, box.adjusted(6, 0, -6, 0), value, color);
    painter.restore();
}

RelevanceCell::RelevanceCell(int value, const QColor &color, std::function<void(int)> onChanged, QWidget *parent)
    : QWidget(parent), m_value(value), m_color(color)
{
    setAttribute(Qt::WA_Hover);
    setOnChanged(std::move(onChanged));
}

void RelevanceCell::setValue(int value)
{
    m_value = value;
    update();
}

void RelevanceCell::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void RelevanceCell::setOnChanged(std::function<void(int)> onChanged)
{
    m_onChanged = std::move(onChanged);
    setCursor(m_onChanged ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QSize RelevanceCell::sizeHint() const { return QSize(110, 28); }

void RelevanceCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setLayoutDirection(layoutDirection());
    p.setFont(font());
    paintRelevanceCell(p, QRectF(rect()), m_value, m_color, m_hover && isEditable());
}

void RelevanceCell::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void RelevanceCell::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void RelevanceCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !isEditable())
        return;
    QPointer<RelevanceCell> self(this);
    showRelevanceSlider(this, m_value, [self](int value) {
        // The callback the cell has now; none once the cell is gone or read-only.
        if (self && self->m_onChanged) {
            auto callback = self->m_onChanged;
            callback(value);
        }
    });
}
