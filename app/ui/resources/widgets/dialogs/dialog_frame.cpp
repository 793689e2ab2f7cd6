/*
 * Provides the card that dialogs put their content on, together with the labels, links, title
 * line, footer and icon buttons they share. The frame fills the area it is given, and placeCard()
 * positions the card in it whenever the window, the direction, the placement or the content
 * changes. Text colours are stored on widgets as a role number in the property dialogRole, so a
 * theme change can walk the children and look each colour up again. The frame also remembers the
 * last focused widget inside it and returns the focus there after a click on a part that takes
 * none.
 */
#include "resources/widgets/dialogs/dialog_frame.h"

#include "resources/widgets/shared/dialog_placement.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "resources/widgets/pieces/row_pieces.h"
#include "utils/outside_text.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

const CustomThemes &colors() { return CurrentTheme::instance().colors(); }

using RoleFn = QColor (*)();

// The colour roles a dialog label can follow, by index.
const RoleFn kRoles[] = {&dialog_look::textPrimary, &dialog_look::textSecondary, &dialog_look::textMuted,
                         &dialog_look::textDisabled, &dialog_look::accent, &dialog_look::red};

// Turns a colour function into its index, a plain number that fits in a widget property.
// dialog_look::red gives 5. A function that isn't in the table, such as dialog_look::stripe, falls
// back to 0, the primary text colour, so a new role has to be added to kRoles first.
int roleIndex(RoleFn role)
{
    for (int i = 0; i < int(std::size(kRoles)); ++i) {
        if (kRoles[i] == role) {
            return i;
        }
    }
    return 0;
}

// Colours a widget by its stored role and leaves widgets without one as they are. The role's
// function is called anew each time, which is how the current theme's colour gets in.
void paintRole(QWidget *w)
{
    const QVariant role = w->property("dialogRole");
    if (!role.isValid()) {
        return;
    }
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, kRoles[role.toInt()]());
    palette.setColor(QPalette::Text, kRoles[role.toInt()]());
    w->setPalette(palette);
}

class LinkLabel : public QLabel {
public:
    LinkLabel(const QString &text, std::function<void()> onPressed, QWidget *parent)
        : QLabel(text, parent), m_onPressed(std::move(onPressed))
    {
        setCursor(Qt::PointingHandCursor);
        setFont(pieces::font(12, QFont::Medium));
        // The role must be set before paintRole(), which does nothing without it. Being stored, it
        // also lets the link follow later theme changes.
        setProperty("dialogRole", roleIndex(&dialog_look::textMuted));
        paintRole(this);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Only a left release inside the label counts, so dragging away before letting go cancels
        // the press.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPressed) {
            m_onPressed();
        }
    }

private:
    std::function<void()> m_onPressed;
};

} // namespace

namespace dialog_look {

QColor textPrimary() { return colors().textPrimary; }
QColor textSecondary() { return colors().textSecondary; }
QColor textMuted() { return colors().textMuted; }
QColor textDisabled()
{
    QColor c = colors().textMuted;
    // This sets the opacity outright: whatever alpha the muted colour had is replaced by 0.55.
    c.setAlphaF(0.55);
    return c;
}
QColor accent() { return colors().accent; }
QColor stripe()
{
    QColor c = colors().textPrimary;
    // The alpha runs from 0 to 255, so 10 and 8 are about 4 and 3 percent of the text colour, just
    // enough for a faint tint on either theme.
    c.setAlpha(CurrentTheme::instance().isDark() ? 10 : 8);
    return c;
}
QColor border() { return colors().border; }
QColor red() { return colors().red; }

// Makes a label that follows the theme through its role, which has to be one of kRoles.
QLabel *label(const QString &text, double pixelSize, QFont::Weight weight, QColor (*role)(), QWidget *parent)
{
    auto *l = new QLabel(outside_text::forDisplay(text), parent);
    // Names and other outside text may contain angle brackets; plain text shows them as typed
    // instead of reading them as markup.
    l->setTextFormat(Qt::PlainText);
    // Fractional sizes are rounded to the nearest whole pixel, so 12.5 becomes 13.
    l->setFont(pieces::font(int(pixelSize + 0.5), weight));
    l->setProperty("dialogRole", roleIndex(role));
    // A text in another script than the interface (a Latin app name in Arabic) still stands at
    // the leading edge.
    l->setAlignment(Qt::AlignVCenter | Qt::AlignAbsolute |
                    (currentLayoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
    paintRole(l);
    return l;
}

QWidget *link(const QString &text, std::function<void()> onPressed, QWidget *parent)
{
    return new LinkLabel(text, std::move(onPressed), parent);
}

} // namespace dialog_look

DialogFrame::DialogFrame(DialogScope scope, Placement placement, QWidget *parent)
    : QWidget(parent), m_scope(scope), m_placement(placement), m_card(new QFrame(this)),
      m_layout(new QVBoxLayout(m_card))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setAttribute(Qt::WA_TranslucentBackground);
    setLayoutDirection(currentLayoutDirection());
    m_card->setObjectName(QStringLiteral("dialogCard"));
    m_card->setAttribute(Qt::WA_StyledBackground, true);
    m_layout->setContentsMargins(20, 18, 20, 18);
    m_layout->setSpacing(12);
    applyCardColours();
    // With the frame as context object the connection ends when the frame is destroyed.
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, [this] { applyCardColours(); });
    // Layout requests go to the card and not to the frame, so the frame has to watch the card to
    // learn that its content changed size.
    m_card->installEventFilter(this);
    // A click on a part that takes no focus stops at the frame (the layer below would take the
    // focus otherwise, and with it the keys of the field being typed in); focusInEvent gives the
    // focus back to the widget that had it.
    setFocusPolicy(Qt::ClickFocus);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // The frame itself is left out; otherwise a click on an empty part would replace the very
        // field that should get the focus back.
        if (now && now != this && isAncestorOf(now)) m_lastFocus = now;
    });
}

// Passes the focus on only when a mouse click brought it here; focus given by code or by Tab stays
// on the frame. The remembered widget comes first, then the first usable one in the focus chain.
void DialogFrame::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason) return;
    QWidget *target = m_lastFocus;
    // The remembered widget may sit on a page that has since been hidden, or may have been
    // disabled.
    if (!target || !target->isVisibleTo(this) || !target->isEnabled()) {
        target = nullptr;
        // The focus chain is a ring through the whole window, so the walk ends when it is back at
        // the frame, and widgets outside the frame are skipped. The policy test passes fields
        // reachable by Tab and drops those that take focus by click only.
        for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
            if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
                target = w;
                break;
            }
        }
    }
    // Without a field the frame keeps the focus: Escape and Tab still reach the dialog's layer.
    if (target) target->setFocus(Qt::OtherFocusReason);
}

bool DialogFrame::eventFilter(QObject *watched, QEvent *event)
{
    // The content changed its size: place the card again once the layout has settled.
    if (watched == m_card && event->type() == QEvent::LayoutRequest && !m_placeQueued) {
        // One change of content can raise many layout requests. The flag folds them into a single
        // queued placement.
        m_placeQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Cleared before placing, so a request raised by the placement itself can queue
                // another pass.
                m_placeQueued = false;
                placeCard();
            },
            Qt::QueuedConnection);
    }
    // The event is passed on and not swallowed, because the card's own layout still has to handle
    // it.
    return QWidget::eventFilter(watched, event);
}

void DialogFrame::setPlacement(Placement placement)
{
    m_placement = placement;
    placeCard();
}

void DialogFrame::relayout()
{
    // Scroll areas that size themselves by their content learn that it changed.
    for (QAbstractScrollArea *area : m_card->findChildren<QAbstractScrollArea *>()) {
        area->updateGeometry();
    }
    placeCard();
}

void DialogFrame::applyCardColours()
{
    const CustomThemes &c = colors();
    // The selector names the card, which keeps the border and background off other frames inside
    // it. The HexArgb form keeps the alpha of the theme colours.
    m_card->setStyleSheet(QStringLiteral("QFrame#dialogCard { background: %1; border: 1px solid %2; border-radius: 16px; }")
                              .arg(c.dialogBackground.name(QColor::HexArgb), c.border.name(QColor::HexArgb)));
    paintRole(this);
    for (QWidget *w : findChildren<QWidget *>()) {
        paintRole(w);
        // Widgets that paint themselves, such as the icon buttons, have no role and read the theme
        // while painting, so they need a repaint.
        w->update();
    }
}

void DialogFrame::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange) {
        placeCard();
    }
}

void DialogFrame::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCard();
}

// Computes the card's size and leaves its position to dialogSurfaceRect(). A placement width of
// zero or less fills the inset area; a positive width is an upper limit, and the height then
// follows from the content.
void DialogFrame::placeCard()
{
    const QSize window = size();
    const Qt::LayoutDirection direction = layoutDirection();
    const int margin = m_placement.margin;
    const double anchor = m_placement.anchor;
    if (m_placement.width <= 0) {
        // The card takes the whole area, but never less than its own minimum width: in a narrow
        // window it then moves towards the leading side as every dialog does.
        const QRect area = dialogInsetArea(window, anchor, direction, margin);
        const QSize surface(std::max(area.width(), m_card->minimumSizeHint().width()), area.height());
        m_card->setGeometry(dialogSurfaceRect(window, surface, anchor, direction, margin));
        return;
    }
    // With a wanted width of 560, a margin of 16 and a window of 500 pixels the card gets 500 - 32
    // = 468. The lower bound of 0 covers a window narrower than its two margins.
    const int width = std::max(0, std::min(m_placement.width, window.width() - 2 * margin));
    m_card->setFixedWidth(width);
    // Without a height-for-width item the layout answers -1 plus the card's border: its size
    // hint is the height then.
    int height = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(width) : -1;
    if (height <= 0) {
        height = m_card->sizeHint().height();
    }
    // The card is kept at least as high as its content's minimum, even if the window is lower than
    // that.
    height = std::max(height, m_card->minimumSizeHint().height());
    m_card->setGeometry(dialogSurfaceRect(window, QSize(width, height), anchor, direction, margin));
}

void DialogFrame::mousePressEvent(QMouseEvent *event)
{
    // A click beside the card does nothing: what was typed or picked stays. The dialog closes
    // through its own controls, or Escape where it allows that.
    event->accept();
}

// Builds the line with the title, an optional trailing widget and the close cross, in this order.
// The caller still has to add the returned widget to a layout. titleLabel may be null when the
// label isn't needed later.
QWidget *DialogFrame::makeTitleLine(const QString &title, QLabel **titleLabel, std::function<void()> onClose,
                                           QWidget *trailing)
{
    auto *line = new QWidget(m_card);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    QLabel *label = dialog_look::label(title, 17, QFont::Bold, &dialog_look::textPrimary, line);
    label->setObjectName(QStringLiteral("dialogTitle"));
    row->addWidget(label, 1);
    if (trailing) {
        row->addWidget(trailing);
    }
    // Without a handler of its own the cross dismisses the dialog. A caller that must close with a
    // certain result passes one, as CreateTeamDialog does to close with false.
    if (!onClose) {
        onClose = [this] { dismiss(); };
    }
    auto *close = new DialogCloseButton(std::move(onClose), line);
    close->setObjectName(QStringLiteral("closeButton"));
    row->addWidget(close, 0, Qt::AlignTop);
    if (titleLabel) {
        *titleLabel = label;
    }
    return line;
}

// Builds the row with cancel, the extras and the action button. The action button comes without
// label and handler, which the caller sets through the pointer it gets back. action must not be
// null, while cancel may be.
QHBoxLayout *DialogFrame::makeActionFooter(QWidget *owner, const QString &actionName, LiquidGlassPillButton **action,
                                           const QList<QWidget *> &extras, FooterLayout layout,
                                           LiquidGlassPillButton **cancel)
{
    auto *footer = new QHBoxLayout;
    footer->setSpacing(layout == FooterLayout::spread ? 14 : layout == FooterLayout::equal ? 10 : 8);
    auto *cancelButton = new LiquidGlassPillButton(translate(QStringLiteral("cancel")), [this] { dismiss(); },
                                                   dialog_look::textSecondary(), false, owner);
    cancelButton->setObjectName(QStringLiteral("cancel"));
    auto *button = new LiquidGlassPillButton(QString(), {}, dialog_look::accent(), false, owner);
    button->setObjectName(actionName);
    // In the equal layout both buttons get a stretch of 1 and an expanding policy, so they share
    // the free width evenly. In the other layouts they keep their own width and a stretch item
    // takes the rest.
    const int share = layout == FooterLayout::equal ? 1 : 0;
    if (layout == FooterLayout::equal) {
        cancelButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The position of the stretch makes the difference: before cancel it pushes the whole row to
    // the trailing edge, and after cancel, as in the spread layout, it leaves cancel alone at the
    // leading edge.
    if (layout == FooterLayout::trailing) {
        footer->addStretch(1);
    }
    footer->addWidget(cancelButton, share);
    if (layout == FooterLayout::spread) {
        footer->addStretch(1);
    }
    for (QWidget *extra : extras) {
        footer->addWidget(extra);
    }
    footer->addWidget(button, share);
    *action = button;
    if (cancel) {
        *cancel = cancelButton;
    }
    return footer;
}

DialogIconButton::DialogIconButton(KitIcon icon, const QString &tooltip, std::function<void()> onPressed,
                                   QWidget *parent)
    : QWidget(parent), m_icon(icon), m_onPressed(std::move(onPressed))
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(28, 28);
    setToolTip(tooltip);
    // The button shows no text, so the tooltip also serves as its name for screen readers.
    setAccessibleName(tooltip);
}

DialogCloseButton::DialogCloseButton(std::function<void()> onPressed, QWidget *parent)
    : DialogIconButton(KitIcon::close, translate(QStringLiteral("close")), std::move(onPressed), parent)
{
}

void DialogIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hover) {
        p.setPen(Qt::NoPen);
        p.setBrush(dialog_look::stripe());
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    }
    const QColor color = m_hover ? dialog_look::textPrimary() : dialog_look::textSecondary();
    // The centre is taken in floating point: for the 28 pixel button it is 14, where the integer
    // rectangle would answer 13 and shift the drawing.
    const QPointF c = QRectF(rect()).center();
    // Kit icons fill a 16 pixel square from 6 to 22. The close cross is drawn by hand below, as
    // two round-capped strokes from 9 to 19.
    if (m_icon != KitIcon::close) {
        paintKitIcon(p, m_icon, QRectF(c.x() - 8, c.y() - 8, 16, 16), color);
        return;
    }
    QPen pen(color, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    const double r = 5;
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
}

void DialogIconButton::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void DialogIconButton::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

void DialogIconButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onPressed) {
        // The handler may close the dialog and so destroy this button. Running a copy keeps the
        // function alive until it returns.
        auto action = m_onPressed;
        action();
    }
}
