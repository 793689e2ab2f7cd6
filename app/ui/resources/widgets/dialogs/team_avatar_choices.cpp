/*
 * Draws a row of eleven round options, an empty one for no avatar and ten numbered discs, and
 * turns a click into a choice. Painting and hit testing both take their geometry from
 * optionRect(), so they agree in either layout direction. A click goes through pick(), which
 * stores the value and then calls the callback, while setSelected() just stores and repaints, so
 * an owner can push in a value without being called back.
 */
#include "resources/widgets/dialogs/team_avatar_choices.h"

#include "routes/settings/product_site.h"
#include "system/theme/current_theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kSize = 28;
constexpr int kGap = 8;
// Option 0 plus one option per entry of kTints, which is read at i - 1; a larger count needs more
// tints, or that read runs past the array.
constexpr int kCount = 11;
// A colour per preset so the placeholders are told apart.
const QColor kTints[] = {QColor("#5B8DEF"), QColor("#F0883E"), QColor("#2EA043"), QColor("#D2A8FF"), QColor("#E5534B"),
                         QColor("#39C5CF"), QColor("#E3B341"), QColor("#8B949E"), QColor("#DB61A2"), QColor("#6E7681")};
} // namespace

AvatarChoices::AvatarChoices(std::optional<QString> selected, std::function<void(std::optional<QString>)> onChanged,
                             QWidget *parent)
    : QWidget(parent), m_selected(std::move(selected)), m_onChanged(std::move(onChanged))
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kSize + 6);
    setMinimumWidth(sizeHint().width());
}

QString AvatarChoices::presetAddress(int number)
{
    return productSiteAddress() + QStringLiteral("/avatars/avatar_%1.png").arg(number);
}

void AvatarChoices::setSelected(std::optional<QString> selected)
{
    m_selected = std::move(selected);
    update();
}

void AvatarChoices::pick(int index)
{
    std::optional<QString> value;
    if (index > 0)
        value = presetAddress(index);
    m_selected = value;
    update();
    if (m_onChanged)
        m_onChanged(value);
}

// The 6 extra pixels leave 3 on each side for the ring, which lies 2 outside the disc and gains 1
// from half its pen. The width is 11 * 28 + 10 * 8 + 6 = 394.
QSize AvatarChoices::sizeHint() const { return QSize(kCount * kSize + (kCount - 1) * kGap + 6, kSize + 6); }

QRect AvatarChoices::optionRect(int index) const
{
    // Option 2 starts at 3 + 2 * 36 = 75; right to left, in a width of 394, it moves to 394 - 75 -
    // 28 = 291.
    const int x = 3 + index * (kSize + kGap);
    QRect r(x, 3, kSize, kSize);
    if (layoutDirection() == Qt::RightToLeft)
        r.moveLeft(width() - x - kSize);
    return r;
}

void AvatarChoices::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kCount; ++i) {
        const QRect r = optionRect(i);
        // A stored address that matches no preset leaves every option without a ring.
        const bool chosen = i == 0 ? !m_selected.has_value() : m_selected == presetAddress(i);
        if (i == 0) {
            p.setPen(QPen(c.textMuted, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(r).adjusted(4, 4, -4, -4));
            p.drawLine(QRectF(r).adjusted(7, 7, -7, -7).bottomLeft(), QRectF(r).adjusted(7, 7, -7, -7).topRight());
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(kTints[i - 1]);
            p.drawEllipse(QRectF(r));
            p.setPen(Qt::white);
            QFont f = font();
            f.setPixelSize(11);
            f.setWeight(QFont::Bold);
            p.setFont(f);
            p.drawText(r, Qt::AlignCenter, QString::number(i));
        }
        if (chosen) {
            p.setPen(QPen(c.accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(r).adjusted(-2, -2, 2, 2));
        }
    }
}

void AvatarChoices::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < kCount; ++i)
        if (optionRect(i).adjusted(-2, -2, 2, 2).contains(event->position().toPoint())) {
            pick(i);
            return;
        }
}
