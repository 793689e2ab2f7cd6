#include "resources/widgets/auth/auth_link.h"

#include "resources/widgets/shared/focus_ring.h"
#include "system/theme/current_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>

AuthLink::AuthLink(const QString &text, const QString &linkText, std::function<void()> onTap, QWidget *parent)
    : QLabel(parent), m_text(text), m_linkText(linkText), m_onTap(std::move(onTap))
{
    setTextFormat(Qt::RichText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignCenter);
    // Around the words, not the whole width the label may be given.
    focus_ring::enable(this, {.box = [this] { return textBox(); }, .radius = 4});
    QFont f = font();
    f.setPixelSize(12);
    setFont(f);
    setAccessibleName(text + linkText);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &AuthLink::refresh);
    refresh();
}

void AuthLink::setTexts(const QString &text, const QString &linkText)
{
    m_text = text;
    m_linkText = linkText;
    setAccessibleName(text + linkText);
    refresh();
}

void AuthLink::refresh()
{
    // Both parts are escaped: they are shown as plain text in two colours.
    const CustomThemes &c = CurrentTheme::instance().colors();
    setText(QStringLiteral("<span style=\"color:%1\">%2</span><span style=\"color:%3; font-weight:500\">%4</span>")
                .arg(c.textTertiary.name(), m_text.toHtmlEscaped(), c.accent.name(), m_linkText.toHtmlEscaped()));
}

QRectF AuthLink::textBox() const
{
    // Where the label puts the words: at its left or right end, or centred, as aligned (the
    // label's rich text keeps left and right as they are, also right to left).
    const QSize text = sizeHint();
    const Qt::Alignment align = alignment();
    double x = (width() - text.width()) / 2.0;
    if (align & Qt::AlignLeft)
        x = 0;
    else if (align & Qt::AlignRight)
        x = width() - text.width();
    return QRectF(QPointF(x, (height() - text.height()) / 2.0), QSizeF(text));
}

void AuthLink::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onTap) {
        auto action = m_onTap;
        action();
        return;
    }
    QLabel::keyPressEvent(event);
}

void AuthLink::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        auto action = m_onTap;
        action();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}
