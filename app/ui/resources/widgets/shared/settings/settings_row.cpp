/*
 * Lays out a settings line of title, optional subtitle and optional trailing control, and lets it
 * act as a button when it has a tap callback. Hover, focus and the animation are set up only with
 * that callback. The pointer's entry and exit then move m_level between 0 and 1 through
 * animateTo(), and paintEvent() turns the level into the strength of a tint. LinkIcon is a
 * separate small icon widget that mirrors its chevron in right-to-left layouts.
 */
#include "resources/widgets/shared/settings/settings_row.h"
#include "resources/widgets/shared/motion.h"

#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/settings/settings_group.h"
#include "system/theme/current_theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

SettingsRow::SettingsRow(const QString &title, QWidget *trailing, std::function<void()> onTap,
                         const QString &subtitle, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_trailing(trailing)
{
    setMinimumHeight(48);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(16);
    m_texts = new QVBoxLayout;
    m_texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont tf = m_title->font();
    tf.setPixelSize(13);
    m_title->setFont(tf);
    m_texts->addWidget(m_title);
    // Adds its label to m_texts, so that layout and the title must exist by now; an empty subtitle
    // creates nothing.
    setSubtitle(subtitle);
    row->addLayout(m_texts, 1);
    // Title and subtitle stay together, centred, beside a taller trailing control.
    row->setAlignment(m_texts, Qt::AlignVCenter);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    if (m_onTap) {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // A title "Theme" with the subtitle "Dark" is announced as "Theme, Dark".
        setAccessibleName(subtitle.isEmpty() ? title : title + QStringLiteral(", ") + subtitle);
        // Inside: a group card clips what lies beyond its rows.
        focus_ring::enable(this, {.radius = 10, .inside = true});
        m_animation = new QVariantAnimation(this);
        // The animation only writes the level and asks for a repaint; the tint itself is worked
        // out in paintEvent().
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_level = v.toReal();
            update();
        });
    }
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &SettingsRow::applyColors);
    applyColors();
}

void SettingsRow::setTitle(const QString &title)
{
    if (m_title->text() != title)
        m_title->setText(title);
}

QString SettingsRow::title() const { return m_title->text(); }

void SettingsRow::setSubtitle(const QString &subtitle)
{
    // The label is made at the first non-empty subtitle. After that it is kept and merely hidden
    // for an empty text, so it takes no room and can return.
    if (!m_subtitle) {
        if (subtitle.isEmpty())
            return;
        m_subtitle = new QLabel(this);
        m_subtitle->setTextFormat(Qt::PlainText);
        m_subtitle->setWordWrap(true);
        QFont sf = m_subtitle->font();
        sf.setPixelSize(11);
        m_subtitle->setFont(sf);
        QPalette pal = m_subtitle->palette();
        // A label made after construction has missed applyColors(), which would not run again
        // until the next theme change, so it gets its colour here.
        pal.setColor(QPalette::WindowText, CurrentTheme::instance().colors().textTertiary);
        m_subtitle->setPalette(pal);
        m_texts->addWidget(m_subtitle);
    }
    if (m_subtitle->text() != subtitle)
        m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

QString SettingsRow::subtitle() const { return m_subtitle ? m_subtitle->text() : QString(); }

void SettingsRow::applyColors()
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPalette pal = m_title->palette();
    pal.setColor(QPalette::WindowText, c.textPrimary);
    m_title->setPalette(pal);
    if (m_subtitle) {
        // Reuses the title's palette with just the text colour replaced.
        pal.setColor(QPalette::WindowText, c.textTertiary);
        m_subtitle->setPalette(pal);
    }
    update();
}

void SettingsRow::animateTo(qreal level)
{
    // Without a tap callback there is no animation, and the level stays as it is.
    if (!m_animation)
        return;
    m_animation->stop();
    // With no animation time the level jumps straight to its target; the stop above keeps a
    // running animation from overwriting it.
    if (Motion::ms(hoverAnimationMs) <= 0) {
        m_level = level;
        update();
        return;
    }
    // Starts from the level reached so far, so a pointer that leaves at 0.4 fades from 0.4 to 0
    // without a jump. The duration is the same for a short way as for a full one.
    m_animation->setStartValue(m_level);
    m_animation->setEndValue(level);
    m_animation->setDuration(Motion::ms(hoverAnimationMs));
    m_animation->start();
}

void SettingsRow::enterEvent(QEnterEvent *event)
{
    if (m_onTap) {
        m_hover = true;
        animateTo(1);
    }
    QWidget::enterEvent(event);
}

void SettingsRow::leaveEvent(QEvent *event)
{
    if (m_onTap) {
        m_hover = false;
        animateTo(0);
    }
    QWidget::leaveEvent(event);
}

void SettingsRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // Calls a copy, so the function object lasts until it returns even if the callback
        // destroys this row along with m_onTap.
        auto tap = m_onTap;
        tap();
    }
}

void SettingsRow::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_onTap) {
        auto tap = m_onTap;
        tap();
        // The key is used up here; other keys, and these on a row without a callback, go to the
        // base class.
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsRow::paintEvent(QPaintEvent *)
{
    if (m_level <= 0)
        return;
    const bool dark = CurrentTheme::instance().isDark();
    QColor tint = dark ? QColor(255, 255, 255, 8) : QColor(0, 0, 0, 6);
    // In the dark theme the full tint has alpha 8 of 255; at level 0.5 it is drawn with 4.
    tint.setAlphaF(tint.alphaF() * m_level);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Only a direct parent counts: a row held by another widget inside a card fills its plain
    // rectangle.
    if (qobject_cast<SettingsGroup *>(parentWidget())) {
        // Inside a card the tint keeps to the card's rounded corners.
        QPainterPath card;
        // The card's outline in this row's coordinates: for a row at y 96 it starts at -96. The
        // rounding thus cuts only rows that reach a corner of the card.
        card.addRoundedRect(QRectF(QPointF(-pos()), QSizeF(parentWidget()->size())), SettingsGroup::cornerRadius,
                            SettingsGroup::cornerRadius);
        p.setClipPath(card);
    }
    p.fillRect(rect(), tint);
}

LinkIcon::LinkIcon(KitIcon icon, QWidget *parent) : QWidget(parent), m_icon(icon)
{
    setFixedSize(14, 14);
}

void LinkIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (layoutDirection() == Qt::RightToLeft && m_icon == KitIcon::chevronRight) {
        // The chevron points the way the page opens: to the left in a right-to-left layout.
        p.translate(width(), 0);
        // Flipping alone would put the icon at negative x; with the shift by the width before it,
        // x 0 lands at 14 and x 14 at 0.
        p.scale(-1, 1);
    }
    paintKitIcon(p, m_icon, QRectF(rect()), CurrentTheme::instance().colors().textTertiary);
}
