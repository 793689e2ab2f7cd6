/*
 * Draws the card in two layers: AuthCard paints the shadow on itself, and its child CardSurface
 * paints the filled, bordered card above it. The outer margins of 24 leave room for the shadow
 * around the card. A theme change schedules a repaint of both.
 */
#include "resources/widgets/auth/auth_card.h"

#include "resources/widgets/shared/box_shadow.h"
#include "system/theme/current_theme.h"

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

class CardSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(c.border, 0.5));
        p.setBrush(c.fieldBackground);
        // The pen is 0.5 wide, so an inset of 0.25 keeps the border inside the widget: at width
        // 400 the outline runs from 0.25 to 399.75 and its stroke from 0 to 400.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 16, 16);
    }
};

} // namespace

AuthCard::AuthCard(QWidget *content, QWidget *parent) : QWidget(parent), m_content(content)
{
    auto *outer = new QGridLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    m_card = new CardSurface(this);
    m_card->setFixedWidth(400);
    auto *inner = new QVBoxLayout(m_card);
    inner->setContentsMargins(32, 32, 32, 32);
    if (content)
        inner->addWidget(content);
    outer->addWidget(m_card, 0, 0, Qt::AlignCenter);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, [this] {
        update();
        m_card->update();
    });
}

void AuthCard::paintEvent(QPaintEvent *)
{
    // A soft shadow under the card: black at alpha 25, blurred over 24 px.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintBoxShadow(p, QRectF(m_card->geometry()), 16, QColor(0, 0, 0, 25), 24);
}
