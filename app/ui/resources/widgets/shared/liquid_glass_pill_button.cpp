/*
 * Draws a push button in one of three families of look, capsule, dialog or account, with the style
 * choosing the colours within the family. setUp() fixes the family's size policy, focus display
 * and, for account, hover animation once, so later style changes must stay inside it. Setters
 * store their value and call refresh(), which hands the current colour to the spinner and
 * schedules a repaint; those that can alter the width also call updateGeometry(). For capsules and
 * account buttons, sizeHint() and the painting count the same paddings and gaps, so they have to
 * change together.
 */
#include "resources/widgets/shared/liquid_glass_pill_button.h"

#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/shared/spinner.h"
#include "system/theme/current_theme.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int kHeight = 30;
constexpr int kMaxWidth = 260;
constexpr int kPadding = 16;
constexpr int kGlyph = 14;
constexpr int kGap = 6;

constexpr int kDialogHeight = 34;
constexpr int kDialogRadius = 8;

constexpr int kAccountHeight = 28;
constexpr int kAccountMaxWidth = 200;
constexpr int kAccountRadius = 7;
} // namespace

LiquidGlassPillButton::LiquidGlassPillButton(const QString &label, std::function<void()> onPressed,
                                             const QColor &color, bool isLoading, QWidget *parent)
    : Tappable(parent), m_label(label), m_color(color), m_loading(isLoading)
{
    setOnTap(std::move(onPressed));
    setUp();
}

LiquidGlassPillButton::LiquidGlassPillButton(const QString &label, std::function<void()> onPressed, Style style,
                                             const QColor &color, QWidget *parent)
    : Tappable(parent), m_label(label), m_color(color), m_style(style)
{
    setOnTap(std::move(onPressed));
    // m_style is set in the initialiser list because setUp() already branches on the family.
    setUp();
}

LiquidGlassPillButton::Family LiquidGlassPillButton::familyOf(Style style)
{
    // Without a default case the compiler can point out a new style that has no family yet.
    switch (style) {
    case Style::filled:
    case Style::quiet: return Family::capsule;
    case Style::flat:
    case Style::dialogFilled: return Family::dialog;
    case Style::accountPrimary:
    case Style::accountPlain:
    case Style::accountDestructive: break;
    }
    return Family::account;
}

void LiquidGlassPillButton::setUp()
{
    // Created first, because refresh() at the end of setUp() uses the spinner without a null test.
    m_spinner = new Spinner(12, 1.5, this);
    m_spinner->hide();
    switch (family()) {
    case Family::capsule:
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        // The ring follows capsule() and not the widget's rectangle, which can be wider or taller
        // than the drawn pill.
        focus_ring::enable(this, {.box = [this] { return capsule(); }, .radius = -1});
        break;
    case Family::dialog:
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        focus_ring::enable(this, {.radius = kDialogRadius});
        break;
    case Family::account:
        // Its focus is drawn inside it (paintAccount).
        setMaximumWidth(kAccountMaxWidth);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setTapKeys({Qt::Key_Space, Qt::Key_Return});
        // The account family alone gets this object; hoverChanged() returns for the others before
        // touching it.
        m_blendAnimation = new QVariantAnimation(this);
        connect(m_blendAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_blend = v.toReal();
            update();
        });
        break;
    }
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &LiquidGlassPillButton::refresh);
    refresh();
}

void LiquidGlassPillButton::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    updateGeometry();
    refresh();
}

void LiquidGlassPillButton::setOnPressed(std::function<void()> onPressed)
{
    setOnTap(std::move(onPressed));
    refresh();
}

void LiquidGlassPillButton::setColor(const QColor &color)
{
    m_color = color;
    refresh();
}

void LiquidGlassPillButton::setLoading(bool loading)
{
    // The spinner takes over the icon's slot: a capsule without an icon asks for 14 + 6 = 20 px
    // more while loading, one with an icon keeps its width.
    m_loading = loading;
    updateGeometry();
    refresh();
}

void LiquidGlassPillButton::setIcon(const QIcon &icon)
{
    m_icon = icon;
    // Capsules draw from m_icon and account buttons from m_kitIcon, so both members are updated
    // together.
    m_kitIcon = KitIcon::none;
    updateGeometry();
    refresh();
}

void LiquidGlassPillButton::setIcon(KitIcon icon)
{
    // none is kept out of this shortcut because m_kitIcon is also none while a plain QIcon is set,
    // and that icon still has to be cleared.
    if (icon != KitIcon::none && icon == m_kitIcon)
        return; // drawn already
    // The white does not show: paintCapsule() keeps the image's alpha and replaces its colour.
    setIcon(icon == KitIcon::none ? QIcon() : kitIconImage(icon, Qt::white));
    // Has to follow the call above, which resets m_kitIcon to none.
    m_kitIcon = icon;
}

void LiquidGlassPillButton::setQuiet(bool quiet) { setButtonStyle(quiet ? Style::quiet : Style::filled); }

void LiquidGlassPillButton::setButtonStyle(Style style)
{
    // Size policy, focus and animation were chosen for one family: going from filled to quiet is
    // allowed, from quiet to flat is not. Q_ASSERT checks this in debug builds only.
    Q_ASSERT(familyOf(style) == family());
    m_style = style;
    refresh();
}

void LiquidGlassPillButton::refresh()
{
    setAccessibleName(m_label);
    // The spinner holds its own copy of the colour, so it is passed on again after each change of
    // style, colour or theme.
    m_spinner->setColor(foregroundColor());
    m_spinner->setVisible(m_loading);
    update();
}

void LiquidGlassPillButton::hoverChanged(bool hovered)
{
    if (family() != Family::account) {
        update();
        return;
    }
    // The new run starts from the blend reached so far: leaving at 0.4 fades from 0.4 to 0 without
    // a jump.
    m_blendAnimation->stop();
    const int ms = Motion::ms(hoverMs);
    // With no duration the blend goes straight to its end value, and the repaint is requested here
    // because no animation will do it.
    if (ms <= 0) {
        m_blend = hovered ? 1 : 0;
        update();
        return;
    }
    m_blendAnimation->setStartValue(m_blend);
    m_blendAnimation->setEndValue(hovered ? 1.0 : 0.0);
    m_blendAnimation->setDuration(ms);
    m_blendAnimation->start();
}

QFont LiquidGlassPillButton::labelFont() const
{
    QFont f = font();
    f.setPixelSize(family() == Family::dialog ? 13 : 12);
    f.setWeight(QFont::Medium);
    return f;
}

bool LiquidGlassPillButton::isSecondaryOnDark() const
{
    const CurrentTheme &theme = CurrentTheme::instance();
    // Compares colour values, so a button matches only while m_color equals the current theme's
    // secondary text colour; one holding another theme's grey does not.
    return m_style == Style::filled && theme.isDark() && m_color == theme.colors().textSecondary;
}

QColor LiquidGlassPillButton::fillColor() const
{
    const CustomThemes &colors = CurrentTheme::instance().colors();
    const bool dark = CurrentTheme::instance().isDark();
    // Dialog and account styles return inside the switch; filled and quiet go on to the disabled
    // test below it.
    switch (m_style) {
    case Style::flat:
        if (!isHovered())
            return Qt::transparent;
        return dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 12);
    case Style::dialogFilled: {
        QColor fill = m_color;
        if (isHovered())
            fill.setAlpha(220);
        return fill;
    }
    case Style::accountPrimary: return lerpColor(colors.accent, colors.accentHover, m_blend);
    case Style::accountPlain:
    case Style::accountDestructive: {
        const QColor rest = dark ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 8);
        const QColor hovered = dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 16);
        return lerpColor(rest, hovered, m_blend);
    }
    case Style::filled:
    case Style::quiet: break;
    }
    if (!isEnabledButton())
        return dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 15);
    if (m_style == Style::quiet) {
        QColor stripe = colors.textPrimary;
        // Hover doubles the alpha: 10 becomes 20 in dark, 8 becomes 16 in light.
        stripe.setAlpha((dark ? 10 : 8) * (isHovered() ? 2 : 1));
        return stripe;
    }
    QColor c = m_color;
    if (isSecondaryOnDark()) {
        // The secondary text colour is a light grey in dark, on which white reads poorly: sunk
        // towards the background it carries the primary text colour readably.
        c = lerpColor(colors.textSecondary, colors.background, 0.65);
    }
    if (isHovered())
        c.setAlpha(220);
    return c;
}

QColor LiquidGlassPillButton::foregroundColor() const
{
    const CustomThemes &colors = CurrentTheme::instance().colors();
    switch (m_style) {
    case Style::flat: return m_color;
    case Style::dialogFilled:
    case Style::accountPrimary: return QColor(Qt::white); // as on the pill buttons
    case Style::accountDestructive: return colors.red;
    case Style::accountPlain: return colors.textPrimary;
    case Style::filled:
    case Style::quiet: break;
    }
    if (isEnabledButton() && m_style == Style::quiet)
        return m_color;
    // Follows the same test as fillColor(): where the fill is sunk towards the background, the
    // text switches from white to the primary colour.
    if (isEnabledButton())
        return isSecondaryOnDark() ? colors.textPrimary : QColor(Qt::white);
    return CurrentTheme::instance().isDark() ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 60);
}

QRectF LiquidGlassPillButton::capsule() const
{
    // Keeps to the left edge and centres vertically: a 300 by 40 widget gets a 260 by 30 pill at
    // (0, 5), with 40 px free on the right.
    return QRectF(0, (height() - kHeight) / 2.0, std::min(width(), kMaxWidth), kHeight);
}

QSize LiquidGlassPillButton::sizeHint() const
{
    switch (family()) {
    case Family::dialog: {
        QFont f = font();
        f.setPixelSize(13);
        return QSize(QFontMetrics(f).horizontalAdvance(m_label) + 32, kDialogHeight);
    }
    case Family::account: {
        // Only m_kitIcon counts here, as in paintAccount(). A 60 px label with an icon asks for 60
        // + 2 + 20 + 24 = 106 px.
        const int icon = m_kitIcon == KitIcon::none ? 0 : kGlyph + kGap;
        // A little room beyond the measured text: eliding measures shaped text a hair wider.
        return QSize(std::min(kAccountMaxWidth, QFontMetrics(labelFont()).horizontalAdvance(m_label) + 2 + icon + 24),
                     kAccountHeight);
    }
    case Family::capsule: break;
    }
    const bool glyph = m_loading || !m_icon.isNull();
    // Fractional advances: leave room so that a label that fits is never cut.
    const int text = int(std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(m_label))) + 2;
    // A label of 50.3 px rounds up to 51, plus 2 is 53; with a glyph the width is 32 + 53 + 20 =
    // 105, and anything above 260 is cut to 260.
    const int w = kPadding * 2 + text + (glyph ? kGlyph + kGap : 0);
    return QSize(std::min(w, kMaxWidth), kHeight);
}

QSize LiquidGlassPillButton::minimumSizeHint() const
{
    // Lets a layout squeeze a capsule down to a 30 px circle, with its label elided to fit.
    return family() == Family::capsule ? QSize(kHeight, kHeight) : Tappable::minimumSizeHint();
}

void LiquidGlassPillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    switch (family()) {
    case Family::capsule: paintCapsule(p); return;
    case Family::dialog: paintDialog(p); return;
    case Family::account: paintAccount(p); return;
    }
}

void LiquidGlassPillButton::paintCapsule(QPainter &p)
{
    const bool quiet = m_style == Style::quiet;
    const QRectF box = capsule();
    p.setPen(quiet && isEnabledButton() ? QPen(CurrentTheme::instance().colors().border, 0.5) : QPen(Qt::NoPen));
    p.setBrush(fillColor());
    // The quiet pill is inset by half its 0.5 px border, so the stroke stays within the box.
    p.drawRoundedRect(quiet ? box.adjusted(0.25, 0.25, -0.25, -0.25) : box, kHeight / 2.0, kHeight / 2.0);

    const bool glyph = m_loading || !m_icon.isNull();
    const QFont f = labelFont();
    const QFontMetrics fm(f);
    const int inner = int(box.width()) - kPadding * 2;
    // Clamped because a squeezed pill has no inner room: at 30 px wide, inner is 30 - 32 = -2.
    const int textRoom = std::max(0, inner - (glyph ? kGlyph + kGap : 0));
    const QString text = fm.elidedText(m_label, Qt::ElideRight, textRoom);
    const int contentWidth = (glyph ? kGlyph + kGap : 0) + fm.horizontalAdvance(text);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Glyph, gap and text are centred as one group: in a 105 px box with 50 px of text,
    // contentWidth is 70 and x is 17.
    int x = int(box.left() + (box.width() - contentWidth) / 2.0);
    const int cy = int(box.center().y());
    QRect glyphRect;
    QRect textRect;
    if (!rtl) {
        glyphRect = QRect(x, cy - kGlyph / 2, kGlyph, kGlyph);
        textRect = QRect(x + (glyph ? kGlyph + kGap : 0), int(box.top()), fm.horizontalAdvance(text) + 1, kHeight);
    } else {
        // In right-to-left layouts the text comes first from the left and the glyph sits to its
        // right.
        textRect = QRect(x, int(box.top()), fm.horizontalAdvance(text) + 1, kHeight);
        glyphRect = QRect(x + fm.horizontalAdvance(text) + kGap, cy - kGlyph / 2, kGlyph, kGlyph);
    }
    if (m_loading) {
        // The spinner is a child widget that paints itself, so it is only placed here; one pixel
        // each way centres its 12 px in the 14 px slot.
        m_spinner->move(glyphRect.topLeft() + QPoint(1, 1));
    } else if (!m_icon.isNull()) {
        // The icon takes the foreground colour, dimmed with the label when disabled.
        // (An image with an alpha channel: an opaque icon keeps its shape and takes the alpha.)
        QImage glyph = m_icon.pixmap(QSize(kGlyph, kGlyph), devicePixelRatioF())
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            // The inner scope ends this painter before the image is drawn. SourceIn keeps the
            // alpha of the icon and takes the colour from the fill.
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

void LiquidGlassPillButton::paintDialog(QPainter &p)
{
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    // A flat button at rest has no box at all, only its label.
    if (m_style == Style::dialogFilled || isHovered()) {
        p.setBrush(fillColor());
        p.drawRoundedRect(box, kDialogRadius, kDialogRadius);
    }
    const QFont f = labelFont();
    p.setFont(f);
    p.setPen(foregroundColor());
    // The label keeps 8 px clear on each side, and the eliding width of width() - 16 matches that
    // inset.
    p.drawText(rect().adjusted(8, 0, -8, 0), Qt::AlignCenter,
               QFontMetrics(f).elidedText(m_label, Qt::ElideRight, width() - 16));
}

void LiquidGlassPillButton::paintAccount(QPainter &p)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const bool dark = CurrentTheme::instance().isDark();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(fillColor());
    if (m_style == Style::accountPrimary) {
        p.setPen(Qt::NoPen);
    } else {
        QColor border = dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 14);
        // The border strengthens along with the fill: alpha 20 in dark reaches 40 at full hover,
        // 14 in light reaches 28.
        border.setAlphaF(std::min(1.0, border.alphaF() * (1 + m_blend)));
        p.setPen(QPen(border, 1));
    }
    p.drawRoundedRect(box, kAccountRadius, kAccountRadius);
    if (hasFocus()) {
        p.setPen(QPen(c.accent, 1.5));
        // Without this the fill brush would paint a second translucent layer inside the focus
        // outline.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), kAccountRadius - 1, kAccountRadius - 1);
    }
    const QFont f = labelFont();
    const QFontMetrics fm(f);
    const int iconSide = m_kitIcon == KitIcon::none ? 0 : kGlyph;
    const int gap = iconSide ? kGap : 0;
    // The 24 px are the side padding from sizeHint(): a 106 px button with an icon leaves 106 - 24
    // - 14 - 6 = 62 px, enough for a 60 px label and its 2 spare pixels.
    const int available = std::max(0, width() - 24 - iconSide - gap);
    const QString shown = fm.elidedText(m_label, Qt::ElideRight, available);
    const int textWidth = std::min(fm.horizontalAdvance(shown) + 2, available);
    const int contentWidth = iconSide + gap + textWidth;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = (width() - contentWidth) / 2;
    const QColor color = foregroundColor();
    // x is the left edge of the centred group. With 62 px of text at x = 12, the icon stands at 12
    // and the text at 32, or in right-to-left the text at 12 and the icon at 80.
    const QRectF iconBox(rtl ? x + textWidth + gap : x, (height() - iconSide) / 2.0, iconSide, iconSide);
    if (iconSide) {
        // Saved and restored so that the mirroring below does not reach the label.
        p.save();
        if (rtl && m_kitIcon == KitIcon::logout) {
            // The way out points to the reading end.
            p.translate(iconBox.center());
            p.scale(-1, 1);
            p.translate(-iconBox.center());
        }
        paintKitIcon(p, m_kitIcon, iconBox, color);
        p.restore();
    }
    p.setFont(f);
    p.setPen(color);
    const QRect text(rtl ? x : x + iconSide + gap, 0, textWidth, height());
    p.drawText(text, Qt::AlignCenter, shown);
}
