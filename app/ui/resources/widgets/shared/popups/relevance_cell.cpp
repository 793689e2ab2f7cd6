#include "resources/widgets/shared/popups/relevance_cell.h"

#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/popups/relevance_slider_popup.h"
#include "system/theme/current_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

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
    // The bar keeps 6 clear of the box's sides where the widest number ("100") still fits beside
    // it, and less where the box is narrower (the table's column), so no number is cut short. The
    // same inset for every value keeps the bars of a column lined up.
    const double inset = std::clamp(std::floor((box.width() - pieces::statBarWidth(100)) / 2), 0.0, 6.0);
    pieces::paintStatBar(painter, box.adjusted(inset, 0, -inset, 0), value, color, painter.layoutDirection());
    painter.restore();
}

RelevanceCell::RelevanceCell(int value, const QColor &color, std::function<void(int)> onChanged, QWidget *parent)
    : QWidget(parent), m_value(value), m_color(color)
{
    setAttribute(Qt::WA_Hover);
    focus_ring::enable(this, {.radius = 4, .inside = true});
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
    setFocusPolicy(m_onChanged ? Qt::StrongFocus : Qt::NoFocus);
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
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isEditable())
        openSlider();
}

void RelevanceCell::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && isEditable()) {
        openSlider();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RelevanceCell::openSlider()
{
    QPointer<RelevanceCell> self(this);
    showRelevanceSlider(this, m_value, [self](int value) {
        // The callback the cell has now; none once the cell is gone or read-only.
        if (self && self->m_onChanged) {
            auto callback = self->m_onChanged;
            callback(value);
        }
    });
}
