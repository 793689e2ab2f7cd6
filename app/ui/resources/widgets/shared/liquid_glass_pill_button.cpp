#include "resources/widgets/shared/liquid_glass_pill_button.h"

#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/spinner.h"
#include "system/theme/current_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {
constexpr int kHeight = 30;
constexpr int kMaxWidth = 260;
constexpr int kPadding = 16;
constexpr int kGlyph = 14;
constexpr int kGap = 6;
} // namespace

LiquidGlassPillButton::LiquidGlassPillButton(const QString &label, std::function<void()> onPressed,
                                             const QColor &color, bool isLoading, QWidget *parent)
    : QWidget(parent), m_label(label), m_onPressed(std::move(onPressed)), m_color(color), m_loading(isLoading)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    m_spinner = new Spinner(12, 1.5, this);
    m_spinner->hide();
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &LiquidGlassPillButton::refresh);
    focus_ring::enable(this, {.box = [this] { return capsule(); }, .radius = -1});
    refresh();
}

void LiquidGlassPillButton::setLabel(const QString &label)
{
    m_label = label;
    updateGeometry();
    refresh();
}

void LiquidGlassPillButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    refresh();
}

void LiquidGlassPillButton::setColor(const QColor &color)
{
    m_color = color;
    refresh();
}

void LiquidGlassPillButton::setLoading(bool loading)
{
    m_loading = loading;
    updateGeometry();
    refresh();
}

void LiquidGlassPillButton::setIcon(const QIcon &icon)
{
    m_icon = icon;
    updateGeometry();
    refresh();
}

void LiquidGlassPillButton::setIcon(KitIcon icon)
{
    setIcon(icon == KitIcon::none ? QIcon() : kitIconImage(icon, Qt::white));
}

void LiquidGlassPillButton::setQuiet(bool quiet)
{
    m_quiet = quiet;
    refresh();
}

void LiquidGlassPillButton::refresh()
{
    const bool enabled = isEnabledButton();
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    setAccessibleName(m_label);
    m_spinner->setColor(foregroundColor());
    m_spinner->setVisible(m_loading);
    update();
}

QFont LiquidGlassPillButton::labelFont() const
{
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    return f;
}

bool LiquidGlassPillButton::isSecondaryOnDark() const
{
    const CurrentTheme &theme = CurrentTheme::instance();
    return theme.isDark() && m_color == theme.colors().textSecondary;
}

QColor LiquidGlassPillButton::fillColor() const
{
    const bool dark = CurrentTheme::instance().isDark();
    if (!isEnabledButton())
        return dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15);
    if (m_quiet) {
        QColor stripe = CurrentTheme::instance().colors().textPrimary;
        stripe.setAlpha((dark ? 10 : 8) * (m_hover ? 2 : 1));
        return stripe;
    }
    QColor c = m_color;
    if (isSecondaryOnDark()) {
        // The secondary text colour is a light grey in dark, on which white reads poorly: sunk
        // towards the background it carries the primary text colour readably.
        const CustomThemes &colors = CurrentTheme::instance().colors();
        c = lerpColor(colors.textSecondary, colors.background, 0.65);
    }
    if (m_hover)
        c.setAlpha(220);
    return c;
}

QColor LiquidGlassPillButton::foregroundColor() const
{
    if (isEnabledButton() && m_quiet)
        return m_color;
    if (isEnabledButton())
        return isSecondaryOnDark() ? CurrentTheme::instance().colors().textPrimary : QColor(Qt::white);
    return CurrentTheme::instance().isDark() ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 60);
}

QRectF LiquidGlassPillButton::capsule() const
{
    return QRectF(0, (height() - kHeight) / 2.0, std::min(width(), kMaxWidth), kHeight);
}

QSize LiquidGlassPillButton::sizeHint() const
{
    const bool glyph = m_loading || !m_icon.isNull();
    // Fractional advances: leave room so that a label that fits is never cut.
    const int text = int(std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(m_label))) + 2;
    const int w = kPadding * 2 + text + (glyph ? kGlyph + kGap : 0);
    return QSize(std::min(w, kMaxWidth), kHeight);
}

QSize LiquidGlassPillButton::minimumSizeHint() const { return QSize(kHeight, kHeight); }

void LiquidGlassPillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = capsule();
    p.setPen(m_quiet && isEnabledButton() ? QPen(CurrentTheme::instance().colors().border, 0.5) : QPen(Qt::NoPen));
    p.setBrush(fillColor());
    p.drawRoundedRect(m_quiet ? box.adjusted(0.25, 0.25, -0.25, -0.25) : box, kHeight / 2.0, kHeight / 2.0);

    const bool glyph = m_loading || !m_icon.isNull();
    const QFont f = labelFont();
    const QFontMetrics fm(f);
    const int inner = int(box.width()) - kPadding * 2;
    const int textRoom = std::max(0, inner - (glyph ? kGlyph + kGap : 0));
    const QString text = fm.elidedText(m_label, Qt::ElideRight, textRoom);
    const int contentWidth = (glyph ? kGlyph + kGap : 0) + fm.horizontalAdvance(text);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = int(box.left() + (box.width() - contentWidth) / 2.0);
    const int cy = int(box.center().y());
    QRect glyphRect;
    QRect textRect;
    if (!rtl) {
        glyphRect = QRect(x, cy - kGlyph / 2, kGlyph, kGlyph);
        textRect = QRect(x + (glyph ? kGlyph + kGap : 0), int(box.top()), fm.horizontalAdvance(text) + 1, kHeight);
    } else {
        textRect = QRect(x, int(box.top()), fm.horizontalAdvance(text) + 1, kHeight);
        glyphRect = QRect(x + fm.horizontalAdvance(text) + kGap, cy - kGlyph / 2, kGlyph, kGlyph);
    }
    if (m_loading) {
        m_spinner->move(glyphRect.topLeft() + QPoint(1, 1));
    } else if (!m_icon.isNull()) {
        // The icon takes the foreground colour, dimmed with the label when disabled.
        // (An image with an alpha channel: an opaque icon keeps its shape and takes the alpha.)
        QImage glyph = m_icon.pixmap(QSize(kGlyph, kGlyph), devicePixelRatioF())
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            QPainter tint(&glyph);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(QRect(QPoint(0, 0), glyph.size()), foregroundColor());
        }
        p.drawImage(glyphRect, glyph);
    }
    p.setFont(f);
    p.setPen(foregroundColor());
    p.drawText(textRect, Qt::AlignCenter, text);
}

void LiquidGlassPillButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void LiquidGlassPillButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void LiquidGlassPillButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPressed) {
        auto action = m_onPressed; // the action may replace or delete this button
        action();
    }
}

void LiquidGlassPillButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        m_onPressed) {
        auto action = m_onPressed;
        action();
        return;
    }
    QWidget::keyPressEvent(event);
}
