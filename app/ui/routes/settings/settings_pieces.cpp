/*
 * Builds and paints the small widgets that settings pages and dialogs are made of: cards, rows,
 * switches, choice controls, buttons, glyphs and avatars. Clicking a switch or choice control does
 * not change its value; the control passes the requested value to a callback, and the owner puts
 * the new state back through a setter, which calls nothing in return. Callbacks are copied to a
 * local before they run, so replacing the stored one during the call cannot destroy the function
 * being executed. Painted colours come mostly from the current theme at paint time, so a plain
 * repaint follows a theme change, while label palettes keep their colour until it is set again.
 */
#include "routes/settings/settings_pieces.h"

#include "services/crash/error_description.h"
#include "system/theme/current_theme.h"
#include "utils/toast_service.h"

#include <QEvent>
#include <QPaintEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

namespace settings_ui {

namespace {

const CustomThemes &colors() { return CurrentTheme::instance().colors(); }

// Works on a copy of the base font, so the family and other traits stay; only size and weight
// change. The size is in pixels, not points.
QFont pixelFont(const QFont &base, int px, QFont::Weight weight = QFont::Normal)
{
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// Merging is off, so a symbol this family lacks is not borrowed from another font, which could
// give it a different shape or colour.
QFont symbolFont(int px)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(px);
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

} // namespace

// Suspends until the dialog closes. A dialog that ends without a value gives an empty optional,
// which counts as No.
QCoro::Task<bool> openYesNoDialog(QWidget *context, DialogBuilder build)
{
    // The builder is a parameter, kept in this frame, and the task a named local: nothing the
    // awaited call uses is a temporary.
    auto showing = showBlurDialog<bool>(std::move(build), context);
    const std::optional<bool> result = co_await std::move(showing);
    co_return result.value_or(false);
}

// Plain text format shows a name containing "<b>" literally instead of as markup. AlignAbsolute is
// needed because Qt otherwise swaps left and right in a right-to-left layout, which would undo the
// side chosen here. The colour is read once, so a caller following theme changes must call
// setLabelColor again.
QLabel *plainLabel(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    // The page's direction decides the side, not the text's own (a Latin name on an Arabic page
    // starts at the right edge like the rest).
    label->setAlignment((QGuiApplication::isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    label->setFont(pixelFont(label->font(), pixelSize));
    setLabelColor(label, colors().textPrimary);
    return label;
}

void setLabelColor(QLabel *label, const QColor &color)
{
    // The WA_SetPalette test matters: a label that merely inherits a matching colour still needs
    // its own palette, or a later change in its parent would recolour it.
    if (label->testAttribute(Qt::WA_SetPalette) && label->palette().color(QPalette::WindowText) == color &&
        label->palette().color(QPalette::Text) == color)
        return; // unchanged: no palette event, no repaint
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    pal.setColor(QPalette::Text, color);
    label->setPalette(pal);
}

// Repeated calls with the same words leave the label and its layout alone, so this suits code that
// refreshes often.
void setTextIfChanged(QLabel *label, const QString &text)
{
    if (label->text() != text)
        label->setText(text);
}

// Starts from the label's present font, so a pixel size set earlier, as by plainLabel, is kept.
void setLabelWeight(QLabel *label, QFont::Weight weight)
{
    QFont f = label->font();
    f.setWeight(weight);
    label->setFont(f);
}

// Draws at twice the logical size for sharp display on dense screens: size 12 gives a 24 by 24
// pixel pixmap, still addressed as 12 by 12. The colour is baked in, so a theme change needs a new
// icon.
QIcon glyphIcon(const QString &symbol, const QColor &color, int size)
{
    const qreal dpr = 2.0;
    QPixmap pm(int(size * dpr), int(size * dpr));
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(color);
    p.setFont(symbolFont(size));
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, symbol);
    // The painter must let go of the pixmap before the icon takes its copy.
    p.end();
    return QIcon(pm);
}

// The colour is a function called at each paint, not a stored value, so the theme signal only has
// to trigger a repaint. qOverload picks the update() without arguments among its overloads.
GlyphLabel::GlyphLabel(const QString &symbol, std::function<QColor()> color, int size, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_color(std::move(color)), m_size(size)
{
    setFixedSize(sizeHint());
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void GlyphLabel::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    update();
}

void GlyphLabel::setColorSource(std::function<QColor()> color)
{
    m_color = std::move(color);
    update();
}

// Passing an invalid colour removes the background, since painting tests isValid() first.
void GlyphLabel::setBackground(const QColor &fill, qreal radius)
{
    if (m_fill == fill && m_radius == radius)
        return;
    m_fill = fill;
    m_radius = radius;
    update();
}

void GlyphLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (m_fill.isValid()) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    // Without a colour source the glyph takes the theme's secondary text colour.
    p.setPen(m_color ? m_color() : colors().textSecondary);
    p.setFont(symbolFont(m_size));
    // A symbol, not text: no bidirectional mirroring of "‹" or "›" by a right-to-left page;
    // the flip below is the one mirroring.
    p.setLayoutDirection(Qt::LeftToRight);
    if (m_mirrored && layoutDirection() == Qt::RightToLeft) {
        // Moving the origin to the right edge and then negating x maps x to width - x: in a 20
        // pixel wide label, 5 lands on 15. The order matters; the background is already drawn and
        // unaffected.
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    p.drawText(rect(), Qt::AlignCenter, m_symbol);
}

// Meant for directional symbols such as arrows; others keep their shape on a right-to-left page.
void GlyphLabel::setMirroredInRightToLeft(bool mirrored)
{
    m_mirrored = mirrored;
    update();
}

// Only a mirrored glyph looks different after a direction change, so others skip the repaint.
void GlyphLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange && m_mirrored)
        update();
    QWidget::changeEvent(event);
}

DividerLine::DividerLine(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void DividerLine::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(event->rect(), colors().border);
}

SettingsCaption::SettingsCaption(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFont(pixelFont(font(), 12, QFont::DemiBold));
    setContentsMargins(4, 0, 4, 0);
    setLabelColor(this, colors().textSecondary);
}

// The spacing of one pixel is the gap in which paintEvent draws the separators; changing it moves
// rows away from their lines.
SettingsCard::SettingsCard(QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
}

// Adding to the layout makes the card the row's parent, so the card then owns it.
void SettingsCard::addRow(QWidget *row) { m_layout->addWidget(row); }

void SettingsCard::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.border, 1));
    p.setBrush(c.cardBackground);
    // The half-pixel inset puts the one-pixel outline on whole pixels; on the bare edge half of it
    // would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // Lines between visible rows.
    p.setPen(QPen(withAlpha(c.border, c.border.alpha() / 2 + 20), 1));
    // Tracks the first visible row, not the first in the layout. If the top row is hidden, the
    // next one still gets no line above it.
    bool first = true;
    for (int i = 0; i < m_layout->count(); ++i) {
        QWidget *w = m_layout->itemAt(i)->widget();
        if (!w || !w->isVisible())
            continue;
        // The line sits half a pixel above the row, inside the layout gap: with a row 40 high at
        // 0, the next starts at 41 and the line at 40.5 fills pixel row 40. It stops 16 pixels
        // short of each side, matching the row margins.
        if (!first)
            p.drawLine(QPointF(16, w->geometry().top() - 0.5), QPointF(width() - 16, w->geometry().top() - 0.5));
        first = false;
    }
}

// The text column takes all the stretch, which pushes the trailing control to the far end. The
// subtitle starts hidden so that an empty one takes no space.
SettingsLine::SettingsLine(QWidget *parent) : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 11, 16, 11);
    m_row->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = plainLabel({}, 13);
    setLabelWeight(m_title, QFont::Medium);
    m_title->setWordWrap(true);
    m_subtitle = plainLabel({}, 11);
    m_subtitle->setWordWrap(true);
    setLabelColor(m_subtitle, colors().textSecondary);
    m_subtitle->hide();
    // Title and subtitle stay together, centred, when the trailing control is the taller part.
    texts->addStretch(1);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    m_row->addLayout(texts, 1);
}

void SettingsLine::setTitle(const QString &title) { m_title->setText(title); }

// An empty subtitle is hidden, not just blank, so the layout drops its height and spacing and the
// title centres alone.
void SettingsLine::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

// The old control may be the one whose event is running now, so it is deleted later from the event
// loop. Pass a different control each time, because the current one is scheduled for deletion;
// null just removes it.
void SettingsLine::setTrailing(QWidget *control)
{
    if (m_trailing)
        m_trailing->deleteLater();
    m_trailing = control;
    if (control)
        m_row->addWidget(control, 0, Qt::AlignVCenter);
}

// An empty function makes the row passive: arrow cursor, no hover fill, and clicks left to the
// parent.
void SettingsLine::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SettingsLine::paintEvent(QPaintEvent *)
{
    if (!m_onTap || !m_hover)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(CurrentTheme::instance().isDark() ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 8));
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 10, 10);
}

void SettingsLine::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void SettingsLine::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void SettingsLine::mouseReleaseEvent(QMouseEvent *event)
{
    // Checking the release position lets the user cancel by dragging off the row before letting
    // go.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        auto tap = m_onTap;
        // Nothing of the row is touched after this call, as the action may change or replace the
        // page.
        tap();
        return;
    }
    // The base handler ignores the event, so Qt offers it to the parent widget.
    QWidget::mouseReleaseEvent(event);
}

SwitchButton::SwitchButton(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

// Does not call the toggle callback, so rendering a state into the switch cannot start another
// change.
void SwitchButton::setChecked(bool checked)
{
    if (m_checked == checked)
        return;
    m_checked = checked;
    update();
}

// Stops clicks and changes the cursor but not the look; setDimmed does the fading separately.
void SwitchButton::setInteractive(bool interactive)
{
    m_interactive = interactive;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SwitchButton::setDimmed(double opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    update();
}

// Requests the opposite of the shown value and leaves m_checked alone. If the owner refuses the
// change, the switch simply stays where it was.
void SwitchButton::click()
{
    if (m_interactive && m_onToggled) {
        auto action = m_onToggled;
        action(!m_checked);
    }
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(m_checked ? c.accent : (CurrentTheme::instance().isDark() ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 35)));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The knob keeps 2 pixels from the track on each side: a track 22 high gives a knob 18 across.
    const qreal d = track.height() - 4;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // On is at the right in left-to-right layouts and at the left in right-to-left ones; comparing
    // the two flags as unequal covers all four cases.
    const bool right = m_checked != rtl;
    const qreal x = right ? track.right() - 2 - d : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

void SwitchButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
}

ChoiceButton::ChoiceButton(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFont(pixelFont(font(), 12, QFont::Medium));
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

// The preferred width depends on the label, so the layout must be told to measure again.
void ChoiceButton::setLabel(const QString &label)
{
    m_label = label;
    updateGeometry();
    update();
}

// Only stores what the next menu will list and tick. The text on the button is separate and must
// be set with setLabel.
void ChoiceButton::setItems(Items items, const QVariant &current)
{
    m_items = std::move(items);
    m_current = current;
}

void ChoiceButton::setInteractive(bool interactive)
{
    m_interactive = interactive;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ChoiceButton::setDimmed(double opacity)
{
    if (m_opacity == opacity)
        return;
    m_opacity = opacity;
    update();
}

void ChoiceButton::choose(const QVariant &value)
{
    if (m_interactive && m_onChosen) {
        auto action = m_onChosen;
        action(value);
    }
}

// The 42 covers 10 pixels before the text, 26 for the chevron side and 6 spare: a 100 pixel label
// asks for 142 and gets 106 to draw in, so it is not elided at its preferred size.
QSize ChoiceButton::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(m_label) + 42, 28);
}

void ChoiceButton::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const bool dark = CurrentTheme::instance().isDark();
    p.setPen(QPen(c.border, 1));
    p.setBrush(m_hover && m_interactive ? (dark ? QColor(255, 255, 255, 18) : QColor(0, 0, 0, 12))
                                        : (dark ? QColor(255, 255, 255, 8) : QColor(0, 0, 0, 5)));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The text leaves 26 pixels on the chevron's side, and the 14 pixel mark ends 8 from the edge.
    // A right-to-left layout swaps both by hand, since painter coordinates do not mirror
    // themselves.
    QRect text = rect().adjusted(10, 0, -26, 0);
    QRect mark(width() - 22, 0, 14, height());
    if (rtl) {
        text = rect().adjusted(26, 0, -10, 0);
        mark = QRect(8, 0, 14, height());
    }
    p.setPen(c.textPrimary);
    p.setFont(font());
    p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetrics(font()).elidedText(m_label, Qt::ElideRight, text.width()));
    p.setPen(c.textSecondary);
    p.setFont(symbolFont(11));
    p.drawText(mark, Qt::AlignCenter, glyph::upDown);
}

void ChoiceButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void ChoiceButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void ChoiceButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_interactive && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        openMenu();
}

// Builds a new menu at each opening, so it has the current items and theme colours, and it deletes
// itself on closing.
void ChoiceButton::openMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const CustomThemes &c = colors();
    // HexArgb names keep the alpha channel; the default form would drop it and make the
    // translucent selection colour solid.
    menu->setStyleSheet(QStringLiteral("QMenu{background:%1;border:1px solid %2;border-radius:8px;padding:4px;}"
                                       "QMenu::item{color:%3;padding:6px 24px 6px 12px;border-radius:6px;}"
                                       "QMenu::item:selected{background:%4;}")
                            .arg(c.dialogBackground.name(QColor::HexArgb), c.border.name(QColor::HexArgb),
                                 c.textPrimary.name(QColor::HexArgb), withAlpha(c.accent, 40).name(QColor::HexArgb)));
    for (const auto &[value, text] : std::as_const(m_items)) {
        QAction *action = menu->addAction(text);
        if (value == m_current)
            action->setIcon(glyphIcon(glyph::check, c.accent, 12));
        // A copy of its own, so the entry still reports its value if setItems replaces the list
        // while the menu is open.
        const QVariant chosen = value;
        QPointer<ChoiceButton> self(this);
        connect(action, &QAction::triggered, this, [self, chosen] {
            if (self)
                self->choose(chosen);
        });
    }
    // popup() returns at once, unlike exec(), so the choice arrives later through the triggered
    // signal.
    menu->popup(mapToGlobal(QPoint(0, height() + 4)));
}

SegmentedChoice::SegmentedChoice(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFont(pixelFont(font(), 12, QFont::Medium));
    setFixedHeight(30);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

// A selected value that matches no option is allowed: no segment is then highlighted.
void SegmentedChoice::setOptions(QList<QPair<QVariant, QString>> options, const QVariant &selected)
{
    m_options = std::move(options);
    m_selected = selected;
    updateGeometry();
    update();
}

void SegmentedChoice::setSelected(const QVariant &selected)
{
    m_selected = selected;
    update();
}

// The highlight does not move here; the owner must answer with setSelected or setOptions.
void SegmentedChoice::choose(const QVariant &value)
{
    if (m_onChosen) {
        auto action = m_onChosen;
        action(value);
    }
}

// Counts a 2 pixel rim at each end and 24 pixels of padding per option: texts 30 and 50 wide give
// 4 + 54 + 74 = 132.
QSize SegmentedChoice::sizeHint() const
{
    const QFontMetrics fm(font());
    int w = 4;
    for (const auto &option : m_options)
        w += fm.horizontalAdvance(option.second) + 24;
    return QSize(w, 30);
}

// Stretches or shrinks the natural segment widths to fill the control. With texts 30 and 50 wide
// in a width of 260, the scale is 256 / 128 = 2, giving widths 108 and 148 at x 2 and 110. Right
// to left, the first moves to 150 and the second to 2. The list order stays that of m_options,
// which callers index alongside it.
QList<QRect> SegmentedChoice::segmentRects() const
{
    QList<QRect> rects;
    const QFontMetrics fm(font());
    int total = 0;
    for (const auto &option : m_options)
        total += fm.horizontalAdvance(option.second) + 24;
    // With no options the total is zero, and the guard avoids dividing by it.
    const double scale = total > 0 ? double(width() - 4) / total : 1.0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    double x = 2;
    for (const auto &option : m_options) {
        const double w = (fm.horizontalAdvance(option.second) + 24) * scale;
        QRect r(int(x), 2, int(w), height() - 4);
        if (rtl)
            r.moveLeft(width() - int(x) - int(w));
        rects.append(r);
        // Adds up the unrounded widths, so rounding errors do not pile up along the row.
        x += w;
    }
    return rects;
}

void SegmentedChoice::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = CurrentTheme::instance().isDark();
    p.setPen(Qt::NoPen);
    p.setBrush(dark ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 10));
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    const QList<QRect> rects = segmentRects();
    p.setFont(font());
    for (int i = 0; i < m_options.size(); ++i) {
        const bool on = m_options[i].first == m_selected;
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.accent);
            p.drawRoundedRect(QRectF(rects[i]), rects[i].height() / 2.0, rects[i].height() / 2.0);
        }
        p.setPen(on ? QColor(Qt::white) : c.textSecondary); // white on the accent, as on the pill buttons, in both looks
        p.drawText(rects[i], Qt::AlignCenter, m_options[i].second);
    }
}

// Uses the same rectangles as painting, so the clickable areas match the drawn segments in either
// direction.
void SegmentedChoice::mouseReleaseEvent(QMouseEvent *event)
{
    const QList<QRect> rects = segmentRects();
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].contains(event->position().toPoint()))
            choose(m_options[i].first);
}

// The content is resized to the viewport's width, which matters because the horizontal bar is off
// and wider content could not be reached with it.
FittingScrollArea::FittingScrollArea(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
}

// Asks for the full content height plus 2 pixels, so a dialog can grow to fit and scrolls only
// when it gets less room.
QSize FittingScrollArea::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    const QSize inner = widget()->sizeHint();
    return QSize(inner.width(), inner.height() + 2);
}

// The returned row has no parent, so the caller must add it to a layout or otherwise own it.
// titleOut may be null; the label it receives lives as long as the row. Without onClose there is
// no close button.
QWidget *dialogHeader(const QString &title, std::function<void()> onClose, QLabel **titleOut)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = plainLabel(title, 16);
    setLabelWeight(label, QFont::DemiBold);
    label->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(label, 1);
    if (onClose) {
        auto *close = new TextButton(glyph::close, std::move(onClose));
        close->setObjectName(QStringLiteral("dialogClose"));
        close->setTextColor(colors().textSecondary);
        layout->addWidget(close, 0, Qt::AlignTop);
    }
    if (titleOut)
        *titleOut = label;
    return row;
}

// Having no callback is the disabled state: it sets the arrow cursor here and the faded look in
// paintEvent. The text colour is taken from the theme once and stays until setTextColor.
TextButton::TextButton(const QString &label, std::function<void()> onPressed, QWidget *parent)
    : QWidget(parent), m_label(label), m_onPressed(std::move(onPressed))
{
    setFont(pixelFont(font(), 13, QFont::Medium));
    m_text = colors().textPrimary;
    setCursor(m_onPressed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
}

void TextButton::setLabel(const QString &label)
{
    m_label = label;
    updateGeometry();
    update();
}

void TextButton::setFilled(const QColor &fill)
{
    m_fill = fill;
    update();
}

void TextButton::setTextColor(const QColor &color)
{
    m_text = color;
    update();
}

// Also enables or disables the button, as an empty function counts as disabled; hence the new
// cursor and the repaint.
void TextButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    setCursor(m_onPressed ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void TextButton::click()
{
    if (m_onPressed) {
        auto action = m_onPressed;
        action();
    }
}

QSize TextButton::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(m_label) + 28, 34);
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_onPressed ? 1.0 : 0.45);
    // A valid fill gives a solid button that lightens by 10% under the pointer; without one, only
    // a hovered, enabled button gets a faint background.
    if (m_fill.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_hover && m_onPressed ? m_fill.lighter(110) : m_fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    } else if (m_hover && m_onPressed) {
        p.setPen(Qt::NoPen);
        p.setBrush(CurrentTheme::instance().isDark() ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 10));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    p.setPen(m_text);
    // A single symbol such as "+" uses the symbol font, while "A", "5" and longer labels keep the
    // text font. The size test comes first, so an empty label is never indexed.
    p.setFont(m_label.size() == 1 && !m_label[0].isLetterOrNumber() ? symbolFont(13) : font());
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

void TextButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void TextButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void TextButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
}

InitialAvatar::InitialAvatar(const QString &name, int size, int radius, QWidget *parent)
    : QWidget(parent), m_name(name), m_radius(radius)
{
    setFixedSize(size, size);
}

void InitialAvatar::setName(const QString &name)
{
    m_name = name;
    update();
}

// Blank names give "?", and " anna" gives "A". A character outside the basic plane takes two
// UTF-16 units, and both are kept, since half of one cannot be drawn. Upper-casing can lengthen
// the result, as "ß" becomes "SS".
QString InitialAvatar::initial() const
{
    const QString trimmed = m_name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    const int len = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(len).toUpper();
}

void InitialAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colors().accent);
    p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    QFont f = font();
    // The letter is half the avatar's height but at least 10 pixels: 40 gives 20, while 16 gives
    // 10 instead of 8.
    f.setPixelSize(std::max(10, height() / 2));
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, initial());
}


} // namespace settings_ui
