/*
 * Draws the theme cards and the language button of the appearance settings and turns clicks on
 * them into callbacks. Preview painting goes from paintDesktopPreview(), which clips and scales,
 * to paintHalf() and then paintDock(), all in 120 x 78 canvas units; a card keeps the result as a
 * pixmap. Neither widget selects anything itself: a click hands the value to the owner's callback,
 * and the shown choice changes only through setSelected() or setCurrent(). Both repaint when
 * CurrentTheme reports a change.
 */
#include "routes/settings/widgets/appearance_controls.h"

#include "resources/widgets/shared/kit_icons.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

struct PreviewColors {
    QColor wallpaper, bar, foreground, dock;
};

PreviewColors previewColors(bool dark)
{
    if (dark)
        return {QColor("#2C1B3E"), QColor("#2A2A2E"), QColor("#DDDDDD"), QColor(0, 0, 0, 140)};
    return {QColor("#D4A7E8"), QColor("#F6F6F6"), QColor("#333333"), QColor(255, 255, 255, 180)};
}

void paintLogo(QPainter &p, const QPointF &at, const QColor &color)
{
    // A neutral round mark in place of a vendor logo.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(at, 2.5, 2.5);
}

// Paints wallpaper, menu bar and window in one brightness within `clip`. With `system` set it is
// called twice, and each call leaves out what belongs to the other half: the dark one the logo and
// the window's lights, the light one the dots.
void paintHalf(QPainter &p, bool dark, bool system, bool rtl, const QRectF &clip)
{
    const PreviewColors c = previewColors(dark);
    p.save();
    // Intersecting keeps the rounded corners the caller has already clipped to; replacing the clip
    // would paint over them. The restore at the end drops this half's clip, without which the
    // second half would intersect to nothing.
    p.setClipRect(clip, Qt::IntersectClip);
    p.fillRect(QRectF(0, 0, 120, 78), c.wallpaper);
    p.fillRect(QRectF(0, 0, 120, 10), c.bar);
    QColor dots = c.foreground;
    dots.setAlpha(120);
    if (!system || dark) {
        p.setPen(Qt::NoPen);
        p.setBrush(dots);
        for (int i = 0; i < 3; ++i) {
            const qreal x = rtl ? 6 + i * 6 : 114 - i * 6;
            p.drawEllipse(QPointF(x, 5), 2, 2);
        }
    }
    if (!system || !dark)
        paintLogo(p, QPointF(rtl ? 114 : 6, 5), c.foreground);
    // The window.
    const QRectF win(34, 24, 52, 30);
    p.setPen(Qt::NoPen);
    // A soft shadow from four stacked rectangles, largest and faintest first: i = 4 grows the
    // window by 2 on each side at alpha 8, i = 1 by 0.5 at alpha 20.
    for (int i = 4; i > 0; --i) {
        p.setBrush(QColor(0, 0, 0, 40 / (i + 1)));
        p.drawRoundedRect(win.translated(0, 1).adjusted(-i * 0.5, -i * 0.5, i * 0.5, i * 0.5), 3 + i * 0.5, 3 + i * 0.5);
    }
    p.setBrush(c.bar);
    p.drawRoundedRect(win, 3, 3);
    if (!system || !dark) {
        // The window's three lights at its leading end.
        const QColor lights[] = {QColor("#FF5F57"), QColor("#FFBD2E"), QColor("#28C840")};
        for (int i = 0; i < 3; ++i) {
            p.setBrush(lights[i]);
            const qreal x = rtl ? win.right() - 4 - i * 4.5 : win.left() + 4 + i * 4.5;
            p.drawEllipse(QPointF(x, win.top() + 3.5), 1.5, 1.5);
        }
    }
    // Three text lines, 42, 34 and 26 wide, drawn only when a single call paints the whole window.
    if (!system) {
        QColor line = c.foreground;
        line.setAlpha(40);
        p.setBrush(line);
        for (int i = 0; i < 3; ++i)
            p.drawRoundedRect(QRectF(win.left() + 5, win.top() + 11 + i * 5, 42 - i * 8, 2), 1, 1);
    }
    p.restore();
}

// Goes over the finished halves in one piece, because the dock spans the split at x = 60. The
// system choice uses a fixed translucent black instead of either half's dock colour.
void paintDock(QPainter &p, bool system, const PreviewColors &c)
{
    const qreal inset = system ? 12 : 16;
    const QRectF dock(inset, 78 - 4 - 8, 120 - 2 * inset, 8);
    p.setPen(Qt::NoPen);
    p.setBrush(system ? QColor(0, 0, 0, 80) : c.dock);
    p.drawRoundedRect(dock, 3, 3);
    const QColor icons[] = {QColor("#007AFF"), QColor("#FF9500"), QColor("#28CD41"), QColor("#FF3B30"), QColor("#5856D6")};
    // Five icons 5 wide with four gaps of 3 make 37, so the first starts at 60 - 18.5 = 41.5 and
    // each next one 8 further on.
    const qreal total = 5 * 5 + 4 * 3;
    qreal x = dock.center().x() - total / 2;
    for (const QColor &icon : icons) {
        p.setBrush(icon);
        p.drawRoundedRect(QRectF(x, dock.top() + 1.5, 5, 5), 1, 1);
        x += 8;
    }
}

} // namespace

void paintValueMenuFrame(QPainter &painter, const QWidget &button, bool hovered, qreal chevronLeft)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(CurrentTheme::instance().isDark() ? QColor(255, 255, 255, 12) : QColor(0, 0, 0, 8));
        painter.drawRoundedRect(QRectF(button.rect()), 6, 6);
    }
    paintKitIcon(painter, KitIcon::chevronUpDown, QRectF(chevronLeft, (button.height() - 14) / 2.0, 14, 14),
                 CurrentTheme::instance().colors().textSecondary);
    painter.restore();
}

void paintDesktopPreview(QPainter &painter, ThemeType choice, const QRectF &target, bool rightToLeft)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(target, 8, 8);
    // The clip is set before the transforms, so it stays in the target's coordinates and is not
    // scaled with the canvas.
    painter.setClipPath(clip);
    painter.translate(target.topLeft());
    // Scaled to cover the frame.
    const qreal scale = std::max(target.width() / 120.0, target.height() / 78.0);
    // Centres what overhangs. For a 72 x 47 target the scale is max(0.6, 0.6026) = 0.6026, so the
    // canvas becomes about 72.3 wide and shifts left by about 0.15; the clip cuts off the excess.
    painter.translate((target.width() - 120 * scale) / 2, (target.height() - 78 * scale) / 2);
    painter.scale(scale, scale);
    if (choice == ThemeType::system) {
        // The light half holds the leading end (the logo, the window's lights), the dark half the
        // trailing end (the menu bar's dots); right to left the halves change sides with them.
        const QRectF left(0, 0, 60, 78);
        const QRectF right(60, 0, 60, 78);
        paintHalf(painter, false, true, rightToLeft, rightToLeft ? right : left);
        paintHalf(painter, true, true, rightToLeft, rightToLeft ? left : right);
        paintDock(painter, true, previewColors(false));
    } else {
        const bool dark = choice == ThemeType::dark;
        paintHalf(painter, dark, false, rightToLeft, QRectF(0, 0, 120, 78));
        paintDock(painter, false, previewColors(dark));
    }
    painter.restore();
}

ThemeOptionCard::ThemeOptionCard(ThemeType choice, std::function<void(ThemeType)> onTap, QWidget *parent)
    : QWidget(parent), m_choice(choice), m_onTap(std::move(onTap))
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("themeCard_") + QString::number(int(choice)));
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void ThemeOptionCard::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

// Renders the miniature once and reuses it until the pixel ratio or the reading direction changes.
// The drawing has fixed colours for each choice, so a change of the running theme does not make it
// stale.
QPixmap ThemeOptionCard::preview()
{
    const qreal dpr = devicePixelRatioF();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (m_cache.isNull() || m_cacheDpr != dpr || m_cacheRtl != rtl) {
        // The size is in physical pixels, for example 144 x 94 at ratio 2; with the ratio set
        // before painting, the painter still works in 72 x 47 units.
        m_cache = QPixmap(QSize(72, 47) * dpr);
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(Qt::transparent);
        QPainter p(&m_cache);
        paintDesktopPreview(p, m_choice, QRectF(0, 0, 72, 47), rtl);
        m_cacheDpr = dpr;
        m_cacheRtl = rtl;
    }
    return m_cache;
}

void ThemeOptionCard::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, 72, 47);
    p.drawPixmap(QPointF(0, 0), preview());
    if (m_selected)
        p.setPen(QPen(c.accent, 3.5));
    else
        p.setPen(QPen(m_hover ? c.borderStrong : c.border, 1));
    p.setBrush(Qt::NoBrush);
    // Half the pen width, 3.5 / 2 or 1 / 2, so the stroke lies inside the frame and is not cut at
    // the widget's edge.
    const qreal inset = m_selected ? 1.75 : 0.5;
    p.drawRoundedRect(frame.adjusted(inset, inset, -inset, -inset), 10, 10);
    QFont f = font();
    f.setPixelSize(10);
    f.setWeight(m_selected ? QFont::Medium : QFont::Normal);
    p.setFont(f);
    p.setPen(m_selected ? c.textPrimary : c.textSecondary);
    const QRect text(0, 51, 72, 16);
    p.drawText(text, Qt::AlignCenter, QFontMetrics(f).elidedText(themeTypeDisplayName(m_choice), Qt::ElideRight, 72));
}

void ThemeOptionCard::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void ThemeOptionCard::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void ThemeOptionCard::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_onTap)
        m_onTap(m_choice);
}

void ThemeOptionCard::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        m_cache = QPixmap();
    QWidget::changeEvent(event);
}

LanguageButton::LanguageButton(std::function<void(LanguageOption)> onChosen, QWidget *parent)
    : QWidget(parent), m_onChosen(std::move(onChosen))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setObjectName(QStringLiteral("languageButton"));
    // Set on the widget itself, because sizeHint() measures with font() and paintEvent() draws
    // with it; two different fonts would make the width wrong.
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void LanguageButton::setCurrent(LanguageOption option)
{
    if (option == m_current)
        return;
    m_current = option;
    // The width follows the flag and name, so the layout has to ask for sizeHint() again.
    updateGeometry();
    update();
}

void LanguageButton::choose(LanguageOption option)
{
    if (m_onChosen)
        m_onChosen(option);
}

QList<ThemedMenuEntry> LanguageButton::menuEntries() const
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QList<ThemedMenuEntry> entries;
    for (LanguageOption option : language_option::all()) {
        const bool current = language_option::code(option) == language_option::code(m_current);
        // The language code doubles as the entry's id, which openMenu() gets back and maps to the
        // option.
        ThemedMenuEntry e = themedMenuItem(KitIcon::none, language_option::nativeName(option), language_option::code(option));
        e.leadingText = language_option::flag(option);
        e.height = 32;
        e.trailingCheck = current;
        e.emphasised = current;
        if (current)
            e.textColor = c.accent;
        entries.append(e);
    }
    return entries;
}

QSize LanguageButton::sizeHint() const
{
    const QString text = language_option::flag(m_current) + QStringLiteral("  ") + language_option::nativeName(m_current);
    // The 40 covers the 8 before the text and the 24 kept for the chevron in paintEvent(), plus 8
    // to spare.
    return QSize(QFontMetrics(font()).horizontalAdvance(text) + 40, 30);
}

void LanguageButton::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    paintValueMenuFrame(p, *this, m_hover, rtl ? 6 : width() - 20);
    p.setPen(c.textPrimary);
    const QString text = language_option::flag(m_current) + QStringLiteral("  ") + language_option::nativeName(m_current);
    QRect r = rect().adjusted(8, 0, -24, 0);
    if (rtl)
        r = rect().adjusted(24, 0, -8, 0);
    p.drawText(r, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text);
}

void LanguageButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void LanguageButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void LanguageButton::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the button, after dragging off it, cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        spawnDetached(openMenu());
}

void LanguageButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Down) {
        spawnDetached(openMenu());
        return;
    }
    QWidget::keyPressEvent(event);
}

// Shows the menu and suspends until it closes. m_open spans the wait, so a second click or key
// press cannot open another menu.
QCoro::Task<void> LanguageButton::openMenu()
{
    if (m_open)
        co_return;
    QPointer<LanguageButton> self(this);
    m_open = true;
    // Under the button, at most 400 high and scrolling beyond.
    auto menu = showThemedPopupMenuBelow(this, menuEntries(), kMenuMaxHeight);
    const std::optional<QString> chosen = co_await std::move(menu);
    // The button may have been destroyed during the wait, so no member may be touched before this
    // check.
    if (!self)
        co_return;
    // Cleared before the result is examined; otherwise a dismissed menu would leave the button
    // unable to open again.
    m_open = false;
    if (!chosen)
        co_return;
    for (LanguageOption option : language_option::all()) {
        if (language_option::code(option) == *chosen) {
            choose(option);
            break;
        }
    }
}
