/*
 * Keeps a label's text in display form and its colour in step with the theme. The role is a
 * pointer to a colour member, not a colour, so applyColor() can look it up afresh in whichever
 * theme is current.
 */
#include "resources/widgets/shared/themed_label.h"

#include "system/theme/current_theme.h"
#include "utils/outside_text.h"

ThemedLabel::ThemedLabel(const QString &text, int pixelSize, Role role, QFont::Weight weight, QWidget *parent)
    : QLabel(outside_text::forDisplay(text), parent), m_role(role)
{
    setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    setFont(f);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &ThemedLabel::applyColor);
    applyColor();
}

void ThemedLabel::setRole(Role role)
{
    if (role == m_role)
        return;
    m_role = role;
    applyColor();
}

void ThemedLabel::setWeight(QFont::Weight weight)
{
    QFont f = font();
    if (f.weight() == weight)
        return;
    f.setWeight(weight);
    setFont(f);
}

// QLabel::setText() is not virtual, so the conversion happens only when the call is made on a
// ThemedLabel.
void ThemedLabel::setText(const QString &text) { QLabel::setText(outside_text::forDisplay(text)); }

void ThemedLabel::setTextIfChanged(const QString &given)
{
    // The label holds the display form, so the new text must be converted before the two are
    // compared.
    const QString text = outside_text::forDisplay(given);
    if (QLabel::text() != text)
        QLabel::setText(text);
}

void ThemedLabel::applyColor()
{
    const QColor color = CurrentTheme::instance().colors().*m_role;
    QPalette pal = palette();
    // Skips the palette change, and the repaint it brings, when the colour is the same in the new
    // theme or role.
    if (pal.color(QPalette::WindowText) == color)
        return;
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}
